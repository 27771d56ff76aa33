/*
 * Implements the PlatformServices callbacks over a FakeHost and the helpers that set one up, tear
 * it down and read it back. Every callback finds its state through the file-static
 * CurrentFakeHost, so a host must be initialised or bound before the library calls any service.
 * File reads serve the in-memory map first and then disk under fileRoot, while writes, serial
 * traffic, debug text and clipboard calls are recorded in the host's fields for tests to inspect.
 * The usual order is FakeHostInit or FakeHostInitOver, then FakeHostBind or FakeHostStartApp, then
 * FakeHostFree, which also clears any global still pointing at this host.
 */
#include "fake_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/app_state.h"
#include "app/line_index.h"
#include "app/state_layout.h"

// Set by InitServices and FakeHostBind and cleared by FakeHostFree; the Fake callbacks dereference
// it without checking, so a callback run with no current host crashes.
static FakeHost *CurrentFakeHost;

// [SECTION] Files

bool ReadDiskFile(const std::string &path, std::string *contents)
{
    // Opened in binary mode so the bytes arrive unchanged; the contents are appended, so a
    // caller's existing text is kept in front of the file.
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    size_t count;
    while ((count = fread(chunk, 1, sizeof(chunk), file)) > 0)
        contents->append(chunk, count);
    fclose(file);
    return true;
}

static FileResult FakeReadEntireFile(const char *path)
{
    FakeHost *host = CurrentFakeHost;
    FileResult result = {};
    auto found = host->files.find(path);
    std::string disk;
    // An entry in the files map wins; disk is tried only for paths missing from the map, and only
    // when fileRoot is set.
    const std::string *source = found == host->files.end() ? 0 : &found->second;
    if (!source && !host->fileRoot.empty() && ReadDiskFile(host->fileRoot + "/" + path, &disk))
        source = &disk;
    // An unknown path is not a failure: it yields a zero-terminated buffer of size 0. A known "{}"
    // gets a 3-byte buffer, "{}" plus the zero, and size 2.
    size_t size = source ? source->size() : 0;
    result.contents = (u8 *)malloc(size + 1);
    if (size)
        memcpy(result.contents, source->data(), size);
    result.contents[size] = 0;
    result.size = (u32)size;
    // Counted on every call, misses included, so tests can compare filesRead with filesFreed.
    host->filesRead++;
    return result;
}

static void FakeFreeFileMemory(FileResult *file)
{
    CurrentFakeHost->filesFreed++;
    free(file->contents);
    file->contents = 0;
    file->size = 0;
}

static u32 FakeWriteEntireFile(const char *path, const void *data, u32 size)
{
    FakeHost *host = CurrentFakeHost;
    // Recorded before writeAnswer is checked, so failed writes still show up in writeOrder.
    host->writeOrder.push_back(path);
    if (host->writeAnswer == FakeWriteFails)
        return 0;
    host->writtenFiles[path] = std::string((const char *)data, size);
    // With FakeWriteAnswersOne a successful write answers 1 whatever its size.
    return host->writeAnswer == FakeWriteAnswersSize ? size : 1;
}

// [SECTION] Debug output

static void FakeDebugPrint(const char *text)
{
    CurrentFakeHost->debugLines.push_back(text);
}

static void FakeDebugPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first vsnprintf, given no buffer, only measures; it uses a copy because a va_list may be
    // consumed only once, and args is needed again for the real formatting.
    int length = vsnprintf(0, 0, format, copy);
    va_end(copy);
    // length + 1 leaves room for vsnprintf's terminating zero, which lands on the string's own
    // terminator; a negative length from a formatting error gives an empty line.
    std::string text(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0)
        vsnprintf(&text[0], (size_t)length + 1, format, args);
    va_end(args);
    CurrentFakeHost->debugLines.push_back(text);
}

// [SECTION] Serial ports

static u32 FakeGetComPortList(u8 *available, u32 count)
{
    u32 present = 0;
    for (u32 i = 0; i < count; i++)
    {
        // Slots past MaxComPorts are reported absent but still written, since count is the size of
        // the caller's array.
        bool exists = i < MaxComPorts && CurrentFakeHost->ports[i].exists;
        available[i] = exists ? 1 : 0;
        present += exists;
    }
    return present;
}

