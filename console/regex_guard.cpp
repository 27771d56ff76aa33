#include "console/regex_guard.h"

#include <stdlib.h>
#include <string.h>

#include <limits>
#include <memory>

// [SECTION] Possessive repeats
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

static const char *const PossessiveReason =
    "a possessive repeat that a comment, or items adding nothing and a quantifier, follow";
static const char *const AcceptReason = "(*ACCEPT) with an atomic group";

static const char *PossessiveHangReason(const char *expression)
{
    const b32 accepts = strstr(expression, "(*ACCEPT)") != 0;
    if (accepts && strstr(expression, "(?>"))
        return AcceptReason;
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
                    return PossessiveReason;
            }
            else
                scan.at++;
        }
    }
    // (*ACCEPT) in a repeated atomic group: a possessive repeat is one, as (?> is.
    return accepts && scan.possessive ? AcceptReason : 0;
}

// [SECTION] Lookarounds and verbs
//
// A negative lookaround whose body matches fails without a step that fails, so Boost does
// not weigh its allowance there. When it can never hold (its body matches the empty text)
// and what stands before it can give back in many ways (a repeat of a group that holds a
// repeat or an alternation, or two repeats in a row), every way ends the same way and
// nothing stops the search until all are tried: (a*)*(?!) costs seconds on 4 KB and never
// ends on longer lines, and x|(a*)*(?!) likewise. One repeat of a byte alone gives back at
// once (Boost sees that nothing can follow it), and a step that can fail between lets
// Boost weigh its allowance. After (*SKIP), an attempt that such a lookaround fails
// restarts where it began, for ever; so does one where a (*SKIP) inside a negative
// lookaround is passed. The reader below follows Boost's syntax far enough to see those;
// it errs towards "can fail" (an anchor, a back-reference, a recursion).

enum LookKind
{
    LookGroup,        // capturing, (?:, named, (?|, a condition's branches
    LookAtomic,       // (?>
    LookPositive,     // (?= (?<=
    LookNegative      // (?! (?<!
};

// How many ways what was read since the last step that can fail can give back.
enum GiveBack
{
    GiveBackNone,
    GiveBackOne,      // one repeat
    GiveBackMany      // two repeats, or a repeated group holding a repeat or an alternation
};

struct LookFrame
{
    u8 kind;
    b32 extended;       // (?x) before the group began, restored at its ')'
    b32 inNegative;     // this frame or an enclosing one is a negative lookaround
    u8 giveBackAtOpen;  // before the group
    u8 giveBack;        // in the alternative being read
    u8 endGiveBack;     // the most any alternative read so far ended with
    b32 varies;         // a repeat whose count varies, or a '|', anywhere inside
    b32 always;         // the alternative being read matches the empty text wherever tried
    b32 anyAlways;      // some alternative read so far does
    b32 canFail;        // the alternative being read holds a step that can fail
    b32 allCanFail;     // every alternative read so far does
};

// What one item does to the alternative it stands in.
struct LookItem
{
    b32 always;       // matches the empty text wherever tried
    b32 canFail;      // may fail by a step that fails (a silent one does not count)
    b32 varies;       // holds a repeat whose count varies, or a '|'
    u8 giveBack;      // what stands before the next item can give back
    b32 neverHolds;   // a negative lookaround that cannot hold
};

static void BeginAlternative(LookFrame *frame)
{
    frame->giveBack = frame->giveBackAtOpen;
    frame->always = 1;
    frame->canFail = 0;
}

static void EndAlternative(LookFrame *frame)
{
    if (frame->giveBack > frame->endGiveBack)
        frame->endGiveBack = frame->giveBack;
    frame->anyAlways |= frame->always;
    frame->allCanFail &= frame->canFail;
}

static LookFrame OpenLookFrame(const LookFrame *parent, u8 kind, b32 extended)
{
    LookFrame frame = {};
    frame.kind = kind;
    frame.extended = extended;
    frame.inNegative = parent->inNegative || kind == LookNegative;
    frame.giveBackAtOpen = parent->giveBack;
    frame.allCanFail = 1;
    BeginAlternative(&frame);
    return frame;
}

// What a closed group is as an item of its parent.
static LookItem ClosedGroupItem(const LookFrame *group)
{
    LookItem item = {};
    item.varies = group->varies;
    switch (group->kind)
    {
    case LookGroup:
        item.always = group->anyAlways;
        item.canFail = group->allCanFail;
        item.giveBack = group->endGiveBack;
        break;
    case LookAtomic:
    case LookPositive:
        // Nothing inside is given back once it has matched.
        item.always = group->anyAlways;
        item.canFail = group->allCanFail;
        item.giveBack = group->allCanFail ? (u8)GiveBackNone : group->giveBackAtOpen;
        break;
    case LookNegative:
        // It fails where its body matches: silently.
        item.neverHolds = group->anyAlways;
        item.giveBack = group->giveBackAtOpen;
        break;
    }
    return item;
}

