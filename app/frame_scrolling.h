// frame_scrolling.h: the frame's steps that move the view and point at text.
//
// The arrow keys, the wheels, the follow-the-end button and the navigation keys set the
// scroll target (LayoutView clamps it and UpdateScroll eases towards it); a press on the
// scrollbar pages once or starts a drag of the handle; a press in the text area anchors a
// selection whose end follows the mouse while the button is held; a gutter click or Ctrl+M
// toggles a line's mark. Also the frame's two pulsing colours, whether a window lies under
// the mouse, the follow-the-end rule and the text-cursor request.
//
//     AnimateFrameColors(config, host->SecondsSinceStart, &selection, &caret);
//     ScrollByArrowsAndWheels(&state->view, input);
//     ...
//     DragScrollbarOrSelect(state, input);
//
// The selection is (selectionStart, selectionEnd): the anchor and the moving end, in either
// order; it is empty when they are equal. Upward moves stop following the end, downward
// ones never do: the frame's first LayoutView turns following on again once the end is in
// view. Every step reads the layout of the LayoutView before it.
#pragma once

#include "app/app_interface.h"
#include "app/app_state.h"

// Selection1 to Selection2 with a period of 2 pi / 6 s; Foreground to Background (the
// caret's blink) with a period of 2 pi / 8 s.
void AnimateFrameColors(const GlobalConfiguration *config, f64 secondsSinceStart,
                        Color *selectionColor, Color *caretColor);

// mouseOverWindow := a window other than the tooltip lies under the mouse.
void FindWindowUnderMouse(View *view, const WindowManager *manager, const Window *tooltip,
                          Vec2 mouse);

// Held arrows move the target 5 pixels (16 with Shift) per frame; a wheel unit moves it
// ScrollMultiplier pixels, sideways with Shift.
void ScrollByArrowsAndWheels(View *view, const AppInput *input);

// The follow button and End follow the end; Home, Page Up and Page Down jump.
void ScrollByFollowAndNavigationKeys(View *view, const AppInput *input);

// While the left button is held and no window lies under the mouse: a press on the track
// pages once or grabs the handle, a held grab drags it; a press in the text area anchors
// the selection, a held one moves its end.
void DragScrollbarOrSelect(AppState *state, const AppInput *input);

// Unmarked -> marked (thick with Shift); marked plain with Shift -> thick; else unmarked.
u8 ToggledMarks(u8 marks, b32 shift);

// A click in the gutter toggles the mark of the line at markSlot.
void ToggleMarkByGutterClick(AppState *state, const AppInput *input);

// Ctrl+M toggles the mark of the last line, or of the one before it when the last is the
// empty line being received into.
void ToggleMarkByShortcut(AppState *state, const AppInput *input);

// While following, the target is the end; the next frame glides there.
void FollowTheEnd(View *view);

// The I-beam over the text area, unless a window is in the way or ShowTextCursor is off.
void SetTextCursor(const View *view, const GlobalConfiguration *config, AppOutput *output);
