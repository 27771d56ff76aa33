// The "COM Menu" without GL: the toggle, re-centring, the layout it sizes itself to, and the
// clicks and keys that choose a port and its settings and connect. Every frame goes
// through the window system, as the real frame runs the menu's update.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/com_menu.h"
#include "console/com_port.h"
#include "console/line_list.h"
#include "console_fixture.h"
#include "support/rect_compare.h"

namespace {

// The settings every test starts from, copied into the open port in SetUp; the list-row and
// reopening cases compare against it or against WithBaudRate of it.
const ComSettings StartSettings = {BaudRate115200, ParityNone, StopBitsOne, 8, 0, {0, 0}};

// The menu at (100, 100) with border 1 and line height 19. Once open it is 314 by 352:
//   client (101, 122, 312, 329); port cells from (101, 122), 35 high;
//   lists from y 181: baud rate x 106 (78 wide), data bits 194 (55), parity 259 (60),
//   stop bits 329 (80), rows 19 high; "Connect" (328, 421, 80, 25).
class ComMenu : public ConsoleTest
{
public:
    // Fixes the screen at 1280 by 720, the border at 1 and the line height at 19 so the geometry
    // in the comment above holds, then creates the menu closed at (100, 100, 400, 300).
    void SetUp() override
    {
        ConsoleTest::SetUp();
        host.platform.WindowWidth = 1280;
        host.platform.WindowHeight = 720;
        GlobalConfig->MenuBorderThickness = 1;
        state->font.lineHeight = 19;
        state->font.ascent = 15;
        state->font.descent = 4;
        // Gives the console a line list so that opening a port has one to clear; the reopening
        // test counts its lines afterwards.
        InitLineList(&state->lines, &state->arena, "");
        state->openPort.settings = StartSettings;
        manager = &state->windowManager;
        manager->arena = &state->arena;
        // The window list starts empty, so the menu created next is its one entry and each Frame
        // drives only ComMenuUpdate.
        ListInit(&manager->windows);
        menu = CreateWindow(manager, ComMenuWindowName, MakeRect(100, 100, 400, 300),
                            ComMenuUpdate, ComMenuRender, 0);
        ASSERT_NE(menu, nullptr);
        // Every test starts closed and opens through the menu key or ToggleComMenu; the 400 by 300
        // rect stays until a frame runs while open.
        menu->open = 0;
    }

    // One frame through the window system; the input is cleared afterwards.
    void Frame()
    {
        // Clearing the input stops a button state set for one frame from being seen again in the
        // next.
        UpdateWindows(&host.platform, &input, manager);
        input = AppInput{};
    }
    void MenuKey()
    {
        // From the toggle cases, the first field counts transitions and the second says whether
        // the button ended down; {1, 1} is a single press this frame.
        input.buttons[InputKeyMenu] = {1, 1, {}};
        Frame();
    }
    // The left button let go at `at` this frame, after a press at `from`.
    void Release(Vec2 from, Vec2 at)
    {
        input.pressPosition[0] = from;
        input.mousePosition = at;
        Vec2 moved = at - from;
        // The straight-line distance from press to release decides a port cell choice: (150, 130)
        // to (150, 140) gives 10, which chooses nothing, while a 9 pixel move still chooses.
        input.pressDistance[0] = sqrtf(moved.x * moved.x + moved.y * moved.y);
        // One transition ending up: the button was released this frame.
        input.buttons[InputMouseLeft] = {1, 0, {}};
        Frame();
    }
    // Press and release at the same point, so the distance is 0.
    void Click(f32 x, f32 y) { Release(MakeVec2(x, y), MakeVec2(x, y)); }
    void Enter()
    {
        input.buttons[InputKeyEnter] = {1, 0, {}};
        Frame();
    }
    // The menu sees a present port only at its next refresh, which happens when it opens.
    void Present(u32 index) { host.ports[index].exists = true; }
    // Opens through OpenComPort directly rather than the menu, then clears the host's call logs so
    // later assertions count only calls the menu makes; the ASSERT returns from this helper, not
    // from the test.
    void OpenPort(u32 index, ComSettings settings)
    {
        Present(index);
        OpenComPort(index, settings);
        ASSERT_EQ(state->openPort.isOpen, 1);
        host.openCalls.clear();
        host.closeCalls.clear();
    }