// After an item: its quantifier, if any. Sets whether the count may be zero, whether it
// varies (so the repeat can give back), and reads a lazy '?' or a possessive '+'.
static b32 ReadLookQuantifier(BoostScan *scan, b32 *mayBeZero, b32 *varies)
{
    if (scan->extended)
        SkipSpaces(scan);
    if (scan->at >= scan->end)
        return 0;
    const char *start = scan->at;
    if (!SkipQuantifier(scan))
        return 0;
    char byte = *start;
    *mayBeZero = byte == '*' || byte == '?';
    *varies = byte != '?';
    if (byte == '{')
    {
        // {n}, {n,}, {n,m}: the numbers as Boost reads them (blanks and a sign allowed).
        const char *at = start + 1;
        long numbers[2] = {0, -1};
        b32 comma = 0;
        for (u32 n = 0; n < 2 && at < scan->at; n++)
        {
            while (IsBoostSpace(*at))
                at++;
            char *after = 0;
            long value = strtol(at, &after, 10);
            if (after != at)
                numbers[n] = value;
            at = after;
            while (IsBoostSpace(*at))
                at++;
            if (n == 0 && *at == ',')
            {
                comma = 1;
                at++;
            }
            else
                break;
        }
        *mayBeZero = numbers[0] == 0;
        *varies = comma && (numbers[1] < 0 || numbers[1] > numbers[0] + 1);
    }
    if (scan->extended)
        SkipSpaces(scan);
    if (ScanAt(scan, 0, '?'))
        scan->at++;
    else if (ScanAt(scan, 0, '+'))
    {
        scan->at++;
        *varies = 0;  // possessive: atomic, never given back
    }
    return 1;
}

static const char *const NeverHoldsReason =
    "a negative lookaround that never holds, after repeats that can give back";
static const char *const SkipReason = "a negative lookaround that never holds, after (*SKIP)";
static const char *const SkipInLookaroundReason = "(*SKIP) inside a negative lookaround";

// Adds one item, with its quantifier read from the scan, to the alternative being read.
static const char *AddLookItem(LookFrame *frame, LookItem item, BoostScan *scan, b32 skipped)
{
    b32 mayBeZero = 0;
    b32 varies = 0;
    b32 repeated = ReadLookQuantifier(scan, &mayBeZero, &varies);
    // Boost tries an optional one before it steps over it, so a quantifier does not help.
    if (item.neverHolds)
    {
        if (frame->giveBack == GiveBackMany)
            return NeverHoldsReason;
        if (skipped)
            return SkipReason;
    }
    u8 giveBack = item.giveBack;
    if (repeated && mayBeZero)
    {
        // Taken or stepped over: it never fails.
        item.always = 1;
        item.canFail = 0;
        if (frame->giveBack > giveBack)
            giveBack = frame->giveBack;
    }
    if (repeated && varies)
    {
        // A repeat of a group that can itself give back, or a second repeat.
        b32 nested = item.varies || giveBack > frame->giveBack;
        giveBack = nested || frame->giveBack ? GiveBackMany : GiveBackOne;
        if (giveBack < item.giveBack)
            giveBack = item.giveBack;
    }
    frame->always &= item.always;
    frame->canFail |= item.canFail;
    frame->varies |= item.varies || (repeated && varies);
    frame->giveBack = giveBack;
    return 0;
}

// A plain item: one that matches a byte, or a test of the position.
static LookItem PlainItem(const LookFrame *frame, b32 canFail, b32 always)
{
    LookItem item = {};
    item.always = always;
    item.canFail = canFail;
    item.giveBack = canFail ? (u8)GiveBackNone : frame->giveBack;
    return item;
}

