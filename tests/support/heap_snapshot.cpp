/*
 * Copies an arena's record, managed bytes and attached index into a snapshot, writes them back
 * into the same memory, and reports the first difference between a snapshot and a live arena.
 * FreeLinesAsOneByOne chains these steps: snapshot the start, free with FreeLinesOneByOne and
 * snapshot the result, restore the start and the saved list record, free with FreeLines, then
 * compare the list records and then the heap.
 */
#include "support/heap_snapshot.h"

#include <stdio.h>
#include <string.h>

#include "foundation/list.h"

void TakeHeapSnapshot(const MemoryArena *arena, HeapSnapshot *snapshot)
{
    // The record is copied along with the bytes, so a restore brings back used, the index pointer
    // and the other fields together.
    snapshot->arena = *arena;
    snapshot->bytes.assign(arena->base, arena->base + arena->size);
    if (arena->index)
        snapshot->index.assign((const u8 *)arena->index, (const u8 *)arena->index + arena->indexBytes);
    else
        snapshot->index.clear();
}

void RestoreHeapSnapshot(MemoryArena *arena, const HeapSnapshot &snapshot)
{
    *arena = snapshot.arena;
    // Copies the snapshot's byte count, which equals the arena's size because the record was just
    // restored from the same snapshot.
    memcpy(arena->base, snapshot.bytes.data(), snapshot.bytes.size());
    if (!snapshot.index.empty())
        memcpy(arena->index, snapshot.index.data(), snapshot.index.size());
}

// The block of the `size` managed bytes at `bytes` that holds `offset`.
static std::string BlockHolding(const u8 *bytes, size_t size, size_t offset)
{
    // Walks the headers from offset 0, each block starting where the previous one ends; for
    // example, blocks of 32 and 64 bytes put offset 40 in the block at 32, since 40 is not below
    // 32 but is below 96.
    for (size_t at = 0; at + sizeof(ArenaBlockHeader) <= size;)
    {
        ArenaBlockHeader header;
        memcpy(&header, bytes + at, sizeof(header));
        // A size smaller than a header could be zero and never advance the walk, so the walk stops
        // and reports that no block holds the offset.
        if (header.blockSize < sizeof(header))
            break;
        if (offset < at + header.blockSize)
        {
            char text[80];
            snprintf(text, sizeof(text), "block at %zu of %u bytes, inUse %u", at,
                     header.blockSize, header.inUse);
            return text;
        }
        at += header.blockSize;
    }
    return "no block (the headers do not tile the heap)";
}

static size_t FirstDifference(const u8 *a, const u8 *b, size_t size)
{
    // The memcmp settles the equal case first, so the byte loop below runs only when a differing
    // byte is known to exist and cannot pass the end.
    if (memcmp(a, b, size) == 0)
        return size;
    size_t at = 0;
    while (a[at] == b[at])
        at++;
    return at;
}

std::string CompareHeap(const HeapSnapshot &expected, const MemoryArena *arena)
{
    char text[256];
    const MemoryArena &e = expected.arena;
    // The record is compared first, because a different base or size would make the byte
    // comparison read the wrong range.
    if (e.kind != arena->kind || e.base != arena->base || e.size != arena->size ||
        e.used != arena->used || e.index != arena->index || e.indexBytes != arena->indexBytes)
    {
        snprintf(text, sizeof(text),
                 "the arena records differ: used %u expected, %u; index %p expected, %p",
                 e.used, arena->used, (void *)e.index, (void *)arena->index);
        return text;
    }
    size_t at = FirstDifference(expected.bytes.data(), arena->base, arena->size);
    if (at < arena->size)
    {
        snprintf(text, sizeof(text),
                 "heap byte %zu differs: 0x%02X expected, in the %s; 0x%02X, in the %s", at,
                 expected.bytes[at],
                 BlockHolding(expected.bytes.data(), expected.bytes.size(), at).c_str(),
                 arena->base[at], BlockHolding(arena->base, arena->size, at).c_str());
        return text;
    }
    // With no index attached there is nothing more to compare.
    if (!arena->index)
        return "";
    at = FirstDifference(expected.index.data(), (const u8 *)arena->index, arena->indexBytes);
    if (at < arena->indexBytes)
    {
        snprintf(text, sizeof(text), "index byte %zu of %u differs", at, arena->indexBytes);
        return text;
    }
    return "";
}

void FreeLinesOneByOne(LineList *lines)
{
    // A list without an arena has nothing to free; only the count and arena fields are reset.
    if (lines->arena)
    {
        // Texts are freed before the nodes, because each node holds its text's pointer and
        // ListFreeAll releases the nodes themselves.
        for (Line *line = (Line *)lines->list.first; line; line = (Line *)line->node.next)
            ArenaFree(lines->arena, line->text);
        ListFreeAll(&lines->list, lines->arena);
    }
    lines->lineCount = 0;
    lines->arena = 0;
}

std::string FreeLinesAsOneByOne(LineList *lines)
{
    MemoryArena *arena = lines->arena;
    if (!arena)
    {
        FreeLines(lines);
        return "";
    }
    HeapSnapshot start, expected;
    TakeHeapSnapshot(arena, &start);
    // The list record is saved because freeing clears it; restoring the heap bytes alone would
    // leave the record saying the list is empty.
    LineList saved = *lines;
    FreeLinesOneByOne(lines);
    TakeHeapSnapshot(arena, &expected);
    LineList expectedLines = *lines;
    RestoreHeapSnapshot(arena, start);
    *lines = saved;
    FreeLines(lines);
    // Both ways must leave the same list record as well as the same heap bytes.
    if (lines->lineCount != expectedLines.lineCount || lines->arena != expectedLines.arena ||
        lines->list.count != expectedLines.list.count || lines->list.first != expectedLines.list.first ||
        lines->list.last != expectedLines.list.last)
        return "the line list records differ";
    return CompareHeap(expected, arena);
}
