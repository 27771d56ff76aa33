// The line-time tooltip without GL: when the frame's filling step opens it, the texts it
// writes with and without Shift, and where its update callback puts the window. A
// hand-made font (line height 19, every advance 10) makes the sizes exact; the window is
// 1280 by 720, so the text area is (40, 60, 1222, 641) and line k's band starts at
// y = 60 + 21 k.
#include <string>

#include "app/line_time_tooltip.h"
#include "app/view.h"
#include "app/window_system.h"
#include "foundation/time.h"
#include "support/rect_compare.h"
#include "unit/console_fixture.h"

namespace {

const f32 FontLine = 19.0f;
const f32 Advance = 10.0f;

class Tooltip : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        StartView(Advance);
        ASSERT_EQ(state->font.lineHeight, FontLine);
        GlobalConfig->ShowLineNumbers = false;

        // The two windows as start-up makes them, without the close picture (no GL here).
        manager = &state->windowManager;
        manager->arena = &state->arena;
        ListInit(&manager->windows);
        menu = CreateWindow(manager, "COM Menu", MakeRect(400, 50, 313, 200), 0, 0, 0);
        menu->open = 0;
        tooltip = CreateWindow(manager, ContextMenuWindowName, MakeRect(0, 0, 100, 100),
                               ContextMenuUpdate, ContextMenuRender, 0);
        tooltip->titleHeight = 0;

        FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);  // Friday 10 May 2024, noon
        now = GetTimestamp(host.platform.CurrentTime);
        // Three lines received 10, 20 and 30 seconds ago; the last is the newest.
        InitLineList(&state->lines, &state->arena, "line 0");
        AddLineFromCString(&state->lines, "line 1");
        AddLineFromCString(&state->lines, "line 2");
        SetReceived(0, now - 10);
        SetReceived(1, now - 20);
        SetReceived(2, now - 30);
    }

    void SetReceived(i32 index, u64 time) { GetLineAt(&state->lines, index)->timestamp = time; }

    // The frame's steps up to the filling: the first layout, the window under the mouse,
    // then the tooltip. It starts open, as it is after start-up or a frame that showed it.
    void Fill(Vec2 mouse, bool ctrl, bool shift = false)
    {
        input = AppInput{};
        input.mousePosition = mouse;
        input.buttons[InputKeyCtrl].endedDown = ctrl;
        input.buttons[InputKeyShift].endedDown = shift;
        LayoutView(&input, &state->view, 1);
        Window *under = GetWindowUnderMouse(manager, mouse);
        state->view.mouseOverWindow = under && under != tooltip;
        tooltip->open = 1;
        FillLineTimeTooltip(state, &input, tooltip);
    }

    static Vec2 OverLine(i32 index) { return MakeVec2(300, 60 + 21.0f * index + 10); }
    std::string Text() const { return state->view.tooltipText; }

    WindowManager *manager = 0;
    Window *menu = 0;
    Window *tooltip = 0;
    AppInput input = {};
    u64 now = 0;
};

// [SECTION] Texts

