// The layout that measures only what changed against the walk that measures every line.
//
// Two consoles, each behind its own fake host, go through the same random frames: one lays
// out with LayoutLines, the other with the reference below, the literal walk over every
// line. After every frame the View, every line's height, banner progress and flags, and
// the selection must agree bit for bit.
#include <gtest/gtest.h>
#include <string.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <string>

#include "app/app_interface.h"
#include "app/frame_commands.h"
#include "app/frame_scrolling.h"
#include "app/line_index.h"
#include "app/line_measurement.h"
#include "app/line_time_tooltip.h"
#include "app/serial_frame.h"
#include "app/view.h"
#include "foundation/time.h"
#include "render/text.h"
#include "support/fake_host.h"
#include "support/rect_compare.h"
#include "support/reference_layout.h"
#include "unit/frame_fixture.h"

extern "C" AppReloadedFunction App_Reloaded;

// The line index grows its C-heap arrays with realloc, and this executable's calls of it
// come here (the link wraps it): with ReallocsBeforeFailure at n > 0, the n-th call from
// then on fails. The text measures' test sets it too.
u32 ReallocsBeforeFailure = 0;
extern "C" void *__real_realloc(void *pointer, size_t size);
extern "C" void *__wrap_realloc(void *pointer, size_t size)
{
    if (ReallocsBeforeFailure > 0 && --ReallocsBeforeFailure == 0)
        return 0;
    return __real_realloc(pointer, size);
}

