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

#include <random>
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
#include "support/reference_layout.h"
#include "unit/frame_fixture.h"

extern "C" AppReloadedFunction App_Reloaded;

namespace {

// [SECTION] The drawing pass

// The drawing pass's two measurements of every drawn line, from the first visible line
// while the next line begins above the text area's bottom edge.
void MeasureDrawnLines(AppState *state)
{
    const View *view = &state->view;
    i32 index = view->firstVisibleLine > 0 ? view->firstVisibleLine : 0;
    Line *line = FindLine(state, index);
    f32 penY = view->scroll.y - view->firstVisibleOffset + state->font.ascent;
    while (line)
    {
        const f32 h = GetLineHeight(line, MakeVec2(0.0f, penY), 1);
        GetLineHeight(line, MakeVec2(0.0f, penY), 1);
        penY += h + (f32)state->configuration.LineSpacing;
        line = (Line *)line->node.next;
        if (!(penY - state->font.ascent < view->scroll.y + view->textArea.height))
            break;
    }
}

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

void StartConsole(Console *console, LinesLayoutFunction *layout, u64 now)
{
    FakeHostInit(&console->host, 8u << 20);
    console->host.files[GlobalConfigPath] = Settings(2, true, 5, 25, 6);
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

u32 Bits(f32 value)
{
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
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
        ASSERT_EQ(Bits(la->height), Bits(lb->height)) << "line " << i;
        ASSERT_EQ(Bits(la->bannerAnimation), Bits(lb->bannerAnimation)) << "line " << i;
        ASSERT_EQ(la->flags, lb->flags) << "line " << i;
    }
    EXPECT_EQ(a->state->selectionStart.line, b->state->selectionStart.line);
    EXPECT_EQ(a->state->selectionStart.column, b->state->selectionStart.column);
    EXPECT_EQ(a->state->selectionEnd.line, b->state->selectionEnd.line);
    EXPECT_EQ(a->state->selectionEnd.column, b->state->selectionEnd.column);
}

// Random text: words, now and then a tab, a blank line or a long line.
std::string RandomBytes(std::mt19937 &random)
{
    std::string bytes;
    const u32 pieces = random() % 40;
    for (u32 i = 0; i < pieces; i++)
    {
        switch (random() % 8)
        {
        case 0:
            bytes += "\n";
            break;
        case 1:
            bytes += "\t";
            break;
        case 2:
            bytes += std::string(random() % 200, 'w') + "\n";
            break;
        default:
            bytes += "reading " + std::to_string(random() % 100000) + (random() % 2 ? "\n" : " ");
            break;
        }
    }
    return bytes;
}

class ViewScale : public ::testing::TestWithParam<u32>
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

    Console reference = {};
    Console indexed = {};
};

TEST_P(ViewScale, MeasuringWhatChangedGivesWhatMeasuringEveryLineGives)
{
    std::mt19937 random(GetParam());
    u64 now = 1715256000;
    StartConsole(&reference, ReferenceLayoutLines, now);
    StartConsole(&indexed, LayoutLines, now);
    // Odd seeds take a font height that single precision sums with rounding.
    if (GetParam() % 2)
        reference.state->font.lineHeight = indexed.state->font.lineHeight = 18.7f;

    Vec2 mouse = MakeVec2(400, 300);
    b32 dragging = 0;
    for (int frame = 0; frame < 700; frame++)
    {
        AppInput input = {};
        std::string bytes;
        std::string settings;
        b32 reload = 0;
        i32 width = 1280, height = 720;
        b32 resized = 0;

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
            settings = Settings(spacings[random() % 5], random() % 4 != 0, times[random() % 7],
                                (int)(random() % 40) - 5, thicks[random() % 4]);
            hold(InputKeyCtrl);
            press(InputKeyR);
            break;
        }
        case 16:
            reload = 1;
            break;
        case 17:
            width = 300 + (i32)(random() % 1600);
            height = 100 + (i32)(random() % 1000);
            resized = 1;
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

        for (Console *console : {&reference, &indexed})
        {
            PlatformServices *platform = &console->host.platform;
            platform->CurrentTime = RealTimeAt(now);
            platform->SecondsSinceStart = frame / 60.0;
            if (!settings.empty())
                console->host.files[GlobalConfigPath] = settings;
            if (resized)
            {
                platform->WindowWidth = width;
                platform->WindowHeight = height;
            }
            platform->WindowResized = resized ? 1 : 0;
            if (reload)
                App_Reloaded(platform, &console->host.memory);
            AppInput copy = input;
            RunFrame(console, &copy, bytes);
        }
        ExpectSameConsole(&reference, &indexed, frame);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ViewScale, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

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
