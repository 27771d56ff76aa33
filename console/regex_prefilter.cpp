#include "console/regex_prefilter.h"

#include <stdlib.h>
#include <string.h>

// [SECTION] Bytes

static b32 IsUpper(u8 byte) { return byte >= 'A' && byte <= 'Z'; }
static b32 IsLower(u8 byte) { return byte >= 'a' && byte <= 'z'; }
static b32 IsLetter(u8 byte) { return IsUpper(byte) || IsLower(byte); }
static b32 IsDigit(u8 byte) { return byte >= '0' && byte <= '9'; }

// Boost's case-insensitive matching under the "C" locale: ASCII letters only.
static u8 FoldByte(u8 byte) { return IsUpper(byte) ? (u8)(byte + 32) : byte; }
static u8 OtherCase(u8 byte)
{
    return IsUpper(byte) ? (u8)(byte + 32) : IsLower(byte) ? (u8)(byte - 32) : byte;
}

struct ByteSet
{
    u32 bits[8];
};

static void ByteSetAdd(ByteSet *set, u32 byte) { set->bits[byte >> 5] |= 1u << (byte & 31); }
static b32 ByteSetHas(const ByteSet *set, u32 byte) { return (set->bits[byte >> 5] >> (byte & 31)) & 1; }

// \d, \s and \w as Boost has them under the "C" locale; capitals are the complements.
static ByteSet ClassEscapeSet(u8 letter)
{
    ByteSet set = {};
    for (u32 byte = 0; byte < 256; byte++)
    {
        b32 member = 0;
        switch (letter | 32)
        {
        case 'd': member = IsDigit((u8)byte); break;
        case 's': member = byte == ' ' || (byte >= 9 && byte <= 13); break;
        case 'w': member = IsLetter((u8)byte) || IsDigit((u8)byte) || byte == '_'; break;
        }
        if (member != IsUpper(letter))
            ByteSetAdd(&set, byte);
    }
    return set;
}

// [SECTION] Scratch memory for one derivation

enum
{
    ScratchBlockSize = 64 * 1024,
    ScratchMaxBlocks = 64
};

struct Scratch
{
    u8 *blocks[ScratchMaxBlocks];
    u32 blockCount;
    u32 used;  // in the last block
};

static void *ScratchAlloc(Scratch *scratch, u32 size)
{
    size = (size + 7) & ~7u;
    if (size > ScratchBlockSize)
        return 0;
    if (scratch->blockCount == 0 || scratch->used + size > ScratchBlockSize)
    {
        if (scratch->blockCount == ScratchMaxBlocks)
            return 0;
        u8 *block = (u8 *)malloc(ScratchBlockSize);
        if (!block)
            return 0;
        scratch->blocks[scratch->blockCount++] = block;
        scratch->used = 0;
    }
    void *memory = scratch->blocks[scratch->blockCount - 1] + scratch->used;
    scratch->used += size;
    return memory;
}

static void ScratchFree(Scratch *scratch)
{
    for (u32 i = 0; i < scratch->blockCount; i++)
        free(scratch->blocks[i]);
    scratch->blockCount = 0;
}

// [SECTION] Literal sets

// A set of literals. As an expression's exact set: every string it matches is one of
// them. As a condition: every match contains one of them. Null stands for "no such
// set": not finite, too large, or (as a condition) no condition at all.
struct LiteralSet
{
    u32 count;
    PrefilterLiteral *items;
};

enum
{
    MaxClassLiterals = 16,  // hex digits with either case
    MaxRepeatCopies = 4
};

struct Deriver
{
    const u8 *at;
    const u8 *end;
    b32 ignoreCase;
    u32 depth;
    b32 failed;  // a construct the deriver does not understand, or no memory
    Scratch scratch;
};

static LiteralSet *NewSet(Deriver *deriver, u32 capacity)
{
    LiteralSet *set = (LiteralSet *)ScratchAlloc(&deriver->scratch, sizeof(LiteralSet));
    PrefilterLiteral *items =
        (PrefilterLiteral *)ScratchAlloc(&deriver->scratch, capacity * sizeof(PrefilterLiteral) + 1);
    if (!set || !items)
    {
        deriver->failed = 1;
        return 0;
    }
    set->count = 0;
    set->items = items;
    return set;
}

static b32 SameLiteral(const PrefilterLiteral *a, const PrefilterLiteral *b)
{
    return a->length == b->length && a->caseMask == b->caseMask &&
           memcmp(a->bytes, b->bytes, a->length) == 0;
}

// The caller makes room for one more.
static void AddUnique(LiteralSet *set, const PrefilterLiteral *literal)
{
    for (u32 i = 0; i < set->count; i++)
        if (SameLiteral(&set->items[i], literal))
            return;
    set->items[set->count++] = *literal;
}

static LiteralSet *SetOfEmpty(Deriver *deriver)
{
    LiteralSet *set = NewSet(deriver, 1);
    if (set)
    {
        memset(&set->items[0], 0, sizeof(PrefilterLiteral));
        set->count = 1;
    }
    return set;
}

