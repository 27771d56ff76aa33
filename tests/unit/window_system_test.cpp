// The window system without GL: derived rectangles, creation and look-up, dragging, the
// close box, keeping windows on the screen and the update callbacks.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/window_system.h"
#include "console_fixture.h"
#include "support/rect_compare.h"

namespace {

// Drives the window manager without a renderer. Each test creates windows in the app arena, feeds
// one AppInput per frame through UpdateWindows, and checks the rectangles, the open and drag state
// and the callback calls it leaves. Windows stay in creation order, and that order decides both
// which window the mouse finds and which window a title-bar press drags, so the earlier created
// window wins where windows overlap. A frame keeps windows on the 800 by 600 screen and derives
// their rectangles before the update callbacks run, then derives the rectangles again after them.
// A callback's move therefore shows up clamped only on the next frame.
const Color Background = 0xFF101010;
const Color Border = 0xFF202020;
const Color TitleBar = 0xFF303030;

// The manager as InitWindowManager leaves it, but without the close picture (no GL here).
class Windows : public ConsoleTest
{
protected:
    // Sets only the manager's arena and an empty list, with a 1-pixel border and distinct colours,
    // so creation can be checked against the configuration.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        manager = &state->windowManager;
        manager->arena = &state->arena;
        ListInit(&manager->windows);
        GlobalConfig->MenuBorderThickness = 1;
        GlobalConfig->WindowBackground = Background;
        GlobalConfig->WindowBorder = Border;
        GlobalConfig->WindowTitleBar = TitleBar;
        host.platform.WindowWidth = 800;
        host.platform.WindowHeight = 600;
    }

    Window *Create(const char *name, Rect rect)
    {
        // No callbacks and a user value of 0. A failed creation is reported, but the null is still
        // returned.
        Window *window = CreateWindow(manager, name, rect, nullptr, nullptr, 0);
        EXPECT_NE(window, nullptr);
        return window;
    }

    // One frame with the left button as given; the input is cleared afterwards.
    void Frame()
    {
        UpdateWindows(&host.platform, &input, manager);
        // Because the input is cleared, a frame with nothing set is a frame with the button up and
        // no transition.
        input = AppInput{};
    }
    void Mouse(f32 x, f32 y) { input.mousePosition = MakeVec2(x, y); }
    void Press(f32 x, f32 y)
    {
        Mouse(x, y);
        input.pressPosition[0] = MakeVec2(x, y);
        // As used here, {1, 1} is a press within the frame, {0, 1} a held button and {1, 0} a
        // release; the close-box cases also use {2, 0} and {0, 0}.
        input.buttons[InputMouseLeft] = {1, 1, {}};
    }
    void Hold(f32 x, f32 y)
    {
        Mouse(x, y);
        input.buttons[InputMouseLeft] = {0, 1, {}};
    }

    // The top left corner, the part that dragging and clamping move.
    static Vec2 Corner(const Window *window) { return MakeVec2(window->rect.x, window->rect.y); }

    WindowManager *manager = nullptr;
    AppInput input = {};
};

// [SECTION] Rectangles

