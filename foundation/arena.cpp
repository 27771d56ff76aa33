#include "foundation/arena.h"

#include <string.h>

// Headers sit at any byte address (sizes are not rounded), so they are read and written
// by copy rather than through a possibly misaligned pointer.
static ArenaBlockHeader ReadHeader(const u8 *at)
{
    ArenaBlockHeader header;
    memcpy(&header, at, sizeof(header));
    return header;
}

static void WriteHeader(u8 *at, u32 inUse, u32 blockSize)
{
    ArenaBlockHeader header = {inUse, blockSize};
    memcpy(at, &header, sizeof(header));
}

void ArenaInitLinear(MemoryArena *arena, void *memory, u32 byteCount)
{
    memset(arena, 0, sizeof(*arena));
    arena->kind = ArenaKindLinear;
    arena->base = (u8 *)memory;
    arena->size = byteCount;
    arena->used = 0;
}

void ArenaInitHeap(MemoryArena *arena, void *memory, u32 byteCount)
{
    memset(arena, 0, sizeof(*arena));
    arena->kind = ArenaKindHeap;
    arena->base = (u8 *)memory;
    arena->size = byteCount;
    WriteHeader(arena->base, 0, byteCount);
    arena->used = sizeof(ArenaBlockHeader);
}

static void *LinearAlloc(MemoryArena *arena, u32 request)
{
    u64 end = (u64)arena->used + request;
    if (end > arena->size)
        return 0;
    void *result = arena->base + arena->used;
    arena->used = (u32)end;
    return result;
}

static void *HeapAlloc(MemoryArena *arena, u32 request)
{
    u64 need64 = (u64)request + sizeof(ArenaBlockHeader);
    if (need64 > 0xFFFFFFFFu)
        return 0;
    u32 need = (u32)need64;

    u8 *end = arena->base + arena->size;
    for (u8 *at = arena->base; at < end;)
    {
        ArenaBlockHeader header = ReadHeader(at);
        // A zero size would never advance; it cannot occur in a heap this code built.
        if (header.blockSize == 0)
            return 0;
        if (header.inUse || header.blockSize < need)
        {
            at += header.blockSize;
            continue;
        }

        u32 old = header.blockSize;
        u32 blockSize = need;
        arena->used += request;
        if (old - sizeof(ArenaBlockHeader) > request)
        {
            u32 rest = old - need;
            if (rest > sizeof(ArenaBlockHeader))
            {
                WriteHeader(at + need, 0, rest);
                arena->used += sizeof(ArenaBlockHeader);
            }
            else
            {
                // Too small for a header of its own: the block keeps the bytes.
                blockSize = old;
                arena->used += rest;
            }
        }
        WriteHeader(at, 1, blockSize);
        return at + sizeof(ArenaBlockHeader);
    }
    return 0;
}

void *ArenaAlloc(MemoryArena *arena, u32 request)
{
    switch (arena->kind)
    {
    case ArenaKindLinear:
        return LinearAlloc(arena, request);
    case ArenaKindHeap:
        return HeapAlloc(arena, request);
    default:
        return 0;
    }
}

void ArenaFree(MemoryArena *arena, void *pointer)
{
    u8 *target = (u8 *)pointer;
    if (!target || arena->kind != ArenaKindHeap || target < arena->base ||
        target > arena->base + arena->size)
        return;

    u8 *end = arena->base + arena->size;
    u8 *previous = 0;
    for (u8 *at = arena->base; at < end;)
    {
        ArenaBlockHeader header = ReadHeader(at);
        if (header.blockSize == 0)
            return;
        u8 *next = at + header.blockSize;
        if (at + sizeof(ArenaBlockHeader) != target)
        {
            previous = at;
            at = next;
            continue;
        }

        if (!header.inUse)
            return;
        arena->used -= header.blockSize - (u32)sizeof(ArenaBlockHeader);
        u8 *block = at;
        u32 blockSize = header.blockSize;
        if (previous && !ReadHeader(previous).inUse)
        {
            block = previous;
            blockSize += ReadHeader(previous).blockSize;
            arena->used -= sizeof(ArenaBlockHeader);
        }
        if (next < end)
        {
            ArenaBlockHeader successor = ReadHeader(next);
            if (!successor.inUse)
            {
                blockSize += successor.blockSize;
                arena->used -= sizeof(ArenaBlockHeader);
            }
        }
        WriteHeader(block, 0, blockSize);
        return;
    }
}
