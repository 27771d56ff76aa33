#include "app/frame_draw.h"

#include <GL/glew.h>

#include "app/input.h"
#include "app/line_index.h"
#include "app/line_decorations.h"
#include "app/line_measurement.h"
#include "app/serial_frame.h"
#include "console/com_port.h"
#include "console/global_config.h"
#include "console/regex_list.h"
#include "console/selection_text.h"
#include "foundation/time.h"
#include "render/quads.h"
#include "render/text.h"

static const Color OverlayShade = 0x14000000u;      // black, alpha 20: the outline shader's shade
static const Color ButtonOverlayTint = 0xC8FF0000u; // the lightening of a top-bar button
static const Color ButtonPressedTint = 0xC8000000u; // ... while it is pressed
static const Color ShadowClear = 0x00000000u;
static const Color ShadowDark = 0x80000000u;
static const Color Untinted = 0xFFFFFFFFu;
static const f32 ScrollbarShadowWidth = 8.0f;
static const f32 CounterX = 230.0f;
static const f32 CounterMargin = 10.0f;
static const f32 StatusTextX = 5.0f;
static const f32 PortNameGap = 5.0f;

// [SECTION] Helpers

static Mat4 IdentityMatrix(void)
{
    return MakeMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

static Mat4 TranslationMatrix(f32 x, f32 y)
{
    return Mat4Translation(MakeVec3(x, y, 0.0f));
}

static b32 MouseInside(const AppInput *input, Rect r)
{
    return IsInsideRect(input->mousePosition, r, 1);
}

// The left button held after a press inside r, with the mouse inside r as well.
static b32 PressedInside(const AppInput *input, Rect r)
{
    return IsKeyHeld(input, InputMouseLeft) && MouseInside(input, r) &&
           IsInsideRect(input->pressPosition[0], r, 1);
}

static b32 SelectionIsEmpty(const AppState *state)
{
    return state->selectionStart.line == state->selectionEnd.line &&
           state->selectionStart.column == state->selectionEnd.column;
}

// A column as far as the line's text goes: selections and the hover may name places that a
// clear took away.
static u32 ClampColumn(const Line *line, i32 column)
{
    if (column < 0)
        return 0;
    return (u32)column < line->length ? (u32)column : line->length;
}

// [SECTION] The line passes' walk

// The three line passes start at the first visible line with the pen on its baseline, in
// content coordinates (shifted by the scroll offset on very tall content, LineDrawingScroll),
// and end with the list or once the next line would begin at or below the text area's
// bottom edge.
struct LineWalk
{
    Line *line;
    i32 index;
    f32 penY;
};

static LineWalk StartLineWalk(AppState *state)
{
    const View *view = &state->view;
    LineWalk walk = {};
    walk.index = view->firstVisibleLine > 0 ? view->firstVisibleLine : 0;
    // One lookup reaches the first line; the passes walk the nodes from there.
    walk.line = FindLine(state, walk.index);
    walk.penY = LineDrawingScroll(state) - view->firstVisibleOffset + state->font.ascent;
    return walk;
}

// Moves the pen past the current line of `height`; false when the pass ends here. Written
// so that a NaN position ends the pass too.
static b32 StepLineWalk(const AppState *state, LineWalk *walk, f32 height)
{
    const View *view = &state->view;
    walk->penY += height + (f32)GlobalConfig->LineSpacing;
    walk->line = (Line *)walk->line->node.next;
    walk->index++;
    return walk->line &&
           walk->penY - state->font.ascent < LineDrawingScroll(state) + view->textArea.height;
}

// [SECTION] Set-up

static void BeginFrame(AppState *state)
{
    Renderer *renderer = &state->renderer;
    const f32 W = (f32)GlobalPlatform->WindowWidth;
    const f32 H = (f32)GlobalPlatform->WindowHeight;
    EnableAlphaBlending(renderer);
    SetViewport(renderer, MakeRect(0.0f, 0.0f, W, H));
    // The window is bound before it is cleared: start-up leaves the off-screen buffer
    // bound, and the first frame would clear that one instead.
    BindFrameBuffer(renderer, 0);
    const Vec4 background = ColorToVec4(GlobalConfig->Background);
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BindShader(renderer, &state->simpleShader);
    BindFont(renderer, &state->font);
    SetDoGrayscaleGradient(renderer, 0);
    SetViewMatrix(renderer, IdentityMatrix());
    // Window pixels, y downwards, onto the clip square. A window without area shows nothing
    // whatever the projection; it is built for one pixel then, so no division by zero.
    const f32 w = W > 0.0f ? W : 1.0f;
    const f32 h = H > 0.0f ? H : 1.0f;
    SetProjectionMatrix(renderer, Mat4Multiply(Mat4Scale(MakeVec3(2.0f / w, -2.0f / h, 1.0f)),
                                               Mat4Translation(MakeVec3(-w / 2.0f, -h / 2.0f, 0.0f))));
}

// [SECTION] Pass 1: lines, hover band and caret

// The line's text as DrawCString draws it, less the glyphs whose boxes lie wholly left or
// right of the window (left and right in the drawing space): those would cost a draw call
// each and colour no pixel. A long line's walk begins at the last pen position its measure
// kept before the window's left edge (LineDrawStart) and ends past the right one, so a line
// of megabytes without a line feed costs only what fits across the window, wherever it is
// scrolled. Pen positions are summed exactly as DrawString sums them; a pixel's margin
// keeps every glyph whose edge rounding could bring into view.
static void DrawLineText(AppState *state, Line *line, u32 index, Vec2 pen, f32 left, f32 right)
{
    Renderer *renderer = &state->renderer;
    Font *font = renderer->font;
    left -= 1.0f;
    right += 1.0f;
    BindTexture(renderer, &font->atlas);
    // Glyph advances are never negative (TrueType stores them unsigned); only a negative
    // TabWidth can move the pen back, and then every glyph is looked at.
    const b32 penOnlyMovesRight = GlobalConfig->TabWidth >= 0;
    f32 leftmostOffset = 0.0f;
    for (u32 slot = 0; slot < font->characterCount && slot < ArrayCount(font->glyphs); slot++)
    {
        if (font->glyphs[slot].xOffset < leftmostOffset)
            leftmostOffset = font->glyphs[slot].xOffset;
    }
    f32 x = pen.x;
    const u32 start = LineDrawStart(state, line, index, pen.x, left, &x);
    for (const char *at = line->text + start; *at; at++)
    {
        if (penOnlyMovesRight && x + leftmostOffset > right)
            break;
        const u8 character = (u8)*at;
        const b32 drawn = character != '\t' && character != 13 && !(character >= 1 && character <= 5);
        const u32 slot = GetGlyphIndex(font, character);
        // A slot past the table draws an empty glyph: nothing to skip.
        if (drawn && slot < ArrayCount(font->glyphs))
        {
            const Glyph *glyph = &font->glyphs[slot];
            const f32 boxLeft = x + glyph->xOffset;
            if (boxLeft + (f32)glyph->width >= left && boxLeft <= right)
                DrawGlyph(renderer, slot, MakeVec2(x, pen.y), line->color, 1.0f);
        }
        x += MeasureText(font, at, 1).x;
    }
}

static void DrawLines(AppState *state, const AppInput *input, Color caretColor)
{
    Renderer *renderer = &state->renderer;
    const GlobalConfiguration *config = GlobalConfig;
    const View *view = &state->view;
    const Font *font = &state->font;
    const Rect text = view->textArea;
    const Vec2 origin = MakeVec2(text.x - view->scroll.x, text.y - LineDrawingScroll(state));
    SetViewMatrix(renderer, TranslationMatrix(origin.x, origin.y));
    // The window's columns in this drawing space.
    const f32 left = -origin.x;
    const f32 right = view->screenSize.x - origin.x;
    const b32 hovering = MouseInside(input, text) && !view->mouseOverWindow;

    LineWalk walk = StartLineWalk(state);
    b32 more = walk.line != 0;
    while (more)
    {
        Line *line = walk.line;
        const Vec2 pen = MakeVec2((f32)config->LineSpacing, walk.penY);
        const f32 h = GetLineHeight(line, pen, 1);
        const b32 hovered = hovering && walk.index == view->hoveredPosition.line;
        // The band ignores the horizontal scroll: it starts LineSpacing inside the text area.
        if (hovered && config->HighlightHoverLine)
            DrawRectangle(renderer, MakeRect(pen.x + view->scroll.x, pen.y - font->ascent, text.width, h),
                          config->HoverLine);
        // The second measurement is the one that draws the text.
        DrawLineText(state, line, (u32)walk.index, pen, left, right);
        GetLineHeight(line, pen, 1);
        if (hovered && config->ShowHoverCursor)
        {
            const u32 column = ClampColumn(line, view->hoveredPosition.column);
            const f32 x = pen.x + LinePrefixWidth(state, line, (u32)walk.index, column);
            DrawRectangle(renderer, MakeRect(x, pen.y - font->ascent, 1.0f, font->lineHeight), caretColor);
        }
        more = StepLineWalk(state, &walk, h);
    }
}

// [SECTION] Pass 2: the selection overlay

static void DrawSelectionBands(AppState *state, Color selectionColor)
{
    Renderer *renderer = &state->renderer;
    const View *view = &state->view;
    const Font *font = &state->font;
    const f32 S = (f32)GlobalConfig->LineSpacing;
    const TextPosition from = MinTextPosition(state->selectionStart, state->selectionEnd);
    const TextPosition to = MaxTextPosition(state->selectionStart, state->selectionEnd);
    SetViewMatrix(renderer,
                  TranslationMatrix(view->textArea.x - view->scroll.x,
                                    view->textArea.y - LineDrawingScroll(state)));
    const f32 penX = 0.0f;

    LineWalk walk = StartLineWalk(state);
    b32 more = walk.line != 0 && walk.index <= to.line;
    while (more)
    {
        Line *line = walk.line;
        const i32 k = walk.index;
        if (from.line <= k && k <= to.line)
        {
            const char *t = line->text;
            const u32 fromColumn = ClampColumn(line, from.column);
            const u32 toColumn = ClampColumn(line, to.column);
            f32 offset = 0.0f;
            f32 width = 0.0f;
            // What is measured from the line's start comes from its measure; a width from
            // inside it is summed afresh.
            if (k == from.line && k == to.line)
            {
                offset = LinePrefixWidth(state, line, (u32)k, fromColumn);
                width = MeasureText(font, t + fromColumn, toColumn - fromColumn).x;
            }
            else if (k == from.line)
            {
                offset = LinePrefixWidth(state, line, (u32)k, fromColumn);
                width = MeasureCString(font, t + fromColumn).x;
            }
            else if (k == to.line)
            {
                width = LinePrefixWidth(state, line, (u32)k, toColumn);
            }
            else
            {
                width = LineTextWidth(state, line, (u32)k);
            }
            Rect band = MakeRect(S + penX + offset, walk.penY - font->ascent, width, font->lineHeight);
            DrawRectangle(renderer, RectGrow(band, S / 2.0f), selectionColor);
        }
        more = StepLineWalk(state, &walk, line->height) && walk.index <= to.line;
    }
    SetViewMatrix(renderer, IdentityMatrix());
}

static void DrawSelectionOverlay(AppState *state, Color selectionColor)
{
    Renderer *renderer = &state->renderer;
    SetViewMatrix(renderer, IdentityMatrix());
    // The viewport stays the window's: the picture takes the window-sized corner of the
    // off-screen texture.
    BindFrameBuffer(renderer, &state->overlayFrameBuffer);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!SelectionIsEmpty(state))
        DrawSelectionBands(state, selectionColor);

    BindFrameBuffer(renderer, 0);
    BindShader(renderer, &state->outlineShader);
    ReapplyRenderState(renderer);
    SetSecondaryColor(renderer, OverlayShade);
    BindTexture(renderer, &state->overlayTexture);
    // Upside down: the off-screen picture's rows run bottom-up.
    const Texture *overlay = &state->overlayTexture;
    DrawTexture(renderer,
                MakeRect(0.0f, state->view.screenSize.y, (f32)overlay->width, -(f32)overlay->height),
                Untinted);
    BindShader(renderer, &state->simpleShader);
    ReapplyRenderState(renderer);
}