static ComPort FakeOpenComPort(u32 index, ComSettings settings)
{
    FakeHost *host = CurrentFakeHost;
    host->openCalls.push_back({index, settings});
    ComPort port = {};
    port.index = index;
    port.settings = settings;
    // A port is returned even on failure, with isOpen left 0; hostData[0] is index + 1, so port 0
    // also gets a non-zero mark.
    if (index < MaxComPorts && host->ports[index].exists && !host->ports[index].failOpen)
    {
        port.isOpen = 1;
        port.hostData[0] = (u8)(index + 1);
    }
    return port;
}

static u32 FakeCloseComPort(ComPort *port)
{
    CurrentFakeHost->closeCalls.push_back(port->index);
    // Always succeeds, and leaves the port's script and written bytes untouched.
    return 1;
}

static i32 FakeReadComPort(ComPort *port, u8 *buffer, u32 maximum)
{
    if (port->index >= MaxComPorts)
        return -1;
    FakePort *fake = &CurrentFakeHost->ports[port->index];
    fake->readCalls++;
    if (maximum > fake->maximumAsked)
        fake->maximumAsked = maximum;
    if (fake->reads.empty())
        return 0;
    FakeRead *next = &fake->reads.front();
    if (next->error)
    {
        i32 error = next->error;
        fake->reads.pop_front();
        return error;
    }
    // A long entry is handed out in pieces: 10 queued bytes read with maximum 4 give 4, 4 and 2,
    // and the entry is dropped after the third read. An empty entry gives 0 and is dropped at
    // once.
    size_t left = next->bytes.size() - next->delivered;
    size_t count = left < maximum ? left : maximum;
    memcpy(buffer, next->bytes.data() + next->delivered, count);
    next->delivered += count;
    if (next->delivered == next->bytes.size())
        fake->reads.pop_front();
    return (i32)count;
}

static u32 FakeWriteComPort(ComPort *port, const u8 *bytes, u32 length)
{
    if (port->index >= MaxComPorts)
        return 0;
    CurrentFakeHost->ports[port->index].written.append((const char *)bytes, length);
    return length;
}

// [SECTION] Clipboard

static void FakeCopyToClipboard(const char *text, u32 size)
{
    FakeHost *host = CurrentFakeHost;
    host->clipboardCalls++;
    // Stored as passed, so tests can check that the terminating zero was counted.
    host->clipboardSize = size;
    // The size counts the terminating zero; 0 means nothing may be read.
    host->clipboard = size ? std::string(text, size - 1) : std::string();
}

// [SECTION] Set-up

static void InitServices(FakeHost *host)
{
    *host = FakeHost();
    // The reset just above value-initialises every field, so counters start at zero, writeAnswer
    // is FakeWriteAnswersOne, no port exists and storage is null until the caller sets it.
    CurrentFakeHost = host;
    PlatformServices *platform = &host->platform;
    platform->LineEndStyle = 1;
    platform->WindowWidth = 1280;
    platform->WindowHeight = 720;
    platform->FreeFileMemory = FakeFreeFileMemory;
    platform->ReadEntireFile = FakeReadEntireFile;
    platform->WriteEntireFile = FakeWriteEntireFile;
    platform->DebugPrint = FakeDebugPrint;
    platform->DebugPrintf = FakeDebugPrintf;
    platform->GetComPortList = FakeGetComPortList;
    platform->HostOpenComPort = FakeOpenComPort;
    platform->CloseComPort = FakeCloseComPort;
    platform->ReadComPort = FakeReadComPort;
    platform->WriteComPort = FakeWriteComPort;
    platform->CopyToClipboard = FakeCopyToClipboard;
    FakeHostSetTime(host, 2024, 0, 0, 0, 0, 0);
}

