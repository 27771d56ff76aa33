#include "foundation/arena.h"

#include <string.h>

// [SECTION] Headers

enum : u32
{
    HeaderSize = sizeof(ArenaBlockHeader)
};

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

// [SECTION] Set-up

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
    arena->used = HeaderSize;
}

// [SECTION] Taking and giving back a block: the same for the walk and the index

// Takes the free block at `at`, of `old` >= request + 8 bytes. Returns the size of the free
// block split off behind the taken one (at `at` + request + 8), or 0 when there is none.
static u32 TakeBlock(MemoryArena *arena, u8 *at, u32 old, u32 request)
{
    u32 need = request + HeaderSize;
    u32 blockSize = need;
    u32 rest = 0;
    arena->used += request;
    if (old - HeaderSize > request)
    {
        rest = old - need;
        if (rest > HeaderSize)
        {
            WriteHeader(at + need, 0, rest);
            arena->used += HeaderSize;
        }
        else
        {
            // Too small for a header of its own: the block keeps the bytes.
            blockSize = old;
            arena->used += rest;
            rest = 0;
        }
    }
    WriteHeader(at, 1, blockSize);
    return rest;
}

// Frees the block in use at `at` and merges it with a free predecessor (`previous`, null
// when it is the first block) and a free successor. Returns the merged block's start and
// its size in *mergedSize.
static u8 *GiveBlock(MemoryArena *arena, u8 *at, u32 blockSize, u8 *previous, u32 *mergedSize)
{
    u8 *end = arena->base + arena->size;
    arena->used -= blockSize - HeaderSize;
    u8 *block = at;
    u32 size = blockSize;
    if (previous)
    {
        ArenaBlockHeader predecessor = ReadHeader(previous);
        if (!predecessor.inUse)
        {
            block = previous;
            size += predecessor.blockSize;
            arena->used -= HeaderSize;
        }
    }
    u8 *next = at + blockSize;
    if (next < end)
    {
        ArenaBlockHeader successor = ReadHeader(next);
        if (!successor.inUse)
        {
            size += successor.blockSize;
            arena->used -= HeaderSize;
        }
    }
    WriteHeader(block, 0, size);
    *mergedSize = size;
    return block;
}

// [SECTION] The walk: every block from the base, for a heap without an index

static void *WalkAlloc(MemoryArena *arena, u32 request, u32 need)
{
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
        TakeBlock(arena, at, header.blockSize, request);
        return at + HeaderSize;
    }
    return 0;
}

static void WalkFree(MemoryArena *arena, u8 *target)
{
    u8 *end = arena->base + arena->size;
    u8 *previous = 0;
    for (u8 *at = arena->base; at < end;)
    {
        ArenaBlockHeader header = ReadHeader(at);
        if (header.blockSize == 0)
            return;
        if (at + HeaderSize != target)
        {
            previous = at;
            at += header.blockSize;
            continue;
        }
        if (header.inUse)
        {
            u32 mergedSize;
            GiveBlock(arena, at, header.blockSize, previous, &mergedSize);
        }
        return;
    }
}

// [SECTION] The index
//
// The heap is cut into pages of 4 KiB. For each page the index keeps where the first and
// the last header that begin in it lie, and the largest free block that begins in it. A
// max tree over the pages finds the leftmost page holding a free block of at least the
// size asked for; since every free block in a page before it is smaller, the first such
// block in that page is the first fit in address order. A bitmap of the pages that hold a
// header, with a summary bit for every 64-bit word, finds the block before a page's first
// header. A page holds at most 512 headers, so every look inside one is bounded. Nothing
// here is the truth: ArenaAttachIndex builds it all from one walk of the headers.

enum : u32
{
    PageShift = 12,
    PageSize = 1u << PageShift,
    // 2^32 bytes are 2^20 pages, and four levels of 64-bit words cover 2^24.
    MaxMarkLevels = 4
};