// [SECTION] Pass 3: the gutter

static void DrawGutter(AppState *state, const AppInput *input)
{
    Renderer *renderer = &state->renderer;
    const GlobalConfiguration *config = GlobalConfig;
    const Rect gutter = state->view.gutter;
    DrawGradient(renderer, gutter, config->UiGray1, config->UiGray3, GradientDirectionNormal);
    // The gutter scrolls with the lines, vertically only.
    SetViewMatrix(renderer, TranslationMatrix(gutter.x, gutter.y - LineDrawingScroll(state)));
    LineWalk walk = StartLineWalk(state);
    b32 more = walk.line != 0;
    while (more)
    {
        DrawLineDecorations(input, walk.line, MakeVec2(0.0f, walk.penY), walk.index);
        more = StepLineWalk(state, &walk, walk.line->height);
    }
    SetViewMatrix(renderer, IdentityMatrix());
}

// [SECTION] Pass 4: the scrollbar

static void DrawScrollbar(AppState *state)
{
    Renderer *renderer = &state->renderer;
    const GlobalConfiguration *config = GlobalConfig;
    const Rect track = state->view.scrollbar;
    DrawGradient(renderer,
                 MakeRect(track.x - ScrollbarShadowWidth, track.y, ScrollbarShadowWidth, track.height),
                 ShadowClear, ShadowDark, GradientDirectionNormal);
    DrawGradient(renderer, track, config->Background, config->UiGray3, GradientDirectionNormal);

    // The handle: a body between two end caps as wide as the handle, the bottom one upside
    // down; each part outlined by a dark copy one pixel larger.
    const Rect handle = state->view.scrollbarHandle;
    const f32 c = handle.width;
    const Rect body = MakeRect(handle.x, handle.y + c, handle.width, handle.height - 2.0f * c);
    const Rect topCap = MakeRect(handle.x, handle.y, c, c);
    Rect bottomCap = MakeRect(handle.x, handle.y + handle.height - c, c, c);
    bottomCap.y += c;
    bottomCap.height = -c;
    DrawRectangle(renderer, RectGrow(body, 1.0f), config->UiGray4);
    BindAlphaTexture(renderer, &state->scrollBarEndcap);
    DrawRectangle(renderer, RectGrow(topCap, 1.0f), config->UiGray4);
    DrawRectangle(renderer, RectGrow(bottomCap, 1.0f), config->UiGray4);
    DrawGradient(renderer, topCap, config->UiGray1, config->UiGray3, GradientDirectionNormal);
    DrawGradient(renderer, bottomCap, config->UiGray1, config->UiGray3, GradientDirectionNormal);
    UnbindAlphaTexture(renderer);
    DrawGradient(renderer, body, config->UiGray1, config->UiGray3, GradientDirectionNormal);
}

