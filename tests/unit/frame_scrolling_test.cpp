// The frame's scrolling, selection and mark steps through the fake host, on the layout
// of a 1280 by 720 window with the hand-made font of the frame fixture.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "app/frame_scrolling.h"
#include "unit/frame_fixture.h"

namespace {

// FrameScrolling adds only a line filler to the frame fixture. Each test drives one frame step
// directly and runs Layout first wherever the step needs the rectangles or limits the layout sets.
class FrameScrolling : public FrameTest
{
protected:
    // `count` lines of "0123456789", the first one `width` bytes wide instead, and the
    // empty line being received: (count + 1) x 21 pixels of content.
    void SetManyLines(u32 count, u32 width = 10)
    {
        // Every line but the first is 10 advances, 90 pixels, so a wide first line alone sets the
        // content width: 300 bytes give 2700 pixels.
        std::vector<std::string> texts(count, "0123456789");
        texts[0] = std::string(width, 'w');
        // The empty line stands for the line being received and still takes a band, so 99 lines
        // give 100 bands, 2100 pixels.
        texts.push_back("");
        SetLines(texts);
    }

};

// [SECTION] Colours, windows and the text cursor

TEST_F(FrameScrolling, FrameColoursSwingBetweenTheirTwoColours)
{
    // Each channel swings between 0x00 and 0xFF, so half-way reads as 0x7F.
    GlobalConfig->Selection1 = 0xFF000000;
    GlobalConfig->Selection2 = 0xFFFFFFFF;
    GlobalConfig->Foreground = 0xFF00FF00;
    GlobalConfig->Background = 0xFF0000FF;
    const f64 Pi = 3.14159265358979;
    // At 0 both colours sit half-way: 0x00 and 0xFF per channel give 0x7F, and the caret's green
    // and blue give 0xFF007F7F. The selection reaches Selection2 at Pi/12 and Selection1 at
    // 3Pi/12. The caret reaches Background at Pi/16 and Foreground at 3Pi/16, so it swings faster
    // than the selection.
    struct Case
    {
        f64 seconds;
        // Because zero means unchecked, no case can expect a fully transparent black.
        Color selection, caret;  // 0: not checked there
    } cases[] = {
        {0, 0xFF7F7F7F, 0xFF007F7F},          // both half-way
        {Pi / 12, 0xFFFFFFFF, 0},             // selection at Selection2
        {Pi / 16, 0, 0xFF0000FF},             // caret at Background
        {3 * Pi / 16, 0, 0xFF00FF00},         // caret at Foreground
        {3 * Pi / 12, 0xFF000000, 0xFF007F7F},  // selection at Selection1, caret half-way
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.seconds);
        Color selection = 0, caret = 0;
        AnimateFrameColors(GlobalConfig, c.seconds, &selection, &caret);
        if (c.selection)
        {
            EXPECT_EQ(selection, c.selection);
        }
        if (c.caret)
        {
            EXPECT_EQ(caret, c.caret);
        }
    }
}

TEST_F(FrameScrolling, OnlyAWindowOtherThanTheTooltipCountsAsUnderTheMouse)
{
    // The tooltip lies clear of the menu, so a point over it tests only the tooltip's exclusion.
    menu->rect = MakeRect(100, 100, 200, 200);
    tooltip->rect = MakeRect(400, 100, 100, 50);
    // The edge case puts the mouse on the menu's bottom edge, 100 + 200 = 300, which still counts
    // as over it.
    struct Case
    {
        const char *name;
        bool menuOpen, tooltipOpen;
        Vec2 mouse;
        u8 over;
    } cases[] = {
        {"over the open menu", true, true, {150, 150}, 1},
        {"over its edge", true, false, {100, 300}, 1},
        {"over the closed menu", false, true, {150, 150}, 0},
        {"over the tooltip", true, true, {450, 120}, 0},
        {"over nothing", true, true, {700, 500}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        menu->open = c.menuOpen;
        tooltip->open = c.tooltipOpen;
        // The tooltip is passed so it can be left out. The answer lands in view()->mouseOverWindow
        // as 1 or 0.
        FindWindowUnderMouse(view(), &state->windowManager, tooltip, c.mouse);
        EXPECT_EQ(view()->mouseOverWindow, c.over);
    }
}

TEST_F(FrameScrolling, TheTextCursorIsAskedForOverTheTextOnly)
{
    // The text area starts at x 40, so its left edge counts while x 20 in the gutter does not. y
    // 30 lies above the text top at 60.
    struct Case
    {
        const char *name;
        Vec2 mouse;
        bool setting, overWindow;
        u32 cursor;
    } cases[] = {
        {"over the text", {600, 300}, true, false, 1},
        {"on the text area's left edge", {TextLeft, 300}, true, false, 1},
        {"in the gutter", {20, 300}, true, false, 0},
        {"over the top bar", {600, 30}, true, false, 0},
        {"switched off", {600, 300}, false, false, 0},
        {"a window in the way", {600, 300}, true, true, 0},
    };
    AppOutput output = {};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        output.showTextCursor = 7;  // written every frame, whatever it held
        input.mousePosition = c.mouse;
        // Layout runs first so the text area the cursor step reads is in place. The setting and
        // the window flag are written after it, so the step sees this case's values.
        Layout(1);
        GlobalConfig->ShowTextCursor = c.setting;
        view()->mouseOverWindow = c.overWindow;
        SetTextCursor(view(), GlobalConfig, &output);
        EXPECT_EQ(output.showTextCursor, c.cursor);
    }
}

