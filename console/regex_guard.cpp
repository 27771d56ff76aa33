#include "console/regex_guard.h"

#include <stdlib.h>
#include <string.h>

#include <limits>
#include <memory>

enum { BoostRegexV5 = QB_BOOST_REGEX_GENERATION >= 5 };

// [SECTION] Reading Boost's syntax
//
// Just enough of Boost's Perl syntax to find items, groups, alternatives and quantifiers
// where its parser does: escapes, classes, quoted text, comments, blanks under (?x).

struct BoostScan
{
    const char *at;
    const char *end;
    b32 extended;  // (?x): blanks and # comments add nothing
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
// [SECTION] Possessive repeats
//
// Boost makes a possessive repeat (x*+, x++, x?+, x{n}+, lazy ones too) an atomic group
// and then looks ahead itself for a quantifier that would follow it, stepping over (?#...)
// comments. Two faults follow.
//
// In 1.74, after a comment that look-ahead stops only at the end, at a quantifier or at a
// '(' that begins no comment; at anything else its compiler loops for ever. 1.76 and
// later stop there.
//
// In every version, items that add nothing (\Q\E, a comment, blanks and # comments under
// (?x)) hide a quantifier that follows from it: that quantifier then repeats from where
// the last closed group began, a place the compiler recorded before it put the atomic
// group in. The places it recorded for the groups still open after that place no longer
// hold: the start of a group that began there or later (gone back to when that group
// closes, if it is a lookaround, an atomic group or a condition, or when a quantifier
// follows it), the start of its alternative (gone back to by a later '|'), and the jump
// of every '|' read since (written when its group closes). Where none of them is used,
// Boost only repeats more than was written (xb*+\Q\E{2} as (x(?>b*)){2}), and that is
// Boost's answer. Where one is, the compiler writes into the wrong state of its program,
// which then crashes, loops for ever, or by luck does neither; 1.76 and later refuse the
// wrongly written jumps themselves, and the rest as 1.74 does. The reader below follows
// Boost's reading closely enough to tell which.

static const char *const CommentRefusal =
    "Boost.Regex 1.74 never finishes compiling a possessive repeat that a comment, and then "
    "anything but the end, a quantifier or a group, follows";
static const char *const MisplacedRepeatRefusal =
    "Boost.Regex breaks its compiled form where items adding nothing and a quantifier follow "
    "a possessive repeat inside an alternation or a group begun after the last group closed";

// A group open while the possessive reader reads.
struct PossessiveGroup
{
    const char *start;        // its '('
    const char *lastBar;      // its last '|' so far, or null
    b32 extended;             // (?x) before it began, restored at its ')'
    b32 verb;                 // (*VERB): no group to Boost
    b32 patched;              // a lookaround, an atomic group or a condition: its start is
                              // gone back to when it closes
    b32 moved;                // began at or after where a misplaced repeat went in
};

struct PossessiveReader
{
    BoostScan scan;
    PossessiveGroup open[BoostScanMaxDepth + 1];  // [0]: the whole expression
    u32 depth;                // groups open inside the whole expression
    const char *lastGroup;    // the '(' of the last group closed, or the start
    b32 lastGroupMoved;       // that group began where a misplaced repeat moved it
};

// Just after a possessive repeat: Boost's look-ahead, then a quantifier that items adding
// nothing hid from it, which repeats from the last group closed.
static const char *PossessiveRepeatRefusal(PossessiveReader *reader)
{
    BoostScan *scan = &reader->scan;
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
        if (byte != '(' && afterComment && !BoostRegexV5)
            return CommentRefusal;  // the look-ahead never moves on
        break;
    }
    BoostScan after = *scan;
    if (!(SkipEmptyItems(&after) && SkipQuantifier(&after)))
        return 0;
    if (reader->lastGroupMoved)
        return MisplacedRepeatRefusal;  // the place it goes in no longer holds itself
    for (u32 i = 0; i <= reader->depth && i <= BoostScanMaxDepth; i++)
    {
        PossessiveGroup *group = &reader->open[i];
        if (group->lastBar && group->lastBar >= reader->lastGroup)
            return MisplacedRepeatRefusal;  // that '|' has its jump written wrongly
        if (i > 0 && !group->verb && group->start >= reader->lastGroup)
        {
            if (group->patched)
                return MisplacedRepeatRefusal;
            group->moved = 1;
        }
    }
    return 0;
}

