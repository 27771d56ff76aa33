// json.cpp: comment blanking, jsmn, lookups and the typed getters of json.h.

#include "console/json.h"

#include <stddef.h>
#include <string.h>

#include "foundation/parse.h"

// The only file that includes jsmn: its functions stay private to this file.
#define JSMN_PARENT_LINKS
#define JSMN_STATIC
#include <jsmn.h>

// These checks let JsonTokenize copy jsmn's token type and return jsmn_parse's count unchanged,
// with no table in between; if either enum drifts from jsmn's numbering, the build stops here.
static_assert((i32)JsonUndefined == (i32)JSMN_UNDEFINED && (i32)JsonObject == (i32)JSMN_OBJECT &&
                  (i32)JsonArray == (i32)JSMN_ARRAY && (i32)JsonString == (i32)JSMN_STRING &&
                  (i32)JsonPrimitive == (i32)JSMN_PRIMITIVE,
              "token types mirror jsmn's");
static_assert((i32)JsonErrorNoMemory == (i32)JSMN_ERROR_NOMEM &&
                  (i32)JsonErrorInvalid == (i32)JSMN_ERROR_INVAL &&
                  (i32)JsonErrorPartial == (i32)JSMN_ERROR_PART,
              "errors mirror jsmn's");

// [SECTION] Results

const char *ConfigValueResultText(ConfigValueResult result)
{
    // Ok and NotAnArray have no case and fall to the default, so both give the empty text.
    switch (result)
    {
    case ConfigValueResult::TokenNotFound:
        return "Token Not Found";
    case ConfigValueResult::InvalidNumber:
        return "Invalid Number";
    case ConfigValueResult::InvalidBoolean:
        return "Invalid Boolean";
    case ConfigValueResult::ColorDoesntExist:
        return "Color Doesn't Exist";
    case ConfigValueResult::WrongNumberOfArrayElements:
        return "Wrong Number of Array Elements";
    case ConfigValueResult::NumberOutOfRange:
        return "Number Out of Range";
    case ConfigValueResult::OutOfMemory:
        return "Out of Memory";
    default:
        return "";
    }
}

// [SECTION] Text and tokens

void StripLineComments(char *text, u32 length)
{
    // The scan runs one line at a time: a line feed or carriage return ends both a string and a
    // comment. A line with an unclosed quote therefore cannot hide comments on later lines.
    bool inString = false;
    bool inComment = false;
    for (u32 i = 0; i < length; i++)
    {
        char c = text[i];
        char prev = i > 0 ? text[i - 1] : 0;
        char next = i + 1 < length ? text[i + 1] : 0;
        if (c == '\n' || c == '\r')
        {
            inString = false;
            inComment = false;
        }
        else if (inComment)
        {
            // Each comment byte becomes a space instead of being removed, so the length and every
            // later offset that jsmn reports stay the same.
            text[i] = ' ';
        }
        else if (c == '"')
        {
            // A quote opens a string when outside one. Inside a string it closes it unless the
            // byte before is a backslash, so in "a\"b" the middle quote leaves the string open.
            inString = inString ? prev == '\\' : true;
        }
        else if (c == '/' && next == '/' && !inString)
        {
            // Only the first slash needs blanking here; the second is blanked by the inComment
            // branch on the next pass.
            text[i] = ' ';
            inComment = true;
        }
    }
}

i32 JsonTokenize(const char *text, u32 length, JsonToken *tokens, u32 capacity)
{
    // The clamp exists because jsmn writes into the local parsed array, which holds JsonMaxTokens
    // entries. A larger capacity would let jsmn write past it.
    if (capacity > JsonMaxTokens)
        capacity = JsonMaxTokens;
    jsmntok_t parsed[JsonMaxTokens];
    jsmn_parser parser;
    jsmn_init(&parser);
    // A negative count is a JsonTokenizeError; the copy loop then does not run and the error is
    // returned as it is.
    i32 count = jsmn_parse(&parser, text, length, parsed, capacity);
    for (i32 i = 0; i < count; i++)
    {
        tokens[i].type = parsed[i].type;
        tokens[i].start = parsed[i].start;
        tokens[i].end = parsed[i].end;
        tokens[i].size = parsed[i].size;
        tokens[i].parent = parsed[i].parent;
    }
    return count;
}

// [SECTION] Lookups by parent link

static const char *TokenText(JsonDocument doc, i32 token)
{
    // The pointer is not terminated at the token's end, so it is always paired with TokenLength.
    return doc.text + doc.tokens[token].start;
}

static i32 TokenLength(JsonDocument doc, i32 token)
{
    return doc.tokens[token].end - doc.tokens[token].start;
}

