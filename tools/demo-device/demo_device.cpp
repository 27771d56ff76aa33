// demo-device: a small pretend board on a UART, behind a pseudo-terminal.
//
// Prints the pty's slave path as its first line on stdout, then acts like a board's
// console: a boot log, log lines with tags and levels (now and then a warning, an error,
// and a long sleep), and a shell that echoes what it receives and runs a few commands.
//
//   demo-device [--rate LINES_PER_SEC] [--seed N] [--pause SECONDS] [--quiet-boot]
//               [--exit-on-stdin-eof] [--trace]
//
// SIGINT, SIGTERM and SIGHUP end it cleanly; with --exit-on-stdin-eof so does the end of
// stdin.
// --trace prints every byte received to stdout, for tests that check what a terminal sent.
// Like a real UART nobody listens to, output that no one reads is dropped once the pty's
// buffer is full.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "foundation/types.h"

// Runs a pretend board console on a pseudo-terminal. main parses the options, opens the pty pair
// and prints the slave path, then polls the master, a signalfd and, optionally, stdin. Each pass
// drains the pending output, emits periodic log lines at linesPerSecond with timed sleeps in
// between, and feeds received bytes to a small line editor that runs shell commands. All text goes
// through DemoSend into one fixed buffer that DemoFlush drains as the master accepts it, so writes
// never block. Log lines and the shell share column and promptShown, so a log line moves off a
// half-typed command and then redraws it.
static const char *DemoVersion = "1.4.2";

// [SECTION] Options and state

struct DemoOptions
{
    // The log period is 1/linesPerSecond; DemoParse keeps this value above 0 and at most 1e6, so
    // the period is always finite and positive.
    f64 linesPerSecond;
    // Used only in main to derive the generator's starting state.
    u64 seed;
    // Zero turns off the sleeps in the main loop.
    f64 pauseSeconds;
    bool quietBoot;
    bool exitOnStdinEof;
    bool trace;
};

struct DemoDevice
{
    DemoOptions options;
    // Non-blocking master side; poll watches it for input and, while output is queued, for room to
    // write.
    int master;
    int slave;      // held open so the master never sees a hang-up between terminals
    // Generator state; it must be nonzero, because the shift-and-xor steps map zero to zero
    // forever.
    u64 random;
    // Monotonic seconds at the last boot; log timestamps and uptime count from here.
    f64 bootTime;
    // Monotonic time the next periodic line is due; each line adds one period.
    f64 nextLineAt;
    // Zero while awake, otherwise the monotonic time the pretend sleep ends.
    f64 sleepUntil;
    // Lines left before the next sleep; drawn from 60..180 and decremented once per due slot.
    u32 linesUntilSleep;
    // Counts queued log lines only, not shell replies; also the heartbeat number and the
    // reset-cause test in DemoBoot.
    u64 linesSent;
    u64 linesDropped;
    u64 bytesReceived;

    // The shell.
    char input[128];
    // Never exceeds sizeof(input), because DemoReceive stops appending at that limit.
    u32 inputLength;
    // True while "demo> " and the typed input are the last thing shown; every log line clears it.
    bool promptShown;
    // Set when the previous byte was CR, so that a following LF is ignored.
    bool lastWasReturn;
    u32 column;     // bytes sent since the last line feed

    // What waits for room in the pty.
    char output[256 << 10];
    // Bytes queued at the front of output; DemoSend refuses any text longer than the free space.
    u32 outputLength;
};

// Monotonic, so changes to the wall clock do not shift the schedule.
static f64 DemoNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (f64)now.tv_sec + (f64)now.tv_nsec * 1e-9;
}

static u64 DemoRandom(DemoDevice *device)
{
    // xorshift64*
    u64 x = device->random;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    device->random = x;
    // The stored state is the unmultiplied value; only the returned result is scaled.
    return x * 0x2545F4914F6CDD1Dull;
}

static u32 DemoBetween(DemoDevice *device, u32 low, u32 high)
{
    // The range includes both ends: low 60 and high 180 take the value modulo 121, giving 60..180.
    return low + (u32)(DemoRandom(device) % (u64)(high - low + 1));
}

// [SECTION] Output

