// com_port.h: serial-port names, settings comparison, the port list and opening a port.
//
// ComSettings and ComPort cross the host boundary: they, the BaudRate, Parity and StopBits
// values and the port names live in console/host_records.h, which the host reads too. The
// name functions never fail: an index outside their table gives the table's own fallback
// text ("Unkwn", "Unknwn" or "Unk").
//
//     RefreshComPortList();                        // portCount, portAvailable
//     OpenComPort(2, GlobalAppState->openPort.settings);
//
// OpenComPort closes the open port, clears the console and keeps the host's answer
// whole as openPort, whether the open succeeded or not. There is no separate close.
#pragma once

#include "console/host_records.h"
#include "foundation/types.h"

// The padding bytes are never compared; extraSetting is.
b32 ComSettingsEqual(const ComSettings *a, const ComSettings *b);
b32 ComSettingsDiffer(ComSettings a, ComSettings b);

const char *GetComPortName(u32 index);
const char *GetBaudRateString(u32 baudRate);
const char *GetParityString(u32 parity);
const char *GetStopBitsString(u32 stopBits);

void RefreshComPortList(void);
void OpenComPort(u32 index, ComSettings settings);