namespace {

// [SECTION] Two consoles in lockstep

struct Console
{
    FakeHost host;
    AppState *state;
    Window *menu;
    Window *tooltip;
    LinesLayoutFunction *layout;
};

std::string Settings(int lineSpacing, bool banners, int bannerTime, int bannerHeight, int thick)
{
    return "{\"LineSpacing\": " + std::to_string(lineSpacing) +
           ", \"ElapsedBannerEnabled\": " + (banners ? "true" : "false") +
           ", \"ElapsedBannerTime\": " + std::to_string(bannerTime) +
           ", \"ElapsedBannerHeight\": " + std::to_string(bannerHeight) +
           ", \"ThickMarkHeight\": " + std::to_string(thick) +
           ", \"ScrollMultiplier\": 40, \"MinScrollbarHeight\": 32, \"ViewSpeedDivider\": 4}";
}

void StartConsole(Console *console, LinesLayoutFunction *layout, u64 now,
                  const std::string &settings = Settings(2, true, 5, 25, 6))
{
    FakeHostInit(&console->host, 8u << 20);
    console->host.files[GlobalConfigPath] = settings;
    console->host.files["Resources/Configuration/RegularExpressions.rgx"] = "";
    console->host.platform.WindowWidth = 1280;
    console->host.platform.WindowHeight = 720;
    console->host.platform.CurrentTime = RealTimeAt(now);
    FakeHostStartApp(&console->host);
    console->state = GlobalAppState;
    BuildFrameConsole(console->state, &console->menu, &console->tooltip);
    console->layout = layout;
}

// The frame's steps that act on the lines and the view, in their order, with the bytes
// that arrive in it.
void RunFrame(Console *console, AppInput *input, const std::string &bytes)
{
    FakeHostBind(&console->host);
    AppState *state = console->state;
    View *view = &state->view;
    PlatformServices *platform = &console->host.platform;
    LayoutViewWith(input, view, 1, console->layout);
    FindWindowUnderMouse(view, &state->windowManager, console->tooltip, input->mousePosition);
    FillLineTimeTooltip(state, input, console->tooltip);
    ReceiveBytes(state, (const u8 *)bytes.data(), (u32)bytes.size());
    CopyOrClearByShortcut(input);
    ReloadConfigurationByShortcut(state, platform, input);
    SelectAllByShortcut(state, input);
    LayoutViewWith(input, view, 0, console->layout);
    ScrollByArrowsAndWheels(view, input);
    ScrollByFollowAndNavigationKeys(view, input);
    HandleClearButton(state, input);
    DragScrollbarOrSelect(state, input);
    ToggleMarkByGutterClick(state, input);
    ToggleMarkByShortcut(state, input);
    UpdateWindows(platform, input, &state->windowManager);
    UpdateScroll(view);
    LayoutViewWith(input, view, 0, console->layout);
    FollowTheEnd(view);
    MeasureDrawnLines(state);
}

void ExpectSameConsole(Console *a, Console *b, int frame)
{
    SCOPED_TRACE("frame " + std::to_string(frame));
    const View *va = &a->state->view;
    const View *vb = &b->state->view;
    ASSERT_EQ(memcmp(va, vb, sizeof(View)), 0)
        << "first visible " << va->firstVisibleLine << " vs " << vb->firstVisibleLine
        << ", hovered " << va->hoveredPosition.line << ":" << va->hoveredPosition.column << " vs "
        << vb->hoveredPosition.line << ":" << vb->hoveredPosition.column << ", content "
        << va->contentSize.x << "x" << va->contentSize.y << " vs " << vb->contentSize.x << "x"
        << vb->contentSize.y << ", scroll " << va->scroll.y << " vs " << vb->scroll.y;
    ASSERT_EQ(a->state->lines.lineCount, b->state->lines.lineCount);
    const Line *la = (const Line *)a->state->lines.list.first;
    const Line *lb = (const Line *)b->state->lines.list.first;
    for (u32 i = 0; la && lb; i++, la = (const Line *)la->node.next, lb = (const Line *)lb->node.next)
    {
        ASSERT_EQ(FloatBits(la->height), FloatBits(lb->height)) << "line " << i;
        ASSERT_EQ(FloatBits(la->bannerAnimation), FloatBits(lb->bannerAnimation)) << "line " << i;
        ASSERT_EQ(la->flags, lb->flags) << "line " << i;
    }
    EXPECT_EQ(a->state->selectionStart.line, b->state->selectionStart.line);
    EXPECT_EQ(a->state->selectionStart.column, b->state->selectionStart.column);
    EXPECT_EQ(a->state->selectionEnd.line, b->state->selectionEnd.line);
    EXPECT_EQ(a->state->selectionEnd.column, b->state->selectionEnd.column);
}

// What happens to both consoles in one frame besides its input.
struct FrameEvents
{
    std::string bytes;
    std::string settings;  // a new GlobalConfig.json, for a Ctrl+R in the input
    bool reload = false;   // App_Reloaded first
    bool resized = false;
    i32 width = 1280, height = 720;
};

// Runs one frame of both consoles at the clock `now` and compares them.
void RunBoth(Console *reference, Console *indexed, const AppInput &input,
             const FrameEvents &events, u64 now, int frame)
{
    for (Console *console : {reference, indexed})
    {
        PlatformServices *platform = &console->host.platform;
        platform->CurrentTime = RealTimeAt(now);
        platform->SecondsSinceStart = frame / 60.0;
        if (!events.settings.empty())
            console->host.files[GlobalConfigPath] = events.settings;
        if (events.resized)
        {
            platform->WindowWidth = events.width;
            platform->WindowHeight = events.height;
        }
        platform->WindowResized = events.resized ? 1 : 0;
        if (events.reload)
            App_Reloaded(platform, &console->host.memory);
        AppInput copy = input;
        RunFrame(console, &copy, events.bytes);
    }
    ExpectSameConsole(reference, indexed, frame);
}

// Random text: words, now and then a tab, a blank line or a long line, and byte 8 alone,
// in runs and as a device echoes a Backspace ("\b \b").
std::string RandomBytes(std::mt19937 &random)
{
    std::string bytes;
    const u32 pieces = random() % 40;
    for (u32 i = 0; i < pieces; i++)
    {
        switch (random() % 11)
        {
        case 8:
            bytes += "\b";
            break;
        case 9:
            bytes += std::string(1 + random() % 300, '\b');
            break;
        case 10:
            bytes += "\b \b";
            break;
        case 0:
            bytes += "\n";
            break;
        case 1:
            bytes += "\t";
            break;
        case 2:
            // Left unfinished now and then, as the widest line, for later Backspaces.
            bytes += std::string(random() % 400, 'w') + (random() % 3 ? "\n" : "");
            break;
        default:
            bytes += "reading " + std::to_string(random() % 100000) + (random() % 2 ? "\n" : " ");
            break;
        }
    }
    return bytes;
}

class TwoConsoles : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Console *console : {&reference, &indexed})
        {
            FakeHostBind(&console->host);
            FreeRegexList(&console->state->regexList);
            FakeHostFree(&console->host);
        }
    }

    // The literal walk and the layout, both started with the same settings at `now`.
    void StartBoth(u64 now, const std::string &settings = Settings(2, true, 5, 25, 6))
    {
        StartConsole(&reference, ReferenceLayoutLines, now, settings);
        StartConsole(&indexed, LayoutLines, now, settings);
    }

    Console reference = {};
    Console indexed = {};
};