TEST_F(Windows, DerivedRectangles)
{
    const struct
    {
        const char *name;
        Rect rect;
        f32 titleHeight;
        i32 border;
        // The title bar is the top titleHeight pixels, and the client lies inside the border below
        // it, so 313 x 200 with border 1 gives 311 x (200 - 22 - 1). The close box is titleHeight
        // - 10 square, 5 pixels in from the top and right: 100 + 313 - 5 - 12 = 396. Nothing is
        // clamped, so a zero title or a wide border gives negative sizes.
        Rect title, client, closeBox;
    } cases[] = {
        {"title 22, border 1", {100, 100, 313, 200}, 22, 1,
         {100, 100, 313, 22}, {101, 122, 311, 177}, {396, 105, 12, 12}},
        {"border 3", {100, 100, 313, 200}, 22, 3,
         {100, 100, 313, 22}, {103, 122, 307, 175}, {396, 105, 12, 12}},
        {"no title bar: the close box holds no point", {0, 0, 100, 100}, 0, 1,
         {0, 0, 100, 0}, {1, 0, 98, 99}, {105, 5, -10, -10}},
        {"border wider than the window: an empty client", {10, 10, 20, 30}, 22, 50,
         {10, 10, 20, 22}, {60, 32, -80, -42}, {13, 15, 12, 12}},
        {"negative size", {50, 50, -40, -10}, 22, 1,
         {50, 50, -40, 22}, {51, 72, -42, -33}, {-7, 55, 12, 12}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        GlobalConfig->MenuBorderThickness = c.border;
        Window *window = Create("W", c.rect);
        window->titleHeight = c.titleHeight;
        // titleHeight is changed after creation, so the rectangles must be derived again.
        UpdateWindowRects(window);
        EXPECT_EQ(window->titleRect, c.title) << "title";
        EXPECT_EQ(window->clientRect, c.client) << "client";
        EXPECT_EQ(GetWindowCloseBox(window), c.closeBox) << "close box";
    }
}

// [SECTION] Creation and look-up

TEST_F(Windows, CreationFillsEveryField)
{
    int userThing = 0;
    // Capture-free lambdas convert to the plain function pointer types the window stores.
    WindowUpdateCallback *update = [](PlatformServices *, AppInput *, WindowManager *, Window *) {};
    WindowRenderCallback *render = [](PlatformServices *, AppInput *, Renderer *, WindowManager *,
                                      Window *) {};
    Window *first = Create("first", MakeRect(1, 2, 3, 4));
    Window *window = CreateWindow(manager, "COM Menu", MakeRect(100, 100, 313, 200), update, render,
                                  (uintptr_t)&userThing);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(manager->windows.count, 2u);
    EXPECT_EQ(manager->windows.first, &first->node);
    EXPECT_EQ(manager->windows.last, &window->node) << "appended in creation order";
    EXPECT_STREQ(window->name, "COM Menu");
    EXPECT_EQ(window->active, 1);
    EXPECT_EQ(window->open, 1);
    EXPECT_EQ(window->draggable, 1);
    // 22 is the title height that the derived rectangles of the other tests assume.
    EXPECT_EQ(window->titleHeight, 22.0f);
    EXPECT_EQ(window->backgroundColor, Background);
    EXPECT_EQ(window->borderColor, Border);
    EXPECT_EQ(window->titleBarColor, TitleBar);
    EXPECT_EQ(window->userValue, (uintptr_t)&userThing);
    EXPECT_EQ(window->update, update);
    EXPECT_EQ(window->render, render);
    EXPECT_EQ(window->rect, MakeRect(100, 100, 313, 200)) << "rect";
    EXPECT_EQ(window->clientRect, MakeRect(101, 122, 311, 177)) << "client";
}

TEST_F(Windows, ALongNameKeepsItsFirst63Bytes)
{
    std::string name;
    for (int i = 0; i < 70; i++)
        name += (char)('A' + i % 26);
    // The arena hands out old bytes: make sure the name's tail is zeroed, not left over.
    // The block the window will get is filled first: the arena hands out again the block
    // it has just taken back.
    void *old = ArenaAlloc(&state->arena, sizeof(Window));
    ASSERT_NE(old, nullptr);
    memset(old, 'x', sizeof(Window));
    ArenaFree(&state->arena, old);
    Window *window = Create(name.c_str(), MakeRect(0, 0, 10, 10));
    // Shows that the window reused the filled block, so the zero check below tests the name copy
    // and not fresh memory.
    ASSERT_EQ((void *)window, old);
    EXPECT_EQ(std::string(window->name), name.substr(0, 63));
    // Every byte from 63 to the end of the name buffer must be zero.
    for (size_t i = 63; i < sizeof(window->name); i++)
        EXPECT_EQ(window->name[i], 0) << "byte " << i;
    EXPECT_EQ(FindWindow(manager, name.c_str()), nullptr) << "the full name was never stored";
    EXPECT_EQ(FindWindow(manager, name.substr(0, 63).c_str()), window);
}

TEST_F(Windows, FindWindowMatchesWholeNamesExactly)
{
    Window *menu = Create("COM Menu", MakeRect(0, 0, 10, 10));
    Window *tooltip = Create("Context Menu", MakeRect(0, 0, 10, 10));
    // Same name as `menu` but created later, so the look-up must stop at the first match.
    Window *twin = Create("COM Menu", MakeRect(0, 0, 10, 10));
    (void)twin;
    const struct
    {
        const char *name;
        Window *found;
    } cases[] = {
        {"COM Menu", menu},  // the first of two with that name
        {"Context Menu", tooltip},
        {"com menu", nullptr},
        {"COM", nullptr},
        {"COM Menu ", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    // Matching is case-sensitive and whole: a prefix, a trailing space, an empty name and a null
    // all find nothing.
    for (const auto &c : cases)
        EXPECT_EQ(FindWindow(manager, c.name), c.found) << (c.name ? c.name : "(null)");
}

TEST_F(Windows, AFullArenaGetsNoWindowAndKeepsItsBytes)
{
    // An arena just past the AppState, so that one allocation can leave less than a window's
    // worth.
    Restart((u32)sizeof(AppState) + 256);
    manager = &state->windowManager;
    manager->arena = &state->arena;
    ListInit(&manager->windows);
    ASSERT_NE(ArenaAlloc(&state->arena, 256 - 8 - sizeof(Window)), nullptr);
    ASSERT_LT(state->arena.size - state->arena.used, sizeof(Window));
    MemoryArena arenaBefore = state->arena;
    // Copies of the arena's header and of every byte it manages, so the checks can show the failed
    // creation wrote nothing.
    std::vector<u8> heapBefore(state->arena.base, state->arena.base + state->arena.size);

    EXPECT_EQ(CreateWindow(manager, "COM Menu", MakeRect(0, 0, 10, 10), nullptr, nullptr, 0),
              nullptr);
    EXPECT_EQ(manager->windows.count, 0u);
    EXPECT_EQ(manager->windows.first, nullptr);
    EXPECT_EQ(memcmp(&arenaBefore, &state->arena, sizeof(MemoryArena)), 0);
    EXPECT_EQ(memcmp(heapBefore.data(), state->arena.base, heapBefore.size()), 0);
    EXPECT_EQ(FindWindow(manager, "COM Menu"), nullptr);
    // A frame with an empty list must run without touching anything.
    Frame();  // nothing to update
}

TEST_F(Windows, UnderTheMouseIsTheFirstCreatedOpenWindow)
{
    Window *below = Create("below", MakeRect(100, 100, 200, 100));
    Window *above = Create("above", MakeRect(150, 150, 200, 100));  // drawn on top of `below`
    const struct
    {
        const char *name;
        Vec2 mouse;
        u8 belowOpen, belowActive;
        // found is the first created window that is open, active and holds the point, edges
        // included. (100, 100) and (300, 200) are corners of `below`, and 99.5 is half a pixel
        // left of it.
        Window *found;
    } cases[] = {
        {"overlap: the first created", {200, 175}, 1, 1, below},
        {"overlap, the first closed", {200, 175}, 0, 1, above},
        {"overlap, the first inactive", {200, 175}, 1, 0, above},
        {"only the second", {340, 240}, 1, 1, above},
        {"top left corner, edges included", {100, 100}, 1, 1, below},
        {"bottom right corner", {300, 200}, 1, 1, below},
        {"just outside", {99.5f, 120}, 1, 1, nullptr},
        {"outside both", {10, 10}, 1, 1, nullptr},
    };
    for (const auto &c : cases)
    {
        // Each case sets `below` again, while `above` stays open and active until the last check.
        below->open = c.belowOpen;
        below->active = c.belowActive;
        EXPECT_EQ(GetWindowUnderMouse(manager, c.mouse), c.found) << c.name;
    }
    below->open = 1;
    below->active = 1;
    above->open = 0;
    EXPECT_EQ(GetWindowUnderMouse(manager, MakeVec2(340, 240)), nullptr) << "closed";
}

// [SECTION] Close box

TEST_F(Windows, TheCloseBoxClosesOnAShortClickInside)
{
    // The close box of this window is (396, 105, 12, 12): x 396 to 408, y 105 to 117.
    const struct
    {
        const char *name;
        ButtonState left;
        Vec2 press, release;
        f32 distance;
        // The box closes only on a release this frame, with both the press and the release inside
        // it and a short press distance. A distance of 3 closes the window; 10 and 11 do not.
        bool staysOpen;
    } cases[] = {
        {"released 3 pixels from the press", {1, 0, {}}, {396, 110}, {399, 110}, 3, false},
        {"released 11 pixels away, still inside", {1, 0, {}}, {396, 110}, {407, 110}, 11, true},
        {"moved away and back: the distance counts", {1, 0, {}}, {400, 110}, {400, 110}, 10, true},
        {"released outside the box", {1, 0, {}}, {405, 110}, {409, 110}, 4, true},
        {"pressed outside, released inside", {1, 0, {}}, {394, 110}, {397, 110}, 3, true},
        {"corners count as inside", {1, 0, {}}, {408, 117}, {396, 105}, 0, false},
        {"down and up within the frame", {2, 0, {}}, {400, 110}, {400, 110}, 0, false},
        {"still held", {0, 1, {}}, {400, 110}, {400, 110}, 0, true},
        {"pressed this frame", {1, 1, {}}, {400, 110}, {400, 110}, 0, true},
        {"up without a transition", {0, 0, {}}, {400, 110}, {400, 110}, 0, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Window *window = Create("W", MakeRect(100, 100, 313, 200));
        // Cleared so no earlier drag carries into the case.
        manager->dragging = 0;
        input.buttons[InputMouseLeft] = c.left;
        input.pressPosition[0] = c.press;
        input.mousePosition = c.release;
        input.pressDistance[0] = c.distance;
        Frame();
        EXPECT_EQ(window->open, c.staysOpen ? 1 : 0);
        // Leaves the next case's new window as the only active one.
        window->active = 0;  // out of the next case's way
    }
}

TEST_F(Windows, AWindowWithoutTitleBarHasNoCloseBox)
{
    Window *window = Create("Context Menu", MakeRect(100, 100, 100, 100));
    // A zero title bar gives a close box with a negative size, which holds no point.
    window->titleHeight = 0;
    // Wherever a short click lands in or near the top right corner, the window stays.
    for (f32 y = 95; y <= 115; y += 1)
        for (f32 x = 185; x <= 215; x += 1)
        {
            // A short click, pressed and released at the same point: the kind that closes a window
            // with a title bar.
            input.buttons[InputMouseLeft] = {1, 0, {}};
            input.pressPosition[0] = MakeVec2(x, y);
            Mouse(x, y);
            Frame();
            ASSERT_EQ(window->open, 1) << x << ", " << y;
        }
}

// [SECTION] Dragging

TEST_F(Windows, ADragFollowsTheMouseFromTheSecondFrame)
{
    Window *window = Create("W", MakeRect(100, 100, 313, 200));
    const struct
    {
        const char *step;
        char button;  // p pressed, h held, r released
        Vec2 mouse;
        Vec2 corner;
        // The corner stays put on the press frame and then sits at the mouse minus the press
        // offset, (150, 110) - (100, 100) = (50, 10).
        u8 dragging;
    } frames[] = {
        {"press in the title bar: only the offset is kept", 'p', {150, 110}, {100, 100}, 1},
        {"held: follows", 'h', {200, 150}, {150, 140}, 1},
        {"held: follows again", 'h', {260, 130}, {210, 120}, 1},
        {"held past the top left: kept on the screen", 'h', {10, 5}, {0, 0}, 1},
        {"held", 'h', {300, 300}, {250, 290}, 1},
        {"released: stays where it was", 'r', {400, 400}, {250, 290}, 0},
        {"held without a drag: stays", 'h', {500, 500}, {250, 290}, 0},
        {"press in the client area: no drag", 'p', {300, 350}, {250, 290}, 0},
        {"held", 'h', {350, 400}, {250, 290}, 0},
    };
    for (const auto &f : frames)
    {
        SCOPED_TRACE(f.step);
        if (f.button == 'p')
            Press(f.mouse.x, f.mouse.y);
        else if (f.button == 'h')
            Hold(f.mouse.x, f.mouse.y);
        else
        {
            Mouse(f.mouse.x, f.mouse.y);
            // A release: one transition, ending up.
            input.buttons[InputMouseLeft] = {1, 0, {}};
        }
        Frame();
        EXPECT_EQ(Corner(window), f.corner);
        EXPECT_EQ(manager->dragging, f.dragging);
        // The title rect is derived again every frame, so it moves with the corner.
        EXPECT_EQ(window->titleRect, MakeRect(f.corner.x, f.corner.y, 313, 22)) << "title follows";
    }
    // The client-area press started no drag, so the offset is still the one from the first press.
    EXPECT_EQ(manager->dragOffset, MakeVec2(50, 10));
}

TEST_F(Windows, WhereTitleBarsOverlapTheFirstCreatedIsDragged)
{
    Window *first = Create("first", MakeRect(100, 100, 200, 100));
    Window *second = Create("second", MakeRect(150, 90, 200, 100));  // drawn on top
    Window *third = Create("third", MakeRect(400, 300, 200, 100));
    // A window that cannot be dragged, so pressing its title bar must not start a drag.
    third->draggable = 0;

    // (200, 105) lies in both the title bar of `first` (y 100 to 122) and that of `second` (y 90
    // to 112).
    Press(200, 105);  // in both title bars
    Frame();
    EXPECT_EQ(manager->dragIndex, 0);
    Hold(210, 125);
    Frame();
    // (210, 125) minus the offset (100, 5) puts first at (110, 120).
    EXPECT_EQ(Corner(first), MakeVec2(110, 120));
    EXPECT_EQ(Corner(second), MakeVec2(150, 90)) << "the later window cannot take the drag";
    Frame();  // released

    // (330, 95) is past first's right edge at 300 and above its top at 100, so only second's bar
    // holds it.
    Press(330, 95);  // only in the second's title bar
    Frame();
    EXPECT_EQ(manager->dragIndex, 1);
    Hold(340, 100);
    Frame();
    // The offset (330 - 150, 95 - 90) = (180, 5) puts second at (340 - 180, 100 - 5).
    EXPECT_EQ(Corner(second), MakeVec2(160, 95));
    EXPECT_EQ(Corner(first), MakeVec2(110, 120));
    Frame();
    EXPECT_EQ(manager->dragIndex, 1) << "kept after the drag ends";
    EXPECT_EQ(manager->dragging, 0);

    Press(450, 305);  // a window that does not drag
    Frame();
    Hold(470, 320);
    Frame();
    EXPECT_EQ(manager->dragging, 0);
    EXPECT_EQ(Corner(third), MakeVec2(400, 300));
}

// [SECTION] On the screen

TEST_F(Windows, KeptOnTheScreenLeftAndTopFirst)
{
    // The screen is 800 by 600.
    const struct
    {
        const char *name;
        Rect rect;
        // The right and bottom edges are fixed after the left and top. A window wider than the
        // 800-pixel screen therefore ends with its left edge at 800 - 900 = -100. A negative size
        // reaches past neither edge and is left alone, and 800 - 1e30 rounds to -1e30.
        Vec2 corner;
    } cases[] = {
        {"left of the screen", {-20, 50, 300, 200}, {0, 50}},
        {"wider than the screen", {0, 0, 900, 200}, {-100, 0}},
        {"wider and left of it", {-20, 0, 900, 200}, {-100, 0}},
        {"past the bottom right", {700, 500, 300, 200}, {500, 400}},
        {"larger both ways, above and left", {-20, -30, 900, 700}, {-100, -100}},
        {"exactly the screen", {0, 0, 800, 600}, {0, 0}},
        {"negative size", {790, 590, -50, -50}, {790, 590}},
        {"enormous", {10, 10, 1e30f, 1e30f}, {-1e30f, -1e30f}},
    };
    for (const auto &c : cases)
    {
        Window *window = Create(c.name, c.rect);
        window->open = 0;  // closed windows are kept on the screen as well
        Frame();
        EXPECT_EQ(window->rect, MakeRect(c.corner.x, c.corner.y, c.rect.width, c.rect.height))
            << c.name;
        // Leaves only the next case's window active.
        window->active = 0;
    }
}

// [SECTION] Update callbacks

struct UpdateCall
{
    Window *window;
    WindowManager *manager;
    PlatformServices *host;
    AppInput *input;
    // Copied at the time of the call, since the window's rectangles change later in the frame.
    Rect titleRect;
};
// Shared by both callbacks and cleared by each test that uses them.
std::vector<UpdateCall> UpdateCalls;

void RecordUpdate(PlatformServices *host, AppInput *input, WindowManager *manager, Window *window)
{
    UpdateCalls.push_back({window, manager, host, input, window->titleRect});
}

// Moves its window off the screen and makes it larger, once.
void MoveOffScreen(PlatformServices *host, AppInput *input, WindowManager *manager, Window *window)
{
    RecordUpdate(host, input, manager, window);
    // Only the first recorded call moves the window, so the second frame does not undo the clamp.
    if (UpdateCalls.size() == 1)
    {
        window->rect = MakeRect(-50, -60, 400, 300);
    }
}

TEST_F(Windows, UpdateCallbacksRunForEveryActiveWindowInOrder)
{
    UpdateCalls.clear();
    Window *open = CreateWindow(manager, "open", MakeRect(-10, 20, 100, 100), RecordUpdate,
                                nullptr, 0);
    Window *closed = CreateWindow(manager, "closed", MakeRect(30, 40, 100, 100), RecordUpdate,
                                  nullptr, 0);
    Window *inactive = CreateWindow(manager, "inactive", MakeRect(0, 0, 100, 100), RecordUpdate,
                                    nullptr, 0);
    Create("no callback", MakeRect(0, 0, 100, 100));
    // `closed` is still called back: the calls depend on the active flag, not on open.
    closed->open = 0;
    inactive->active = 0;

    AppInput *given = &input;
    Frame();
    // The inactive window and the one without a callback are skipped, and the calls follow
    // creation order.
    ASSERT_EQ(UpdateCalls.size(), 2u);
    EXPECT_EQ(UpdateCalls[0].window, open);
    EXPECT_EQ(UpdateCalls[1].window, closed);
    for (const UpdateCall &call : UpdateCalls)
    {
        EXPECT_EQ(call.manager, manager);
        EXPECT_EQ(call.host, &host.platform);
        EXPECT_EQ(call.input, given);
    }
    // The open window was created at x -10; it was clamped to 0 before its callback saw the title
    // rect.
    EXPECT_EQ(UpdateCalls[0].titleRect, MakeRect(0, 20, 100, 22)) << "on screen before the call";
}

TEST_F(Windows, WhatACallbackMovesIsClampedOnlyNextFrame)
{
    UpdateCalls.clear();
    Window *window = CreateWindow(manager, "mover", MakeRect(100, 100, 100, 100), MoveOffScreen,
                                  nullptr, 0);
    Frame();
    // For the rest of that frame the rect stays as the callback set it, and the derived rectangles
    // are recomputed from it: the client is (-49, -38, 398, 300 - 22 - 1).
    EXPECT_EQ(window->rect, MakeRect(-50, -60, 400, 300)) << "as the callback left it";
    EXPECT_EQ(window->titleRect, MakeRect(-50, -60, 400, 22)) << "title rect recomputed";
    EXPECT_EQ(window->clientRect, MakeRect(-49, -38, 398, 277)) << "client rect recomputed";
    Frame();
    // 400 x 300 fits the screen, so the next frame only moves the corner to (0, 0).
    EXPECT_EQ(window->rect, MakeRect(0, 0, 400, 300)) << "clamped by the next frame";
}

}  // namespace
