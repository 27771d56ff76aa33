// The receive path on a small arena whose allocations fail by the input's schedule.
//
// The input is a header of 6 bytes, then what the port delivers:
//   byte 0     the heap: 512 + 128 * byte bytes, or 1 MiB for 255
//   bytes 1-4  a failure mask (little-endian u32): allocation n fails when bit n % period
//              is set; 0 for none
//   byte 5     bits 0 to 4: the period minus 1; bit 7: the schedule runs from start-up on
//              (else from the first frame)
// In the bytes after it, 0xFF followed by 0 ends one read, by 1 runs a frame, by 2 presses
// Ctrl+Shift+C and by 3 Ctrl+R; followed by anything else it stands for the byte 0xFF.
//
// The arena's memory is poisoned for AddressSanitizer but for the payloads in use.
//
// After every frame and command: the state is sound; until the console says it is full,
// it holds exactly what arrived since the last clear, by the receive loop's rules, and
// once full exactly what the first of those bytes make (no later byte is taken); it said
// so at most once since that clear, and only when it is full; finished lines are stamped.
// Every clear leaves the heap, right after the lines are freed, exactly as freeing each text
// and then each node one by one leaves it from the same heap, byte for byte.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include <sanitizer/asan_interface.h>

#include "app/frame_commands.h"
#include "app/serial_frame.h"
#include "console/line_list.h"
#include "fuzz/fuzz_support.h"
#include "support/heap_snapshot.h"

namespace {

enum
{
    HeaderSize = 6,
    Escape = 0xFF,
    CommandEndRead = 0,
    CommandFrame = 1,
    CommandClear = 2,
    CommandReload = 3
};

struct FailureSchedule
{
    bool armed;
    u32 mask;
    u32 period;
    u32 count;
};

FailureSchedule Schedule;

// [SECTION] The arena, watched

// Between the arena's own calls its memory is poisoned for AddressSanitizer but for the
// payloads in use, so that a byte read or written past a block, or in a freed one, stops
// the run where it happens. The checks and the end of the input see it all again.
MemoryArena *WatchedArena;

void OpenArena()
{
    if (WatchedArena)
        ASAN_UNPOISON_MEMORY_REGION(WatchedArena->base, WatchedArena->size);
}

void CloseArena()
{
    MemoryArena *arena = WatchedArena;
    if (!arena)
        return;
    ASAN_POISON_MEMORY_REGION(arena->base, arena->size);
    const u8 *end = arena->base + arena->size;
    for (u8 *at = arena->base; at < end;)
    {
        ArenaBlockHeader header;
        ASAN_UNPOISON_MEMORY_REGION(at, sizeof(header));
        memcpy(&header, at, sizeof(header));
        ASAN_POISON_MEMORY_REGION(at, sizeof(header));
        if (header.blockSize < sizeof(header))
            break;  // a broken heap: the checks will say so
        if (header.inUse)
            ASAN_UNPOISON_MEMORY_REGION(at + sizeof(header), header.blockSize - sizeof(header));
        at += header.blockSize;
    }
}

}  // namespace

// What freeing the lines one by one leaves, for the next batch of frees to be compared with.
const HeapSnapshot *ExpectedAfterBatch;
bool BatchCompared;

// Every ArenaAlloc and ArenaFree of the library comes here, and so does every batch of
// frees (the link wraps the symbols).
extern "C" void *__real__Z10ArenaAllocP11MemoryArenaj(MemoryArena *arena, u32 request);
extern "C" void __real__Z9ArenaFreeP11MemoryArenaPv(MemoryArena *arena, void *pointer);
extern "C" void __real__Z14ArenaBatchFreeP10ArenaBatchPv(ArenaBatch *batch, void *pointer);
extern "C" void __real__Z13ArenaEndBatchP10ArenaBatch(ArenaBatch *batch);

extern "C" void *__wrap__Z10ArenaAllocP11MemoryArenaj(MemoryArena *arena, u32 request)
{
    if (Schedule.armed && Schedule.mask)
    {
        u32 bit = Schedule.count++ % Schedule.period;
        if ((Schedule.mask >> bit) & 1)
            return 0;
    }
    OpenArena();
    void *block = __real__Z10ArenaAllocP11MemoryArenaj(arena, request);
    CloseArena();
    return block;
}

extern "C" void __wrap__Z9ArenaFreeP11MemoryArenaPv(MemoryArena *arena, void *pointer)
{
    OpenArena();
    __real__Z9ArenaFreeP11MemoryArenaPv(arena, pointer);
    CloseArena();
}

extern "C" void __wrap__Z14ArenaBatchFreeP10ArenaBatchPv(ArenaBatch *batch, void *pointer)
{
    OpenArena();
    __real__Z14ArenaBatchFreeP10ArenaBatchPv(batch, pointer);
    CloseArena();
}

extern "C" void __wrap__Z13ArenaEndBatchP10ArenaBatch(ArenaBatch *batch)
{
    OpenArena();
    __real__Z13ArenaEndBatchP10ArenaBatch(batch);
    if (ExpectedAfterBatch)
    {
        std::string difference = CompareHeap(*ExpectedAfterBatch, batch->arena);
        Require(difference.empty(), "freeing the lines in one pass differs from one by one: %s",
                difference.c_str());
        BatchCompared = true;
        ExpectedAfterBatch = 0;
    }
    CloseArena();
}

