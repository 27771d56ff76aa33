// serial_line.cpp: termios2 on its own, away from <termios.h>.
#include "host/serial_line.h"

#include <asm/termbits.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Save and restore copy a whole termios2 into and out of the opaque byte buffer, so it has to fit.
static_assert(sizeof(struct termios2) <= sizeof(SerialLineSaved::bytes), "termios2 fits");

// [SECTION] Rates

struct SerialLineRate
{
    u32 bitsPerSecond;
    u32 constant;
};

// Rates in this table are set by their B constant. Any other rate goes through BOTHER, with the
// number carried in c_ispeed and c_ospeed.
static const SerialLineRate SerialLineRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

static u32 SerialLineRateConstant(u32 bitsPerSecond)
{
    for (u32 i = 0; i < ArrayCount(SerialLineRates); ++i)
    {
        if (SerialLineRates[i].bitsPerSecond == bitsPerSecond)
            return SerialLineRates[i].constant;
    }
    // BOTHER tells the driver to take the rate from the speed fields: 250000, which is not in the
    // table, is set this way.
    return BOTHER;
}

// [SECTION] Frame

u32 SerialLineFrameFlags(const SerialLineSettings *settings)
{
    static const u32 sizes[4] = {CS5, CS6, CS7, CS8};
    // dataBits 8 gives index 3, which is CS8. The mask keeps the index inside the table;
    // SerialLineApply has already checked the range.
    u32 flags = sizes[(settings->dataBits - 5) & 3];
    switch (settings->parity)
    {
    case ParityEven: flags |= PARENB; break;
    case ParityOdd: flags |= PARENB | PARODD; break;
    case ParityMark: flags |= PARENB | CMSPAR | PARODD; break;
    case ParitySpace: flags |= PARENB | CMSPAR; break;
    // ParityNone adds no flag, leaving PARENB clear.
    default: break;
    }
    if (settings->stopBits == 2)
        flags |= CSTOPB;
    return flags;
}

// Unix98 pty slaves (majors 136 to 143) and the old BSD ones (major 3).
static b32 SerialLineIsPseudoTerminal(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return 0;
    u32 kind = major(info.st_rdev);
    return (kind >= 136 && kind <= 143) || kind == 3;
}

// [SECTION] Save and restore

b32 SerialLineSave(int fd, SerialLineSaved *saved)
{
    struct termios2 t;
    // Zeroing first leaves valid at 0 when the read fails, so a later SerialLineRestore does
    // nothing.
    memset(saved, 0, sizeof(*saved));
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    memcpy(saved->bytes, &t, sizeof(t));
    saved->valid = 1;
    return 1;
}

void SerialLineRestore(int fd, const SerialLineSaved *saved)
{
    if (!saved->valid)
        return;
    struct termios2 t;
    memcpy(&t, saved->bytes, sizeof(t));
    // The result is not checked, so a restore that fails gives no sign.
    ioctl(fd, TCSETS2, &t);
}

void SerialLineDiscardOutput(int fd)
{
    // Throws away bytes that are queued but not yet sent.
    ioctl(fd, TCFLSH, TCOFLUSH);
}

// [SECTION] Apply and query

b32 SerialLineApply(int fd, const SerialLineSettings *settings, char *why, u32 whySize)
{
    // This range check also keeps SerialLineFrameFlags' table index and SerialLineRateConstant's
    // input meaningful.
    if (settings->dataBits < 5 || settings->dataBits > 8 || settings->parity >= ParityCount ||
        settings->stopBits < 1 || settings->stopBits > 2 || settings->bitsPerSecond == 0)
    {
        snprintf(why, whySize, "settings out of range");
        return 0;
    }
    struct termios2 t;
    // Starting from the current settings leaves every field not cleared below as the driver had
    // it.
    if (ioctl(fd, TCGETS2, &t) != 0)
    {
        snprintf(why, whySize, "cannot read the line settings: %s", strerror(errno));
        return 0;
    }

    // Raw: no input or output processing, no echo, no signals, no flow control.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN 1 and VTIME 0, a read waits until at least one byte has arrived, with no timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    t.c_cflag |= SerialLineFrameFlags(settings);

    // The input rate follows the output rate (CIBAUD zero).
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= SerialLineRateConstant(settings->bitsPerSecond);
    t.c_ispeed = settings->bitsPerSecond;
    t.c_ospeed = settings->bitsPerSecond;

    if (ioctl(fd, TCSETS2, &t) != 0)
    {
        snprintf(why, whySize, "the driver refused the line settings: %s", strerror(errno));
        return 0;
    }

    SerialLineSettings held;
    // Drivers can accept TCSETS2 yet quietly change what they cannot do, so the settings are read
    // back and compared.
    if (!SerialLineQuery(fd, &held))
    {
        snprintf(why, whySize, "cannot read the line settings back: %s", strerror(errno));
        return 0;
    }
    // A pty is a byte pipe: its driver always reports CS8 without PARENB.
    b32 framed = !SerialLineIsPseudoTerminal(fd);
    if ((framed && (held.dataBits != settings->dataBits || held.parity != settings->parity)) ||
        held.stopBits != settings->stopBits)
    {
        snprintf(why, whySize, "the driver kept %u data bits, parity %u, %u stop bits",
                 held.dataBits, held.parity, held.stopBits);
        return 0;
    }
    // A UART divides its clock, so a real rate may miss by a little; more is a refusal.
    u64 asked = settings->bitsPerSecond;
    u64 got = held.bitsPerSecond;
    u64 miss = asked > got ? asked - got : got - asked;
    // Allows a miss of up to 3%: asking for 115200 and getting 115384 misses by 184, and 18400 is
    // not more than 345600, so it passes. The u64 values keep both products from overflowing.
    if (miss * 100 > asked * 3)
    {
        snprintf(why, whySize, "the driver cannot make %u bit/s (it set %u)",
                 settings->bitsPerSecond, held.bitsPerSecond);
        return 0;
    }
    return 1;
}

b32 SerialLineQuery(int fd, SerialLineSettings *settings)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;

    switch (t.c_cflag & CSIZE)
    {
    case CS5: settings->dataBits = 5; break;
    case CS6: settings->dataBits = 6; break;
    case CS7: settings->dataBits = 7; break;
    // The default branch covers CS8, so every CSIZE value maps to 5 to 8 bits.
    default: settings->dataBits = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        settings->parity = ParityNone;
    else if (t.c_cflag & CMSPAR)
        settings->parity = (t.c_cflag & PARODD) ? ParityMark : ParitySpace;
    else
        settings->parity = (t.c_cflag & PARODD) ? ParityOdd : ParityEven;
    settings->stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;

    u32 constant = t.c_cflag & CBAUD;
    settings->bitsPerSecond = t.c_ospeed;
    // For a standard rate the table value replaces c_ospeed. With BOTHER the number in c_ospeed is
    // reported as it is.
    if (constant != BOTHER)
    {
        for (u32 i = 0; i < ArrayCount(SerialLineRates); ++i)
        {
            if (SerialLineRates[i].constant == constant)
                settings->bitsPerSecond = SerialLineRates[i].bitsPerSecond;
        }
    }
    return 1;
}
