// serial_frame.h: the frame's serial steps: receive, transmit, the activity lights and the
// window title.
//
// Receive drains everything the host has buffered for the open port: bytes extend the
// last line, a line feed finishes it (stamped, counted, marked and coloured by the named
// expressions of the configuration) and starts a new one, byte 8 shortens it. Transmit
// sends the typed characters, and Enter and Backspace while the "COM Menu" is closed.
// Each direction keeps one byte of activity history, bit 7 newest, which the light decay
// shifts down once per period.
#pragma once

#include "app/app_interface.h"
#include "app/app_state.h"

void ReceiveFromComPort(AppState *state);
void ReceiveBytes(AppState *state, const u8 *bytes, u32 count);
void TransmitToComPort(AppState *state, const AppInput *input);
void UpdateLedDecay(AppState *state);
void BuildWindowTitle(const AppState *state, AppOutput *output);
b32 IsComMenuOpen(const AppState *state);