    WindowManager *manager = nullptr;
    Window *menu = nullptr;
    AppInput input = {};
};

// The arguments are in a different order from the struct's fields: data bits come second here but
// fourth in the struct.
ComSettings Settings(u32 baudRate, u8 dataBits, u32 parity, u32 stopBits)
{
    return ComSettings{baudRate, parity, stopBits, dataBits, 0, {0, 0}};
}

// Takes the settings by value, so StartSettings itself stays unchanged.
ComSettings WithBaudRate(ComSettings settings, u32 baudRate)
{
    settings.baudRate = baudRate;
    return settings;
}

// [SECTION] Opening and closing

TEST_F(ComMenu, MenuKeyTogglesOnceInAFrameItIsPressed)
{
    // The key toggles exactly when it went down during the frame: one transition ending down, or
    // two or more transitions; a held, released or untouched key leaves the menu as it was.
    const struct
    {
        const char *name;
        ButtonState key;
        bool toggles;
    } cases[] = {
        {"went down", {1, 1, {}}, true},
        {"pressed twice, ended up", {2, 0, {}}, true},
        {"three transitions, ended down", {3, 1, {}}, true},
        {"held from before", {0, 1, {}}, false},
        {"let go", {1, 0, {}}, false},
        {"untouched", {0, 0, {}}, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each key state is tried from closed and from open, since a toggle must flip either way.
        for (u8 wasOpen = 0; wasOpen <= 1; wasOpen++)
        {
            menu->open = wasOpen;
            input.buttons[InputKeyMenu] = c.key;
            Frame();
            EXPECT_EQ(menu->open, c.toggles ? !wasOpen : wasOpen) << "was open " << (int)wasOpen;
        }
    }
}

TEST_F(ComMenu, OpeningRefreshesThePortsAndCopiesTheOpenPortWhole)
{
    Present(2);
    Present(6);
    state->openPort.isOpen = 1;
    state->openPort.index = 6;
    // Every field differs from StartSettings, so copying only some of them would fail the memcmp
    // below.
    state->openPort.settings = {BaudRate9600, ParityOdd, StopBitsTwo, 7, 0x5A, {0, 0}};
    for (u8 i = 0; i < 8; i++)
        state->openPort.hostData[i] = (u8)(0xA0 + i);
    // Filling the pending port with 0xEE makes any byte the opening leaves unwritten show up in
    // the memcmp.
    memset(&state->pendingPort, 0xEE, sizeof(state->pendingPort));

    const struct
    {
        const char *name;
        void (*open)(ComMenu *test);
    } ways[] = {
        {"menu key", [](ComMenu *test) { test->MenuKey(); }},
        {"toggle", [](ComMenu *test) { ToggleComMenu(test->menu); }},
    };
    for (const auto &way : ways)
    {
        SCOPED_TRACE(way.name);
        menu->open = 0;
        // Resetting the count and availability table means each way's refresh is observed on its
        // own rather than passing on the previous way's results.
        state->portCount = 0;
        memset(state->portAvailable, 0, sizeof(state->portAvailable));
        way.open(this);
        EXPECT_EQ(menu->open, 1);
        EXPECT_EQ(memcmp(&state->pendingPort, &state->openPort, sizeof(ComPort)), 0);
        EXPECT_EQ(state->portCount, 2u);
        EXPECT_EQ(state->portAvailable[2], 1);
        EXPECT_STREQ(state->statusMessage.text, "Found 2 COM ports");

        // Closing refreshes nothing and keeps the choice until the next opening.
        host.ports[2].exists = false;
        // Set by hand so the next check can show that closing leaves the chosen index alone.
        state->pendingPort.index = 2;
        ToggleComMenu(menu);
        EXPECT_EQ(menu->open, 0);
        EXPECT_EQ(state->portCount, 2u);
        EXPECT_EQ(state->pendingPort.index, 2u);
        // Restored so the next way's refresh finds COM3 present again.
        host.ports[2].exists = true;
    }
}

TEST_F(ComMenu, WithoutAWindowToggleAndCentringDoNothing)
{
    ToggleComMenu(nullptr);
    CenterComMenu(nullptr, 800, 600);
    // An empty status text shows no refresh ran, since a refresh writes "Found ... COM ports".
    EXPECT_EQ(state->statusMessage.text[0], 0) << "no refresh";
}

TEST_F(ComMenu, CentringHalvesTheScreenAsAnIntegerAndTheWindowInFloats)
{
    const struct
    {
        i32 screenWidth, screenHeight;
        f32 width, height;
        Vec2 corner;
    } cases[] = {
        {1280, 720, 314, 352, {483, 184}},
        {801, 601, 314, 352, {243, 124}},      // 400 - 157, 300 - 176
        {801, 601, 315, 353, {242.5f, 123.5f}},
        {1, 1, 314, 352, {-157, -176}},
        {-3, -5, 10, 10, {-6, -7}},             // -3 / 2 is -1, towards zero
        {0, 0, 400, 300, {-200, -150}},
    };
    // The corner is the integer half of the screen minus the float half of the window: for 801 by
    // 601 and 315 by 353 that is 400 - 157.5 = 242.5 and 300 - 176.5 = 123.5.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.screenWidth << " by " << c.screenHeight);
        // Centring acts whether or not the menu is open and never changes the open flag.
        for (u8 open = 0; open <= 1; open++)
        {
            menu->open = open;
            // Starting from (7, 9) means any corner that matches must come from the centring.
            menu->rect = MakeRect(7, 9, c.width, c.height);
            CenterComMenu(menu, c.screenWidth, c.screenHeight);
            EXPECT_EQ(menu->rect, MakeRect(c.corner.x, c.corner.y, c.width, c.height));
            EXPECT_EQ(menu->open, open);
        }
    }
}

// [SECTION] Size and layout

TEST_F(ComMenu, WhileOpenItSizesItselfToItsContent)
{
    const struct
    {
        f32 lineHeight;
        i32 border;
        f32 width, height;
    } cases[] = {
        {19, 1, 314, 352},  // 313 + b by 22 + 45 + 15 L
        {16, 3, 316, 307},
        {0, 1, 314, 67},
    };
    // For line height 16 and border 3 the opened size is 313 + 3 = 316 wide and 22 + 45 + 15 * 16
    // = 307 high, and the client width is 316 - 2 * 3 = 310.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "line height " << c.lineHeight << ", border "
                                        << c.border);
        state->font.lineHeight = c.lineHeight;
        GlobalConfig->MenuBorderThickness = c.border;
        menu->rect = MakeRect(100, 100, 400, 300);
        menu->open = 0;
        // A frame while closed must leave the rect as set; only the opening frame resizes it.
        Frame();
        EXPECT_EQ(menu->rect, MakeRect(100, 100, 400, 300)) << "closed: left as it is";
        MenuKey();
        EXPECT_EQ(menu->rect, MakeRect(100, 100, c.width, c.height));
        EXPECT_EQ(menu->clientRect.width, c.width - 2 * c.border);
    }
}

