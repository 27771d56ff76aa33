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
// The headers are the heap's whole truth, and live in the managed memory. A heap may carry
// an index (ArenaAttachIndex), in memory its owner gives outside the managed bytes: derived
// data that finds the same first fit and the same blocks to free as a walk from the base
// would, at a cost per call that does not grow with the number of blocks. Without one the
// heap walks its blocks from the base.
//
//     u32 bytes = ArenaIndexBytes(arena.size);
//     void *index = malloc(bytes);
//     if (!ArenaAttachIndex(&arena, index, bytes)) { free(index); ...it walks... }
//
// Whoever writes headers behind the arena's back, or runs a new image of this code on a heap
// that an older image indexed, calls ArenaRebuildIndex before the next allocation.
//
// A caller that gives back very many blocks at once (a whole console of lines) gives them to
// an ArenaBatch instead: one walk of the headers and one build of the index leave every
// byte of the heap, `used` and the index as ArenaFree of each block in the same order would.
//
//     ArenaBatch batch;
//     ArenaBeginBatch(&batch, &arena);
//     for (...) ArenaBatchFree(&batch, pointer);  // marks the block, frees nothing yet
//     ArenaEndBatch(&batch);                       // frees them all
#pragma once

#include "foundation/types.h"

enum ArenaKind : u32
{
    ArenaKindNone = 0,
    ArenaKindLinear = 1,
    ArenaKindHeap = 2
};

struct ArenaIndex;

struct MemoryArena
{
    u32 kind;  // an ArenaKind; any other value hands out nothing
    u8 *base;  // first managed byte, owned by somebody else
    u32 size;  // managed bytes from base on
    u32 used;  // linear: bytes handed out; heap: 8 per block plus payloads in use
    ArenaIndex *index;  // heap only, may be null: derived from the headers; owned by somebody else
    u32 indexBytes;     // room at `index`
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

// [SECTION] Giving many blocks back in one pass

struct ArenaBatch
{
    MemoryArena *arena;
    u32 given;  // blocks marked so far: the order in which ArenaFree would have freed them
};

void ArenaBeginBatch(ArenaBatch *batch, MemoryArena *arena);
// Marks the block for ArenaEndBatch, and ignores what ArenaFree ignores (null, a pointer
// outside the heap, a free block, one already given, an arena that is not a heap), but
// for a pointer into the middle of a block: every pointer given is a block's payload or
// outside the heap. Marks live in the headers, so until ArenaEndBatch nothing else may
// allocate or free in the arena.
void ArenaBatchFree(ArenaBatch *batch, void *pointer);
// Frees every marked block as ArenaFree of each in the order given would: the same headers
// (the stale ones inside merged blocks included), `used` and index.
void ArenaEndBatch(ArenaBatch *batch);

// [SECTION] The heap's index

// Bytes of index memory a heap of `heapSize` bytes needs: under 1% of any heap from 64 KiB on.
u32 ArenaIndexBytes(u32 heapSize);
// Builds the index from the headers in `bytes` bytes at `memory` (8-byte aligned, any old
// contents) and attaches it in place of any other. Returns 0, attaching nothing, for an
// arena that is not a heap, memory that is null, misaligned or too small, or headers that
// do not tile the heap; the heap then walks.
b32 ArenaAttachIndex(MemoryArena *arena, void *memory, u32 bytes);
// Builds the attached index again from the headers alone, in its own memory. Returns 0 when
// none is attached or it cannot be built (as ArenaAttachIndex refuses); a refused index is
// detached, and its memory (`index` before the call) is the caller's again.
b32 ArenaRebuildIndex(MemoryArena *arena);
// Stops using the index and returns its memory (null when there was none).
void *ArenaDetachIndex(MemoryArena *arena);
// 1 when the attached index says exactly what the headers say; a check for tests.
b32 ArenaIndexMatchesHeap(const MemoryArena *arena);
