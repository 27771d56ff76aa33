// serial_frame.h: the frame's serial steps: receive, transmit, the activity lights and the
// window title.
//
// Receive drains everything the host has buffered for the open port: bytes extend the
// last line, a line feed finishes it (stamped, counted, marked and coloured by the named
// expressions of the configuration) and starts a new one, byte 8 shortens it. The first
// byte a full arena cannot hold is dropped with every byte after it until ClearConsole, so
// the console holds exactly the first bytes received since the last clear; that is said
// once (status bar and debug output, with the lines and bytes kept). Transmit sends the
// typed characters, and Enter and Backspace while the "COM Menu" is closed. Each direction
// keeps one byte of activity history, bit 7 newest, which the light decay shifts down once
// per period.
#pragma once

#include "app/app_interface.h"
#include "app/app_state.h"

// The seven tests of a finished line, in their order: the generic count, the mark, then
// Highlight1 to Highlight5. The entries are looked up once per read rather than once per
// line: nothing can change the names or the expressions while bytes are being received.
enum { LineTestCount = 7 };

struct LineTests
{
    RegexEntry *entries[LineTestCount];  // null: the name is missing or names nothing
    const Prefilter *prefilter;          // which tests a line may match; null: all may
};

// One line's tests. Each runs in order when asked, searching only when the prefilter
// leaves it a candidate; two names that pick the same expression share one result.
struct LineTestRun
{
    const char *text;
    u32 length;
    u32 candidates;
    b32 results[LineTestCount];
};

void FindLineTests(AppState *state, LineTests *tests);
void BeginLineTests(const LineTests *tests, LineTestRun *run, const char *text, u32 length);
b32 RunLineTest(AppState *state, const LineTests *tests, LineTestRun *run, u32 index);

void ReceiveFromComPort(AppState *state);
void ReceiveBytes(AppState *state, const u8 *bytes, u32 count);
void TransmitToComPort(AppState *state, const AppInput *input);
void UpdateLedDecay(AppState *state);
void BuildWindowTitle(const AppState *state, AppOutput *output);
b32 IsComMenuOpen(const AppState *state);
