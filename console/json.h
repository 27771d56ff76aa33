// json.h: reading the configuration's JSON, one typed value at a time.
//
// The text is tokenised by jsmn (parent links, non-strict), after StripLineComments has
// blanked the `//` comments in place. The getters look a key up among the direct members
// of a parent token and turn its value into a number, a switch, a text, a colour or a
// pair. Every getter and parser writes its output only when it returns Ok, so callers
// preset the default and keep it on any refusal.
//
//     StripLineComments(text, size);
//     JsonToken tokens[JsonMaxTokens];
//     i32 count = JsonTokenize(text, size, tokens, JsonMaxTokens);
//     JsonDocument doc = {text, tokens, count};
//     i32 fontSize = 16;
//     ConfigValueResult result = JsonGetInt(doc, 0, "FontSize", &fontSize);
//
// Token texts are (pointer, length), never terminated at their end; the document itself
// must end with a zero byte, as every file the host reads does. Nothing here logs: the
// caller reports results. jsmn is included by json.cpp alone, so JsonToken mirrors its
// token record field for field.
#pragma once

#include "foundation/arena.h"
#include "foundation/color.h"
#include "foundation/types.h"
#include "foundation/vec.h"

// The same values as jsmn's token types.
enum JsonTokenType : i32
{
    JsonUndefined = 0,
    JsonObject = 1,
    JsonArray = 2,
    JsonString = 3,
    JsonPrimitive = 4
};

// One token as jsmn builds it with parent links: text from `start` up to, not including,
// `end` (quotes excluded for strings), `size` children, `parent` -1 at the top level.
struct JsonToken
{
    i32 type;  // a JsonTokenType
    i32 start;
    i32 end;
    i32 size;
    i32 parent;
};

// The configuration loader keeps this many tokens; a larger text is refused by jsmn.
enum { JsonMaxTokens = 1024 };

// jsmn's negative results.
enum JsonTokenizeError : i32
{
    JsonErrorNoMemory = -1,  // more tokens than the array holds
    JsonErrorInvalid = -2,   // a character that may not stand where it is
    JsonErrorPartial = -3    // the text ends inside a string, an object or an array
};

struct JsonDocument
{
    char *text;         // after comment blanking; not owned
    JsonToken *tokens;  // not owned
    i32 count;          // valid tokens: the positive result of JsonTokenize
};

enum class ConfigValueResult : i32
{
    Ok = 0,
    TokenNotFound = 1,
    InvalidNumber = 2,
    InvalidBoolean = 3,
    ColorDoesntExist = 4,
    WrongNumberOfArrayElements = 5,
    NumberOutOfRange = 6,
    NotAnArray = 7,   // only JsonGetVector2
    OutOfMemory = 8   // JsonGetString: the arena had no room for the copy
};

// The text the configuration's messages use for a result; "" for Ok and NotAnArray.
const char *ConfigValueResultText(ConfigValueResult result);

// [SECTION] Text and tokens

// Blanks every `//` comment outside a double-quoted string with spaces, up to the line
// end, keeping the length so token offsets stay valid. A quote after a backslash never
// ends a string; there are no block comments.
void StripLineComments(char *text, u32 length);

// jsmn over `length` bytes into `tokens`: the number of tokens, 0 for an empty text, or
// a JsonTokenizeError. At most JsonMaxTokens tokens are used whatever the capacity.
i32 JsonTokenize(const char *text, u32 length, JsonToken *tokens, u32 capacity);

// [SECTION] Lookups by parent link

// The first direct member of `parent` whose text is exactly `key`, or -1.
i32 JsonFindKey(JsonDocument doc, i32 parent, const char *key);
// The n-th (from 0) token whose parent is `parent`, or -1.
i32 JsonNthChild(JsonDocument doc, i32 parent, i32 n);
// The first child, or -1; for a member key, its value.
i32 JsonFirstChild(JsonDocument doc, i32 parent);

// [SECTION] Typed getters

ConfigValueResult JsonGetInt(JsonDocument doc, i32 parent, const char *key, i32 *out);
ConfigValueResult JsonGetBool(JsonDocument doc, i32 parent, const char *key, bool *out);
// On Ok, *out is a new zero-terminated copy of the value's raw text from `arena`, which
// the caller gives back with ArenaFree.
ConfigValueResult JsonGetString(JsonDocument doc, i32 parent, const char *key, char **out,
                                MemoryArena *arena);
ConfigValueResult JsonGetColor(JsonDocument doc, i32 parent, const char *key, Color *out);
ConfigValueResult JsonGetVector2(JsonDocument doc, i32 parent, const char *key, Vec2i *out);

// [SECTION] Value parsers

// [r, g, b] or [r, g, b, a], each 0..255, judged one element at a time in that order.
ConfigValueResult JsonParseColorArray(JsonDocument doc, i32 array, Color *out);
ConfigValueResult JsonParseVector2(JsonDocument doc, i32 array, i32 *x, i32 *y);
// RRGGBB or RRGGBBAA in hex, else the first named colour whose name begins with the text.
ConfigValueResult ParseColorString(const char *text, i32 length, Color *out);

bool IsHexString(const char *text, i32 length);
u8 HexDigitValue(char c);
u8 ParseHexByte(const char *text);
