// serial_log.h: the serial layer's message lines and its bounded formatting.
//
// SerialLog writes "serial: " and the formatted text as one line of the host's debug log
// (host_log.h), SerialWarn as a problem, which is always shown: a port that cannot be
// opened, fails or loses bytes. Lines from the port threads never land inside one
// another. A line longer than the buffer is cut. SerialFormat is snprintf where cutting a long name short
// is the intent (device paths, sysfs texts), so the compiler is not asked to warn.
//
//     SerialLog("opened %s (%s)", name, path);
//     SerialWarn("cannot open %s (%s): %s", name, path, why);
//     SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s", root, tty);
#pragma once

#include <stddef.h>

void SerialLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void SerialWarn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void SerialFormat(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
