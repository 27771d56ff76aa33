#include "foundation/parse.h"

#include <string.h>

// [SECTION] Numbers

// The walk every number parser shares. Decimal parsers accept spaces and signs before the
// digits (a minus only when allowMinus); the binary one accepts nothing but its digits.
// The limit is tested after each digit, so an endless run of digits cannot overflow.
static bool ParseMagnitude(const char *text, u32 length, u32 base, u32 limit, bool allowMinus,
                           u32 *magnitude, bool *negative)
{
    if (length == 0)
        length = (u32)strlen(text);

    u64 value = 0;
    bool isNegative = false;
    bool seenDigit = false;
    bool decimal = base == 10;
    for (u32 i = 0; i < length; i++)
    {
        char c = text[i];
        if (c == 0)
            break;
        if (c == ' ' && decimal)
        {
            if (seenDigit)
                break;
        }
        else if (c == '-' && decimal && allowMinus)
        {
            if (seenDigit)
                return false;
            isNegative = true;
        }
        else if (c == '+' && decimal)
        {
            if (seenDigit || isNegative)
                return false;
        }
        else if (c >= '0' && c < (char)('0' + base))
        {
            seenDigit = true;
            value = value * base + (u32)(c - '0');
            if (value > limit)
                return false;
        }
        else
        {
            return false;
        }
    }
    if (!seenDigit)
        return false;
    *magnitude = (u32)value;
    *negative = isNegative;
    return true;
}

bool TryParseI32(const char *text, u32 length, i32 *out)
{
    u32 magnitude;
    bool negative;
    if (!ParseMagnitude(text, length, 10, 2147483647u, true, &magnitude, &negative))
        return false;
    *out = negative ? -(i32)magnitude : (i32)magnitude;
    return true;
}

bool TryParseU32(const char *text, u32 length, u32 *out)
{
    u32 magnitude;
    bool negative;
    if (!ParseMagnitude(text, length, 10, 4294967295u, false, &magnitude, &negative))
        return false;
    *out = magnitude;
    return true;
}

bool TryParseBinary(const char *text, u32 length, i32 *out)
{
    u32 magnitude;
    bool negative;
    if (!ParseMagnitude(text, length, 2, 2147483647u, false, &magnitude, &negative))
        return false;
    *out = (i32)magnitude;
    return true;
}

bool TryParseI16(const char *text, u32 length, i16 *out)
{
    u32 magnitude;
    bool negative;
    if (!ParseMagnitude(text, length, 10, 32767u, true, &magnitude, &negative))
        return false;
    *out = (i16)(negative ? -(i32)magnitude : (i32)magnitude);
    return true;
}

bool TryParseU16(const char *text, u32 length, u16 *out)
{
    u32 magnitude;
    bool negative;
    if (!ParseMagnitude(text, length, 10, 65535u, false, &magnitude, &negative))
        return false;
    *out = (u16)magnitude;
    return true;
}

// [SECTION] Booleans

// True when the text's length bytes agree with the word, stopping early with a match
// where both hold a zero byte: the word itself or any beginning of it.
static bool MatchesWordPrefix(const char *text, u32 length, const char *word)
{
    for (u32 i = 0; i < length; i++)
    {
        if (text[i] != word[i])
            return false;
        if (word[i] == 0)
            return true;
    }
    return true;
}

bool TryParseBool(const char *text, u32 length, bool *out)
{
    if (length == 0)
    {
        *out = false;
        return true;
    }
    static const struct
    {
        const char *word;
        bool value;
    } Words[] = {
        {"1", true},      {"0", false},    {"true", true}, {"True", true},
        {"false", false}, {"False", false}, {"on", true},   {"On", true},
        {"off", false},   {"Off", false},
    };
    for (const auto &entry : Words)
    {
        if (MatchesWordPrefix(text, length, entry.word))
        {
            *out = entry.value;
            return true;
        }
    }
    return false;
}
