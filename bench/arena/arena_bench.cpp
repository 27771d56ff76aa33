// arena_bench: the heap's cost per call against the number of blocks, indexed and walked.
//
// For each count, the heap is filled with 24-byte blocks and every other one is given back,
// which leaves half as many small holes in front of the free tail as there are blocks.
// Then, in nanoseconds per call:
//   tail:    a request too large for every hole (first fit is the tail), and its free;
//   nowhere: a request larger than every free block;
//   hole:    a block in the middle given back, merging with the holes on both sides, and
//            a request that only the merged hole fits (first fit: that very hole).
// The same on a copy of the heap without its index, by the walk.
//
// Then Clear (ClearConsole) of a full console: the default 1 GiB storage started through
// the fake host with the shipped configuration and expressions, filled through the receive
// path with log lines until it says it is full, and cleared; the best of three clears of
// the same console, with the heap's index and without it, against the best of five
// sequential reads of the heap's bytes. Figures only; nothing here passes or fails on time.
//
//     build/bench/arena_bench [resource root, default: the source tree]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/arena_index.h"
#include "app/serial_frame.h"
#include "console/line_list.h"
#include "console/regex_list.h"
#include "foundation/arena.h"
#include "support/fake_host.h"

namespace {

struct Figures
{
    double tail;
    double nowhere;
    double hole;
};

double NanosecondsPerCall(std::chrono::steady_clock::time_point since, u32 calls)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - since)
               .count() / calls;
}

// `blocks`: the payloads of the blocks in use, each between two holes, at `heap`.
Figures Measure(MemoryArena *arena, const std::vector<u32> &blocks, u32 calls)
{
    Figures figures;
    auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < calls; i++)
        ArenaFree(arena, ArenaAlloc(arena, 4000));
    figures.tail = NanosecondsPerCall(start, calls * 2);

    start = std::chrono::steady_clock::now();
    u32 met = 0;
    for (u32 i = 0; i < calls; i++)
        met += ArenaAlloc(arena, arena->size) != 0;
    figures.nowhere = NanosecondsPerCall(start, calls);

    // Each block once, in an order that jumps about the heap.
    u32 holes = calls < blocks.size() ? calls : (u32)blocks.size();
    u32 wrong = 0;
    start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < holes; i++)
    {
        u8 *block = arena->base + blocks[(u64)i * 7919 % blocks.size()];
        ArenaFree(arena, block);
        wrong += ArenaAlloc(arena, 64) != block - 24;  // the merged 72 bytes exactly
    }
    figures.hole = NanosecondsPerCall(start, holes * 2);
    if (met || wrong)
        printf("unexpected results: %u met, %u misplaced\n", met, wrong);
    return figures;
}

// [SECTION] Clearing a full console

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Log lines of 30 to 100 bytes, some of which the shipped expressions count, mark or colour.
std::string LogLines(u32 count, u32 *seed)
{
    static const char *const tags[] = {"I (%u) wifi: ", "D (%u) sensor: ", "W (%u) power: ",
                                       "E (%u) flash: ", "I (%u) main: ", "[%u] uart: "};
    static const char *const words[] = {"sample", "value", "ready", "queue", "timer", "retry",
                                        "link", "ok", "temp", "adc", "reading", "done"};
    std::string text;
    for (u32 i = 0; i < count; i++)
    {
        *seed = *seed * 1103515245u + 12345u;
        char line[160];
        int length = snprintf(line, sizeof(line), tags[(*seed >> 8) % 6], *seed >> 12);
        u32 target = 30 + (*seed >> 16) % 71;
        while ((u32)length < target)
        {
            *seed = *seed * 1103515245u + 12345u;
            length += snprintf(line + length, sizeof(line) - length, "%s ",
                               words[(*seed >> 10) % 12]);
        }
        text.append(line, length);
        text += '\n';
    }
    return text;
}

// One sequential read of the heap's bytes, in seconds: the best of five.
double ReadSeconds(const MemoryArena *arena)
{
    double best = 1e9;
    volatile u64 sink = 0;
    for (int pass = 0; pass < 5; pass++)
    {
        auto start = std::chrono::steady_clock::now();
        const u64 *words = (const u64 *)arena->base;
        u64 sum = 0;
        for (size_t i = 0, n = arena->size / 8; i < n; i++)
            sum += words[i];
        sink = sink + sum;
        double seconds = Seconds(start);
        best = seconds < best ? seconds : best;
    }
    return best;
}

