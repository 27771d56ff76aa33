/*
 * Gives the arena C-heap memory for its block index, rebuilds that index after a reload and hands
 * the memory back at closing; when the memory cannot be had or attached, it is freed and the heap
 * walks its blocks.
 */
#include "app/arena_index.h"

#include <stdlib.h>

#include "console/platform.h"

void *AllocateArenaIndex(const MemoryArena *arena)
{
    return malloc(ArenaIndexBytes(arena->size));
}

void GiveArenaIndex(MemoryArena *arena, void *memory)
{
    if (ArenaAttachIndex(arena, memory, ArenaIndexBytes(arena->size)))
        return;
    free(memory);
    PlatformDebugPrintf("The heap index (%u bytes) cannot be had: allocation and freeing walk "
                        "the heap's blocks.",
                        ArenaIndexBytes(arena->size));
}

void RenewArenaIndex(MemoryArena *arena)
{
    void *memory = arena->index;
    // Null means the heap has had no index since start-up, which was already reported, so nothing
    // is tried again.
    if (!memory || ArenaRebuildIndex(arena))
        return;
    // The memory is too small for this image's index: start again with memory that fits.
    free(memory);
    GiveArenaIndex(arena, AllocateArenaIndex(arena));
}

void ReleaseArenaIndex(MemoryArena *arena)
{
    free(ArenaDetachIndex(arena));
}
