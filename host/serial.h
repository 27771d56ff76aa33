// serial.h: the host's serial ports, spoken through termios.
//
// The layer in four parts, each behind its own header:
//   serial_devices.h  which devices there are, each under a port index it keeps
//   serial_port.h     opening a port, its reader and writer threads, reading and writing
//   serial_ring.h     the byte ring between a port thread and the frame
//   serial_line.h     the tty's line settings through termios2
// and serial_log.h for the layer's message lines. Users include this header:
//
//     SerialInit(paths, count);                       // --port paths first, then sysfs
//     platform.GetComPortList = SerialGetComPortList;
//     platform.HostOpenComPort = SerialOpenComPort;   // and Close, Read, Write
//     ...
//     SerialShutdown();
//
// Messages go to stderr, one line each. Call everything from one thread (the frame's).
//
// Not done: flow control (ports are always raw, without RTS/CTS or XON/XOFF), parity
// checking of received bytes, 1 to 4 data bits and 1.5 stop bits (Linux cannot make them:
// such an open fails with a line that says why).
#pragma once

#include "host/serial_devices.h"
#include "host/serial_port.h"