static void DemoFlush(DemoDevice *device)
{
    // The unsent tail always stays at output[0]. For example, with 1000 bytes queued and 600
    // written, 400 bytes move down.
    while (device->outputLength)
    {
        ssize_t sent = write(device->master, device->output, device->outputLength);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;  // full (EAGAIN): try again when the master is writable
        memmove(device->output, device->output + sent, device->outputLength - (u32)sent);
        device->outputLength -= (u32)sent;
    }
}

// Queues whole texts only; a text that does not fit is dropped, as a UART would lose it.
static bool DemoSend(DemoDevice *device, const char *text, u32 length)
{
    // outputLength never exceeds the buffer size, so this subtraction cannot wrap.
    if (length > sizeof(device->output) - device->outputLength)
        return false;
    memcpy(device->output + device->outputLength, text, length);
    device->outputLength += length;
    // column follows queued bytes, which may not have reached the pty yet.
    for (u32 i = 0; i < length; ++i)
        device->column = text[i] == '\n' ? 0 : device->column + 1;
    return true;
}

static void DemoSendText(DemoDevice *device, const char *text)
{
    // The result is ignored, so shell replies and echoes that do not fit vanish without being
    // counted as dropped.
    DemoSend(device, text, (u32)strlen(text));
}

static void DemoPrompt(DemoDevice *device)
{
    // Reprints the typed characters, so a command cut off by a log line reappears intact.
    DemoSendText(device, "demo> ");
    DemoSend(device, device->input, device->inputLength);
    device->promptShown = true;
}

