// Every step of the frame, with bytes that come through the port, against the walk over
// every line.
//
// Two consoles behind their own fake hosts run RunFrameSteps through the same random
// frames, one laying out with LayoutLines and the other with the literal walk
// (reference_layout.h). Without GL the drawing is its two measurements of every drawn line
// (the link wraps DrawFrame). After every layout pass the View must agree bit for bit, and
// after every frame every line.
//
// The frames are a device and a user. The device sends what devices send, in episodes
// whose bytes go out over the next frames, cut into port reads at random places:
// Backspaces alone, in runs and echoed ("\b \b") after the text they erase, CR, bytes 0 to
// 5, tabs, very long lines, a line grown and shrunk about the widest, two lines tied for
// widest, lines the expressions mark (thick) or colour, pauses and bursts of more than a
// block; in the megabyte runs also lines of several megabytes (wider than single precision
// places exactly), shortened, finished and paused after so that banners open under them.
// After every frame the text measures the index keeps must be what a walk gives. The user
// scrolls, drags, selects, clicks the gutter beside drawn lines, presses
// Ctrl+M, clears, saves, reloads settings (Ctrl+R, now and then ones under which a band
// has negative height) and the image, resizes the window and opens the port again; the
// clock stands still for stretches, goes on, pauses, goes back and jumps. Every fourth
// seed runs in storage that fills.
//
// QB_LOCKSTEP_SEEDS, QB_LOCKSTEP_FIRST_SEED and QB_LOCKSTEP_FRAMES run other and more
// seeds and frames than the defaults; QB_LOCKSTEP_MEGABYTE_SEEDS and
// QB_LOCKSTEP_MEGABYTE_FRAMES likewise for the megabyte runs.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/line_index.h"
#include "app/line_measurement.h"
#include "app/view.h"
#include "console/com_port.h"
#include "foundation/time.h"
#include "support/fake_host.h"
#include "support/rect_compare.h"
#include "support/reference_layout.h"
#include "unit/frame_fixture.h"

extern "C" AppReloadedFunction App_Reloaded;

// The drawing's measurements, in its place.
extern "C" void __wrap__Z9DrawFrameP8AppStateP8AppInputjj(AppState *state, AppInput *, Color,
                                                           Color)
{
    MeasureDrawnLines(state);
}

