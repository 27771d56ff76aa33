// app_main.cpp: the six exports and the library's four module variables.
//
// Every export but App_GetVersion first binds the module variables from its arguments,
// because a freshly loaded (or reloaded) library starts with them null.

#include <GL/glew.h>
#include <string.h>

#include "app/app_interface.h"
#include "app/app_state.h"
#include "app/arena_index.h"
#include "app/com_menu.h"
#include "app/frame_commands.h"
#include "app/frame_draw.h"
#include "app/frame_scrolling.h"
#include "app/line_time_tooltip.h"
#include "app/serial_frame.h"
#include "app/state_layout.h"
#include "app/view.h"
#include "console/com_port.h"
#include "console/line_list.h"
#include "console/regex_list.h"

#define AppExport extern "C" __attribute__((visibility("default")))

PlatformServices *GlobalPlatform;
AppMemory *GlobalMemory;
AppState *GlobalAppState;
GlobalConfiguration *GlobalConfig;

// [SECTION] Module variables

static b32 StorageHoldsAppState(const AppMemory *memory)
{
    return memory && memory->permanentStorage &&
           (u64)memory->permanentStorageSize >= (u64)sizeof(AppState) + MinimumHeapSize;
}

// A state some other build laid out would be misread field by field: say so and touch
// nothing. The host checks the same before it loads a rebuilt library, so only a host
// that does not check meets this.
static b32 StateHasThisLayout(const AppState *state)
{
    if (SameStateLayout(&state->layout))
        return 1;
    PlatformDebugPrintf("This Quillbarn.so lays out its state in %u bytes (layout %08x%08x), but "
                        "the state it was handed has %u bytes (layout %08x%08x): it runs "
                        "nothing on it. Restart to run this library.",
                        AppStateLayout.stateSize, AppStateLayout.hashHigh, AppStateLayout.hashLow,
                        state->layout.stateSize, state->layout.hashHigh, state->layout.hashLow);
    return 0;
}

enum LayoutCheck : u32
{
    LayoutUnchecked = 0,  // App_Initialize, which lays the state out
    LayoutChecked = 1
};

// Binds the four module variables. Storage too small for the AppState, or a state of
// another layout, leaves the state and configuration unbound, which makes every export a
// no-op.
static b32 BindModuleVariables(PlatformServices *platform, AppMemory *memory,
                               LayoutCheck check = LayoutChecked)
{
    GlobalPlatform = platform;
    GlobalMemory = memory;
    GlobalAppState = 0;
    GlobalConfig = 0;
    if (!StorageHoldsAppState(memory))
        return 0;
    AppState *state = (AppState *)memory->permanentStorage;
    if (check == LayoutChecked && !StateHasThisLayout(state))
        return 0;
    GlobalAppState = state;
    GlobalConfig = &GlobalAppState->configuration;
    return 1;
}

// [SECTION] Windows

// Right of centre at first: the frame centres the menu when the host reports a resize.
// A window the arena has no room for is left out; everything that looks one up copes.
static void CreateWindows(PlatformServices *platform, WindowManager *manager)
{
    Rect menuRect = MakeRect((f32)platform->WindowWidth / 2 - 50,
                             (f32)platform->WindowHeight / 2 - 150, 400, 300);
    Window *menu =
        CreateWindow(manager, ComMenuWindowName, menuRect, ComMenuUpdate, ComMenuRender, 0);
    if (menu)
        menu->open = 0;

    Window *tooltip = CreateWindow(manager, ContextMenuWindowName, MakeRect(0, 0, 100, 100),
                                   ContextMenuUpdate, ContextMenuRender, 0);
    if (tooltip)
    {
        tooltip->titleHeight = 0;
        tooltip->open = 1;
    }
}

static void StoreCallbacks(WindowManager *manager, const char *name,
                           WindowUpdateCallback *update, WindowRenderCallback *render)
{
    Window *window = FindWindow(manager, name);
    if (!window)
        return;
    window->userValue = 0;
    window->update = update;
    window->render = render;
}

