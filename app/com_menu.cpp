/*
 * Lays out, updates and draws the COM Menu: a row of port cells, four settings lists and a Connect
 * button. ComMenuUpdate and ComMenuRender each compute the geometry again with LayoutComMenu from
 * the state and the window, so hit tests and drawing share one set of rectangles. Clicks change
 * only GlobalAppState->pendingPort, which ToggleComMenu copies from openPort when it opens the
 * menu. Connect or Enter passes it to OpenComPort, and the drawing compares pending with open to
 * colour the choices.
 */
#include "app/com_menu.h"

#include <stdio.h>

#include "app/input.h"
#include "console/com_port.h"
#include "console/global_config.h"
#include "render/quads.h"
#include "render/text.h"

static const f32 PortCellHeight = 35.0f;
static const f32 Margin = 5.0f;       // around the content and below the header line
static const f32 ListGap = 10.0f;     // between neighbouring lists
static const f32 ConnectWidth = 80.0f;
static const f32 ConnectHeight = 25.0f;

// Under this many pixels of movement since the press, a release on a port cell chooses it.
static const f32 PortClickDistance = 10.0f;

static const Color DisabledTextAndBorder = 0xFF000000;

// One settings list: its header text, its width in pixels and its row count, one row for each
// value it offers.
struct ComMenuListInfo
{
    const char *header;
    f32 width;
    u32 rows;
};

// Indexed by list number, so the order follows the ComMenuList values; the data-bits list has 8
// rows, for 1 to 8 bits.
static const ComMenuListInfo ComMenuLists[ComMenuListCount] = {
    {"Baud Rate", 78.0f, BaudRateCount},
    {"# Bits", 55.0f, 8},
    {"Parity", 60.0f, ParityCount},
    {"Stop Bits", 80.0f, StopBitsCount},
};

// [SECTION] Layout

// The host's count is trusted only as far as it can be true: the row has room for at least
// the cells listed, and for no more than every port plus the open one counted again.
static u32 GetPortColumnCount(const AppState *state, u32 listed)
{
    // Counted in 64 bits, so a huge host count cannot wrap when the open port is added. Example:
    // portCount 3 with a port open gives 4 columns, and if only 2 cells are listed, each still
    // takes a quarter of the width.
    u64 columns = (u64)state->portCount + (state->openPort.isOpen ? 1 : 0);
    if (columns > MaxComPorts + 1)
        columns = MaxComPorts + 1;
    if (columns < listed)
        columns = listed;
    return (u32)columns;
}

ComMenuLayout LayoutComMenu(const AppState *state, const Window *menu)
{
    ComMenuLayout layout = {};
    Rect client = menu->clientRect;
    f32 lineHeight = state->font.lineHeight;

    // The open port gets its cell even when the host no longer lists it.
    for (u32 index = 0; index < MaxComPorts; index++)
    {
        // Only a value of exactly 1 counts as present. Ports enter the row in index order, and
        // cell k shows port cellPorts[k].
        b32 isOpenPort = state->openPort.isOpen && state->openPort.index == index;
        if (state->portAvailable[index] == 1 || isOpenPort)
            layout.cellPorts[layout.cellCount++] = index;
    }
    u32 columns = GetPortColumnCount(state, layout.cellCount);
    // Zero only when nothing is listed, no port is counted and none is open; the cells then stay
    // zeroed.
    if (columns > 0)
    {
        // Example: a client 400 wide with 4 columns gives cells 100 wide at x, x+100, x+200 and
        // x+300, each PortCellHeight tall at the client's top.
        f32 cellWidth = client.width / (f32)columns;
        for (u32 k = 0; k < layout.cellCount; k++)
            layout.cells[k] = MakeRect(client.x + (f32)k * cellWidth, client.y, cellWidth,
                                       PortCellHeight);
    }

    // Below the port row: one line for the headers, then a gap.
    f32 top = client.y + PortCellHeight + lineHeight + Margin;
    // The lists run left to right with ListGap between them. With client.x at 0, baud rate spans 5
    // to 83, bits 93 to 148, parity 158 to 218 and stop bits 228 to 308.
    f32 x = client.x + Margin;
    for (u32 list = 0; list < ComMenuListCount; list++)
    {
        const ComMenuListInfo *info = &ComMenuLists[list];
        layout.rowCounts[list] = info->rows;
        layout.lists[list] = MakeRect(x, top, info->width, (f32)info->rows * lineHeight);
        x = layout.lists[list].x + layout.lists[list].width + ListGap;
    }

    layout.connect = MakeRect(client.x + client.width - ConnectWidth - Margin,
                              client.y + client.height - ConnectHeight - Margin, ConnectWidth,
                              ConnectHeight);
    return layout;
}

