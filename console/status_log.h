// status_log.h: the one channel through which the system tells the user what happened.
//
// Only the latest report is kept, in the application state's statusMessage, with the
// host's time at posting; the status bar shows it for a while in its kind's colour. Every
// report also goes to the host's debug output as "[tag]: text", the tag naming the
// operation that posted it:
//
//     PostStatusMessage("RefreshComPortList", StatusMessageKindInfo, "Found %u COM ports", n);
//
// A text longer than 127 characters is cut, never rejected. Messages meant only for the
// developer go to PlatformDebugPrint/PlatformDebugPrintf directly, not through here.
#pragma once

#include "foundation/time.h"
#include "foundation/types.h"

// How a message is shown; other values are stored as given and shown like Normal.
enum StatusMessageKind : i32
{
    StatusMessageKindInfo = 0,
    StatusMessageKindNormal = 1,
    StatusMessageKindSuccess = 2,
    StatusMessageKindFailure = 3
};

enum { StatusMessageTextSize = 128 };

struct StatusMessage
{
    RealTime time;  // the host's CurrentTime when posted; all zero before the first message
    i32 kind;       // a StatusMessageKind, or any other value as given
    char text[StatusMessageTextSize];  // at most 127 characters; the last byte is always 0
};

// Replaces the application state's statusMessage and sends "[tag]: text" to the debug
// output when the host provides one.
void PostStatusMessage(const char *tag, i32 kind, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
