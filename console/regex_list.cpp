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
#include "console/bounded_iterator.h"
#include "console/platform.h"
#include "console/status_log.h"

// [SECTION] Boost

enum RegexOutcome
{
    RegexOutcomeNoMatch,
    RegexOutcomeMatched,
    RegexOutcomeCompileFailed,
    RegexOutcomeSearchFailed
};

// [SECTION] Expressions Boost cannot take
//
// Boost 1.74 makes a possessive repeat (x*+, x++, x?+, x{n}+, lazy ones too) an atomic
// group and then looks ahead itself for a quantifier that would follow it, stepping over
// (?#...) comments. Two faults follow. After a comment that look-ahead stops only at the
// end, at a quantifier or at a '(' that begins no comment; at anything else it loops for
// ever. And items that add nothing (\Q\E, a comment, blanks and # comments under (?x))
// hide a quantifier from it: that quantifier then repeats from wherever the last closed
// group began. When that lies inside the alternative being read, Boost only repeats more
// than was written (xb*+\Q\E{2} as (x(?>b*)){2}), which stands as Boost's answer; when it
// lies before it (before a '|', or outside the open group), the insertion breaks the
// alternation's jumps, which crashes the compiler or makes a search loop for ever. The
// scan below follows Boost's reading closely enough to find both.

struct BoostScan
{
    const char *at;
    const char *end;
    b32 extended;               // (?x): blanks and # comments add nothing
    const char *lastGroup;      // the '(' of the last group closed, or the start
    const char *alternative;    // where the alternative being read begins
    b32 possessive;             // a possessive repeat was read: an atomic group to Boost
};

enum { BoostScanMaxDepth = 512 };  // Boost refuses groups nested 400 deep

static b32 IsBoostSpace(char byte) { return byte == ' ' || (byte >= 9 && byte <= 13); }

static b32 ScanAt(const BoostScan *scan, u32 ahead, char byte)
{
    return scan->end - scan->at > (ptrdiff_t)ahead && scan->at[ahead] == byte;
}

static b32 AtComment(const BoostScan *scan)
{
    return ScanAt(scan, 0, '(') && ScanAt(scan, 1, '?') && ScanAt(scan, 2, '#');
}

// Past the ')' that ends a comment (or a condition), or to the end.
static void SkipComment(BoostScan *scan)
{
    while (scan->at < scan->end && *scan->at++ != ')')
    {
    }
}

static void SkipSpaces(BoostScan *scan)
{
    while (scan->at < scan->end && IsBoostSpace(*scan->at))
        scan->at++;
}

// At "\Q": past the quoted text and its \E. False when nothing is quoted.
static b32 SkipQuoted(BoostScan *scan)
{
    const char *start = scan->at + 2;
    const char *at = start;
    for (;;)
    {
        while (at < scan->end && *at != '\\')
            at++;
        if (at >= scan->end || at + 1 >= scan->end)
        {
            // To the end (Boost refuses a last lone backslash anyway).
            scan->at = scan->end;
            return at > start;
        }
        if (at[1] == 'E')
        {
            scan->at = at + 2;
            return at > start;
        }
        at++;  // Boost goes on from the byte after that backslash
    }
}

// At '{': the end of a count as Boost reads one ({n}, {n,}, {n,m}, blanks and a sign
// allowed), or null when the '{' is a plain byte.
static const char *CountEnd(const BoostScan *scan)
{
    const char *at = scan->at + 1;
    const char *end = scan->end;
    for (u32 number = 0; number < 2; number++)
    {
        while (at < end && IsBoostSpace(*at))
            at++;
        const char *sign = at;
        if (at < end && (*at == '+' || *at == '-'))
            at++;
        const char *digits = at;
        b32 nonzero = 0;
        while (at < end && *at >= '0' && *at <= '9')
            nonzero |= *at++ != '0';
        if (at == digits)
            at = sign;  // no number: the sign stays
        // No lower bound, or a negative one: a byte. A negative upper one is unbounded.
        if (number == 0 && (at == sign || (*sign == '-' && nonzero)))
            return 0;
        while (at < end && IsBoostSpace(*at))
            at++;
        if (number == 0 && at < end && *at == ',')
            at++;
        else
            break;
    }
    return at < end && *at == '}' ? at + 1 : 0;
}

