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
// kept with the entry. An expression that does not compile, or whose search Boost gives
// up on, matches nothing and is reported on the debug output once per load.
//
// The compiled form holds code addresses of the library image that built it: after a
// reload, DropCompiledRegexes forgets it without destroying it, and the next test
// compiles again. FreeRegexList, in the same image, destroys it properly.
#pragma once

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
    u8 searchFailed;     // a search gave up at least once (reported)
};

struct RegexList
{
    MemoryArena *arena;  // where entries and their texts come from
    LinkedList list;     // RegexEntry nodes in file order
    u32 compileCount;    // compilations since the list was cleared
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

// After a reload: forgets every compiled form without running its destructor, whose
// code was in the old image. The small amount of heap it owned is left behind.
void DropCompiledRegexes(RegexList *regexList);

void WarnExceptionThrown(const void *ignored);