// The callbacks are the only addresses of this image's code kept in the storage, and the
// host unloads the image they pointed into right after the reload.
static void StoreWindowCallbacks(WindowManager *manager)
{
    StoreCallbacks(manager, ComMenuWindowName, ComMenuUpdate, ComMenuRender);
    StoreCallbacks(manager, ContextMenuWindowName, ContextMenuUpdate, ContextMenuRender);
}

// [SECTION] Start-up

// The GPU resources of the state; the frame buffer just made is still bound for the check.
static void LoadGpuResources(AppState *state)
{
    state->simpleShader = LoadShader("Resources/Shaders/simple-vertex.glsl",
                                     "Resources/Shaders/simple-fragment.glsl");
    state->outlineShader = LoadShader("Resources/Shaders/outline-vertex.glsl",
                                      "Resources/Shaders/outline-fragment.glsl");
    state->buttonIcon3 = LoadTexture("Resources/Sprites/buttonIcon3.png", 0, 1);
    state->scrollBarEndcap = LoadTexture("Resources/Sprites/scrollBarEndcap.png", 0, 0);
    state->font = LoadFont("Resources/Fonts/consola.ttf", (f32)state->configuration.FontSize,
                           1024, 1024, 32, 96);
    state->overlayTexture = CreateTexture(0, 2048, 2048, 0, 1);
    state->overlayFrameBuffer = CreateFrameBuffer(&state->overlayTexture);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        PlatformDebugPrint("FrameBuffer incomplete!");
}

void RunStartupSteps(PlatformServices *platform, AppMemory *memory, StartupContext context)
{
    AppState *state = GlobalAppState;
    b32 withGL = context == StartupWithGL;

    memset(state, 0, sizeof(*state));
    state->layout = AppStateLayout;
    ArenaInitHeap(&state->arena, (u8 *)memory->permanentStorage + sizeof(AppState),
                  memory->permanentStorageSize - (u32)sizeof(AppState));
    GiveArenaIndex(&state->arena, AllocateArenaIndex(&state->arena));
    LoadGlobalConfiguration(platform, &state->configuration, &state->arena);
    if (withGL)
    {
        InitView(&state->view);
        InitRenderer(platform, &state->renderer);
        InitWindowManager(&state->windowManager, &state->arena);
    }

    InitRegexList(&state->regexList, &state->arena);
    LoadRegexFile(&state->regexList, "Resources/Configuration/RegularExpressions.rgx",
                  &state->arena);

    if (withGL)
    {
        CreateWindows(platform, &state->windowManager);  // in the manager made above
        LoadGpuResources(state);
        ForgetRenderState(&state->renderer);  // making the resources bound them
    }

    InitLineList(&state->lines, &state->arena, "");

    // No port is open yet; these are the settings Ctrl+1 to Ctrl+9 open with.
    state->openPort.settings.baudRate = BaudRate115200;
    state->openPort.settings.parity = ParityNone;
    state->openPort.settings.stopBits = StopBitsOne;
    state->openPort.settings.dataBits = 8;

    RefreshComPortList();
}

// [SECTION] Exports

AppExport Version App_GetVersion(u8 *flag)
{
    if (flag)
        *flag = 0;
    Version version = {AppVersionMajor, AppVersionMinor, AppVersionPatch};
    return version;
}

AppExport void App_Initialize(PlatformServices *platform, AppMemory *memory)
{
    b32 usable = BindModuleVariables(platform, memory, LayoutUnchecked);
    PlatformDebugPrint("Initializing Game...");
    if (!usable)
    {
        PlatformDebugPrintf("Permanent storage of %u bytes cannot hold the application state "
                            "(%u bytes) and a heap of %u bytes; nothing will run.",
                            memory ? memory->permanentStorageSize : 0u, (u32)sizeof(AppState),
                            (u32)MinimumHeapSize);
        return;
    }

    RunStartupSteps(platform, memory, StartupWithGL);

    PlatformDebugPrint("Initialization Done!");
}

