// host_x11.h: the X server's own key events and DestroyNotify, which SDL hands on as
// SDL_SYSWMEVENT once asked to (SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE)), and the X
// display and window SDL opened, for the host's own clipboard and error handlers
// (x11_clipboard.h).
//
// Apart from the other host files because Xlib's macros (CurrentTime, None, Status)
// clash with the boundary records' names. Under another video driver nothing matches.
#pragma once

#include <SDL.h>

#include "foundation/types.h"

// True for an X key press or release, with its key code.
b32 X11KeyEventOf(const SDL_Event *event, u32 *keycode, b32 *pressed);

// True for an X DestroyNotify, with the window destroyed.
b32 X11DestroyedWindowOf(const SDL_Event *event, unsigned long *window);

// SDL's X connection (a Display), the display's name and the window's id; false under
// another video driver.
b32 X11WindowOf(SDL_Window *window, void **display, const char **displayName, unsigned long *id);