static b32 SkipQuantifier(BoostScan *scan)
{
    if (scan->at >= scan->end)
        return 0;
    char byte = *scan->at;
    if (byte == '*' || byte == '+' || byte == '?')
    {
        scan->at++;
        return 1;
    }
    const char *countEnd = byte == '{' ? CountEnd(scan) : 0;
    if (countEnd)
        scan->at = countEnd;
    return countEnd != 0;
}

// Items that add nothing to the compiled form; true when any was skipped.
static b32 SkipEmptyItems(BoostScan *scan)
{
    b32 skipped = 0;
    while (scan->at < scan->end)
    {
        const char *before = scan->at;
        if (scan->extended && IsBoostSpace(*scan->at))
            SkipSpaces(scan);
        else if (scan->extended && *scan->at == '#')
        {
            // To the end of the line: Boost's separators are LF, CR and FF.
            while (scan->at < scan->end && *scan->at != '\n' && *scan->at != '\r' &&
                   *scan->at != '\f')
                scan->at++;
            scan->at += scan->at < scan->end;
        }
        else if (AtComment(scan))
            SkipComment(scan);
        else if (!(ScanAt(scan, 0, '\\') && ScanAt(scan, 1, 'Q') && !SkipQuoted(scan)))
        {
            scan->at = before;  // not empty, quoted text included
            break;
        }
        skipped = 1;
    }
    return skipped;
}

// Just after a possessive repeat's '+'.
static b32 PossessiveHangsBoost(BoostScan *scan)
{
    b32 afterComment = 0;
    for (;;)
    {
        if (scan->extended)
            SkipSpaces(scan);
        if (scan->at >= scan->end)
            return 0;
        char byte = *scan->at;
        if (byte == '*' || byte == '+' || byte == '?' || byte == '{')
            return 0;  // Boost reports the second quantifier itself
        if (AtComment(scan))
        {
            SkipComment(scan);
            afterComment = 1;
            continue;
        }
        if (byte != '(' && afterComment)
            return 1;  // Boost's look-ahead never moves on
        break;
    }
    BoostScan after = *scan;
    return SkipEmptyItems(&after) && SkipQuantifier(&after) &&
           scan->lastGroup < scan->alternative;
}

// After a quantifier: its lazy '?' and possessive '+', and what a possessive one meets.
static b32 QuantifierHangsBoost(BoostScan *scan)
{
    if (scan->extended)
        SkipSpaces(scan);
    if (ScanAt(scan, 0, '?'))
        scan->at++;
    if (!ScanAt(scan, 0, '+'))
        return 0;
    scan->at++;
    scan->possessive = 1;
    return PossessiveHangsBoost(scan);
}

// At "(?" followed by option letters: reads (?imsx-imsx) or (?imsx-imsx: and sets x as it
// says. True when that was such a group (the scan then stands after its ')' or ':').
static b32 ScanOptions(BoostScan *scan, b32 *colon)
{
    const char *at = scan->at + 2;
    b32 extended = scan->extended;
    b32 on = 1;
    while (at < scan->end && *at && strchr("imsx-", *at))
    {
        if (*at == '-')
        {
            if (!on)
                return 0;
            on = 0;
        }
        else if (*at == 'x')
            extended = on;
        at++;
    }
    if (at >= scan->end || (*at != ')' && *at != ':'))
        return 0;
    *colon = *at == ':';
    scan->at = at + 1;
    scan->extended = extended;
    return 1;
}

