// com_menu.h: the "COM Menu" window, where the user picks a port and its settings.
//
// A row of port cells (every port present at the last refresh, plus the open one), four
// lists (baud rate, data bits, parity, stop bits) and a "Connect" button. Choices go into
// AppState.pendingPort, whose isOpen here means "a port has been chosen"; "Connect" or
// Enter opens the chosen port with the chosen settings through OpenComPort and closes the
// menu. The window sizes itself to its content every frame while it is open.
//
//     CreateWindow(manager, ComMenuWindowName, rect, ComMenuUpdate, ComMenuRender, 0);
//     ...
//     if (ctrlO) ToggleComMenu(menu);                                   // as the menu key
//     if (host->WindowResized) CenterComMenu(menu, host->WindowWidth, host->WindowHeight);
//
// The menu keeps nothing of its own beyond the window's open flag and rect: each opening
// copies openPort afresh into pendingPort, so closing it discards unconnected changes.
// Every function here accepts a null menu (no room for the window) and does nothing.
#pragma once

#include "app/app_state.h"
#include "app/window_system.h"

#define ComMenuWindowName "COM Menu"

// The four settings lists, in the order they are laid out, hit-tested and drawn.
enum ComMenuList
{
    ComMenuListBaudRate,
    ComMenuListDataBits,
    ComMenuListParity,
    ComMenuListStopBits,
    ComMenuListCount
};

// What both callbacks compute from the window's client rect and the font's line height.
struct ComMenuLayout
{
    u32 cellCount;                  // listed ports, at most MaxComPorts
    u32 cellPorts[MaxComPorts];     // their port indices, ascending
    Rect cells[MaxComPorts];
    Rect lists[ComMenuListCount];   // each list's whole rectangle; row i is L high at y + i L
    u32 rowCounts[ComMenuListCount];
    Rect connect;
};

// From the menu's clientRect as it stands (UpdateWindowRects first) and the port list of
// the last refresh; the window is not resized here.
ComMenuLayout LayoutComMenu(const AppState *state, const Window *menu);
// Row `row` of list `list`: the list's width, one line high.
Rect GetComMenuRow(const ComMenuLayout *layout, u32 list, u32 row, f32 lineHeight);

// Open -> closed. Closed -> open, with a fresh port list and pendingPort := openPort whole,
// so the choice starts from the port last opened and its settings.
void ToggleComMenu(Window *menu);

// Centres the menu on a screen of that size, open or closed, keeping its size. The screen
// size is halved as an integer, rounding towards zero.
void CenterComMenu(Window *menu, i32 screenWidth, i32 screenHeight);

// The window's callbacks. The update runs every frame, open or closed (the menu key
// toggles it); the render only while it is open, inside the frame the window system drew.
void ComMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                   Window *window);
void ComMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                   WindowManager *manager, Window *window);