// At '(': opens the group as Boost reads it (a comment is skipped, (?x) and the like
// only change the mode).
static void OpenPossessiveGroup(PossessiveReader *reader)
{
    BoostScan *scan = &reader->scan;
    if (AtComment(scan))
    {
        SkipComment(scan);
        return;
    }
    PossessiveGroup group = {};
    group.start = scan->at;
    group.extended = scan->extended;
    group.verb = ScanAt(scan, 1, '*');
    const b32 question = ScanAt(scan, 1, '?');
    const char next = question && scan->end - scan->at > 2 ? scan->at[2] : 0;
    const char after = question && scan->end - scan->at > 3 ? scan->at[3] : 0;
    group.patched = next == '=' || next == '!' || next == '>' || next == '(' ||
                    (next == '<' && (after == '=' || after == '!'));
    // A condition read in place ((?(1)..., (?(R)..., (?(<n>)...) is no group to Boost,
    // and ends at its first ')'; (?(?=...)... begins a lookahead, which is one.
    const b32 condition = next == '(' && after != '?';
    b32 colon = 0;
    if (question && ScanOptions(scan, &colon) && !colon)
    {
        // (?x) holds to the end of the enclosing group; to Boost it is a group closed
        // at once.
        reader->lastGroup = group.start;
        reader->lastGroupMoved = 0;
        return;
    }
    reader->depth++;
    if (reader->depth <= BoostScanMaxDepth)
        reader->open[reader->depth] = group;
    // Past "(", "(?" or "(*": that '?' or '*' is no quantifier.
    if (!colon)
        scan->at += question || group.verb ? 2 : 1;
    if (condition)
        SkipComment(scan);
}

// At ')'.
static const char *ClosePossessiveGroup(PossessiveReader *reader)
{
    BoostScan *scan = &reader->scan;
    scan->at++;
    if (reader->depth == 0)
        return 0;  // Boost refuses it
    if (reader->depth-- > BoostScanMaxDepth)
        return 0;
    const PossessiveGroup *group = &reader->open[reader->depth + 1];
    scan->extended = group->extended;
    if (group->verb)
        return 0;
    reader->lastGroup = group->start;
    reader->lastGroupMoved = group->moved;
    BoostScan after = *scan;
    SkipEmptyItems(&after);
    return group->moved && SkipQuantifier(&after) ? MisplacedRepeatRefusal : 0;
}

static const char *PossessiveRefusal(const char *expression)
{
    PossessiveReader readerOnStack = {};
    PossessiveReader *reader = &readerOnStack;
    BoostScan *scan = &reader->scan;
    *scan = {expression, expression + strlen(expression), 0};
    reader->open[0].start = expression;
    reader->lastGroup = expression;
    const char *refusal = 0;
    while (!refusal && scan->at < scan->end)
    {
        char byte = *scan->at;
        if (scan->extended && (IsBoostSpace(byte) || byte == '#'))
        {
            SkipEmptyItems(scan);
            continue;
        }
        switch (byte)
        {
        case '\\':
            if (ScanAt(scan, 1, 'Q'))
                SkipQuoted(scan);
            else
                SkipEscape(scan);
            break;
        case '[':
            SkipClass(scan);
            break;
        case '(':
            OpenPossessiveGroup(reader);
            break;
        case ')':
            refusal = ClosePossessiveGroup(reader);
            break;
        case '|':
        {
            PossessiveGroup *group =
                &reader->open[reader->depth <= BoostScanMaxDepth ? reader->depth : 0];
            if (group->moved)
                refusal = MisplacedRepeatRefusal;  // its alternative's start no longer holds
            group->lastBar = scan->at;
            scan->at++;
            break;
        }
        default:
            if (!SkipQuantifier(scan))
            {
                scan->at++;
                break;
            }
            // Its lazy '?' and possessive '+'.
            if (scan->extended)
                SkipSpaces(scan);
            if (ScanAt(scan, 0, '?'))
                scan->at++;
            if (ScanAt(scan, 0, '+'))
            {
                scan->at++;
                refusal = PossessiveRepeatRefusal(reader);
            }
        }
    }
    return refusal;
}