static const char *LookaroundHangReason(const char *expression)
{
    BoostScan scan = {expression, expression + strlen(expression), 0, expression, expression, 0};
    LookFrame frames[BoostScanMaxDepth];
    u32 depth = 0;
    LookFrame top = {};
    frames[0] = OpenLookFrame(&top, LookGroup, 0);
    b32 skipped = 0;        // a (*SKIP) was read
    b32 conditionTest = 0;  // the group opening next is a condition's test
    const char *reason = 0;
    while (!reason && scan.at < scan.end)
    {
        LookFrame *frame = &frames[depth];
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
                if (!SkipQuoted(&scan))
                    continue;  // \Q\E adds nothing
                reason = AddLookItem(frame, PlainItem(frame, 1, 0), &scan, skipped);
                continue;
            }
            SkipEscape(&scan);
            char kind = start + 1 < scan.end ? start[1] : 0;
            if (kind == 'E')
                continue;  // an \E without \Q adds nothing
            if (kind == 'K')
                reason = AddLookItem(frame, PlainItem(frame, 0, 1), &scan, skipped);
            else
                reason = AddLookItem(frame, PlainItem(frame, 1, 0), &scan, skipped);
            continue;
        }
        if (byte == '[')
        {
            SkipClass(&scan);
            reason = AddLookItem(frame, PlainItem(frame, 1, 0), &scan, skipped);
            continue;
        }
        if (byte == '|')
        {
            scan.at++;
            frame->varies = 1;
            EndAlternative(frame);
            BeginAlternative(frame);
            continue;
        }
        if (byte == ')')
        {
            scan.at++;
            if (depth == 0)
                continue;  // Boost refuses it
            EndAlternative(frame);
            LookFrame closed = *frame;
            depth--;
            scan.extended = closed.extended;
            reason = AddLookItem(&frames[depth], ClosedGroupItem(&closed), &scan, skipped);
            continue;
        }
        if (byte != '(')
        {
            // A byte, '.', '^' or '$'; a quantifier with nothing before it is Boost's error.
            if (!SkipQuantifier(&scan))
            {
                scan.at++;
                reason = AddLookItem(frame, PlainItem(frame, 1, 0), &scan, skipped);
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
            // A verb: (*SKIP), (*THEN), (*PRUNE), (*COMMIT), (*F), (*FAIL), (*ACCEPT).
            const char *name = scan.at + 2;
            SkipComment(&scan);
            size_t length = (size_t)(scan.at - name);
            b32 skip = length >= 4 && memcmp(name, "SKIP", 4) == 0;
            b32 fails = name < scan.end && *name == 'F';
            if (skip && frame->inNegative)
                reason = SkipInLookaroundReason;
            skipped |= skip;
            // What a verb cuts is never given back; (*F) is a step that fails.
            LookItem item = PlainItem(frame, fails, !fails);
            item.giveBack = GiveBackNone;
            if (!reason)
                reason = AddLookItem(frame, item, &scan, skipped);
            continue;
        }
        if (depth + 1 >= BoostScanMaxDepth)
            return 0;  // Boost refuses groups nested so deep
        b32 question = ScanAt(&scan, 1, '?');
        b32 colon = 0;
        const b32 extendedBefore = scan.extended;
        u8 kind = LookGroup;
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
                kind = LookPositive;
            else if (next == '!' || (next == '<' && after == '!'))
                kind = LookNegative;
            else if (next == '>')
                kind = LookAtomic;
            else if (next == '(')
            {
                // A condition: (?(1)..., (?(R)..., (?(<n>)... end at their first ')';
                // (?(?=...)... begins its test, which Boost runs as a search of its own
                // that chooses a branch and never fails. Either branch may be left out,
                // so the group may match nothing.
                scan.at += 2;
                frames[++depth] = OpenLookFrame(frame, LookGroup, extendedBefore);
                frames[depth].anyAlways = 1;
                frames[depth].allCanFail = 0;
                if (!ScanAt(&scan, 1, '?'))
                    SkipComment(&scan);
                else
                    conditionTest = 1;
                continue;
            }
            else if (next == 'R' || next == '&' || next == '+' || next == '-' ||
                     (next >= '0' && next <= '9') || (next == 'P' && (after == '>' || after == '=')))
            {
                // A recursion or a back-reference by name: it can fail.
                SkipComment(&scan);
                reason = AddLookItem(frame, PlainItem(frame, 1, 0), &scan, skipped);
                continue;
            }
            // (?= (?! (?> (?: (?|, (?<= (?<!, or a name: (?<name> (?'name' (?P<name>.
            if (kind == LookPositive || kind == LookNegative)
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
            kind = LookPositive;  // what its body does decides a branch, silently or not
        conditionTest = 0;
        frames[++depth] = OpenLookFrame(frame, kind, extendedBefore);
    }
    return reason;
}

const char *RegexHangReason(const char *expression)
{
    const char *reason = PossessiveHangReason(expression);
    return reason ? reason : LookaroundHangReason(expression);
}

b32 RegexHangsBoost(const char *expression)
{
    return RegexHangReason(expression) != 0;
}

// [SECTION] The search
//
// A checked search is Boost's own, through match results of an allocator type of our own,
// which makes the compiler build a matcher of its own for it; that matcher's loop over
// the steps is the one below: Boost 1.74's match_all_states (perl_matcher_non_recursive.hpp,
// Boost Software License 1.0) with one check added, the allowance weighed after every
// step and not only after one that fails. Everything else is Boost's. The allocator
// carries how many allowances the added check waits for: one for the terminal; more for a
// tool that tells a search Boost ends late from one it never ends.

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