namespace {

struct Session
{
    FuzzConsole console;
    ModelConsole model;
    std::string arrived;  // every byte delivered since the last clear
    ModelConsole prefix;  // what the first `taken` of them make
    size_t taken = 0;
    size_t debugAtClear;  // debug lines before the last clear
    std::string pending;  // the read being gathered
};

// Takes arrived bytes into the prefix model until it holds what the console holds; false
// when no prefix of what arrived since the clear, from the one found last on, gives it.
bool HoldsAPrefix(Session *session, std::string *difference)
{
    const AppState *state = session->console.state;
    for (;;)
    {
        if (ConsoleMatchesModel(state, &session->prefix, difference))
            return true;
        if (session->taken == session->arrived.size())
            return false;
        ModelReceive(&session->prefix, &session->arrived[session->taken++], 1);
    }
}

size_t FullReportsSinceClear(const Session *session)
{
    size_t reports = 0;
    const std::vector<std::string> &lines = session->console.host.debugLines;
    for (size_t i = session->debugAtClear; i < lines.size(); i++)
        reports += lines[i].find("Console full") != std::string::npos;
    return reports;
}

void RequireInvariants(Session *session)
{
    const AppState *state = session->console.state;
    OpenArena();
    RequireSound(state);
    std::string difference;
    if (!state->consoleFull)
    {
        Require(ConsoleMatchesModel(state, &session->model, &difference),
                "data lost without a word: %s", difference.c_str());
        session->prefix = session->model;
        session->taken = session->arrived.size();
    }
    else
    {
        Require(HoldsAPrefix(session, &difference),
                "a full console holds no prefix of the %zu bytes since the clear: %s",
                session->arrived.size(), difference.c_str());
    }
    size_t reports = FullReportsSinceClear(session);
    Require(reports == (state->consoleFull ? 1u : 0u), "%zu reports of a full console, full %d",
            reports, state->consoleFull);
    Require(state->counter <= session->model.lineFeeds, "counter %u after %u line feeds",
            state->counter, session->model.lineFeeds);
    for (const Line *line = (const Line *)state->lines.list.first; line;
         line = (const Line *)line->node.next)
    {
        bool last = !line->node.next;
        Require(line->timestamp != 0 || (last && line->length == 0), "a line without a stamp");
    }
    CloseArena();
}

void EndRead(Session *session)
{
    if (session->pending.empty())
        return;
    FakePortDeliver(&session->console.host, 0, session->pending);
    ModelReceive(&session->model, session->pending.data(), session->pending.size());
    session->arrived += session->pending;
    session->pending.clear();
}

void Frame(Session *session)
{
    EndRead(session);
    Schedule.armed = true;
    ReceiveFromComPort(session->console.state);
    RequireInvariants(session);
}

// What freeing every text and then every node one by one leaves in the heap, into
// `expected`; the heap and the lines are then put back as they were. The arena is seen
// whole meanwhile, and the frees are not watched.
void FreeOneByOneAside(AppState *state, HeapSnapshot *expected)
{
    static HeapSnapshot start;  // its memory serves every clear
    MemoryArena *arena = &state->arena;
    MemoryArena *watched = WatchedArena;
    OpenArena();
    WatchedArena = 0;
    TakeHeapSnapshot(arena, &start);
    LineList lines = state->lines;
    FreeLinesOneByOne(&state->lines);
    TakeHeapSnapshot(arena, expected);
    RestoreHeapSnapshot(arena, start);
    state->lines = lines;
    WatchedArena = watched;
    CloseArena();
}

void Press(Session *session, u32 key, bool shift)
{
    Frame(session);
    AppState *state = session->console.state;
    AppInput input = {};
    input.buttons[InputKeyCtrl] = {0, 1, {}};
    if (shift)
        input.buttons[InputKeyShift] = {0, 1, {}};
    input.buttons[key] = {1, 1, {}};
    if (key == InputKeyC)
    {
        session->debugAtClear = session->console.host.debugLines.size();
        static HeapSnapshot expected;
        FreeOneByOneAside(state, &expected);
        ExpectedAfterBatch = &expected;
        BatchCompared = false;
        CopyOrClearByShortcut(&input);
        Require(BatchCompared, "the clear freed its lines without a batch");
        ExpectedAfterBatch = 0;
        ModelClear(&session->model);
        ModelClear(&session->prefix);
        session->arrived.clear();
        session->taken = 0;
    }
    else
    {
        ReloadConfigurationByShortcut(state, &session->console.host.platform, &input);
    }
    RequireInvariants(session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HeaderSize)
        return 0;
    u32 mask;
    memcpy(&mask, data + 1, 4);
    Schedule = FailureSchedule{(data[5] & 0x80) != 0, mask, (data[5] & 31u) + 1, 0};
    u32 heap = data[0] == 255 ? 1u << 20 : 512u + 128u * data[0];

    Session session;
    StartFuzzConsole(&session.console, heap, ShippedFile("GlobalConfig.json"),
                     ShippedFile("RegularExpressions.rgx"));
    session.console.host.ports[0].exists = true;
    session.console.state->openPort.isOpen = 1;
    session.console.state->openPort.index = 0;
    session.debugAtClear = session.console.host.debugLines.size();
    WatchedArena = &session.console.state->arena;
    CloseArena();
    RequireInvariants(&session);

    for (size_t i = HeaderSize; i < size; i++)
    {
        if (data[i] != Escape || i + 1 == size)
        {
            session.pending += (char)data[i];
            continue;
        }
        u8 command = data[++i];
        if (command == CommandEndRead)
            EndRead(&session);
        else if (command == CommandFrame)
            Frame(&session);
        else if (command == CommandClear)
            Press(&session, InputKeyC, true);
        else if (command == CommandReload)
            Press(&session, InputKeyR, false);
        else
            session.pending += (char)Escape, i--;
    }
    Frame(&session);

    Schedule.armed = false;
    OpenArena();
    WatchedArena = 0;
    StopFuzzConsole(&session.console);
    return 0;
}