AppExport void App_Reloaded(PlatformServices *platform, AppMemory *memory)
{
    if (!BindModuleVariables(platform, memory))
        return;
    RenewArenaIndex(&GlobalAppState->arena);
    // Measured by older code: the next pass measures every line and text again.
    RebuildLineIndex(GlobalAppState);
    ForgetLineMeasures(GlobalAppState);
    PostStatusMessage("App_Reloaded", StatusMessageKindInfo, "App Reloaded");
    StoreWindowCallbacks(&GlobalAppState->windowManager);
    // Compiled expressions point into the old image's code: forget them, they are
    // compiled again on their next test.
    DropCompiledRegexes(&GlobalAppState->regexList);
    // The renderer's record of the context came through with the state; the new code
    // trusts none of it.
    ForgetRenderState(&GlobalAppState->renderer);
}

// One frame, its steps in their order. Each works on what the earlier ones left: a port
// opened by Ctrl+digit is first read in the next frame, a selection moved by the mouse is
// copied by Ctrl+C only in a later one.
void RunFrameSteps(PlatformServices *platform, AppInput *input, AppOutput *output,
                   LinesLayoutFunction *layoutLines)
{
    AppState *state = GlobalAppState;
    View *view = &state->view;
    WindowManager *windows = &state->windowManager;
    const GlobalConfiguration *config = &state->configuration;

    BuildWindowTitle(state, output);
    LayoutViewWith(input, view, 1, layoutLines);
    Window *comMenu = FindWindow(windows, ComMenuWindowName);
    Window *tooltip = FindWindow(windows, ContextMenuWindowName);
    FindWindowUnderMouse(view, windows, tooltip, input->mousePosition);
    Color selectionColor, caretColor;
    AnimateFrameColors(config, platform->SecondsSinceStart, &selectionColor, &caretColor);
    // Step 6: the line-time tooltip.
    FillLineTimeTooltip(state, input, tooltip);
    ReceiveFromComPort(state);
    TransmitToComPort(state, input);
    if (platform->WindowResized)
        CenterComMenu(comMenu, platform->WindowWidth, platform->WindowHeight);
    ToggleComMenuByShortcut(input, comMenu);
    CopyOrClearByShortcut(input);
    ReloadConfigurationByShortcut(state, platform, input);
    SelectAllByShortcut(state, input);
    OpenPortByShortcut(state, input, comMenu);
    LayoutViewWith(input, view, 0, layoutLines);
    ScrollByArrowsAndWheels(view, input);
    ScrollByFollowAndNavigationKeys(view, input);
    TestSelectionByShortcut(state, input);
    HandleTopBarButtons(state, input, comMenu);
    HandleClearButton(state, input);
    SaveSelectionToFile(state, platform, input);
    DragScrollbarOrSelect(state, input);
    ToggleMarkByGutterClick(state, input);
    ToggleMarkByShortcut(state, input);
    UpdateWindows(platform, input, windows);
    UpdateScroll(view);
    LayoutViewWith(input, view, 0, layoutLines);
    FollowTheEnd(view);
    SetTextCursor(view, config, output);
    // Step 30: draw, ending with the windows.
    DrawFrame(state, input, selectionColor, caretColor);
}

AppExport void App_Update(PlatformServices *platform, AppMemory *memory, AppInput *input,
                          AppOutput *output)
{
    if (!BindModuleVariables(platform, memory))
        return;
    RunFrameSteps(platform, input, output, LayoutLines);
}

AppExport void App_GetSoundSamples(PlatformServices *platform, AppMemory *memory,
                                   void *soundRequest)
{
    (void)soundRequest;
    BindModuleVariables(platform, memory);
}

AppExport void App_Closing(PlatformServices *platform, AppMemory *memory)
{
    b32 usable = BindModuleVariables(platform, memory);
    PlatformDebugPrint("Application closing!");
    if (!usable)
        return;
    // The compiled expressions and the prefilter live on the C heap with their only
    // pointers in the storage, which the host is about to release; so does the line index.
    FreeRegexList(&GlobalAppState->regexList);
    ReleaseLineIndex(GlobalAppState);
    ReleaseArenaIndex(&GlobalAppState->arena);
}
