/*
 * Checks the app's memory for consistency: the heap's block headers, its linked lists, the line
 * list against the heap's in-use blocks, and a single owner for every in-use block. CheckAppState
 * runs these checks in order and returns the first problem as text, or "" when all hold. Ownership
 * is gathered from lines, configuration names, expression entries, the prefilter, windows and
 * caller-given blocks, then compared both ways against the in-use blocks.
 */
#include "state_check.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <map>

// [SECTION] Helpers

static std::string Describe(const char *format, ...) __attribute__((format(printf, 1, 2)));

static std::string Describe(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // A message longer than 511 characters is cut short by vsnprintf.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

static const ArenaBlockHeader *HeaderAt(const u8 *at)
{
    return (const ArenaBlockHeader *)at;
}

// The in-use blocks of a sound heap, by payload address, with their payload sizes.
static std::map<const void *, u32> InUseBlocks(const MemoryArena *arena)
{
    // Walks the headers with no bounds checks, so it relies on CheckHeap having passed first; each
    // payload follows its header, and its size is the block size less 8 bytes.
    std::map<const void *, u32> blocks;
    const u8 *end = arena->base + arena->size;
    for (const u8 *at = arena->base; at < end; at += HeaderAt(at)->blockSize)
    {
        if (HeaderAt(at)->inUse)
            blocks[at + sizeof(ArenaBlockHeader)] = HeaderAt(at)->blockSize - 8;
    }
    return blocks;
}

// [SECTION] Heap

std::string CheckHeap(const MemoryArena *arena)
{
    if (arena->kind != ArenaKindHeap)
        return Describe("arena kind %u, not a heap", arena->kind);
    // A header must fit at a real base before the walk reads one.
    if (!arena->base || arena->size < sizeof(ArenaBlockHeader))
        return Describe("heap of %u bytes at %p cannot hold a header", arena->size,
                        (void *)arena->base);
    u64 used = 0;
    u32 blocks = 0;
    bool previousFree = false;
    u64 offset = 0;
    // Blocks must tile the heap exactly: each header fits, each size fits what is left, and the
    // walk ends on the heap's last byte.
    while (offset < arena->size)
    {
        if (arena->size - offset < sizeof(ArenaBlockHeader))
            return Describe("block %u at offset %llu: a header does not fit in the %llu bytes "
                            "left", blocks, (unsigned long long)offset,
                            (unsigned long long)(arena->size - offset));
        ArenaBlockHeader header;
        memcpy(&header, arena->base + offset, sizeof(header));
        // inUse is a flag, so only 0 and 1 are accepted.
        if (header.inUse > 1)
            return Describe("block %u at offset %llu: inUse is %u", blocks,
                            (unsigned long long)offset, header.inUse);
        // A size below a header would stall or misalign the walk, and a size past the end would
        // read outside the heap.
        if (header.blockSize < sizeof(ArenaBlockHeader) || header.blockSize > arena->size - offset)
            return Describe("block %u at offset %llu: blockSize %u does not fit the heap of %u",
                            blocks, (unsigned long long)offset, header.blockSize, arena->size);
        // Two free blocks side by side are reported, so free neighbours are expected to be merged.
        if (!header.inUse && previousFree)
            return Describe("blocks %u and %u at offset %llu are free neighbours", blocks - 1,
                            blocks, (unsigned long long)offset);
        previousFree = !header.inUse;
        // Each block adds 8 bytes, plus its payload when in use: an in-use block of 40 adds 8 + 32
        // = 40, and a free one adds 8.
        used += 8 + (header.inUse ? header.blockSize - 8 : 0);
        offset += header.blockSize;
        blocks++;
    }
    if (used != arena->used)
        return Describe("used is %u, but the %u blocks add up to %llu", arena->used, blocks,
                        (unsigned long long)used);
    // The index is compared only when one is attached.
    if (arena->index && !ArenaIndexMatchesHeap(arena))
        return "the index does not say what the headers say";
    return "";
}

// [SECTION] Lists

std::string CheckList(const LinkedList *list)
{
    // An empty list needs all three of count 0, no first and no last; any mix of these is
    // reported.
    if (list->count == 0 || !list->first || !list->last)
    {
        if (list->count != 0 || list->first || list->last)
            return Describe("list of count %u with first %p and last %p", list->count,
                            (void *)list->first, (void *)list->last);
        return "";
    }
    if (list->first->prev)
        return "the first node has a prev";
    const ListNode *node = list->first;
    // Follows next count - 1 times and checks each back link; a list longer than its count is
    // caught when its last node still has a next.
    for (u32 i = 1; i < list->count; i++)
    {
        const ListNode *next = node->next;
        if (!next)
            return Describe("the list ends after %u of its %u nodes", i, list->count);
        if (next->prev != node)
            return Describe("node %u's prev is not node %u", i, i - 1);
        node = next;
    }
    if (node != list->last)
        return Describe("node %u of %u is not the last", list->count - 1, list->count);
    if (node->next)
        return Describe("the last of %u nodes has a next", list->count);
    return "";
}

std::string CheckLines(const LineList *lines, const MemoryArena *arena)
{
    std::string problem = CheckList(&lines->list);
    if (!problem.empty())
        return "lines: " + problem;
    if (lines->lineCount != lines->list.count)
        return Describe("lineCount %u, but the list holds %u", lines->lineCount, lines->list.count);
    std::map<const void *, u32> blocks = InUseBlocks(arena);
    u32 index = 0;
    for (const Line *line = (const Line *)lines->list.first; line;
         line = (const Line *)line->node.next, index++)
    {
        auto block = blocks.find(line->text);
        if (block == blocks.end())
            return Describe("line %u's text %p is no block in use", index, (void *)line->text);
        // The text needs room for its zero byte, so the capacity must exceed the length and fit
        // the payload; length 5 in an 8-byte payload allows capacities 6 to 8.
        if (line->capacity <= line->length || line->capacity > block->second)
            return Describe("line %u: length %u, capacity %u, block of %u", index, line->length,
                            line->capacity, block->second);
        if (line->text[line->length] != 0)
            return Describe("line %u has no zero byte after its %u bytes", index, line->length);
    }
    return "";
}

// [SECTION] Ownership

// Payload address to the name of its owner, the payloads that hold zero-terminated text,
// and the first problem met while adding.
struct Owners
{
    // Payload address to the owner's name; a second owner of the same address is a problem.
    std::map<const void *, std::string> blocks;
    std::vector<const void *> texts;
    // Only the first sharing found is kept.
    std::string problem;
};

static void Own(Owners *owners, const void *payload, const std::string &what)
{
    auto added = owners->blocks.emplace(payload, what);
    // emplace keeps the first owner's name, so the message can name both owners.
    if (!added.second && owners->problem.empty())
        owners->problem = what + " and " + added.first->second + " share the block " +
                          Describe("%p", payload);
}

static void OwnText(Owners *owners, const char *text, const std::string &what)
{
    Own(owners, text, what);
    owners->texts.push_back(text);
}

static void OwnConfiguration(Owners *owners, const GlobalConfiguration *config)
{
    char *const names[] = {config->GenericCountRegexName, config->MarkLineRegexName,
                           config->Highlight1RegexName,   config->Highlight2RegexName,
                           config->Highlight3RegexName,   config->Highlight4RegexName,
                           config->Highlight5RegexName};
    // Null names are skipped, because a configuration need not set every expression name.
    for (u32 i = 0; i < 7; i++)
    {
        if (names[i])
            OwnText(owners, names[i], Describe("configuration name %u", i));
    }
}

static std::string CheckOwners(const MemoryArena *arena, const Owners &owners)
{
    if (!owners.problem.empty())
        return owners.problem;
    std::map<const void *, u32> blocks = InUseBlocks(arena);
    for (const auto &owner : owners.blocks)
    {
        if (!blocks.count(owner.first))
            return owner.second + Describe(" at %p is no block in use", owner.first);
    }
    for (const void *text : owners.texts)
    {
        // Runs only after every owner is known to be a block in use, so blocks[text] finds a real
        // payload size and memchr stays inside it.
        if (!memchr(text, 0, blocks[text]))
            return owners.blocks.at(text) + " does not end inside its block";
    }
    // The reverse direction: any in-use block that no one claims is reported.
    for (const auto &block : blocks)
    {
        if (!owners.blocks.count(block.first))
            return Describe("the block at %p (%u bytes) has no owner", block.first, block.second);
    }
    return "";
}

std::string CheckOwnership(const AppState *state, const std::vector<const void *> &extraBlocks)
{
    Owners owners;
    u32 index = 0;
    for (const Line *line = (const Line *)state->lines.list.first; line;
         line = (const Line *)line->node.next, index++)
    {
        // Each line owns both its node block and its text block.
        Own(&owners, line, Describe("line %u", index));
        Own(&owners, line->text, Describe("line %u's text", index));
    }

    OwnConfiguration(&owners, &state->configuration);

    index = 0;
    for (const RegexEntry *entry = (const RegexEntry *)state->regexList.list.first; entry;
         entry = (const RegexEntry *)entry->node.next, index++)
    {
        Own(&owners, entry, Describe("expression entry %u", index));
        OwnText(&owners, entry->name, Describe("expression entry %u's name", index));
        OwnText(&owners, entry->expression, Describe("expression entry %u's expression", index));
    }
    const Prefilter *prefilter = state->regexList.prefilter.automaton;
    if (prefilter)
        Own(&owners, (const u8 *)prefilter - prefilter->blockOffset, "the prefilter");

    index = 0;
    for (const ListNode *window = state->windowManager.windows.first; window;
         window = window->next, index++)
        Own(&owners, window, Describe("window %u", index));

    index = 0;
    // Blocks the caller holds outside the state are claimed here, so they are not reported as
    // unowned.
    for (const void *block : extraBlocks)
        Own(&owners, block, Describe("the caller's block %u", index++));
    return CheckOwners(&state->arena, owners);
}

std::string CheckConfigurationArena(const GlobalConfiguration *config)
{
    if (!config->arena)
        return "the configuration has no arena";
    // The configuration heap is checked the same way, and its names must then be its only in-use
    // blocks.
    std::string problem = CheckHeap(config->arena);
    if (!problem.empty())
        return "heap: " + problem;
    Owners owners;
    OwnConfiguration(&owners, config);
    return CheckOwners(config->arena, owners);
}

std::string CheckAppState(const AppState *state, const std::vector<const void *> &extraBlocks)
{
    // The heap is checked first, because the later checks walk its headers without bounds checks.
    std::string problem = CheckHeap(&state->arena);
    if (!problem.empty())
        return "heap: " + problem;
    problem = CheckLines(&state->lines, &state->arena);
    if (!problem.empty())
        return problem;
    problem = CheckList(&state->regexList.list);
    if (!problem.empty())
        return "expressions: " + problem;
    problem = CheckList(&state->windowManager.windows);
    if (!problem.empty())
        return "windows: " + problem;
    // Ownership runs last, once the line, expression and window lists are known to end.
    return CheckOwnership(state, extraBlocks);
}
