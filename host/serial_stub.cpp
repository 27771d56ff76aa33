// serial_stub.cpp: a serial layer with no ports, so the host builds before the real one.
#include "host/serial.h"

#include <string.h>

// Succeeds without opening anything, so startup goes on with no ports.
bool SerialInit(const char *const *extraPaths, u32 extraCount)
{
    (void)extraPaths;
    (void)extraCount;
    return true;
}

u32 SerialGetComPortList(u8 *available, u32 count)
{
    // Marks all count slots unavailable and reports zero ports; a null list is skipped.
    if (available)
        memset(available, 0, count);
    return 0;
}

ComPort SerialOpenComPort(u32 index, ComSettings settings)
{
    // A zeroed port that carries only the asked index and settings; nothing is opened.
    ComPort port;
    memset(&port, 0, sizeof(port));
    port.index = index;
    port.settings = settings;
    return port;
}

u32 SerialCloseComPort(ComPort *port)
{
    (void)port;
    return 0;
}

i32 SerialReadComPort(ComPort *port, u8 *buffer, u32 maximum)
{
    (void)port;
    (void)buffer;
    (void)maximum;
    // Every read fails with -1 and nothing read.
    return -1;
}

u32 SerialWriteComPort(ComPort *port, const u8 *bytes, u32 length)
{
    (void)port;
    (void)bytes;
    (void)length;
    return 0;
}

void SerialPrintPortMap(FILE *out)
{
    fprintf(out, "No serial ports.\n");
}

void SerialShutdown(void)
{
}
