// serial_line.h: a tty's line settings through termios2.
//
// <asm/termbits.h>, which termios2 and BOTHER need, cannot share a file with <termios.h>,
// so every termios call of the serial layer lives behind this header. SerialLineApply puts
// the tty in raw mode without flow control (VMIN 1, VTIME 0) with the given rate, data bits,
// parity and stop bits, then reads the settings back and fails when the driver did not keep
// them (a pty always reports 8 data bits without parity, so those two are not checked
// there). Rates with a B constant are set through it; others through BOTHER.
#pragma once

#include "console/host_records.h"
#include "foundation/types.h"

struct SerialLineSettings
{
    u32 bitsPerSecond;
    u32 dataBits;  // 5 to 8
    u32 parity;    // a Parity
    u32 stopBits;  // 1 or 2
};

// Room for one saved termios2, so a port can be left as it was found.
struct SerialLineSaved
{
    u8 bytes[64];
    b32 valid;
};

b32 SerialLineSave(int fd, SerialLineSaved *saved);
void SerialLineRestore(int fd, const SerialLineSaved *saved);

// The c_cflag bits for word size, parity and stop bits (of CSIZE, PARENB, PARODD, CMSPAR, CSTOPB).
u32 SerialLineFrameFlags(const SerialLineSettings *settings);

// On failure writes a short reason ("tcsets2: Invalid argument") into why.
b32 SerialLineApply(int fd, const SerialLineSettings *settings, char *why, u32 whySize);

// Reads the settings as the driver holds them (speed from the output rate).
b32 SerialLineQuery(int fd, SerialLineSettings *settings);

// Discards output the driver has not sent yet, so closing never waits for a slow line.
void SerialLineDiscardOutput(int fd);
