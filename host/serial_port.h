// serial_port.h: the open ports, each with a reader and a writer thread.
//
// The five port services go straight into PlatformServices. An open port has one reader
// thread that drains the device into a large ring, so a slow frame never loses a byte,
// and one writer thread, so a write never blocks the frame. The ComPort's hostData holds
// a slot number and a generation, checked on every call; it is never a pointer, so a
// stale or forged record is refused (with one message) instead of reaching a port.
//
//     ComPort port = SerialOpenComPort(index, settings);   // isOpen 0: a line says why
//     i32 got = SerialReadComPort(&port, buffer, 4095);     // <0: failed, after the bytes
//     SerialWriteComPort(&port, bytes, length);             // queued; what does not fit is not
//     SerialCloseComPort(&port);
//
// An open either gets everything a port needs (the device, its lock, the line settings,
// the rings and both threads) or gives back whatever it took and reports why. A device
// that hangs up is let go once every byte received before it has been read, so that it
// can come back under the same name; its record then reads as failed and sends nothing
// until it is closed. Call
// everything from one thread (the frame's); only the port's own threads run beside it.
#pragma once

#include "console/host_records.h"
#include "foundation/types.h"

ComPort SerialOpenComPort(u32 index, ComSettings settings);         // .HostOpenComPort
u32 SerialCloseComPort(ComPort *port);                              // .CloseComPort
i32 SerialReadComPort(ComPort *port, u8 *buffer, u32 maximum);      // .ReadComPort
u32 SerialWriteComPort(ComPort *port, const u8 *bytes, u32 length); // .WriteComPort

void SerialShutdown(void);                                          // closes every open port

// A frame's reading is bounded in time, so a backlog never holds the window: once the
// frame's first read is longer ago than SerialFrameReceiveSeconds, a read reports nothing
// waiting and the rest stays in the ring for the next frames. Ordinary bursts are read
// whole in their frame. The host calls SerialBeginFrame before each App_Update; without
// it (tests, benchmarks) reads are not bounded.
#define SerialFrameReceiveSeconds 0.25
void SerialBeginFrame(void);
// The run is ending (SIGTERM, SIGINT): every read reports nothing waiting from now on, so
// the frame in progress takes no more of a backlog that goes with the port when it closes.
// Safe in a signal handler; SerialShutdown lets the next run read again.
void SerialEndReading(void);
// For tests: the clock the bound is measured with (null: the monotonic clock).
void SerialSetFrameClock(f64 (*now)(void));

// Diagnostics for tests and benchmarks: bytes received and not yet read, and whether the
// reader has seen the device fail or hang up. Both answer 0 for a record that is not open.
u64 SerialPendingBytes(const ComPort *port);
u32 SerialPortFailed(const ComPort *port);

// Whether a read that failed with `error` means the device went away: a pty whose other
// side closed and a USB adapter pulled out read as EIO (or ENODEV, ENXIO), not only as 0.
b32 SerialErrorIsHangUp(int error);