// At '[': past the class's ']'.
static void SkipClass(BoostScan *scan)
{
    const char *at = scan->at + 1;
    const char *end = scan->end;
    if (at < end && *at == '^')
        at++;
    if (at < end && *at == ']')
        at++;
    while (at < end && *at != ']')
    {
        if (at[0] == '[' && at + 1 < end && (at[1] == ':' || at[1] == '=' || at[1] == '.'))
        {
            char kind = at[1];
            const char *close = at + 2;
            while (close + 1 < end && !(close[0] == kind && close[1] == ']'))
                close++;
            at = close + 1 < end ? close + 2 : at + 1;
        }
        else
            at += at[0] == '\\' && at + 1 < end ? 2 : 1;
    }
    scan->at = at < end ? at + 1 : end;
}

// At '\\': past the escape, its braces or name included.
static void SkipEscape(BoostScan *scan)
{
    const char *at = scan->at + 1;
    const char *end = scan->end;
    if (at >= end)
    {
        scan->at = end;
        return;
    }
    char letter = *at++;
    char close = 0;
    if (at < end && *at == '{' && strchr("xpPgkN", letter))
        close = '}';
    else if (at < end && *at == '<' && (letter == 'k' || letter == 'g'))
        close = '>';
    else if (at < end && *at == '\'' && (letter == 'k' || letter == 'g'))
        close = '\'';
    else if (letter == 'c' && at < end)
        at++;  // the control letter, whatever it is
    if (close)
    {
        while (at < end && *at != close)
            at++;
        at += at < end;
    }
    scan->at = at;
}

b32 RegexHangsBoost(const char *expression)
{
    const b32 accepts = strstr(expression, "(*ACCEPT)") != 0;
    if (accepts && strstr(expression, "(?>"))
        return 1;
    BoostScan scan = {expression, expression + strlen(expression), 0, expression, expression, 0};
    // What each open group restores at its ')'.
    struct OpenGroup
    {
        const char *start;        // its '('
        const char *alternative;  // the enclosing alternative's start
        b32 extended;
        b32 verb;                 // (*VERB): no group to Boost
    };
    OpenGroup open[BoostScanMaxDepth];
    u32 depth = 0;
    while (scan.at < scan.end)
    {
        char byte = *scan.at;
        if (scan.extended && (IsBoostSpace(byte) || byte == '#'))
        {
            SkipEmptyItems(&scan);
            continue;
        }
        switch (byte)
        {
        case '\\':
            if (ScanAt(&scan, 1, 'Q'))
                SkipQuoted(&scan);
            else
                SkipEscape(&scan);
            break;
        case '[':
            SkipClass(&scan);
            break;
        case '(':
        {
            if (AtComment(&scan))
            {
                SkipComment(&scan);
                break;
            }
            const OpenGroup group = {scan.at, scan.alternative, scan.extended,
                                     ScanAt(&scan, 1, '*')};
            // A condition read in place ((?(1)..., (?(R)..., (?(<n>)...) is no group to
            // Boost, and ends at its first ')'; (?(?=...)... begins a lookahead, which is.
            b32 condition = ScanAt(&scan, 1, '?') && ScanAt(&scan, 2, '(') && !ScanAt(&scan, 3, '?');
            b32 colon = 0;
            if (ScanAt(&scan, 1, '?') && ScanOptions(&scan, &colon) && !colon)
            {
                // (?x) holds to the end of the enclosing group; to Boost it is a group
                // closed at once.
                scan.lastGroup = group.start;
                break;
            }
            if (depth < BoostScanMaxDepth)
                open[depth] = group;
            depth++;
            // Past "(", "(?" or "(*": that '?' or '*' is no quantifier.
            if (!colon)
                scan.at += ScanAt(&scan, 1, '?') || ScanAt(&scan, 1, '*') ? 2 : 1;
            scan.alternative = scan.at;
            if (condition)
                SkipComment(&scan);
            break;
        }
        case ')':
            if (depth > 0 && --depth < BoostScanMaxDepth)
            {
                const OpenGroup *group = &open[depth];
                scan.extended = group->extended;
                scan.alternative = group->alternative;
                if (!group->verb)
                    scan.lastGroup = group->start;
            }
            scan.at++;
            break;
        case '|':
            scan.at++;
            scan.alternative = scan.at;
            break;
        default:
            if (SkipQuantifier(&scan))
            {
                if (QuantifierHangsBoost(&scan))
                    return 1;
            }
            else
                scan.at++;
        }
    }
    // (*ACCEPT) in a repeated atomic group: a possessive repeat is one, as (?> is.
    return accepts && scan.possessive;
}

