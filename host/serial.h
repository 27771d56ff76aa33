// serial.h: the host's serial ports (temporary declaration until the serial layer lands).
#pragma once

#include <stdio.h>

#include "console/host_records.h"

bool SerialInit(const char *const *extraPaths, u32 extraCount);
u32 SerialGetComPortList(u8 *available, u32 count);
ComPort SerialOpenComPort(u32 index, ComSettings settings);
u32 SerialCloseComPort(ComPort *port);
i32 SerialReadComPort(ComPort *port, u8 *buffer, u32 maximum);
u32 SerialWriteComPort(ComPort *port, const u8 *bytes, u32 length);
void SerialPrintPortMap(FILE *out);
void SerialShutdown(void);
