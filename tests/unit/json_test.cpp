/*
 * Tests the console's JSON layer: // comment blanking, tokenising into a flat token array with
 * parent links, key and child lookup, and typed getters for integers, switches, strings, colours
 * and pairs. Every document passes through Parse, which blanks a private copy of the text before
 * tokenising it. Lookups take a parent token index, where 0 is the root, together with a key name.
 * Getters return a ConfigValueResult and write their output only on Ok, which the table test
 * checks against sentinel values. Strings are copied into a caller-supplied MemoryArena.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/json.h"

namespace {

// A document over its own copy of the text, blanked and tokenised as the loader does.
struct Doc
{
    // Blanking edits this copy in place, and doc's text pointer refers into it, so a Doc has to
    // stay where it is once parsed; a copy would keep pointing at the old buffers.
    std::string text;
    std::vector<JsonToken> tokens;
    JsonDocument doc;
    // Number of tokens, or one of the JsonError codes when tokenising fails; the tokeniser error
    // test compares it with those codes.
    i32 count;
};

void Parse(Doc *d, const std::string &text)
{
    d->text = text;
    // The buffer is sized to JsonMaxTokens, the same capacity that is handed to the tokeniser as
    // its limit.
    d->tokens.assign(JsonMaxTokens, JsonToken());
    // Comments are replaced with spaces, not removed, so every byte offset in the tokens still
    // indexes the original layout.
    StripLineComments(&d->text[0], (u32)d->text.size());
    // The tokeniser sees the full length, blanked bytes included, and skips them as whitespace.
    d->count = JsonTokenize(d->text.c_str(), (u32)d->text.size(), d->tokens.data(),
                            JsonMaxTokens);
    d->doc = {&d->text[0], d->tokens.data(), d->count};
}

// The text is taken by value, so the caller's string is left alone. length may be shorter than the
// text, which limits how much is blanked.
std::string Blank(std::string text, u32 length)
{
    StripLineComments(&text[0], length);
    return text;
}

// [SECTION] Comment blanking

struct BlankCase
{
    const char *input;
    const char *expected;
};

TEST(StripLineComments, BlanksCommentsOutsideStringsOnly)
{
    const BlankCase cases[] = {
        {"// only a comment\n{}", "                 \n{}"},
        {"{\"a\": 1, // remark\n}", "{\"a\": 1,          \n}"},
        {"\"u\": \"http://x\" // c", "\"u\": \"http://x\"     "},
        {"a//b//c", "a      "},
        {"a / b /", "a / b /"},
        // A carriage return ends a comment as a line feed does.
        {"// a\r\"b\" // c", "    \r\"b\"     "},
        // A quote inside a comment opens no string.
        {"// \"\n\"x\" // y", "    \n\"x\"     "},
        // An escaped quote does not end the string, so the slashes stay...
        {"\"a\\\" // x\n// y", "\"a\\\" // x\n    "},
        // ...even when the backslash is itself escaped: the string runs to the line end.
        {"\"a\\\\\" // x\n// y", "\"a\\\\\" // x\n    "},
        // A line end closes an unterminated string.
        {"\"open\n// y", "\"open\n    "},
        {"", ""},
    };
    for (const BlankCase &c : cases)
        EXPECT_EQ(Blank(c.input, (u32)strlen(c.input)), c.expected) << c.input;
}

TEST(StripLineComments, StaysInsideTheLength)
{
    // The last byte's "next" is 0, so a slash at the end starts no comment, and nothing
    // past the length is touched.
    EXPECT_EQ(Blank("ab//cd", 3), "ab//cd");
    // With length 4 both slashes are inside, so they become spaces. The comment would run to the
    // line end, but "cd" lies past the length and is kept.
    EXPECT_EQ(Blank("ab//cd", 4), "ab  cd");
}

// [SECTION] Lookups

TEST(JsonFindKey, MatchesWholeKeysOfDirectMembersOnly)
{
    Doc d;
    // Keys differing only in case, a duplicated TabWidth, a string value spelled like a key
    // prefix, a nested object and an unquoted Bare key.
    Parse(&d, "{\"FontSize\": 1, \"fontsize\": 2, \"TabWidth\": 3, \"TabWidth\": 4,"
              " \"x\": \"Tab\", \"Nested\": {\"Inner\": 5}, Bare: 6}");
    ASSERT_GT(d.count, 0);
    // The duplicate TabWidth resolves to its first value, 3. "Tab" matches neither the key
    // TabWidth nor the value "Tab". "Inner" is one level down, so the root lookup misses it. A
    // trailing space or an empty name matches nothing.
    struct
    {
        const char *key;
        i32 expected;  // value read through the key, or -1 for not found
    } cases[] = {
        {"FontSize", 1}, {"fontsize", 2}, {"Font", -1},     {"FONTSIZE", -1},
        {"TabWidth", 3}, {"Tab", -1},     {"Inner", -1},    {"Bare", 6},
        {"", -1},        {"FontSize ", -1},
    };
    for (auto &c : cases)
    {
        i32 key = JsonFindKey(d.doc, 0, c.key);
        if (c.expected < 0)
        {
            EXPECT_EQ(key, -1) << c.key;
            continue;
        }
        ASSERT_GE(key, 0) << c.key;
        // A found key's parent is token 0, the root object, so only direct members qualify.
        EXPECT_EQ(d.tokens[key].parent, 0);
        i32 value = -1;
        // JsonGetInt takes the key name rather than the token index and repeats the lookup itself.
        EXPECT_EQ(JsonGetInt(d.doc, 0, c.key, &value), ConfigValueResult::Ok);
        EXPECT_EQ(value, c.expected) << c.key;
    }
    // The nested member is found under its own object.
    i32 nested = JsonFirstChild(d.doc, JsonFindKey(d.doc, 0, "Nested"));
    EXPECT_GE(JsonFindKey(d.doc, nested, "Inner"), 0);
}

TEST(JsonNthChild, CountsChildrenInTextOrder)
{
    Doc d;
    // Tokens: 0 is the outer array, 1 is 10, 2 is the inner array, 3 and 4 are 20 and 21, and 5 is
    // 30. The third child is therefore token 5, because the inner array's own children are
    // skipped. A primitive such as token 1 has no first child.
    Parse(&d, "[10, [20, 21], 30]");
    EXPECT_EQ(JsonNthChild(d.doc, 0, 0), 1);
    EXPECT_EQ(JsonNthChild(d.doc, 0, 1), 2);
    EXPECT_EQ(JsonNthChild(d.doc, 0, 2), 5);
    EXPECT_EQ(JsonNthChild(d.doc, 0, 3), -1);
    EXPECT_EQ(JsonFirstChild(d.doc, 2), 3);
    EXPECT_EQ(JsonFirstChild(d.doc, 1), -1);
}

// [SECTION] Getters

enum Getter
{
    GetInt,
    GetBool,
    GetString,
    GetColor,
    GetVector2
};

struct GetterCase
{
    const char *member;  // the text after {"k" in the document
    Getter getter;
    ConfigValueResult expected;
    i64 number;          // Int, Bool, Color; Vector2 as x, and y in `second`
    const char *text;    // String
    i32 second;
};

const ConfigValueResult Ok = ConfigValueResult::Ok;
const ConfigValueResult NotFound = ConfigValueResult::TokenNotFound;
const ConfigValueResult BadNumber = ConfigValueResult::InvalidNumber;
const ConfigValueResult BadBool = ConfigValueResult::InvalidBoolean;
const ConfigValueResult NoColor = ConfigValueResult::ColorDoesntExist;
const ConfigValueResult WrongCount = ConfigValueResult::WrongNumberOfArrayElements;
const ConfigValueResult OutOfRange = ConfigValueResult::NumberOutOfRange;
const ConfigValueResult NotArray = ConfigValueResult::NotAnArray;

// Each member is appended to {"k", so "x\": 1}" yields the key "kx" and shows that "k" must match
// whole. "}", ":}" and a following member leave "k" without a value, and each of these counts as
// not found. 2147483648, one past the largest i32, is refused rather than wrapped.
const GetterCase GetterCases[] = {
    // Integers: quoted and bare alike, signs and spaces before the digits.
    {": 16}", GetInt, Ok, 16, 0, 0},
    {": \"16\"}", GetInt, Ok, 16, 0, 0},
    {": -3}", GetInt, Ok, -3, 0, 0},
    {": \" 7 \"}", GetInt, Ok, 7, 0, 0},
    {": \"16px\"}", GetInt, BadNumber, 0, 0, 0},
    {": \"\"}", GetInt, BadNumber, 0, 0, 0},
    {": 2147483648}", GetInt, BadNumber, 0, 0, 0},
    {": 1.5}", GetInt, BadNumber, 0, 0, 0},
    {": [1]}", GetInt, BadNumber, 0, 0, 0},
    {"x\": 1}", GetInt, NotFound, 0, 0, 0},
    {"}", GetInt, NotFound, 0, 0, 0},
    {":}", GetInt, NotFound, 0, 0, 0},
    {", \"j\": 1}", GetInt, NotFound, 0, 0, 0},
    // Switches: prefixes of the listed words, the first hit deciding.
    {": true}", GetBool, Ok, 1, 0, 0},
    {": False}", GetBool, Ok, 0, 0, 0},
    {": \"1\"}", GetBool, Ok, 1, 0, 0},
    {": \"\"}", GetBool, Ok, 0, 0, 0},
    {": \"o\"}", GetBool, Ok, 1, 0, 0},
    {": \"of\"}", GetBool, Ok, 0, 0, 0},
    {": \"yes\"}", GetBool, BadBool, 0, 0, 0},
    {": TRUE}", GetBool, BadBool, 0, 0, 0},
    {": 10}", GetBool, BadBool, 0, 0, 0},
    {"}", GetBool, NotFound, 0, 0, 0},
    // Names: the raw text of any value form.
    {": \"Error\"}", GetString, Ok, 0, "Error", 0},
    {": \"\"}", GetString, Ok, 0, "", 0},
    {": Bare}", GetString, Ok, 0, "Bare", 0},
    {": \"a\\nb\"}", GetString, Ok, 0, "a\\nb", 0},
    {": \"a//b\" // c\n}", GetString, Ok, 0, "a//b", 0},
    {": [1, 2]}", GetString, Ok, 0, "[1, 2]", 0},
    {": {\"x\": 1}}", GetString, Ok, 0, "{\"x\": 1}", 0},
    {"}", GetString, NotFound, 0, 0, 0},
    // Colours as hex text: 6 or 8 digits, either letter case, no number sign.
    {": \"123456\"}", GetColor, Ok, 0xFF123456, 0, 0},
    {": 123456}", GetColor, Ok, 0xFF123456, 0, 0},
    {": \"FF000080\"}", GetColor, Ok, 0x80FF0000, 0, 0},
    {": \"ff00aA\"}", GetColor, Ok, 0xFFFF00AA, 0, 0},
    {": \"#123456\"}", GetColor, NoColor, 0, 0, 0},
    {": \"12345g\"}", GetColor, NoColor, 0, 0, 0},
    {": \"1234567\"}", GetColor, NoColor, 0, 0, 0},
    // Colours as names: the first name (black first) that begins with the text.
    {": \"Red\"}", GetColor, Ok, 0xFFFF0000, 0, 0},
    {": \"Light\"}", GetColor, Ok, 0xFFADD8E6, 0, 0},
    {": \"Sunlight\"}", GetColor, Ok, 0xFFEEDCA5, 0, 0},
    {": \"Bl\"}", GetColor, Ok, 0xFF000000, 0, 0},
    {": \"Blu\"}", GetColor, Ok, 0xFF0000FF, 0, 0},
    {": \"White\"}", GetColor, Ok, 0xFFFFFFFF, 0, 0},
    {": \"White S\"}", GetColor, Ok, 0xFFF5F5F5, 0, 0},
    {": \"\"}", GetColor, Ok, 0xFF000000, 0, 0},
    {": \"red\"}", GetColor, NoColor, 0, 0, 0},
    {": \"LightBlue\"}", GetColor, NoColor, 0, 0, 0},
    {": \"Whitey\"}", GetColor, NoColor, 0, 0, 0},
    {": {\"r\": 1}}", GetColor, NoColor, 0, 0, 0},
    // Colours as arrays, red, green, blue, alpha judged one after the other.
    {": [255, 0, 0]}", GetColor, Ok, 0xFFFF0000, 0, 0},
    {": [255, 0, 0, 128]}", GetColor, Ok, 0x80FF0000, 0, 0},
    {": [\"1\", \"2\", \"3\"]}", GetColor, Ok, 0xFF010203, 0, 0},
    {": [256, 0, 0]}", GetColor, OutOfRange, 0, 0, 0},
    {": [-1, 0, 0]}", GetColor, OutOfRange, 0, 0, 0},
    {": [0, 0, 0, 256]}", GetColor, OutOfRange, 0, 0, 0},
    {": [300, x, 0]}", GetColor, OutOfRange, 0, 0, 0},
    {": [0, x, 300]}", GetColor, BadNumber, 0, 0, 0},
    {": [\"\", 0, 0]}", GetColor, BadNumber, 0, 0, 0},
    {": [[1], 0, 0]}", GetColor, BadNumber, 0, 0, 0},
    {": [255, 0]}", GetColor, WrongCount, 0, 0, 0},
    {": [1, 2, 3, 4, 5]}", GetColor, WrongCount, 0, 0, 0},
    {": []}", GetColor, WrongCount, 0, 0, 0},
    {"}", GetColor, NotFound, 0, 0, 0},
    // Pairs.
    {": [3, -4]}", GetVector2, Ok, 3, 0, -4},
    {": [\"3\", 99999]}", GetVector2, Ok, 3, 0, 99999},
    {": 5}", GetVector2, NotArray, 0, 0, 0},
    {": [1]}", GetVector2, WrongCount, 0, 0, 0},
    {": [1, 2, 3]}", GetVector2, WrongCount, 0, 0, 0},
    {": [1, a]}", GetVector2, BadNumber, 0, 0, 0},
    {"}", GetVector2, NotFound, 0, 0, 0},
};

TEST(JsonGetters, StoreOnlyOnOk)
{
    // The arena lives on the stack for the whole loop, and every successful string is freed before
    // the next case.
    u8 memory[1024];
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    for (const GetterCase &c : GetterCases)
    {
        std::string text = std::string("{\"k\"") + c.member;
        Doc d;
        Parse(&d, text);
        ASSERT_GT(d.count, 0) << text;
        ConfigValueResult result = Ok;
        switch (c.getter)
        {
        case GetInt:
        {
            // The sentinel value must survive any result other than Ok.
            i32 value = 12345;
            result = JsonGetInt(d.doc, 0, "k", &value);
            EXPECT_EQ(value, result == Ok ? c.number : 12345) << text;
            break;
        }
        case GetBool:
        {
            // Preset to the opposite of the expected value so a missed store shows.
            bool preset = !c.number;
            bool value = preset;
            result = JsonGetBool(d.doc, 0, "k", &value);
            EXPECT_EQ(value, result == Ok ? (bool)c.number : preset) << text;
            break;
        }
        case GetString:
        {
            // The literal is only a sentinel, which a failing getter must leave in place.
            char *value = (char *)"untouched";
            u32 usedBefore = arena.used;
            result = JsonGetString(d.doc, 0, "k", &value, &arena);
            if (result == Ok)
            {
                EXPECT_STREQ(value, c.text) << text;
                ArenaFree(&arena, value);
            }
            else
            {
                EXPECT_STREQ(value, "untouched") << text;
            }
            // A failed lookup allocates nothing, and freeing the returned copy brings used back to
            // where it was, so the copy is the only allocation.
            EXPECT_EQ(arena.used, usedBefore) << text;
            break;
        }
        case GetColor:
        {
            // A sentinel colour that appears in no Ok case of the table.
            Color value = 0x01020304;
            result = JsonGetColor(d.doc, 0, "k", &value);
            EXPECT_EQ(value, result == Ok ? (Color)c.number : 0x01020304u) << text;
            break;
        }
        case GetVector2:
        {
            // Sentinel components that match no Ok case of the table.
            Vec2i value = {77, 88};
            result = JsonGetVector2(d.doc, 0, "k", &value);
            EXPECT_EQ(value.x, result == Ok ? c.number : 77) << text;
            EXPECT_EQ(value.y, result == Ok ? c.second : 88) << text;
            break;
        }
        }
        EXPECT_EQ(result, c.expected) << text;
    }
}

TEST(JsonGetString, RefusesWhenTheArenaIsFull)
{
    u8 memory[24];
    // The 0xAB pattern marks every byte. The snapshot is taken after ArenaInitHeap, so whatever
    // the init itself writes becomes part of the baseline.
    memset(memory, 0xAB, sizeof(memory));
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    u8 before[sizeof(memory)];
    memcpy(before, memory, sizeof(memory));

    Doc d;
    Parse(&d, "{\"k\": \"a name longer than the arena\"}");
    char *value = 0;
    EXPECT_EQ(JsonGetString(d.doc, 0, "k", &value, &arena), ConfigValueResult::OutOfMemory);
    // On failure the output pointer keeps its null value.
    EXPECT_EQ(value, nullptr);
    // The refused copy wrote no byte into the arena's memory.
    EXPECT_EQ(memcmp(memory, before, sizeof(memory)), 0);
    EXPECT_STREQ(ConfigValueResultText(ConfigValueResult::OutOfMemory), "Out of Memory");
}

// [SECTION] Hex helpers

TEST(JsonHex, DigitsAndBytes)
{
    // The length bounds the check, so "0x" with length 1 only looks at '0', and empty text counts
    // as hex.
    EXPECT_TRUE(IsHexString("", 0));
    EXPECT_TRUE(IsHexString("09afAF", 6));
    EXPECT_FALSE(IsHexString("0x", 2));
    EXPECT_TRUE(IsHexString("0x", 1));
    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('b'), 11);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // A non-hex digit yields 0 rather than an error, so the value alone cannot tell 'g' from '0'.
    EXPECT_EQ(HexDigitValue('g'), 0);
    // Two digits, high nibble first: "80" gives 8 × 16 = 128.
    EXPECT_EQ(ParseHexByte("fF"), 255);
    EXPECT_EQ(ParseHexByte("80"), 128);
}

// [SECTION] Tokeniser

TEST(JsonTokenize, ReportsEachKindOfError)
{
    // One array token plus JsonMaxTokens + 1 numbers comes to JsonMaxTokens + 2 tokens, which
    // exceeds the buffer.
    std::string tooMany = "[";
    for (int i = 0; i < JsonMaxTokens; i++)
        tooMany += "1,";
    tooMany += "1]";
    // An extra closing brace and an unknown escape are invalid, while text that stops mid-object
    // or mid-string is partial. Empty or blank text gives a count of 0, which is not an error.
    struct
    {
        std::string text;
        i32 expected;
    } cases[] = {
        {tooMany, JsonErrorNoMemory},
        {"{\"a\": 1}}", JsonErrorInvalid},
        {"{\"a\": \"\\q\"}", JsonErrorInvalid},
        {"{\"a\": 1", JsonErrorPartial},
        {"{\"a\": \"open", JsonErrorPartial},
        {"", 0},
        {"   \n  ", 0},
    };
    for (auto &c : cases)
    {
        Doc d;
        Parse(&d, c.text);
        // The substring keeps the message short for the long token-overflow text.
        EXPECT_EQ(d.count, c.expected) << c.text.substr(0, 40);
    }
}

TEST(JsonTokenize, NonStrictTextGivesParentLinks)
{
    Doc d;
    // Non-strict input: an unquoted key and value, and trailing commas inside both objects.
    Parse(&d, "{Key: value, \"Colors\": {\"Red\": [1, 2, 3],},}");
    ASSERT_GT(d.count, 0);
    i32 key = JsonFindKey(d.doc, 0, "Key");
    ASSERT_GE(key, 0);
    // An unquoted key is tokenised as a primitive, not a string, and is still found by name.
    EXPECT_EQ(d.tokens[key].type, JsonPrimitive);
    i32 colors = JsonFirstChild(d.doc, JsonFindKey(d.doc, 0, "Colors"));
    ASSERT_GE(colors, 0);
    EXPECT_EQ(d.tokens[colors].type, JsonObject);
    Color red = 0;
    // Passing the nested object's index as the parent restricts the lookup to its members.
    EXPECT_EQ(JsonGetColor(d.doc, colors, "Red", &red), ConfigValueResult::Ok);
    // [1, 2, 3] has no alpha element, so alpha defaults to FF.
    EXPECT_EQ(red, 0xFF010203u);
}

}  // namespace
