// platform.h: how code below the exports reaches the host.
//
// GlobalPlatform and GlobalMemory are two of the library's four module variables; every
// export but App_GetVersion stores them first. The two debug outputs are the only host
// services whose calls are guarded: a null record or slot silences them and nothing else.
// The formatted one is a macro so the host receives the format and the values as given.
#pragma once

#include "console/host_records.h"

extern PlatformServices *GlobalPlatform;
extern AppMemory *GlobalMemory;  // stored, never read

void PlatformDebugPrint(const char *text);

#define PlatformDebugPrintf(...)                                   \
    do                                                             \
    {                                                              \
        if (GlobalPlatform && GlobalPlatform->DebugPrintf)         \
            GlobalPlatform->DebugPrintf(__VA_ARGS__);              \
    } while (0)
