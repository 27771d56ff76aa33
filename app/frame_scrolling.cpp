/*
 * Turns the frame's input into changes to the View: scroll-target moves from keys, wheels, the
 * follow button and the scrollbar, plus selection anchoring, line-mark toggles, the pulsing
 * colours and the text-cursor request. The functions read rectangles and positions that the last
 * layout wrote into the View, such as textArea, scrollbar, markSlot, hoveredPosition and
 * maxScroll. They write scrollTarget, followEnd and the drag fields, which later frames read back.
 * The mouse steps also read mouseOverWindow, so it holds whatever FindWindowUnderMouse last
 * stored.
 */
#include "app/frame_scrolling.h"

#include <math.h>

#include "app/input.h"
#include "app/line_index.h"
#include "console/line_list.h"

static const f32 ArrowStep = 5.0f;
static const f32 ArrowStepWithShift = 16.0f;

// [SECTION] Colours and windows

void AnimateFrameColors(const GlobalConfiguration *config, f64 secondsSinceStart,
                        Color *selectionColor, Color *caretColor)
{
    // (sin + 1) / 2 maps the wave onto 0..1; at t = 0 both colours sit halfway between their two
    // ends.
    f32 t = (f32)secondsSinceStart;
    *selectionColor =
        ColorLerp(config->Selection1, config->Selection2, (sinf(6.0f * t) + 1.0f) / 2.0f);
    *caretColor = ColorLerp(config->Foreground, config->Background, (sinf(8.0f * t) + 1.0f) / 2.0f);
}

void FindWindowUnderMouse(View *view, const WindowManager *manager, const Window *tooltip,
                          Vec2 mouse)
{
    const Window *under = GetWindowUnderMouse(manager, mouse);
    // A tooltip alone under the mouse leaves this false, so clicks and drags still reach the text
    // beneath it.
    view->mouseOverWindow = under && under != tooltip;
}

// [SECTION] Keys and wheels

void ScrollByArrowsAndWheels(View *view, const AppInput *input)
{
    // The step applies on every frame the key is held, so Down held for 60 frames moves the target
    // 300 pixels, or 960 with Shift.
    f32 step = IsKeyHeld(input, InputKeyShift) ? ArrowStepWithShift : ArrowStep;
    if (IsKeyHeld(input, InputKeyRight))
        view->scrollTarget.x += step;
    if (IsKeyHeld(input, InputKeyLeft))
        view->scrollTarget.x -= step;
    if (IsKeyHeld(input, InputKeyDown))
        view->scrollTarget.y += step;
    if (IsKeyHeld(input, InputKeyUp))
    {
        view->scrollTarget.y -= step;
        view->followEnd = 0;
    }

    // A wheel value that is not a number counts as a movement; the next layout pulls the
    // target it spoils back into range.
    const f32 multiplier = (f32)GlobalConfig->ScrollMultiplier;
    f32 v = input->wheelVertical;
    f32 h = input->wheelHorizontal;
    if (v != 0.0f)
    {
        if (IsKeyHeld(input, InputKeyShift))
        {
            // A positive vertical value moves left here; with v = 2 and a multiplier of 3 the
            // target moves 6 pixels.
            view->scrollTarget.x -= v * multiplier;
        }
        else
        {
            view->scrollTarget.y -= v * multiplier;
            // Only a positive value, which lowers the target, stops following.
            if (v > 0.0f)
                view->followEnd = 0;
        }
    }
    if (h != 0.0f)
        view->scrollTarget.x -= h * multiplier;
}

void ScrollByFollowAndNavigationKeys(View *view, const AppInput *input)
{
    // IsRectClicked fires on release, so the button acts when the mouse is let go over it, not
    // when it is pressed.
    if (IsRectClicked(input, view->followButton) || IsKeyPressed(input, InputKeyEnd))
        view->followEnd = 1;
    if (IsKeyPressed(input, InputKeyHome))
    {
        view->scrollTarget.y = 0.0f;
        view->followEnd = 0;
    }
    if (IsKeyPressed(input, InputKeyPageUp))
    {
        view->scrollTarget.y -= view->textArea.height;
        view->followEnd = 0;
    }
    if (IsKeyPressed(input, InputKeyPageDown))
        view->scrollTarget.y += view->textArea.height;
}

// [SECTION] Scrollbar and selection

