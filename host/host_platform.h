// host_platform.h: debug output, clipboard, clocks and permanent storage of the host.
//
// LinuxDebugPrint and LinuxDebugPrintf are the library's debug outputs: lines of the
// debug log (host_log.h, which has the host's own HostPrintf and HostWarn too), shown with
// --debug. The clock starts at HostClockInit.
// HostReserveStorage maps the permanent storage once, without committing memory.
#pragma once

#include "console/host_records.h"
#include "host/host_log.h"

void LinuxDebugPrint(const char *text);
void LinuxDebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Hands the bytes to the host's own X clipboard when it runs (x11_clipboard.h), else to
// SDL's (zero bytes become spaces there); a size of 0 copies nothing.
void LinuxCopyToClipboard(const char *text, u32 size);

void HostClockInit(void);
f64 HostSecondsSinceStart(void);
// Local time, month and day counted from 0.
RealTime HostCurrentTime(void);

// Reserves `bytes` of zeroed storage that costs memory only where it is touched.
// Returns null (with a message) when the address space cannot be had.
void *HostReserveStorage(u32 bytes);
void HostReleaseStorage(void *storage, u32 bytes);