static void DemoLog(DemoDevice *device, char level, const char *tag, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// One log line, "[hh:mm:ss.mmm] <inf> tag: text", kept apart from a half-typed command.
static void DemoLog(DemoDevice *device, char level, const char *tag, const char *format, ...)
{
    static const char *levels[4] = {"dbg", "inf", "wrn", "err"};
    // Any level letter other than d, w or e maps to "inf".
    u32 at = level == 'd' ? 0 : level == 'w' ? 2 : level == 'e' ? 3 : 1;
    // Milliseconds since boot; 3723456 ms prints as 01:02:03.456.
    u64 ms = (u64)((DemoNow() - device->bootTime) * 1000.0);
    char line[512];
    // A leading line feed is added when the cursor is mid-line, for example after a prompt, so the
    // log line starts at column zero.
    int used = snprintf(line, sizeof(line), "%s[%02llu:%02llu:%02llu.%03llu] <%s> %s: ",
                        device->column ? "\n" : "", (unsigned long long)(ms / 3600000),
                        (unsigned long long)(ms / 60000 % 60), (unsigned long long)(ms / 1000 % 60),
                        (unsigned long long)(ms % 1000), levels[at], tag);
    va_list args;
    va_start(args, format);
    // One byte is held back so the newline always fits; vsnprintf returns the untruncated length,
    // so more can exceed the space.
    int more = vsnprintf(line + used, sizeof(line) - (size_t)used - 1, format, args);
    va_end(args);
    u32 length = (u32)used + (u32)(more > 0 ? more : 0);
    // Clamps to what was actually written: at most 510 bytes of text, plus the newline.
    if (length > sizeof(line) - 2)
        length = sizeof(line) - 2;
    line[length++] = '\n';
    // Read before sending, because the prompt is redrawn only if it was on screen.
    bool hadPrompt = device->promptShown;
    if (DemoSend(device, line, length))
        ++device->linesSent;
    else
        ++device->linesDropped;
    // The log line pushed the prompt up; DemoReceive redraws it before handling the next byte.
    device->promptShown = false;
    // With nothing typed, the bare prompt waits for the next received byte instead of reappearing
    // after every log line.
    if (hadPrompt && device->inputLength)
        DemoPrompt(device);
}

// [SECTION] The board

static void DemoBoot(DemoDevice *device)
{
    // Resets the timestamp origin, so timestamps after a reboot start again from zero.
    device->bootTime = DemoNow();
    char banner[128];
    snprintf(banner, sizeof(banner), "%s*** Booting QuillBoard v%s ***\n", device->column ? "\n" : "", DemoVersion);
    DemoSendText(device, banner);
    // Says power-on until some log line has been counted, and software after that, as after the
    // reboot command.
    DemoLog(device, 'i', "boot", "reset cause: %s", device->linesSent ? "software" : "power-on");
    DemoLog(device, 'i', "boot", "cpu: Cortex-M4F at 64 MHz, flash 1024 KiB, ram 256 KiB");
    DemoLog(device, 'i', "storage", "mounted littlefs at /lfs (%u of 248 blocks used)", DemoBetween(device, 30, 60));
    DemoLog(device, 'i', "sensor", "bme280 found at 0x76 (chip id 0x60)");
    DemoLog(device, 'w', "sensor", "accelerometer not answering on i2c1, retrying");
    DemoLog(device, 'i', "sensor", "lis3dh found at 0x18");
    DemoLog(device, 'i', "net", "radio up, mac 02:51:42:%02x:%02x:%02x", DemoBetween(device, 0, 255),
            DemoBetween(device, 0, 255), DemoBetween(device, 0, 255));
    DemoLog(device, 'i', "main", "ready; type 'help' for commands");
}

static void DemoPeriodicLine(DemoDevice *device)
{
    // roll picks the severity: 0-1 error, 2-6 warning, 7-14 debug, and info for the rest. kind
    // picks the subject.
    u32 roll = DemoBetween(device, 0, 99);
    u32 kind = DemoBetween(device, 0, 5);
    if (roll < 2)
    {
        if (kind & 1)
            DemoLog(device, 'e', "storage", "write failed at block %u: -5 (EIO), remapping", DemoBetween(device, 1, 247));
        else
            DemoLog(device, 'e', "net", "tx timeout after %u ms, resetting the radio", DemoBetween(device, 200, 900));
        return;
    }
    if (roll < 7)
    {
        if (kind & 1)
            DemoLog(device, 'w', "power", "battery low: %u mV", DemoBetween(device, 3300, 3450));
        else
            DemoLog(device, 'w', "net", "rssi %d dBm, link is weak", -(i32)DemoBetween(device, 80, 95));
        return;
    }
    if (roll < 15)
    {
        DemoLog(device, 'd', "sched", "idle %u%%, heap free %u bytes", DemoBetween(device, 60, 98),
                DemoBetween(device, 20000, 60000));
        return;
    }
    // kind runs 0..5, so temperature (0 and 1) comes up twice as often as each other info line.
    switch (kind)
    {
    case 0:
    case 1:
    {
        // Hundredths of a degree: 2345 prints as 23.45.
        u32 centi = DemoBetween(device, 2100, 2450);
        DemoLog(device, 'i', "sensor", "temperature %u.%02u C, humidity %u%%", centi / 100, centi % 100,
                DemoBetween(device, 35, 55));
        break;
    }
    case 2:
        // 0..40 minus 20 gives -20..20 for x and y.
        DemoLog(device, 'i', "sensor", "accel x=%d y=%d z=%d mg", (i32)DemoBetween(device, 0, 40) - 20,
                (i32)DemoBetween(device, 0, 40) - 20, (i32)DemoBetween(device, 980, 1010));
        break;
    case 3:
        DemoLog(device, 'i', "net", "sent %u bytes to gateway, ack in %u ms", DemoBetween(device, 40, 240),
                DemoBetween(device, 8, 60));
        break;
    case 4:
        DemoLog(device, 'i', "power", "vbat %u mV, %u mA", DemoBetween(device, 3700, 4150), DemoBetween(device, 3, 25));
        break;
    default:
        DemoLog(device, 'i', "main", "heartbeat %llu", (unsigned long long)device->linesSent);
        break;
    }
}

static void DemoRunCommand(DemoDevice *device)
{
    // One extra byte, so a full 128-byte input still has room for the terminator.
    char command[sizeof(device->input) + 1];
    memcpy(command, device->input, device->inputLength);
    command[device->inputLength] = 0;
    // Cleared before the command runs, so reboot and the final prompt see an empty line.
    device->inputLength = 0;

    // Leading and trailing spaces are stripped, so " help " matches help. An empty or all-space
    // line only gets a new prompt.
    char *start = command;
    while (*start == ' ')
        ++start;
    char *end = start + strlen(start);
    while (end > start && end[-1] == ' ')
        *--end = 0;

    char reply[256];
    if (!*start)
    {
    }
    else if (strcmp(start, "help") == 0)
        DemoSendText(device, "commands: help, version, uptime, stats, reboot\n");
    else if (strcmp(start, "version") == 0)
    {
        snprintf(reply, sizeof(reply), "QuillBoard firmware v%s (demo-device)\n", DemoVersion);
        DemoSendText(device, reply);
    }
    else if (strcmp(start, "uptime") == 0)
    {
        u64 seconds = (u64)(DemoNow() - device->bootTime);
        snprintf(reply, sizeof(reply), "up %llu s\n", (unsigned long long)seconds);
        DemoSendText(device, reply);
    }
    else if (strcmp(start, "stats") == 0)
    {
        snprintf(reply, sizeof(reply), "log lines sent %llu, dropped %llu; bytes received %llu\n",
                 (unsigned long long)device->linesSent, (unsigned long long)device->linesDropped,
                 (unsigned long long)device->bytesReceived);
        DemoSendText(device, reply);
    }
    else if (strcmp(start, "reboot") == 0)
    {
        DemoSendText(device, "rebooting...\n");
        device->promptShown = false;
        DemoBoot(device);
        // Restarts the schedule from now and returns without a prompt; the next received byte
        // draws one.
        device->nextLineAt = DemoNow() + 1.0 / device->options.linesPerSecond;
        return;
    }
    else
    {
        // %.64s caps the echoed name so the reply fits in reply.
        snprintf(reply, sizeof(reply), "%.64s: command not found; try 'help'\n", start);
        DemoSendText(device, reply);
    }
    DemoPrompt(device);
}

// One line per read: "received: " and the bytes, C-escaped (\n, \r, \\, \xHH).
static void DemoTrace(const u8 *bytes, u32 count)
{
    // Written to stdout after the pty path, so a test reads both from one stream.
    printf("received: ");
    for (u32 i = 0; i < count; ++i)
    {
        u8 c = bytes[i];
        if (c == '\n')
            printf("\\n");
        else if (c == '\r')
            printf("\\r");
        else if (c == '\\')
            printf("\\\\");
        else if (c >= 32 && c < 127)
            putchar(c);
        else
            printf("\\x%02X", c);
    }
    putchar('\n');
    // Flushed after each read, so a reader sees the line at once even when stdout is a pipe.
    fflush(stdout);
}

// The shell's line editing: printable bytes echo, Backspace/DEL erase, CR or LF runs.
static void DemoReceive(DemoDevice *device, const u8 *bytes, u32 count)
{
    // Traced before any handling, so the trace also shows bytes that the editor ignores.
    if (device->options.trace)
        DemoTrace(bytes, count);
    device->bytesReceived += count;
    for (u32 i = 0; i < count; ++i)
    {
        u8 c = bytes[i];
        // Keeps the previous byte's flag before it is overwritten for this byte.
        bool wasReturn = device->lastWasReturn;
        device->lastWasReturn = c == '\r';
        // Any received byte first brings back a prompt that a log line hid, starting on a new line
        // if needed.
        if (!device->promptShown)
        {
            if (device->column)
                DemoSendText(device, "\n");
            DemoPrompt(device);
        }
        // Only an LF directly after a CR is skipped; a lone LF still runs the line.
        if (c == '\n' && wasReturn)
            continue;  // CR LF is one Enter
        if (c == '\r' || c == '\n')
        {
            DemoSendText(device, "\n");
            DemoRunCommand(device);
        }
        else if (c == 8 || c == 127)
        {
            // Backspace on an empty line does nothing. Otherwise the cursor steps back, a space
            // blanks the character, and the cursor steps back again.
            if (device->inputLength)
            {
                --device->inputLength;
                DemoSendText(device, "\b \b");
            }
        }
        else if (c == 3)
        {
            // Ctrl-C throws away the typed line without running it.
            device->inputLength = 0;
            DemoSendText(device, "^C\n");
            DemoPrompt(device);
        }
        else if (c >= 32 && c < 127 && device->inputLength < sizeof(device->input))
        {
            // Only printable ASCII is stored, and only while input has room; other bytes are
            // ignored silently.
            device->input[device->inputLength++] = (char)c;
            DemoSend(device, (const char *)&c, 1);
        }
    }
}

// [SECTION] Main loop

static void DemoUsage(FILE *out)
{
    fprintf(out,
            "usage: demo-device [--rate LINES_PER_SEC] [--seed N] [--pause SECONDS] [--quiet-boot]\n"
            "                   [--exit-on-stdin-eof] [--trace]\n"
            "Opens a pseudo-terminal, prints its path, and behaves like a board on a UART.\n"
            "  --rate N             log lines per second (default 2)\n"
            "  --seed N             the sequence of log lines (default 1)\n"
            "  --pause SECONDS      length of the sleeps that interrupt the log (default 20;\n"
            "                       0: never sleep)\n"
            "  --quiet-boot         no boot log at start (the 'reboot' command prints it)\n"
            "  --exit-on-stdin-eof  end when standard input closes\n"
            "  --trace              print every byte received, escaped, one line per read\n");
}

static bool DemoParse(int argc, char **argv, DemoOptions *options)
{
    // Defaults are set first. Any bad value or unknown argument returns false, and main then
    // prints usage and exits with 2.
    options->linesPerSecond = 2.0;
    options->seed = 1;
    options->pauseSeconds = 20.0;  // longer than the terminal's default banner time (15 s)
    options->quietBoot = false;
    options->exitOnStdinEof = false;
    options->trace = false;
    for (int i = 1; i < argc; ++i)
    {
        const char *arg = argv[i];
        // value is null for an option given last, which then falls through to the unknown-argument
        // case.
        const char *value = i + 1 < argc ? argv[i + 1] : 0;
        char *end = 0;
        if (strcmp(arg, "--rate") == 0 && value)
        {
            options->linesPerSecond = strtod(value, &end);
            // *end rejects trailing text such as "2x"; !(x > 0.0) also rejects NaN.
            if (*end || !(options->linesPerSecond > 0.0) || options->linesPerSecond > 1e6)
                return false;
            ++i;
        }
        else if (strcmp(arg, "--seed") == 0 && value)
        {
            options->seed = strtoull(value, &end, 10);
            if (*end)
                return false;
            ++i;
        }
        else if (strcmp(arg, "--pause") == 0 && value)
        {
            options->pauseSeconds = strtod(value, &end);
            if (*end || options->pauseSeconds < 0.0 || options->pauseSeconds > 86400.0)
                return false;
            ++i;
        }
        else if (strcmp(arg, "--quiet-boot") == 0)
            options->quietBoot = true;
        else if (strcmp(arg, "--exit-on-stdin-eof") == 0)
            options->exitOnStdinEof = true;
        else if (strcmp(arg, "--trace") == 0)
            options->trace = true;
        else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)
        {
            DemoUsage(stdout);
            exit(0);
        }
        else
            return false;
    }
    return true;
}

