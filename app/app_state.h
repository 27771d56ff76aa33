// app_state.h: the application state at the start of the host's permanent storage.
//
// Everything that lasts lives here, so a reload of the library keeps it: the arena and
// every record built from it. App_Initialize zeroes the record and builds it field by
// field; nothing else of the library keeps state between calls but the four module
// variables (GlobalPlatform, GlobalMemory, GlobalAppState, GlobalConfig). The two things
// outside the storage are derived and on the C heap: the heap's index, built from the
// arena's headers and reached from the arena record (arena_index.h), and the line index,
// built from the lines and reached from lineIndex (line_index.h). A field added, removed,
// moved or retyped here or in a record it holds or points to changes the layout signature
// (app/state_layout.h): list it in app/state_layout.cpp, or the build fails.
#pragma once

#include "app/app_interface.h"
#include "app/line_index.h"
#include "app/view.h"
#include "app/window_system.h"
#include "console/global_config.h"
#include "console/host_records.h"
#include "console/line_list.h"
#include "console/platform.h"
#include "console/regex_list.h"
#include "console/status_log.h"
#include "foundation/arena.h"
#include "render/renderer.h"

struct AppState
{
    StateLayoutSignature layout;         // first, where every build finds it (state_layout.h)
    MemoryArena arena;
    Renderer renderer;
    WindowManager windowManager;         // the "COM Menu" and the "Context Menu"
    GlobalConfiguration configuration;
    Shader simpleShader;
    Shader outlineShader;
    Texture buttonIcon3;
    Texture scrollBarEndcap;
    Font font;
    FrameBuffer overlayFrameBuffer;
    Texture overlayTexture;
    LineList lines;
    LineIndex lineIndex;                 // derived from the lines, on the C heap (line_index.h)
    ComPort pendingPort;                 // the COM Menu's choice
    ComPort openPort;                    // the host's answer, kept whole; the current settings
    u32 portCount;
    u8 portAvailable[MaxComPorts];       // 1: the port of that index was present at the last refresh
    View view;
    TextPosition selectionStart;         // anchor
    TextPosition selectionEnd;           // moving end
    i32 ledCountdown;                    // frames until the light histories shift again
    u8 receiveLedBits;                   // receive activity history, bit 7 newest
    u8 transmitLedBits;                  // transmit activity history, bit 7 newest
    StatusMessage statusMessage;
    RegexList regexList;
    u32 counter;                         // lines that matched the generic-count expression
    b32 consoleFull;                     // a received byte found no room (said so): every later
                                         // one is dropped too, until ClearConsole
};

extern AppState *GlobalAppState;

// The least heap worth starting with; smaller storage leaves the library idle.
enum { MinimumHeapSize = 64 * 1024 };

// [SECTION] Start-up

// What a start-up may use besides the host's records.
enum StartupContext : u32
{
    StartupWithoutGL = 0,  // no GL context: the steps that make GL objects are left out
    StartupWithGL = 1      // a current GL 3.2 context, as App_Initialize has
};

// App_Initialize's steps once the module variables are bound, in their order: the zeroed
// state, the heap behind it and the heap's index, the configuration, the view's sprites,
// the renderer, the window manager, the expressions, the "COM Menu" and "Context Menu"
// windows, the shaders, sprites, font and overlay, the console's one empty line, the preset
// port settings and the port list. Tests without a GL context start the console through the same steps with
// StartupWithoutGL, which leaves out the view, the renderer, the windows and their manager
// (its close picture is a texture) and the GPU resources:
//
//     FakeHostBind(&host);                       // as an export binds
//     RunStartupSteps(&host.platform, &host.memory, StartupWithoutGL);
//
// A new step goes in at its place in the order, under `withGL` when it makes GL objects.
// The storage must hold the state and the least heap (App_Initialize checks it).
void RunStartupSteps(PlatformServices *platform, AppMemory *memory, StartupContext context);

// [SECTION] The frame

// App_Update's steps once the module variables are bound, with `layoutLines` in
// LayoutLines' place in the frame's three layout passes (tests give a reference walk).
void RunFrameSteps(PlatformServices *platform, AppInput *input, AppOutput *output,
                   LinesLayoutFunction *layoutLines);