Rect GetComMenuRow(const ComMenuLayout *layout, u32 list, u32 row, f32 lineHeight)
{
    // Each row is one line high, stacked down from the list's top; hit tests and drawing both use
    // this, so they cover the same pixels.
    Rect r = layout->lists[list];
    return MakeRect(r.x, r.y + (f32)row * lineHeight, r.width, lineHeight);
}

// [SECTION] Settings rows

static b32 IsPendingRow(const ComSettings *settings, u32 list, u32 row)
{
    // A row is the setting's value, except for data bits, where row 0 means one bit, so 8 bits is
    // row 7. Any list past parity is treated as stop bits.
    switch (list)
    {
    case ComMenuListBaudRate: return settings->baudRate == row;
    case ComMenuListDataBits: return settings->dataBits == row + 1;
    case ComMenuListParity: return settings->parity == row;
    default: return settings->stopBits == row;
    }
}

static void ChooseRow(ComSettings *settings, u32 list, u32 row)
{
    switch (list)
    {
    case ComMenuListBaudRate: settings->baudRate = row; break;
    case ComMenuListDataBits: settings->dataBits = (u8)(row + 1); break;
    case ComMenuListParity: settings->parity = row; break;
    default: settings->stopBits = row; break;
    }
}

// `buffer` holds the data-bits digit; the other lists' labels are the settings' names.
static const char *GetRowLabel(u32 list, u32 row, char buffer[4])
{
    switch (list)
    {
    case ComMenuListBaudRate: return GetBaudRateString(row);
    // The mask keeps the digit between 1 and 8, so one character and its NUL fit the 3-byte limit.
    case ComMenuListDataBits: snprintf(buffer, 3, "%d", (int)(row & 7) + 1); return buffer;
    case ComMenuListParity: return GetParityString(row);
    default: return GetStopBitsString(row);
    }
}

// [SECTION] Opening, closing and centring

void ToggleComMenu(Window *menu)
{
    if (!menu)
        return;
    // Closing keeps the pending choice. Opening refreshes the port list and then throws away any
    // unapplied choice by copying the open port and its settings again.
    if (menu->open)
    {
        menu->open = 0;
        return;
    }
    menu->open = 1;
    RefreshComPortList();
    GlobalAppState->pendingPort = GlobalAppState->openPort;
}

void CenterComMenu(Window *menu, i32 screenWidth, i32 screenHeight)
{
    if (!menu)
        return;
    // Halves the screen size in integers first: a screen 1281 wide and a menu 400 wide give x =
    // 640 - 200 = 440.
    menu->rect.x = (f32)(screenWidth / 2) - menu->rect.width / 2;
    menu->rect.y = (f32)(screenHeight / 2) - menu->rect.height / 2;
}

// [SECTION] Update

static void ApplyListClicks(const AppInput *input, const ComMenuLayout *layout, f32 lineHeight,
                            ComSettings *settings)
{
    // Every row of every list is tested, and each click writes that list's setting from the row's
    // index.
    for (u32 list = 0; list < ComMenuListCount; list++)
    {
        for (u32 row = 0; row < layout->rowCounts[list]; row++)
        {
            if (IsRectClicked(input, GetComMenuRow(layout, list, row, lineHeight)))
                ChooseRow(settings, list, row);
        }
    }
}

// Only where the press began counts, so a short slip off the cell still chooses it.
static void ApplyPortClicks(const AppInput *input, const ComMenuLayout *layout,
                            ComPort *pending)
{
    // Acts only in the frame the left button is released, and only if the mouse moved less than
    // PortClickDistance since the press.
    if (!IsKeyReleased(input, InputMouseLeft) || !(input->pressDistance[0] < PortClickDistance))
        return;
    for (u32 k = 0; k < layout->cellCount; k++)
    {
        // The loop does not stop, so when the press point lies in several cells the later cell
        // wins. Setting isOpen marks that a port is chosen, which Connect requires.
        if (IsInsideRect(input->pressPosition[0], layout->cells[k], 1))
        {
            pending->index = layout->cellPorts[k];
            pending->isOpen = 1;
        }
    }
}

void ComMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                   Window *window)
{
    (void)host;
    (void)manager;
    // Tested before the open check, so the menu key also opens a closed menu.
    if (IsKeyPressed(input, InputKeyMenu))
        ToggleComMenu(window);
    if (!window->open)
        return;

    AppState *state = GlobalAppState;
    f32 lineHeight = state->font.lineHeight;
    // Laid out twice. The first pass finds the stop-bits list's right edge and the baud-rate
    // list's bottom, and the window is sized to end Margin past them. After UpdateWindowRects, the
    // second pass places the cells and Connect in the new client area.
    ComMenuLayout layout = LayoutComMenu(state, window);
    Rect baudRates = layout.lists[ComMenuListBaudRate];
    Rect stopBits = layout.lists[ComMenuListStopBits];
    window->rect.width = stopBits.x + stopBits.width + Margin - window->rect.x;
    window->rect.height = baudRates.y + baudRates.height + Margin - window->rect.y;
    UpdateWindowRects(window);
    layout = LayoutComMenu(state, window);

    ComPort *pending = &state->pendingPort;
    ApplyListClicks(input, &layout, lineHeight, &pending->settings);
    ApplyPortClicks(input, &layout, pending);

    // Connecting to the open port with its own settings reopens it.
    if (pending->isOpen &&
        (IsRectClicked(input, layout.connect) || IsKeyReleased(input, InputKeyEnter)))
    {
        // The menu closes at once; openPort is left untouched here.
        OpenComPort(pending->index, pending->settings);
        window->open = 0;
    }
}

// [SECTION] Drawing

struct ButtonColors
{
    Color fill;
    Color text;
    Color border;
};

enum ButtonLook
{
    ButtonLookNormal,
    ButtonLookHover,
    ButtonLookPress,
    ButtonLookSelected,
    ButtonLookReady
};

// Turns a look into the configuration's fill, text and border colours; Normal and any other value
// get the plain button colours.
static ButtonColors GetButtonColors(const GlobalConfiguration *c, ButtonLook look)
{
    switch (look)
    {
    case ButtonLookHover: return {c->ButtonHover, c->ButtonHoverText, c->ButtonHoverBorder};
    case ButtonLookPress: return {c->ButtonPress, c->ButtonPressText, c->ButtonPressBorder};
    case ButtonLookSelected:
        return {c->ButtonSelected, c->ButtonSelectedText, c->ButtonSelectedBorder};
    case ButtonLookReady: return {c->ButtonReady, c->ButtonReadyText, c->ButtonReadyBorder};
    default: return {c->Button, c->ButtonText, c->ButtonBorder};
    }
}

static b32 IsRectHovered(const AppInput *input, Rect rect)
{
    return IsInsideRect(input->mousePosition, rect, 1);
}

// The left button held down on a press that began inside, with the mouse still inside.
static b32 IsRectPressed(const AppInput *input, Rect rect)
{
    // A press that began outside and slid in, or began inside and slid out, does not count as
    // pressed.
    return IsKeyHeld(input, InputMouseLeft) && IsRectHovered(input, rect) &&
           IsInsideRect(input->pressPosition[0], rect, 1);
}

// Press wins over the chosen state, and that over hover: the list rows and the port cells.
static ButtonLook GetChoiceLook(const AppInput *input, Rect rect, b32 chosen)
{
    if (IsRectPressed(input, rect))
        return ButtonLookPress;
    if (chosen)
        return ButtonLookSelected;
    return IsRectHovered(input, rect) ? ButtonLookHover : ButtonLookNormal;
}

// Example: a rect at x 10 that is 80 wide, with text 40 wide, gives x = 10 + 40 - 20 = 30.
static f32 CenteredTextX(const Font *font, Rect rect, const char *text)
{
    return rect.x + rect.width / 2 - MeasureCString(font, text).x / 2;
}

