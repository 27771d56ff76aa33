// The window system with a real renderer: the two windows start-up makes, and every open
// window's frame checked by pixels.
#include <limits>
#include <string>
#include <vector>

#include "app/com_menu.h"
#include "app/line_time_tooltip.h"
#include "app/window_system.h"
#include "gl_fixture.h"
#include "support/rect_compare.h"

extern "C" AppReloadedFunction App_Reloaded;
extern "C" AppUpdateFunction App_Update;

namespace {

const Pixel Black = MakePixel(0xFF000000);

// [SECTION] Start-up

using WindowStartUp = StartedRenderer;

TEST_F(WindowStartUp, MakesTheComMenuClosedAndTheTooltipOpen)
{
    WindowManager *manager = &state->windowManager;
    EXPECT_EQ(manager->arena, &state->arena);
    EXPECT_EQ(manager->dragging, 0);
    EXPECT_EQ(manager->dragIndex, 0);
    EXPECT_EQ(manager->closeTexture.width, 12);
    EXPECT_EQ(manager->closeTexture.height, 12);
    ASSERT_EQ(manager->windows.count, 2u);

    // 1280 by 720: right of centre, by 50 rather than half the menu's width.
    Window *menu = (Window *)manager->windows.first;
    EXPECT_EQ(FindWindow(manager, "COM Menu"), menu);
    EXPECT_EQ(menu->rect, MakeRect(590, 210, 400, 300));
    EXPECT_EQ(menu->open, 0);
    EXPECT_EQ(menu->active, 1);
    EXPECT_EQ(menu->titleHeight, 22.0f);
    EXPECT_EQ(menu->update, &ComMenuUpdate);
    EXPECT_EQ(menu->render, &ComMenuRender);
    EXPECT_EQ(menu->userValue, 0u);

    Window *tooltip = (Window *)menu->node.next;
    EXPECT_EQ(FindWindow(manager, "Context Menu"), tooltip);
    EXPECT_EQ(tooltip->rect, MakeRect(0, 0, 100, 100));
    EXPECT_EQ(tooltip->open, 1);
    EXPECT_EQ(tooltip->titleHeight, 0.0f);
    EXPECT_EQ(tooltip->update, &ContextMenuUpdate);
    EXPECT_EQ(tooltip->render, &ContextMenuRender);
    EXPECT_EQ(tooltip->userValue, 0u);
}

// The steps' order shows in what they leave: the close picture is made after the renderer's
// textures and before the sprites, and the windows come from the heap after the expressions
// and before the console's first line.
TEST_F(WindowStartUp, WindowsArePreparedInTheirPlaceAmongTheSteps)
{
    WindowManager *manager = &state->windowManager;
    EXPECT_GT(manager->closeTexture.id, renderer->circleTexture.id);
    EXPECT_GT(manager->closeTexture.id, renderer->gradientTexture.id);
    EXPECT_LT(manager->closeTexture.id, state->buttonIcon3.id);

    ASSERT_NE(state->regexList.list.last, nullptr) << "the default expressions";
    u8 *lastExpression = (u8 *)state->regexList.list.last;
    u8 *firstLine = (u8 *)state->lines.list.first;
    for (ListNode *node = manager->windows.first; node; node = node->next)
    {
        EXPECT_GT((u8 *)node, lastExpression);
        EXPECT_LT((u8 *)node, firstLine);
    }
}

using WindowStartUpHost = GLHostTest;

// Expressions that take the whole heap leave no room for the windows: start-up, the reload
// and the frame go on without them.
TEST_F(WindowStartUpHost, AHeapFilledBeforeTheWindowsLeavesThemOut)
{
    FakeHostFree(&host);
    FakeHostInit(&host, (u32)sizeof(AppState) + MinimumHeapSize);
    host.fileRoot = QB_RUN_DIR;
    std::string expressions;
    for (int i = 0; i < 2000; i++)
        expressions += "R" + std::to_string(i) + ": x\n";
    host.files["Resources/Configuration/RegularExpressions.rgx"] = expressions;
    host.ports[0].exists = true;

    App_Initialize(&host.platform, &host.memory);
    AppState *state = GlobalAppState;
    ASSERT_NE(state, nullptr);
    EXPECT_LT(state->arena.size - state->arena.used, (u32)sizeof(Window));
    EXPECT_EQ(state->windowManager.windows.count, 0u);
    EXPECT_EQ(FindWindow(&state->windowManager, "COM Menu"), nullptr);
    EXPECT_TRUE(FakeHostHasDebugLine(&host, "Initialization Done!"));

    AppInput input = {};
    AppOutput output = {};
    state->openPort.isOpen = 1;  // the transmit step asks whether the menu is open
    input.buttons[InputKeyEnter] = {1, 1, {}};
    App_Update(&host.platform, &host.memory, &input, &output);
    App_Reloaded(&host.platform, &host.memory);
    App_Update(&host.platform, &host.memory, &input, &output);
    EXPECT_EQ(host.ports[0].written, "\n\n") << "no menu counts as a closed one";
    EXPECT_EQ(state->windowManager.windows.count, 0u);
    FreeRegexList(&state->regexList);
}

// [SECTION] Drawing

const Color Gray1 = 0xFF203040;     // background, top
const Color Gray2 = 0xFF405060;     // background, bottom
const Color Gray3 = 0xFF7A2A10;     // title bar
const Color Gray4 = 0xFF10A020;     // separator
const Color LightGray = 0xFFE0D0C0; // border

// Fixed colours, and the two start-up windows out of the way: each test makes its own.
class WindowDrawing : public StartedRenderer
{
protected:
    void SetUp() override
    {
        StartedRenderer::SetUp();
        manager = &state->windowManager;
        ListFreeAll(&manager->windows, &state->arena);
        GlobalConfig->UiGray1 = Gray1;
        GlobalConfig->UiGray2 = Gray2;
        GlobalConfig->UiGray3 = Gray3;
        GlobalConfig->UiGray4 = Gray4;
        GlobalConfig->UiLightGray1 = LightGray;
        GlobalConfig->MenuBorderThickness = 1;
    }

