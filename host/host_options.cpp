/*
 * Turns the host's argv into a HostOptions record and prints the usage text. ParseHostOptions
 * walks the arguments once from argv[1]. ValueNeeded says whether an option takes the next
 * argument, LooksLikeOption refuses a value that is itself an option, and ParseCount checks the
 * numeric values. The first bad argument stops the walk with a one-line reason. Values stay
 * pointers into argv, so argv must outlive the record.
 */
#include "host/host_options.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

// Accepts decimal digits only, within [minimum, maximum].
static b32 ParseCount(const char *text, u32 minimum, u32 maximum, u32 *result)
{
    if (!text || !*text)
        return 0;
    u64 value = 0;
    for (const char *at = text; *at; ++at)
    {
        if (*at < '0' || *at > '9')
            return 0;
        value = value * 10 + (u64)(*at - '0');
        // Checking after each digit keeps value at most maximum before the next multiply, so the
        // u64 cannot overflow. For example, "4294967296" with maximum 0xFFFFFFFF is refused at its
        // last digit; "0" passes the loop but fails the minimum check below.
        if (value > maximum)
            return 0;
    }
    if (value < minimum)
        return 0;
    *result = (u32)value;
    return 1;
}

// What an option that takes a value takes, or null for one that takes none.
static const char *ValueNeeded(const char *option)
{
    static const char *const needs[][2] = {
        {"--resources", "a folder"}, {"--save-dir", "a folder"},    {"--storage", "a size in MiB"},
        {"--frames", "a count"},     {"--screenshot", "a file name"}, {"--port", "a device path"},
    };
    for (u32 i = 0; i < sizeof(needs) / sizeof(needs[0]); ++i)
    {
        if (!strcmp(option, needs[i][0]))
            return needs[i][1];
    }
    return 0;
}

// Long options and -h; a value may start with one dash ("--frames -1" is a bad count).
static b32 LooksLikeOption(const char *text)
{
    return !strncmp(text, "--", 2) || !strcmp(text, "-h");
}

b32 ParseHostOptions(HostOptions *options, int argc, const char *const *argv, char *error,
                     u32 errorSize)
{
    // Zeroing gives every pointer and count its documented null or zero default; only storageMiB
    // needs a non-zero one.
    memset(options, 0, sizeof(*options));
    options->storageMiB = DefaultStorageMiB;
    error[0] = 0;
    for (int i = 1; i < argc; ++i)
    {
        const char *arg = argv[i];
        const char *needs = ValueNeeded(arg);
        const char *value = 0;
        if (needs)
        {
            // An empty next argument counts as missing, so an empty --port or --save-dir value is
            // refused rather than stored.
            if (i + 1 >= argc || !argv[i + 1][0])
            {
                snprintf(error, errorSize, "%s needs %s", arg, needs);
                return 0;
            }
            // Only "--..." and "-h" count as options here. So "--frames -1" reaches ParseCount and
            // gets the "positive count" reason.
            if (LooksLikeOption(argv[i + 1]))
            {
                snprintf(error, errorSize, "%s needs %s, and \"%s\" after it is an option (see --help)",
                         arg, needs, argv[i + 1]);
                return 0;
            }
            // The increment consumes the value, so the loop's next turn starts at the argument
            // after it.
            value = argv[++i];
        }

        // A repeated flag just sets it again. A repeated --resources, --save-dir or --screenshot
        // keeps the last value, while --port appends each one.
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h"))
            options->showHelp = 1;
        else if (!strcmp(arg, "--version"))
            options->showVersion = 1;
        else if (!strcmp(arg, "--no-reload"))
            options->noReload = 1;
        else if (!strcmp(arg, "--debug"))
            options->debug = 1;
        else if (!strcmp(arg, "--list-ports"))
            options->listPorts = 1;
        else if (!strcmp(arg, "--resources"))
            options->resourceRoot = value;
        else if (!strcmp(arg, "--save-dir"))
            options->saveDir = value;
        else if (!strcmp(arg, "--screenshot"))
            options->screenshotPath = value;
        else if (!strcmp(arg, "--storage"))
        {
            if (!ParseCount(value, 1, MaximumStorageMiB, &options->storageMiB))
            {
                snprintf(error, errorSize, "--storage takes a size in MiB from 1 to %u, not \"%s\"",
                         (u32)MaximumStorageMiB, value);
                return 0;
            }
        }
        else if (!strcmp(arg, "--frames"))
        {
            // A frameLimit of 0 means run until closed, so the minimum of 1 stops "--frames 0"
            // from meaning forever.
            if (!ParseCount(value, 1, 0xFFFFFFFFu, &options->frameLimit))
            {
                snprintf(error, errorSize, "--frames takes a positive count, not \"%s\"", value);
                return 0;
            }
        }
        else if (!strcmp(arg, "--port"))
        {
            // The check comes before the store, so ports never holds more than MaxComPorts
            // entries.
            if (options->portCount >= MaxComPorts)
            {
                snprintf(error, errorSize, "at most %u --port paths", (u32)MaxComPorts);
                return 0;
            }
            options->ports[options->portCount++] = value;
        }
        else
        {
            // Any unmatched argument ends up here, including a stray word after a flag that takes
            // no value, as in "--debug yes".
            snprintf(error, errorSize, "unknown option \"%s\" (see --help)", arg);
            return 0;
        }
    }
    return 1;
}

void PrintHostUsage(FILE *out)
{
    fprintf(out,
            "Usage: quillbarn [OPTION]...\n"
            "A serial-port terminal. Opens a window and loads Quillbarn.so from the folder of\n"
            "this program, reloading it whenever it is rebuilt.\n"
            "\n"
            "  --port PATH        add a serial device (a pseudo-terminal, /dev/ttyUSB0, a\n"
            "                     /dev/serial/by-id link); repeatable, these come first as\n"
            "                     COM1, COM2, ... and the devices found follow\n"
            "  --list-ports       print which device each COM number stands for, and exit\n"
            "  --resources DIR    read Resources/ from DIR (default: the program's folder)\n"
            "  --save-dir DIR     save selections into DIR (default: the current folder)\n"
            "  --storage MIB      permanent storage in MiB, 1 to %u (default %u)\n"
            "  --no-reload        do not watch Quillbarn.so for rebuilds\n"
            "  --debug            write the debug log (the library's debug output and the\n"
            "                     host's notes) to standard error; without it only\n"
            "                     problems are written there\n"
            "  --frames N         quit after N frames\n"
            "  --screenshot FILE  write the last frame to FILE as PNG, and the next frame\n"
            "                     each time the program gets SIGUSR1\n"
            "  --version          print the version and exit\n"
            "  --help             print this help and exit\n",
            (u32)MaximumStorageMiB, (u32)DefaultStorageMiB);
}