struct ArenaIndex
{
    u32 pageCount;
    u32 leafCount;   // power of two >= pageCount
    u32 levelCount;  // levels of `marks` in use
    // Level 0: bit p set when a header begins in page p. Level l + 1: bit w set when word w
    // of level l is not zero.
    u64 *marks[MaxMarkLevels];
    // A max tree: the root at 1, node n's children at 2n and 2n + 1, page p's leaf at
    // leafCount + p holding the size of the largest free block that begins in the page.
    u32 *largest;
    // Per page: 1 + the offset within the page of its first and of its last header; 0 none.
    u16 *first;
    u16 *last;
};

static_assert(sizeof(ArenaIndex) % 8 == 0, "the arrays behind the record stay 8-byte aligned");

struct IndexLayout
{
    u32 pageCount;
    u32 leafCount;
    u32 levelCount;
    u32 wordCount[MaxMarkLevels];
    u64 bytes;
};

static IndexLayout LayOutIndex(u32 heapSize)
{
    IndexLayout layout = {};
    layout.pageCount = (u32)(((u64)heapSize + PageSize - 1) >> PageShift);
    if (layout.pageCount == 0)
        layout.pageCount = 1;
    layout.leafCount = 1;
    while (layout.leafCount < layout.pageCount)
        layout.leafCount <<= 1;
    layout.bytes = sizeof(ArenaIndex);
    u32 bits = layout.pageCount;
    do
    {
        u32 words = (bits + 63) / 64;
        layout.wordCount[layout.levelCount++] = words;
        layout.bytes += (u64)words * sizeof(u64);
        bits = words;
    } while (bits > 1);
    layout.bytes += (u64)layout.leafCount * 2 * sizeof(u32);
    layout.bytes += (u64)layout.pageCount * 2 * sizeof(u16);
    return layout;
}

static void PlaceIndex(ArenaIndex *index, const IndexLayout *layout)
{
    index->pageCount = layout->pageCount;
    index->leafCount = layout->leafCount;
    index->levelCount = layout->levelCount;
    u8 *at = (u8 *)(index + 1);
    for (u32 level = 0; level < layout->levelCount; level++)
    {
        index->marks[level] = (u64 *)at;
        at += (size_t)layout->wordCount[level] * sizeof(u64);
    }
    index->largest = (u32 *)at;
    at += (size_t)layout->leafCount * 2 * sizeof(u32);
    index->first = (u16 *)at;
    at += (size_t)layout->pageCount * sizeof(u16);
    index->last = (u16 *)at;
}

static void SetMark(ArenaIndex *index, u32 page, b32 on)
{
    u32 bit = page;
    for (u32 level = 0; level < index->levelCount; level++)
    {
        u64 *word = &index->marks[level][bit >> 6];
        u64 before = *word;
        if (on)
            *word |= 1ull << (bit & 63);
        else
            *word &= ~(1ull << (bit & 63));
        // The level above changes only when this word turns empty or stops being empty.
        if ((before != 0) == (*word != 0))
            return;
        bit >>= 6;
    }
}

// The last page at or before `page` in which a header begins; 0 when there is none.
static b32 LastMarkedPage(const ArenaIndex *index, u32 page, u32 *found)
{
    u32 level = 0;
    u32 bit = page;
    for (;;)
    {
        u64 word = index->marks[level][bit >> 6] & (~0ull >> (63 - (bit & 63)));
        if (word)
        {
            bit = (bit & ~63u) + 63 - (u32)__builtin_clzll(word);
            break;
        }
        if ((bit >> 6) == 0 || level + 1 == index->levelCount)
            return 0;
        // Words before this one, as bits of the level above.
        bit = (bit >> 6) - 1;
        level++;
    }
    while (level > 0)
    {
        level--;
        u64 word = index->marks[level][bit];
        bit = bit * 64 + 63 - (u32)__builtin_clzll(word);
    }
    *found = bit;
    return 1;
}

static void SetLargest(ArenaIndex *index, u32 page, u32 value)
{
    u32 node = index->leafCount + page;
    if (index->largest[node] == value)
        return;
    index->largest[node] = value;
    for (node >>= 1; node; node >>= 1)
    {
        u32 left = index->largest[2 * node];
        u32 right = index->largest[2 * node + 1];
        u32 value = left > right ? left : right;
        if (index->largest[node] == value)
            return;
        index->largest[node] = value;
    }
}

