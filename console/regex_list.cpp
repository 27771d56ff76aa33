/*
 * Keeps the named expressions of a text file in an arena-backed list, compiles each on its first
 * test, and sends every compile and search through RunBoost, which turns Boost's exceptions into
 * an outcome. RegexEntryMatches turns that outcome into the entry's failure flags and a single
 * report. RegexMatches either reuses the entry holding the same text pointer or compiles a copy
 * for one call. Compiled objects sit in malloc'd memory built by placement new, so DestroyCompiled
 * runs their destructor by hand, while DropCompiledRegexes only forgets them. GetRegexPrefilter
 * caches one automaton for the last set of entries, keyed by their addresses.
 */
#include "console/regex_list.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <boost/regex.hpp>

#include "app/app_state.h"
#include "console/platform.h"
#include "console/regex_guard.h"
#include "console/status_log.h"

// [SECTION] Boost

enum RegexOutcome
{
    RegexOutcomeNoMatch,
    RegexOutcomeMatched,
    RegexOutcomeRefused,        // not given to Boost (regex_guard.h says why)
    RegexOutcomeCompileFailed,
    RegexOutcomeSearchFailed
};

// The one place that calls Boost, and where its exceptions stop. Compiles `expression`
// into *compiled when that is null, then searches the bytes (skipped for null bytes).
// Counts both in the list, when there is one.
static RegexOutcome RunBoost(void **compiled, u8 *checked, const char *expression,
                             const char *bytes, u32 length, char *error, u32 errorSize,
                             RegexList *regexList)
{
    // Holds the raw block only until the built object is stored in *compiled; zeroing it right
    // after keeps the free at the end from releasing memory the entry now owns.
    void *memory = 0;
    try
    {
        if (!*compiled)
        {
            // Refusal is checked before any allocation, so a refused expression leaves *compiled
            // null and the caller marks it failed like a compile error.
            const char *reason = RegexRefusalReason(expression);
            if (reason)
            {
                snprintf(error, errorSize, "%s", reason);
                return RegexOutcomeRefused;
            }
            memory = malloc(sizeof(boost::regex));
            if (!memory)
                throw std::bad_alloc();
            // If the constructor throws, no object exists in the block, and the free after the
            // catch returns it.
            new (memory) boost::regex(expression, expression + strlen(expression));
            *compiled = memory;
            memory = 0;
            *checked = (u8)RegexNeedsCheckedSearch(expression);
            if (regexList)
                regexList->compileCount++;
        }
        // Null bytes are the compile-only path of CompileRegexEntry; no search is counted.
        if (!bytes)
            return RegexOutcomeNoMatch;
        if (regexList)
            regexList->searchCount++;
        b32 found =
            GuardedRegexSearch(*(const boost::regex *)*compiled, *checked, bytes, length);
        return found ? RegexOutcomeMatched : RegexOutcomeNoMatch;
    }
    catch (const std::exception &exception)
    {
        snprintf(error, errorSize, "%s", exception.what());
    }
    catch (...)
    {
        snprintf(error, errorSize, "unknown exception");
    }
    free(memory);  // a compilation that threw leaves no object behind
    // Searching starts only after *compiled is set, so a null one here means the throw came from
    // compiling (bad_alloc or Boost's compile error).
    if (!*compiled)
        return RegexOutcomeCompileFailed;
    if (regexList)
        regexList->searchFailCount++;
    return RegexOutcomeSearchFailed;
}

static void DestroyCompiled(void **compiled)
{
    if (*compiled)
    {
        ((boost::regex *)*compiled)->~basic_regex();
        free(*compiled);
        *compiled = 0;
    }
}

// [SECTION] Matching

