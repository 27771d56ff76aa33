#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/arena.h"
#include "support/heap_snapshot.h"

namespace {

ArenaBlockHeader HeaderAt(const u8 *at)
{
    ArenaBlockHeader header;
    memcpy(&header, at, sizeof(header));
    return header;
}

// Walks the heap's blocks and checks the invariants every operation must keep: blocks
// tile the memory, no two free blocks touch, and `used` matches the blocks.
std::vector<ArenaBlockHeader> CheckedBlocks(const MemoryArena *arena)
{
    std::vector<ArenaBlockHeader> blocks;
    u64 used = 0;
    u32 offset = 0;
    bool previousFree = false;
    while (offset < arena->size)
    {
        ArenaBlockHeader header = HeaderAt(arena->base + offset);
        EXPECT_GE(header.blockSize, 8u);
        if (header.blockSize < 8)
            break;
        EXPECT_FALSE(previousFree && !header.inUse) << "free neighbours at " << offset;
        used += 8 + (header.inUse ? header.blockSize - 8 : 0);
        previousFree = !header.inUse;
        blocks.push_back(header);
        offset += header.blockSize;
    }
    EXPECT_EQ(offset, arena->size) << "blocks must tile the memory";
    EXPECT_EQ(used, arena->used);
    return blocks;
}

struct HeapCase
{
    u32 request;
    bool fits;
    u32 allocatedBlock;
    u32 restBlock;  // 0: no free block follows
    u32 used;
};

TEST(Arena, FirstRequestOnA100ByteHeap)
{
    const HeapCase cases[] = {
        {92, true, 100, 0, 100},   // fills it exactly
        {84, true, 100, 0, 100},   // rest of 8 is absorbed
        {83, true, 91, 9, 99},     // rest of 9 becomes a free block
        {93, false, 0, 0, 8},      // one byte too many
        {0, true, 8, 92, 16},      // header only
        {0xFFFFFFF8u, false, 0, 0, 8},  // n + 8 leaves the 32-bit range
        {0xFFFFFFFFu, false, 0, 0, 8},
    };
    for (const HeapCase &c : cases)
    {
        SCOPED_TRACE(c.request);
        u8 memory[100];
        memset(memory, 0xAB, sizeof(memory));
        MemoryArena arena;
        ArenaInitHeap(&arena, memory, sizeof(memory));
        ASSERT_EQ(arena.used, 8u);

        u8 *block = (u8 *)ArenaAlloc(&arena, c.request);
        EXPECT_EQ(block != nullptr, c.fits);
        EXPECT_EQ(arena.used, c.used);
        std::vector<ArenaBlockHeader> blocks = CheckedBlocks(&arena);
        if (!c.fits)
        {
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].inUse, 0u);
            continue;
        }
        EXPECT_EQ(block, memory + 8);
        if (c.request)
        {
            EXPECT_EQ(block[0], 0xAB) << "memory comes back unchanged";
        }
        ASSERT_EQ(blocks.size(), c.restBlock ? 2u : 1u);
        EXPECT_EQ(blocks[0].inUse, 1u);
        EXPECT_EQ(blocks[0].blockSize, c.allocatedBlock);
        if (c.restBlock)
        {
            EXPECT_EQ(blocks[1].blockSize, c.restBlock);
        }
    }
}

TEST(Arena, FirstFitInAddressOrderReusesTheEarliestHole)
{
    u8 memory[256];
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    void *a = ArenaAlloc(&arena, 20);
    void *b = ArenaAlloc(&arena, 40);
    void *c = ArenaAlloc(&arena, 20);
    ASSERT_TRUE(a && b && c);
    ArenaFree(&arena, a);
    ArenaFree(&arena, c);  // merges with the free tail
    CheckedBlocks(&arena);
    EXPECT_EQ(ArenaAlloc(&arena, 12), a) << "the first hole that fits, not the largest";
    EXPECT_EQ(ArenaAlloc(&arena, 30), c) << "too big for the rest of the first hole";
    CheckedBlocks(&arena);
}