static u32 FirstHeaderOf(const ArenaIndex *index, u32 page)
{
    return (page << PageShift) + index->first[page] - 1;
}

// Reads the page's blocks from `from`, its first header at or after the page's start (or
// anything at or past the page's end when none begins in it), and stores what the index
// keeps of the page.
static void RescanPage(MemoryArena *arena, u32 page, u64 from)
{
    ArenaIndex *index = arena->index;
    u64 pageStart = (u64)page << PageShift;
    u64 pageEnd = pageStart + PageSize < arena->size ? pageStart + PageSize : arena->size;
    u16 first = 0;
    u16 last = 0;
    u32 largest = 0;
    for (u64 offset = from; offset < pageEnd;)
    {
        ArenaBlockHeader header = ReadHeader(arena->base + offset);
        if (!first)
            first = (u16)(offset - pageStart + 1);
        last = (u16)(offset - pageStart + 1);
        if (!header.inUse && header.blockSize > largest)
            largest = header.blockSize;
        // Only headers written behind the arena's back can hold a zero size.
        if (header.blockSize == 0)
            break;
        offset += header.blockSize;
    }
    index->first[page] = first;
    index->last[page] = last;
    SetMark(index, page, first != 0);
    SetLargest(index, page, largest);
}

// One walk of the headers into a cleared index. Refuses headers that do not tile the heap,
// which this code never leaves.
static b32 BuildIndex(const MemoryArena *arena, ArenaIndex *index, u32 bytes)
{
    if (arena->kind != ArenaKindHeap || !index || ((uintptr_t)index & 7) || arena->size < HeaderSize)
        return 0;
    IndexLayout layout = LayOutIndex(arena->size);
    if (layout.bytes > bytes)
        return 0;
    memset(index, 0, (size_t)layout.bytes);
    PlaceIndex(index, &layout);

    for (u32 offset = 0; offset < arena->size;)
    {
        if (arena->size - offset < HeaderSize)
            return 0;
        ArenaBlockHeader header = ReadHeader(arena->base + offset);
        if (header.blockSize < HeaderSize || header.blockSize > arena->size - offset)
            return 0;
        u32 page = offset >> PageShift;
        u16 within = (u16)((offset & (PageSize - 1)) + 1);
        if (!index->first[page])
            index->first[page] = within;
        index->last[page] = within;
        u32 *leaf = &index->largest[index->leafCount + page];
        if (!header.inUse && header.blockSize > *leaf)
            *leaf = header.blockSize;
        offset += header.blockSize;
    }

    for (u32 page = 0; page < index->pageCount; page++)
        if (index->first[page])
            index->marks[0][page >> 6] |= 1ull << (page & 63);
    for (u32 level = 1; level < index->levelCount; level++)
        for (u32 word = 0; word < layout.wordCount[level - 1]; word++)
            if (index->marks[level - 1][word])
                index->marks[level][word >> 6] |= 1ull << (word & 63);
    for (u32 node = index->leafCount - 1; node > 0; node--)
    {
        u32 left = index->largest[2 * node];
        u32 right = index->largest[2 * node + 1];
        index->largest[node] = left > right ? left : right;
    }
    return 1;
}

static void *IndexedAlloc(MemoryArena *arena, u32 request, u32 need)
{
    ArenaIndex *index = arena->index;
    if (index->largest[1] < need)
        return 0;
    u32 node = 1;
    while (node < index->leafCount)
    {
        node *= 2;
        if (index->largest[node] < need)
            node++;
    }
    u32 page = node - index->leafCount;

    // The page holds a free block of at least `need` bytes, and no page before it does.
    u32 offset = FirstHeaderOf(index, page);
    ArenaBlockHeader header = ReadHeader(arena->base + offset);
    while (header.inUse || header.blockSize < need)
    {
        if (header.blockSize == 0)
            return 0;
        offset += header.blockSize;
        header = ReadHeader(arena->base + offset);
    }
    u8 *at = arena->base + offset;
    u32 rest = TakeBlock(arena, at, header.blockSize, request);

    RescanPage(arena, page, FirstHeaderOf(index, page));
    if (rest)
    {
        // Nothing else began inside the block that was taken, so the rest block is the
        // first header of its page when it lies in a later one.
        u32 restOffset = offset + need;
        if ((restOffset >> PageShift) != page)
            RescanPage(arena, restOffset >> PageShift, restOffset);
    }
    return at + HeaderSize;
}