static void DrawLists(const AppInput *input, Renderer *renderer, const ComMenuLayout *layout,
                      const Font *font, const ComSettings *pending)
{
    const GlobalConfiguration *config = GlobalConfig;
    for (u32 list = 0; list < ComMenuListCount; list++)
    {
        Rect r = layout->lists[list];
        // The header goes on the line above the list's top, which LayoutComMenu left free.
        DrawCString(renderer, ComMenuLists[list].header, MakeVec2(r.x, r.y - font->descent),
                    config->Foreground, 1.0f);
        DrawRectangle(renderer, r, config->Foreground);
        for (u32 row = 0; row < layout->rowCounts[list]; row++)
        {
            // Centred across, top-aligned in the row; rows have no border.
            Rect rowRect = GetComMenuRow(layout, list, row, font->lineHeight);
            char digit[4] = {};
            const char *label = GetRowLabel(list, row, digit);
            ButtonColors colors = GetButtonColors(
                config, GetChoiceLook(input, rowRect, IsPendingRow(pending, list, row)));
            DrawRectangle(renderer, rowRect, colors.fill);
            DrawCString(renderer, label,
                        MakeVec2(CenteredTextX(font, rowRect, label), rowRect.y + font->ascent),
                        colors.text, 1.0f);
        }
    }
}

static void DrawPortCells(const AppInput *input, Renderer *renderer, const ComMenuLayout *layout,
                          const Font *font, const ComPort *pending)
{
    for (u32 k = 0; k < layout->cellCount; k++)
    {
        // Centred across, the baseline on the cell's middle.
        Rect cell = layout->cells[k];
        u32 port = layout->cellPorts[k];
        const char *label = GetComPortName(port);
        // Tests isOpen against exactly 1, the chosen flag, so the highlighted cell is the port
        // ApplyPortClicks picked.
        b32 chosen = pending->isOpen == 1 && pending->index == port;
        ButtonColors colors = GetButtonColors(GlobalConfig, GetChoiceLook(input, cell, chosen));
        DrawBorderedRectangle(renderer, cell, colors.fill, colors.border, 1.0f);
        DrawCString(renderer, label,
                    MakeVec2(CenteredTextX(font, cell, label), cell.y + cell.height / 2),
                    colors.text, 1.0f);
    }
}

// Grey while nothing is chosen; in the ready colours while connecting would change what is
// open.
static void DrawConnectButton(const AppInput *input, Renderer *renderer, Rect button,
                              const Font *font, const ComPort *pending, const ComPort *open)
{
    const GlobalConfiguration *config = GlobalConfig;
    ButtonColors colors;
    if (!pending->isOpen)
    {
        colors = {config->UiGray1, DisabledTextAndBorder, DisabledTextAndBorder};
    }
    else
    {
        // Ready when nothing is open yet, or when the pending port or its settings differ from the
        // open ones. The pressed and hover looks still take precedence over ready.
        b32 ready = !open->isOpen || ComSettingsDiffer(pending->settings, open->settings) ||
                    pending->index != open->index;
        ButtonLook look = ButtonLookNormal;
        if (IsRectPressed(input, button))
            look = ButtonLookPress;
        else if (IsRectHovered(input, button))
            look = ButtonLookHover;
        else if (ready)
            look = ButtonLookReady;
        colors = GetButtonColors(config, look);
    }
    DrawBorderedRectangle(renderer, button, colors.fill, colors.border, 1.0f);
    const char *text = "Connect";
    DrawCString(renderer, text,
                MakeVec2(CenteredTextX(font, button, text),
                         button.y + button.height / 2 + font->lineHeight / 2 - font->descent),
                colors.text, 1.0f);
}

void ComMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                   WindowManager *manager, Window *window)
{
    (void)host;
    (void)manager;
    AppState *state = GlobalAppState;
    const Font *font = &state->font;
    // Computed again from the window, so it matches the update's second pass as long as the window
    // is unchanged between the two calls.
    ComMenuLayout layout = LayoutComMenu(state, window);
    DrawLists(input, renderer, &layout, font, &state->pendingPort.settings);
    DrawPortCells(input, renderer, &layout, font, &state->pendingPort);
    DrawConnectButton(input, renderer, layout.connect, font, &state->pendingPort,
                      &state->openPort);
}