void DragScrollbarOrSelect(AppState *state, const AppInput *input)
{
    View *view = &state->view;
    if (!IsKeyHeld(input, InputMouseLeft) || view->mouseOverWindow)
        return;
    const Vec2 press = input->pressPosition[0];
    // Held, so a transition this frame means it went down in this frame.
    const b32 pressedNow = input->buttons[InputMouseLeft].transitionCount >= 1;
    const Rect track = view->scrollbar;
    const Rect handle = view->scrollbarHandle;

    // The height test keeps travel above zero for the division below; when the handle fills the
    // track, the press is handled by the text-area branch instead.
    if (IsInsideRect(press, track, 1) && track.height > handle.height)
    {
        if (pressedNow)
        {
            // This is the grip point. A press 10 pixels below the handle's top keeps the handle's
            // top 10 pixels above the mouse while dragging; outside the handle, its sign tells
            // whether the press was below the top or above it.
            view->scrollbarDragOffset = view->mouse.y - handle.y;
            if (IsInsideRect(press, handle, 1))
            {
                view->draggingScrollbar = 1;
            }
            else
            {
                // Once per press: holding the button on the track does not repeat it.
                view->draggingScrollbar = 0;
                if (view->scrollbarDragOffset > 0.0f)
                {
                    view->scrollTarget.y += view->textArea.height;
                }
                else
                {
                    view->scrollTarget.y -= view->textArea.height;
                    view->followEnd = 0;
                }
            }
        }
        else if (view->draggingScrollbar)
        {
            // The content follows the handle at once, without the smooth approach.
            f32 travel = track.height - handle.height;
            f32 y = view->mouse.y - view->scrollbarDragOffset - track.y;
            // The negated test also sends a NaN position to 0.
            if (!(y >= 0.0f))
                y = 0.0f;
            if (y > travel)
                y = travel;
            // With travel 200, y 50 and maxScroll.y 1000, scroll becomes 250.
            view->scroll.y = y / travel * view->maxScroll.y;
            view->scrollTarget.y = view->scroll.y;
            // Within one font line of the bottom the drag leaves following as it was.
            if (view->scrollTarget.y < view->maxScroll.y - state->font.lineHeight)
                view->followEnd = 0;
        }
    }
    else if (IsInsideRect(press, view->textArea, 1))
    {
        // A click empties the selection and anchors it under the mouse.
        if (pressedNow)
            state->selectionStart = view->hoveredPosition;
        // Every held frame moves the end, and in the press frame it equals the anchor.
        state->selectionEnd = view->hoveredPosition;
    }
}

// [SECTION] Marks

u8 ToggledMarks(u8 marks, b32 shift)
{
    // The thick bit counts only while the line is marked.
    const u32 marked = LineFlagMarked;
    const u32 thick = LineFlagThickMark;
    u32 flags = marks;
    // With Shift, an unmarked line becomes marked and thick. Bits other than these two pass
    // through unchanged.
    if (!(flags & marked))
        flags = (flags & ~thick) | marked | (shift ? thick : 0);
    else if (!(flags & thick) && shift)
        flags |= thick;
    else
        flags &= ~(marked | thick);
    return (u8)flags;
}

void ToggleMarkByGutterClick(AppState *state, const AppInput *input)
{
    const View *view = &state->view;
    if (view->mouseOverWindow || !IsRectClicked(input, view->gutter))
        return;
    // A slot outside the line count names no line, so the click does nothing.
    if (view->markSlot < 0 || (u32)view->markSlot >= state->lines.lineCount)
        return;
    Line *line = FindLine(state, view->markSlot);
    if (!line)
        return;
    SetLineFlags(&state->lines, line, (u32)view->markSlot,
                 ToggledMarks(line->flags, IsKeyHeld(input, InputKeyShift)));
}

void ToggleMarkByShortcut(AppState *state, const AppInput *input)
{
    if (!IsKeyHeld(input, InputKeyCtrl) || !IsKeyPressed(input, InputKeyM))
        return;
    Line *line = GetLastLine(&state->lines);
    if (!line)
        return;
    // When the only line is empty, that line itself is toggled.
    u32 index = state->lines.lineCount - 1;
    if (line->length == 0 && state->lines.lineCount > 1)
    {
        line = (Line *)line->node.prev;
        index--;
    }
    SetLineFlags(&state->lines, line, index,
                 ToggledMarks(line->flags, IsKeyHeld(input, InputKeyShift)));
}

// [SECTION] End of the frame

void FollowTheEnd(View *view)
{
    // maxScroll is the last layout's, so a target set here may go stale if lines arrive before the
    // next layout clamps it.
    if (view->followEnd)
        view->scrollTarget.y = view->maxScroll.y;
}

void SetTextCursor(const View *view, const GlobalConfiguration *config, AppOutput *output)
{
    // Edges count as inside.
    output->showTextCursor = IsInsideRect(view->mouse, view->textArea, 1) &&
                             !view->mouseOverWindow && config->ShowTextCursor;
}
