#include "host/host_x11.h"

#include <SDL_syswm.h>

b32 X11KeyEventOf(const SDL_Event *event, u32 *keycode, b32 *pressed)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent *x = &event->syswm.msg->msg.x11.event;
    if (x->type != KeyPress && x->type != KeyRelease)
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

b32 X11WindowOf(SDL_Window *window, const char **displayName, unsigned long *id)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    *displayName = XDisplayString(info.info.x11.display);
    *id = (unsigned long)info.info.x11.window;
    return 1;
#else
    (void)window;
    (void)displayName;
    (void)id;
    return 0;
#endif
}