// The literal of one byte; a letter where case matters keeps its case and its mask bit.
static PrefilterLiteral ByteLiteral(u8 byte, b32 exactCase)
{
    PrefilterLiteral literal = {};
    literal.length = 1;
    literal.bytes[0] = exactCase || !IsLetter(byte) ? byte : FoldByte(byte);
    literal.caseMask = exactCase && IsLetter(byte) ? 1 : 0;
    return literal;
}

// A class as single-byte literals, a letter in both cases as one case-free literal; null
// when that takes more than MaxClassLiterals.
static LiteralSet *SetOfBytes(Deriver *deriver, const ByteSet *members)
{
    PrefilterLiteral literals[256];
    u32 count = 0;
    for (u32 byte = 0; byte < 256; byte++)
    {
        if (!ByteSetHas(members, byte))
            continue;
        b32 bothCases = IsLetter((u8)byte) && ByteSetHas(members, OtherCase((u8)byte));
        if (bothCases && IsUpper((u8)byte))
            continue;  // the lower case stands for both
        literals[count++] = ByteLiteral((u8)byte, IsLetter((u8)byte) && !bothCases);
    }
    if (count > MaxClassLiterals)
        return 0;
    LiteralSet *set = NewSet(deriver, count);
    if (set)
    {
        memcpy(set->items, literals, count * sizeof(PrefilterLiteral));
        set->count = count;
    }
    return set;
}

static LiteralSet *SetOfByte(Deriver *deriver, u8 byte)
{
    ByteSet members = {};
    ByteSetAdd(&members, byte);
    if (deriver->ignoreCase)
        ByteSetAdd(&members, OtherCase(byte));
    return SetOfBytes(deriver, &members);
}

// Every a followed by every b; null when that gives too many or too long literals.
static LiteralSet *Product(Deriver *deriver, const LiteralSet *a, const LiteralSet *b)
{
    if (!a || !b || a->count * b->count > PrefilterMaxLiterals)
        return 0;
    for (u32 i = 0; i < a->count; i++)
        for (u32 j = 0; j < b->count; j++)
            if (a->items[i].length + b->items[j].length > PrefilterMaxLiteralLength)
                return 0;
    LiteralSet *set = NewSet(deriver, a->count * b->count);
    if (!set)
        return 0;
    for (u32 i = 0; i < a->count; i++)
    {
        for (u32 j = 0; j < b->count; j++)
        {
            const PrefilterLiteral *x = &a->items[i];
            const PrefilterLiteral *y = &b->items[j];
            PrefilterLiteral joined = *x;
            memcpy(joined.bytes + x->length, y->bytes, y->length);
            joined.length = (u8)(x->length + y->length);
            // y is empty when x already fills the literal; a shift by 32 is undefined.
            joined.caseMask = x->caseMask | (y->length ? y->caseMask << x->length : 0);
            AddUnique(set, &joined);
        }
    }
    return set;
}

static LiteralSet *Union(Deriver *deriver, const LiteralSet *a, const LiteralSet *b, u32 limit)
{
    if (!a || !b)
        return 0;
    LiteralSet *set = NewSet(deriver, a->count + b->count);
    if (!set)
        return 0;
    for (u32 i = 0; i < a->count; i++)
        AddUnique(set, &a->items[i]);
    for (u32 i = 0; i < b->count; i++)
        AddUnique(set, &b->items[i]);
    return set->count <= limit ? set : 0;
}

// Whether every text that contains `longer` also contains `shorter`.
static b32 Covers(const PrefilterLiteral *shorter, const PrefilterLiteral *longer)
{
    for (u32 at = 0; at + shorter->length <= longer->length; at++)
    {
        b32 covers = 1;
        for (u32 i = 0; i < shorter->length && covers; i++)
        {
            u8 s = shorter->bytes[i];
            u8 l = longer->bytes[at + i];
            b32 sExact = (shorter->caseMask >> i) & 1;
            b32 lExact = (longer->caseMask >> (at + i)) & 1;
            covers = FoldByte(s) == FoldByte(l) && (!sExact || (lExact && s == l));
        }
        if (covers)
            return 1;
    }
    return 0;
}

// The set as a condition: without literals that another one covers; null when it holds
// the empty literal (which every text contains) or is too large.
static LiteralSet *AsCondition(Deriver *deriver, const LiteralSet *set)
{
    if (!set)
        return 0;
    for (u32 i = 0; i < set->count; i++)
        if (set->items[i].length == 0)
            return 0;
    LiteralSet *kept = NewSet(deriver, set->count);
    if (!kept)
        return 0;
    for (u32 i = 0; i < set->count; i++)
    {
        b32 covered = 0;
        for (u32 j = 0; j < set->count && !covered; j++)
        {
            if (j == i || !Covers(&set->items[j], &set->items[i]))
                continue;
            // Of two literals that cover each other (equal ones), keep the first.
            covered = !Covers(&set->items[i], &set->items[j]) || j < i;
        }
        if (!covered)
            AddUnique(kept, &set->items[i]);
    }
    return kept->count <= PrefilterMaxLiterals ? kept : 0;
}

