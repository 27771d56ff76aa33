// window_system.h: the small windows that float over the console.
//
// The manager keeps its windows in a list in creation order. Each frame UpdateWindows lets
// the user drag a window by its title bar and close it with the box at the bar's right
// end, keeps it on the screen and runs its update callback; RenderWindows draws every open
// window's frame, the last created on top, and then its render callback.
//
//     InitWindowManager(&state->windowManager, &state->arena);         // GL current
//     Window *menu = CreateWindow(&state->windowManager, "COM Menu", rect,
//                                 ComMenuUpdate, ComMenuRender, 0);    // null: arena full
//     ...
//     UpdateWindows(platform, input, &state->windowManager);
//     RenderWindows(platform, input, &state->renderer, &state->windowManager);
//
// The callbacks are the only addresses of the library's own code that are kept in the
// storage: after a reload the owner finds each window by name and stores them again.
// Windows are never removed. The colours and the border thickness come from GlobalConfig.
#pragma once

#include "app/app_interface.h"
#include "console/host_records.h"
#include "foundation/arena.h"
#include "foundation/color.h"
#include "foundation/list.h"
#include "foundation/vec.h"
#include "render/renderer.h"

struct Window;
struct WindowManager;

typedef void WindowUpdateCallback(PlatformServices *host, AppInput *input,
                                  WindowManager *manager, Window *window);
typedef void WindowRenderCallback(PlatformServices *host, AppInput *input, Renderer *renderer,
                                  WindowManager *manager, Window *window);

enum
{
    WindowNameSize = 64,
    WindowDefaultTitleHeight = 22
};

struct Window
{
    ListNode node;
    char name[WindowNameSize];     // NUL-terminated; only FindWindow reads it
    u8 active;                     // 1 from creation on
    u8 open;                       // shown
    u8 draggable;                  // the title bar drags the window
    Rect rect;                     // outer rectangle
    f32 titleHeight;               // 0: no title bar and no close box
    Color backgroundColor;
    Color borderColor;
    Color titleBarColor;
    uintptr_t userValue;           // the owner's; never read here
    WindowUpdateCallback *update;  // may be null
    WindowRenderCallback *render;  // may be null
    Rect titleRect;                // derived from rect by UpdateWindowRects
    Rect clientRect;               // derived: below the title, inside the side and bottom borders
};

struct WindowManager
{
    MemoryArena *arena;   // where the window nodes come from
    LinkedList windows;   // in creation order
    Texture closeTexture;
    u8 dragging;          // a title-bar drag is under way
    Vec2 dragOffset;      // mouse minus the dragged window's corner at the press
    i32 dragIndex;        // list index of the window being (or last) dragged
};

// Zeroes the manager, keeps the arena and loads the close box's picture (GL must be current).
void InitWindowManager(WindowManager *manager, MemoryArena *arena);

// A new open, active, draggable window at the end of the list, with a 22-pixel title bar
// and the name's first 63 bytes. Null, with nothing written, when the arena has no room.
Window *CreateWindow(WindowManager *manager, const char *name, Rect rect,
                     WindowUpdateCallback *update, WindowRenderCallback *render,
                     uintptr_t userValue);

// Recomputes titleRect and clientRect from rect, titleHeight and MenuBorderThickness.
void UpdateWindowRects(Window *window);

// The close box: the title bar's right-hand square shrunk by 5 on every side. For a title
// height of 0 or more but below 10 its size is negative and it holds no point.
Rect GetWindowCloseBox(const Window *window);

// The first window whose name equals `name` byte for byte, or null.
Window *FindWindow(const WindowManager *manager, const char *name);

// The first active, open window in creation order whose rect holds the point (edges
// included), or null. That is the bottom one where windows overlap.
Window *GetWindowUnderMouse(const WindowManager *manager, Vec2 mouse);

// Drag, close, keep on screen, then the update callback, for every active window (closed
// ones too: their invisible title bar and close box still react).
void UpdateWindows(PlatformServices *host, AppInput *input, WindowManager *manager);

// The frame of every open window in creation order, then its render callback. A shader
// must be current.
void RenderWindows(PlatformServices *host, AppInput *input, Renderer *renderer,
                   WindowManager *manager);
