/*
 * Pulls X-level details out of SDL: the XEvent inside an SDL_SYSWMEVENT, and the Display and
 * window id of an SDL window. Without SDL's X11 driver each function ignores its arguments and
 * returns 0, so callers need no #if of their own.
 */
#include "host/host_x11.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
// The X event SDL hands on, or null.
static const XEvent *X11EventOf(const SDL_Event *event)
{
    // A system event may come from another window system, so the message and its subsystem are
    // checked first.
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    return &event->syswm.msg->msg.x11.event;
}
#endif

b32 X11KeyEventOf(const SDL_Event *event, u32 *keycode, b32 *pressed)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const XEvent *x = X11EventOf(event);
    // The outputs are written only on success; on 0 they keep what they held.
    if (!x || (x->type != KeyPress && x->type != KeyRelease))
        return 0;
    *keycode = x->xkey.keycode;
    *pressed = x->type == KeyPress;
    return 1;
#else
    (void)event;
    (void)keycode;
    (void)pressed;
    return 0;
#endif
}

b32 X11DestroyedWindowOf(const SDL_Event *event, unsigned long *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const XEvent *x = X11EventOf(event);
    if (!x || x->type != DestroyNotify)
        return 0;
    *window = (unsigned long)x->xdestroywindow.window;
    return 1;
#else
    (void)event;
    (void)window;
    return 0;
#endif
}

b32 X11WindowOf(SDL_Window *window, void **display, const char **displayName, unsigned long *id)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs info.version filled in first, which SDL_VERSION does.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    *display = info.info.x11.display;
    *displayName = XDisplayString(info.info.x11.display);
    *id = (unsigned long)info.info.x11.window;
    return 1;
#else
    (void)window;
    (void)display;
    (void)displayName;
    (void)id;
    return 0;
#endif
}
