// serial.h: the host's serial ports, spoken through termios.
//
// SerialInit registers the --port paths (they take indices 0, 1, ... in their order) and
// scans sysfs for real serial devices, which take the following indices in the order they
// are first seen. An index belongs to its device for the whole run, also across unplugging.
// The five port services below go straight into PlatformServices. An open port has one
// reader thread that drains the device into a large ring, so a slow frame never loses a
// byte, and one writer thread, so a write never blocks the frame. The ComPort's hostData
// holds a slot number and a generation, checked on every call; it is never a pointer.
// Messages go to stderr, one line each. Call everything from one thread (the frame's).
//
// Not done: flow control (ports are always raw, without RTS/CTS or XON/XOFF), parity
// checking of received bytes, 1 to 4 data bits and 1.5 stop bits (Linux cannot make them:
// such an open fails with a line that says why).
#pragma once

#include <stdio.h>

#include "console/host_records.h"
#include "foundation/types.h"

bool SerialInit(const char *const *extraPaths, u32 extraCount);

u32 SerialGetComPortList(u8 *available, u32 count);               // PlatformServices.GetComPortList
ComPort SerialOpenComPort(u32 index, ComSettings settings);       // .HostOpenComPort
u32 SerialCloseComPort(ComPort *port);                            // .CloseComPort
i32 SerialReadComPort(ComPort *port, u8 *buffer, u32 maximum);    // .ReadComPort
u32 SerialWriteComPort(ComPort *port, const u8 *bytes, u32 length); // .WriteComPort

void SerialPrintPortMap(FILE *out);                               // --list-ports
void SerialShutdown(void);                                        // closes every open port

// Diagnostics for tests and benchmarks: bytes received and not yet read, and whether the
// reader has seen the device fail or hang up. Both answer 0 for a record that is not open.
u64 SerialPendingBytes(const ComPort *port);
u32 SerialPortFailed(const ComPort *port);

// For tests: a folder that stands for "/" when sysfs and /dev are searched for devices
// (--port paths are used as given). Takes effect at the next SerialInit; 0 or "" resets.
void SerialSetSystemRoot(const char *root);
