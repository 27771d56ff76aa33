// The console view's layout, scrolling and hover, and line measurement, through the fake
// host with a hand-made monospace font (line height 19, every advance 9) so that the
// figures are exact. The rectangles with the real font and the drawing are in the gl tier.
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "app/line_measurement.h"
#include "app/view.h"
#include "foundation/time.h"
#include "unit/console_fixture.h"

namespace {

// Each test rebuilds the console in the fixture's own arena, sets configuration and the view's
// scroll state, then runs LayoutView, UpdateScroll or GetLineHeight and compares the rectangles,
// offsets, follow flag and banner progress it leaves with hand-worked figures. A view line is 21
// pixels: the font's 19 plus a spacing of 2. The text area starts 60 down and is 641 high. So most
// expected vertical values are multiples of 21 counted from 60, and the scroll range is the
// content height minus 641. The table-driven tests reuse one fixture for all their cases, so a
// case sets again whatever an earlier case changed.
const f32 FontLine = 19.0f;
const f32 Advance = 9.0f;

// Starts the view with the 9-pixel advance and checks that the font has the 19-pixel line every
// expected figure assumes. The clock is set once, so each line stamped by SetLines carries the
// same `now`.
class ViewTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        StartView(Advance);
        ASSERT_EQ(state->font.lineHeight, FontLine);
        lineMemory.reset(new u8[LineMemorySize]);  // pages are touched only as lines need them
        // Every test starts from a console holding only the line that InitLineList makes.
        SetLines({});
        FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);
        // The pauses measured by the line-height tests count from this `now`.
        now = GetTimestamp(host.platform.CurrentTime);
    }

    View *view() { return &state->view; }

    // Replaces the console with these lines, each stamped `now`. The lines live in a
    // linear arena of their own, which makes a console of many lines quick to build.
    void SetLines(const std::vector<std::string> &texts)
    {
        // Re-initialising the arena drops every line of the previous console at once, so a loop
        // can call SetLines for each case without freeing anything.
        ArenaInitLinear(&lineArena, lineMemory.get(), LineMemorySize);
        InitLineList(&state->lines, &lineArena, "");
        Line *first = GetLastLine(&state->lines);
        for (size_t i = 0; i < texts.size(); i++)
        {
            // InitLineList already made one line. The first text goes into it and each later text
            // gets a new line, so n texts give n lines and an empty list leaves that one empty
            // line.
            Line *line = i == 0 ? first : AddLineFromCString(&state->lines, "");
            LineAppendBytes(&state->lines, line, (const u8 *)texts[i].data(), (u32)texts[i].size());
            line->timestamp = now;
        }
    }

    void AddEmptyLines(u32 count)
    {
        for (u32 i = 0; i < count; i++)
            ASSERT_NE(AddLineFromCString(&state->lines, ""), nullptr);
    }

    void Layout(Vec2 mouse, b32 first = 1)
    {
        AppInput input = {};
        input.mousePosition = mouse;
        // `first` is passed through so a test can run a later pass of the same frame, as
        // OnlyTheFirstPassOfAFrameDecidesFollowing does.
        LayoutView(&input, view(), first);
    }

    u64 now = 0;
    // Shared by every SetLines call of a test; the largest console built here is the gutter test's
    // 123456 lines.
    static const u32 LineMemorySize = 16u << 20;
    std::unique_ptr<u8[]> lineMemory;
    MemoryArena lineArena = {};
};

// Formats a rectangle as (x, y, width, height) for failure messages.
std::string Show(Rect r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           ", " + std::to_string(r.height) + ")";
}

// True only when no component is NaN or infinite. The out-of-range test feeds a NaN scroll and 1e9
// offsets to check that none of them reaches a rectangle.
bool Finite(Rect r)
{
    return isfinite(r.x) && isfinite(r.y) && isfinite(r.width) && isfinite(r.height);
}

// [SECTION] Rectangles