// A rough chance that a byte of a log line is this one (a letter of either case where the
// case does not matter).
static f64 ByteChance(u8 byte, b32 exactCase)
{
    if (byte == ' ')
        return 0.15;
    if (IsLetter(byte))
        return !exactCase ? 0.03 : IsLower(byte) ? 0.025 : 0.005;
    if (IsDigit(byte) || byte == '\t')
        return 0.01;
    if (byte > ' ' && byte < 127)
        return 0.005;
    return 0.001;
}

// Expected false alarms per position. A literal rarer than the floor gains nothing by
// growing longer, so a set is not multiplied further for nothing.
static f64 ConditionCost(const LiteralSet *set)
{
    f64 cost = 0;
    for (u32 i = 0; i < set->count; i++)
    {
        f64 chance = 1;
        for (u32 k = 0; k < set->items[i].length; k++)
            chance *= ByteChance(set->items[i].bytes[k], (set->items[i].caseMask >> k) & 1);
        cost += chance > 1e-8 ? chance : 1e-8;
    }
    return cost;
}

// Of two conditions that both hold, the more selective one.
static LiteralSet *Better(LiteralSet *a, LiteralSet *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return ConditionCost(b) < ConditionCost(a) ? b : a;
}

// [SECTION] Deriving

// What is known of a piece of an expression: its exact set (null: unknown) and the best
// condition found inside it (null: none).
struct Info
{
    LiteralSet *exact;
    LiteralSet *condition;
};

static LiteralSet *InfoCondition(Deriver *deriver, Info info)
{
    return Better(AsCondition(deriver, info.exact), info.condition);
}

// A concatenation, walked left to right: `run` is the exact set of the pieces since the
// last gap, `best` the best condition seen so far.
struct Sequence
{
    LiteralSet *run;
    LiteralSet *best;
    b32 exact;  // no gap yet: run is the exact set of the whole sequence
};

static void SequencePush(Deriver *deriver, Sequence *sequence, Info info)
{
    LiteralSet *product = info.exact ? Product(deriver, sequence->run, info.exact) : 0;
    // Every prefix of the run is a condition too, and may be the better one where the run
    // ends or branches out; extended by a single literal it only gets better.
    if (!product || info.exact->count > 1)
        sequence->best = Better(sequence->best, AsCondition(deriver, sequence->run));
    sequence->best = Better(sequence->best, info.condition);
    if (product)
    {
        sequence->run = product;
        return;
    }
    sequence->exact = 0;
    sequence->run = info.exact ? info.exact : SetOfEmpty(deriver);
}

// A piece about which nothing is known: the run before it ends there.
static void SequenceGap(Deriver *deriver, Sequence *sequence)
{
    sequence->best = Better(sequence->best, AsCondition(deriver, sequence->run));
    sequence->run = SetOfEmpty(deriver);
    sequence->exact = 0;
}

static Info SequenceEnd(Deriver *deriver, Sequence *sequence)
{
    Info info;
    info.condition = Better(sequence->best, AsCondition(deriver, sequence->run));
    info.exact = sequence->exact ? sequence->run : 0;
    return info;
}

static void Fail(Deriver *deriver) { deriver->failed = 1; }

static b32 AtEnd(const Deriver *deriver) { return deriver->at >= deriver->end; }

static b32 Peek(const Deriver *deriver, u8 byte) { return !AtEnd(deriver) && *deriver->at == byte; }

static i32 HexValue(u8 byte)
{
    if (IsDigit(byte))
        return byte - '0';
    if ((byte | 32) >= 'a' && (byte | 32) <= 'f')
        return (byte | 32) - 'a' + 10;
    return -1;
}

// Punctuation that an escape turns into itself (checked against Boost byte by byte).
// Not \< \> \` \' (assertions in Boost), nor letters, digits or '_'.
static b32 IsQuotablePunctuation(u8 byte)
{
    return byte != 0 && strchr(" !\"#$%&()*+,-./:;=?@[\\]^{|}~", byte) != 0;
}

// Bytes taken as themselves: printable ASCII, tab, and everything above 127. Other
// control bytes are refused, though Boost may read them plainly too.
static b32 IsPlainByte(u8 byte)
{
    return byte == '\t' || (byte >= ' ' && byte != 127);
}

enum EscapeKind
{
    EscapeByte,       // one byte
    EscapeClass,      // \d \s \w and their complements
    EscapeAssertion,  // \b \B \A \z \Z \G
    EscapeQuote       // \Q, the quoted text follows
};