// [SECTION] A search with a bound
//
// Boost 1.74 weighs its count of steps against its bound only where a step fails. A
// negative lookaround whose body matches ((?!), (?!a|), (?<!)) and a (*SKIP) that a
// lookaround fails after end an attempt without such a step, so backtracking before one
// ((a*)*(?!) on 30 bytes) or restarting at (*SKIP) ((*SKIP)(?!) on "ab") never ends. The
// search walks iterators that count their moves (bounded_iterator.h), and past many times
// the steps Boost allows itself raises Boost's own error for too complex a search. The
// count lives in the application state's expression list.

static void SpendSearchMove()
{
    u64 *movesLeft = &GlobalAppState->regexList.searchMovesLeft;
    if (*movesLeft == 0)
    {
        // Spent: the unwinding Boost does on the way out moves freely.
        *movesLeft = ~0ull;
        throw boost::regex_error(boost::regex_constants::error_complexity);
    }
    --*movesLeft;
}

typedef BoundedIterator<SpendSearchMove> SearchIterator;
static_assert(sizeof(SearchIterator) == sizeof(const char *), "Boost's states hold iterators");

enum
{
    BoostStateFloor = 100000,    // Boost's own allowance before the products below
    BoostStateCap = 100000000,   // its cap on the square of the length
    // Searches that finish make under 3 moves per step Boost allows. A few that scan the
    // rest of the text at every step make more ([^&]\s*\Z over n blanks makes n^3 / 6)
    // and give up here, where Boost itself would have taken seconds on a longer line.
    SearchMovesPerBoostState = 8
};

// Boost's own bound on the steps of a search (the larger of length * size^2 and the square
// of the length capped, where a product too large for it is the cap too), times the moves
// one step may make. So a search that never ends costs what one Boost gives up on does, a
// few times over, and no more as the line grows.
u64 SearchMoveBudget(u64 length, u64 expressionSize)
{
    u64 n = length ? length : 1;
    u64 s = expressionSize ? expressionSize : 1;
    u64 most = ~0ull / SearchMovesPerBoostState - BoostStateFloor;
    u64 bySize = s <= most / s && s * s <= most / n ? n * s * s : (u64)BoostStateCap;
    u64 byLength = n <= BoostStateCap / n ? n * n : (u64)BoostStateCap;
    return ((bySize > byLength ? bySize : byLength) + BoostStateFloor) * SearchMovesPerBoostState;
}

// Without an application state (a bare test) the search is Boost's alone.
static b32 BoundedSearch(const boost::regex &compiled, const char *bytes, u32 length)
{
    if (!GlobalAppState)
    {
        boost::match_results<const char *> match;
        return boost::regex_search(bytes, bytes + length, match, compiled);
    }
    GlobalAppState->regexList.searchMovesLeft = SearchMoveBudget(length, compiled.size());
    SearchIterator first = {bytes};
    SearchIterator last = {bytes + length};
    boost::match_results<SearchIterator> match;
    return boost::regex_search(first, last, match, compiled);
}