TEST(Arena, FreeMergesWithBothNeighbours)
{
    u8 memory[200];
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    void *a = ArenaAlloc(&arena, 10);
    void *b = ArenaAlloc(&arena, 30);
    void *c = ArenaAlloc(&arena, 10);
    void *d = ArenaAlloc(&arena, 10);  // keeps c's successor in use until freed
    ASSERT_TRUE(a && b && c && d);
    ArenaFree(&arena, a);
    ArenaFree(&arena, c);
    ASSERT_EQ(CheckedBlocks(&arena).size(), 5u);  // a free, b, c free, d, tail free

    u32 before = arena.used;
    ArenaFree(&arena, b);
    EXPECT_EQ(arena.used, before - (38 - 8) - 16) << "payload plus two headers come back";
    std::vector<ArenaBlockHeader> blocks = CheckedBlocks(&arena);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].inUse, 0u);
    EXPECT_EQ(blocks[0].blockSize, 18u + 38u + 18u);

    ArenaFree(&arena, d);
    blocks = CheckedBlocks(&arena);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(arena.used, 8u);
}

// A heap filled to its last byte: freeing the final block must not look for a successor
// past the end (the memory is an exact heap allocation, so ASan sees any such read).
TEST(Arena, FreeAtTheEndOfAFullHeapStaysInside)
{
    std::vector<u8> memory(60);
    MemoryArena arena;
    ArenaInitHeap(&arena, memory.data(), (u32)memory.size());
    void *a = ArenaAlloc(&arena, 20);  // block of 28
    void *b = ArenaAlloc(&arena, 24);  // block of 32: the heap is full
    ASSERT_TRUE(a && b);
    EXPECT_EQ(arena.used, 60u);
    EXPECT_EQ(ArenaAlloc(&arena, 0), nullptr);

    ArenaFree(&arena, b);  // last block, predecessor in use
    std::vector<ArenaBlockHeader> blocks = CheckedBlocks(&arena);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].inUse, 0u);
    EXPECT_EQ(blocks[1].blockSize, 32u);

    b = ArenaAlloc(&arena, 24);
    ASSERT_NE(b, nullptr);
    ArenaFree(&arena, a);  // first block, successor in use
    ArenaFree(&arena, b);  // last block, predecessor free: merges backwards only
    blocks = CheckedBlocks(&arena);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].blockSize, 60u);
    EXPECT_EQ(arena.used, 8u);
}