// After the backslash. Anything not listed fails the derivation.
static EscapeKind ParseEscape(Deriver *deriver, b32 inClass, u8 *byte, ByteSet *set)
{
    if (AtEnd(deriver))
    {
        Fail(deriver);
        return EscapeByte;
    }
    u8 letter = *deriver->at++;
    switch (letter)
    {
    case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        *set = ClassEscapeSet(letter);
        return EscapeClass;
    case 'n': *byte = 10; return EscapeByte;
    case 'r': *byte = 13; return EscapeByte;
    case 't': *byte = 9; return EscapeByte;
    case 'f': *byte = 12; return EscapeByte;
    case 'e': *byte = 27; return EscapeByte;
    case 'a': *byte = 7; return EscapeByte;
    case 'x':
    {
        // \xHH with exactly two digits, or \x{H} and \x{HH} below 128: Boost takes one
        // digit for \xH and refuses \x{} and braced values above 127.
        i32 value = 0;
        u32 digits = 0;
        b32 braced = Peek(deriver, '{');
        if (braced)
            deriver->at++;
        u32 limit = braced ? 3 : 2;
        while (!AtEnd(deriver) && digits < limit && HexValue(*deriver->at) >= 0)
        {
            value = value * 16 + HexValue(*deriver->at++);
            digits++;
        }
        if (braced ? (digits == 0 || digits > 2 || value > 127 || !Peek(deriver, '}'))
                   : digits != 2)
            Fail(deriver);
        else if (braced)
            deriver->at++;
        *byte = (u8)value;
        return EscapeByte;
    }
    case 'b': case 'B': case 'A': case 'z': case 'Z': case 'G':
        if (inClass)
            Fail(deriver);
        return EscapeAssertion;
    case 'Q':
        if (inClass)
            Fail(deriver);
        return EscapeQuote;
    default:
        if (!IsQuotablePunctuation(letter))
            Fail(deriver);
        *byte = letter;
        return EscapeByte;
    }
}

// A bracket's members as Boost gathers them: the negated escapes (\D \S \W) are joined
// into one mask and applied once, so a byte they add is in none of their classes.
struct ClassMembers
{
    ByteSet members;
    ByteSet negatedClasses;  // the union of the classes that \D \S \W name
    b32 anyNegated;
};

// One member of a class: a byte (true) or a class escape added to `parts` (false).
static b32 ParseClassItem(Deriver *deriver, ClassMembers *parts, u8 *byte)
{
    u8 next = *deriver->at;
    if (next == '\\')
    {
        deriver->at++;
        b32 negated = !AtEnd(deriver) && IsUpper(*deriver->at);
        ByteSet set;
        if (ParseEscape(deriver, 1, byte, &set) == EscapeClass)
        {
            ByteSet *into = negated ? &parts->negatedClasses : &parts->members;
            for (u32 i = 0; i < 8; i++)
                into->bits[i] |= negated ? ~set.bits[i] : set.bits[i];
            parts->anyNegated |= negated;
            return 0;
        }
        return 1;
    }
    // '[' could begin [:alpha:] and its kin.
    if (next == '[' || !IsPlainByte(next))
        Fail(deriver);
    deriver->at++;
    *byte = next;
    return 1;
}

// A range that Boost and a reader agree on, case folding included: both ends below 128,
// in order, and under (?i) not mixing letters with other bytes or the two cases.
static b32 RangeIsPlain(u8 low, u8 high, b32 ignoreCase)
{
    if (low > high || high >= 128)
        return 0;
    if (!ignoreCase)
        return 1;
    b32 anyLetter = 0;
    for (u32 byte = low; byte <= high; byte++)
        anyLetter |= IsLetter((u8)byte);
    return !anyLetter || (IsLower(low) && IsLower(high)) || (IsUpper(low) && IsUpper(high));
}

// After the '['. '-' is taken as itself only first or last; ']' first, '[' anywhere and
// POSIX classes are not derived.
static ByteSet ParseClass(Deriver *deriver)
{
    ClassMembers parts = {};
    ByteSet &members = parts.members;
    b32 negated = Peek(deriver, '^');
    if (negated)
        deriver->at++;
    if (Peek(deriver, ']'))
        Fail(deriver);
    b32 first = 1;
    while (!deriver->failed)
    {
        if (AtEnd(deriver))
        {
            Fail(deriver);
            break;
        }
        if (*deriver->at == ']')
        {
            deriver->at++;
            break;
        }
        b32 lastByte = deriver->at + 1 < deriver->end && deriver->at[1] == ']';
        if (*deriver->at == '-' && !first && !lastByte)
        {
            Fail(deriver);
            break;
        }
        first = 0;
        u8 low = 0;
        if (!ParseClassItem(deriver, &parts, &low) || deriver->failed)
            continue;
        b32 range = deriver->at + 1 < deriver->end && deriver->at[0] == '-' && deriver->at[1] != ']';
        if (!range)
        {
            ByteSetAdd(&members, low);
            continue;
        }
        deriver->at++;
        u8 high = 0;
        if (!ParseClassItem(deriver, &parts, &high) || deriver->failed || low == '-' ||
            high == '-' || !RangeIsPlain(low, high, deriver->ignoreCase))
        {
            Fail(deriver);
            break;
        }
        for (u32 byte = low; byte <= high; byte++)
            ByteSetAdd(&members, byte);
    }
    if (parts.anyNegated)
        for (u32 i = 0; i < 8; i++)
            members.bits[i] |= ~parts.negatedClasses.bits[i];
    if (deriver->ignoreCase)
    {
        for (u32 byte = 'A'; byte <= 'Z'; byte++)
        {
            if (ByteSetHas(&members, byte) || ByteSetHas(&members, byte + 32))
            {
                ByteSetAdd(&members, byte);
                ByteSetAdd(&members, byte + 32);
            }
        }
    }
    if (negated)
        for (u32 i = 0; i < 8; i++)
            members.bits[i] = ~members.bits[i];
    return members;
}

enum
{
    RepeatUnbounded = 0xFFFFFFFFu,
    MaxGroupDepth = 32
};