// [SECTION] Pass 5: the status bar

static Color StatusMessageColor(i32 kind)
{
    const GlobalConfiguration *config = GlobalConfig;
    switch (kind)
    {
    case StatusMessageKindInfo:
        return config->UiLightGray1;
    case StatusMessageKindSuccess:
        return config->Highlight2;
    case StatusMessageKindFailure:
        return config->Highlight3;
    default:
        return config->Foreground;
    }
}

static void DrawStatusBar(AppState *state, const AppInput *input)
{
    Renderer *renderer = &state->renderer;
    const GlobalConfiguration *config = GlobalConfig;
    const View *view = &state->view;
    const Font *font = &state->font;
    DrawGradient(renderer, view->statusBar, config->UiGray1, config->UiGray3, GradientDirectionNormal);
    const f32 baseline = view->screenSize.y - font->descent;

    // A message shows from its posting for StatusMessageTime seconds; one never posted has
    // the time stamp 0.
    const StatusMessage *message = &state->statusMessage;
    if (GetTimestamp(message->time) != 0)
    {
        i64 age = SubtractTimes(GlobalPlatform->CurrentTime, message->time, TimeUnitSeconds);
        if (age >= 0 && age < (i64)config->StatusMessageTime)
            DrawCString(renderer, message->text, MakeVec2(StatusTextX, baseline),
                        StatusMessageColor(message->kind), 1.0f);
    }

    // The follow button looks the same whether or not the view follows the end.
    const Rect follow = view->followButton;
    Color fill = config->UiGray1;
    Color border = config->Background;
    if (MouseInside(input, follow))
    {
        if (PressedInside(input, follow))
        {
            fill = config->Highlight3;
            border = config->Foreground;
        }
        else
        {
            fill = config->UiLightGray1;
        }
    }
    DrawBorderedRectangle(renderer, follow, fill, border, 1.0f);

    if (state->openPort.isOpen && config->ShowComNameInStatusBar)
    {
        const char *name = GetComPortName(state->openPort.index);
        const f32 x = follow.x - MeasureCString(font, name).x - PortNameGap;
        DrawCString(renderer, name, MakeVec2(x, baseline), config->Foreground, 1.0f);
    }
}