i32 JsonFindKey(JsonDocument doc, i32 parent, const char *key)
{
    size_t keyLength = strlen(key);
    for (i32 i = 0; i < doc.count; i++)
    {
        // Comparing lengths first makes the memcmp read no more than the token holds, and it
        // refuses prefixes: key "Font" does not match "FontSize". With parent links, an object's
        // values hang under their keys, so an object's direct children are only its keys.
        if (doc.tokens[i].parent == parent && (size_t)TokenLength(doc, i) == keyLength &&
            memcmp(TokenText(doc, i), key, keyLength) == 0)
            return i;
    }
    // This is a linear scan over every token, so each lookup costs the whole document.
    return -1;
}

i32 JsonNthChild(JsonDocument doc, i32 parent, i32 n)
{
    i32 seen = 0;
    // Children are counted in token order, which is their order in the text. A negative n never
    // equals seen, so it gives -1.
    for (i32 i = 0; i < doc.count; i++)
    {
        if (doc.tokens[i].parent != parent)
            continue;
        if (seen == n)
            return i;
        seen++;
    }
    return -1;
}

i32 JsonFirstChild(JsonDocument doc, i32 parent)
{
    return JsonNthChild(doc, parent, 0);
}

// The value token of `key` among the members of `parent`, or -1 when the key is missing
// or has no value (which the non-strict tokeniser allows).
static i32 FindValue(JsonDocument doc, i32 parent, const char *key)
{
    i32 k = JsonFindKey(doc, parent, key);
    return k < 0 ? -1 : JsonFirstChild(doc, k);
}

// [SECTION] Typed getters

ConfigValueResult JsonGetInt(JsonDocument doc, i32 parent, const char *key, i32 *out)
{
    i32 v = FindValue(doc, parent, key);
    if (v < 0)
        return ConfigValueResult::TokenNotFound;
    // An empty string has length 0, which the parser reads up to the document's zero
    // byte; its first byte there is the closing quote, so it is refused.
    i32 value;
    // The value is read from the token's text and length, so a quoted "12" and a bare 12 both give
    // 12.
    if (!TryParseI32(TokenText(doc, v), (u32)TokenLength(doc, v), &value))
        return ConfigValueResult::InvalidNumber;
    *out = value;
    return ConfigValueResult::Ok;
}

ConfigValueResult JsonGetBool(JsonDocument doc, i32 parent, const char *key, bool *out)
{
    i32 v = FindValue(doc, parent, key);
    if (v < 0)
        return ConfigValueResult::TokenNotFound;
    bool value;
    // Whatever TryParseBool accepts is a switch; any other text, quoted or not, gives
    // InvalidBoolean.
    if (!TryParseBool(TokenText(doc, v), (u32)TokenLength(doc, v), &value))
        return ConfigValueResult::InvalidBoolean;
    *out = value;
    return ConfigValueResult::Ok;
}

ConfigValueResult JsonGetString(JsonDocument doc, i32 parent, const char *key, char **out,
                                MemoryArena *arena)
{
    i32 v = FindValue(doc, parent, key);
    if (v < 0)
        return ConfigValueResult::TokenNotFound;
    u32 length = (u32)TokenLength(doc, v);
    // With no arena the result is OutOfMemory, the same as a full one. The extra byte is for the
    // terminator.
    char *copy = arena ? (char *)ArenaAlloc(arena, length + 1) : 0;
    if (!copy)
        return ConfigValueResult::OutOfMemory;
    // The text is copied raw, so escapes such as \n stay as two bytes.
    memcpy(copy, TokenText(doc, v), length);
    copy[length] = 0;
    *out = copy;
    return ConfigValueResult::Ok;
}

ConfigValueResult JsonGetColor(JsonDocument doc, i32 parent, const char *key, Color *out)
{
    i32 v = FindValue(doc, parent, key);
    if (v < 0)
        return ConfigValueResult::TokenNotFound;
    // An array is read as channels. Any other token, string or primitive, is read as hex or a
    // colour name.
    if (doc.tokens[v].type == JsonArray)
        return JsonParseColorArray(doc, v, out);
    return ParseColorString(TokenText(doc, v), TokenLength(doc, v), out);
}

ConfigValueResult JsonGetVector2(JsonDocument doc, i32 parent, const char *key, Vec2i *out)
{
    i32 v = FindValue(doc, parent, key);
    if (v < 0)
        return ConfigValueResult::TokenNotFound;
    // The type check comes before JsonParseVector2, whose size test alone would read an object's
    // member count.
    if (doc.tokens[v].type != JsonArray)
        return ConfigValueResult::NotAnArray;
    i32 x, y;
    // The result goes through locals, so out is untouched unless both numbers parse.
    ConfigValueResult result = JsonParseVector2(doc, v, &x, &y);
    if (result == ConfigValueResult::Ok)
    {
        out->x = x;
        out->y = y;
    }
    return result;
}

// [SECTION] Value parsers