static b32 IsQuantifierStart(u8 byte)
{
    return byte == '*' || byte == '+' || byte == '?' || byte == '{';
}

static u32 ParseCount(Deriver *deriver)
{
    u32 value = 0;
    u32 digits = 0;
    while (!AtEnd(deriver) && IsDigit(*deriver->at))
    {
        value = value * 10 + (*deriver->at++ - '0');
        if (++digits > 6)
            Fail(deriver);
    }
    if (digits == 0)
        Fail(deriver);
    return value;
}

// *, +, ?, {n}, {n,}, {n,m}, each perhaps lazy (?) or possessive (+). A '{' that is no
// such count (Boost then reads it as a byte) is not derived, nor is a second quantifier.
static b32 ParseQuantifier(Deriver *deriver, u32 *min, u32 *max)
{
    if (AtEnd(deriver) || !IsQuantifierStart(*deriver->at))
        return 0;
    u8 kind = *deriver->at++;
    if (kind == '*')
        *min = 0, *max = RepeatUnbounded;
    else if (kind == '+')
        *min = 1, *max = RepeatUnbounded;
    else if (kind == '?')
        *min = 0, *max = 1;
    else
    {
        *min = ParseCount(deriver);
        *max = *min;
        if (Peek(deriver, ','))
        {
            deriver->at++;
            *max = Peek(deriver, '}') ? RepeatUnbounded : ParseCount(deriver);
        }
        if (!Peek(deriver, '}') || *max < *min)
            Fail(deriver);
        deriver->at++;
    }
    if (Peek(deriver, '?') || Peek(deriver, '+'))
        deriver->at++;
    if (!AtEnd(deriver) && IsQuantifierStart(*deriver->at))
        Fail(deriver);
    return 1;
}

static Info ParseAlternation(Deriver *deriver);

enum AtomKind
{
    AtomValue,  // consumes text; may be repeated
    AtomEmpty,  // an assertion: consumes nothing, takes no quantifier
    AtomDone    // inline flags or quoted text, already applied
};

// (?i) (?-i) (?ims-ims) and (?i: ...): after the '?'. Only i changes what is derived;
// m and s change anchors and '.', about which nothing is derived anyway.
static b32 ParseFlags(Deriver *deriver, b32 *ignoreCase)
{
    b32 on = 1;
    b32 seenOn = 0;
    b32 seenOff = 0;
    while (!AtEnd(deriver) && *deriver->at != ':' && *deriver->at != ')')
    {
        u8 flag = *deriver->at++;
        if (flag == '-' && on)
            on = 0;
        else if (flag == 'i')
        {
            *ignoreCase = on;
            (on ? seenOn : seenOff) = 1;
        }
        else if (flag != 'm' && flag != 's')
            Fail(deriver);
    }
    if (AtEnd(deriver) || (seenOn && seenOff))
        Fail(deriver);
    return !deriver->failed && *deriver->at == ')';
}

// After the '('.
static AtomKind ParseGroup(Deriver *deriver, Info *info)
{
    if (++deriver->depth > MaxGroupDepth)
    {
        Fail(deriver);
        return AtomValue;
    }
    b32 saved = deriver->ignoreCase;
    b32 lookaround = 0;
    if (Peek(deriver, '?'))
    {
        deriver->at++;
        u8 next = AtEnd(deriver) ? 0 : *deriver->at;
        u8 after = deriver->at + 1 < deriver->end ? deriver->at[1] : 0;
        if (next == ':' || next == '>')
            deriver->at++;
        else if (next == '=' || next == '!')
            deriver->at++, lookaround = 1;
        else if (next == '<' && (after == '=' || after == '!'))
            deriver->at += 2, lookaround = 1;
        else if (next == 'i' || next == 'm' || next == 's' || next == '-')
        {
            if (ParseFlags(deriver, &deriver->ignoreCase))
            {
                // (?i): for the rest of the enclosing group, its later alternatives too.
                deriver->at++;
                deriver->depth--;
                return AtomDone;
            }
            deriver->at++;  // the ':'
        }
        else
            Fail(deriver);  // named groups, comments, conditionals, recursion, ...
    }
    if (deriver->failed)
        return AtomValue;
    *info = ParseAlternation(deriver);
    if (!Peek(deriver, ')'))
        Fail(deriver);
    deriver->at++;
    deriver->ignoreCase = saved;
    deriver->depth--;
    return lookaround ? AtomEmpty : AtomValue;
}