    Window *Create(Rect rect, WindowRenderCallback *render = nullptr, uintptr_t userValue = 0)
    {
        Window *window = CreateWindow(manager, "W", rect, nullptr, render, userValue);
        EXPECT_NE(window, nullptr);
        return window;
    }

    void Draw()
    {
        BeginFrame(&state->simpleShader);
        RenderWindows(&host.platform, &input, renderer, manager);
    }

    WindowManager *manager = nullptr;
    AppInput input = {};
};

bool Near(Pixel actual, Color expected, int tolerance = 3)
{
    return PixelNear(actual, MakePixel(expected), tolerance);
}

TEST_F(WindowDrawing, FrameTitleBarSeparatorAndBorders)
{
    const struct
    {
        i32 border;
    } cases[] = {{1}, {3}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "border " << c.border);
        ListFreeAll(&manager->windows, &state->arena);
        GlobalConfig->MenuBorderThickness = c.border;
        const int b = c.border;
        // (20, 30, 200, 120): x 20 to 219, y 30 to 149; the title bar rows 30 to 51.
        Create(MakeRect(20, 30, 200, 120));
        Draw();

        for (int i = 0; i < b; i++)
        {
            EXPECT_EQ(At(100, 30 + i), MakePixel(LightGray)) << "top strip";
            EXPECT_EQ(At(20 + i, 100), MakePixel(LightGray)) << "left strip";
            EXPECT_EQ(At(100, 149 - i), MakePixel(LightGray)) << "bottom strip";
            EXPECT_EQ(At(219 - i, 100), MakePixel(LightGray)) << "right strip";
            EXPECT_EQ(At(100, 51 - i), MakePixel(Gray4)) << "separator";
        }
        EXPECT_EQ(At(100, 30 + b), MakePixel(Gray3)) << "title bar";
        EXPECT_EQ(At(100, 51 - b), MakePixel(Gray3)) << "title bar's last row";
        EXPECT_EQ(At(20 + b, 40), MakePixel(Gray3));
        EXPECT_EQ(At(20, 40), MakePixel(LightGray)) << "the borders lie over the title bar";
        EXPECT_EQ(At(20, 51), MakePixel(LightGray)) << "and over the separator";
        EXPECT_TRUE(Near(At(100, 149 - b), Gray2, 6)) << At(100, 149 - b) << " background bottom";
        Pixel below = At(20 + b, 52);
        EXPECT_NE(below, MakePixel(Gray4));
        EXPECT_NE(below, MakePixel(LightGray));
        // Nothing outside the window.
        EXPECT_EQ(At(19, 100), Black);
        EXPECT_EQ(At(220, 100), Black);
        EXPECT_EQ(At(100, 29), Black);
        EXPECT_EQ(At(100, 150), Black);
    }
}

