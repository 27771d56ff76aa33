#include "app/view.h"

#include <assert.h>
#include <string.h>

#include "app/app_state.h"
#include "app/line_index.h"
#include "app/line_measurement.h"
#include "console/global_config.h"
#include "console/platform.h"
#include "render/text.h"

static const f32 TopBarHeight = 60.0f;
static const f32 TopBarInset = 10.0f;       // buttons' margin and gap
static const f32 LightSize = 8.0f;
static const f32 ClearButtonWidth = 60.0f;
static const f32 SaveButtonWidth = 120.0f;
static const f32 CommandButtonHeight = 20.0f;
static const f32 ContentWidthMargin = 10.0f;

// [SECTION] Start-up

void InitView(View *view)
{
    memset(view, 0, sizeof(*view));
    view->buttonBase = LoadTexture("Resources/Sprites/buttonBase.png", 0, 1);
    view->buttonDarken = LoadTexture("Resources/Sprites/buttonDarken.png", 0, 1);
    view->buttonLighten = LoadTexture("Resources/Sprites/buttonLighten.png", 0, 1);
    // Top-bar button i shows icon i; the files are numbered in another order.
    const char *const icons[TopBarButtonCount] = {
        "Resources/Sprites/buttonIcon4.png", "Resources/Sprites/buttonIcon1.png",
        "Resources/Sprites/buttonIcon5.png", "Resources/Sprites/buttonIcon2.png"};
    for (u32 i = 0; i < TopBarButtonCount; i++)
        view->buttonIcons[i] = LoadTexture(icons[i], 0, 1);
}

// [SECTION] Helpers

// Sizes that would come out negative (or NaN) are empty instead.
static f32 NotNegative(f32 value)
{
    return value > 0.0f ? value : 0.0f;
}

static f32 Smaller(f32 a, f32 b)
{
    return a < b ? a : b;
}

// Down to `maximum`, then up to 0, so a negative maximum leaves 0. Written as negated
// tests so that a NaN offset is pulled back as well.
static void ClampScrollOffset(Vec2 *offset, Vec2 maximum)
{
    if (!(offset->x <= maximum.x))
        offset->x = maximum.x;
    if (!(offset->y <= maximum.y))
        offset->y = maximum.y;
    if (!(offset->x >= 0.0f))
        offset->x = 0.0f;
    if (!(offset->y >= 0.0f))
        offset->y = 0.0f;
}

static f32 FractionOf(f32 value, f32 maximum)
{
    return maximum > 0.0f ? value / maximum : 0.0f;
}

// [SECTION] Lines

Vec2 LayoutLines(LineList *lines, const Font *font)
{
    AppState *state = GlobalAppState;
    View *view = &state->view;
    assert(lines == &state->lines && "the line index describes the application state's lines");
    assert(font == &state->font && "and measures them with the application state's font");
    (void)font;
    const f32 S = (f32)GlobalConfig->LineSpacing;
    view->markSlot = -1;
    view->firstVisibleLine = 0;
    view->firstVisibleOffset = 0.0f;

    // Every line measured as a walk of all of them would leave it.
    MeasureChangedLines(state);
    const b32 exact = LineIndexIsExact(state);

    const LineBand first = FindLineBand(state, (f64)view->scroll.y);
    if (first.line)
    {
        view->firstVisibleLine = first.index;
        view->firstVisibleOffset =
            exact ? (f32)((f64)view->scroll.y - first.top) : view->scroll.y - (f32)first.top;
    }

    // The mouse in content coordinates; in double precision where single precision would
    // round it to another line.
    const Vec2 corner = MakeVec2(view->textArea.x, view->textArea.y);
    const Vec2 p = view->scroll + view->mouse - corner - MakeVec2(S, 0.0f);
    const f64 py = exact ? (f64)view->scroll.y + (f64)view->mouse.y - (f64)corner.y : (f64)p.y;
    const LineBand hovered = FindLineBand(state, py);
    if (hovered.line)
    {
        const i32 index = hovered.index;
        view->hoveredOffset = MakeVec2(p.x, exact ? (f32)(py - hovered.top) : p.y - (f32)hovered.top);
        view->hoveredPosition.line = index;
        view->hoveredPosition.column =
            LineCharIndexAtPosition(state, hovered.line, (u32)index, view->hoveredOffset);
        // In the upper half of a band the lower edge nearest the mouse is the one above,
        // that of the line before.
        view->markSlot = index;
        if (index > 0 && (hovered.height + S) / 2.0f > view->hoveredOffset.y)
            view->markSlot = index - 1;
    }
    else
    {
        // Above the first line or below the last: the end of the console.
        Line *last = GetLastLine(lines);
        i32 count = (i32)lines->lineCount - 1;
        view->hoveredPosition.line = count > 0 ? count : 0;
        view->hoveredPosition.column = last ? (i32)last->length : 0;
    }
    return MakeVec2(LineIndexWidth(state), LineIndexHeight(state));
}

// [SECTION] Layout

void LayoutView(const AppInput *input, View *view, b32 first)
{
    LayoutViewWith(input, view, first, LayoutLines);
}