static AtomKind ParseAtom(Deriver *deriver, Sequence *sequence, Info *info)
{
    info->exact = 0;
    info->condition = 0;
    u8 next = *deriver->at;
    switch (next)
    {
    case '(':
        deriver->at++;
        return ParseGroup(deriver, info);
    case '[':
    {
        deriver->at++;
        ByteSet members = ParseClass(deriver);
        info->exact = SetOfBytes(deriver, &members);
        return AtomValue;
    }
    case '.':
        deriver->at++;
        return AtomValue;
    case '^':
    case '$':
        deriver->at++;
        return AtomEmpty;
    case '\\':
    {
        deriver->at++;
        u8 byte = 0;
        ByteSet members;
        switch (ParseEscape(deriver, 0, &byte, &members))
        {
        case EscapeByte:
            info->exact = SetOfByte(deriver, byte);
            return AtomValue;
        case EscapeClass:
            info->exact = SetOfBytes(deriver, &members);
            return AtomValue;
        case EscapeAssertion:
            return AtomEmpty;
        case EscapeQuote:
        {
            // Up to \E, every byte as itself; Boost repeats only the last byte of it, so
            // a quantifier after \E is not derived.
            const u8 *close = deriver->at;
            while (close + 1 < deriver->end && !(close[0] == '\\' && close[1] == 'E'))
                close++;
            if (close + 1 >= deriver->end)
            {
                Fail(deriver);
                return AtomDone;
            }
            for (; deriver->at < close && !deriver->failed; deriver->at++)
            {
                if (!IsPlainByte(*deriver->at))
                    Fail(deriver);
                Info quoted = {SetOfByte(deriver, *deriver->at), 0};
                SequencePush(deriver, sequence, quoted);
            }
            deriver->at = close + 2;
            if (!AtEnd(deriver) && IsQuantifierStart(*deriver->at))
                Fail(deriver);
            return AtomDone;
        }
        }
        return AtomValue;
    }
    default:
        // A quantifier with nothing before it, and '{' that Boost may take as a byte.
        if (IsQuantifierStart(next) || !IsPlainByte(next))
            Fail(deriver);
        deriver->at++;
        info->exact = SetOfByte(deriver, next);
        return AtomValue;
    }
}

static void ParsePiece(Deriver *deriver, Sequence *sequence)
{
    Info atom;
    AtomKind kind = ParseAtom(deriver, sequence, &atom);
    if (deriver->failed || kind == AtomDone)
        return;
    u32 min = 1;
    u32 max = 1;
    b32 repeated = ParseQuantifier(deriver, &min, &max);
    if (kind == AtomEmpty)
    {
        // Boost repeats some assertions; that is not derived.
        if (repeated)
            Fail(deriver);
        return;
    }
    if (deriver->failed || max == 0)
        return;  // x{0} matches the empty text
    if (min == 0)
    {
        // x? keeps its exact set with the empty text added; x* and x{0,n} are gaps.
        LiteralSet *optional = 0;
        if (max == 1 && atom.exact)
            optional = Union(deriver, atom.exact, SetOfEmpty(deriver), PrefilterMaxLiterals);
        Info info = {optional, 0};
        if (optional)
            SequencePush(deriver, sequence, info);
        else
            SequenceGap(deriver, sequence);
        return;
    }
    u32 copies = min < (u32)MaxRepeatCopies ? min : (u32)MaxRepeatCopies;
    for (u32 i = 0; i < copies; i++)
        SequencePush(deriver, sequence, atom);
    if (copies < min || max != min)
        SequenceGap(deriver, sequence);
}

static Info ParseSequence(Deriver *deriver)
{
    Sequence sequence = {SetOfEmpty(deriver), 0, 1};
    while (!deriver->failed && !AtEnd(deriver) && *deriver->at != '|' && *deriver->at != ')')
        ParsePiece(deriver, &sequence);
    return SequenceEnd(deriver, &sequence);
}

static Info ParseAlternation(Deriver *deriver)
{
    Info result = ParseSequence(deriver);
    while (!deriver->failed && Peek(deriver, '|'))
    {
        deriver->at++;
        Info next = ParseSequence(deriver);
        LiteralSet *either = Union(deriver, InfoCondition(deriver, result),
                                   InfoCondition(deriver, next), 2 * PrefilterMaxLiterals);
        result.exact = Union(deriver, result.exact, next.exact, PrefilterMaxLiterals);
        result.condition = AsCondition(deriver, either);
    }
    return result;
}

b32 DerivePrefilterCondition(const char *expression, PrefilterCondition *condition)
{
    memset(condition, 0, sizeof(*condition));
    Deriver deriver = {};
    deriver.at = (const u8 *)expression;
    deriver.end = deriver.at + strlen(expression);
    Info info = ParseAlternation(&deriver);
    if (!AtEnd(&deriver))
        Fail(&deriver);  // an unmatched ')'
    LiteralSet *set = deriver.failed ? 0 : InfoCondition(&deriver, info);
    // No literal at all would say the expression never matches; that is left to Boost.
    if (deriver.failed || (set && set->count == 0))
        set = 0;
    if (set)
    {
        condition->literalCount = set->count;
        memcpy(condition->literals, set->items, set->count * sizeof(PrefilterLiteral));
    }
    ScratchFree(&deriver.scratch);
    return set != 0;
}

// [SECTION] The automaton

enum
{
    VerifyEvent = 0x80000000u,   // in a state's events: literals that need their case checked
    MaxTableEntries = 1u << 18   // 1 MiB of transitions; larger sets drop their biggest test
};

struct PrefilterVerifyItem
{
    u32 tests;
    u32 caseMask;
    u8 length;
    u8 bytes[PrefilterMaxLiteralLength];
};

struct BuildLiteral
{
    PrefilterLiteral literal;
    u32 tests;
    u32 state;  // where it ends in the trie
};

static u8 *TableAt(const Prefilter *prefilter, u32 offset) { return (u8 *)prefilter + offset; }

