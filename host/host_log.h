// host_log.h: the host's message lines: its problems, and the debug log behind --debug.
//
// Every line the host writes to standard error goes through here: the library's debug
// output, the host's own messages and the serial layer's. A problem (the host's errors
// and warnings, a port that cannot be opened, hangs up or loses bytes) is always written;
// everything else is the debug log, written only once HostLogEnableDebug was called (the
// --debug option), so a normal run says nothing unless something is wrong.
//
// A line equal to the last one written is counted instead of written again, and the
// count follows as "<line> (repeated N times)" before the next other line, or at
// HostLogFlush, as system logs fold repeats. Each line goes out in a single write, whole
// even when the serial threads write too. A standard error that cannot take more (a pipe
// whose reader has gone) ends nothing: writing stops and the run goes on; the caller
// ignores SIGPIPE, so the failed write reports EPIPE instead of ending the process.
//
//     HostLogLine(HostLogProblem, "serial: COM1 hung up", 20);
//     HostLogFormat(HostLogDebug, format, args);
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include "foundation/types.h"

enum HostLogLevel : u32
{
    HostLogDebug = 0,    // written with --debug only
    HostLogProblem = 1   // always written
};

void HostLogEnableDebug(b32 enabled);
b32 HostLogDebugEnabled(void);

// The text's own line ends are folded into spaces; one '\n' ends the line.
void HostLogLine(HostLogLevel level, const char *text, size_t length);
void HostLogFormat(HostLogLevel level, const char *format, va_list args);
// The host's own lines: a note of the debug log, and a problem the user must hear of (an
// error or a warning), always shown.
void HostPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void HostWarn(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Writes the count of a repeated last line, if any; the next line starts afresh.
void HostLogFlush(void);

// For tests: where lines go (standard error until then), with the fold state and the
// closed flag reset.
void HostLogSetOutput(int fd);
