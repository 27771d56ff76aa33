#include "app/com_menu.h"

void ComMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                   Window *window)
{
    (void)host;
    (void)input;
    (void)manager;
    (void)window;
}

void ComMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                   WindowManager *manager, Window *window)
{
    (void)host;
    (void)input;
    (void)renderer;
    (void)manager;
    (void)window;
}