// Builds the automaton for the conditions given, or reports the table size it would need.
static Prefilter *BuildAutomaton(MemoryArena *arena, const PrefilterCondition *const *conditions,
                                 u32 count, u32 *tableEntries)
{
    *tableEntries = 0;
    u32 literalTotal = 0;
    u32 byteTotal = 0;
    for (u32 i = 0; i < count; i++)
    {
        if (!conditions[i])
            continue;
        literalTotal += conditions[i]->literalCount;
        for (u32 k = 0; k < conditions[i]->literalCount; k++)
            byteTotal += conditions[i]->literals[k].length;
    }
    if (literalTotal == 0)
        return 0;

    // Literals with the tests they stand for; the same literal of two tests once.
    BuildLiteral *literals = (BuildLiteral *)calloc(literalTotal, sizeof(BuildLiteral));
    u32 literalCount = 0;
    u32 conditionMask = 0;
    u8 classOf[256] = {};
    u32 classCount = 1;  // class 0: bytes of no literal
    for (u32 i = 0; i < count && literals; i++)
    {
        if (!conditions[i])
            continue;
        conditionMask |= 1u << i;
        for (u32 k = 0; k < conditions[i]->literalCount; k++)
        {
            const PrefilterLiteral *literal = &conditions[i]->literals[k];
            u32 same = 0;
            while (same < literalCount && !SameLiteral(&literals[same].literal, literal))
                same++;
            if (same == literalCount)
                literals[literalCount++].literal = *literal;
            literals[same].tests |= 1u << i;
            for (u32 b = 0; b < literal->length; b++)
            {
                u8 folded = FoldByte(literal->bytes[b]);
                if (!classOf[folded])
                    classOf[folded] = (u8)classCount++;
            }
        }
    }
    u32 rowSize = classCount + 1;
    u32 stateLimit = byteTotal + 1;
    u32 *next = literals ? (u32 *)calloc((size_t)stateLimit * classCount, sizeof(u32)) : 0;
    u32 *events = (u32 *)calloc(stateLimit, sizeof(u32));
    u32 *fail = (u32 *)calloc(stateLimit, sizeof(u32));
    u32 *link = (u32 *)calloc(stateLimit, sizeof(u32));
    u32 *itemCounts = (u32 *)calloc(stateLimit + 1, sizeof(u32));
    u32 *queue = (u32 *)calloc(stateLimit, sizeof(u32));
    Prefilter *prefilter = 0;
    if (!literals || !next || !events || !fail || !link || !itemCounts || !queue)
        goto done;

    {
        // The trie over folded bytes; 0 is the root, and no edge leads back to it.
        u32 stateCount = 1;
        u32 itemTotal = 0;
        for (u32 i = 0; i < literalCount; i++)
        {
            BuildLiteral *literal = &literals[i];
            u32 state = 0;
            for (u32 b = 0; b < literal->literal.length; b++)
            {
                u32 *edge = &next[state * classCount + classOf[FoldByte(literal->literal.bytes[b])]];
                if (!*edge)
                    *edge = stateCount++;
                state = *edge;
            }
            literal->state = state;
            if (literal->literal.caseMask)
                itemCounts[state]++, itemTotal++;
            else
                events[state] |= literal->tests;
        }
        *tableEntries = stateCount * rowSize;
        if (*tableEntries > MaxTableEntries)
            goto done;

        // Breadth first: failure links, then every missing edge completed through them.
        u32 head = 0;
        u32 tail = 0;
        for (u32 c = 0; c < classCount; c++)
            if (next[c])
                queue[tail++] = next[c];
        while (head < tail)
        {
            u32 state = queue[head++];
            u32 failState = fail[state];
            events[state] |= events[failState] & ~VerifyEvent;
            link[state] = itemCounts[failState] ? failState : link[failState];
            for (u32 c = 0; c < classCount; c++)
            {
                u32 *edge = &next[state * classCount + c];
                u32 through = next[failState * classCount + c];
                if (*edge)
                {
                    fail[*edge] = through;
                    queue[tail++] = *edge;
                }
                else
                    *edge = through;
            }
        }
        for (u32 state = 0; state < stateCount; state++)
            if (itemCounts[state] || link[state])
                events[state] |= VerifyEvent;

        // One block: header, rows of events and premultiplied transitions, verify items.
        u32 tableOffset = ((u32)sizeof(Prefilter) + 15) & ~15u;
        u32 itemFirstOffset = tableOffset + stateCount * rowSize * 4;
        u32 linkOffset = itemFirstOffset + (stateCount + 1) * 4;
        u32 itemOffset = linkOffset + stateCount * 4;
        u32 size = itemOffset + itemTotal * (u32)sizeof(PrefilterVerifyItem);
        u8 *block = (u8 *)ArenaAlloc(arena, size + 16);
        if (!block)
            goto done;
        u32 blockOffset = (u32)((16 - ((uintptr_t)block & 15)) & 15);
        prefilter = (Prefilter *)(block + blockOffset);
        memset(prefilter, 0, size);
        prefilter->blockOffset = blockOffset;
        prefilter->testCount = count;
        prefilter->conditionMask = conditionMask;
        prefilter->rowSize = rowSize;
        prefilter->stateCount = stateCount;
        prefilter->tableOffset = tableOffset;
        prefilter->itemFirstOffset = itemFirstOffset;
        prefilter->linkOffset = linkOffset;
        prefilter->itemOffset = itemOffset;
        for (u32 byte = 0; byte < 256; byte++)
            prefilter->classOf[byte] = classOf[FoldByte((u8)byte)];

        u32 *table = (u32 *)TableAt(prefilter, tableOffset);
        for (u32 state = 0; state < stateCount; state++)
        {
            table[state * rowSize] = events[state];
            for (u32 c = 0; c < classCount; c++)
                table[state * rowSize + 1 + c] = next[state * classCount + c] * rowSize;
        }
        u32 *itemFirst = (u32 *)TableAt(prefilter, itemFirstOffset);
        for (u32 state = 0; state < stateCount; state++)
            itemFirst[state + 1] = itemFirst[state] + itemCounts[state];
        memcpy(TableAt(prefilter, linkOffset), link, stateCount * 4);
        PrefilterVerifyItem *items = (PrefilterVerifyItem *)TableAt(prefilter, itemOffset);
        memset(itemCounts, 0, stateCount * 4);
        for (u32 i = 0; i < literalCount; i++)
        {
            const BuildLiteral *literal = &literals[i];
            if (!literal->literal.caseMask)
                continue;
            PrefilterVerifyItem *item = &items[itemFirst[literal->state] + itemCounts[literal->state]++];
            item->tests = literal->tests;
            item->caseMask = literal->literal.caseMask;
            item->length = literal->literal.length;
            memcpy(item->bytes, literal->literal.bytes, literal->literal.length);
        }
    }

done:
    free(literals);
    free(next);
    free(events);
    free(fail);
    free(link);
    free(itemCounts);
    free(queue);
    return prefilter;
}

