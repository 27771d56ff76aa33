// app_state.h: the application state at the start of the host's permanent storage.
//
// Everything that lasts lives here, so a reload of the library keeps it: the arena and
// every record built from it. App_Initialize zeroes the record and builds it field by
// field; nothing else of the library keeps state between calls but the four module
// variables (GlobalPlatform, GlobalMemory, GlobalAppState, GlobalConfig).
#pragma once

#include "console/global_config.h"
#include "console/host_records.h"
#include "console/platform.h"
#include "console/status_log.h"
#include "foundation/arena.h"

struct AppState
{
    MemoryArena arena;
    GlobalConfiguration configuration;
    StatusMessage statusMessage;
};

extern AppState *GlobalAppState;

// The least heap worth starting with; smaller storage leaves the library idle.
enum { MinimumHeapSize = 64 * 1024 };