b32 RegexEntryMatches(RegexList *regexList, RegexEntry *entry, const char *bytes, u32 length)
{
    // A failed or refused entry stays failed until the list is loaded again; its compiled pointer
    // is null, so without this flag every test would retry and report it.
    if (!entry || entry->compileFailed)
        return 0;
    char error[256] = {};
    RegexOutcome outcome = RunBoost(&entry->compiled, &entry->checkedSearch, entry->expression,
                                    bytes, length, error, sizeof(error), regexList);
    if (outcome == RegexOutcomeRefused || outcome == RegexOutcomeCompileFailed)
    {
        entry->compileFailed = 1;
        PlatformDebugPrintf("Regular expression \"%s\" %s, it matches nothing: %s", entry->name,
                            outcome == RegexOutcomeRefused ? "is refused" : "does not compile",
                            error);
    }
    else if (outcome == RegexOutcomeSearchFailed && !entry->searchFailed)
    {
        // Only the first failed search of an entry is reported; later ones still return no match
        // and are counted in searchFailCount.
        entry->searchFailed = 1;
        PlatformDebugPrintf("Regular expression \"%s\" gave up on a line of %u bytes, "
                            "which it does not match: %s",
                            entry->name, length, error);
    }
    return outcome == RegexOutcomeMatched;
}

void CompileRegexEntry(RegexList *regexList, RegexEntry *entry)
{
    // An entry already marked failed returns early in RegexEntryMatches, so this never recompiles
    // it.
    if (entry && !entry->compiled)
        RegexEntryMatches(regexList, entry, 0, 0);  // null bytes: compile only
}

b32 RegexMatches(const char *expression, const char *bytes, u32 length)
{
    if (!expression)
        return 0;
    // Without application state, for example in a tool, every call compiles its own copy.
    if (GlobalAppState)
    {
        RegexList *regexList = &GlobalAppState->regexList;
        for (RegexEntry *entry = (RegexEntry *)regexList->list.first; entry;
             entry = (RegexEntry *)entry->node.next)
        {
            // Compares pointers, not text: an equal expression held in another buffer is compiled
            // afresh on each call and reported each time it fails.
            if (entry->expression == expression)
                return RegexEntryMatches(regexList, entry, bytes, length);
        }
    }

    // A text of no entry: compiled for this call only, reported every time.
    void *compiled = 0;
    u8 checked = 0;
    char error[256] = {};
    RegexOutcome outcome =
        RunBoost(&compiled, &checked, expression, bytes, length, error, sizeof(error), 0);
    // Runs whatever the outcome; after a failed or refused compile the pointer is null and this
    // does nothing.
    DestroyCompiled(&compiled);
    if (outcome != RegexOutcomeMatched && outcome != RegexOutcomeNoMatch)
        PlatformDebugPrintf("Regular expression \"%s\" matches nothing: %s", expression, error);
    return outcome == RegexOutcomeMatched;
}

static void DropPrefilter(RegexList *regexList)
{
    RegexPrefilterCache *cache = &regexList->prefilter;
    // With no arena the automaton is not given back, only forgotten by the memset below.
    if (cache->automaton && regexList->arena)
        FreePrefilter(regexList->arena, cache->automaton);
    memset(cache, 0, sizeof(*cache));
}

void DropCompiledRegexes(RegexList *regexList)
{
    for (RegexEntry *entry = (RegexEntry *)regexList->list.first; entry;
         entry = (RegexEntry *)entry->node.next)
    {
        // No destructor: its code belonged to the image that built the object. The object
        // and what it holds are abandoned whole, once per reload; the leak check is told so.
#if defined(__SANITIZE_ADDRESS__)
        if (entry->compiled)
            __lsan_ignore_object(entry->compiled);
#endif
        // compileFailed is kept, so an expression that failed before the reload is not tried
        // again; checkedSearch is recomputed on the next compile.
        entry->compiled = 0;
    }
    DropPrefilter(regexList);
}

// [SECTION] Prefilter

