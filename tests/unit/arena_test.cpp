#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "foundation/arena.h"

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

}  // namespace