// [SECTION] Pass 6: the top bar

static void DrawTopBarButtons(AppState *state, const AppInput *input)
{
    Renderer *renderer = &state->renderer;
    View *view = &state->view;
    for (u32 i = 0; i < TopBarButtonCount; i++)
    {
        const Rect r = view->topBarButtons[i];
        const b32 pointed = MouseInside(input, r) && !view->mouseOverWindow;
        const Color overlayTint = pointed && PressedInside(input, r) ? ButtonPressedTint : ButtonOverlayTint;
        BindTexture(renderer, &view->buttonBase);
        DrawTexture(renderer, r, Untinted);
        if (pointed)
        {
            BindTexture(renderer, &view->buttonLighten);
            DrawTexture(renderer, r, overlayTint);
        }
        BindTexture(renderer, &view->buttonIcons[i]);
        DrawTexture(renderer, r, Untinted);
    }
}

// Lit while the newest or the period before saw activity; every bit of the history adds a
// ring, the newest one pixel out and the oldest eight.
static void DrawActivityLights(AppState *state)
{
    Renderer *renderer = &state->renderer;
    const GlobalConfiguration *config = GlobalConfig;
    const View *view = &state->view;
    const u8 lit = 0xC0;
    DrawRectangle(renderer, view->receiveLight,
                  (state->receiveLedBits & lit) ? config->ReceiveLed : config->UiGray4);
    DrawRectangle(renderer, view->transmitLight,
                  (state->transmitLedBits & lit) ? config->TransmitLed : config->UiGray4);
    for (u32 b = 0; b < 8; b++)
    {
        const f32 out = (f32)(8 - b);
        if (state->receiveLedBits & (1u << b))
            DrawBorderedRectangle(renderer, RectGrow(view->receiveLight, out), 0x00000000u,
                                  config->ReceiveLed, 1.0f);
        if (state->transmitLedBits & (1u << b))
            DrawBorderedRectangle(renderer, RectGrow(view->transmitLight, out), 0x00000000u,
                                  config->TransmitLed, 1.0f);
    }
}

