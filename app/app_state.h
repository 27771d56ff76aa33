// app_state.h: the application state at the start of the host's permanent storage.
//
// Everything that lasts lives here, so a reload of the library keeps it: the arena and
// every record built from it. App_Initialize zeroes the record and builds it field by
// field; nothing else of the library keeps state between calls but the four module
// variables (GlobalPlatform, GlobalMemory, GlobalAppState, GlobalConfig).
#pragma once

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
};

extern AppState *GlobalAppState;

// The least heap worth starting with; smaller storage leaves the library idle.
enum { MinimumHeapSize = 64 * 1024 };
