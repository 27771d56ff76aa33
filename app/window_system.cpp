#include "app/window_system.h"

#include <string.h>

#include "console/global_config.h"
#include "render/gpu_resources.h"
#include "render/quads.h"

// Under this many pixels of movement since the press, a release counts as a click.
static const f32 CloseClickDistance = 10.0f;

static const Color CloseBoxTint = 0xFFFFFFFF;
static const Color CloseBoxHoverTint = 0xFF808080;

// [SECTION] Windows

void InitWindowManager(WindowManager *manager, MemoryArena *arena)
{
    memset(manager, 0, sizeof(*manager));
    manager->arena = arena;
    ListInit(&manager->windows);
    manager->closeTexture = LoadTexture("Resources/Sprites/close.png", 0, 1);
}

Window *CreateWindow(WindowManager *manager, const char *name, Rect rect,
                     WindowUpdateCallback *update, WindowRenderCallback *render,
                     uintptr_t userValue)
{
    // The system never fills the arena before its two windows; if it ever did, the caller
    // gets null and the list stays as it was.
    Window *window = (Window *)ListAppend(&manager->windows, manager->arena, sizeof(Window));
    if (!window)
        return 0;
    memset(window->name, 0, sizeof(window->name));
    if (name)
        strncpy(window->name, name, sizeof(window->name) - 1);
    window->rect = rect;
    window->active = 1;
    window->open = 1;
    window->draggable = 1;
    window->titleHeight = WindowDefaultTitleHeight;
    // Drawing replaces these with the interface greys every frame.
    window->backgroundColor = GlobalConfig->WindowBackground;
    window->borderColor = GlobalConfig->WindowBorder;
    window->titleBarColor = GlobalConfig->WindowTitleBar;
    window->userValue = userValue;
    window->update = update;
    window->render = render;
    UpdateWindowRects(window);
    return window;
}

void UpdateWindowRects(Window *window)
{
    f32 border = (f32)GlobalConfig->MenuBorderThickness;
    Rect r = window->rect;
    window->titleRect = MakeRect(r.x, r.y, r.width, window->titleHeight);
    window->clientRect = MakeRect(r.x + border, r.y + window->titleHeight, r.width - 2 * border,
                                  r.height - window->titleHeight - border);
}

Rect GetWindowCloseBox(const Window *window)
{
    Rect title = window->titleRect;
    Rect square = MakeRect(title.x + title.width - title.height, title.y, title.height,
                           title.height);
    return RectGrow(square, -5.0f);
}

Window *FindWindow(const WindowManager *manager, const char *name)
{
    if (!name)
        return 0;
    for (ListNode *node = manager->windows.first; node; node = node->next)
    {
        Window *window = (Window *)node;
        if (strcmp(window->name, name) == 0)
            return window;
    }
    return 0;
}

Window *GetWindowUnderMouse(const WindowManager *manager, Vec2 mouse)
{
    for (ListNode *node = manager->windows.first; node; node = node->next)
    {
        Window *window = (Window *)node;
        if (window->active && window->open && IsInsideRect(mouse, window->rect, 1))
            return window;
    }
    return 0;
}

// [SECTION] Update

// The press frame only records where the title bar was caught; the window follows the
// mouse from the next frame on, while the button stays down.
static void DragWindow(const AppInput *input, WindowManager *manager, Window *window, i32 index)
{
    const ButtonState *left = &input->buttons[InputMouseLeft];
    Vec2 mouse = input->mousePosition;
    if (left->endedDown && left->transitionCount >= 1)
    {
        if (IsInsideRect(mouse, window->titleRect, 1))
        {
            manager->dragging = 1;
            manager->dragOffset = mouse - MakeVec2(window->titleRect.x, window->titleRect.y);
            manager->dragIndex = index;
        }
    }
    else if (left->endedDown)
    {
        if (manager->dragging)
        {
            window->rect.x = mouse.x - manager->dragOffset.x;
            window->rect.y = mouse.y - manager->dragOffset.y;
        }
    }
    else
    {
        manager->dragging = 0;
    }
}

