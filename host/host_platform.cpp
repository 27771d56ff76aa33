#include "host/host_platform.h"

#include "host/host_log.h"
#include "host/x11_clipboard.h"

#include <SDL.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

// [SECTION] Debug output

void LinuxDebugPrint(const char *text)
{
    if (text)
        HostLogLine(HostLogDebug, text, strlen(text));
}

void LinuxDebugPrintf(const char *format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    HostLogFormat(HostLogDebug, format, args);
    va_end(args);
}

// [SECTION] Clipboard

void LinuxCopyToClipboard(const char *text, u32 size)
{
    if (!text || size == 0)
        return;
    // The size counts the terminating zero; do not trust it to be there.
    u32 length = size - 1;
    if (X11ClipboardRunning())
    {
        X11ClipboardOffer(text, length);
        return;
    }
    // SDL's clipboard (Wayland) takes a zero-terminated text, which a zero byte would end:
    // each becomes a space, and every other byte stays as it is.
    char *copy = (char *)malloc(size);
    if (!copy)
    {
        HostWarn("quillbarn: cannot copy %u bytes to the clipboard: out of memory", length);
        return;
    }
    for (u32 i = 0; i < length; ++i)
        copy[i] = text[i] ? text[i] : ' ';
    copy[length] = 0;
    if (SDL_SetClipboardText(copy) != 0)
        HostWarn("quillbarn: cannot copy to the clipboard: %s", SDL_GetError());
    free(copy);
}

// [SECTION] Clocks

static struct timespec ClockStart;

void HostClockInit(void)
{
    clock_gettime(CLOCK_MONOTONIC, &ClockStart);
}

f64 HostSecondsSinceStart(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (f64)(now.tv_sec - ClockStart.tv_sec) + (f64)(now.tv_nsec - ClockStart.tv_nsec) * 1e-9;
}

RealTime HostCurrentTime(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    RealTime result;
    result.year = (u16)(local.tm_year + 1900);
    result.month = (u16)local.tm_mon;
    result.day = (u16)(local.tm_mday - 1);
    result.hour = (u16)local.tm_hour;
    result.minute = (u16)local.tm_min;
    // A leap second shows as the last ordinary one.
    result.second = (u16)(local.tm_sec > 59 ? 59 : local.tm_sec);
    result.millisecond = (u16)(now.tv_nsec / 1000000);
    return result;
}

// [SECTION] Permanent storage

void *HostReserveStorage(u32 bytes)
{
    void *storage = mmap(0, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (storage == MAP_FAILED)
    {
        HostWarn("quillbarn: cannot reserve %u MiB of storage: %s", bytes >> 20, strerror(errno));
        return 0;
    }
    return storage;
}

void HostReleaseStorage(void *storage, u32 bytes)
{
    if (storage)
        munmap(storage, bytes);
}