void FakeHostInit(FakeHost *host, u32 storageSize)
{
    InitServices(host);
    // At least one byte is allocated, so storage is never null even for a size of 0, while
    // permanentStorageSize still records 0.
    host->storage = (u8 *)calloc(1, storageSize ? storageSize : 1);
    host->ownsStorage = true;
    host->memory.permanentStorageSize = storageSize;
    host->memory.permanentStorage = host->storage;
}

void FakeHostInitOver(FakeHost *host, void *storage, u32 storageSize)
{
    InitServices(host);
    host->storage = (u8 *)storage;
    host->ownsStorage = false;
    host->memory.permanentStorageSize = storageSize;
    host->memory.permanentStorage = host->storage;
}

void FakeHostFree(FakeHost *host)
{
    // The heap's index lives on the C heap, reached only from the arena in the storage; a
    // real host's exit takes it, here it goes with the storage. Only a heap made over this
    // storage has one: a test may fill the storage with anything.
    if (host->storage && host->memory.permanentStorageSize >= sizeof(AppState))
    {
        // The AppState sits at the start of the storage, and a heap made over it starts right
        // after the AppState, which is what the base comparison checks.
        MemoryArena *arena = &((AppState *)host->storage)->arena;
        if (arena->kind == ArenaKindHeap && arena->base == host->storage + sizeof(AppState))
        {
            free(ArenaDetachIndex(arena));
            // The line index's memory, likewise, once the application has started.
            ReleaseLineIndex((AppState *)host->storage);
        }
    }
    // Storage handed in through FakeHostInitOver belongs to the caller and is not freed.
    if (host->ownsStorage)
        free(host->storage);
    host->storage = 0;
    // Cleared only when they point at this host, so freeing one host leaves another's binding in
    // place.
    if (CurrentFakeHost == host)
        CurrentFakeHost = 0;
    if (GlobalPlatform == &host->platform)
    {
        GlobalPlatform = 0;
        GlobalMemory = 0;
        GlobalAppState = 0;
        GlobalConfig = 0;
    }
}

void FakeHostBind(FakeHost *host)
{
    CurrentFakeHost = host;
    GlobalPlatform = &host->platform;
    GlobalMemory = &host->memory;
    // The storage is taken as the AppState, and the configuration pointer points inside it.
    GlobalAppState = (AppState *)host->storage;
    GlobalConfig = &GlobalAppState->configuration;
    // A state this build laid out, as App_Initialize leaves it, so the exports run on it.
    if (host->memory.permanentStorageSize >= sizeof(AppState))
        GlobalAppState->layout = AppStateLayout;
}

void FakeHostStartApp(FakeHost *host)
{
    FakeHostBind(host);
    RunStartupSteps(&host->platform, &host->memory, StartupWithoutGL);
}

void FakeHostSetTime(FakeHost *host, u16 year, u16 month, u16 day, u16 hour, u16 minute,
                     u16 second)
{
    RealTime *time = &host->platform.CurrentTime;
    time->year = year;
    time->month = month;
    time->day = day;
    time->hour = hour;
    time->minute = minute;
    time->second = second;
    time->millisecond = 0;
}

void FakePortDeliver(FakeHost *host, u32 index, const std::string &bytes)
{
    // Error 0 marks a data entry, with nothing delivered yet; the read callback hands it out over
    // as many reads as its size needs.
    host->ports[index].reads.push_back({bytes, 0, 0});
}

void FakePortFail(FakeHost *host, u32 index, i32 error)
{
    host->ports[index].reads.push_back({std::string(), error, 0});
}

std::string FakeHostDebugText(const FakeHost *host, size_t first)
{
    std::string text;
    // A first at or past the end gives an empty string; for lines "a", "b", "c" and first 1 the
    // result is "b\nc".
    for (size_t i = first; i < host->debugLines.size(); i++)
    {
        if (i > first)
            text += "\n";
        text += host->debugLines[i];
    }
    return text;
}

bool FakeHostHasDebugLine(const FakeHost *host, const std::string &line)
{
    // Only a whole line that matches exactly counts, not a substring.
    for (const std::string &candidate : host->debugLines)
        if (candidate == line)
            return true;
    return false;
}