// [SECTION] Expressions that match nothing
//
// An expression each of whose alternatives meets something that never holds, such as a
// negative lookaround whose body holds wherever it is tried ((?!), (?!a|), (?!a*), (?<!))
// or (*FAIL), matches no line: "no match" is Boost's answer everywhere, and refusing it
// spares every search that would find so, some of them long (a negative lookaround ends
// an attempt without a step that fails, so Boost never ends (*SKIP)(?!) and (a*)*(?!) on
// long lines). The reader errs towards "may match": an (*ACCEPT) before what never holds,
// a quantifier that may step over it, a condition, a back-reference or a recursion, a verb
// that may cut off the way that holds.

static const char *const MatchesNothingRefusal =
    "it can match no line: each of its alternatives meets a negative lookaround that never "
    "holds, or (*FAIL)";

enum DeadKind
{
    DeadGroup,      // capturing, (?:, named, (?|, (?i:
    DeadAtomic,     // (?>
    DeadPositive,   // (?= (?<=
    DeadNegative,   // (?! (?<!
    DeadCondition   // (?(...)
};

// What an item, or a sequence of them, can be said to do wherever it is tried.
struct DeadItem
{
    b32 never;    // cannot match
    b32 always;   // matches, the first way it tries, whatever the text
    b32 accepts;  // holds an (*ACCEPT), which may end the match before what follows
    b32 verbs;    // holds (*COMMIT), (*PRUNE), (*SKIP) or (*THEN), which may cut off the
                  // other ways
};

struct DeadFrame
{
    u8 kind;
    b32 extended;       // (?x) before the group began, restored at its ')'
    DeadItem sequence;  // the alternative being read
    b32 allNever;       // every alternative read so far cannot match
    b32 anyAlways;      // one always matches, with no verb in those before it
    b32 accepts;
    b32 verbs;
};

static void BeginDeadAlternative(DeadFrame *frame)
{
    frame->sequence = {0, 1, 0, 0};
}

static void EndDeadAlternative(DeadFrame *frame)
{
    frame->allNever &= frame->sequence.never;
    frame->anyAlways |= frame->sequence.always && !frame->verbs;
    frame->accepts |= frame->sequence.accepts;
    frame->verbs |= frame->sequence.verbs;
}

static DeadFrame OpenDeadFrame(u8 kind, b32 extended)
{
    DeadFrame frame = {};
    frame.kind = kind;
    frame.extended = extended;
    frame.allNever = 1;
    BeginDeadAlternative(&frame);
    return frame;
}

// What a closed group is as an item of the group around it.
static DeadItem ClosedDeadItem(const DeadFrame *group)
{
    DeadItem item = {group->allNever, group->anyAlways, group->accepts, group->verbs};
    if (group->kind == DeadNegative)
    {
        // It holds where its body does not.
        item.never = group->anyAlways && !group->accepts;
        item.always = group->allNever;
    }
    else if (group->kind == DeadCondition)
    {
        item.never = 0;
        item.always = 0;
    }
    return item;
}

// After an item: its quantifier, if any (items adding nothing may stand between). Sets
// whether the count may be zero, and *misread when a possessive repeat is followed by
// items adding nothing and a quantifier, which Boost puts around more than was written.
static b32 ReadDeadQuantifier(BoostScan *scan, b32 *mayBeZero, b32 *misread)
{
    SkipEmptyItems(scan);
    if (scan->at >= scan->end)
        return 0;
    const char *start = scan->at;
    if (!SkipQuantifier(scan))
        return 0;
    *mayBeZero = *start == '*' || *start == '?';
    if (*start == '{')
    {
        // {n}, {n,}, {n,m}: the first number as Boost reads it (blanks and a sign allowed).
        const char *at = start + 1;
        while (IsBoostSpace(*at))
            at++;
        *mayBeZero = strtol(at, 0, 10) <= 0;
    }
    if (scan->extended)
        SkipSpaces(scan);
    if (ScanAt(scan, 0, '?'))
        scan->at++;  // lazy: tried the other way round
    if (ScanAt(scan, 0, '+'))
    {
        scan->at++;
        BoostScan after = *scan;
        *misread |= SkipEmptyItems(&after) && SkipQuantifier(&after);
    }
    return 1;
}

