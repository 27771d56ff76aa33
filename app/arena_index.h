// arena_index.h: the index of the AppState's heap, kept on the C heap beside the storage.
//
// The heap's headers are the truth and live in the host's storage; the index that finds
// blocks without walking them is derived from them and lives in C-heap memory the arena
// record points to. That memory outlasts a reload, but a new image never trusts what an
// older one built there: it builds the index again from the headers before allocating.
//
//     GiveArenaIndex(&state->arena, AllocateArenaIndex(&state->arena));  // App_Initialize
//     RenewArenaIndex(&state->arena);                                      // App_Reloaded
//     ReleaseArenaIndex(&state->arena);                                    // App_Closing
//
// Without the memory the heap walks its blocks, and the debug output says so once.
#pragma once

#include "foundation/arena.h"

// ArenaIndexBytes(arena->size) bytes from the C heap, or null when they cannot be had.
void *AllocateArenaIndex(const MemoryArena *arena);
// Builds the heap's index in `memory` (from AllocateArenaIndex, may be null) and attaches it;
// when that cannot be done, frees the memory and reports that the heap walks.
void GiveArenaIndex(MemoryArena *arena, void *memory);
// For a new image on a heap an older one indexed: builds the index again from the headers.
// A heap that has walked since start-up (which reported it) goes on walking silently.
void RenewArenaIndex(MemoryArena *arena);
// The last call: the memory goes back to the C heap before the host releases the storage,
// the one place that refers to it. A heap used after this walks.
void ReleaseArenaIndex(MemoryArena *arena);
