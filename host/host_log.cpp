#include "host/host_log.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// [SECTION] State

enum { HostLogLastSize = 4096 };

struct HostLog
{
    pthread_mutex_t lock;
    int fd;
    b32 debug;
    b32 closed;                  // a write failed for good: nothing is written any more
    char last[HostLogLastSize];  // the last line written, as written (without its '\n')
    size_t lastLength;           // 0: nothing to compare with (none yet, or too long)
    u64 repeats;                 // times `last` came again since it was written
};

static HostLog Log = {PTHREAD_MUTEX_INITIALIZER, STDERR_FILENO, 0, 0, {0}, 0, 0};

// [SECTION] Writing

// One write of the whole line, so that lines of several threads never mix.
static void WriteOut(const char *line, size_t length)
{
    for (size_t done = 0; done < length && !Log.closed;)
    {
        ssize_t put = write(Log.fd, line + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;  // a full non-blocking output loses this line, not the ones after it
        if (put <= 0)
            Log.closed = 1;
        else
            done += (size_t)put;
    }
}

static void WriteRepeats(void)
{
    if (!Log.repeats)
        return;
    char suffix[64];
    int suffixLength = snprintf(suffix, sizeof(suffix), " (repeated %llu times)\n",
                                (unsigned long long)Log.repeats);
    char line[HostLogLastSize + 64];
    memcpy(line, Log.last, Log.lastLength);
    memcpy(line + Log.lastLength, suffix, (size_t)suffixLength);
    WriteOut(line, Log.lastLength + (size_t)suffixLength);
    Log.repeats = 0;
}

// Writes `text` as one line, or counts it when it repeats the last one. Holds the lock.
static void WriteLine(const char *text, size_t length)
{
    while (length && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    char small[HostLogLastSize + 1];
    char *line = small;
    if (length + 1 > sizeof(small))
    {
        line = (char *)malloc(length + 1);
        if (!line)
        {
            line = small;
            length = sizeof(small) - 1;
        }
    }
    for (size_t i = 0; i < length; ++i)
        line[i] = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];

    if (Log.lastLength && length == Log.lastLength && memcmp(line, Log.last, length) == 0)
        Log.repeats++;
    else
    {
        WriteRepeats();
        line[length] = '\n';
        WriteOut(line, length + 1);
        // Too long to keep: such a line is never folded.
        Log.lastLength = length > 0 && length < sizeof(Log.last) ? length : 0;
        memcpy(Log.last, line, Log.lastLength);
    }
    if (line != small)
        free(line);
}

// [SECTION] Interface

void HostLogEnableDebug(b32 enabled)
{
    pthread_mutex_lock(&Log.lock);
    Log.debug = enabled;
    pthread_mutex_unlock(&Log.lock);
}

b32 HostLogDebugEnabled(void)
{
    pthread_mutex_lock(&Log.lock);
    b32 enabled = Log.debug;
    pthread_mutex_unlock(&Log.lock);
    return enabled;
}

void HostLogLine(HostLogLevel level, const char *text, size_t length)
{
    pthread_mutex_lock(&Log.lock);
    if (level == HostLogProblem || Log.debug)
        WriteLine(text, length);
    pthread_mutex_unlock(&Log.lock);
}

void HostLogFormat(HostLogLevel level, const char *format, va_list args)
{
    // Lines the log would not write are not formatted either: the library's per-line notes
    // cost nothing without --debug.
    if (level != HostLogProblem && !HostLogDebugEnabled())
        return;
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (length < 0)
        return;
    if ((size_t)length < sizeof(buffer))
    {
        HostLogLine(level, buffer, (size_t)length);
        return;
    }
    char *large = (char *)malloc((size_t)length + 1);
    if (!large)
    {
        HostLogLine(level, buffer, sizeof(buffer) - 1);
        return;
    }
    vsnprintf(large, (size_t)length + 1, format, args);
    HostLogLine(level, large, (size_t)length);
    free(large);
}

void HostPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    HostLogFormat(HostLogDebug, format, args);
    va_end(args);
}

void HostWarn(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    HostLogFormat(HostLogProblem, format, args);
    va_end(args);
}

void HostLogFlush(void)
{
    pthread_mutex_lock(&Log.lock);
    WriteRepeats();
    Log.lastLength = 0;
    pthread_mutex_unlock(&Log.lock);
}

void HostLogSetOutput(int fd)
{
    pthread_mutex_lock(&Log.lock);
    Log.fd = fd;
    Log.closed = 0;
    Log.lastLength = 0;
    Log.repeats = 0;
    pthread_mutex_unlock(&Log.lock);
}