// Adds one item, with its quantifier read from the scan, to the alternative being read.
static void AddDeadItem(DeadFrame *frame, DeadItem item, BoostScan *scan, b32 *misread)
{
    b32 mayBeZero = 0;
    if (ReadDeadQuantifier(scan, &mayBeZero, misread) && mayBeZero)
    {
        // Stepped over when it fails, unless a verb inside cut that off.
        item.never = 0;
        item.always = !item.verbs;
    }
    DeadItem *sequence = &frame->sequence;
    sequence->never |= item.never && !sequence->accepts;
    sequence->always &= item.always;
    sequence->accepts |= item.accepts;
    sequence->verbs |= item.verbs;
}

static const DeadItem PlainDeadItem = {0, 0, 0, 0};

static const char *DeadRefusal(const char *expression)
{
    BoostScan scan = {expression, expression + strlen(expression), 0};
    DeadFrame frames[BoostScanMaxDepth];
    u32 depth = 0;
    frames[0] = OpenDeadFrame(DeadGroup, 0);
    b32 conditionTest = 0;  // the group opening next is a condition's test
    b32 misread = 0;
    while (!misread && scan.at < scan.end)
    {
        DeadFrame *frame = &frames[depth];
        char byte = *scan.at;
        if (scan.extended && (IsBoostSpace(byte) || byte == '#'))
        {
            SkipEmptyItems(&scan);
            continue;
        }
        if (byte == '\\')
        {
            const char *start = scan.at;
            if (ScanAt(&scan, 1, 'Q'))
            {
                if (SkipQuoted(&scan))
                    AddDeadItem(frame, PlainDeadItem, &scan, &misread);
                continue;  // \Q\E adds nothing
            }
            SkipEscape(&scan);
            char kind = start + 1 < scan.end ? start[1] : 0;
            DeadItem item = PlainDeadItem;  // an \E without \Q too: to Boost, the letter E
            item.always = kind == 'K';  // \K only moves where the match begins
            AddDeadItem(frame, item, &scan, &misread);
            continue;
        }
        if (byte == '[')
        {
            SkipClass(&scan);
            AddDeadItem(frame, PlainDeadItem, &scan, &misread);
            continue;
        }
        if (byte == '|')
        {
            scan.at++;
            EndDeadAlternative(frame);
            BeginDeadAlternative(frame);
            continue;
        }
        if (byte == ')')
        {
            scan.at++;
            if (depth == 0)
                continue;  // Boost refuses it
            EndDeadAlternative(frame);
            DeadFrame closed = *frame;
            depth--;
            scan.extended = closed.extended;
            AddDeadItem(&frames[depth], ClosedDeadItem(&closed), &scan, &misread);
            continue;
        }
        if (byte != '(')
        {
            // A byte, '.', '^' or '$'; a quantifier with nothing before it is Boost's error.
            if (!SkipQuantifier(&scan))
            {
                scan.at++;
                AddDeadItem(frame, PlainDeadItem, &scan, &misread);
            }
            continue;
        }
        if (AtComment(&scan))
        {
            SkipComment(&scan);
            continue;
        }
        if (ScanAt(&scan, 1, '*'))
        {
            // A verb: (*F), (*FAIL), (*ACCEPT), (*COMMIT), (*PRUNE), (*SKIP), (*THEN).
            const char *name = scan.at + 2;
            SkipComment(&scan);
            const size_t length = (size_t)(scan.at - name);
            auto is = [&](const char *verb) {
                return length == strlen(verb) + 1 && memcmp(name, verb, length - 1) == 0;
            };
            DeadItem item = PlainDeadItem;
            item.never = is("F") || is("FAIL");
            item.accepts = is("ACCEPT");
            item.verbs = is("COMMIT") || is("PRUNE") || is("SKIP") || is("THEN");
            item.always = item.accepts || item.verbs;
            AddDeadItem(frame, item, &scan, &misread);
            continue;
        }
        if (depth + 1 >= BoostScanMaxDepth)
            return 0;  // Boost refuses groups nested so deep
        const b32 question = ScanAt(&scan, 1, '?');
        const b32 extendedBefore = scan.extended;
        b32 colon = 0;
        u8 kind = DeadGroup;
        if (question && ScanOptions(&scan, &colon))
        {
            if (!colon)
                continue;  // (?x) and the like: from here to the group's end
        }
        else if (question)
        {
            char next = scan.end - scan.at > 2 ? scan.at[2] : 0;
            char after = scan.end - scan.at > 3 ? scan.at[3] : 0;
            if (next == '=' || (next == '<' && after == '='))
                kind = DeadPositive;
            else if (next == '!' || (next == '<' && after == '!'))
                kind = DeadNegative;
            else if (next == '>')
                kind = DeadAtomic;
            else if (next == '(')
            {
                // (?(1)..., (?(R)..., (?(<n>)... test in place, to their first ')';
                // (?(?=...)... test with a lookaround, read as a group of its own.
                scan.at += 2;
                frames[++depth] = OpenDeadFrame(DeadCondition, extendedBefore);
                if (!ScanAt(&scan, 1, '?'))
                    SkipComment(&scan);
                else
                    conditionTest = 1;
                continue;
            }
            else if (next == 'R' || next == '&' || next == '+' || next == '-' ||
                     (next >= '0' && next <= '9') || (next == 'P' && (after == '>' || after == '=')))
            {
                // A recursion or a back-reference by name.
                SkipComment(&scan);
                AddDeadItem(frame, PlainDeadItem, &scan, &misread);
                continue;
            }
            // (?= (?! (?> (?: (?|, (?<= (?<!, or a name: (?<name> (?'name' (?P<name>.
            if (kind == DeadPositive || kind == DeadNegative)
                scan.at += next == '<' ? 4 : 3;
            else if (next == '<' || next == '\'' || next == 'P')
            {
                char close = next == '\'' ? '\'' : '>';
                scan.at += 3;
                while (scan.at < scan.end && *scan.at != close && *scan.at != ')')
                    scan.at++;
                scan.at += scan.at < scan.end && *scan.at == close;
            }
            else
                scan.at += 3;  // (?> (?: (?|, or an error Boost reports
            if (scan.at > scan.end)
                scan.at = scan.end;
        }
        else
            scan.at++;
        if (conditionTest)
            kind = DeadCondition;  // what it finds chooses a branch; it never fails itself
        conditionTest = 0;
        frames[++depth] = OpenDeadFrame(kind, extendedBefore);
    }
    if (misread || depth > 0)
        return 0;  // what Boost makes of it is not read here, or Boost refuses it
    EndDeadAlternative(&frames[0]);
    return frames[0].allNever ? MatchesNothingRefusal : 0;
}

