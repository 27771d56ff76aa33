#include "host/serial_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "foundation/types.h"

void SerialLog(const char *format, ...)
{
    char text[1024];
    int used = snprintf(text, sizeof(text), "serial: ");
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text + used, sizeof(text) - used - 1, format, args);
    va_end(args);
    if (length < 0)
        length = 0;
    u32 total = (u32)used + (u32)length;
    if (total > sizeof(text) - 2)
        total = sizeof(text) - 2;
    text[total++] = '\n';
    ssize_t ignored = write(STDERR_FILENO, text, total);
    (void)ignored;
}

void SerialFormat(char *out, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(out, size, format, args);
    va_end(args);
}
