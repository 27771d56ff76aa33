// regex_list.h: the named regular expressions of RegularExpressions.rgx.
//
// The file holds one "name: expression" per line; blank lines and lines whose first
// non-blank byte is '#' are skipped; CR LF, LF and CR each end a line. LoadRegexFile
// appends one RegexEntry per valid line, in file order; a faulty line is reported with
// its number (counted from 0) and the rest is still read.
//
//     const char *expression = FindRegex(&state->regexList, GlobalConfig->MarkLineRegexName);
//     if (expression && RegexMatches(expression, line->text, line->length)) ...
//
// Matching is Boost.Regex: Perl syntax, regex_search over every given byte, zero bytes
// included. Each entry is compiled once, on its first test, and the compiled form is
// kept with the entry. An expression that does not compile, that is refused, or whose
// search Boost gives up on, matches nothing and is reported on the debug output once per
// load. Refused before compiling are the forms Boost's compiler would not finish or would
// break, and those that can match no line; the few searches Boost would not end end soon
// after its own allowance for the line (regex_guard.h).
//
// The compiled form holds code addresses of the library image that built it: after a
// reload, DropCompiledRegexes forgets it without destroying it, and the next test
// compiles again. FreeRegexList, in the same image, destroys it properly.
//
// Many texts against the same few entries (the receive loop's seven tests): the list
// keeps one prefilter (regex_prefilter.h) for the entries last asked about, in its arena.
// A clear bit of its scan proves that entry does not match, so its search is skipped:
//
//     const Prefilter *prefilter = GetRegexPrefilter(list, entries, 7);   // once per batch
//     u32 candidates = PrefilterScan(prefilter, text, length);           // once per text
//     b32 matched = (candidates & 1) ? RegexEntryMatches(list, entries[0], text, length)
//                                    : (CompileRegexEntry(list, entries[0]), 0);
#pragma once

#include "console/regex_prefilter.h"
#include "foundation/arena.h"
#include "foundation/list.h"
#include "foundation/types.h"

struct RegexEntry
{
    ListNode node;       // prev, next
    char *name;          // zero-terminated arena copy
    char *expression;    // zero-terminated arena copy
    void *compiled;      // C-heap boost::regex built by this image; null until first test
    u8 compileFailed;    // the expression does not compile (reported)
    u8 checkedSearch;    // its searches weigh Boost's allowance at every step
    u8 searchFailed;     // a search gave up at least once (reported)
};

enum { RegexPrefilterMaxEntries = 8 };

// The prefilter of the entries last asked about. Built from the expressions, which never
// change while the list lives, so the entries' addresses are key enough; loading or
// freeing the list drops it.
struct RegexPrefilterCache
{
    RegexEntry *entries[RegexPrefilterMaxEntries];
    u32 entryCount;
    b32 built;            // for these entries; the automaton may still be null
    Prefilter *automaton; // in the list's arena; null: every entry is a candidate
};

struct RegexList
{
    MemoryArena *arena;  // where entries and their texts come from
    LinkedList list;     // RegexEntry nodes in file order
    u32 compileCount;    // compilations since the list was cleared
    u64 searchCount;     // Boost searches since the list was cleared
    u64 searchFailCount; // of those, the ones that gave up (and so matched nothing)
    RegexPrefilterCache prefilter;
};

void InitRegexList(RegexList *regexList, MemoryArena *arena);
void LoadRegexFile(RegexList *regexList, const char *path, MemoryArena *arena);
b32 SplitRegexLine(const char *line, u32 lineLength, const char **nameStart, u32 *nameLength,
                   const char **expressionStart, u32 *expressionLength);
RegexEntry *AddRegex(RegexList *regexList, const char *name, u32 nameLength,
                     const char *expression, u32 expressionLength);
void FreeRegexList(RegexList *regexList);

// The first entry whose name equals `name` byte for byte; null for a null name.
RegexEntry *FindRegexEntry(RegexList *regexList, const char *name);
const char *FindRegex(RegexList *regexList, const char *name);

// Whether the expression matches somewhere in the bytes. An expression text that one of
// the application state's entries holds (as FindRegex returns it) uses that entry's
// compiled form; any other text is compiled for this call only.
b32 RegexMatches(const char *expression, const char *bytes, u32 length);
b32 RegexEntryMatches(RegexList *regexList, RegexEntry *entry, const char *bytes, u32 length);
// What a test does before it searches: compiles the entry if that has not been tried
// since the load, reporting a failure. For a test whose search the prefilter skips.
void CompileRegexEntry(RegexList *regexList, RegexEntry *entry);

// The prefilter for these entries (null ones allowed, at most RegexPrefilterMaxEntries),
// built on the first call after they change. Null when no entry has a condition or the
// arena has no room; PrefilterScan then makes every entry a candidate.
const Prefilter *GetRegexPrefilter(RegexList *regexList, RegexEntry *const *entries, u32 count);

// After a reload: forgets every compiled form without running its destructor, whose
// code was in the old image. The small amount of heap it owned is left behind. The
// prefilter, plain data but built by the old code, is given back and built again.
void DropCompiledRegexes(RegexList *regexList);

void WarnExceptionThrown(const void *ignored);