static b32 IsCloseBoxClicked(const AppInput *input, Rect closeBox)
{
    const ButtonState *left = &input->buttons[InputMouseLeft];
    return !left->endedDown && left->transitionCount >= 1 &&
           input->pressDistance[0] < CloseClickDistance &&
           IsInsideRect(input->mousePosition, closeBox, 1) &&
           IsInsideRect(input->pressPosition[0], closeBox, 1);
}

// Left and top win over right and bottom: a window larger than the screen ends with a
// negative corner, its top-left part off screen.
static void KeepWindowOnScreen(const PlatformServices *host, Window *window)
{
    Rect *r = &window->rect;
    if (r->x < 0)
        r->x = 0;
    if (r->y < 0)
        r->y = 0;
    f32 right = (f32)host->WindowWidth - r->width;
    f32 bottom = (f32)host->WindowHeight - r->height;
    if (r->x > right)
        r->x = right;
    if (r->y > bottom)
        r->y = bottom;
}

void UpdateWindows(PlatformServices *host, AppInput *input, WindowManager *manager)
{
    i32 index = 0;
    for (ListNode *node = manager->windows.first; node; node = node->next, index++)
    {
        Window *window = (Window *)node;
        if (!window->active)
            continue;
        UpdateWindowRects(window);
        Rect closeBox = GetWindowCloseBox(window);

        // The first window in list order to catch the press owns the drag.
        if (window->draggable && (manager->dragIndex == index || !manager->dragging))
            DragWindow(input, manager, window, index);
        if (IsCloseBoxClicked(input, closeBox))
            window->open = 0;
        KeepWindowOnScreen(host, window);

        // The callback may move or resize its window; that is clamped next frame.
        UpdateWindowRects(window);
        if (window->update)
            window->update(host, input, manager, window);
        UpdateWindowRects(window);
    }
}

// [SECTION] Drawing

void RenderWindows(PlatformServices *host, AppInput *input, Renderer *renderer,
                   WindowManager *manager)
{
    const GlobalConfiguration *config = GlobalConfig;
    f32 border = (f32)config->MenuBorderThickness;
    for (ListNode *node = manager->windows.first; node; node = node->next)
    {
        Window *window = (Window *)node;
        if (!window->open)
            continue;
        UpdateWindowRects(window);
        window->titleBarColor = config->UiGray3;
        window->backgroundColor = config->UiGray1;
        window->borderColor = config->UiLightGray1;

        Rect r = window->rect;
        DrawGradient(renderer, r, window->backgroundColor, config->UiGray2,
                     GradientDirectionDown);
        DrawRectangle(renderer, window->titleRect, window->titleBarColor);
        if (window->titleHeight > 0)
        {
            Rect closeBox = GetWindowCloseBox(window);
            b32 hover = IsInsideRect(input->mousePosition, closeBox, 1);
            BindTexture(renderer, &manager->closeTexture);
            DrawTexture(renderer, closeBox, hover ? CloseBoxHoverTint : CloseBoxTint);
        }
        // Drawn without a title bar too, where it sits just above the window.
        DrawRectangle(renderer, MakeRect(r.x, r.y + window->titleHeight - border, r.width, border),
                      config->UiGray4);

        DrawRectangle(renderer, MakeRect(r.x, r.y, r.width, border), window->borderColor);
        DrawRectangle(renderer, MakeRect(r.x, r.y, border, r.height), window->borderColor);
        DrawRectangle(renderer, MakeRect(r.x, r.y + r.height - border, r.width, border),
                      window->borderColor);
        DrawRectangle(renderer, MakeRect(r.x + r.width - border, r.y, border, r.height),
                      window->borderColor);

        if (window->render)
            window->render(host, input, renderer, manager, window);
    }
}