template <class T>
struct CheckedAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        typedef CheckedAllocator<U> other;
    };
    u32 allowances;   // the added check gives up past this many of Boost's allowances
    b32 *pastWatch;   // set when it did, for more than one

    CheckedAllocator(u32 allowances_ = 1, b32 *pastWatch_ = 0) noexcept
        : allowances(allowances_), pastWatch(pastWatch_)
    {
    }
    template <class U>
    CheckedAllocator(const CheckedAllocator<U> &other) noexcept
        : allowances(other.allowances), pastWatch(other.pastWatch)
    {
    }
};

typedef CheckedAllocator<boost::sub_match<const char *>> CheckedSubAllocator;
typedef boost::match_results<const char *, CheckedSubAllocator> CheckedResults;

#if BOOST_VERSION / 100 != 1074 || !defined(BOOST_REGEX_NON_RECURSIVE)
#error "The checked search is Boost.Regex 1.74's non-recursive matcher loop"
#endif

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {

typedef perl_matcher<const char *, CheckedSubAllocator, boost::regex::traits_type> CheckedMatcher;

template <>
bool CheckedMatcher::match_all_states()
{
    static matcher_proc_type const s_match_vtable[34] = {
        &CheckedMatcher::match_startmark,
        &CheckedMatcher::match_endmark,
        &CheckedMatcher::match_literal,
        &CheckedMatcher::match_start_line,
        &CheckedMatcher::match_end_line,
        &CheckedMatcher::match_wild,
        &CheckedMatcher::match_match,
        &CheckedMatcher::match_word_boundary,
        &CheckedMatcher::match_within_word,
        &CheckedMatcher::match_word_start,
        &CheckedMatcher::match_word_end,
        &CheckedMatcher::match_buffer_start,
        &CheckedMatcher::match_buffer_end,
        &CheckedMatcher::match_backref,
        &CheckedMatcher::match_long_set,
        &CheckedMatcher::match_set,
        &CheckedMatcher::match_jump,
        &CheckedMatcher::match_alt,
        &CheckedMatcher::match_rep,
        &CheckedMatcher::match_combining,
        &CheckedMatcher::match_soft_buffer_end,
        &CheckedMatcher::match_restart_continue,
        &CheckedMatcher::match_dot_repeat_dispatch,
        &CheckedMatcher::match_char_repeat,
        &CheckedMatcher::match_set_repeat,
        &CheckedMatcher::match_long_set_repeat,
        &CheckedMatcher::match_backstep,
        &CheckedMatcher::match_assert_backref,
        &CheckedMatcher::match_toggle_case,
        &CheckedMatcher::match_recursion,
        &CheckedMatcher::match_fail,
        &CheckedMatcher::match_accept,
        &CheckedMatcher::match_commit,
        &CheckedMatcher::match_then,
    };
    // Added: the steps the check below allows, saturated.
    const CheckedSubAllocator watch = m_result.get_allocator();
    const std::ptrdiff_t most = (std::numeric_limits<std::ptrdiff_t>::max)();
    const std::ptrdiff_t allowed = max_state_count <= most / (std::ptrdiff_t)watch.allowances
                                       ? max_state_count * (std::ptrdiff_t)watch.allowances
                                       : most;
    incrementer inc(&m_recursions);
    if (inc > 80)
        raise_error(traits_inst, regex_constants::error_complexity);
    push_recursion_stopper();
    do
    {
        while (pstate)
        {
            matcher_proc_type proc = s_match_vtable[pstate->type];
            ++state_count;
            if (!(this->*proc)())
            {
                if (state_count > max_state_count)
                    raise_error(traits_inst, regex_constants::error_complexity);
                if ((m_match_flags & match_partial) && (position == last) &&
                    (position != search_base))
                    m_has_partial_match = true;
                bool successful_unwind = unwind(false);
                if ((m_match_flags & match_partial) && (position == last) &&
                    (position != search_base))
                    m_has_partial_match = true;
                if (false == successful_unwind)
                    return m_recursive_result;
            }
            else if (state_count > allowed && pstate)
            {
                // Added: a search that runs on without a failing step ends here too.
                if (watch.pastWatch)
                    *watch.pastWatch = 1;
                raise_error(traits_inst, regex_constants::error_complexity);
            }
        }
    } while (unwind(true));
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
    CheckedResults match;
    return boost::regex_search(bytes, bytes + length, match, compiled);
}

b32 WatchedRegexSearch(const boost::regex &compiled, u32 allowances, const char *bytes,
                       u32 length, b32 *pastWatch)
{
    *pastWatch = 0;
    CheckedResults match{CheckedSubAllocator(allowances ? allowances : 1, pastWatch)};
    return boost::regex_search(bytes, bytes + length, match, compiled);
}