Prefilter *BuildPrefilter(MemoryArena *arena, const PrefilterCondition *const *conditions, u32 count)
{
    if (count > PrefilterMaxTests)
        return 0;
    const PrefilterCondition *kept[PrefilterMaxTests] = {};
    memcpy(kept, conditions, count * sizeof(conditions[0]));
    for (;;)
    {
        u32 tableEntries = 0;
        Prefilter *prefilter = BuildAutomaton(arena, kept, count, &tableEntries);
        if (prefilter || tableEntries <= MaxTableEntries)
            return prefilter;
        // Too large: the test with the most literal bytes goes without a condition.
        u32 largest = 0;
        u32 largestBytes = 0;
        for (u32 i = 0; i < count; i++)
        {
            u32 bytes = 0;
            for (u32 k = 0; kept[i] && k < kept[i]->literalCount; k++)
                bytes += kept[i]->literals[k].length;
            if (bytes > largestBytes)
                largest = i, largestBytes = bytes;
        }
        kept[largest] = 0;
    }
}

void FreePrefilter(MemoryArena *arena, Prefilter *prefilter)
{
    if (prefilter)
        ArenaFree(arena, (u8 *)prefilter - prefilter->blockOffset);
}

// [SECTION] Scanning

// The tests (beyond `found`) whose case-checked literals end at bytes[end].
static u32 VerifyAt(const Prefilter *prefilter, u32 state, const u8 *bytes, u32 end, u32 found)
{
    const u32 *itemFirst = (const u32 *)TableAt(prefilter, prefilter->itemFirstOffset);
    const u32 *link = (const u32 *)TableAt(prefilter, prefilter->linkOffset);
    const PrefilterVerifyItem *items = (const PrefilterVerifyItem *)TableAt(prefilter, prefilter->itemOffset);
    u32 hits = 0;
    for (; state; state = link[state])
    {
        for (u32 i = itemFirst[state]; i < itemFirst[state + 1]; i++)
        {
            const PrefilterVerifyItem *item = &items[i];
            if (!(item->tests & ~(found | hits)))
                continue;
            // The automaton matched the folded bytes; the marked ones must match exactly.
            const u8 *start = bytes + end + 1 - item->length;
            b32 same = 1;
            for (u32 k = 0; k < item->length && same; k++)
                same = !((item->caseMask >> k) & 1) || start[k] == item->bytes[k];
            if (same)
                hits |= item->tests;
        }
    }
    return hits;
}

u32 PrefilterScan(const Prefilter *prefilter, const void *text, u32 length)
{
    if (!prefilter)
        return 0xFFFFFFFFu;
    const u8 *bytes = (const u8 *)text;
    const u32 *table = (const u32 *)TableAt(prefilter, prefilter->tableOffset);
    const u8 *classOf = prefilter->classOf;
    u32 wanted = prefilter->conditionMask;
    u32 found = 0;
    u32 state = 0;
    for (u32 i = 0; i < length; i++)
    {
        state = table[state + 1 + classOf[bytes[i]]];
        u32 events = table[state];
        if (!events)
            continue;
        found |= events & ~VerifyEvent;
        if (events & VerifyEvent)
            found |= VerifyAt(prefilter, state / prefilter->rowSize, bytes, i, found);
        if ((found & wanted) == wanted)
            break;
    }
    return (found & wanted) | ~wanted;
}