TEST(Arena, FreeIgnoresWhatIsNotALiveBlock)
{
    // The heap covers the middle of a larger buffer, so pointers just outside it are real.
    u8 buffer[120];
    u8 *memory = buffer + 10;
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, 100);
    u8 *a = (u8 *)ArenaAlloc(&arena, 10);
    u8 *b = (u8 *)ArenaAlloc(&arena, 10);
    ASSERT_TRUE(a && b);
    u8 snapshot[120];
    memcpy(snapshot, buffer, sizeof(buffer));
    MemoryArena record = arena;

    void *ignored[] = {nullptr, a + 1, memory, memory + 101, memory - 1, buffer};
    for (void *pointer : ignored)
        ArenaFree(&arena, pointer);
    EXPECT_EQ(memcmp(snapshot, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(arena.used, record.used);

    ArenaFree(&arena, a);
    u32 afterFirst = arena.used;
    memcpy(snapshot, buffer, sizeof(buffer));
    ArenaFree(&arena, a);  // double free
    EXPECT_EQ(arena.used, afterFirst);
    EXPECT_EQ(memcmp(snapshot, buffer, sizeof(buffer)), 0);
    CheckedBlocks(&arena);
}

TEST(Arena, ZeroByteBlocksAreDistinctAndFreeable)
{
    u8 memory[64];
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    void *a = ArenaAlloc(&arena, 0);
    void *b = ArenaAlloc(&arena, 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    ArenaFree(&arena, a);
    ArenaFree(&arena, b);
    EXPECT_EQ(CheckedBlocks(&arena).size(), 1u);
    EXPECT_EQ(arena.used, 8u);
}

TEST(Arena, LinearAndInertKinds)
{
    u8 memory[16];
    MemoryArena arena;
    ArenaInitLinear(&arena, memory, sizeof(memory));
    EXPECT_EQ(arena.kind, (u32)ArenaKindLinear);
    EXPECT_EQ(ArenaAlloc(&arena, 10), memory);
    EXPECT_EQ(ArenaAlloc(&arena, 6), memory + 10);
    EXPECT_EQ(ArenaAlloc(&arena, 1), nullptr);
    EXPECT_EQ(ArenaAlloc(&arena, 0xFFFFFFFFu), nullptr);
    ArenaFree(&arena, memory);  // a linear arena takes nothing back
    EXPECT_EQ(arena.used, 16u);

    MemoryArena zeroed = {};
    EXPECT_EQ(ArenaAlloc(&zeroed, 1), nullptr);
    MemoryArena unknown = {};
    unknown.kind = 7;
    unknown.base = memory;
    unknown.size = sizeof(memory);
    EXPECT_EQ(ArenaAlloc(&unknown, 1), nullptr);
}

TEST(Arena, InitClearsTheWholeRecord)
{
    u8 memory[32];
    MemoryArena arena;
    memset(&arena, 0xCD, sizeof(arena));
    ArenaInitHeap(&arena, memory, sizeof(memory));
    MemoryArena expected;
    memset(&expected, 0, sizeof(expected));  // padding too
    expected.kind = ArenaKindHeap;
    expected.base = memory;
    expected.size = sizeof(memory);
    expected.used = 8;
    EXPECT_EQ(memcmp(&arena, &expected, sizeof(arena)), 0);
}

// [SECTION] The index against the walk

// The heap as it is defined, kept here as the reference: first fit found by walking the
// blocks from the base, and freeing by walking them with the block before.
struct ReferenceHeap
{
    u8 *base;
    u32 size;
    u32 used;
};

void SetHeaderAt(u8 *at, u32 inUse, u32 blockSize)
{
    ArenaBlockHeader header = {inUse, blockSize};
    memcpy(at, &header, sizeof(header));
}

void ReferenceInit(ReferenceHeap *heap, u8 *memory, u32 size)
{
    heap->base = memory;
    heap->size = size;
    heap->used = 8;
    SetHeaderAt(memory, 0, size);
}

u8 *ReferenceAlloc(ReferenceHeap *heap, u32 n)
{
    if ((u64)n + 8 > 0xFFFFFFFFu)
        return nullptr;
    u32 need = n + 8;
    for (u64 offset = 0; offset < heap->size;)
    {
        u8 *at = heap->base + offset;
        ArenaBlockHeader header = HeaderAt(at);
        if (header.inUse || header.blockSize < need)
        {
            offset += header.blockSize;
            continue;
        }
        u32 old = header.blockSize;
        u32 blockSize = need;
        heap->used += n;
        if (old - 8 > n)
        {
            u32 rest = old - need;
            if (rest > 8)
            {
                SetHeaderAt(at + need, 0, rest);
                heap->used += 8;
            }
            else
            {
                blockSize = old;
                heap->used += rest;
            }
        }
        SetHeaderAt(at, 1, blockSize);
        return at + 8;
    }
    return nullptr;
}

void ReferenceFree(ReferenceHeap *heap, u8 *pointer)
{
    if (!pointer || pointer < heap->base || pointer > heap->base + heap->size)
        return;
    u8 *previous = nullptr;
    for (u64 offset = 0; offset < heap->size;)
    {
        u8 *at = heap->base + offset;
        ArenaBlockHeader header = HeaderAt(at);
        u8 *next = at + header.blockSize;
        if (at + 8 != pointer)
        {
            previous = at;
            offset += header.blockSize;
            continue;
        }
        if (!header.inUse)
            return;
        heap->used -= header.blockSize - 8;
        u8 *block = at;
        u32 blockSize = header.blockSize;
        if (previous && !HeaderAt(previous).inUse)
        {
            block = previous;
            blockSize += HeaderAt(previous).blockSize;
            heap->used -= 8;
        }
        if (next < heap->base + heap->size && !HeaderAt(next).inUse)
        {
            blockSize += HeaderAt(next).blockSize;
            heap->used -= 8;
        }
        SetHeaderAt(block, 0, blockSize);
        return;
    }
}

// Heap memory with room on both sides, so pointers just outside the heap are real; big
// heaps are mapped without reserving, since only their headers are ever touched.
struct HeapMemory
{
    u8 *mapping;
    size_t length;
    u8 *heap;
};

const u32 Slack = 64;

HeapMemory MapHeap(u32 size)
{
    HeapMemory memory;
    memory.length = (size_t)size + 2 * Slack;
    void *mapping = mmap(nullptr, memory.length, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    memory.mapping = mapping == MAP_FAILED ? nullptr : (u8 *)mapping;
    memory.heap = memory.mapping ? memory.mapping + Slack : nullptr;
    return memory;
}

void UnmapHeap(HeapMemory *memory)
{
    if (memory->mapping)
        munmap(memory->mapping, memory->length);
}

std::vector<ArenaBlockHeader> HeaderChain(const u8 *base, u32 size)
{
    std::vector<ArenaBlockHeader> chain;
    for (u64 offset = 0; offset < size;)
    {
        ArenaBlockHeader header = HeaderAt(base + offset);
        chain.push_back(header);
        if (header.blockSize == 0)
            break;
        offset += header.blockSize;
    }
    return chain;
}

bool SameChain(const std::vector<ArenaBlockHeader> &a, const std::vector<ArenaBlockHeader> &b)
{
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(ArenaBlockHeader)) == 0);
}

// One heap three ways: with the index, by the arena's own walk (no index), and by the
// reference. Every operation is applied to all three at the same offset.
struct Triplet
{
    u32 size;
    HeapMemory memory[3];
    std::vector<u8> indexMemory;
    MemoryArena indexed;
    MemoryArena walked;
    ReferenceHeap reference;
    std::vector<u32> live;   // payload offsets handed out and not freed
    std::vector<u32> freed;  // payload offsets given back since
};

bool StartTriplet(Triplet *t, u32 size)
{
    t->size = size;
    for (HeapMemory &memory : t->memory)
    {
        memory = MapHeap(size);
        if (!memory.mapping)
            return false;
    }
    ArenaInitHeap(&t->indexed, t->memory[0].heap, size);
    ArenaInitHeap(&t->walked, t->memory[1].heap, size);
    ReferenceInit(&t->reference, t->memory[2].heap, size);
    t->indexMemory.assign(ArenaIndexBytes(size) + 8, 0xEE);  // old contents must not matter
    return ArenaAttachIndex(&t->indexed, t->indexMemory.data(), ArenaIndexBytes(size));
}

void StopTriplet(Triplet *t)
{
    for (HeapMemory &memory : t->memory)
        UnmapHeap(&memory);
}

// Payload offset of an allocation, or -1 for none.
i64 OffsetOf(const u8 *pointer, const u8 *base)
{
    return pointer ? (i64)(pointer - base) : -1;
}

void Allocate(Triplet *t, u32 request)
{
    i64 a = OffsetOf((u8 *)ArenaAlloc(&t->indexed, request), t->memory[0].heap);
    i64 b = OffsetOf((u8 *)ArenaAlloc(&t->walked, request), t->memory[1].heap);
    i64 c = OffsetOf(ReferenceAlloc(&t->reference, request), t->memory[2].heap);
    ASSERT_EQ(a, c) << "indexed allocation of " << request;
    ASSERT_EQ(b, c) << "walked allocation of " << request;
    if (c >= 0)
    {
        t->live.push_back((u32)c);
        // A block handed out again is no longer a freed one.
        for (size_t i = 0; i < t->freed.size(); i++)
            if (t->freed[i] == (u32)c)
                t->freed[i] = t->freed.back(), t->freed.pop_back(), i--;
    }
}

// Frees the pointer at `offset` from each heap's start (any value: outside, mid-block...).
void FreeAt(Triplet *t, i64 offset)
{
    ArenaFree(&t->indexed, t->memory[0].heap + offset);
    ArenaFree(&t->walked, t->memory[1].heap + offset);
    ReferenceFree(&t->reference, t->memory[2].heap + offset);
}

void ExpectSameHeaps(Triplet *t, u64 step)
{
    ASSERT_EQ(t->indexed.used, t->reference.used) << "step " << step;
    ASSERT_EQ(t->walked.used, t->reference.used) << "step " << step;
    std::vector<ArenaBlockHeader> chain = HeaderChain(t->memory[2].heap, t->size);
    ASSERT_TRUE(SameChain(HeaderChain(t->memory[0].heap, t->size), chain)) << "step " << step;
    ASSERT_TRUE(SameChain(HeaderChain(t->memory[1].heap, t->size), chain)) << "step " << step;
    ASSERT_TRUE(ArenaIndexMatchesHeap(&t->indexed)) << "step " << step;
}

struct DifferentialCase
{
    const char *name;
    u32 heapSize;
    u32 steps;
    u32 largest;     // the largest ordinary request
    u32 checkEvery;  // steps between whole-chain comparisons
    bool fillFirst;  // start by filling the heap with small blocks and freeing every other
    u32 seeds;       // sequences to run
};

void RunDifferential(const DifferentialCase &c, u32 seed)
{
    Triplet t;
    ASSERT_TRUE(StartTriplet(&t, c.heapSize));
    std::mt19937 random(seed);
    auto below = [&](u64 limit) { return limit ? (u64)(random() % limit) : 0u; };

    if (c.fillFirst)
    {
        // Many small holes in front of every larger request.
        while (t.indexed.used + 64 < c.heapSize && t.live.size() < 200000)
        {
            Allocate(&t, (u32)below(24));
            if (testing::Test::HasFatalFailure())
                break;
        }
        for (size_t i = 0; i < t.live.size(); i += 2)
            FreeAt(&t, t.live[i]);
        std::vector<u32> kept;
        for (size_t i = 1; i < t.live.size(); i += 2)
            kept.push_back(t.live[i]);
        t.live.swap(kept);
        ExpectSameHeaps(&t, 0);
    }

    for (u64 step = 1; step <= c.steps && !testing::Test::HasFatalFailure(); step++)
    {
        u32 kind = (u32)below(100);
        if (kind < 50)
        {
            u32 request;
            if (kind < 5)
                request = 0;
            else if (kind < 30)
                request = 1 + (u32)below(64);
            else if (kind < 44)
                request = 65 + (u32)below(c.largest > 65 ? c.largest - 65 : 1);
            else if (kind < 48)
                request = (u32)below(c.heapSize);  // often more than any hole
            else
            {
                const u32 huge[] = {c.heapSize - 8, c.heapSize - 7, c.heapSize, 0xFFFFFFF7u,
                                    0xFFFFFFF8u, 0xFFFFFFFFu};
                request = huge[below(ArrayCount(huge))];
            }
            Allocate(&t, request);
        }
        else if (kind < 80 && !t.live.empty())
        {
            size_t pick = (size_t)below(t.live.size());
            u32 offset = t.live[pick];
            t.live[pick] = t.live.back();
            t.live.pop_back();
            FreeAt(&t, offset);
            t.freed.push_back(offset);
        }
        else if (kind < 85 && !t.freed.empty())
        {
            FreeAt(&t, t.freed[below(t.freed.size())]);  // freed already, maybe merged away
        }
        else if (kind < 92 && !t.live.empty())
        {
            u32 payload = t.live[below(t.live.size())];
            u32 blockSize = HeaderAt(t.memory[2].heap + payload - 8).blockSize;
            FreeAt(&t, (i64)payload - 8 + (i64)below(blockSize + 16));  // into or near a block
        }
        else if (kind < 96)
        {
            // Anywhere from just before the heap to just after it, its edges included.
            const i64 edges[] = {-1, 0, 7, 8, (i64)c.heapSize, (i64)c.heapSize + 1, -(i64)Slack};
            FreeAt(&t, below(2) ? edges[below(ArrayCount(edges))]
                                : (i64)below((u64)c.heapSize + 2 * Slack) - Slack);
        }
        else
        {
            ArenaFree(&t.indexed, nullptr);
            ArenaFree(&t.walked, nullptr);
            ReferenceFree(&t.reference, nullptr);
        }
        if (step % c.checkEvery == 0 || step == c.steps)
            ExpectSameHeaps(&t, step);
    }
    StopTriplet(&t);
}

void PrintTo(const DifferentialCase &c, std::ostream *out)
{
    *out << c.name;
}

class ArenaIndexAgrees : public testing::TestWithParam<DifferentialCase>
{
};

TEST_P(ArenaIndexAgrees, WithTheWalkOnLongRandomSequences)
{
    const DifferentialCase &c = GetParam();
    for (u32 seed = 1; seed <= c.seeds && !HasFatalFailure(); seed++)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RunDifferential(c, seed);
    }
}

