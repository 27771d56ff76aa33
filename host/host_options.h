// host_options.h: the command line of the quillbarn host.
//
// ParseHostOptions fills a HostOptions record from argv without touching anything else;
// main decides what to do with it. Paths are kept as given (pointers into argv).
#pragma once

#include <stdio.h>

#include "console/host_records.h"
#include "foundation/types.h"

enum
{
    DefaultStorageMiB = 1024,
    MaximumStorageMiB = 4095,  // the storage size is a u32
};

struct HostOptions
{
    const char *resourceRoot;    // null: the folder next to the executable
    const char *saveDir;         // null: the working directory at start
    const char *screenshotPath;  // null: no screenshot
    u32 storageMiB;
    u32 frameLimit;              // 0: run until closed
    b32 noReload;
    b32 debug;                   // the debug log to standard error
    b32 listPorts;
    b32 showHelp;
    b32 showVersion;
    u32 portCount;
    const char *ports[MaxComPorts];
};

// Returns 1 on success; otherwise 0 with a one-line reason in `error`.
b32 ParseHostOptions(HostOptions *options, int argc, const char *const *argv, char *error,
                     u32 errorSize);
void PrintHostUsage(FILE *out);