static void IndexedFree(MemoryArena *arena, u8 *target)
{
    ArenaIndex *index = arena->index;
    u64 payload = (u64)(target - arena->base);
    if (payload < HeaderSize)
        return;
    u32 offset = (u32)(payload - HeaderSize);
    u32 page = offset >> PageShift;
    // No header begins in the page at or before the offset: it lies inside a block.
    if (!index->first[page] || FirstHeaderOf(index, page) > offset)
        return;

    u64 at = FirstHeaderOf(index, page);
    b32 hasPrevious = 0;
    u32 previous = 0;
    while (at < offset)
    {
        u32 blockSize = ReadHeader(arena->base + at).blockSize;
        if (blockSize == 0)
            return;
        hasPrevious = 1;
        previous = (u32)at;
        at += blockSize;
    }
    if (at != offset)
        return;
    ArenaBlockHeader header = ReadHeader(arena->base + offset);
    if (!header.inUse)
        return;
    u32 before;
    if (!hasPrevious && page > 0 && LastMarkedPage(index, page - 1, &before))
    {
        hasPrevious = 1;
        previous = (before << PageShift) + index->last[before] - 1;
    }

    u32 mergedSize;
    u8 *merged = GiveBlock(arena, arena->base + offset, header.blockSize,
                           hasPrevious ? arena->base + previous : 0, &mergedSize);
    u32 mergedOffset = (u32)(merged - arena->base);
    u64 mergedEnd = (u64)mergedOffset + mergedSize;
    u32 mergedPage = mergedOffset >> PageShift;
    RescanPage(arena, mergedPage, FirstHeaderOf(index, mergedPage));

    // Pages behind the merged block's own whose headers it swallowed (the freed block's,
    // when the predecessor took it, and the absorbed successor's) now begin with the header
    // after the merged block, if it lies in them.
    u64 successor = (u64)offset + header.blockSize;
    u32 swallowed[2] = {page, (u32)(successor >> PageShift)};
    u32 swallowedCount = mergedEnd > successor ? 2 : 1;
    for (u32 i = 0; i < swallowedCount; i++)
    {
        u32 changed = swallowed[i];
        if (changed == mergedPage || (i == 1 && changed == swallowed[0]))
            continue;
        b32 endsHere = mergedEnd < arena->size && (mergedEnd >> PageShift) == changed;
        RescanPage(arena, changed, endsHere ? mergedEnd : ~0ull);
    }
}

// [SECTION] Allocation and freeing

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
    u64 need = (u64)request + HeaderSize;
    if (need > 0xFFFFFFFFu)
        return 0;
    if (arena->index)
        return IndexedAlloc(arena, request, (u32)need);
    return WalkAlloc(arena, request, (u32)need);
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
    if (arena->index)
        IndexedFree(arena, target);
    else
        WalkFree(arena, target);
}

// [SECTION] Attaching, rebuilding and checking the index

u32 ArenaIndexBytes(u32 heapSize)
{
    return (u32)LayOutIndex(heapSize).bytes;
}

b32 ArenaAttachIndex(MemoryArena *arena, void *memory, u32 bytes)
{
    if (!BuildIndex(arena, (ArenaIndex *)memory, bytes))
    {
        // A failed build may have overwritten the index in use.
        if (memory && memory == arena->index)
            ArenaDetachIndex(arena);
        return 0;
    }
    arena->index = (ArenaIndex *)memory;
    arena->indexBytes = bytes;
    return 1;
}