TEST_F(ViewTest, GutterWidensWithTheDigitsOfTheLineCount)
{
    struct Case
    {
        u32 lines;
        bool numbers;
        f32 width;
    } cases[] = {
        {1, true, 40},
        {99, true, 40},           // 2 x 9 + 2 = 20, raised to MinGutterWidth
        {123456, true, 56},       // 6 x 9 + 2
        {123456, false, 40},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, numbers " << c.numbers);
        // One line from SetLines plus c.lines - 1 empty ones, so the digit count comes from
        // c.lines.
        SetLines({"x"});
        AddEmptyLines(c.lines - 1);
        GlobalConfig->ShowLineNumbers = c.numbers;
        Layout(MakeVec2(0, 0));
        EXPECT_EQ(view()->gutter.width, c.width);
        EXPECT_EQ(view()->textArea.x, c.width);
        // The text area starts where the gutter ends and takes the rest of the 1280-pixel window,
        // less 18 pixels for the scrollbar.
        EXPECT_EQ(view()->textArea.width, 1280 - c.width - 18);
    }
}

// Settings and windows that the fixed parts do not fit: no negative size, nothing that
// is not a number, and the invariants of the scroll offsets and the hover still hold.
TEST_F(ViewTest, OutOfRangeSettingsGiveClampedOrEmptyRectangles)
{
    struct Case
    {
        const char *name;
        i32 width, height;
        i32 barWidth, padding, gutter, minHandle, spacing;
        f32 fontLine;
    } cases[] = {
        {"negative bar width and padding", 1280, 720, -50, -7, 40, 32, 2, FontLine},
        {"negative gutter", 1280, 720, 12, 3, -100, 32, 2, FontLine},
        {"bar wider than the window", 1280, 720, 5000, 3, 40, 32, 2, FontLine},
        {"gutter wider than the window", 1280, 720, 12, 3, 5000, 32, 2, FontLine},
        {"window smaller than the fixed parts", 30, 50, 12, 3, 40, 32, 2, FontLine},
        {"no window", 0, 0, 12, 3, 40, 32, 2, FontLine},
        {"negative window", -10, -10, 12, 3, 40, 32, 2, FontLine},
        {"handle minimum above the track", 1280, 200, 12, 3, 40, 500, 2, FontLine},
        {"no font and no spacing", 1280, 720, 12, 3, 40, 32, 0, 0.0f},
        {"no font, no spacing and no room", 1280, 40, 12, 3, 40, 32, 0, 0.0f},
        {"spacing cancelling the font", 1280, 720, 12, 3, 40, 32, -19, FontLine},
        {"negative spacing", 1280, 720, 12, 3, 40, 32, -40, FontLine},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLines({"one", "two", "three"});
        AddEmptyLines(100);
        host.platform.WindowWidth = c.width;
        host.platform.WindowHeight = c.height;
        GlobalConfig->ScrollbarWidth = c.barWidth;
        GlobalConfig->ScrollbarPadding = c.padding;
        GlobalConfig->MinGutterWidth = c.gutter;
        GlobalConfig->MinScrollbarHeight = c.minHandle;
        GlobalConfig->LineSpacing = c.spacing;
        // A zero font line together with zero spacing leaves lines with no height at all.
        state->font.lineHeight = c.fontLine;
        view()->scrollTarget = MakeVec2(1e9f, 1e9f);
        // Offsets far outside any range, one of them NaN, so the checks below show that the layout
        // clamps them rather than keeping them.
        view()->scroll = MakeVec2(-1e9f, NAN);
        // The mouse is placed on a line, in the middle of the window and off the window to the top
        // left, and every check runs after each position.
        for (Vec2 mouse : {MakeVec2(5, 70), MakeVec2(600, 400), MakeVec2(-5, -5)})
        {
            Layout(mouse);
            const View *v = view();
            const Rect rects[] = {v->topBar,        v->statusBar,     v->scrollbar,
                                  v->gutter,        v->textArea,      v->scrollbarHandle,
                                  v->topBarButtons[0], v->receiveLight, v->transmitLight,
                                  v->clearButton,   v->saveButton,    v->followButton};
            for (const Rect &r : rects)
            {
                EXPECT_TRUE(Finite(r)) << Show(r);
                EXPECT_GE(r.width, 0.0f) << Show(r);
                EXPECT_GE(r.height, 0.0f) << Show(r);
            }
            // A negative window width counts as none, so the three horizontal parts must then add
            // up to 0 or less.
            f32 window = c.width > 0 ? (f32)c.width : 0.0f;
            EXPECT_LE(v->gutter.width + v->textArea.width + v->scrollbar.width, window);
            EXPECT_LE(v->scrollbarHandle.height, v->scrollbar.height);
            for (Vec2 offset : {v->scroll, v->scrollTarget})
            {
                EXPECT_GE(offset.x, 0.0f);
                EXPECT_GE(offset.y, 0.0f);
                // A negative maximum counts as 0, so the offsets must then be exactly 0.
                EXPECT_LE(offset.x, v->maxScroll.x > 0 ? v->maxScroll.x : 0.0f);
                EXPECT_LE(offset.y, v->maxScroll.y > 0 ? v->maxScroll.y : 0.0f);
            }
            EXPECT_TRUE(isfinite(v->scrollFraction.x) && isfinite(v->scrollFraction.y));
            // Even with the mouse off the window, the hovered position must name an existing line.
            EXPECT_GE(v->hoveredPosition.line, 0);
            EXPECT_LT(v->hoveredPosition.line, (i32)state->lines.lineCount);
        }
    }
}

