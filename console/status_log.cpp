#include "console/status_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "app/app_state.h"
#include "console/platform.h"

void PostStatusMessage(const char *tag, i32 kind, const char *format, ...)
{
    // Without a bound state (storage too small to run) the report still reaches the debug
    // output, through a record of its own.
    StatusMessage unbound;
    StatusMessage *message = GlobalAppState ? &GlobalAppState->statusMessage : &unbound;

    memset(message->text, 0, sizeof(message->text));
    va_list args;
    va_start(args, format);
    vsnprintf(message->text, sizeof(message->text), format, args);
    va_end(args);
    message->text[sizeof(message->text) - 1] = 0;

    message->kind = kind;
    // Every export binds the platform first; without it the message gets no time, which
    // the status bar reads as "no message" rather than reading through a null record.
    if (GlobalPlatform)
        message->time = GlobalPlatform->CurrentTime;
    else
        memset(&message->time, 0, sizeof(message->time));

    PlatformDebugPrintf("[%s]: %s", tag, message->text);
}
