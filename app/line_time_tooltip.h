// line_time_tooltip.h: the "Context Menu" window, the tooltip that tells when the line
// under the mouse was received.
//
// The window is made at start-up without a title bar; its two callbacks are stored again
// after a reload:
//
//     CreateWindow(manager, ContextMenuWindowName, rect, ContextMenuUpdate, ContextMenuRender, 0);
//
// Each frame, early (after the first layout and mouseOverWindow, before receiving):
//
//     FillLineTimeTooltip(state, input, FindWindow(manager, ContextMenuWindowName));
//
// closes the tooltip and, while Ctrl is held over the text area or the gutter with no
// other window under the mouse, writes the hovered line's receive time into the view's
// tooltipText ("1h 2m 5s Ago", or with Shift "Thu 3:07:09pm (Mar 4th, 2021)") and opens
// it again when the line has a time. So it shows exactly in the frames in which the
// conditions hold. ContextMenuUpdate then sizes the window around the text, its bottom
// edge 3 pixels above the mouse, every frame and unclamped; ContextMenuRender draws the text.
#pragma once

#include "app/app_state.h"
#include "app/window_system.h"

#define ContextMenuWindowName "Context Menu"

// `tooltip` is the "Context Menu" window; null does nothing.
void FillLineTimeTooltip(AppState *state, const AppInput *input, Window *tooltip);

void ContextMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                       Window *window);
void ContextMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                       WindowManager *manager, Window *window);