// [SECTION] Scroll range

TEST_F(ViewTest, ScrollOffsetsAreClampedToTheContent)
{
    // 40 lines of 21 pixels (840) in a text area 641 high: the end lies 199 down.
    struct Case
    {
        const char *name;
        u32 lines;
        Vec2 target, scroll;
        Vec2 expectedTarget, expectedScroll;
        // fraction is the expected scrollFraction.y. The "inside" case shows it is taken from the
        // target (100 of 199), not from the eased scroll (50).
        f32 maxY, fraction;
        // follows tells whether the layout turns followEnd on. It does when the target lies at
        // most one 21-pixel line above the end: 199 - 178 = 21 follows and 199 - 177 = 22 does
        // not.
        u8 follows;
    } cases[] = {
        {"inside", 40, {0, 100}, {0, 50}, {0, 100}, {0, 50}, 199, 100.0f / 199, 0},
        {"beyond the end", 40, {0, 5000}, {0, 4000}, {0, 199}, {0, 199}, 199, 1, 1},
        {"within a line of the end", 40, {0, 178}, {0, 0}, {0, 178}, {0, 0}, 199, 178.0f / 199, 1},
        {"above a line from the end", 40, {0, 177}, {0, 0}, {0, 177}, {0, 0}, 199, 177.0f / 199, 0},
        {"above the top", 40, {-30, -30}, {-1, -1}, {0, 0}, {0, 0}, 199, 0, 0},
        // Content shorter than the text area: a negative maximum leaves 0.
        {"negative maximum", 5, {0, 80}, {0, 40}, {0, 0}, {0, 0}, 105 - 641, 0, 1},
        {"zero maximum", 0, {0, 80}, {0, 40}, {0, 0}, {0, 0}, 0, 0, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLines({"x"});
        // A count of 0 stands for content exactly filling the area, and the console keeps its
        // single line for it.
        if (c.lines)
            AddEmptyLines(c.lines - 1);
        else
        {
            // One line as high as the text area: 641 = 19 + 2 + 620 of thick mark.
            GlobalConfig->ThickMarkHeight = 620;
            GetLastLine(&state->lines)->flags = LineFlagMarked | LineFlagThickMark;
        }
        view()->scrollTarget = c.target;
        view()->scroll = c.scroll;
        // Cleared so that only this layout decides the flag the case checks.
        view()->followEnd = 0;
        Layout(MakeVec2(0, 0));
        const View *v = view();
        EXPECT_EQ(v->maxScroll.y, c.maxY);
        EXPECT_EQ(v->scrollTarget.x, c.expectedTarget.x);
        EXPECT_EQ(v->scrollTarget.y, c.expectedTarget.y);
        EXPECT_EQ(v->scroll.x, c.expectedScroll.x);
        EXPECT_EQ(v->scroll.y, c.expectedScroll.y);
        EXPECT_FLOAT_EQ(v->scrollFraction.y, c.fraction);
        EXPECT_EQ(v->followEnd, c.follows);
        // The handle: the visible share of the track, moved down by the fraction.
        const f32 shown = c.maxY > 0 ? 641.0f / (641.0f + c.maxY) : 1.0f;
        f32 height = 641.0f * shown;
        EXPECT_FLOAT_EQ(v->scrollbarHandle.height, height > 641 ? 641 : height);
        EXPECT_FLOAT_EQ(v->scrollbarHandle.y, 60 + (641 - v->scrollbarHandle.height) * c.fraction);
        // Restored so the next case's lines get no thick-mark height.
        GlobalConfig->ThickMarkHeight = 0;
    }
}

TEST_F(ViewTest, OnlyTheFirstPassOfAFrameDecidesFollowing)
{
    SetLines({"x"});
    AddEmptyLines(99);
    view()->followEnd = 1;
    view()->scrollTarget = MakeVec2(0, 0);
    // 100 lines are 2100 pixels, far past the 641-pixel area, so with the target at the top the
    // end is out of view; a later pass must still leave the flag set.
    Layout(MakeVec2(0, 0), 0);
    EXPECT_EQ(view()->followEnd, 1) << "a later pass leaves the flag";
    Layout(MakeVec2(0, 0), 1);
    EXPECT_EQ(view()->followEnd, 0) << "the first pass finds the end out of view";
}

TEST_F(ViewTest, ScrollbarHandleNeverShrinksBelowItsMinimum)
{
    SetLines({"x"});
    AddEmptyLines(9999);  // 210000 pixels of content
    // A 641-pixel share of 210641 would give a handle under 2 pixels, so it is raised to the
    // minimum of 32. The target clamps to the end, which puts the handle at the bottom of the
    // track.
    view()->scrollTarget = MakeVec2(0, 1e9f);
    Layout(MakeVec2(0, 0));
    EXPECT_EQ(view()->scrollbarHandle.height, 32);
    EXPECT_EQ(view()->scrollbarHandle.y, 60 + 641 - 32) << "at the end of the track";
}

// [SECTION] Smooth scrolling

TEST_F(ViewTest, ScrollEasesTowardsTheTargetThenSnaps)
{
    view()->scroll = MakeVec2(0, 0);
    view()->scrollTarget = MakeVec2(100, -100);
    // At the default divider each update moves a quarter of the remaining distance: 100 / 4 = 25,
    // then 25 + 75 / 4 = 43.75. The negative axis mirrors this.
    UpdateScroll(view());
    EXPECT_EQ(view()->scroll.x, 25.0f);
    EXPECT_EQ(view()->scroll.y, -25.0f);
    UpdateScroll(view());
    EXPECT_EQ(view()->scroll.x, 43.75f);
    EXPECT_EQ(view()->scroll.y, -43.75f);
    // Three quarters of the distance stay each time; the 17th step leaves 0.75 of a pixel
    // (100 x 0.75^17) and the 18th takes the target exactly.
    int updates = 2;
    // Bounded at 100 updates, so a scroll that never snaps fails the count check instead of
    // looping forever.
    while (view()->scroll.x != 100.0f && updates < 100)
    {
        f32 before = 100.0f - view()->scroll.x;
        UpdateScroll(view());
        updates++;
        if (view()->scroll.x != 100.0f)
            EXPECT_NEAR(100.0f - view()->scroll.x, before * 0.75f, 1e-3f) << "update " << updates;
        else
            EXPECT_LT(before, 1.0f);
    }
    EXPECT_EQ(updates, 18);
    // The y axis started at the same distance, so it snaps on the same update.
    EXPECT_EQ(view()->scroll.y, -100.0f);
}

// Floats are 2 apart beyond 2^24: a quarter of 4 pixels rounds back to the start.
TEST_F(ViewTest, ScrollFarDownStillReachesItsTarget)
{
    view()->scroll = MakeVec2(0, 17241664.0f);
    view()->scrollTarget = MakeVec2(0, 17241668.0f);
    UpdateScroll(view());
    EXPECT_EQ(view()->scroll.y, 17241668.0f);
    // From 68 pixels away a quarter is 17, and 17241617 rounds to 17241616. That step still moves,
    // so it is kept instead of snapping to the target.
    view()->scroll = MakeVec2(0, 17241600.0f);
    UpdateScroll(view());
    EXPECT_EQ(view()->scroll.y, 17241616.0f) << "a step that moves is taken as before";
}

TEST_F(ViewTest, DividersBelowOneJumpToTheTarget)
{
    struct Case
    {
        i32 divider;
        f32 after;
    } cases[] = {{4, 25}, {2, 50}, {1, 100}, {0, 100}, {-3, 100}};
    for (const Case &c : cases)
    {
        // A divider of 2 moves half the way; 1, 0 and negative dividers all take the whole
        // distance in one update.
        GlobalConfig->ViewSpeedDivider = c.divider;
        view()->scroll = MakeVec2(0, 0);
        view()->scrollTarget = MakeVec2(0, 100);
        UpdateScroll(view());
        EXPECT_EQ(view()->scroll.y, c.after) << "divider " << c.divider;
    }
}

// [SECTION] Under the mouse

TEST_F(ViewTest, MarkSlotAndHoveredPositionFollowTheMouse)
{
    // Bands of 21 pixels from the text area's top (60); text starts at x = 40 + 2.
    SetLines({"abcdef", "ab", "abc", "abcd", "abcdef"});
    struct Case
    {
        const char *name;
        Vec2 mouse;
        i32 markSlot;
        TextPosition hovered;
        f32 offsetY;
    } cases[] = {
        {"upper half of line 3", {42 + 20, 60 + 63 + 5}, 2, {3, 2}, 5},
        {"lower half of line 3", {42 + 20, 60 + 63 + 15}, 3, {3, 2}, 15},
        {"exactly half way", {42 + 20, 60 + 63 + 10.5f}, 3, {3, 2}, 10.5f},
        {"upper half of line 0", {42, 60 + 2}, 0, {0, 0}, 2},
        {"top edge of line 1", {42 + 100, 60 + 21}, 0, {1, 2}, 0},
        {"right of a line's end", {42 + 1000, 60 + 84 + 15}, 4, {4, 6}, 15},
        {"below the last line", {42 + 20, 60 + 105}, -1, {4, 6}, 0},
        {"above the first line", {42 + 20, 30}, -1, {4, 6}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Layout(c.mouse);
        EXPECT_EQ(view()->markSlot, c.markSlot);
        EXPECT_EQ(view()->hoveredPosition.line, c.hovered.line);
        EXPECT_EQ(view()->hoveredPosition.column, c.hovered.column);
        if (c.markSlot != -1)
        {
            EXPECT_EQ(view()->hoveredOffset.y, c.offsetY);
            // The offset counts from the text start, which is 40 pixels of gutter plus 2.
            EXPECT_EQ(view()->hoveredOffset.x, c.mouse.x - 42);
        }
    }
}

TEST_F(ViewTest, FirstVisibleLineHoldsTheScrollOffset)
{
    SetLines({"x"});
    AddEmptyLines(99);  // 2100 pixels
    struct Case
    {
        f32 scroll;
        i32 line;
        f32 offset;
    } cases[] = {{0, 0, 0}, {20.5f, 0, 20.5f}, {21, 1, 0}, {1000, 47, 13}, {1459, 69, 10}};
    for (const Case &c : cases)
    {
        view()->scroll = view()->scrollTarget = MakeVec2(0, c.scroll);
        Layout(MakeVec2(0, 0));
        EXPECT_EQ(view()->firstVisibleLine, c.line) << "scroll " << c.scroll;
        EXPECT_EQ(view()->firstVisibleOffset, c.offset) << "scroll " << c.scroll;
    }
}

// The content is as wide as the widest line found by byte count, not by drawn width.
TEST_F(ViewTest, OnlyLinesLongerInBytesWidenTheContent)
{
    const std::string letters(30, 'w');
    const std::string tabs(20, '\t');  // 20 x 4 x 9 = 720 pixels
    struct Case
    {
        const char *name;
        std::vector<std::string> lines;
        // The widest measured line plus 10. With letters first, the 20-byte tab line is never
        // measured, so its 720 pixels are missed; with tabs first both lines are measured and 720
        // is kept.
        f32 width;
    } cases[] = {
        {"tabs after letters", {letters, tabs}, 30 * Advance + 10},
        {"tabs first", {tabs, letters}, 720 + 10},
        {"an empty console", {}, 0 + 10},
    };
    for (const Case &c : cases)
    {
        SetLines(c.lines);
        // The far target only forces the horizontal clamp. The checks read the content width and
        // the maximum, which is that width less the 1222-pixel text area (1280 - 40 - 18).
        view()->scrollTarget = MakeVec2(1e6f, 0);
        Layout(MakeVec2(0, 0));
        EXPECT_EQ(view()->contentSize.x, c.width) << c.name;
        // The maximum is not clamped at 0: for the empty console it is 10 - 1222.
        EXPECT_EQ(view()->maxScroll.x, c.width - 1222) << c.name;
    }
}

// [SECTION] Line measurement

class LineHeightTest : public ViewTest
{
protected:
    // Two lines: `line` stamped at `now`, the next one `gap` seconds later (or unstamped
    // when gap is negative, so the clock decides).
    Line *TwoLines(i64 gap, f32 progress)
    {
        // Each call rebuilds the console, so the returned line is the first of exactly two.
        SetLines({"first", "second"});
        Line *line = (Line *)state->lines.list.first;
        Line *next = GetLastLine(&state->lines);
        line->timestamp = now;
        next->timestamp = gap >= 0 ? now + (u64)gap : 0;
        line->bannerAnimation = progress;
        return line;
    }
};

TEST_F(LineHeightTest, BannerOpensAfterAPauseLongerThanTheSetting)
{
    // ElapsedBannerTime 15, ElapsedBannerHeight 25.
    struct Case
    {
        const char *name;
        i64 gap;
        f32 progress;
        f32 progressAfter;
        f32 height;
    } cases[] = {
        {"no pause", 0, 0.4f, 0.4f, FontLine},  // the next line is not later: kept as it was
        {"pause exactly the setting", 15, 0.6f, 0, FontLine},
        {"one second more", 16, 0, 0.003f, FontLine},
        {"first phase", 16, 0.2f, 0.203f, FontLine},
        {"second phase at full height", 16, 1, 1, FontLine + 25},
        {"reaching 1 exactly", 16, 0.999f, 1, FontLine + 25},
        {"the clock decides while the next line is empty", -1, 1, 1, FontLine + 25},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Line *line = TwoLines(c.gap, c.progress);
        if (c.gap < 0)
            line->timestamp = now - 16;
        // Once the pause exceeds the setting, one measurement adds 0.003 to the progress, from 0
        // and from 0.2 alike, and clamps it at 1, as 0.999 shows. A pause of exactly 15 resets it
        // to 0.
        f32 height = GetLineHeight(line, MakeVec2(0, 0), 1);
        EXPECT_FLOAT_EQ(line->bannerAnimation, c.progressAfter);
        // Below half way the height is only the font's; only the second phase adds the banner.
        EXPECT_EQ(height, c.height);
        // The measured height is also stored in the line.
        EXPECT_EQ(line->height, height);
    }
}

TEST_F(LineHeightTest, BannerHeightEasesOutFromItsMinimum)
{
    struct Case
    {
        i32 setting;
        f32 progress;
        f32 added;
    } cases[] = {{25, 0.5f, 2}, {25, 0.75f, 21.875f}, {25, 1, 25}, {1, 1, 2}, {0, 1, 2}, {-8, 1, 2}};
    for (const Case &c : cases)
    {
        GlobalConfig->ElapsedBannerHeight = c.setting;
        // The setting is added over the second half of the progress, and at 0.75 it is 21.875,
        // seven eighths of 25. Any result below 2 becomes 2, which is why 0.5, and settings of 1,
        // 0 and -8 at full progress, all give 2.
        EXPECT_EQ(GetBannerHeight(c.progress), c.added) << c.setting << " at " << c.progress;
    }
    // Through a measurement: the step lands near 0.75 and the height follows the curve.
    GlobalConfig->ElapsedBannerHeight = 25;
    // A 100-second pause opens the banner, and 0.747 plus one step of 0.003 is 0.75.
    Line *line = TwoLines(100, 0.747f);
    f32 height = GetLineHeight(line, MakeVec2(0, 0), 1);
    EXPECT_NEAR(line->bannerAnimation, 0.75f, 1e-6f);
    EXPECT_NEAR(height - FontLine, 21.875f, 1e-3f);
}

TEST_F(LineHeightTest, ProgressAdvancesOncePerMeasurement)
{
    Line *line = TwoLines(100, 0);
    // 333 steps of 0.003 reach 0.999 and the 334th is clamped to 1. Call 166 leaves 0.498, below
    // half way; call 167 leaves 0.501, where the 2-pixel minimum starts.
    for (int call = 1; call <= 334; call++)
    {
        f32 height = GetLineHeight(line, MakeVec2(0, 0), 1);
        if (call == 166)
        {
            EXPECT_EQ(height, FontLine) << "still below half way";
        }
        else if (call == 167)
        {
            EXPECT_EQ(height, FontLine + 2) << "just past half way: the minimum";
        }
    }
    EXPECT_EQ(line->bannerAnimation, 1.0f);
    GetLineHeight(line, MakeVec2(0, 0), 1);
    EXPECT_EQ(line->bannerAnimation, 1.0f) << "stays at 1";

    // A layout pass walks the lines twice, measuring each line both times.
    line->bannerAnimation = 0;
    // One layout pass measures the line twice: two steps, 0.006.
    Layout(MakeVec2(0, 0));
    EXPECT_FLOAT_EQ(line->bannerAnimation, 0.006f);
}

TEST_F(LineHeightTest, NoBannerWithoutALaterLineOrWithTheSettingOff)
{
    struct Case
    {
        const char *name;
        i32 time;
        bool enabled;
        bool last;
        f32 progressAfter;
    } cases[] = {
        // Every gap is at or below a negative setting, which closes the banner.
        {"setting of -1", -1, true, false, 0},
        {"switched off", 15, false, false, 0.7f},
        {"the last line", 15, true, true, 0.7f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        GlobalConfig->ElapsedBannerTime = c.time;
        GlobalConfig->ElapsedBannerEnabled = c.enabled;
        // A 1000000-second pause is far past any setting, so only the setting, the switch or a
        // missing next line keeps the banner shut.
        Line *line = TwoLines(1000000, 0.7f);
        if (c.last)
        {
            line = GetLastLine(&state->lines);
            // Even a very old last line gets no banner, since no later line follows it.
            line->timestamp = now - 1000000;
            line->bannerAnimation = 0.7f;
        }
        EXPECT_EQ(GetLineHeight(line, MakeVec2(0, 0), 1), FontLine);
        // Switched off, or on the last line, the progress is left as it was; a setting of -1
        // resets it to 0.
        EXPECT_EQ(line->bannerAnimation, c.progressAfter);
    }
}

TEST_F(LineHeightTest, OnlyAThickMarkAddsHeight)
{
    GlobalConfig->ThickMarkHeight = 6;
    // MarkHeight is set to show that a plain mark adds nothing to the measured height.
    GlobalConfig->MarkHeight = 3;
    struct Case
    {
        u8 flags;
        f32 height;
    } cases[] = {{0, FontLine},
                 {LineFlagMarked, FontLine},
                 {LineFlagThickMark, FontLine},  // thick counts only while marked
                 {LineFlagMarked | LineFlagThickMark, FontLine + 6}};
    for (const Case &c : cases)
    {
        Line *line = TwoLines(0, 0);
        line->flags = c.flags;
        EXPECT_EQ(GetLineHeight(line, MakeVec2(0, 0), 1), c.height) << "flags " << (int)c.flags;
    }
    // With a banner the two add up.
    Line *line = TwoLines(100, 1);
    line->flags = LineFlagMarked | LineFlagThickMark;
    EXPECT_EQ(GetLineHeight(line, MakeVec2(0, 0), 1), FontLine + 25 + 6);
}

}  // namespace