namespace {

// Count, auto-mark (a thick mark) and two highlights, for the settings below.
const char *const LockstepExpressions = "Count: ERR\nMark: ALERT\nWarm: warn\nCold: c[o]ld\n";

std::string LockstepSettings(int spacing, bool banners, int bannerTime, int bannerHeight,
                             int thick, int tab, bool numbers)
{
    return "{\"LineSpacing\": " + std::to_string(spacing) +
           ", \"ElapsedBannerEnabled\": " + (banners ? "true" : "false") +
           ", \"ElapsedBannerTime\": " + std::to_string(bannerTime) +
           ", \"ElapsedBannerHeight\": " + std::to_string(bannerHeight) +
           ", \"ThickMarkHeight\": " + std::to_string(thick) +
           ", \"TabWidth\": " + std::to_string(tab) +
           ", \"ShowLineNumbers\": " + (numbers ? "true" : "false") +
           ", \"GenericCountRegexName\": \"Count\", \"MarkLineRegexName\": \"Mark\"" +
           ", \"Highlight1RegexName\": \"Warm\", \"Highlight2RegexName\": \"Cold\"" +
           ", \"ScrollMultiplier\": 40, \"MinScrollbarHeight\": 32, \"ViewSpeedDivider\": 3}";
}

// ElapsedBannerHeight: of 2 or less a banner only jumps by the least it adds, in one
// measurement; of 25 it grows over many.
const int BannerHeights[] = {-3, 0, 1, 2, 25};

// [SECTION] The device

// The device and the user: what is yet to be sent, and what the user is doing.
struct FrameScript
{
    FrameScript(u32 seed, bool megabytes) : random(seed), megabytes(megabytes) {}
    std::mt19937 random;
    bool megabytes;         // lines of several megabytes among the episodes
    std::string queued;     // bytes the device has yet to send
    u32 numbered = 0;
    u32 widest = 0;         // about the longest line sent so far
    u64 now = 1715256000;
    bool dragging = false;
    Vec2 pressAt = {};
    i32 width = 1280, height = 720;
    u32 Roll(u32 n) { return n ? (u32)(random() % n) : 0; }
};

std::string Words(FrameScript *s)
{
    static const char *const words[] = {"reading", "ERR", "ALERT", "warn", "cold", "ok", "\t",
                                        "\r", "\x01", "\x02\x03", "\x04", "\x05", "temp=21.5C",
                                        "  ", "\xC3\xA9t\xC3\xA9"};
    std::string text;
    for (u32 n = 1 + s->Roll(8); n > 0; n--)
        text += std::string(words[s->Roll(15)]) + (s->Roll(3) ? " " : "");
    if (s->Roll(20) == 0)
        text += std::string(1, '\0') + "after a zero byte";
    return text;
}

// One episode's bytes, queued.
void QueueEpisode(FrameScript *s)
{
    std::string &q = s->queued;
    if (s->megabytes && (s->numbered == 0 || s->Roll(3) == 0))
    {
        // A line of megabytes (wider than 2^24 pixels): words, tabs and control bytes, now
        // and then a zero byte; shortened, left open or finished.
        std::string line;
        const size_t target = (7u << 18) + s->Roll(1u << 20);
        while (line.size() < target)
            line += Words(s) + " ";
        if (s->Roll(3) == 0)
            line[s->Roll((u32)line.size())] = 0;
        q += line;
        // Shortened, now and then by more than it grows again in the same read.
        if (s->Roll(2))
        {
            const u32 erased = 1 + s->Roll(5000);
            q += std::string(erased, '\b');
            q += s->Roll(2) ? Words(s) : std::string(erased + s->Roll(9000), "wi\t"[s->Roll(3)]);
        }
        if (s->Roll(3))
            q += "\n";
        s->numbered++;
        return;
    }
    switch (s->Roll(12))
    {
    case 0:
    case 1:
        for (u32 n = 1 + s->Roll(6); n > 0; n--)
            q += Words(s) + std::to_string(s->numbered++) + "\n";
        break;
    case 2:
        // A burst of more than a block of lines.
        for (u32 n = 65 + s->Roll(200); n > 0; n--)
            q += "line " + std::to_string(s->numbered++) + (s->Roll(10) ? "\n" : "\tERR\n");
        break;
    case 3:
    {
        // Typing echoed back, a Backspace as "\b \b" or as byte 8 alone.
        const bool echo = s->Roll(2);
        for (u32 n = 5 + s->Roll(30); n > 0; n--)
        {
            if (s->Roll(4) == 0)
                q += echo ? "\b \b" : "\b";
            else
                q += (char)('a' + s->Roll(26));
        }
        if (s->Roll(2))
            q += "\n";
        break;
    }
    case 4:
    {
        // A line about as long as the widest, grown and shrunk in later reads.
        const u32 target = s->widest + 1 + s->Roll(40) - (s->widest < 20 ? s->widest : 20);
        q += std::string(target, "wmi\t"[s->Roll(4)]);
        for (u32 n = s->Roll(6); n > 0; n--)
            q += s->Roll(2) ? std::string(1 + s->Roll(30), 'w')
                            : std::string(1 + s->Roll(40), '\b');
        if (target > s->widest)
            s->widest = target;
        if (s->Roll(3) == 0)
            q += "\n";
        break;
    }
    case 5:
    {
        // Two lines tied for widest, then the open one shrinks, or grows by one and shrinks.
        const u32 length = s->widest + 1 + s->Roll(20);
        q += "\n" + std::string(length, 'w') + "\n" + std::string(length, 'w');
        q += s->Roll(2) ? std::string(1 + s->Roll(3), '\b') : std::string("w\b\b");
        s->widest = length;
        break;
    }
    case 6:
        // A very long line, left open now and then to be erased.
        q += std::string(2000 + s->Roll(20000), "wi"[s->Roll(2)]);
        if (s->widest < 2000)
            s->widest = 2000;
        if (s->Roll(2))
            q += "\n";
        break;
    case 7:
        // Backspaces in runs, more than the line holds now and then.
        q += std::string(1 + s->Roll(s->Roll(2) ? 10 : 500), '\b');
        break;
    case 8:
        q += "\r" + Words(s) + "\r\n\x01\x02\x03\x04\x05\n";
        break;
    case 9:
        q += "\n\n\n";
        break;
    case 10:
        q += "\n\b\b \b";
        break;
    default:
        break;
    }
}

// This frame's share of the queue, cut into reads.
std::vector<std::string> TakeReads(FrameScript *s)
{
    std::vector<std::string> reads;
    if (s->queued.empty())
        return reads;
    const size_t most = s->queued.size() < 300 ? s->queued.size() : 300;
    const size_t take = s->Roll(4) == 0 ? s->queued.size() : 1 + s->Roll((u32)most);
    const std::string bytes = s->queued.substr(0, take);
    s->queued.erase(0, take);
    for (size_t at = 0; at < bytes.size();)
    {
        const size_t piece = 1 + s->Roll((u32)(bytes.size() - at));
        reads.push_back(bytes.substr(at, piece));
        at += piece;
    }
    return reads;
}

// [SECTION] The user

struct LockstepFrame
{
    AppInput input;
    std::vector<std::string> reads;  // what the port hands out this frame, read by read
    std::string settings;            // a new GlobalConfig.json, with Ctrl+R in the input
    bool reload = false;             // App_Reloaded first
    bool resized = false;
    i32 width = 1280, height = 720;
    u64 now = 0;
    f64 seconds = 0.0;
};

// The next frame of the script, for a console whose view was `view` after the last frame.
LockstepFrame NextLockstepFrame(FrameScript *s, const View *view, u32 frame)
{
    LockstepFrame next;
    next.input = AppInput{};
    AppInput &input = next.input;
    auto press = [&](u32 key) { input.buttons[key] = {1, 1, {}}; };
    auto hold = [&](u32 key) { input.buttons[key] = {0, 1, {}}; };
    auto shortcut = [&](u32 key) {
        hold(InputKeyCtrl);
        press(key);
    };
    auto click = [&](Vec2 at) {
        input.mousePosition = at;
        input.pressPosition[0] = at;
        input.buttons[InputMouseLeft] = {1, 0, {}};
    };

    // The clock: still for stretches, on by a second, a pause, back, or a jump.
    const u32 clock = s->Roll(100);
    if (clock < 20)
        s->now += 1;
    else if (clock < 25)
        s->now += 6 + s->Roll(90);
    else if (clock < 27)
        s->now -= s->Roll(40);
    else if (clock == 27)
        s->now += 100000;
    next.now = s->now;
    next.seconds = frame / 60.0;
    if (s->queued.empty() && s->Roll(3) == 0)
        QueueEpisode(s);
    next.reads = TakeReads(s);

    const Rect text = view->textArea;
    input.mousePosition =
        MakeVec2((f32)s->Roll((u32)s->width + 20), (f32)s->Roll((u32)s->height + 20));
    if (s->dragging)
    {
        input.pressPosition[0] = s->pressAt;
        if (s->Roll(8))
        {
            hold(InputMouseLeft);
        }
        else
        {
            input.buttons[InputMouseLeft] = {1, 0, {}};
            s->dragging = false;
        }
        return next;
    }
    switch (s->Roll(48))
    {
    case 0: case 1: case 2:
        input.wheelVertical = (f32)((i32)s->Roll(9) - 4);
        break;
    case 3:
        input.wheelHorizontal = (f32)((i32)s->Roll(9) - 4);
        hold(InputKeyShift);
        break;
    case 4: press(InputKeyUp); break;
    case 5: press(InputKeyDown); break;
    case 6: press(InputKeyPageUp); break;
    case 7: press(InputKeyPageDown); break;
    case 8: press(InputKeyHome); break;
    case 9: press(InputKeyEnd); break;
    case 10: press(InputKeyRight); break;
    case 11: case 12: case 13:
        // The gutter beside a drawn line, in the lower or upper half of its band.
        click(MakeVec2(text.x / 2, text.y + (f32)s->Roll((u32)text.height + 1)));
        if (s->Roll(2))
            hold(InputKeyShift);
        break;
    case 14: case 15:
        shortcut(InputKeyM);
        if (s->Roll(2))
            hold(InputKeyShift);
        break;
    case 16:
        shortcut(InputKeyA);
        break;
    case 17:
        if (s->Roll(5) == 0)
        {
            hold(InputKeyShift);
            shortcut(InputKeyC);
        }
        break;
    case 18:
        if (s->Roll(5) == 0)
            click(MakeVec2(view->clearButton.x + 5, view->clearButton.y + 5));
        break;
    case 19: case 20:
    {
        // Now and then settings under which a band can have negative height.
        static const int spacings[] = {0, 1, 2, 2, 5, -3, -25};
        static const int times[] = {-1, 0, 1, 2, 5, 30};
        static const int thicks[] = {0, 6, 6, 30, -4, -30};
        static const int tabs[] = {0, 1, 4, 8, -2};
        next.settings =
            LockstepSettings(spacings[s->Roll(7)], s->Roll(5) != 0, times[s->Roll(6)],
                             BannerHeights[s->Roll(5)], thicks[s->Roll(6)], tabs[s->Roll(5)],
                             s->Roll(2));
        shortcut(InputKeyR);
        break;
    }
    case 21:
        next.reload = true;
        break;
    case 22:
        next.resized = true;
        s->width = next.width = 200 + (i32)s->Roll(1700);
        s->height = next.height = 80 + (i32)s->Roll(1000);
        break;
    case 23: case 24: case 25:
    {
        // A press in the text area, or on the track: a drag.
        const Rect track = view->scrollbar;
        s->dragging = true;
        s->pressAt = input.mousePosition;
        if (s->Roll(3) == 0)
            s->pressAt = MakeVec2(track.x + 4, track.y + (f32)s->Roll((u32)track.height + 1));
        input.mousePosition = s->pressAt;
        input.pressPosition[0] = s->pressAt;
        press(InputMouseLeft);
        break;
    }
    case 26:
        shortcut(InputKeyO);  // the COM Menu, over the lines
        break;
    case 27:
        shortcut(InputKeyS);
        break;
    case 28:
        shortcut(InputKeyE);
        break;
    case 29:
        // Ctrl+1 opens the port again, which clears the console.
        if (s->Roll(8) == 0)
        {
            hold(InputKeyCtrl);
            input.buttons[InputKey0 + 1] = {1, 0, {}};
        }
        break;
    case 30:
        hold(InputKeyCtrl);  // the line-time tooltip
        break;
    default:
        break;
    }
    return next;
}

// [SECTION] Two consoles

// One of the two consoles: its host, the state started on it, and the View each time the
// frame laid out the lines.
struct LockstepConsole
{
    FakeHost host;
    AppState *state;
    std::vector<View> passes;
};

// The layout of the console whose frame runs, and the View after each time it ran.
LinesLayoutFunction *Recorded;
std::vector<View> *Passes;

Vec2 RecordingLayout(LineList *lines, const Font *font)
{
    const Vec2 size = Recorded(lines, font);
    Passes->push_back(GlobalAppState->view);
    return size;
}

// The frame on one console (bound first): the port's reads on port 0, the clock, the
// settings file, the window size, App_Reloaded when asked; then RunFrameSteps with
// `layout`.
void RunLockstepFrame(const LockstepFrame *frame, LockstepConsole *console,
                      LinesLayoutFunction *layout)
{
    FakeHost *host = &console->host;
    FakeHostBind(host);
    PlatformServices *platform = &host->platform;
    for (const std::string &read : frame->reads)
        FakePortDeliver(host, 0, read);
    platform->CurrentTime = RealTimeAt(frame->now);
    platform->SecondsSinceStart = frame->seconds;
    if (!frame->settings.empty())
        host->files[GlobalConfigPath] = frame->settings;
    platform->WindowResized = frame->resized ? 1 : 0;
    if (frame->resized)
    {
        platform->WindowWidth = frame->width;
        platform->WindowHeight = frame->height;
    }
    if (frame->reload)
        App_Reloaded(platform, &host->memory);
    console->passes.clear();
    Passes = &console->passes;
    Recorded = layout;
    AppInput input = frame->input;
    AppOutput output = {};
    RunFrameSteps(platform, &input, &output, RecordingLayout);
}

// A number from the environment, for runs longer than the default.
u32 LockstepKnob(const char *name, u32 otherwise)
{
    const char *value = getenv(name);
    return value && *value ? (u32)strtoul(value, 0, 10) : otherwise;
}

// [SECTION] Comparing

const Line *NextLine(const Line *line)
{
    return (const Line *)line->node.next;
}

// "" when the two consoles agree: the Views after each of their layout passes and at the
// end, then every line's height, banner progress, flags, length, stamp and colour bit for
// bit, the selection and the status message. Otherwise what differs first.
std::string LockstepDifference(const LockstepConsole *reference, const LockstepConsole *indexed)
{
    const AppState *a = reference->state;
    const AppState *b = indexed->state;
    const std::vector<View> &aPasses = reference->passes;
    const std::vector<View> &bPasses = indexed->passes;
    char text[512];
    if (aPasses.size() != bPasses.size())
        return "layout passes " + std::to_string(aPasses.size()) + " vs " +
               std::to_string(bPasses.size());
    for (size_t k = 0; k <= aPasses.size(); k++)
    {
        // The passes, then the View the frame ended with.
        const View &va = k < aPasses.size() ? aPasses[k] : a->view;
        const View &vb = k < bPasses.size() ? bPasses[k] : b->view;
        if (memcmp(&va, &vb, sizeof(View)) == 0)
            continue;
        snprintf(text, sizeof(text),
                 "pass %zu: content %.9gx%.9g vs %.9gx%.9g, first %d+%.9g vs %d+%.9g, hovered "
                 "%d:%d vs %d:%d, mark slot %d vs %d, scroll %.9g vs %.9g",
                 k, va.contentSize.x, va.contentSize.y, vb.contentSize.x, vb.contentSize.y,
                 va.firstVisibleLine, va.firstVisibleOffset, vb.firstVisibleLine,
                 vb.firstVisibleOffset, va.hoveredPosition.line, va.hoveredPosition.column,
                 vb.hoveredPosition.line, vb.hoveredPosition.column, va.markSlot, vb.markSlot,
                 va.scroll.y, vb.scroll.y);
        return text;
    }
    if (a->lines.lineCount != b->lines.lineCount)
        return "line count " + std::to_string(a->lines.lineCount) + " vs " +
               std::to_string(b->lines.lineCount);
    const Line *la = (const Line *)a->lines.list.first;
    const Line *lb = (const Line *)b->lines.list.first;
    for (u32 i = 0; la && lb; i++, la = NextLine(la), lb = NextLine(lb))
    {
        if (FloatBits(la->height) == FloatBits(lb->height) &&
            FloatBits(la->bannerAnimation) == FloatBits(lb->bannerAnimation) &&
            la->flags == lb->flags && la->length == lb->length && la->timestamp == lb->timestamp && la->color == lb->color)
            continue;
        snprintf(text, sizeof(text),
                 "line %u: height %.9g vs %.9g, banner %.9g vs %.9g, flags %u vs %u, length %u "
                 "vs %u",
                 i, la->height, lb->height, la->bannerAnimation, lb->bannerAnimation, la->flags,
                 lb->flags, la->length, lb->length);
        return text;
    }
    if (memcmp(&a->selectionStart, &b->selectionStart, sizeof(TextPosition)) != 0 ||
        memcmp(&a->selectionEnd, &b->selectionEnd, sizeof(TextPosition)) != 0)
        return "selection";
    if (strcmp(a->statusMessage.text, b->statusMessage.text) != 0)
        return std::string("status \"") + a->statusMessage.text + "\" vs \"" +
               b->statusMessage.text + "\"";
    return "";
}

// [SECTION] The test

void Start(LockstepConsole *console, u64 now, const std::string &settings, u32 storage)
{
    FakeHostInit(&console->host, storage);
    console->host.files[GlobalConfigPath] = settings;
    console->host.files["Resources/Configuration/RegularExpressions.rgx"] = LockstepExpressions;
    console->host.platform.WindowWidth = 1280;
    console->host.platform.WindowHeight = 720;
    console->host.platform.CurrentTime = RealTimeAt(now);
    console->host.ports[0].exists = true;
    FakeHostStartApp(&console->host);
    console->state = GlobalAppState;
    Window *menu = 0, *tooltip = 0;
    BuildFrameConsole(console->state, &menu, &tooltip);
    tooltip->open = 1;
    OpenComPort(0, console->state->openPort.settings);
}

class LayoutLockstep : public ::testing::TestWithParam<u32>
{
protected:
    void TearDown() override
    {
        for (LockstepConsole *console : {&reference, &indexed})
        {
            FakeHostBind(&console->host);
            FreeRegexList(&console->state->regexList);
            FakeHostFree(&console->host);
        }
    }
    LockstepConsole reference = {};
    LockstepConsole indexed = {};
};

// Runs the two consoles through the frames of a seed's script, comparing after each one.
void RunLockstep(LockstepConsole *reference, LockstepConsole *indexed, u32 seed, u32 frames,
                 bool megabytes)
{
    FrameScript script(seed, megabytes);
    const std::string settings =
        LockstepSettings(2, true, 5, BannerHeights[seed % 5], 6, 4, seed % 3 == 0);
    // Every fourth seed in storage that fills, so the console drops data until a clear.
    const u32 storage = seed % 4 == 3 ? 160u << 10 : megabytes ? 48u << 20 : 24u << 20;
    Start(reference, script.now, settings, storage);
    Start(indexed, script.now, settings, storage);
    // A font height that single precision sums with rounding.
    if (seed % 4 == 1)
        reference->state->font.lineHeight = indexed->state->font.lineHeight = 18.7f;
    // In the megabyte runs glyphs of many advances, which single precision sums with
    // rounding too, and boxes that reach left and right of the pen.
    for (u32 i = 0; megabytes && i < 96; i++)
    {
        for (LockstepConsole *console : {reference, indexed})
        {
            Glyph *glyph = &console->state->font.glyphs[i];
            glyph->xAdvance = 6.5f + (f32)(i % 11) * 0.71f;
            glyph->xOffset = -(f32)(i % 3);
            glyph->width = 4 + (i32)(i % 9);
        }
    }

    for (u32 f = 0; f < frames; f++)
    {
        const LockstepFrame frame = NextLockstepFrame(&script, &indexed->state->view, f);
        RunLockstepFrame(&frame, reference, ReferenceLayoutLines);
        RunLockstepFrame(&frame, indexed, LayoutLines);
        ASSERT_EQ(LockstepDifference(reference, indexed), "") << "seed " << seed << ", frame " << f;
        ASSERT_EQ(CheckTextMeasures(indexed->state, seed * 100003u + f), "")
            << "seed " << seed << ", frame " << f;
    }
}

TEST_P(LayoutLockstep, EveryStepOfTheFrameLaysOutAsTheWalkOverEveryLine)
{
    RunLockstep(&reference, &indexed, GetParam(), LockstepKnob("QB_LOCKSTEP_FRAMES", 900), false);
}

// Fewer seeds and frames: the walk over every line measures a line of megabytes on every
// pass.
class LayoutLockstepMegabytes : public LayoutLockstep
{
};

TEST_P(LayoutLockstepMegabytes, LinesOfMegabytesLayOutAsTheWalkOverEveryLine)
{
    RunLockstep(&reference, &indexed, GetParam(), LockstepKnob("QB_LOCKSTEP_MEGABYTE_FRAMES", 150),
                true);
}

// From QB_LOCKSTEP_FIRST_SEED on, as many as the knob `count` says.
std::vector<u32> Seeds(const char *count, u32 otherwise)
{
    std::vector<u32> seeds;
    const u32 first = LockstepKnob("QB_LOCKSTEP_FIRST_SEED", 1);
    for (u32 k = 0; k < LockstepKnob(count, otherwise); k++)
        seeds.push_back(first + k);
    return seeds;
}

INSTANTIATE_TEST_SUITE_P(Seeds, LayoutLockstep,
                         ::testing::ValuesIn(Seeds("QB_LOCKSTEP_SEEDS", 10)));
INSTANTIATE_TEST_SUITE_P(Seeds, LayoutLockstepMegabytes,
                         ::testing::ValuesIn(Seeds("QB_LOCKSTEP_MEGABYTE_SEEDS", 3)));

}  // namespace
