// com_port.h: serial-port names, settings comparison, the port list and opening a port.
//
// ComSettings and ComPort themselves cross the host boundary and live in
// console/host_records.h. The name functions never fail: an index outside their table
// gives the table's own fallback text ("Unkwn", "Unknwn" or "Unk").
//
//     RefreshComPortList();                        // portCount, portAvailable
//     OpenComPort(2, GlobalAppState->openPort.settings);
//
// OpenComPort closes the open port, clears the console and keeps the host's answer
// whole as openPort, whether the open succeeded or not. There is no separate close.
#pragma once

#include "console/host_records.h"
#include "foundation/types.h"

enum BaudRate : u32
{
    BaudRate110 = 0,
    BaudRate300,
    BaudRate600,
    BaudRate1200,
    BaudRate2400,
    BaudRate4800,
    BaudRate9600,
    BaudRate14400,
    BaudRate19200,
    BaudRate38400,
    BaudRate57600,
    BaudRate115200,
    BaudRate128000,
    BaudRate256000,
    BaudRateCount
};

enum Parity : u32
{
    ParityNone = 0,
    ParityEven,
    ParityOdd,
    ParityMark,
    ParitySpace,
    ParityCount
};

enum StopBits : u32
{
    StopBitsOne = 0,
    StopBitsOneAndHalf,
    StopBitsTwo,
    StopBitsCount
};

// The padding bytes are never compared; extraSetting is.
b32 ComSettingsEqual(const ComSettings *a, const ComSettings *b);
b32 ComSettingsDiffer(ComSettings a, ComSettings b);

const char *GetComPortName(u32 index);
const char *GetBaudRateString(u32 baudRate);
const char *GetParityString(u32 parity);
const char *GetStopBitsString(u32 stopBits);

void RefreshComPortList(void);
void OpenComPort(u32 index, ComSettings settings);