// [SECTION] Arrow keys and wheels

TEST_F(FrameScrolling, ArrowsAndWheelsMoveTheTarget)
{
    // Keys step 5 pixels a frame, or 16 with Shift. A wheel notch is 40 pixels (ScrollMultiplier),
    // scaled by the wheel value, so half a notch gives 20. A negative vertical wheel moves towards
    // the end, and Shift turns it into horizontal movement. Only moves towards the start, Up and a
    // positive wheel, clear followEnd.
    struct Case
    {
        const char *name;
        std::vector<u32> held;  // keys held in each frame
        f32 vertical, horizontal;
        u32 frames;
        Vec2 move;
        u8 followEnd;
    } cases[] = {
        {"Right for 10 frames", {InputKeyRight}, 0, 0, 10, {50, 0}, 1},
        {"Right with Shift for 10 frames", {InputKeyRight, InputKeyShift}, 0, 0, 10, {160, 0}, 1},
        {"Left", {InputKeyLeft}, 0, 0, 1, {-5, 0}, 1},
        {"Down keeps following", {InputKeyDown}, 0, 0, 1, {0, 5}, 1},
        {"Up stops following", {InputKeyUp}, 0, 0, 1, {0, -5}, 0},
        {"Up with Shift", {InputKeyUp, InputKeyShift}, 0, 0, 1, {0, -16}, 0},
        {"wheel towards the end", {}, -1, 0, 1, {0, 40}, 1},
        {"wheel towards the start", {}, 1, 0, 1, {0, -40}, 0},
        {"wheel with Shift, -1", {InputKeyShift}, -1, 0, 1, {40, 0}, 1},
        {"wheel with Shift, 1", {InputKeyShift}, 1, 0, 1, {-40, 0}, 1},
        {"horizontal wheel", {}, 0, 1, 1, {-40, 0}, 1},
        {"both wheels", {}, -1, 1, 1, {-40, 40}, 1},
        {"half a wheel step", {}, 0.5f, 0, 1, {0, -20}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the same target with following on, so a 0 in followEnd shows that
        // the case itself cleared it.
        view()->scrollTarget = MakeVec2(300, 500);
        view()->followEnd = 1;
        for (u32 frame = 0; frame < c.frames; frame++)
        {
            // NextFrame empties the input, so held keys and wheel values are set again for every
            // frame.
            for (u32 key : c.held)
                Hold(key);
            input.wheelVertical = c.vertical;
            input.wheelHorizontal = c.horizontal;
            ScrollByArrowsAndWheels(view(), &input);
            NextFrame();
        }
        EXPECT_EQ(view()->scrollTarget.x, 300 + c.move.x);
        EXPECT_EQ(view()->scrollTarget.y, 500 + c.move.y);
        EXPECT_EQ(view()->followEnd, c.followEnd);
    }
}

TEST_F(FrameScrolling, TheNextLayoutClampsWhatTheKeysAndWheelsAsk)
{
    // 2710 - 1222 = 1488 across, and 100 x 21 - 641 = 2100 - 641 = 1459 down.
    SetManyLines(99, 300);  // 2710 wide and 2100 high: the end lies 1488 right, 1459 down
    Layout(1);
    ASSERT_EQ(view()->maxScroll.x, 1488);
    ASSERT_EQ(view()->maxScroll.y, 1459);
    // Huge, NaN and infinite wheel values, with the horizontal wheel opposite, check that ten
    // frames of asking never leave the range once Layout has run.
    for (f32 wheel : {-1000.0f, 1000.0f, NAN, INFINITY})
    {
        SCOPED_TRACE(wheel);
        for (u32 frame = 0; frame < 10; frame++)
        {
            Hold(InputKeyRight);
            input.wheelVertical = wheel;
            input.wheelHorizontal = -wheel;
            ScrollByArrowsAndWheels(view(), &input);
            // Layout runs after each step, as in a frame, and it is this layout that brings target
            // and scroll back within 0 to maxScroll.
            Layout();
            NextFrame();
        }
        for (Vec2 offset : {view()->scrollTarget, view()->scroll})
        {
            // Comparisons with NaN are false, so a NaN offset fails these checks too.
            EXPECT_TRUE(offset.x >= 0 && offset.x <= 1488) << offset.x;
            EXPECT_TRUE(offset.y >= 0 && offset.y <= 1459) << offset.y;
        }
    }
}

// [SECTION] Follow and navigation keys

TEST_F(FrameScrolling, FollowButtonAndNavigationKeys)
{
    enum Action { End, EndHeld, FollowButton, FollowButtonMissed, Home, PageUp, PageDown };
    // End and the follow button only set followEnd and leave the target at 500; the jump comes
    // later, in FollowTheEnd. End must go down this frame, since holding it from before does
    // nothing. Home jumps to 0, and the page keys move one text-area height, 641. Page Down keeps
    // following but does not start it.
    struct Case
    {
        const char *name;
        Action action;
        u8 followBefore;
        f32 targetY;
        u8 followEnd;
    } cases[] = {
        {"End", End, 0, 500, 1},
        {"End held from before", EndHeld, 0, 500, 0},
        {"the follow button", FollowButton, 0, 500, 1},
        {"a press on the follow button released elsewhere", FollowButtonMissed, 0, 500, 0},
        {"Home", Home, 1, 0, 0},
        {"Page Up", PageUp, 1, 500 - TextHeight, 0},
        {"Page Down keeps following", PageDown, 1, 500 + TextHeight, 1},
        {"Page Down does not start following", PageDown, 0, 500 + TextHeight, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Layout(1) places the follow button, whose rectangle the click cases aim at.
        Layout(1);
        Rect button = view()->followButton;
        view()->scrollTarget = MakeVec2(0, 500);
        view()->followEnd = c.followBefore;
        switch (c.action)
        {
        case End: Press(InputKeyEnd); break;
        case EndHeld: Hold(InputKeyEnd); break;
        case FollowButton: Click(Centre(button)); break;
        // The press lies on the button but the release does not, so this is no click and following
        // stays off.
        case FollowButtonMissed: Click(MakeVec2(600, 300), Centre(button)); break;
        case Home: Press(InputKeyHome); break;
        case PageUp: Press(InputKeyPageUp); break;
        case PageDown: Press(InputKeyPageDown); break;
        }
        ScrollByFollowAndNavigationKeys(view(), &input);
        EXPECT_EQ(view()->scrollTarget.y, c.targetY);
        EXPECT_EQ(view()->followEnd, c.followEnd);
        // Clears this case's keys so they do not carry into the next case.
        NextFrame();
    }
}

TEST_F(FrameScrolling, EndJumpsTheTargetToTheEndAfterTheThirdLayoutAndTheViewGlides)
{
    SetManyLines(99);
    Layout(1);
    EXPECT_EQ(view()->followEnd, 0) << "at the top of 2100 pixels";
    Press(InputKeyEnd);
    ScrollByFollowAndNavigationKeys(view(), &input);
    Layout();
    // The order matters: the key sets followEnd, Layout computes maxScroll 1459, and FollowTheEnd
    // copies it into the target. The shown scroll has not moved yet.
    FollowTheEnd(view());
    EXPECT_EQ(view()->scrollTarget.y, 1459);
    EXPECT_EQ(view()->scroll.y, 0);
    // UpdateScroll closes a quarter of the gap per call (ViewSpeedDivider 4): 0 + (1459 - 0) / 4 =
    // 364.75.
    UpdateScroll(view());
    EXPECT_EQ(view()->scroll.y, 1459.0f / 4);

    view()->followEnd = 0;
    view()->scrollTarget.y = 10;
    FollowTheEnd(view());
    EXPECT_EQ(view()->scrollTarget.y, 10) << "not following: left alone";
}

// [SECTION] Scrollbar

TEST_F(FrameScrolling, APressOnTheTrackPagesOnce)
{
    // 2100 pixels in 641: the handle is 195.66 high and travels 445.34.
    SetManyLines(99);
    // At scroll 0 the handle spans 60 to 255.66, so y 500 is below it. At scroll 1459 its top is
    // 60 + 445.34 = 505.34, so y 100 is above it. x 1262 is the track's left edge, inside the
    // 3-pixel padding before the 12-wide bar.
    struct Case
    {
        const char *name;
        f32 startY;  // scroll and target
        Vec2 press;
        f32 targetY;
        u8 followEnd;
    } cases[] = {
        {"below the handle pages down", 0, {1270, 500}, TextHeight, 1},
        {"above the handle pages up and stops following", 1459, {1270, 100}, 1459 - TextHeight, 0},
        {"on the track's padding", 0, {1262, 700}, TextHeight, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        view()->scroll = view()->scrollTarget = MakeVec2(0, c.startY);
        view()->followEnd = 1;
        input.mousePosition = input.pressPosition[0] = c.press;
        Press(InputMouseLeft);
        Layout();
        // followEnd is set again after the layout, right before the step, so the check shows only
        // the step's own effect on it.
        view()->followEnd = 1;
        DragScrollbarOrSelect(state, &input);
        EXPECT_EQ(view()->scrollTarget.y, c.targetY);
        EXPECT_EQ(view()->followEnd, c.followEnd);
        EXPECT_EQ(view()->draggingScrollbar, 0);

        // Held on: no second page.
        Hold(InputMouseLeft);
        Layout();
        // The target after this frame's layout is the baseline. A button held without a new press
        // must not page again.
        f32 after = view()->scrollTarget.y;
        DragScrollbarOrSelect(state, &input);
        EXPECT_EQ(view()->scrollTarget.y, after);
        NextFrame();
    }
}

TEST_F(FrameScrolling, DraggingTheHandleMovesTheContentAtOnce)
{
    SetManyLines(99);
    Layout(1);
    const Rect handle = view()->scrollbarHandle;
    ASSERT_EQ(handle.y, TextTop);
    // 641 - 195.66 = 445.34 pixels of handle travel map onto 1459 pixels of scroll.
    const f32 travel = TextHeight - handle.height;

    // Pressed 5 pixels below the handle's top, then moved 100 pixels down.
    input.mousePosition = input.pressPosition[0] = MakeVec2(1270, handle.y + 5);
    Press(InputMouseLeft);
    Layout();
    DragScrollbarOrSelect(state, &input);
    EXPECT_EQ(view()->draggingScrollbar, 1);
    // The drag offset records where in the handle the press landed, here 5 pixels below its top.
    EXPECT_EQ(view()->scrollbarDragOffset, 5);
    EXPECT_EQ(view()->scrollTarget.y, 0) << "the press alone does not scroll";

    input.mousePosition = MakeVec2(1250, handle.y + 105);  // beside the track: still dragging
    Hold(InputMouseLeft);
    Layout();
    DragScrollbarOrSelect(state, &input);
    // 100 pixels of handle movement give 100 / 445.34 x 1459, about 327.6, written to scroll and
    // target alike with no glide.
    EXPECT_FLOAT_EQ(view()->scroll.y, 100 / travel * 1459);
    EXPECT_EQ(view()->scrollTarget.y, view()->scroll.y);
    EXPECT_EQ(view()->followEnd, 0);
    Layout();
    // The next layout places the handle from the new scroll, 100 pixels down, in step with the
    // mouse.
    EXPECT_NEAR(view()->scrollbarHandle.y, handle.y + 100, 1e-3);

    // Far below the track: the handle stops at the bottom and following stays as it was.
    view()->followEnd = 1;
    input.mousePosition = MakeVec2(1270, 5000);
    Layout();
    DragScrollbarOrSelect(state, &input);
    // The drag is clamped at maxScroll 1459, and the followEnd of 1 set just before is kept.
    EXPECT_EQ(view()->scroll.y, 1459);
    EXPECT_EQ(view()->followEnd, 1);
    // And above it, the top.
    input.mousePosition = MakeVec2(1270, -5000);
    Layout();
    DragScrollbarOrSelect(state, &input);
    EXPECT_EQ(view()->scroll.y, 0);
    // Dragging up to the top leaves followEnd 0.
    EXPECT_EQ(view()->followEnd, 0);

    // Let go: the drag flag stays, but without a held button nothing moves.
    NextFrame();
    input.mousePosition = MakeVec2(1270, 400);
    Release(InputMouseLeft);
    Layout();
    DragScrollbarOrSelect(state, &input);
    EXPECT_EQ(view()->scroll.y, 0);
}

TEST_F(FrameScrolling, TheScrollbarIgnoresPressesWhenEverythingFitsOrAWindowIsInTheWay)
{
    struct Case
    {
        const char *name;
        u32 lines;
        bool overWindow;
    } cases[] = {{"all content fits", 3, false}, {"a window in the way", 99, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset gives each case a fresh console, so the previous case's lines and scroll are gone.
        Reset();
        SetManyLines(c.lines);
        // y 70, 400 and 690 lie near the top, middle and bottom of the track, which runs from 60
        // to 701.
        for (f32 y : {70.0f, 400.0f, 690.0f})
        {
            NextFrame();
            input.mousePosition = input.pressPosition[0] = MakeVec2(1270, y);
            Press(InputMouseLeft);
            Layout(1);
            view()->mouseOverWindow = c.overWindow;
            DragScrollbarOrSelect(state, &input);
            EXPECT_EQ(view()->scrollTarget.y, 0);
            EXPECT_EQ(view()->draggingScrollbar, 0);
            EXPECT_EQ(state->selectionStart.line, 0);
            EXPECT_EQ(state->selectionEnd.line, 0);
        }
    }
}

// [SECTION] Selection

TEST_F(FrameScrolling, PressAndDragSelect)
{
    SetManyLines(7);
    struct Frame
    {
        const char *name;
        Vec2 mouse;
        ButtonState left;
        TextPosition start, end;
    } frames[] = {
        {"press at line 2 column 4", TextPoint(2, 4), {1, 1, {}}, {2, 4}, {2, 4}},
        {"drag to line 5 column 1", TextPoint(5, 1), {0, 1, {}}, {2, 4}, {5, 1}},
        {"drag above the anchor", TextPoint(0, 7), {0, 1, {}}, {2, 4}, {0, 7}},
        {"out of the text area, below the last line", {1275, 700}, {0, 1, {}}, {2, 4}, {7, 0}},
        {"let go", TextPoint(3, 3), {1, 0, {}}, {2, 4}, {7, 0}},
        {"down and up within one frame: never held", TextPoint(3, 3), {2, 0, {}}, {2, 4}, {7, 0}},
        {"a plain click empties it", TextPoint(3, 3), {1, 1, {}}, {3, 3}, {3, 3}},
    };
    Vec2 press = {};
    for (const Frame &f : frames)
    {
        SCOPED_TRACE(f.name);
        input.mousePosition = f.mouse;
        // The press position changes only on a frame where the button went down and stayed down.
        // The tap ends up, so it keeps the earlier press.
        if (f.left.endedDown && f.left.transitionCount)
            press = f.mouse;
        input.pressPosition[0] = press;
        input.buttons[InputMouseLeft] = f.left;
        Layout();
        DragScrollbarOrSelect(state, &input);
        EXPECT_EQ(state->selectionStart.line, f.start.line);
        EXPECT_EQ(state->selectionStart.column, f.start.column);
        EXPECT_EQ(state->selectionEnd.line, f.end.line);
        EXPECT_EQ(state->selectionEnd.column, f.end.column);
        NextFrame();
    }
}

TEST_F(FrameScrolling, NoSelectionStartsUnderAWindowOrOutsideTheText)
{
    SetManyLines(7);
    state->selectionStart = TextPosition{1, 1};
    state->selectionEnd = TextPosition{1, 5};
    // Gutter x 20 is left of 40, top bar y 30 is above 60, and status bar y 710 is below the text
    // area's bottom at 701.
    struct Case
    {
        const char *name;
        Vec2 at;
        bool overWindow;
    } cases[] = {
        {"a window in the way", TextPoint(3, 3), true},
        {"in the gutter", {20, 120}, false},
        {"in the top bar", {600, 30}, false},
        {"in the status bar", {600, 710}, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        input.mousePosition = input.pressPosition[0] = c.at;
        Press(InputMouseLeft);
        Layout();
        view()->mouseOverWindow = c.overWindow;
        DragScrollbarOrSelect(state, &input);
        EXPECT_EQ(state->selectionStart.column, 1);
        EXPECT_EQ(state->selectionEnd.column, 5);
        NextFrame();
    }
}

// [SECTION] Marks

TEST_F(FrameScrolling, TheMarkToggle)
{
    // Without Shift, a marked line is cleared and an unmarked one marked. With Shift the mark
    // becomes thick, unless it is already thick, which clears it. The thick bit alone counts as
    // unmarked and is dropped.
    struct Case
    {
        u8 before;
        bool shift;
        u8 after;
    } cases[] = {
        {0, false, LineFlagMarked},
        {0, true, LineFlagMarked | LineFlagThickMark},
        {LineFlagMarked, false, 0},
        {LineFlagMarked, true, LineFlagMarked | LineFlagThickMark},
        {LineFlagMarked | LineFlagThickMark, false, 0},
        {LineFlagMarked | LineFlagThickMark, true, 0},
        {LineFlagThickMark, false, LineFlagMarked},  // a stray thick bit without the mark
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << (int)c.before << (c.shift ? " with Shift" : ""));
        EXPECT_EQ(ToggledMarks(c.before, c.shift), c.after);
    }
}

TEST_F(FrameScrolling, GutterClicksToggleTheMarkOfTheSlot)
{
    // The lower half of line 1's band: markSlot 1; its upper half: the line before.
    const Vec2 lowerHalf = MakeVec2(20, TextTop + Band + 15);
    const Vec2 upperHalf = MakeVec2(20, TextTop + Band + 5);
    // The clicks run in order on the same lines, so each case's flags follow from the case before.
    // A click leaves 1 and a Shift+click 3.
    struct GutterClick
    {
        const char *name;
        Vec2 at, from;
        bool shift, overWindow;
        u8 line0, line1;
    } clicks[] = {
        {"click", lowerHalf, lowerHalf, false, false, 0, 1},
        {"Shift+click", lowerHalf, lowerHalf, true, false, 0, 3},
        {"click", lowerHalf, lowerHalf, false, false, 0, 0},
        {"Shift+click on an unmarked line", lowerHalf, lowerHalf, true, false, 0, 3},
        {"Shift+click on a thick line", lowerHalf, lowerHalf, true, false, 0, 0},
        {"the upper half marks the line before", upperHalf, upperHalf, false, false, 1, 0},
        {"below the last line", {20, 600}, {20, 600}, false, false, 1, 0},
        {"a window in the way", lowerHalf, lowerHalf, false, true, 1, 0},
        {"pressed in the text area", lowerHalf, TextPoint(1, 1), false, false, 1, 0},
    };
    // The bands of these four lines end at 60 + 4 x 21 = 144, so y 600 is past every line.
    SetLines({"a", "b", "c", ""});
    for (const GutterClick &c : clicks)
    {
        SCOPED_TRACE(c.name);
        // Shift is held after the click is set, but both are in this frame's input before the step
        // runs.
        Click(c.at, c.from);
        if (c.shift)
            Hold(InputKeyShift);
        Layout();
        view()->mouseOverWindow = c.overWindow;
        ToggleMarkByGutterClick(state, &input);
        EXPECT_EQ(GetLineAt(&state->lines, 0)->flags, c.line0);
        EXPECT_EQ(GetLineAt(&state->lines, 1)->flags, c.line1);
        NextFrame();
    }
}

TEST_F(FrameScrolling, CtrlMTogglesTheLastCompleteLine)
{
    // The last complete line is the last line when it has bytes, otherwise the one before it, or
    // the only line there is. Shift gives the thick mark, 3.
    struct Case
    {
        const char *name;
        std::vector<std::string> lines;
        bool ctrl, shift;
        std::vector<u8> flags;
    } cases[] = {
        {"one empty line", {""}, true, false, {1}},
        {"a line and the empty one", {"a", ""}, true, false, {1, 0}},
        {"with Shift", {"a", ""}, true, true, {3, 0}},
        {"a last line with bytes", {"a", "b"}, true, false, {0, 1}},
        {"M without Ctrl", {"a", ""}, false, false, {0, 0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLines(c.lines);
        // SetLines gives fresh lines with no flags, and NextFrame clears the previous case's keys.
        NextFrame();
        if (c.ctrl)
            Hold(InputKeyCtrl);
        if (c.shift)
            Hold(InputKeyShift);
        Press(InputKeyM);
        ToggleMarkByShortcut(state, &input);
        std::vector<u8> flags;
        for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
            flags.push_back(line->flags);
        EXPECT_EQ(flags, c.flags);
    }
}

}  // namespace