const Prefilter *GetRegexPrefilter(RegexList *regexList, RegexEntry *const *entries, u32 count)
{
    RegexPrefilterCache *cache = &regexList->prefilter;
    // Too many entries: no prefilter, and PrefilterScan of null makes every entry a candidate.
    if (count > RegexPrefilterMaxEntries)
        return 0;
    // The key is the pointer array in order: {A, B} after {B, A} builds again.
    if (cache->built && cache->entryCount == count &&
        memcmp(cache->entries, entries, count * sizeof(entries[0])) == 0)
        return cache->automaton;

    DropPrefilter(regexList);
    PrefilterCondition *conditions =
        (PrefilterCondition *)malloc(count * sizeof(PrefilterCondition) + 1);
    // A null slot means no condition for that test, so it is a candidate on every text.
    const PrefilterCondition *chosen[RegexPrefilterMaxEntries] = {};
    for (u32 i = 0; i < count && conditions; i++)
    {
        // A name picked twice (the defaults count and colour errors with one) derives once.
        u32 earlier = 0;
        // At most RegexPrefilterMaxEntries entries, so the scan for an earlier equal pointer stays
        // short.
        while (earlier < i && entries[earlier] != entries[i])
            earlier++;
        if (earlier < i)
            chosen[i] = chosen[earlier];
        else if (entries[i] && DerivePrefilterCondition(entries[i]->expression, &conditions[i]))
            chosen[i] = &conditions[i];
    }
    // Without memory or room the tests simply all run, as they would without a prefilter.
    cache->automaton = conditions && regexList->arena
                           ? BuildPrefilter(regexList->arena, chosen, count) : 0;
    // BuildAutomaton copies the literals into its arena block, so the conditions are not needed
    // past this point.
    free(conditions);
    memcpy(cache->entries, entries, count * sizeof(entries[0]));
    cache->entryCount = count;
    // Marked built even when the automaton is null, so a batch that yields no prefilter does not
    // derive again on every call.
    cache->built = 1;
    return cache->automaton;
}

void WarnExceptionThrown(const void *ignored)
{
    (void)ignored;
    PlatformDebugPrint("WARNING: Exception thrown!");
}

// [SECTION] The list

void InitRegexList(RegexList *regexList, MemoryArena *arena)
{
    memset(regexList, 0, sizeof(*regexList));
    regexList->arena = arena;
    ListInit(&regexList->list);
}