void MeasureClear(const std::string &root)
{
    FakeHost host;
    FakeHostInit(&host, 1024u << 20);
    for (const char *name : {"Resources/Configuration/GlobalConfig.json",
                             "Resources/Configuration/RegularExpressions.rgx"})
        ReadDiskFile(root + "/" + name, &host.files[name]);
    host.platform.DebugPrint = 0;  // the match notes would dominate
    host.platform.DebugPrintf = 0;
    FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);
    FakeHostStartApp(&host);
    AppState *state = GlobalAppState;
    MemoryArena *arena = &state->arena;

    auto start = std::chrono::steady_clock::now();
    u32 seed = 12345;
    while (!state->consoleFull)
    {
        std::string text = LogLines(50000, &seed);
        for (size_t at = 0; at < text.size() && !state->consoleFull; at += 4095)
        {
            u32 count = (u32)(text.size() - at < 4095 ? text.size() - at : 4095);
            ReceiveBytes(state, (const u8 *)text.data() + at, count);
        }
    }
    u32 lines = state->lines.lineCount;
    printf("\nClear of a full console: %u lines in %u MiB of heap (filled in %.1f s)\n", lines,
           arena->size >> 20, Seconds(start));

    // The storage and the index as the fill left them, to clear the same console again.
    std::vector<u8> storage(host.storage, host.storage + host.memory.permanentStorageSize);
    std::vector<u8> index;
    if (arena->index)
        index.assign((u8 *)arena->index, (u8 *)arena->index + arena->indexBytes);
    double read = ReadSeconds(arena);
    printf("%10s   %9s %9s %7s\n", "index", "clear s", "read s", "ratio");
    // The same console again without the index, as a heap that could not have one walks;
    // freed one by one it would take hours.
    void *detached = 0;
    for (bool indexed : {true, false})
    {
        double best = 1e9;
        for (int pass = 0; pass < 3; pass++)
        {
            memcpy(host.storage, storage.data(), storage.size());
            if (!index.empty())
                memcpy(arena->index, index.data(), index.size());
            if (!indexed)
                detached = ArenaDetachIndex(arena);
            start = std::chrono::steady_clock::now();
            ClearConsole();
            double seconds = Seconds(start);
            best = seconds < best ? seconds : best;
        }
        printf("%10s   %9.3f %9.3f %7.1f\n", indexed ? "attached" : "none", best, read, best / read);
    }
    if (detached)
        GiveArenaIndex(arena, detached);
    FreeRegexList(&state->regexList);
    FakeHostFree(&host);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string root = argc > 1 ? argv[1] : QB_SOURCE_DIR;
    printf("Heap cost per call in ns against the blocks in it, half of them small holes\n\n");
    printf("%10s   %9s %9s %9s   %12s %12s %12s\n", "blocks", "tail", "nowhere", "hole",
           "walk tail", "walk nowhere", "walk hole");
    for (u32 count : {1000u, 10000u, 100000u, 1000000u})
    {
        // 7919 is prime and no count is a multiple of it, so the hole order visits each once.
        u32 size = count * 24 + (1u << 20);
        std::vector<u8> memory(size);
        MemoryArena arena;
        ArenaInitHeap(&arena, memory.data(), size);
        std::vector<u8> index(ArenaIndexBytes(size));
        if (!ArenaAttachIndex(&arena, index.data(), (u32)index.size()))
            return 1;
        std::vector<u8 *> all;
        for (u32 i = 0; i < count; i++)
            all.push_back((u8 *)ArenaAlloc(&arena, 16));
        // Every other block in use, so no two of them share a hole; the last block in use
        // lies before the free tail, not before a hole.
        std::vector<u32> blocks;
        for (u32 i = 0; i < count; i += 2)
        {
            ArenaFree(&arena, all[i]);
            if (i % 4 == 0 && i + 2 < count)
                blocks.push_back((u32)(all[i + 1] - arena.base));
        }
        std::vector<u8> copy = memory;
        MemoryArena walked = arena;
        walked.base = copy.data();
        ArenaDetachIndex(&walked);

        Figures indexed = Measure(&arena, blocks, 100000);
        Figures walk = Measure(&walked, blocks, count >= 100000 ? 20 : 1000);
        printf("%10u   %9.0f %9.0f %9.0f   %12.0f %12.0f %12.0f\n", count, indexed.tail,
               indexed.nowhere, indexed.hole, walk.tail, walk.nowhere, walk.hole);
    }
    MeasureClear(root);
    return 0;
}
