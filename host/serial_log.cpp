/*
 * Prefixes each serial-layer message with "serial: ", formats it into a 1024-byte stack buffer and
 * passes it to the host log, as a debug line from SerialLog or a problem from SerialWarn;
 * SerialFormat is plain bounded vsnprintf.
 */
#include "host/serial_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "host/host_log.h"

static void SerialWrite(HostLogLevel level, const char *format, va_list args)
{
    char text[1024];
    int used = snprintf(text, sizeof(text), "serial: ");
    int length = vsnprintf(text + used, sizeof(text) - (size_t)used, format, args);
    if (length < 0)
        length = 0;
    // vsnprintf reports the length it would have written, so a long message is clamped to the 1023
    // bytes held: an 8-byte prefix plus 2000 bytes gives 2008, cut to 1023.
    size_t total = (size_t)used + (size_t)length;
    if (total > sizeof(text) - 1)
        total = sizeof(text) - 1;
    HostLogLine(level, text, total);
}

void SerialLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    SerialWrite(HostLogDebug, format, args);
    va_end(args);
}

void SerialWarn(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    SerialWrite(HostLogProblem, format, args);
    va_end(args);
}

void SerialFormat(char *out, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(out, size, format, args);
    va_end(args);
}