static char *ArenaCopyText(MemoryArena *arena, const char *text, u32 length)
{
    // A length of 0xFFFFFFFF would make length + 1 wrap to zero.
    if (length == 0xFFFFFFFFu)
        return 0;
    char *copy = (char *)ArenaAlloc(arena, length + 1);
    if (copy)
    {
        memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

RegexEntry *AddRegex(RegexList *regexList, const char *name, u32 nameLength,
                     const char *expression, u32 expressionLength)
{
    MemoryArena *arena = regexList->arena;
    if (!arena)
        return 0;
    // Texts first, so a failure leaves no half-made entry in the list.
    char *nameCopy = ArenaCopyText(arena, name, nameLength);
    char *expressionCopy = nameCopy ? ArenaCopyText(arena, expression, expressionLength) : 0;
    RegexEntry *entry =
        expressionCopy ? (RegexEntry *)ListAppend(&regexList->list, arena, sizeof(RegexEntry)) : 0;
    if (!entry)
    {
        ArenaFree(arena, expressionCopy);
        ArenaFree(arena, nameCopy);
        return 0;
    }
    entry->name = nameCopy;
    entry->expression = expressionCopy;
    // Every field but the node is set here, so the entry relies on nothing from ListAppend but the
    // link.
    entry->compiled = 0;
    entry->compileFailed = 0;
    entry->checkedSearch = 0;
    entry->searchFailed = 0;
    return entry;
}

void FreeRegexList(RegexList *regexList)
{
    MemoryArena *arena = regexList->arena;
    DropPrefilter(regexList);
    for (RegexEntry *entry = (RegexEntry *)regexList->list.first; entry;
         entry = (RegexEntry *)entry->node.next)
    {
        // Same image that built the object, so its destructor can run, unlike after a reload.
        DestroyCompiled(&entry->compiled);
        if (arena)
        {
            ArenaFree(arena, entry->name);
            ArenaFree(arena, entry->expression);
        }
    }
    if (arena)
        ListFreeAll(&regexList->list, arena);
    memset(regexList, 0, sizeof(*regexList));
}

RegexEntry *FindRegexEntry(RegexList *regexList, const char *name)
{
    if (!name)
        return 0;
    for (RegexEntry *entry = (RegexEntry *)regexList->list.first; entry;
         entry = (RegexEntry *)entry->node.next)
    {
        // The first equal name wins; a later entry with the same name is never found by name.
        if (strcmp(entry->name, name) == 0)
            return entry;
    }
    return 0;
}

const char *FindRegex(RegexList *regexList, const char *name)
{
    RegexEntry *entry = FindRegexEntry(regexList, name);
    return entry ? entry->expression : 0;
}

// [SECTION] The file

static b32 IsBlank(u8 byte)
{
    return byte == ' ' || byte == '\t';
}

b32 SplitRegexLine(const char *line, u32 lineLength, const char **nameStart, u32 *nameLength,
                   const char **expressionStart, u32 *expressionLength)
{
    u32 at = 0;
    while (at < lineLength && IsBlank((u8)line[at]))
        at++;
    // An all-blank line; LoadRegexFile skips these before they get here.
    if (at == lineLength)
        return 0;  // never begins a name
    u32 name = at;

    // The name's first byte is never the colon that ends it.
    u32 colon = name + 1;
    while (colon < lineLength && line[colon] != ':')
        colon++;
    if (colon >= lineLength)
    {
        PlatformDebugPrintf("No colon on line: \"%.*s\"", (int)lineLength, line);
        return 0;
    }

    u32 expression = colon + 1;
    while (expression < lineLength && IsBlank((u8)line[expression]))
        expression++;
    if (expression == lineLength)
    {
        PlatformDebugPrintf("No expression on line: \"%.*s\"", (int)lineLength, line);
        return 0;
    }

    *nameStart = line + name;
    *nameLength = colon - name;
    *expressionStart = line + expression;
    *expressionLength = lineLength - expression;
    return 1;
}

static void ProcessRegexLine(RegexList *regexList, const char *line, u32 length, u32 number,
                             const char *path)
{
    const char *name;
    const char *expression;
    u32 nameLength;
    u32 expressionLength;
    if (!SplitRegexLine(line, length, &name, &nameLength, &expression, &expressionLength))
    {
        // Line numbers count from 0, blank and comment lines included.
        PostStatusMessage("LoadRegexFile", StatusMessageKindFailure,
                          "Could not parse line %u in %s", number, path);
        return;
    }
    PlatformDebugPrintf("Adding regular expression \"%.*s\": %.*s", (int)nameLength, name,
                        (int)expressionLength, expression);
    if (!AddRegex(regexList, name, nameLength, expression, expressionLength))
        PlatformDebugPrintf("No room for regular expression \"%.*s\"", (int)nameLength, name);
}

void LoadRegexFile(RegexList *regexList, const char *path, MemoryArena *arena)
{
    InitRegexList(regexList, arena);
    FileResult file = GlobalPlatform->ReadEntireFile(path);
    const char *data = (const char *)file.contents;
    u32 size = file.size;

    u32 lineStart = 0;
    u32 lineNumber = 0;
    b32 blank = 1;
    b32 comment = 0;
    // Runs to at == size with a zero byte, so a last line with no line break is still processed.
    for (u64 at = 0; at <= size; at++)
    {
        u8 byte = at < size ? (u8)data[at] : 0;
        if (at == size || byte == '\r' || byte == '\n')
        {
            if (at < size && byte == '\n' && at > 0 && data[at - 1] == '\r')
            {
                lineStart = at + 1;
                continue;
            }
            if (!blank && !comment)
                ProcessRegexLine(regexList, data + lineStart, (u32)(at - lineStart), lineNumber, path);
            blank = 1;
            comment = 0;
            lineNumber++;
            lineStart = at + 1;
        }
        else if (byte == '#' && blank)
        {
            comment = 1;
            blank = 0;
        }
        else if (!IsBlank(byte))
        {
            blank = 0;
        }
    }

    GlobalPlatform->FreeFileMemory(&file);
}
