// frame_draw.h: the frame's last step, which draws the whole window from scratch.
//
//     LayoutView(input, &state->view, 0);                 // the layout the picture shows
//     DrawFrame(state, input, selectionColor, caretColor);
//
// In this order: the console lines with the hover band and the caret; the selection,
// drawn into the off-screen frame buffer and laid over the console through the outline
// shader (every frame, also with nothing selected); the gutter with the line numbers,
// banners and marks; the scrollbar; the status bar with the status message, the
// follow-the-end button and the open port's name; the top bar with its four buttons, the
// activity lights (their decay tick runs here, once a frame), "Clear", the counter and,
// while text is selected, "Save To File"; last the open windows.
//
// Nothing is cached between frames. Drawing changes no state but the renderer's
// bindings, the lines' stored heights and banner progress (two GetLineHeight calls per
// drawn line, which sets part of the banners' speed) and the lights' decay. The line
// passes start at the view's first visible line and stop at the text area's bottom edge;
// a selection naming lines or columns that no longer exist is drawn clamped to the text.
#pragma once

#include "app/app_interface.h"
#include "app/app_state.h"
#include "foundation/color.h"

// `selectionColor` fills the selection and `caretColor` the caret: the frame's animated
// colours. The host's window size is the picture's size.
void DrawFrame(AppState *state, AppInput *input, Color selectionColor, Color caretColor);