// "Clear" and "Save To File": pressed while the press and the mouse are inside, hovered
// while the mouse is, whatever window lies over them.
static void DrawCommandButton(AppState *state, const AppInput *input, Rect r, const char *label)
{
    Renderer *renderer = &state->renderer;
    const GlobalConfiguration *config = GlobalConfig;
    const Font *font = &state->font;
    Color fill = config->Button, text = config->ButtonText, border = config->ButtonBorder;
    if (PressedInside(input, r))
    {
        fill = config->ButtonPress;
        text = config->ButtonPressText;
        border = config->ButtonPressBorder;
    }
    else if (MouseInside(input, r))
    {
        fill = config->ButtonHover;
        text = config->ButtonHoverText;
        border = config->ButtonHoverBorder;
    }
    DrawBorderedRectangle(renderer, r, fill, border, 1.0f);
    const Vec2 pen = MakeVec2(r.x + r.width / 2.0f - MeasureCString(font, label).x / 2.0f,
                              r.y + r.height / 2.0f + font->lineHeight / 2.0f - font->descent);
    DrawCString(renderer, label, pen, text, 1.0f);
}

static void DrawTopBar(AppState *state, const AppInput *input)
{
    Renderer *renderer = &state->renderer;
    const GlobalConfiguration *config = GlobalConfig;
    const View *view = &state->view;
    const Rect top = view->topBar;
    DrawGradient(renderer, top, config->UiGray1, config->UiGray3, GradientDirectionDown);
    DrawRectangle(renderer, MakeRect(0.0f, top.height - 1.0f, top.width, 1.0f), config->UiGray4);
    DrawTopBarButtons(state, input);

    UpdateLedDecay(state);
    DrawActivityLights(state);

    DrawCommandButton(state, input, view->clearButton, "Clear");
    if (FindRegex(&state->regexList, config->GenericCountRegexName))
        DrawFormattedString(renderer, MakeVec2(CounterX, state->font.ascent + CounterMargin),
                            config->Foreground, 1.0f, "Counter: %u", state->counter);
    if (!SelectionIsEmpty(state))
        DrawCommandButton(state, input, view->saveButton, "Save To File");
}

// [SECTION] The frame

void DrawFrame(AppState *state, AppInput *input, Color selectionColor, Color caretColor)
{
    BeginFrame(state);
    DrawLines(state, input, caretColor);
    DrawSelectionOverlay(state, selectionColor);
    DrawGutter(state, input);
    DrawScrollbar(state);
    DrawStatusBar(state, input);
    DrawTopBar(state, input);
    RenderWindows(GlobalPlatform, input, &state->renderer, &state->windowManager);
}