class ViewScale : public TwoConsoles, public ::testing::WithParamInterface<u32>
{
};

TEST_P(ViewScale, MeasuringWhatChangedGivesWhatMeasuringEveryLineGives)
{
    std::mt19937 random(GetParam());
    u64 now = 1715256000;
    StartBoth(now);
    // Odd seeds take a font height that single precision sums with rounding.
    if (GetParam() % 2)
        reference.state->font.lineHeight = indexed.state->font.lineHeight = 18.7f;

    Vec2 mouse = MakeVec2(400, 300);
    b32 dragging = 0;
    for (int frame = 0; frame < 700; frame++)
    {
        AppInput input = {};
        FrameEvents events;
        std::string &bytes = events.bytes;

        // Time goes on a little most frames; now and then it pauses long or goes back.
        const u32 roll = random() % 100;
        if (roll < 40)
            now += random() % 2;
        else if (roll < 46)
            now += 5 + random() % 60;
        else if (roll < 49)
            now -= random() % 30;
        if (random() % 3 == 0)
            bytes = RandomBytes(random);
        if (random() % 400 == 0)
            bytes += std::string(5000 + random() % 5000, '\n');
        // Byte 8 alone in a frame, erasing what earlier frames brought.
        if (random() % 12 == 0)
            bytes = random() % 2 ? std::string(1 + random() % 300, '\b') : "\b \b";

        mouse = MakeVec2((f32)(random() % 1300), (f32)(random() % 740));
        input.mousePosition = mouse;
        const u32 action = random() % 60;
        auto press = [&](u32 key) { input.buttons[key] = {1, 1, {}}; };
        auto hold = [&](u32 key) { input.buttons[key] = {0, 1, {}}; };
        if (dragging)
        {
            input.pressPosition[0] = input.pressPosition[0];
            if (action < 50)
                hold(InputMouseLeft);
            else
            {
                input.buttons[InputMouseLeft] = {1, 0, {}};
                dragging = 0;
            }
        }
        switch (action)
        {
        case 0: case 1: case 2: case 3:
            input.wheelVertical = (f32)((i32)(random() % 7) - 3);
            break;
        case 4: press(InputKeyUp); break;
        case 5: press(InputKeyDown); hold(InputKeyDown); break;
        case 6: press(InputKeyPageUp); break;
        case 7: press(InputKeyPageDown); break;
        case 8: press(InputKeyHome); break;
        case 9: press(InputKeyEnd); break;
        case 10: hold(InputKeyCtrl); press(InputKeyM); break;
        case 11: hold(InputKeyCtrl); hold(InputKeyShift); press(InputKeyM); break;
        case 12: hold(InputKeyCtrl); press(InputKeyA); break;
        case 13:
            if (random() % 4 == 0)
            {
                hold(InputKeyCtrl);
                hold(InputKeyShift);
                press(InputKeyC);
            }
            break;
        case 14: case 15:
        {
            // Ctrl+R with other banner, mark or spacing settings; now and then odd ones.
            static const int times[] = {-1, 0, 1, 3, 5, 20, 100};
            static const int spacings[] = {0, 2, 2, 5, -3};
            static const int thicks[] = {0, 6, 6, -30};
            events.settings = Settings(spacings[random() % 5], random() % 4 != 0,
                                       times[random() % 7], (int)(random() % 40) - 5,
                                       thicks[random() % 4]);
            hold(InputKeyCtrl);
            press(InputKeyR);
            break;
        }
        case 16:
            events.reload = true;
            break;
        case 17:
            events.width = 300 + (i32)(random() % 1600);
            events.height = 100 + (i32)(random() % 1000);
            events.resized = true;
            break;
        case 18: case 19: case 20:
            // A press in the text area or on the track starts a drag.
            if (!dragging)
            {
                dragging = 1;
                input.pressPosition[0] = action == 18 ? MakeVec2(1270, (f32)(60 + random() % 640)) : mouse;
                press(InputMouseLeft);
            }
            break;
        case 21: case 22:
            // A click in the gutter marks the line there.
            input.mousePosition = MakeVec2(20, (f32)(60 + random() % 640));
            input.pressPosition[0] = input.mousePosition;
            input.buttons[InputMouseLeft] = {1, 0, {}};
            if (random() % 2)
                hold(InputKeyShift);
            break;
        case 23:
            hold(InputKeyCtrl);
            break;  // the line-time tooltip
        default:
            break;
        }

        RunBoth(&reference, &indexed, input, events, now, frame);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ViewScale, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

// [SECTION] Banners that open on drawn lines

// A pause, then a burst of more than a block of lines, with the view going back to the
// bannered lines at varying frames, so that their banners open while the drawing measures
// them too: the height jumps by the banner's minimum inside whichever call crosses half
// way, a drawing call as often as a layout pass. With a banner height of 2 or less that
// jump is the only change the banner makes. Between the bursts the clock stands still for
// stretches, so the last finished line's banner opens on an idle console too; marks are
// toggled on drawn lines and Backspaces arrive in frames after the text they erase.
class BannerHeights : public TwoConsoles, public ::testing::WithParamInterface<std::tuple<int, u32>>
{
};

TEST_P(BannerHeights, EveryHeightChangeCountsWhereverTheCallThatMadeItRan)
{
    const int bannerHeight = std::get<0>(GetParam());
    std::mt19937 random(std::get<1>(GetParam()));
    u64 now = 1715256000;
    StartBoth(now, Settings(2, true, 5, bannerHeight, 6));

    u32 numbered = 0;
    auto lines = [&](u32 count) {
        std::string bytes;
        for (u32 i = 0; i < count; i++)
            bytes += "reading " + std::to_string(numbered++) + "\n";
        return bytes;
    };
    // Each cycle: lines, a pause, the burst (in one read or over a few frames), then the
    // view goes back to the lines before it; the clock stands still between.
    int burstFrom = 0, burstFrames = 0, backAt = 0;
    u32 burstLines = 0;
    u32 bannered = 0;  // the last line before the pause: line i reads "reading i"
    for (int frame = 0; frame < 720; frame++)
    {
        AppInput input = {};
        input.mousePosition = MakeVec2(600, (f32)(70 + random() % 620));
        FrameEvents events;
        const int cycle = frame % 60;
        if (cycle == 0)
        {
            events.bytes = lines(3 + random() % 10);
            now += 1;
        }
        else if (cycle == 1)
        {
            now += 6 + random() % 60;  // the pause
            bannered = numbered - 1;
            burstFrom = 2 + (int)(random() % 20);
            burstFrames = 1 + (int)(random() % 3);
            burstLines = 65 + random() % 100;
            backAt = burstFrom + burstFrames + (int)(random() % 20);
        }
        else if (cycle >= burstFrom && cycle < burstFrom + burstFrames)
        {
            // Now and then a pause inside the burst too.
            events.bytes = lines(burstLines / burstFrames + 1);
            now += random() % 2 ? 1 : 6 + random() % 20;
        }
        if (cycle == backAt)
        {
            // The wheel, far enough to bring the line before the burst into view, somewhere
            // in the text area; the view glides there over the next frames.
            f32 top = 0.0f;
            const Line *line = (const Line *)reference.state->lines.list.first;
            for (u32 i = 0; line && i < bannered; i++, line = (const Line *)line->node.next)
                top += line->height + 2.0f;
            const f32 target = top - (f32)(random() % 500);
            input.wheelVertical = roundf((reference.state->view.scroll.y - target) / 40.0f);
        }
        else if (cycle > backAt && random() % 5 == 0)
        {
            input.wheelVertical = (f32)((i32)(random() % 5) - 2);
        }
        // Marks on drawn lines: the gutter beside the mouse, or the last line by Ctrl+M.
        switch (random() % 16)
        {
        case 0:
            input.mousePosition.x = 20;
            input.pressPosition[0] = input.mousePosition;
            input.buttons[InputMouseLeft] = {1, 0, {}};
            if (random() % 2)
                input.buttons[InputKeyShift] = {0, 1, {}};
            break;
        case 1:
            input.buttons[InputKeyCtrl] = {0, 1, {}};
            input.buttons[InputKeyM] = {1, 1, {}};
            break;
        case 2:
            events.bytes += "typing" + std::string(random() % 2 ? "\b \b" : "\b\b\b");
            break;
        case 3:
            events.bytes += std::string(1 + random() % 8, '\b');
            break;
        default:
            break;
        }
        // Otherwise the clock goes on now and then, and stands still for stretches.
        if (cycle > 1 && random() % 6 == 0)
            now += 1;
        RunBoth(&reference, &indexed, input, events, now, frame);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(HeightsAndSeeds, BannerHeights,
                         ::testing::Combine(::testing::Values(-3, 0, 1, 2, 25),
                                            ::testing::Range(1u, 7u)));

// [SECTION] Byte 8 after the widest line

// Lines shortened by Backspaces that arrive in later frames, as a device echoes them: the
// content is only as wide as the text left. First the plain case (a long line erased in
// steps after a short one), then random typing, runs of byte 8 and echoed Backspaces
// ("\b \b") on lines that are the widest or not.
using Backspaces = ViewScale;

TEST_P(Backspaces, InLaterFramesNarrowTheContent)
{
    std::mt19937 random(GetParam());
    u64 now = 1715256000;
    StartBoth(now);
    AppInput input = {};
    input.mousePosition = MakeVec2(600, 400);
    int frame = 0;
    FrameEvents events;
    for (const std::string &bytes : {std::string("short\n"), std::string(400, 'w')})
    {
        events.bytes = bytes;
        RunBoth(&reference, &indexed, input, events, now, frame++);
    }
    const f32 wide = indexed.state->view.contentSize.x;
    for (u32 erased = 0; erased < 400 && !HasFatalFailure(); erased += 25)
    {
        events.bytes = std::string(25, '\b');
        RunBoth(&reference, &indexed, input, events, now, frame++);
    }
    EXPECT_LT(indexed.state->view.contentSize.x, wide);

    for (; frame < 400 && !HasFatalFailure(); frame++)
    {
        switch (random() % 6)
        {
        case 0:
        {
            const char byte = "wi\t"[random() % 3];
            events.bytes = std::string(random() % 500, byte);
            break;
        }
        case 1:
            events.bytes = std::string(1 + random() % 300, '\b');
            break;
        case 2:
            events.bytes.clear();
            for (u32 n = 1 + random() % 20; n > 0; n--)
                events.bytes += "\b \b";
            break;
        case 3:
            events.bytes = "\n";
            break;
        default:
            events.bytes.clear();
            break;
        }
        now += random() % 2;
        RunBoth(&reference, &indexed, input, events, now, frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Backspaces, ::testing::Values(1u, 2u, 3u, 4u));

// [SECTION] Without the index's memory

// The pass whose index cannot grow (its blocks, or the list of opening banners at the
// start of the walk or in the middle of it) still measures every line it must once and
// gives the content size of the walk; every later pass walks. The first pass meets 300
// lines a second apart whose banners all open, more than the list's first room.
class IndexMemory : public TwoConsoles, public ::testing::WithParamInterface<u32>
{
};

TEST_P(IndexMemory, APassWithoutItGivesWhatTheWalkGives)
{
    u64 now = 1715256000;
    StartBoth(now, Settings(2, true, 0, 25, 6));
    u32 numbered = 0;
    for (; numbered < 300; numbered++, now++)
    {
        const std::string line = "reading " + std::to_string(numbered) + "\n";
        for (Console *console : {&reference, &indexed})
        {
            FakeHostBind(&console->host);
            console->host.platform.CurrentTime = RealTimeAt(now);
            ReceiveBytes(console->state, (const u8 *)line.data(), (u32)line.size());
        }
    }
    std::mt19937 random(GetParam());
    ReallocsBeforeFailure = GetParam();
    for (int frame = 0; frame < 120; frame++)
    {
        AppInput input = {};
        input.mousePosition = MakeVec2(600, (f32)(70 + random() % 620));
        FrameEvents events;
        for (u32 n = frame % 10 == 0 ? 70 : 2; n > 0; n--)
            events.bytes += "reading " + std::to_string(numbered++) + "\n";
        if (frame % 7 == 3)
            input.wheelVertical = (f32)(random() % 30);
        if (frame % 9 == 4)
            events.bytes += std::string(5, '\b');
        now += 1;
        RunBoth(&reference, &indexed, input, events, now, frame);
        if (HasFatalFailure())
            break;
    }
    EXPECT_EQ(ReallocsBeforeFailure, 0u) << "no growth of the index failed";
    ReallocsBeforeFailure = 0;
    EXPECT_EQ(std::count_if(indexed.host.debugLines.begin(), indexed.host.debugLines.end(),
                            [](const std::string &line) {
                                return line.find("line index cannot be had") != std::string::npos;
                            }),
              1);
}

INSTANTIATE_TEST_SUITE_P(FailingGrowth, IndexMemory, ::testing::Range(1u, 5u));

// [SECTION] Five million lines

// Far beyond 2^24 pixels of content, where summing the bands in single precision drifts by
// whole lines: the lines under the mouse at the end of the console are exactly those shown
// there, and copying a selection of them gives exactly their text.
TEST(ViewAtScale, TheLastVisibleLinesOfFiveMillionAreHoveredSelectedAndCopiedExactly)
{
    const u64 now = 1715256000;
    Console console = {};
    StartConsole(&console, LayoutLines, now);
    console.host.platform.LineEndStyle = 1;
    AppState *state = console.state;
    View *view = &state->view;

    // Short lines of their own text, in a linear arena of their own; the last is empty.
    const u32 count = 5000000;
    const u32 arenaSize = count * 80u;
    u8 *memory = (u8 *)malloc(arenaSize);
    ASSERT_TRUE(memory);
    MemoryArena lineArena = {};
    ASSERT_TRUE(FillWithShortLines(&state->lines, &lineArena, memory, arenaSize, count, now));
    auto textOf = [](u32 i) { return "line " + std::to_string(i); };

    // End, then frames until the view has glided there.
    AppInput input = {};
    input.buttons[InputKeyEnd] = {1, 1, {}};
    input.mousePosition = MakeVec2(600, 400);
    RunFrame(&console, &input, "");
    input = AppInput{};
    input.mousePosition = MakeVec2(600, 400);
    for (int frame = 0; frame < 200 && view->scroll.y != view->scrollTarget.y; frame++)
        RunFrame(&console, &input, "");
    ASSERT_EQ(view->scroll.y, view->scrollTarget.y);
    ASSERT_GT(view->contentSize.y, 16777216.0f);

    // Every band is 21 pixels: line i's top is 21 i, exactly.
    const f64 band = 21.0;
    const f64 scroll = view->scroll.y;
    const f64 top = view->textArea.y;
    const f64 bottom = top + view->textArea.height;
    EXPECT_EQ(view->firstVisibleLine, (i32)floor(scroll / band));
    EXPECT_EQ(view->firstVisibleOffset, (f32)(scroll - band * view->firstVisibleLine));
    // The last lines whose bands lie wholly in the text area, and the window row of the
    // middle of line i's band.
    // (the empty line being received is left out).
    u32 last = (u32)floor((scroll + (bottom - top)) / band) - 1;
    ASSERT_LE(last, count);
    ASSERT_GE(last, count - 40);
    if (last == count)
        last--;
    auto middleOf = [&](u32 i) { return (f32)(top + band * i + band / 2 - scroll); };
    const f32 textX = view->textArea.x + 2.0f;  // LineSpacing inside the text area

    for (u32 i = last - 3; i <= last; i++)
    {
        input.mousePosition = MakeVec2(textX + 9.0f * 2 + 1.0f, middleOf(i));
        RunFrame(&console, &input, "");
        EXPECT_EQ(view->hoveredPosition.line, (i32)i);
        EXPECT_EQ(view->hoveredPosition.column, 2);
        EXPECT_EQ(view->markSlot, (i32)i);
    }

    // A drag from the start of the third line from the bottom to the end of the last one.
    input = AppInput{};
    input.mousePosition = MakeVec2(textX + 1.0f, middleOf(last - 2));
    input.pressPosition[0] = input.mousePosition;
    input.buttons[InputMouseLeft] = {1, 1, {}};
    RunFrame(&console, &input, "");
    input.buttons[InputMouseLeft] = {0, 1, {}};
    input.mousePosition = MakeVec2(textX + 9.0f * 40, middleOf(last));
    RunFrame(&console, &input, "");
    input = AppInput{};
    input.mousePosition = MakeVec2(textX + 9.0f * 40, middleOf(last));
    input.buttons[InputKeyCtrl] = {0, 1, {}};
    input.buttons[InputKeyC] = {1, 1, {}};
    RunFrame(&console, &input, "");
    EXPECT_EQ(state->selectionStart.line, (i32)(last - 2));
    EXPECT_EQ(state->selectionEnd.line, (i32)last);
    EXPECT_EQ(console.host.clipboard,
              textOf(last - 2) + "\n" + textOf(last - 1) + "\n" + textOf(last));

    FreeRegexList(&state->regexList);
    FakeHostFree(&console.host);
    free(memory);
}

}  // namespace