b32 ArenaRebuildIndex(MemoryArena *arena)
{
    return arena->index && ArenaAttachIndex(arena, arena->index, arena->indexBytes);
}

void *ArenaDetachIndex(MemoryArena *arena)
{
    void *memory = arena->index;
    arena->index = 0;
    arena->indexBytes = 0;
    return memory;
}

b32 ArenaIndexMatchesHeap(const MemoryArena *arena)
{
    const ArenaIndex *index = arena->index;
    if (!index || arena->kind != ArenaKindHeap)
        return 0;
    IndexLayout layout = LayOutIndex(arena->size);
    if (index->pageCount != layout.pageCount || index->leafCount != layout.leafCount ||
        index->levelCount != layout.levelCount || layout.bytes > arena->indexBytes)
        return 0;

    u64 offset = 0;
    for (u32 page = 0; page < index->pageCount; page++)
    {
        u16 first = 0;
        u16 last = 0;
        u32 largest = 0;
        while (offset < arena->size && (offset >> PageShift) == page)
        {
            if (arena->size - offset < HeaderSize)
                return 0;
            ArenaBlockHeader header = ReadHeader(arena->base + offset);
            if (header.blockSize < HeaderSize || header.blockSize > arena->size - offset)
                return 0;
            u16 within = (u16)((offset & (PageSize - 1)) + 1);
            if (!first)
                first = within;
            last = within;
            if (!header.inUse && header.blockSize > largest)
                largest = header.blockSize;
            offset += header.blockSize;
        }
        b32 marked = (index->marks[0][page >> 6] >> (page & 63)) & 1;
        if (index->first[page] != first || index->last[page] != last ||
            index->largest[index->leafCount + page] != largest || marked != (first != 0))
            return 0;
    }
    for (u32 leaf = index->pageCount; leaf < index->leafCount; leaf++)
        if (index->largest[index->leafCount + leaf])
            return 0;
    for (u32 node = 1; node < index->leafCount; node++)
    {
        u32 left = index->largest[2 * node];
        u32 right = index->largest[2 * node + 1];
        if (index->largest[node] != (left > right ? left : right))
            return 0;
    }
    // Every bit of a level, the unused ones at the end included, says whether its page holds
    // a header (level 0) or its word of the level below is not zero.
    u32 bits = index->pageCount;
    for (u32 level = 0; level < index->levelCount; level++)
    {
        for (u32 word = 0; word < layout.wordCount[level]; word++)
        {
            u64 expected = 0;
            for (u32 bit = word * 64; bit < bits && bit < word * 64 + 64; bit++)
                if (level == 0 ? index->first[bit] != 0 : index->marks[level - 1][bit] != 0)
                    expected |= 1ull << (bit & 63);
            if (index->marks[level][word] != expected)
                return 0;
        }
        bits = layout.wordCount[level];
    }
    return 1;
}

// [SECTION] Many blocks in one pass
//
// ArenaBatchFree marks a block by writing 2 + its place in the order into `inUse`. Freed one
// by one, the marked blocks and the free blocks beside them end as one free block per
// maximal run of neighbours, whatever the order; the order decides only the headers left
// inside the merged block. A header there is written while its block heads a free block
// (from its own free until its predecessor's), and last with that free block's size just
// before the predecessor is freed: the blocks after it, up to the first one freed later
// than the predecessor. A block freed after its predecessor keeps its header as it was in
// use. So the walk gives each block a key (0 for a block already free, else 1 + its place)
// and finds, for each block, the first later block of the run with a greater key: a stack
// of the blocks still waiting for one, whose entries live in the headers they are waiting
// to write (headers already read, which get their final value when the entry leaves).

enum : u32
{
    BatchMarkBase = 2,     // inUse of a marked block: BatchMarkBase + its place
    NoKey = 0xFFFFFFFFu    // the run's first header, which waits for no later block
};

// A stack entry stored in the header it will write: the entry below and the key of the
// block before that header.
static void StoreEntry(u8 *at, u32 below, u32 key)
{
    u32 entry[2] = {below, key};
    memcpy(at, entry, sizeof(entry));
}

