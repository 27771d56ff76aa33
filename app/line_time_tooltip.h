// line_time_tooltip.h: the "Context Menu" window, the tooltip that tells when the line
// under the mouse was received.
//
// Its two window callbacks, created with the window (no title bar) at start-up and stored
// again after a reload:
//
//     CreateWindow(manager, ContextMenuWindowName, rect, ContextMenuUpdate, ContextMenuRender, 0);
//
// For now both do nothing: the window shows its frame only.
#pragma once

#include "app/window_system.h"

#define ContextMenuWindowName "Context Menu"

void ContextMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                       Window *window);
void ContextMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                       WindowManager *manager, Window *window);