const DifferentialCase DifferentialCases[] = {
    {"OnePageOf100Bytes", 100, 3000, 40, 1, false, 3},
    {"OnePageExactly", 4096, 3000, 200, 1, false, 3},
    {"APageAndAByte", 4097, 3000, 600, 1, false, 3},
    {"SmallHolesIn64KiB", 64 * 1024, 4000, 2000, 8, true, 2},
    {"MixedSizesIn1MiB", 1u << 20, 6000, 8192, 16, false, 1},
    {"LargeBlocksAcrossPagesIn48MiB", 48u << 20, 6000, 1u << 20, 16, false, 1},
    // Over 2^18 pages, so the page bitmap needs all four levels.
    {"FourGiBLessOneByte", 0xFFFFFFFFu, 2000, 64u << 20, 50, false, 2},
};

INSTANTIATE_TEST_SUITE_P(Heaps, ArenaIndexAgrees, testing::ValuesIn(DifferentialCases),
                         [](const testing::TestParamInfo<DifferentialCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ArenaIndex, NeedsUnderOnePercentOfTheHeap)
{
    // Page counts just past a power of two pad the tree the most.
    const u32 sizes[] = {64 * 1024, 64 * 1024 + 1, 17 * 4096 + 1, 1u << 20, (1u << 20) + 4097,
                         (1u << 30) + 1, 0x80001001u, 0xFFFFFFFFu};
    for (u32 size : sizes)
    {
        SCOPED_TRACE(size);
        EXPECT_LE((u64)ArenaIndexBytes(size) * 100, (u64)size);
    }
}

TEST(ArenaIndex, RefusesWhatItCannotIndexAndTheHeapWalksOn)
{
    u8 memory[300];
    std::vector<u8> index(ArenaIndexBytes(sizeof(memory)));
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    EXPECT_FALSE(ArenaAttachIndex(&arena, nullptr, (u32)index.size()));
    EXPECT_FALSE(ArenaAttachIndex(&arena, index.data(), (u32)index.size() - 1));
    EXPECT_FALSE(ArenaRebuildIndex(&arena));  // none attached
    EXPECT_EQ(arena.index, nullptr);

    MemoryArena linear;
    ArenaInitLinear(&linear, memory, sizeof(memory));
    EXPECT_FALSE(ArenaAttachIndex(&linear, index.data(), (u32)index.size()));

    // Headers that do not tile the heap are refused, and an index in use is given up.
    ASSERT_TRUE(ArenaAttachIndex(&arena, index.data(), (u32)index.size()));
    void *a = ArenaAlloc(&arena, 20);
    ASSERT_NE(a, nullptr);
    SetHeaderAt(memory, 1, 1000);
    EXPECT_FALSE(ArenaRebuildIndex(&arena));
    EXPECT_EQ(arena.index, nullptr);
    SetHeaderAt(memory, 1, 28);
    EXPECT_EQ(ArenaAlloc(&arena, 30), memory + 28 + 8) << "the heap walks without it";
    CheckedBlocks(&arena);
}

// Headers written behind the arena's back (as a prefill or an older image may leave them)
// are what a rebuild reads; the index it had is not consulted.
TEST(ArenaIndex, RebuildReadsTheHeadersAlone)
{
    std::vector<u8> memory(20000);
    MemoryArena arena;
    ArenaInitHeap(&arena, memory.data(), (u32)memory.size());
    std::vector<u8> index(ArenaIndexBytes((u32)memory.size()));
    ASSERT_TRUE(ArenaAttachIndex(&arena, index.data(), (u32)index.size()));
    for (int i = 0; i < 100; i++)
        ASSERT_NE(ArenaAlloc(&arena, 100), nullptr);

    MemoryArena behind = arena;  // the same heap, walked
    ArenaDetachIndex(&behind);
    u8 *hole = memory.data() + 8 + 3 * 108;
    ArenaFree(&behind, hole);
    arena.used = behind.used;
    EXPECT_FALSE(ArenaIndexMatchesHeap(&arena));
    memset(index.data(), 0x5A, index.size());

    ASSERT_TRUE(ArenaRebuildIndex(&arena));
    EXPECT_TRUE(ArenaIndexMatchesHeap(&arena));
    EXPECT_EQ(ArenaAlloc(&arena, 100), hole);
    CheckedBlocks(&arena);
}

// [SECTION] Many blocks in one pass

// In which order the blocks are given: the order decides the headers left inside merged
// blocks, and a stack of waiting headers grows deepest when addresses fall.
enum BatchOrder
{
    BatchRandom,
    BatchRising,   // by address
    BatchFalling,
    BatchEveryOtherFirst  // the even places, then the odd ones (texts, then nodes)
};

struct BatchCase
{
    std::string name;
    u32 heapSize;
    bool indexed;
    BatchOrder order;
    u32 percent;  // of the blocks in use that are given
    u32 seed;
};

void PrintTo(const BatchCase &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<BatchCase> BatchCases()
{
    std::vector<BatchCase> cases;
    const char *orders[] = {"Random", "Rising", "Falling", "EveryOtherFirst"};
    for (u32 size : {100u, 4097u, 64u * 1024, 1u << 20})
        for (bool indexed : {true, false})
            for (u32 order = BatchRandom; order <= BatchEveryOtherFirst; order++)
                for (u32 percent : {100u, 60u, 10u})
                {
                    // The walk frees in time that grows with the blocks before the one freed.
                    if (!indexed && size > 64 * 1024)
                        continue;
                    BatchCase c = {"", size, indexed, (BatchOrder)order, percent, size + order * 7 + percent};
                    c.name = std::to_string(size) + "Bytes" + (indexed ? "Indexed" : "Walked") +
                             orders[order] + std::to_string(percent) + "Percent";
                    cases.push_back(c);
                }
    return cases;
}

class ArenaBatchFrees : public testing::TestWithParam<BatchCase>
{
};

// A heap of many sizes with holes, then a share of its blocks given back in one pass and,
// from the same heap, one by one: the same bytes, `used` and index, and the next first
// fits land in the same places.
TEST_P(ArenaBatchFrees, LikeFreeingOneByOne)
{
    const BatchCase &c = GetParam();
    std::mt19937 random(c.seed);
    auto below = [&](u64 limit) { return limit ? (u64)(random() % limit) : 0u; };
    std::vector<u8> memory(c.heapSize, 0xC3);
    MemoryArena arena;
    ArenaInitHeap(&arena, memory.data(), c.heapSize);
    std::vector<u8> index(ArenaIndexBytes(c.heapSize));
    ASSERT_TRUE(ArenaAttachIndex(&arena, index.data(), (u32)index.size()));

    std::vector<u8 *> live;
    for (u32 step = 0; step < 4 * c.heapSize / 24 + 20; step++)
    {
        if (below(3) < 2 || live.empty())
        {
            u32 request = below(8) == 0 ? (u32)below(c.heapSize / 8 + 1) : (u32)below(40);
            if (u8 *block = (u8 *)ArenaAlloc(&arena, request))
                live.push_back(block);
        }
        else
        {
            size_t pick = (size_t)below(live.size());
            ArenaFree(&arena, live[pick]);
            live[pick] = live.back();
            live.pop_back();
        }
    }
    // Fill the end too, so that blocks reach the last byte, a header-only one sometimes.
    while (u8 *block = (u8 *)ArenaAlloc(&arena, below(2) ? 0 : (u32)below(20)))
        live.push_back(block);
    if (!c.indexed)
        ArenaDetachIndex(&arena);
    std::vector<u8 *> freeBlocks;
    for (u32 offset = 0; offset < c.heapSize; offset += HeaderAt(memory.data() + offset).blockSize)
        if (!HeaderAt(memory.data() + offset).inUse)
            freeBlocks.push_back(memory.data() + offset + 8);

    std::vector<u8 *> given;
    for (u8 *block : live)
        if (below(100) < c.percent)
            given.push_back(block);
    if (c.order == BatchRandom)
        std::shuffle(given.begin(), given.end(), random);
    else
        std::sort(given.begin(), given.end());
    if (c.order == BatchFalling)
        std::reverse(given.begin(), given.end());
    if (c.order == BatchEveryOtherFirst)
    {
        std::vector<u8 *> order;
        for (size_t start : {0, 1})
            for (size_t i = start; i < given.size(); i += 2)
                order.push_back(given[i]);
        given.swap(order);
    }
    // What ArenaFree ignores, here and there among them: null, free blocks, blocks given
    // twice, and pointers before the first payload or past the heap's end.
    u8 *const odd[] = {nullptr, memory.data(), memory.data() + 7, memory.data() + c.heapSize + 1};
    for (u32 i = 0; i < given.size() / 8 + 3; i++)
    {
        u8 *extra = odd[below(ArrayCount(odd))];
        if (below(2) && !freeBlocks.empty())
            extra = freeBlocks[below(freeBlocks.size())];
        else if (below(2) && !given.empty())
            extra = given[below(given.size())];
        given.insert(given.begin() + (ptrdiff_t)below(given.size() + 1), extra);
    }

    HeapSnapshot start, expected;
    TakeHeapSnapshot(&arena, &start);
    for (u8 *block : given)
        ArenaFree(&arena, block);
    TakeHeapSnapshot(&arena, &expected);
    RestoreHeapSnapshot(&arena, start);

    ArenaBatch batch;
    ArenaBeginBatch(&batch, &arena);
    for (u8 *block : given)
        ArenaBatchFree(&batch, block);
    ArenaEndBatch(&batch);
    ASSERT_EQ(CompareHeap(expected, &arena), "") << given.size() << " given";
    CheckedBlocks(&arena);
    if (c.indexed)
    {
        EXPECT_TRUE(ArenaIndexMatchesHeap(&arena));
    }
}

INSTANTIATE_TEST_SUITE_P(Heaps, ArenaBatchFrees, testing::ValuesIn(BatchCases()),
                         [](const testing::TestParamInfo<BatchCase> &info) { return info.param.name; });

TEST(ArenaBatch, GivenNothingOrOnAnotherKindChangesNothing)
{
    u8 memory[200];
    memset(memory, 0x11, sizeof(memory));
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    u8 *a = (u8 *)ArenaAlloc(&arena, 30);
    ASSERT_NE(a, nullptr);
    u8 copy[sizeof(memory)];
    memcpy(copy, memory, sizeof(memory));

    ArenaBatch batch;
    ArenaBeginBatch(&batch, &arena);
    ArenaBatchFree(&batch, nullptr);
    ArenaBatchFree(&batch, a + 1000);
    ArenaEndBatch(&batch);
    EXPECT_EQ(memcmp(copy, memory, sizeof(memory)), 0);
    EXPECT_EQ(arena.used, 46u);

    MemoryArena linear;
    ArenaInitLinear(&linear, memory, sizeof(memory));
    ArenaBeginBatch(&batch, &linear);
    ArenaBatchFree(&batch, memory + 8);
    ArenaEndBatch(&batch);
    EXPECT_EQ(memcmp(copy, memory, sizeof(memory)), 0);
    EXPECT_EQ(linear.used, 0u);
}

}  // namespace
