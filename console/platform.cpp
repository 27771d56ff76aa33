/*
 * Passes debug text to the host's DebugPrint, if the host provides one.
 */
#include "console/platform.h"

void PlatformDebugPrint(const char *text)
{
    // A null record or slot drops the text instead of crashing.
    if (GlobalPlatform && GlobalPlatform->DebugPrint)
        GlobalPlatform->DebugPrint(text);
}
