// arena_bench: the heap's cost per call against the number of blocks, indexed and walked.
//
// For each count, the heap is filled with 24-byte blocks and every other one is given back,
// which leaves half as many small holes in front of the free tail as there are blocks.
// Then, in nanoseconds per call:
//   tail:    a request too large for every hole (first fit is the tail), and its free;
//   nowhere: a request larger than every free block;
//   hole:    a block in the middle given back, merging with the holes on both sides, and
//            a request that only the merged hole fits (first fit: that very hole).
// The same on a copy of the heap without its index, by the walk. Figures only; nothing here
// passes or fails on time.
//
//     build/bench/arena_bench
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "foundation/arena.h"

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

}  // namespace

int main()
{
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
    return 0;
}
