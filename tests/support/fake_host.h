// fake_host.h: a PlatformServices that test code fills in and reads back.
//
// Files live in memory (contents plus the zero byte a host adds), debug output is kept
// line by line, the clock is set by hand, serial ports follow a script of reads, and the
// clipboard and written files are captured. One FakeHost is current at a time, because
// the host services are plain functions without a context argument.
//
//     FakeHost host;
//     FakeHostInit(&host, 8 << 20);
//     host.files["Resources/Configuration/GlobalConfig.json"] = "{}";
//     host.fileRoot = QB_RUN_DIR;   // optional: the real resource files as a fallback
//     FakeHostBind(&host);          // module variables, as an export would set them
//     FakeHostStartApp(&host);      // or: bound, and started as App_Initialize starts
//
// The permanent storage is allocated once and never moves, like a real host's.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/app_interface.h"
#include "console/host_records.h"

// One scripted result of ReadComPort: the bytes to hand out, or a negative error.
struct FakeRead
{
    std::string bytes;
    i32 error;        // non-zero: returned as is, bytes ignored
    size_t delivered; // bytes of `bytes` already handed out
};

struct FakePort
{
    bool exists;
    bool failOpen;
    std::deque<FakeRead> reads;  // consumed front first; empty means "nothing waiting"
    std::string written;
    u32 readCalls;
    u32 maximumAsked;            // the largest maximum any read asked for
};

struct FakeOpenCall
{
    u32 index;
    ComSettings settings;
};

// Hosts answer a whole-file write with anything but 0 when they wrote it.
enum FakeWriteAnswer
{
    FakeWriteAnswersOne,   // the default
    FakeWriteAnswersSize,  // a host that counts the bytes it wrote
    FakeWriteFails         // a host that cannot write: 0
};

struct FakeHost
{
    PlatformServices platform;
    AppMemory memory;
    u8 *storage;
    bool ownsStorage;  // FakeHostFree gives it back

    std::map<std::string, std::string> files;
    std::string fileRoot;  // when set, paths not in `files` are read from disk under it
    u32 filesRead;
    u32 filesFreed;
    std::map<std::string, std::string> writtenFiles;
    std::vector<std::string> writeOrder;  // every write asked for, failed ones included
    FakeWriteAnswer writeAnswer;  // what a write answers; FakeWriteFails stores nothing

    std::vector<std::string> debugLines;

    FakePort ports[MaxComPorts];
    std::vector<FakeOpenCall> openCalls;
    std::vector<u32> closeCalls;

    std::string clipboard;
    u32 clipboardCalls;
    u32 clipboardSize;
};

// Makes `host` current, fills every service slot and reserves `storageSize` bytes of
// zeroed permanent storage. Call FakeHostFree when done: it frees the storage and the heap
// index the library keeps for it on the C heap.
void FakeHostInit(FakeHost *host, u32 storageSize);
// The same over storage the caller owns and keeps, as it is (start-up zeroes the state,
// not the heap behind it): for the fuzz targets, which start a console for every input.
void FakeHostInitOver(FakeHost *host, void *storage, u32 storageSize);
void FakeHostFree(FakeHost *host);

// Sets the four module variables the way an export does, for tests that call the
// library's functions directly, and marks the state as laid out by this build.
void FakeHostBind(FakeHost *host);

// Binds, then starts the application as App_Initialize does, through the same steps in the
// same order, leaving out those that need a GL context: the state zeroed with its heap,
// the configuration and the expressions read through the host's files, one empty line,
// the preset port settings and the port list. Tests then set up what they test on top.
void FakeHostStartApp(FakeHost *host);

void FakeHostSetTime(FakeHost *host, u16 year, u16 month, u16 day, u16 hour, u16 minute,
                     u16 second);

// Queues bytes (or an error) for the port's next reads.
void FakePortDeliver(FakeHost *host, u32 index, const std::string &bytes);
void FakePortFail(FakeHost *host, u32 index, i32 error);

// Appends a whole file from disk to *contents; false when it cannot be opened.
bool ReadDiskFile(const std::string &path, std::string *contents);

// Debug lines from `first` on, joined with "\n", for comparing whole sequences.
std::string FakeHostDebugText(const FakeHost *host, size_t first = 0);
bool FakeHostHasDebugLine(const FakeHost *host, const std::string &line);
