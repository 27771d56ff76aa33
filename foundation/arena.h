// arena.h: the allocator over memory somebody else owns.
//
// Two kinds. A linear arena hands bytes out from the front and never takes any back. A
// heap arena tiles its memory with blocks, each an 8-byte header (ArenaBlockHeader) plus
// the caller's bytes; allocation takes the first free block that fits, in address order,
// and freeing merges a block with free neighbours. Sizes are not rounded and nothing is
// aligned. Memory comes back unchanged (not zeroed); exhaustion is a null result.
//
//     MemoryArena arena;
//     ArenaInitHeap(&arena, storage, size);
//     u8 *text = (u8 *)ArenaAlloc(&arena, 12);
//     if (text) { ...; ArenaFree(&arena, text); }
//
// The arena keeps no state outside its record and its headers, so it survives a reload
// of the library with the storage it lives in.
#pragma once

#include "foundation/types.h"

enum ArenaKind : u32
{
    ArenaKindNone = 0,
    ArenaKindLinear = 1,
    ArenaKindHeap = 2
};

struct MemoryArena
{
    u32 kind;  // an ArenaKind; any other value hands out nothing
    u8 *base;  // first managed byte, owned by somebody else
    u32 size;  // managed bytes from base on
    u32 used;  // linear: bytes handed out; heap: 8 per block plus payloads in use
};

struct ArenaBlockHeader
{
    u32 inUse;      // 0 free, 1 in use
    u32 blockSize;  // whole block, header included
};

static_assert(sizeof(ArenaBlockHeader) == 8, "block headers are 8 bytes");

void ArenaInitLinear(MemoryArena *arena, void *memory, u32 byteCount);
void ArenaInitHeap(MemoryArena *arena, void *memory, u32 byteCount);
void *ArenaAlloc(MemoryArena *arena, u32 request);
void ArenaFree(MemoryArena *arena, void *pointer);