TEST_F(ComMenu, ListsAndConnectSitBelowThePortRow)
{
    MenuKey();
    ComMenuLayout layout = LayoutComMenu(state, menu);
    // The lists hold 14, 8, 5 and 3 rows of 19 pixels, side by side from y 181.
    EXPECT_EQ(layout.lists[ComMenuListBaudRate], MakeRect(106, 181, 78, 14 * 19));
    EXPECT_EQ(layout.lists[ComMenuListDataBits], MakeRect(194, 181, 55, 8 * 19));
    EXPECT_EQ(layout.lists[ComMenuListParity], MakeRect(259, 181, 60, 5 * 19));
    EXPECT_EQ(layout.lists[ComMenuListStopBits], MakeRect(329, 181, 80, 3 * 19));
    // Row 13, the last baud rate row, starts at 181 + 13 * 19 = 428.
    EXPECT_EQ(GetComMenuRow(&layout, ComMenuListBaudRate, 13, 19), MakeRect(106, 428, 78, 19));
    EXPECT_EQ(layout.connect, MakeRect(328, 421, 80, 25));
}

// Which ports get a cell, and how wide the cells are: the row is split by the host's count,
// plus one while a port is open.
TEST_F(ComMenu, PortCellsComeFromTheLastRefresh)
{
    const struct
    {
        const char *name;
        std::vector<u32> listed;  // indices the host reported present
        u32 portCount;            // what the host said
        i32 openIndex;            // -1: none open
        std::vector<u32> ports;   // cells' port indices
        f32 cellWidth;
    } cases[] = {
        {"nothing present, none open", {}, 0, -1, {}, 0},
        {"COM3 and COM7, none open", {2, 6}, 2, -1, {2, 6}, 156},
        {"the open port the host no longer lists", {}, 0, 2, {2}, 312},
        {"the open port listed too: an empty cell width at the end", {2, 6}, 2, 2, {2, 6}, 104},
        {"the open port between listed ones", {0, 9}, 2, 4, {0, 4, 9}, 104},
        {"a count beyond 24: no narrower than 25 columns", {0}, 1000, -1, {0}, 312.0f / 25},
        {"a count that overflows with the open port", {1}, 0xFFFFFFFFu, 1, {1}, 312.0f / 25},
        {"a count below the listed: the cells still fit", {1, 2, 3}, 1, -1, {1, 2, 3}, 104},
        {"an open index beyond the table gets no cell", {1}, 1, 30, {1}, 156},
    };
    // The client is 312 wide and the divisor is the larger of the host's count and the listed
    // cells, plus one while a port is open, capped at 25: e.g. two listed with COM3 open gives 312
    // / 3 = 104, and an open index of 30 gets no cell yet still makes 312 / 2 = 156.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        memset(state->portAvailable, 0, sizeof(state->portAvailable));
        for (u32 index : c.listed)
            state->portAvailable[index] = 1;
        state->portAvailable[20] = 2;  // only an entry of 1 counts as present
        state->portCount = c.portCount;
        state->openPort.isOpen = c.openIndex >= 0;
        state->openPort.index = c.openIndex >= 0 ? (u32)c.openIndex : 0;
        menu->open = 1;  // without a refresh: the lists above are the last one's
        // A frame while open sizes the menu, so the cells are laid out against the 312 wide
        // client.
        Frame();

        ComMenuLayout layout = LayoutComMenu(state, menu);
        ASSERT_EQ(layout.cellCount, c.ports.size());
        for (u32 k = 0; k < layout.cellCount; k++)
        {
            EXPECT_EQ(layout.cellPorts[k], c.ports[k]) << k;
            // Cells are laid out left to right from the client's corner (101, 122), each 35 high.
            EXPECT_EQ(layout.cells[k], MakeRect(101 + k * c.cellWidth, 122, c.cellWidth, 35)) << k;
        }
    }
}

