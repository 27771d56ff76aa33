#include "support/heap_snapshot.h"

#include <stdio.h>
#include <string.h>

#include "foundation/list.h"

HeapSnapshot TakeHeapSnapshot(const MemoryArena *arena)
{
    HeapSnapshot snapshot;
    snapshot.arena = *arena;
    snapshot.bytes.assign(arena->base, arena->base + arena->size);
    if (arena->index)
        snapshot.index.assign((const u8 *)arena->index, (const u8 *)arena->index + arena->indexBytes);
    return snapshot;
}

void RestoreHeapSnapshot(MemoryArena *arena, const HeapSnapshot &snapshot)
{
    *arena = snapshot.arena;
    memcpy(arena->base, snapshot.bytes.data(), snapshot.bytes.size());
    if (!snapshot.index.empty())
        memcpy(arena->index, snapshot.index.data(), snapshot.index.size());
}

// The block of `bytes` (a heap's managed bytes) that holds `offset`, as "start+size inUse".
static std::string BlockHolding(const std::vector<u8> &bytes, size_t offset)
{
    for (size_t at = 0; at + sizeof(ArenaBlockHeader) <= bytes.size();)
    {
        ArenaBlockHeader header;
        memcpy(&header, &bytes[at], sizeof(header));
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

static size_t FirstDifference(const std::vector<u8> &a, const std::vector<u8> &b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t at = 0;
    while (at < n && a[at] == b[at])
        at++;
    return at;
}

std::string CompareHeaps(const HeapSnapshot &expected, const HeapSnapshot &actual)
{
    char text[256];
    const MemoryArena &e = expected.arena;
    const MemoryArena &a = actual.arena;
    if (e.kind != a.kind || e.base != a.base || e.size != a.size || e.used != a.used ||
        e.index != a.index || e.indexBytes != a.indexBytes)
    {
        snprintf(text, sizeof(text),
                 "the arena records differ: used %u against %u, index %p against %p "
                 "(%u and %u bytes)",
                 e.used, a.used, (void *)e.index, (void *)a.index, e.indexBytes, a.indexBytes);
        return text;
    }
    size_t at = FirstDifference(expected.bytes, actual.bytes);
    if (at < expected.bytes.size() || expected.bytes.size() != actual.bytes.size())
    {
        snprintf(text, sizeof(text), "heap byte %zu differs: 0x%02X expected, in the %s; 0x%02X, in the %s",
                 at, expected.bytes[at], BlockHolding(expected.bytes, at).c_str(), actual.bytes[at],
                 BlockHolding(actual.bytes, at).c_str());
        return text;
    }
    at = FirstDifference(expected.index, actual.index);
    if (at < expected.index.size() || expected.index.size() != actual.index.size())
    {
        snprintf(text, sizeof(text), "index byte %zu of %zu differs", at, expected.index.size());
        return text;
    }
    return "";
}

void FreeLinesOneByOne(LineList *lines)
{
    if (lines->arena)
    {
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
    HeapSnapshot start = TakeHeapSnapshot(arena);
    LineList saved = *lines;
    FreeLinesOneByOne(lines);
    HeapSnapshot expected = TakeHeapSnapshot(arena);
    LineList expectedLines = *lines;
    RestoreHeapSnapshot(arena, start);
    *lines = saved;
    FreeLines(lines);
    if (lines->lineCount != expectedLines.lineCount || lines->arena != expectedLines.arena ||
        lines->list.count != expectedLines.list.count || lines->list.first != expectedLines.list.first ||
        lines->list.last != expectedLines.list.last)
        return "the line list records differ";
    return CompareHeaps(expected, TakeHeapSnapshot(arena));
}