// [SECTION] Refusals

const char *RegexRefusalReason(const char *expression)
{
    const char *reason = PossessiveRefusal(expression);
    return reason ? reason : DeadRefusal(expression);
}

b32 RegexIsRefused(const char *expression)
{
    return RegexRefusalReason(expression) != 0;
}

b32 RegexMatchesNoLine(const char *expression)
{
    return DeadRefusal(expression) != 0;
}

// [SECTION] The search
//
// A checked search is Boost's own, through match results of an allocator type of our own,
// which makes the compiler build a matcher of its own for them; that matcher's loop over
// the states, match_all_states, is the one below. It relies on these facts of Boost's
// non-recursive matcher, the same in 1.74 (v4) and in 1.76 and later (v5), whose loop
// CMake compares with the one it knows before it builds this (QB_REGEX_STEP_CHECK): a
// state's type names its step function (the switch); a step that fails is where Boost
// weighs its count of steps against its allowance, and then unwind(false) goes back to
// the last saved state, the search (or the independent sub-expression) failing when none
// is left; when the program runs out, unwind(true) goes back as far as the recursion
// stopper this call pushed; independent sub-expressions (lookarounds, atomic groups) run
// in a call of their own, at most 80 deep; a call at depth 0 is one attempt, which
// match_prefix begins afresh from its position alone, and a (*SKIP) back to the
// attempt's start (anywhere but the text's first byte) begins the next one there again.
// Added: past the patience, a step that succeeds ends the search too, and so does an
// attempt that begins where the last one did.