ConfigValueResult JsonParseColorArray(JsonDocument doc, i32 array, Color *out)
{
    i32 size = doc.tokens[array].size;
    // size is jsmn's count of direct children, so [1,2] or [1,2,3,4,5] fail here before any
    // element is read.
    if (size != 3 && size != 4)
        return ConfigValueResult::WrongNumberOfArrayElements;
    i32 children[4];
    // All four slots are looked up even for three elements; for size 3 the fourth is -1 and is
    // never used.
    for (i32 i = 0; i < 4; i++)
        children[i] = JsonNthChild(doc, array, i);
    if (children[0] < 0 || children[1] < 0 || children[2] < 0 || (size == 4 && children[3] < 0))
        return ConfigValueResult::WrongNumberOfArrayElements;

    // Red, green, blue, then alpha, each judged before the next is read.
    i32 channels[4] = {0, 0, 0, 255};
    // With three elements, alpha keeps its preset 255: [255, 128, 0] gives an opaque orange.
    i32 channelCount = size == 4 ? 4 : 3;
    for (i32 i = 0; i < channelCount; i++)
    {
        i32 element = children[i];
        i32 value;
        if (!TryParseI32(TokenText(doc, element), (u32)TokenLength(doc, element), &value))
            return ConfigValueResult::InvalidNumber;
        // The range check makes the u8 casts below exact. [300, 0, 0] stops at red with
        // NumberOutOfRange, and green and blue are never parsed.
        if (value < 0 || value > 255)
            return ConfigValueResult::NumberOutOfRange;
        channels[i] = value;
    }
    *out = MakeColor((u8)channels[0], (u8)channels[1], (u8)channels[2], (u8)channels[3]);
    return ConfigValueResult::Ok;
}

ConfigValueResult JsonParseVector2(JsonDocument doc, i32 array, i32 *x, i32 *y)
{
    if (doc.tokens[array].size != 2)
        return ConfigValueResult::WrongNumberOfArrayElements;
    i32 first = JsonNthChild(doc, array, 0);
    i32 second = JsonNthChild(doc, array, 1);
    if (first < 0 || second < 0)
        return ConfigValueResult::WrongNumberOfArrayElements;
    i32 valueX, valueY;
    if (!TryParseI32(TokenText(doc, first), (u32)TokenLength(doc, first), &valueX))
        return ConfigValueResult::InvalidNumber;
    if (!TryParseI32(TokenText(doc, second), (u32)TokenLength(doc, second), &valueY))
        return ConfigValueResult::InvalidNumber;
    *x = valueX;
    *y = valueY;
    return ConfigValueResult::Ok;
}

// The last id the name search tries; id 0 comes first and stands for black.
enum { LastNamedColorCandidate = 161 };

// Hex is tried first, so a six-letter name made only of hex digits is read as hex.
ConfigValueResult ParseColorString(const char *text, i32 length, Color *out)
{
    if (length < 0)
        return ConfigValueResult::ColorDoesntExist;
    if ((length == 6 || length == 8) && IsHexString(text, length))
    {
        u8 red = ParseHexByte(text);
        u8 green = ParseHexByte(text + 2);
        u8 blue = ParseHexByte(text + 4);
        // "FF8000" gives red 255, green 128 and blue 0, with alpha 255 because there are six
        // digits.
        u8 alpha = length == 8 ? ParseHexByte(text + 6) : 255;
        *out = MakeColor(red, green, blue, alpha);
        return ConfigValueResult::Ok;
    }
    for (u32 id = 0; id <= LastNamedColorCandidate; id++)
    {
        Color value = GetNamedColor((NamedColor)id);
        const char *name = GetColorName(value);
        // This is a case-sensitive prefix match, and ids are tried in order, so the lowest id
        // whose name starts with the text wins. The strlen test keeps memcmp within the name.
        if (strlen(name) >= (size_t)length && memcmp(name, text, (size_t)length) == 0)
        {
            *out = value;
            return ConfigValueResult::Ok;
        }
    }
    return ConfigValueResult::ColorDoesntExist;
}

bool IsHexString(const char *text, i32 length)
{
    for (i32 i = 0; i < length; i++)
    {
        char c = text[i];
        // Only ASCII hex digits pass; a leading '#' or "0x" makes the text fail and fall to the
        // name search.
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

u8 HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return (u8)(c - '0');
    if (c >= 'A' && c <= 'F')
        return (u8)(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return (u8)(c - 'a' + 10);
    // A byte that is not a hex digit counts as 0; callers check with IsHexString first.
    return 0;
}

u8 ParseHexByte(const char *text)
{
    // The first of the two digits is the high one: "8A" gives 16 * 8 + 10 = 138. Two bytes are
    // always read.
    return (u8)(16 * HexDigitValue(text[0]) + HexDigitValue(text[1]));
}