// Bad geometry from outside never trips the menu: it is clamped and sized as ever.
TEST_F(ComMenu, OffScreenAndTinyScreensStillLayOut)
{
    const struct
    {
        const char *name;
        i32 screenWidth, screenHeight;
        Rect rect;
        // Off the bottom right the corner becomes 1280 - 314 = 966 and 720 - 352 = 368; on a 1 by
        // 1 screen the same rule gives 1 - 314 = -313 and 1 - 352 = -351.
        Vec2 corner;
    } cases[] = {
        {"dragged off the top left", 1280, 720, {-500, -900, 314, 352}, {0, 0}},
        {"dragged off the bottom right", 1280, 720, {5000, 5000, 314, 352}, {966, 368}},
        // Larger than the screen: the corner ends negative, the top left off screen.
        {"a 1 by 1 screen", 1, 1, {100, 100, 400, 300}, {-313, -351}},
    };
    // One present port gives each opening's refresh a single cell to click.
    Present(2);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        host.platform.WindowWidth = c.screenWidth;
        host.platform.WindowHeight = c.screenHeight;
        menu->rect = c.rect;
        menu->open = 0;
        MenuKey();
        Frame();  // kept on the screen at its new size
        EXPECT_EQ(menu->rect, MakeRect(c.corner.x, c.corner.y, 314, 352));
        ComMenuLayout layout = LayoutComMenu(state, menu);
        ASSERT_EQ(layout.cellCount, 1u);
        // A click one pixel inside the cell proves the input hits the layout at the window's new
        // position.
        Click(layout.cells[0].x + 1, layout.cells[0].y + 1);
        EXPECT_EQ(state->pendingPort.isOpen, 1);
        // Cleared so the next case's click has to choose the port again.
        state->pendingPort.isOpen = 0;
    }
}