void LayoutViewWith(const AppInput *input, View *view, b32 first, LinesLayoutFunction *layoutLines)
{
    AppState *state = GlobalAppState;
    assert(view == &state->view && "LayoutLines writes the application state's view");
    const GlobalConfiguration *config = GlobalConfig;
    const Font *font = &state->font;

    // Out-of-range settings and windows give clamped or empty rectangles: a negative
    // window size, bar width, padding or gutter width counts as 0; the bar is at most as
    // wide as the window and the gutter at most what the bar leaves; every height that
    // would come out negative is 0.
    const f32 W = NotNegative((f32)GlobalPlatform->WindowWidth);
    const f32 H = NotNegative((f32)GlobalPlatform->WindowHeight);
    const f32 F = font->lineHeight;
    const f32 S = (f32)config->LineSpacing;
    const f32 SW = NotNegative((f32)config->ScrollbarWidth);
    const f32 SP = NotNegative((f32)config->ScrollbarPadding);

    // Input and metrics.
    view->mouse = input->mousePosition;
    view->screenSize = MakeVec2(W, H);
    view->lineHeight = F + S;

    // The top bar: four icon buttons from the left, lights and commands on the right.
    Rect top = MakeRect(0.0f, 0.0f, W, TopBarHeight);
    view->topBar = top;
    const f32 d = top.height - 2.0f * TopBarInset;
    for (u32 i = 0; i < TopBarButtonCount; i++)
        view->topBarButtons[i] =
            MakeRect(top.x + TopBarInset + (d + TopBarInset) * (f32)i, top.y + TopBarInset, d, d);
    view->receiveLight = MakeRect(top.x + top.width - LightSize - 16.0f, top.y + TopBarInset,
                                  LightSize, LightSize);
    view->transmitLight = MakeRect(view->receiveLight.x - LightSize - 16.0f - 4.0f,
                                   view->receiveLight.y, LightSize, LightSize);
    view->clearButton = MakeRect(top.x + top.width - ClearButtonWidth - TopBarInset,
                                 view->transmitLight.y + view->transmitLight.height + 8.0f,
                                 ClearButtonWidth, CommandButtonHeight);
    view->saveButton = MakeRect(view->clearButton.x - SaveButtonWidth - TopBarInset,
                                view->clearButton.y, SaveButtonWidth, CommandButtonHeight);

    // Status bar, track with the follow button under it, gutter, text area.
    const f32 below = top.y + top.height;
    view->statusBar = MakeRect(0.0f, H - F, W, F);
    const f32 barWidth = Smaller(SW + 2.0f * SP, W);
    view->scrollbar = MakeRect(W - barWidth, below, barWidth,
                               NotNegative(H - view->statusBar.height - below));
    const Rect track = view->scrollbar;
    view->followButton = MakeRect(track.x, track.y + track.height, track.width,
                                  NotNegative(H - (track.y + track.height)));
    f32 gutterWidth = NotNegative((f32)config->MinGutterWidth);
    if (config->ShowLineNumbers)
    {
        f32 digits = (f32)GetNumDecimalDigits(state->lines.lineCount);
        f32 numbers = digits * MeasureText(font, " ", 1).x + 2.0f;
        if (numbers > gutterWidth)
            gutterWidth = numbers;
    }
    gutterWidth = Smaller(gutterWidth, W - track.width);
    view->gutter = MakeRect(0.0f, below, gutterWidth, track.height);
    view->textArea = MakeRect(gutterWidth, below, NotNegative(W - gutterWidth - track.width),
                              track.height);
    const Rect text = view->textArea;

    // Content, scroll range, clamping, fractions.
    Vec2 size = layoutLines(&state->lines, font);
    view->contentSize = MakeVec2(size.x + ContentWidthMargin, size.y);
    view->maxScroll = MakeVec2(view->contentSize.x - text.width, view->contentSize.y - text.height);
    ClampScrollOffset(&view->scrollTarget, view->maxScroll);
    ClampScrollOffset(&view->scroll, view->maxScroll);
    view->scrollFraction = MakeVec2(FractionOf(view->scrollTarget.x, view->maxScroll.x),
                                    FractionOf(view->scrollTarget.y, view->maxScroll.y));

    // The end counts as in view while at most one line lies below the text area.
    if (first)
        view->followEnd =
            view->scrollTarget.y + text.height >= view->contentSize.y - view->lineHeight;

    // The handle. Content without height (no font and no spacing) shows it whole.
    f32 shown = view->contentSize.y > 0.0f ? text.height / view->contentSize.y : 1.0f;
    f32 handleHeight = track.height * shown;
    if (handleHeight < (f32)config->MinScrollbarHeight)
        handleHeight = (f32)config->MinScrollbarHeight;
    if (handleHeight > track.height)
        handleHeight = track.height;
    view->scrollbarHandle =
        MakeRect(track.x + SP, track.y + (track.height - handleHeight) * view->scrollFraction.y,
                 Smaller(SW, track.width), handleHeight);

    // Hover, mark slot and first visible line again, for the clamped offsets.
    layoutLines(&state->lines, font);
}

// [SECTION] Smooth scrolling

static f32 EaseTowards(f32 scroll, f32 target, f32 divider)
{
    f32 d = target - scroll;
    if (Abs(d) < 1.0f)
        return target;
    // Beyond 2^24 pixels a step of a few pixels can round back to where it began, which
    // would leave the view short of its target for good: it takes the target instead.
    f32 next = scroll + d / divider;
    return next == scroll ? target : next;
}

void UpdateScroll(View *view)
{
    // A divider of 0 would divide by zero and a negative one would move away from the
    // target: both act as 1, a jump to the target.
    i32 setting = GlobalConfig->ViewSpeedDivider;
    f32 divider = setting > 0 ? (f32)setting : 1.0f;
    view->scroll.x = EaseTowards(view->scroll.x, view->scrollTarget.x, divider);
    view->scroll.y = EaseTowards(view->scroll.y, view->scrollTarget.y, divider);
}