TEST_F(WindowDrawing, CloseBoxDarkensWhileTheMouseIsOnIt)
{
    // Close box (203, 35, 12, 12); its picture is a light grey cross on transparent.
    Create(MakeRect(20, 30, 200, 120));
    const struct
    {
        const char *name;
        Vec2 mouse;
        Color cross;
    } cases[] = {
        {"mouse away", {100, 100}, 0xFFD8D8D8},
        {"mouse in the box", {209, 41}, 0xFF6C6C6C},
        {"on its top left corner", {203, 35}, 0xFF6C6C6C},
        {"on its bottom right corner", {215, 47}, 0xFF6C6C6C},
        {"just right of it", {215.5f, 47}, 0xFFD8D8D8},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        input.mousePosition = c.mouse;
        Draw();
        EXPECT_TRUE(Near(At(209, 41), c.cross)) << At(209, 41);
        EXPECT_EQ(At(203, 35), MakePixel(Gray3)) << "transparent corner of the picture";
        EXPECT_EQ(At(202, 41), MakePixel(Gray3));
    }
}

TEST_F(WindowDrawing, WithoutTitleBarOnlyTheSeparatorShowsAboveTheWindow)
{
    // (60, 100, 100, 50), title height 0: the 1-pixel strip is row 99, above the window.
    Window *window = Create(MakeRect(60, 100, 100, 50));
    window->titleHeight = 0;
    input.mousePosition = MakeVec2(150, 105);  // where a close box would be
    Draw();
    for (int x = 60; x < 160; x += 11)
        EXPECT_EQ(At(x, 99), MakePixel(Gray4)) << x;
    EXPECT_EQ(At(159, 99), MakePixel(Gray4));
    EXPECT_EQ(At(59, 99), Black);
    EXPECT_EQ(At(160, 99), Black);
    EXPECT_EQ(At(100, 98), Black);
    EXPECT_EQ(At(100, 100), MakePixel(LightGray)) << "top border";
    EXPECT_TRUE(Near(At(100, 101), Gray1, 6)) << At(100, 101) << " background top";
    // No close box: the top right corner is background like the rest of its row.
    for (int y = 101; y < 115; y++)
        EXPECT_EQ(At(150, y), At(70, y)) << y;
}

TEST_F(WindowDrawing, ColoursComeFromTheConfigurationAtEveryDraw)
{
    Window *window = Create(MakeRect(20, 30, 200, 120));
    window->titleBarColor = 0xFFFF0000;
    window->backgroundColor = 0xFF00FF00;
    window->borderColor = 0xFF0000FF;
    Draw();
    EXPECT_EQ(window->titleBarColor, Gray3);
    EXPECT_EQ(window->backgroundColor, Gray1);
    EXPECT_EQ(window->borderColor, LightGray);
    EXPECT_EQ(At(100, 40), MakePixel(Gray3));
    EXPECT_EQ(At(20, 100), MakePixel(LightGray));

    GlobalConfig->UiGray3 = 0xFF336699;  // as a Ctrl+R reload would change it
    Draw();
    EXPECT_EQ(At(100, 40), MakePixel(0xFF336699));
}