// [SECTION] Choosing

TEST_F(ComMenu, APortCellIsChosenByWhereThePressBeganAndAShortMove)
{
    // COM3 (101, 122, 156, 35), COM7 (257, 122, 156, 35): they share the edge x = 257.
    const struct
    {
        const char *name;
        Vec2 from, at;
        bool released;
        i32 chosen;  // -1: nothing
    } cases[] = {
        {"click on COM7", {335, 139}, {335, 139}, true, 6},
        {"released 12 pixels away, still in COM3", {150, 139}, {162, 139}, true, -1},
        {"released 9 pixels away", {150, 139}, {159, 139}, true, 2},
        {"released 10 pixels away", {150, 130}, {150, 140}, true, -1},
        {"released off the cell, close by", {250, 155}, {250, 162}, true, 2},
        {"pressed below the cells, released in one", {150, 160}, {150, 155}, true, -1},
        {"on the shared edge: the later cell", {257, 139}, {257, 139}, true, 6},
        {"on the row's top left corner", {101, 122}, {101, 122}, true, 2},
        {"still held", {150, 139}, {150, 139}, false, -1},
    };
    // A cell is chosen when the press began inside it, edges included, and the release came less
    // than 10 pixels away, wherever it lands; a press outside every cell chooses nothing.
    Present(2);
    Present(6);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        menu->open = 0;
        MenuKey();
        // No port is open, so the pending copy made on opening starts with nothing chosen.
        ASSERT_EQ(state->pendingPort.isOpen, 0);
        if (c.released)
        {
            Release(c.from, c.at);
        }
        else
        {
            input.pressPosition[0] = c.from;
            input.mousePosition = c.at;
            // No transition, ending down: the button is still held, so no release happens and
            // nothing is chosen.
            input.buttons[InputMouseLeft] = {0, 1, {}};
            Frame();
        }
        EXPECT_EQ(state->pendingPort.isOpen, c.chosen >= 0 ? 1 : 0);
        EXPECT_EQ(state->pendingPort.index, c.chosen >= 0 ? (u32)c.chosen : 0u);
        EXPECT_EQ(menu->open, 1);
        // Choosing a port never opens it; that takes Enter or the Connect button.
        EXPECT_TRUE(host.openCalls.empty());
    }
}

