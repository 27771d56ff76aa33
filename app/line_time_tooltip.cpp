#include "app/line_time_tooltip.h"

void ContextMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                       Window *window)
{
    (void)host;
    (void)input;
    (void)manager;
    (void)window;
}

void ContextMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                       WindowManager *manager, Window *window)
{
    (void)host;
    (void)input;
    (void)renderer;
    (void)manager;
    (void)window;
}
