// com_menu.h: the "COM Menu" window, where the user picks a port and its settings.
//
// Its two window callbacks, created with the window at start-up and stored again after a
// reload:
//
//     CreateWindow(manager, ComMenuWindowName, rect, ComMenuUpdate, ComMenuRender, 0);
//
// For now both do nothing: the window shows its frame only.
#pragma once

#include "app/window_system.h"

#define ComMenuWindowName "COM Menu"

void ComMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                   Window *window);
void ComMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                   WindowManager *manager, Window *window);