static bool DemoOpen(DemoDevice *device)
{
    // Non-blocking, so DemoFlush and reads never stall the loop. O_NOCTTY keeps the pty from
    // becoming this process's controlling terminal.
    device->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device->master < 0 || grantpt(device->master) != 0 || unlockpt(device->master) != 0)
        return false;
    char path[128];
    if (ptsname_r(device->master, path, sizeof(path)) != 0)
        return false;
    device->slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device->slave < 0)
        return false;
    // Raw from the start, so nothing is echoed back before a terminal sets its own mode.
    struct termios t;
    if (tcgetattr(device->slave, &t) == 0)
    {
        // Raw mode turns off echo and line editing, so bytes pass through unchanged in both
        // directions.
        cfmakeraw(&t);
        tcsetattr(device->slave, TCSANOW, &t);
    }
    // The path is the only untraced line on stdout.
    printf("%s\n", path);
    fflush(stdout);
    return true;
}

int main(int argc, char **argv)
{
    // Static, so the 256 KiB buffer stays off the stack and every field starts at zero, including
    // sleepUntil (awake).
    static DemoDevice device;
    if (!DemoParse(argc, argv, &device.options))
    {
        DemoUsage(stderr);
        return 2;
    }
    device.random = device.options.seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    if (!device.random)
        device.random = 1;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);  // the shell it was started from closing
    // Blocked signals are delivered to signalFd instead, so the loop ends by breaking out and
    // closing the pty.
    sigprocmask(SIG_BLOCK, &signals, 0);
    int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    // With SIGPIPE ignored, a write to a closed reader returns an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    if (signalFd < 0 || !DemoOpen(&device))
    {
        fprintf(stderr, "demo-device: cannot open a pseudo-terminal: %s\n", strerror(errno));
        return 1;
    }

    // Set here too, because with --quiet-boot DemoBoot does not run and timestamps still need an
    // origin.
    device.bootTime = DemoNow();
    if (!device.options.quietBoot)
        DemoBoot(&device);
    device.nextLineAt = DemoNow() + 1.0 / device.options.linesPerSecond;
    device.linesUntilSleep = DemoBetween(&device, 60, 180);
    bool watchStdin = device.options.exitOnStdinEof;

    for (;;)
    {
        DemoFlush(&device);
        f64 now = DemoNow();
        // Waking is logged and the schedule restarts from now, so the time spent asleep is not
        // caught up.
        if (device.sleepUntil > 0.0 && now >= device.sleepUntil)
        {
            device.sleepUntil = 0.0;
            DemoLog(&device, 'i', "power", "woke up (rtc alarm)");
            device.nextLineAt = now + 1.0 / device.options.linesPerSecond;
        }
        if (device.sleepUntil == 0.0)
        {
            // Catch up on a late loop, but never in bursts that starve the shell.
            for (u32 burst = 0; now >= device.nextLineAt && burst < 4096; ++burst)
            {
                // One period per line: a pass 1.2 s past the due time at 2 lines per second emits
                // 3 lines (due at +0, +0.5 and +1.0).
                device.nextLineAt += 1.0 / device.options.linesPerSecond;
                // The post-decrement tests the old value, so the slot after the counter hits zero
                // announces the sleep instead of a normal line. With pause 0 the counter wraps and
                // sleep never comes.
                if (device.linesUntilSleep-- == 0 && device.options.pauseSeconds > 0.0)
                {
                    DemoLog(&device, 'i', "power", "entering low-power sleep for %.0f s", device.options.pauseSeconds);
                    device.sleepUntil = now + device.options.pauseSeconds;
                    device.linesUntilSleep = DemoBetween(&device, 60, 180);
                    break;
                }
                DemoPeriodicLine(&device);
            }
            // After a capped burst or a long stall, a backlog of more than one second is skipped.
            if (now - device.nextLineAt > 1.0)
                device.nextLineAt = now;  // too far behind: skip, as a busy board would
        }
        DemoFlush(&device);

        // The +1 ms rounds up, so poll does not return just before the deadline and spin.
        f64 wakeAt = device.sleepUntil > 0.0 ? device.sleepUntil : device.nextLineAt;
        int timeout = (int)((wakeAt - DemoNow()) * 1000.0) + 1;
        if (timeout < 0)
            timeout = 0;
        struct pollfd fds[3];
        // POLLOUT is asked for only while output is queued; otherwise poll would return at once
        // every time.
        fds[0] = {device.master, (short)(POLLIN | (device.outputLength ? POLLOUT : 0)), 0};
        fds[1] = {signalFd, POLLIN, 0};
        // poll ignores a negative fd, so stdin is watched only with --exit-on-stdin-eof.
        fds[2] = {watchStdin ? STDIN_FILENO : -1, POLLIN, 0};
        if (poll(fds, 3, timeout) < 0 && errno != EINTR)
            break;
        // Any of the three signals ends the loop; the signal record itself is never read.
        if (fds[1].revents & POLLIN)
            break;
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
        {
            char scratch[256];
            // Stdin content is thrown away; only end-of-file or a hard error ends the program.
            ssize_t got = read(STDIN_FILENO, scratch, sizeof(scratch));
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
        if (fds[0].revents & POLLIN)
        {
            u8 bytes[4096];
            // At most 4096 bytes per pass; the rest stays for the next poll.
            ssize_t got = read(device.master, bytes, sizeof(bytes));
            if (got > 0)
                DemoReceive(&device, bytes, (u32)got);
        }
    }

    if (device.linesDropped)
        fprintf(stderr, "demo-device: %llu log lines were dropped while nobody read them\n",
                (unsigned long long)device.linesDropped);
    close(device.slave);
    close(device.master);
    return 0;
}