struct RenderCall
{
    Window *window;
    PlatformServices *host;
    AppInput *input;
    Renderer *renderer;
    WindowManager *manager;
};
std::vector<RenderCall> RenderCalls;

// Fills the client area with the colour in the user value.
void FillClient(PlatformServices *host, AppInput *input, Renderer *renderer,
                WindowManager *manager, Window *window)
{
    RenderCalls.push_back({window, host, input, renderer, manager});
    DrawRectangle(renderer, window->clientRect, (Color)window->userValue);
}

TEST_F(WindowDrawing, OpenWindowsInCreationOrderEachThenItsContent)
{
    RenderCalls.clear();
    Window *first = Create(MakeRect(20, 30, 150, 100), FillClient, 0xFFAA0000);
    Window *second = Create(MakeRect(100, 60, 150, 100), FillClient, 0xFF00AA00);
    Window *closed = Create(MakeRect(200, 10, 100, 100), FillClient, 0xFF0000AA);
    closed->open = 0;
    first->active = 0;  // drawing does not ask
    Draw();

    ASSERT_EQ(RenderCalls.size(), 2u);
    EXPECT_EQ(RenderCalls[0].window, first);
    EXPECT_EQ(RenderCalls[1].window, second);
    for (const RenderCall &call : RenderCalls)
    {
        EXPECT_EQ(call.host, &host.platform);
        EXPECT_EQ(call.input, &input);
        EXPECT_EQ(call.renderer, renderer);
        EXPECT_EQ(call.manager, manager);
    }
    EXPECT_EQ(At(50, 100), MakePixel(0xFFAA0000)) << "the first's content";
    EXPECT_EQ(At(150, 100), MakePixel(0xFF00AA00)) << "the second lies on top where they overlap";
    EXPECT_EQ(At(100, 100), MakePixel(LightGray)) << "the second's left border over the first";
    EXPECT_EQ(At(20, 100), MakePixel(LightGray)) << "the content stays inside the borders";
    EXPECT_EQ(At(280, 100), Black) << "the closed window is not drawn";
    // The later window is drawn on top, yet the mouse finds the earlier one.
    EXPECT_EQ(GetWindowUnderMouse(manager, MakeVec2(150, 100)), second) << "the first is inactive";
    first->active = 1;
    EXPECT_EQ(GetWindowUnderMouse(manager, MakeVec2(150, 100)), first);
}

// Sizes nothing in the system makes still update and draw without a fault: the rectangles
// come out empty or mirrored, never a crash.
TEST_F(WindowDrawing, OddSizesUpdateAndDrawWithoutFault)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const struct
    {
        Rect rect;
        f32 titleHeight;
        i32 border;
    } cases[] = {
        {{50, 50, -40, -30}, 22, 1},   {{0, 0, 1e30f, 1e30f}, 22, 1},
        {{10, 10, 100, 100}, -22, 1},  {{10, 10, 100, 100}, 5, 1},
        {{10, 10, 100, 100}, 1e9f, 1}, {{10, 10, 100, 100}, 22, -5},
        {{10, 10, 100, 100}, 22, 1000000}, {{nan, nan, nan, nan}, nan, 1},
    };
    for (const auto &c : cases)
    {
        GlobalConfig->MenuBorderThickness = c.border;
        ListFreeAll(&manager->windows, &state->arena);
        Window *window = Create(c.rect);
        window->titleHeight = c.titleHeight;
        input.mousePosition = MakeVec2(60, 20);
        input.pressPosition[0] = input.mousePosition;
        input.buttons[InputMouseLeft] = {1, 0, {}};
        UpdateWindows(&host.platform, &input, manager);
        Draw();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.rect.width << " " << c.titleHeight;
    }
}

}  // namespace