TEST_F(ComMenu, AListRowIsChosenByAPressAndReleaseInsideIt)
{
    const struct
    {
        const char *name;
        Vec2 from, at;
        ComSettings settings;
    } cases[] = {
        {"\"9600\"", {145, 304}, {145, 304}, WithBaudRate(StartSettings, BaudRate9600)},
        {"\"110\", on the row's left edge", {106, 181}, {106, 181}, WithBaudRate(StartSettings, 0)},
        {"\"256000\"", {183, 446}, {183, 446}, WithBaudRate(StartSettings, BaudRate256000)},
        {"data bits \"7\"", {220, 300}, {220, 300}, Settings(BaudRate115200, 7, ParityNone, 0)},
        {"\"Mark\"", {280, 245}, {280, 245}, Settings(BaudRate115200, 8, ParityMark, 0)},
        {"\"1.5\"", {360, 210}, {360, 210}, Settings(BaudRate115200, 8, 0, StopBitsOneAndHalf)},
        {"released outside the row", {145, 304}, {145, 320}, StartSettings},
        {"pressed outside, released inside", {145, 320}, {145, 304}, StartSettings},
        {"between two lists", {189, 200}, {189, 200}, StartSettings},
        {"below the stop bits", {360, 240}, {360, 240}, StartSettings},
    };
    // Rows are 19 high from y 181, so y 304 falls in row (304 - 181) / 19 = 6 of the baud rate
    // list, and y 240 lies below the stop bits list, which ends at 181 + 57 = 238.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        menu->open = 0;
        MenuKey();
        Release(c.from, c.at);
        const ComSettings &pending = state->pendingPort.settings;
        EXPECT_EQ(pending.baudRate, c.settings.baudRate);
        EXPECT_EQ(pending.dataBits, c.settings.dataBits);
        EXPECT_EQ(pending.parity, c.settings.parity);
        EXPECT_EQ(pending.stopBits, c.settings.stopBits);
        EXPECT_EQ(state->pendingPort.isOpen, 0) << "a setting chooses no port";
    }
}

// [SECTION] Connecting

// What sets Connect off once a port is chosen: Enter let go, or a click on the button.
TEST_F(ComMenu, ConnectByEnterOrAClickOnTheButton)
{
    // Enter connects when it ended the frame up after at least one transition; a click connects
    // only when both the press and the release fall inside Connect, whose bottom right corner (328
    // + 80, 421 + 25) = (408, 446) still counts.
    const struct
    {
        const char *name;
        ButtonState enter;
        Vec2 from, at;  // the left button released this frame; (0, 0) both: untouched
        bool connects;
    } cases[] = {
        {"Enter let go", {1, 0, {}}, {}, {}, true},
        {"Enter down and up in the frame", {2, 0, {}}, {}, {}, true},
        {"Enter going down", {1, 1, {}}, {}, {}, false},
        {"Enter held", {0, 1, {}}, {}, {}, false},
        {"a click on Connect", {}, {360, 430}, {360, 430}, true},
        {"on its bottom right corner", {}, {408, 446}, {408, 446}, true},
        {"pressed on it, released off it", {}, {360, 430}, {360, 450}, false},
        {"pressed off it, released on it", {}, {360, 450}, {360, 430}, false},
    };
    Present(2);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset each case, since a connecting case leaves the port open and the next opening would
        // copy it as already chosen.
        state->openPort = ComPort{};
        state->openPort.settings = StartSettings;
        menu->open = 0;
        MenuKey();
        // (150, 139) lies inside COM3's cell, which spans x 101 to 257.
        Click(150, 139);  // COM3
        ASSERT_EQ(state->pendingPort.isOpen, 1);
        host.openCalls.clear();

        input.buttons[InputKeyEnter] = c.enter;
        // Either point set means a mouse release this frame; otherwise only the Enter state is fed
        // through a plain frame.
        if (c.from != Vec2{} || c.at != Vec2{})
            Release(c.from, c.at);
        else
            Frame();
        EXPECT_EQ(host.openCalls.size(), c.connects ? 1u : 0u);
        EXPECT_EQ(menu->open, c.connects ? 0 : 1);
        EXPECT_EQ(state->openPort.isOpen, c.connects ? 1 : 0);
    }
}

TEST_F(ComMenu, NothingChosenNothingConnects)
{
    Present(2);
    Present(6);
    MenuKey();
    // With nothing chosen, neither Enter nor a click on Connect at (360, 430) opens anything, and
    // the menu stays open.
    Enter();
    Click(360, 430);
    EXPECT_TRUE(host.openCalls.empty());
    EXPECT_EQ(menu->open, 1);

    // A choice does not connect while the menu is closed, Enter or not.
    Click(150, 139);
    MenuKey();
    ASSERT_EQ(menu->open, 0);
    // The menu is closed, so this Enter reaches no connect even though a port was chosen.
    Enter();
    EXPECT_TRUE(host.openCalls.empty());
}