b32 RegexNeedsCheckedSearch(const char *expression)
{
    for (const char *at = strchr(expression, '('); at; at = strchr(at + 1, '('))
    {
        if (at[1] == '*')
            return 1;  // a verb
        if (at[1] != '?')
            continue;
        char next = at[2];
        char after = next ? at[3] : 0;
        if (next == '!' || (next == '<' && after == '!'))
            return 1;  // a negative lookaround
        if (next == '(')
            return 1;  // a condition
        if (next == 'R' || next == '&' || next == '+' || (next >= '0' && next <= '9') ||
            (next == '-' && after >= '0' && after <= '9') || (next == 'P' && after == '>'))
            return 1;  // a recursion
    }
    return 0;
}

#if QB_REGEX_STEP_CHECK

// What one checked search carries through Boost to the loop below, across the loop's
// nested calls.
struct CheckedSearch
{
    RegexWatch *watch;      // null: the terminal's patience, nothing reported
    b32 endRepeats;         // end the search at an attempt that repeats the last
    b32 attempted;          // an attempt has begun, at lastStart
    const char *lastStart;
};

template <class T>
struct CheckedAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        typedef CheckedAllocator<U> other;
    };
    CheckedSearch *search;

    CheckedAllocator(CheckedSearch *search_ = 0) noexcept : search(search_) {}
    template <class U>
    CheckedAllocator(const CheckedAllocator<U> &other) noexcept : search(other.search)
    {
    }
};

typedef CheckedAllocator<boost::sub_match<const char *>> CheckedSubAllocator;
typedef boost::match_results<const char *, CheckedSubAllocator> CheckedResults;