TEST_F(Tooltip, ElapsedFormWithoutShiftAndCalendarFormWithIt)
{
    const struct
    {
        const char *name;
        u64 received;
        bool shift;
        const char *text;
    } cases[] = {
        {"59 seconds ago", now - 59, false, "59s Ago"},
        {"a day ago", now - 86400, false, "1d 0h 0m 0s Ago"},
        {"3725 seconds ago", now - 3725, false, "1h 2m 5s Ago"},
        {"just now", now, false, "0s Ago"},
        {"in the future counts like the past", now + 90, false, "1m 30s Ago"},
        {"five past midnight", GetTimestamp(RealTime{2024, 4, 9, 0, 5, 0, 0}), true,
         "Fri 12:05:00am (May 10th, 2024)"},
        {"noon", GetTimestamp(RealTime{2024, 4, 9, 12, 0, 0, 0}), true,
         "Fri 12:00:00pm (May 10th, 2024)"},
        {"last second of the day", GetTimestamp(RealTime{2024, 4, 9, 23, 59, 59, 0}), true,
         "Fri 11:59:59pm (May 10th, 2024)"},
        {"an afternoon in another year", GetTimestamp(RealTime{2021, 2, 3, 15, 7, 9, 0}), true,
         "Thu 3:07:09pm (Mar 4th, 2021)"},
        {"the first of the month", GetTimestamp(RealTime{2024, 0, 0, 9, 30, 0, 0}), true,
         "Mon 9:30:00am (Jan 1st, 2024)"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetReceived(1, c.received);
        Fill(OverLine(1), true, c.shift);
        EXPECT_EQ(tooltip->open, 1);
        EXPECT_EQ(Text(), c.text);
    }
}

// [SECTION] When it shows

TEST_F(Tooltip, ShowsWhileCtrlIsHeldOverALineWithATime)
{
    const Rect track = MakeRect(1262, 60, 18, 641);
    const struct
    {
        const char *name;
        Vec2 mouse;
        bool ctrl;
        bool menuOpen;
        const char *text;  // null: stays closed
    } cases[] = {
        {"over line 1", OverLine(1), true, false, "20s Ago"},
        {"on the text area's left edge", MakeVec2(40, 60 + 21 + 10), true, false, "20s Ago"},
        {"over line 1 in the gutter", MakeVec2(20, 60 + 21 + 10), true, false, "20s Ago"},
        {"below the last line: the last line", MakeVec2(300, 600), true, false, "30s Ago"},
        {"without Ctrl", OverLine(1), false, false, 0},
        {"over the top bar", MakeVec2(300, 30), true, false, 0},
        {"over the scrollbar", MakeVec2(track.x + 5, 100), true, false, 0},
        {"over the status bar", MakeVec2(300, 710), true, false, 0},
        {"with the COM Menu over the line", MakeVec2(500, 60 + 21 + 10), true, true, 0},
        {"the COM Menu closed there", MakeVec2(500, 60 + 21 + 10), true, false, "20s Ago"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        strcpy(state->view.tooltipText, "before");
        menu->open = c.menuOpen;
        Fill(c.mouse, c.ctrl);
        EXPECT_EQ(tooltip->open, c.text != 0);
        // A closed tooltip keeps its last text.
        EXPECT_EQ(Text(), c.text ? c.text : "before");
    }
}

TEST_F(Tooltip, NotForALineWithoutATime)
{
    // The line being received into has no byte yet.
    AddLineFromCString(&state->lines, "");
    Fill(OverLine(3), true);
    EXPECT_EQ(tooltip->open, 0);
    Fill(MakeVec2(300, 600), true);
    EXPECT_EQ(tooltip->open, 0) << "below it the hovered line is that one too";
    Fill(OverLine(2), true);
    EXPECT_EQ(tooltip->open, 1);
}

TEST_F(Tooltip, WithoutAWindowNothingIsWritten)
{
    strcpy(state->view.tooltipText, "before");
    input.buttons[InputKeyCtrl].endedDown = 1;
    input.mousePosition = OverLine(1);
    LayoutView(&input, &state->view, 1);
    FillLineTimeTooltip(state, &input, 0);
    EXPECT_EQ(Text(), "before");
}

// [SECTION] Size and place

// The manager clamps windows before it runs the callback, so the place set here stands
// even where the window leaves the screen.
TEST_F(Tooltip, WindowFitsTheTextAndEndsThreePixelsAboveTheMouse)
{
    strcpy(state->view.tooltipText, "abcdefghijkl");  // 120 wide
    const struct
    {
        const char *name;
        Vec2 mouse;
        Rect rect;
    } cases[] = {
        {"mid-screen", MakeVec2(300, 400), MakeRect(300, 368, 130, 29)},
        {"near the top: past the top edge", MakeVec2(300, 10), MakeRect(300, -22, 130, 29)},
        {"near the right edge: past it", MakeVec2(1270, 400), MakeRect(1270, 368, 130, 29)},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        input = AppInput{};
        input.mousePosition = c.mouse;
        state->view.mouse = c.mouse;
        tooltip->open = 0;  // sized and placed whether shown or not
        UpdateWindows(&host.platform, &input, manager);
        EXPECT_EQ(tooltip->rect, c.rect);
        EXPECT_EQ(tooltip->rect.y + tooltip->rect.height, c.mouse.y - 3);
        EXPECT_EQ(tooltip->clientRect, MakeRect(c.rect.x + 1, c.rect.y, 128, 28));
    }
}

}  // namespace