static void LoadEntry(const u8 *at, u32 *below, u32 *key)
{
    u32 entry[2];
    memcpy(entry, at, sizeof(entry));
    *below = entry[0];
    *key = entry[1];
}

// The run of free and marked neighbours being merged. The top entry stays here, not in the
// heap: it belongs to the header of the block the walk reads next.
struct BatchRun
{
    u32 blocks;
    u32 topAt;     // header the top entry writes
    u32 topKey;    // key of the block before it
    u32 topBelow;  // the entry below, at its header
};

static void StartRun(BatchRun *run, u32 offset)
{
    run->blocks = 0;
    run->topAt = offset;
    run->topKey = NoKey;
    run->topBelow = 0;
}

static void JoinRun(MemoryArena *arena, BatchRun *run, u32 offset, u32 blockSize, u32 key)
{
    u8 *base = arena->base;
    while (run->topKey < key)
    {
        // The block before the top entry's header was freed before this one: that header
        // heads a free block reaching up to here, or, when it is this block's own, stays
        // as it was in use.
        if (run->topAt == offset)
            WriteHeader(base + offset, 1, blockSize);
        else
            WriteHeader(base + run->topAt, 0, offset - run->topAt);
        run->topAt = run->topBelow;
        LoadEntry(base + run->topAt, &run->topBelow, &run->topKey);
    }
    StoreEntry(base + run->topAt, run->topBelow, run->topKey);
    run->topBelow = run->topAt;
    run->topAt = offset + blockSize;
    run->topKey = key;
    run->blocks++;
}

// The run ends at `end`: every header still waiting heads a free block up to there. The
// top entry's header lies at `end`, outside the run, and is left alone.
static void CloseRun(MemoryArena *arena, BatchRun *run, u32 end)
{
    u8 *base = arena->base;
    for (u32 at = run->topBelow;;)
    {
        u32 below, key;
        LoadEntry(base + at, &below, &key);
        WriteHeader(base + at, 0, end - at);
        if (key == NoKey)
            break;
        at = below;
    }
    arena->used -= HeaderSize * (run->blocks - 1);
}

void ArenaBeginBatch(ArenaBatch *batch, MemoryArena *arena)
{
    batch->arena = arena;
    batch->given = 0;
}

void ArenaBatchFree(ArenaBatch *batch, void *pointer)
{
    MemoryArena *arena = batch->arena;
    u8 *target = (u8 *)pointer;
    if (!target || arena->kind != ArenaKindHeap || target < arena->base + HeaderSize ||
        target > arena->base + arena->size)
        return;
    ArenaBlockHeader header = ReadHeader(target - HeaderSize);
    if (header.inUse != 1)
        return;  // free, or given already
    WriteHeader(target - HeaderSize, BatchMarkBase + batch->given++, header.blockSize);
}

void ArenaEndBatch(ArenaBatch *batch)
{
    MemoryArena *arena = batch->arena;
    if (batch->given == 0)
        return;
    batch->given = 0;
    u8 *base = arena->base;
    BatchRun run;
    b32 inRun = 0;
    u32 offset = 0;
    while (offset < arena->size)
    {
        ArenaBlockHeader header = ReadHeader(base + offset);
        // Only headers written behind the arena's back can be broken.
        if (header.blockSize < HeaderSize || header.blockSize > arena->size - offset)
            break;
        if (header.inUse == 1)
        {
            if (inRun)
                CloseRun(arena, &run, offset);
            inRun = 0;
        }
        else
        {
            u32 key = 0;
            if (header.inUse >= BatchMarkBase)
            {
                key = header.inUse - BatchMarkBase + 1;
                arena->used -= header.blockSize - HeaderSize;
            }
            if (!inRun)
                StartRun(&run, offset);
            inRun = 1;
            JoinRun(arena, &run, offset, header.blockSize, key);
        }
        offset += header.blockSize;
    }
    if (inRun)
        CloseRun(arena, &run, offset);
    // The headers tile the heap as before, so the index can always be built again.
    if (arena->index)
        ArenaRebuildIndex(arena);
}