// The one place that calls Boost, and where its exceptions stop. Compiles `expression`
// into *compiled when that is null, then searches the bytes (skipped for null bytes).
// Counts both in the list, when there is one.
static RegexOutcome RunBoost(void **compiled, const char *expression, const char *bytes,
                             u32 length, char *error, u32 errorSize, RegexList *regexList)
{
    void *memory = 0;
    try
    {
        if (!*compiled)
        {
            if (RegexHangsBoost(expression))
            {
                snprintf(error, errorSize, "a construct on which Boost.Regex may never finish");
                return RegexOutcomeCompileFailed;
            }
            memory = malloc(sizeof(boost::regex));
            if (!memory)
                throw std::bad_alloc();
            new (memory) boost::regex(expression, expression + strlen(expression));
            *compiled = memory;
            memory = 0;
            if (regexList)
                regexList->compileCount++;
        }
        if (!bytes)
            return RegexOutcomeNoMatch;
        if (regexList)
            regexList->searchCount++;
        b32 found = BoundedSearch(*(const boost::regex *)*compiled, bytes, length);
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
    if (!entry || entry->compileFailed)
        return 0;
    char error[160] = {};
    RegexOutcome outcome = RunBoost(&entry->compiled, entry->expression, bytes, length, error,
                                    sizeof(error), regexList);
    if (outcome == RegexOutcomeCompileFailed)
    {
        entry->compileFailed = 1;
        PlatformDebugPrintf("Regular expression \"%s\" does not compile, it matches nothing: %s",
                            entry->name, error);
    }
    else if (outcome == RegexOutcomeSearchFailed && !entry->searchFailed)
    {
        entry->searchFailed = 1;
        PlatformDebugPrintf("Regular expression \"%s\" gave up on a line of %u bytes, "
                            "which it does not match: %s",
                            entry->name, length, error);
    }
    return outcome == RegexOutcomeMatched;
}

void CompileRegexEntry(RegexList *regexList, RegexEntry *entry)
{
    if (entry && !entry->compiled)
        RegexEntryMatches(regexList, entry, 0, 0);  // null bytes: compile only
}

b32 RegexMatches(const char *expression, const char *bytes, u32 length)
{
    if (!expression)
        return 0;
    if (GlobalAppState)
    {
        RegexList *regexList = &GlobalAppState->regexList;
        for (RegexEntry *entry = (RegexEntry *)regexList->list.first; entry;
             entry = (RegexEntry *)entry->node.next)
        {
            if (entry->expression == expression)
                return RegexEntryMatches(regexList, entry, bytes, length);
        }
    }

    // A text of no entry: compiled for this call only, reported every time.
    void *compiled = 0;
    char error[160] = {};
    RegexOutcome outcome = RunBoost(&compiled, expression, bytes, length, error, sizeof(error), 0);
    DestroyCompiled(&compiled);
    if (outcome == RegexOutcomeCompileFailed || outcome == RegexOutcomeSearchFailed)
        PlatformDebugPrintf("Regular expression \"%s\" matches nothing: %s", expression, error);
    return outcome == RegexOutcomeMatched;
}

static void DropPrefilter(RegexList *regexList)
{
    RegexPrefilterCache *cache = &regexList->prefilter;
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
        entry->compiled = 0;
    }
    DropPrefilter(regexList);
}

// [SECTION] Prefilter

const Prefilter *GetRegexPrefilter(RegexList *regexList, RegexEntry *const *entries, u32 count)
{
    RegexPrefilterCache *cache = &regexList->prefilter;
    if (count > RegexPrefilterMaxEntries)
        return 0;
    if (cache->built && cache->entryCount == count &&
        memcmp(cache->entries, entries, count * sizeof(entries[0])) == 0)
        return cache->automaton;

    DropPrefilter(regexList);
    PrefilterCondition *conditions =
        (PrefilterCondition *)malloc(count * sizeof(PrefilterCondition) + 1);
    const PrefilterCondition *chosen[RegexPrefilterMaxEntries] = {};
    for (u32 i = 0; i < count && conditions; i++)
    {
        // A name picked twice (the defaults count and colour errors with one) derives once.
        u32 earlier = 0;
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
    free(conditions);
    memcpy(cache->entries, entries, count * sizeof(entries[0]));
    cache->entryCount = count;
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
    entry->compiled = 0;
    entry->compileFailed = 0;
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
