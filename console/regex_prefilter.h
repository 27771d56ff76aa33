// regex_prefilter.h: a cheap necessary condition for a match, tested on many texts at once.
//
// DerivePrefilterCondition reads an expression (Perl syntax, as Boost.Regex compiles it)
// and works out a set of literals at least one of which every match must contain. It
// understands literals, escapes, classes, groups, alternation, quantifiers and the
// case-insensitive flag; anchors and assertions count as matching nothing (which only
// widens the condition). Any other construct, or a condition that would be empty,
// gives no condition: that expression must always be searched.
//
// BuildPrefilter joins the conditions of up to PrefilterMaxTests tests into one
// automaton (Aho-Corasick over case-folded bytes, plain data in one arena block, no
// pointers inside), and PrefilterScan reads a text once and says which tests may match:
//
//     PrefilterCondition condition;
//     const PrefilterCondition *conditions[1] = {
//         DerivePrefilterCondition(expression, &condition) ? &condition : 0};
//     Prefilter *prefilter = BuildPrefilter(arena, conditions, 1);
//     if (PrefilterScan(prefilter, text, length) & 1) ... search with Boost ...
//     FreePrefilter(arena, prefilter);
//
// A clear bit proves the test does not match; a set bit proves nothing. Folding and
// classes are those of Boost under the "C" locale (ASCII letters fold, nothing else).
#pragma once

#include "foundation/arena.h"
#include "foundation/types.h"

enum
{
    PrefilterMaxLiteralLength = 32,  // caseMask has one bit per byte
    PrefilterMaxLiterals = 64,       // per condition
    PrefilterMaxTests = 16
};

// Bytes are stored folded (lower case) where any case matches; bit i of caseMask set
// means byte i is a letter that must match exactly as stored.
struct PrefilterLiteral
{
    u32 caseMask;
    u8 length;
    u8 bytes[PrefilterMaxLiteralLength];
};

struct PrefilterCondition
{
    u32 literalCount;
    PrefilterLiteral literals[PrefilterMaxLiterals];
};

// The automaton's header, at the start of its block; the tables follow it.
struct Prefilter
{
    u32 blockOffset;     // from the arena payload to this header (alignment)
    u32 testCount;
    u32 conditionMask;   // tests that have a condition; the others are always candidates
    u32 rowSize;         // one u32 of events, then one transition per byte class
    u32 stateCount;
    u32 tableOffset;     // u32[stateCount * rowSize], transitions premultiplied by rowSize
    u32 itemFirstOffset; // u32[stateCount + 1]: each state's own verify items
    u32 linkOffset;      // u32[stateCount]: next shorter suffix state with verify items
    u32 itemOffset;      // PrefilterVerifyItem[]
    u8 classOf[256];     // byte to class, folding included
};

// True with the condition set when one can be derived for the zero-terminated expression.
b32 DerivePrefilterCondition(const char *expression, PrefilterCondition *condition);

// conditions[i] null: test i has none and is always a candidate. Null when no test has a
// condition or the arena has no room; PrefilterScan then says every test may match.
Prefilter *BuildPrefilter(MemoryArena *arena, const PrefilterCondition *const *conditions,
                          u32 count);
void FreePrefilter(MemoryArena *arena, Prefilter *prefilter);

// Bit i set: test i may match the bytes (always set for tests without a condition and for
// bits beyond the test count).
u32 PrefilterScan(const Prefilter *prefilter, const void *bytes, u32 length);