// `allowance` times `allowances`, saturated.
static std::ptrdiff_t PatienceSteps(std::ptrdiff_t allowance, double allowances)
{
    const double most = (double)(std::numeric_limits<std::ptrdiff_t>::max)() / 2;
    const double steps = (double)allowance * allowances;
    return steps < most ? (std::ptrdiff_t)steps : (std::ptrdiff_t)most;
}

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {

typedef perl_matcher<const char *, CheckedSubAllocator, boost::regex::traits_type> CheckedMatcher;

template <>
bool CheckedMatcher::match_all_states()
{
    CheckedSearch unwatched = {0, 1, 0, 0};
    CheckedSearch *search = m_result.get_allocator().search;
    search = search ? search : &unwatched;
    RegexWatch *watch = search->watch;
    const std::ptrdiff_t patience =
        PatienceSteps(max_state_count, watch ? watch->patience : RegexPatience);
    // The most steps this search took, for a watch; called wherever this call ends.
    auto note = [&]() {
        if (watch && max_state_count > 0)
        {
            double steps = (double)state_count / (double)max_state_count;
            watch->mostSteps = steps > watch->mostSteps ? steps : watch->mostSteps;
        }
    };
    auto giveUp = [&]() {
        note();
        raise_error(traits_inst, regex_constants::error_complexity);
    };
    auto gaveUpFirst = [&]() {
        if (watch)
            watch->gaveUp = 1;
        giveUp();
    };
    auto step = [this]() -> bool {
        switch (pstate->type)
        {
        case syntax_element_startmark: return match_startmark();
        case syntax_element_endmark: return match_endmark();
        case syntax_element_literal: return match_literal();
        case syntax_element_start_line: return match_start_line();
        case syntax_element_end_line: return match_end_line();
        case syntax_element_wild: return match_wild();
        case syntax_element_match: return match_match();
        case syntax_element_word_boundary: return match_word_boundary();
        case syntax_element_within_word: return match_within_word();
        case syntax_element_word_start: return match_word_start();
        case syntax_element_word_end: return match_word_end();
        case syntax_element_buffer_start: return match_buffer_start();
        case syntax_element_buffer_end: return match_buffer_end();
        case syntax_element_backref: return match_backref();
        case syntax_element_long_set: return match_long_set();
        case syntax_element_set: return match_set();
        case syntax_element_jump: return match_jump();
        case syntax_element_alt: return match_alt();
        case syntax_element_rep: return match_rep();
        case syntax_element_combining: return match_combining();
        case syntax_element_soft_buffer_end: return match_soft_buffer_end();
        case syntax_element_restart_continue: return match_restart_continue();
        case syntax_element_dot_rep: return match_dot_repeat_dispatch();
        case syntax_element_char_rep: return match_char_repeat();
        case syntax_element_short_set_rep: return match_set_repeat();
        case syntax_element_long_set_rep: return match_long_set_repeat();
        case syntax_element_backstep: return match_backstep();
        case syntax_element_assert_backref: return match_assert_backref();
        case syntax_element_toggle_case: return match_toggle_case();
        case syntax_element_recurse: return match_recursion();
        case syntax_element_fail: return match_fail();
        case syntax_element_accept: return match_accept();
        case syntax_element_commit: return match_commit();
        case syntax_element_then: return match_then();
        }
        return false;  // no such state
    };

    // A call at depth 0 is an attempt, from match_prefix; an attempt that begins where the
    // last one did repeats it exactly, and so every one after it (a (*SKIP) back to where
    // the attempt began sends Boost there again): no attempt will match.
    if (m_recursions == 0 && search->endRepeats)
    {
        if (search->attempted && search->lastStart == position)
            gaveUpFirst();
        search->attempted = 1;
        search->lastStart = position;
    }
    struct Nesting
    {
        unsigned *depth;
        ~Nesting() { --*depth; }
    } nesting = {&++m_recursions};
    if (*nesting.depth > 80)
        giveUp();
    push_recursion_stopper();
    do
    {
        while (pstate)
        {
            ++state_count;
            if (step())
            {
                if (state_count > patience && pstate)
                    gaveUpFirst();
                continue;
            }
            if (state_count > max_state_count)
                giveUp();
            if (!unwind(false))
            {
                note();
                return m_recursive_result;
            }
        }
    } while (unwind(true));
    note();
    return m_recursive_result;
}

}  // namespace BOOST_REGEX_DETAIL_NS
}  // namespace boost

b32 GuardedRegexSearch(const boost::regex &compiled, b32 checked, const char *bytes, u32 length)
{
    if (!checked)
    {
        boost::match_results<const char *> match;
        return boost::regex_search(bytes, bytes + length, match, compiled);
    }
    CheckedSearch search = {0, 1, 0, 0};
    CheckedResults match{CheckedSubAllocator(&search)};
    return boost::regex_search(bytes, bytes + length, match, compiled);
}

b32 WatchedRegexSearch(const boost::regex &compiled, RegexWatch *watch, const char *bytes,
                       u32 length)
{
    watch->gaveUp = 0;
    watch->mostSteps = 0;
    CheckedSearch search = {watch, watch->endRepeats, 0, 0};
    CheckedResults match{CheckedSubAllocator(&search)};
    return boost::regex_search(bytes, bytes + length, match, compiled);
}

#else

// A matcher this build does not know: Boost's search for every expression, and no watch.
b32 GuardedRegexSearch(const boost::regex &compiled, b32 checked, const char *bytes, u32 length)
{
    (void)checked;
    boost::match_results<const char *> match;
    return boost::regex_search(bytes, bytes + length, match, compiled);
}

b32 WatchedRegexSearch(const boost::regex &compiled, RegexWatch *watch, const char *bytes,
                       u32 length)
{
    watch->gaveUp = 0;
    watch->mostSteps = 0;
    return GuardedRegexSearch(compiled, 0, bytes, length);
}

#endif
