// heap_snapshot.h: a heap as it is (record, bytes, index), to put back or to compare.
//
// For tests that change one heap in two ways from the same start and want to know that
// both end the same, byte for byte: take a snapshot, change the heap one way, take the
// result, put the start back (into the same memory, so that the index's pointers into its
// own memory stay the same) and change it the other way.
//
//     HeapSnapshot start, expected;
//     TakeHeapSnapshot(arena, &start);
//     LineList saved = *lines;
//     FreeLinesOneByOne(lines);
//     TakeHeapSnapshot(arena, &expected);
//     RestoreHeapSnapshot(arena, start);
//     *lines = saved;
//     FreeLines(lines);
//     EXPECT_EQ(CompareHeap(expected, arena), "");
//
// FreeLinesAsOneByOne does all of that. A snapshot taken again reuses its memory.
#pragma once

#include <string>
#include <vector>

#include "console/line_list.h"
#include "foundation/arena.h"

struct HeapSnapshot
{
    MemoryArena arena;      // the record
    std::vector<u8> bytes;  // the managed bytes
    std::vector<u8> index;  // the index's memory; empty when none is attached
};

void TakeHeapSnapshot(const MemoryArena *arena, HeapSnapshot *snapshot);
// Writes the record, the bytes and the index back where they were taken.
void RestoreHeapSnapshot(MemoryArena *arena, const HeapSnapshot &snapshot);
// "" when the heap is as the snapshot has it, else the first difference: in the record,
// the bytes (with the block that holds the byte) or the index.
std::string CompareHeap(const HeapSnapshot &expected, const MemoryArena *arena);

// Frees the lines as freeing each block by itself does: every text, then every node, each
// with ArenaFree; the list is left empty and without an arena, as FreeLines leaves it.
void FreeLinesOneByOne(LineList *lines);
// Frees the lines with FreeLines; "" when that left the heap exactly as FreeLinesOneByOne
// from the same heap leaves it, else the first difference.
std::string FreeLinesAsOneByOne(LineList *lines);