TEST_F(ComMenu, PickingAPortThenEnterOpensItAndClosesTheMenu)
{
    Present(2);
    Present(6);
    MenuKey();
    Click(335, 139);  // COM7
    Enter();
    ASSERT_EQ(host.openCalls.size(), 1u);
    EXPECT_EQ(host.openCalls[0].index, 6u);
    // The settings are StartSettings because opening copied them from the open port and no row was
    // clicked.
    EXPECT_TRUE(ComSettingsEqual(&host.openCalls[0].settings, &StartSettings));
    EXPECT_TRUE(host.closeCalls.empty());
    EXPECT_EQ(menu->open, 0);
    EXPECT_EQ(state->openPort.isOpen, 1);
    EXPECT_EQ(state->openPort.index, 6u);
    // The message names the port one-based: index 6 is "COM7".
    EXPECT_STREQ(state->statusMessage.text, "COM7 Opened Successfully");
    EXPECT_EQ(state->pendingPort.index, 6u) << "the choice stays until the next opening";
}

TEST_F(ComMenu, AnotherBaudRateReopensTheOpenPort)
{
    OpenPort(2, StartSettings);
    AddLineFromCString(&state->lines, "received");
    MenuKey();
    EXPECT_EQ(state->pendingPort.isOpen, 1) << "the open port starts chosen";
    EXPECT_EQ(state->pendingPort.index, 2u);
    EXPECT_EQ(state->pendingPort.settings.baudRate, (u32)BaudRate115200);

    // The baud rate row at y 304, which the list-row cases map to 9600.
    Click(145, 304);  // "9600"
    Enter();
    // The open port is closed before it is opened again with the new baud rate.
    ASSERT_EQ(host.closeCalls.size(), 1u);
    EXPECT_EQ(host.closeCalls[0], 2u);
    ASSERT_EQ(host.openCalls.size(), 1u);
    EXPECT_EQ(host.openCalls[0].index, 2u);
    ComSettings reopened = WithBaudRate(StartSettings, BaudRate9600);
    EXPECT_TRUE(ComSettingsEqual(&host.openCalls[0].settings, &reopened));
    EXPECT_EQ(state->openPort.settings.baudRate, (u32)BaudRate9600);
    EXPECT_EQ(state->lines.list.count, 1u) << "opening clears the console";
    EXPECT_EQ(menu->open, 0);
}

TEST_F(ComMenu, TheSameChoiceReopensThePort)
{
    OpenPort(2, StartSettings);
    MenuKey();
    // A click on Connect with the choice unchanged still closes and reopens COM3.
    Click(360, 430);
    EXPECT_EQ(host.closeCalls.size(), 1u);
    ASSERT_EQ(host.openCalls.size(), 1u);
    EXPECT_EQ(host.openCalls[0].index, 2u);
    EXPECT_EQ(menu->open, 0);
}

// The list is the last refresh's: a port unplugged since keeps its cell, and choosing it
// gets the host's refusal as a message.
TEST_F(ComMenu, APortThatVanishedWhileListedFailsToOpenWithAMessage)
{
    Present(2);
    MenuKey();
    host.ports[2].exists = false;
    // A frame while open does no refresh, so the cell for the unplugged port stays.
    Frame();
    ASSERT_EQ(LayoutComMenu(state, menu).cellCount, 1u);
    // The single cell spans the whole 312 wide row, so x 200 is inside it.
    Click(200, 139);
    Enter();
    ASSERT_EQ(host.openCalls.size(), 1u);
    EXPECT_EQ(state->openPort.isOpen, 0);
    EXPECT_EQ(state->statusMessage.kind, StatusMessageKindFailure);
    // Index 2 is named "COM3" in the failure message, as in the success message.
    EXPECT_STREQ(state->statusMessage.text, "Couldn't open COM3 port.");
    EXPECT_EQ(menu->open, 0) << "a failed open closes the menu too";
}

}  // namespace
