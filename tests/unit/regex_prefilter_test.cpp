// The prefilter against Boost: the conditions derived for the shipped and for tricky
// expressions, the folding and classes byte by byte, and a differential run of random
// expressions over random lines in which no match may ever be filtered out.
//
// The differential run is short by default; for a long one:
//     QB_DIFFERENTIAL_EXPRESSIONS=200000 build/tests/unit_tests --gtest_filter='Prefilter*'
// (QB_DIFFERENTIAL_SEED picks another sequence).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "console/regex_guard.h"
#include "console/regex_list.h"
#include "console/regex_prefilter.h"
#include "support/fake_host.h"
#include "support/random.h"

namespace {

// [SECTION] Helpers

// Boost as the receive loop uses it: a search that gives up is no match, and one that may
// never end is checked (regex_guard.h).
struct Compiled
{
    bool ok = false;
    b32 checked = 0;
    boost::regex regex;
};

Compiled Compile(const std::string &expression)
{
    Compiled compiled;
    if (RegexIsRefused(expression.c_str()))
        return compiled;  // refused by the list as well
    try
    {
        compiled.regex.assign(expression);
        compiled.checked = RegexNeedsCheckedSearch(expression.c_str());
        compiled.ok = true;
    }
    catch (const std::exception &)
    {
    }
    return compiled;
}

bool BoostMatches(const Compiled &compiled, const std::string &text)
{
    if (!compiled.ok)
        return false;
    try
    {
        return GuardedRegexSearch(compiled.regex, compiled.checked, text.data(), (u32)text.size());
    }
    catch (const std::exception &)
    {
        return false;
    }
}

std::string Printable(const std::string &text)
{
    std::string out;
    for (unsigned char byte : text)
    {
        char escaped[8];
        if (byte >= 32 && byte < 127 && byte != '\\')
            out += (char)byte;
        else
            snprintf(escaped, sizeof(escaped), "\\x%02x", byte), out += escaped;
    }
    return out;
}

// A literal as a reader writes it: "(?i)err" where case does not matter, "E/" where it
// does, and [eE] for a letter of either case inside a literal that is otherwise exact.
std::string LiteralText(const PrefilterLiteral &literal)
{
    bool anyExact = false;
    bool anyFree = false;
    for (u32 i = 0; i < literal.length; i++)
    {
        bool letter = isalpha(literal.bytes[i]);
        anyExact |= letter && ((literal.caseMask >> i) & 1);
        anyFree |= letter && !((literal.caseMask >> i) & 1);
    }
    std::string text = anyFree && !anyExact ? "(?i)" : "";
    for (u32 i = 0; i < literal.length; i++)
    {
        char byte = (char)literal.bytes[i];
        if (anyFree && anyExact && isalpha(literal.bytes[i]) && !((literal.caseMask >> i) & 1))
            text += std::string("[") + byte + (char)toupper(byte) + "]";
        else
            text += Printable(std::string(1, byte));
    }
    return text;
}

// The condition's literals in sorted order; {"(none)"} when none is derived.
std::vector<std::string> ConditionTexts(const std::string &expression)
{
    PrefilterCondition condition;
    if (!DerivePrefilterCondition(expression.c_str(), &condition))
        return {"(none)"};
    std::vector<std::string> texts;
    for (u32 i = 0; i < condition.literalCount; i++)
        texts.push_back(LiteralText(condition.literals[i]));
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::vector<std::string> Sorted(std::vector<std::string> texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

// "E (" followed by each digit.
std::vector<std::string> WithDigits(const std::string &prefix)
{
    std::vector<std::string> texts;
    for (char digit = '0'; digit <= '9'; digit++)
        texts.push_back(prefix + digit);
    return texts;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return Sorted(all);
}

// Whether the text contains the literal, by the definition: folded bytes equal, and the
// marked letters exactly as stored.
bool Contains(const std::string &text, const PrefilterLiteral &literal)
{
    auto fold = [](unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte; };
    for (size_t at = 0; at + literal.length <= text.size(); at++)
    {
        bool same = true;
        for (u32 i = 0; i < literal.length && same; i++)
        {
            unsigned char byte = (unsigned char)text[at + i];
            same = (literal.caseMask >> i) & 1 ? byte == literal.bytes[i]
                                                : fold(byte) == fold(literal.bytes[i]);
        }
        if (same)
            return true;
    }
    return false;
}

// An arena of its own for the automata.
struct Arena
{
    u8 *storage;
    MemoryArena arena;
    // The largest automaton takes 1 MiB and a little.
    explicit Arena(u32 size = 2u << 20) : storage((u8 *)malloc(size))
    {
        ArenaInitHeap(&arena, storage, size);
    }
    ~Arena() { free(storage); }
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
};

// The prefilter's answer for one expression on one text.
struct SingleFilter
{
    Arena memory;
    PrefilterCondition condition;
    bool derived;
    Prefilter *prefilter;

    explicit SingleFilter(const std::string &expression) : memory(1280u << 10)
    {
        derived = DerivePrefilterCondition(expression.c_str(), &condition);
        const PrefilterCondition *conditions[1] = {derived ? &condition : nullptr};
        prefilter = BuildPrefilter(&memory.arena, conditions, 1);
    }
    bool MayMatch(const std::string &text) const
    {
        return PrefilterScan(prefilter, text.data(), (u32)text.size()) & 1;
    }
};

// The single bytes an expression of one byte matches, at most `most` of them: the 256
// bytes in a row are searched from one match to the next, which costs a search per member
// rather than one per byte.
std::vector<bool> BytesBoostMatches(const Compiled &compiled, u32 most, u32 *count)
{
    std::vector<bool> members(256);
    *count = 0;
    if (!compiled.ok)
        return members;
    std::string all;
    for (int byte = 0; byte < 256; byte++)
        all += (char)byte;
    const char *at = all.data();
    const char *end = at + all.size();
    boost::match_results<const char *> match;
    while (*count < most && at < end && boost::regex_search(at, end, match, compiled.regex))
    {
        EXPECT_EQ(match[0].length(), 1) << "one byte per match";
        members[(u8)*match[0].first] = true;
        ++*count;
        at = match[0].first + 1;
    }
    return members;
}

// Whether a condition is derived for the expression of one byte; when one is, the
// prefilter must say "may match" for exactly the single bytes that Boost matches.
// *members: how many Boost matches (only up to 17 when nothing is derived).
bool AgreesWithBoostOnEveryByte(const std::string &expression, u32 *members = nullptr)
{
    SingleFilter filter(expression);
    if (!filter.derived && !members)
        return false;
    Compiled compiled = Compile(expression);
    u32 count = 0;
    std::vector<bool> boost = BytesBoostMatches(compiled, filter.derived ? 256 : 17, &count);
    if (members)
        *members = count;
    if (!filter.derived)
        return false;  // \< and the like: not derived, so nothing to agree on
    EXPECT_TRUE(compiled.ok) << Printable(expression);
    for (int byte = 0; byte < 256; byte++)
        EXPECT_EQ(filter.MayMatch(std::string(1, (char)byte)), boost[byte])
            << Printable(expression) << " on byte " << byte;
    return true;
}

// [SECTION] The shipped expressions

TEST(Prefilter, ShippedExpressionsGiveTheConditionsTheirReaderExpects)
{
    std::string file;
    ASSERT_TRUE(ReadDiskFile(std::string(QB_SOURCE_DIR) +
                                 "/Resources/Configuration/RegularExpressions.rgx",
                             &file));
    struct Case
    {
        const char *name;
        std::vector<std::string> literals;
    } cases[] = {
        // A word (any case), or the level letter of ESP-IDF with its clock, Android's
        // "D/", and Zephyr's "<dbg>", which contains the word "dbg" anyway.
        {"Debug", Joined({{"(?i)debug", "(?i)dbg", "(?i)trace", "(?i)verbose", "D/", "V/"},
                          WithDigits("D ("), WithDigits("V (")})},
        {"Info", Joined({{"(?i)inf", "(?i)notice", "I/"}, WithDigits("I (")})},
        {"Warning", Joined({{"(?i)warn", "(?i)wrn", "W/"}, WithDigits("W (")})},
        {"Error", Joined({{"(?i)err", "(?i)fail", "(?i)fault", "E/"}, WithDigits("E (")})},
        {"Panic", Sorted({"(?i)panic", "(?i)oops", "(?i)hard fault", "(?i)hardfault",
                          "(?i)bus fault", "(?i)busfault", "(?i)usage fault", "(?i)usagefault",
                          "(?i)mem manage", "(?i)memmanage", "(?i)guru meditation",
                          "(?i)abort", "(?i)stack overflow", "(?i)stack smashing",
                          "(?i)watchdog", "(?i)wdt"})},
        {"Assert", {"(?i)assert"}},
        // "rst:0x" is rare enough without the digit after it; "reset " comes before either
        // reason; "ets " keeps its case, being outside the (?i: ).
        {"Boot", Sorted({"(?i)boot", "(?i)rst:0x", "(?i)reset ", "(?i)starting kernel",
                         "(?i)power", "ets "})},
        {"Timeout", Sorted({"(?i)timed out", "(?i)timed-out", "(?i)timedout", "(?i)time out",
                            "(?i)time-out", "(?i)timeout"})},
        {"Success", Sorted({"(?i)ok", "(?i)pass", "(?i)success", "(?i)done"})},
        {"HexNumber", Sorted({"(?i)0x0", "(?i)0x1", "(?i)0x2", "(?i)0x3", "(?i)0x4", "(?i)0x5",
                              "(?i)0x6", "(?i)0x7", "(?i)0x8", "(?i)0x9", "(?i)0xa", "(?i)0xb",
                              "(?i)0xc", "(?i)0xd", "(?i)0xe", "(?i)0xf"})},
        // Every address holds a dot; a prompt one of the bytes its alternatives end in.
        {"IPv4", {"."}},
        {"Prompt", Sorted({"#", "$", ">", "/", "@", "~"})},
    };
    for (const Case &c : cases)
    {
        std::string key = std::string("\n") + c.name + ": ";
        size_t at = file.find(key);
        ASSERT_NE(at, std::string::npos) << c.name;
        at += key.size();
        std::string expression = file.substr(at, file.find('\n', at) - at);
        EXPECT_EQ(ConditionTexts(expression), c.literals) << c.name << ": " << expression;
    }
}

// [SECTION] Deriving

TEST(Prefilter, ConditionsOfTrickyConstructs)
{
    struct Case
    {
        const char *expression;
        std::vector<std::string> literals;
    } cases[] = {
        {"ERR", {"ERR"}},
        {"(?i)err", {"(?i)err"}},
        {"[Ee]rror", {"[eE]rror"}},    // only the first letter may change case
        {"colou?r", {"color", "colour"}},
        {"x{3}", {"xxx"}},
        {"x{2,}y", {"xx"}},            // the run ends where the count is open
        {"(?:ab){2}c", {"ababc"}},
        {"a(?=b)c", {"ac"}},           // a lookahead consumes nothing
        {"a(?!x)b", {"ab"}},
        {"(?<=x)ab", {"ab"}},
        {"^ab$", {"ab"}},
        {"\\bab\\B", {"ab"}},
        {"a{0}bc", {"bc"}},            // x{0} matches nothing but the empty text
        {"\\x41\\x{42}\\x{7}", {"AB\\x07"}},
        {"\\x414", {"A4"}},            // two hex digits, then a plain '4'
        {"a\\Q.*+\\Eb", {"a.*+b"}},
        {"\\.\\*\\\\", {".*\\x5c"}},
        // (?i) holds to the end of its group, later alternatives included, and no further.
        {"a(?i)b|C", {"(?i)c", "a[bB]"}},
        {"(a(?i))B", {"aB"}},
        {"(?i)(?:a|(?-i)b)c", {"(?i)ac", "b[cC]"}},
        {"(?i:a(?-i)b)B", {"[aA]bB"}},
        {"(?i)[a-c]x", {"(?i)ax", "(?i)bx", "(?i)cx"}},
        {"[^\\WA-Za-z_]", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        // 100 two-digit literals are too many: the run starts again at the second digit.
        {"\\d\\d:", {"0:", "1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:", "9:"}},
        {"a.b", {"a"}},                // either side; of equal chances the first
        {"(?:x|[^\\w\\W])yz", {"xyz"}},  // an empty class matches nothing
        {"\\xe9t\\xc3\\xa9", {"\\xe9t\\xc3\\xa9"}},
        {"\xe9t\xc3\xa9", {"\\xe9t\\xc3\\xa9"}},
        {"(?i)\xc3\x89", {"\\xc3\\x89"}},  // nothing above 127 folds
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConditionTexts(c.expression), Sorted(c.literals)) << c.expression;
}

// A run of the longest literal, then pieces that match only the empty text: the run stays
// the condition, its case bits whole (the last letter's bit is the mask's top bit).
TEST(Prefilter, AFullLengthRunFollowedByEmptyPieces)
{
    const std::string run = std::string(PrefilterMaxLiteralLength - 1, 'A') + "b";
    for (const char *empty : {"()", "(?:)", "(|)", "(?:()){3}", "()()"})
    {
        std::string expression = run + empty;
        PrefilterCondition condition;
        ASSERT_TRUE(DerivePrefilterCondition(expression.c_str(), &condition)) << expression;
        ASSERT_EQ(condition.literalCount, 1u) << expression;
        const PrefilterLiteral &literal = condition.literals[0];
        EXPECT_EQ(std::string((const char *)literal.bytes, literal.length), run) << expression;
        EXPECT_EQ(literal.caseMask, 0xFFFFFFFFu) << expression;
    }
}

// Lines that Boost matches and an earlier prefilter ruled out.
TEST(Prefilter, MatchesOnceFilteredOutStayCandidates)
{
    struct Case
    {
        const char *expression;
        std::string line;
    } cases[] = {
        // [\D\W] holds what is neither a digit nor a word byte, so [^\D\W] is \w.
        {"[^\\D\\W]", "a"},
        {"k|[^\\W\\S]", "a"},
        {"E|[^\\D\\S]", "0"},
        {"(([^\\D\\S]))|E", "\x0b"},
        {"[\\D\\W]5", " 5"},
        {"[^\\S\\W]x", " x"},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE(BoostMatches(Compile(c.expression), c.line)) << c.expression;
        EXPECT_TRUE(SingleFilter(c.expression).MayMatch(c.line))
            << c.expression << " on " << Printable(c.line);
    }
}

TEST(Prefilter, ConstructsOutsideTheDeriverAlwaysRunBoost)
{
    // Each would give a wrong condition if read naively, or matches the empty text.
    const char *const cases[] = {
        "(*ACCEPT)ab",         // matches at once, consuming nothing
        "\\Qab\\E*",           // Boost repeats only the b
        "\\Qab",               // quoted to the end
        "ab\\Ecd",
        "(?x) a b",            // blanks are not text
        "(?#note)ab",
        "(a)\\1",
        "(?<name>ab)",
        "(?|ab|cd)",
        "(?(1)ab|cd)",
        "\\0101",
        "\\cAab",
        "\\p{L}ab",
        "[[:alpha:]]ab",
        "\\hab",
        "\\vab",
        "ab\\K",
        "\\x4g",               // one hex digit
        "\\x{100}",
        "\\<ab",
        "a{,2}",
        "a{x}",
        "{2}a",
        "a**",
        "(?=a)*ab",            // a repeated assertion
        "[]ab]",
        "[a-c-e]",
        "(?i)[Z-a]",
        "[\\x7f-\\x81]",
        "a\x01"
        "b",                   // a raw control byte
        "abc(",
        "abc)",
        ".*",
        "a|",
        "|a",
        "a?",
        "a*",
        "a{0,3}",
        "()",
        "^$",
        "\\b",
        "[^\\w\\W]",           // no literal: never matches, left to Boost
    };
    for (const char *expression : cases)
        EXPECT_EQ(ConditionTexts(expression), std::vector<std::string>{"(none)"}) << expression;
}

// [SECTION] Folding and classes, byte by byte

TEST(Prefilter, FoldingClassesAndEscapesAgreeWithBoostOnEveryByte)
{
    std::vector<std::string> atoms = {
        "\\d", "\\s", "[\\d]", "[\\s]", "(?i)[\\s]", "[^\\WA-Za-z_]", "[^\\S\\n ]",
        "(?i)[^\\W\\d_g-z]", "[a-f]", "(?i)[a-f]", "(?i)[A-F]", "[A-Fa-f0-9]", "[\\x00-\\x08]",
        "[!-/]", "(?i)[!-/]", "[\\x41-\\x43]", "(?i)[\\x41-\\x43]", "[-a]", "[a-]", "[^-a]",
        "[\\]]", "[\\\\]", "[\\-]", "[\\^x]", "[\\n\\r\\t\\f\\e\\a]", "[\\x80\\xff]",
        "[\xe9\xc9]", "(?i)[\xe9]", "a", "A", "(?i)a", "(?i)Z", "[aA]", "[Ee]", "(?i)[eE]",
        "\\n", "\\r", "\\t", "\\f", "\\e", "\\a", "\\x{41}", "\\x{7}", "]", "}",
    };
    for (int byte = 0; byte < 256; byte++)
    {
        char hex[16];
        snprintf(hex, sizeof(hex), "\\x%02x", byte);
        atoms.push_back(hex);
        atoms.push_back(std::string("(?i)") + hex);
        snprintf(hex, sizeof(hex), "\\x{%x}", byte);
        if (byte < 0x80)
            atoms.push_back(hex);  // Boost refuses braced values above 127
        std::string raw(1, (char)byte);
        if (byte >= 0x80 || isalnum(byte))
        {
            atoms.push_back(raw);
            atoms.push_back("(?i)" + raw);
        }
        if (ispunct(byte) || byte == ' ')
            atoms.push_back("\\" + raw);
    }
    size_t derived = 0;
    for (const std::string &atom : atoms)
        derived += AgreesWithBoostOnEveryByte(atom);
    EXPECT_GT(derived, atoms.size() * 9 / 10) << "most atoms are understood";
}

// Boost joins every negated escape of a bracket into one mask: a byte is a member when it
// is in none of their classes. Every set of escapes, negated or not, alone and with a
// range or a byte, with and without ^ and (?i).
TEST(Prefilter, ClassesOfSeveralEscapesAgreeWithBoostOnEveryByte)
{
    const char *const escapes[] = {"\\d", "\\D", "\\s", "\\S", "\\w", "\\W"};
    const char *const others[] = {"", "a-f", "A-Z", "_", "Z", "5", " ", "\\n", "\\x85"};
    size_t classes = 0;  // of few members
    size_t derived = 0;
    for (u32 subset = 1; subset < 64; subset++)
    {
        std::string items;
        for (u32 e = 0; e < 6; e++)
            if (subset & (1u << e))
                items += escapes[e];
        for (u32 o = 0; o < sizeof(others) / sizeof(others[0]); o++)
        {
            // The other item first and last by turns: Boost's answer ignores the order.
            std::string body = (subset + o) % 2 ? others[o] + items : items + others[o];
            for (const char *flags : {"", "(?i)"})
            {
                for (const char *open : {"[", "[^"})
                {
                    // A class of a few members gives a condition; a large one gives none,
                    // and so does an empty one (which Boost is left to find matches nothing).
                    std::string expression = std::string(flags) + open + body + "]";
                    u32 members = 0;
                    bool isDerived = AgreesWithBoostOnEveryByte(expression, &members);
                    bool small = members > 0 && members <= 16;
                    EXPECT_TRUE(isDerived || !small) << Printable(expression);
                    classes += small;
                    derived += isDerived;
                }
            }
        }
    }
    EXPECT_GE(derived, classes);
    EXPECT_GT(classes, 100u) << "many of them are small enough to be derived";
}

// [SECTION] Differential

// Random expressions over what the deriver understands and what it does not, and the
// texts they are made of, for lines that hit and nearly hit them.
struct ExpressionMaker
{
    Random *random;
    std::vector<std::string> fragments;

    std::string Literal()
    {
        static const char *const plain[] = {"a", "b", "e", "E", "r", "R", "x", "Z", "0", "1",
                                            "9", " ", ":", ",", "-", "_", "/", "<", ">", "=",
                                            "!", "@", "#", "%", "&", "~", "'", "\"", "]", "}",
                                            "\t", "\xe9", "\xff", "\xc3\xa9"};
        static const char *const escaped[][2] = {
            {"\\.", "."}, {"\\(", "("}, {"\\)", ")"}, {"\\[", "["}, {"\\*", "*"},
            {"\\+", "+"}, {"\\?", "?"}, {"\\{", "{"}, {"\\|", "|"}, {"\\$", "$"},
            {"\\^", "^"}, {"\\\\", "\\"}, {"\\-", "-"}, {"\\t", "\t"}, {"\\n", "\n"},
            {"\\r", "\r"}, {"\\e", "\x1b"}, {"\\x41", "A"}, {"\\x7f", "\x7f"},
            {"\\x{42}", "B"}, {"\\xe9", "\xe9"}, {"\\x00", ""}};  // "": the zero byte
        std::string expression;
        std::string text;
        u32 count = 1 + random->Below(4);
        for (u32 i = 0; i < count; i++)
        {
            if (random->Chance(75))
            {
                const char *byte = random->Pick(plain);
                expression += byte;
                text += byte;
            }
            else
            {
                const auto &pair = escaped[random->Below(sizeof(escaped) / sizeof(escaped[0]))];
                expression += pair[0];
                text += pair[1][0] ? std::string(pair[1]) : std::string(1, '\0');
            }
        }
        fragments.push_back(text);
        return expression;
    }

    std::string Class()
    {
        static const char *const fixed[] = {
            "[abc]", "[^abc]", "[a-f]", "[A-F0-9]", "[\\d;]", "[\\s]", "[^\\s]", "[\\w.-]",
            "[-a]", "[a-]", "[\\]x]", "[\\x00-\\x1f]", "[\\x80\\xff]", "[eE]", "[^\\W\\d_]",
            "[DV]", "[$#>]", "[/~]", "[- ]", "[0-9a-f]", "[^\\WA-Za-z_]", "[\\r\\n]"};
        if (random->Chance(60))
            return random->Pick(fixed);
        static const char *const items[] = {"a", "Z", "0", "-", "\\d", "\\s", "\\W", "a-c",
                                            "X-Z", "0-3", "!-/", "\\x41-\\x44", "\\]", ".",
                                            "\xe9", "[", "\\b", "[:digit:]", "a-\\d", "\\D",
                                            "\\S", "\\w", "\\x0b", " "};
        // Boost joins the negated escapes of a bracket into one mask: several of them, the
        // pair whose classes are small (\D\S) most often, among ranges and bytes.
        static const char *const negatedEscapes[] = {"\\D", "\\S", "\\W", "\\D\\S", "\\S\\D"};
        std::string expression = random->Chance(30) ? "[^" : "[";
        u32 count = 1 + random->Below(3);
        bool severalNegated = random->Chance(40);
        u32 negatedAt = severalNegated ? random->Below(count + 1) : count + 1;
        for (u32 i = 0; i <= count; i++)
        {
            if (i == negatedAt)
                expression += std::string(random->Pick(negatedEscapes)) + random->Pick(negatedEscapes);
            if (i < count)
                expression += random->Pick(items);
        }
        return expression + "]";
    }

    // *repeatable: false for what Boost repeats in its own way or not at all (assertions,
    // inline flags, quoted text), which then gets a quantifier only now and then.
    std::string Atom(u32 depth, bool *repeatable)
    {
        *repeatable = true;
        static const char *const simple[] = {"\\d", "\\D", "\\s", "\\S", "\\w", "\\W", "."};
        static const char *const assertions[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z",
                                                 "\\G"};
        static const char *const flags[] = {"(?i)", "(?-i)", "(?s)", "(?m)", "(?im)", "(?-)"};
        static const char *const unsupported[] = {
            "\\1", "(?<n>ab)", "(?x) a b", "\\0101", "\\cA", "\\p{L}", "[[:alpha:]]", "\\h",
            "\\v", "\\K", "(?#c)", "a{,2}", "{", "}", "(?|a|b)", "\\x4", "\\<", "\\>",
            "(*ACCEPT)", "(*FAIL)", "\\E", "\\Qab", "\x01", "\\N", "\\R", "\\X", "\\C",
            "(?(1)a|b)", "\\g1", "\\k<n>", "(?R)", "[a-c-e]", "[]a]", "(?=a)*", "\\Qa.\\E+",
            "a++(?#c)b", "(?>(*ACCEPT)|b){2}"};
        u32 kind = random->Below(100);
        if (kind < 35)
            return Literal();
        if (kind < 50)
            return Class();
        if (kind < 57)
            return random->Pick(simple);
        *repeatable = false;
        if (kind < 64)
            return random->Pick(assertions);
        if (kind < 70)
            return random->Pick(flags);
        if (kind < 77)
        {
            // Nothing quoted adds nothing: a quantifier after it repeats what came before.
            if (random->Chance(30))
            {
                *repeatable = true;
                return "\\Q\\E";
            }
            std::string quoted = "\\Q" + std::string(random->Chance(50) ? "a.*" : "(x|y)") + "\\E";
            fragments.push_back(quoted.substr(2, quoted.size() - 4));
            return quoted;
        }
        if (kind < 79)
            return random->Pick(unsupported);
        *repeatable = true;
        if (depth >= 3)
            return Literal();
        static const char *const opens[] = {"(", "(?:", "(?i:", "(?-i:", "(?>", "(?=", "(?!",
                                            "(?<=", "(?<!", "(?i-s:"};
        const char *open = random->Pick(opens);
        *repeatable = strncmp(open, "(?=", 3) && strncmp(open, "(?!", 3) && strncmp(open, "(?<", 3);
        // Boost wants lookbehinds of fixed length: keep them to a literal.
        std::string inner = strncmp(open, "(?<", 3) == 0 ? Literal() : Alternation(depth + 1);
        return open + inner + ")";
    }

    std::string Piece(u32 depth)
    {
        static const char *const quantifiers[] = {"?", "*", "+", "{2}", "{1,3}", "{0,2}", "{0}",
                                                  "{2,}", "??", "*?", "++", "{1,2}?", "{3}+",
                                                  "{0,1}", "{1}"};
        bool repeatable = true;
        std::string atom = Atom(depth, &repeatable);
        if (random->Chance(repeatable ? 25 : 3))
        {
            atom += random->Pick(quantifiers);
            // Empty quotes after a quantifier, and perhaps another quantifier: after a
            // possessive one Boost crashes or hangs on that unless it is refused.
            if (random->Chance(8))
                atom += "\\Q\\E" + std::string(random->Chance(60) ? random->Pick(quantifiers) : "");
        }
        return atom;
    }

    std::string Alternation(u32 depth)
    {
        std::string expression;
        u32 branches = random->Chance(60) ? 1 : 2 + random->Below(2);
        for (u32 b = 0; b < branches; b++)
        {
            if (b)
                expression += "|";
            u32 pieces = random->Chance(5) ? 0 : 1 + random->Below(depth ? 3 : 5);
            for (u32 p = 0; p < pieces; p++)
                expression += Piece(depth);
        }
        return expression;
    }
};

// A line around the fragments: as they are, in another case, one byte changed or cut
// short, among random bytes (carriage returns, control bytes, bytes above 127) and runs.
std::string MakeLine(Random *random, const std::vector<std::string> &fragments)
{
    static const char pool[] = "abcdeERXZ019 :-_/.()[]{}*+?|$^\\\r\t\x01\x05\x1b\x7f\x80\xc3\xa9\xe9\xff";
    std::string line;
    u32 parts = random->Below(6);
    for (u32 p = 0; p < parts; p++)
    {
        u32 kind = random->Below(10);
        if (kind < 5 && !fragments.empty())
        {
            std::string fragment = fragments[random->Below((u32)fragments.size())];
            if (random->Chance(30))
                for (char &byte : fragment)
                    byte = random->Chance(50) ? (char)toupper((unsigned char)byte)
                                              : (char)tolower((unsigned char)byte);
            if (random->Chance(20) && !fragment.empty())
                fragment[random->Below((u32)fragment.size())] ^= (char)(1 << random->Below(8));
            if (random->Chance(15) && fragment.size() > 1)
                fragment.resize(fragment.size() - 1);
            line += fragment;
        }
        else if (kind < 8)
        {
            u32 count = 1 + random->Below(6);
            for (u32 i = 0; i < count; i++)
                line += random->Chance(5) ? '\0' : pool[random->Below(sizeof(pool) - 1)];
        }
        else
            line += std::string(1 + random->Below(40), pool[random->Below(sizeof(pool) - 1)]);
    }
    if (random->Chance(30))
        line += '\r';
    return line;
}

u32 EnvironmentNumber(const char *name, u32 fallback)
{
    const char *value = getenv(name);
    return value && *value ? (u32)strtoul(value, nullptr, 10) : fallback;
}

// Expressions go in batches of seven, like the receive loop's tests, through one automaton.
// Every line: the batch's scan, each test alone, and the literals looked for one by one
// must agree, and a clear bit must never hide a Boost match.
TEST(Prefilter, DifferentialAgainstBoost)
{
    const u32 expressionCount = EnvironmentNumber("QB_DIFFERENTIAL_EXPRESSIONS", 1400);
    Random random = {EnvironmentNumber("QB_DIFFERENTIAL_SEED", 20240409) * 2654435761ull + 1};
    const u32 linesPerExpression = 40;

    std::vector<std::string> shipped;
    {
        std::string file;
        ASSERT_TRUE(ReadDiskFile(std::string(QB_SOURCE_DIR) +
                                     "/Resources/Configuration/RegularExpressions.rgx",
                                 &file));
        size_t at = 0;
        while (at < file.size())
        {
            size_t end = file.find('\n', at);
            if (end == std::string::npos)
                end = file.size();
            std::string line = file.substr(at, end - at);
            size_t colon = line.find(": ");
            if (!line.empty() && line[0] != '#' && colon != std::string::npos)
                shipped.push_back(line.substr(colon + 2));
            at = end + 1;
        }
    }
    static const char *const logLines[] = {
        "E (1234) flash: write failed", "\x1b[0;31mE (12:34:56.789) wifi: err\x1b[0m",
        "I/ActivityManager: start", "<err> main: fault", "D (55) sensor: sample",
        "*** Booting Zephyr OS build v3.5", "ets Jun  8 2016 00:22:57", "rst:0x1 (POWERON)",
        "Guru Meditation Error: Core 0 panic'ed", "HardFault_Handler", "uart:~$ ",
        "user@host:~$ ls", "/ # ", "=> ", ">>> ", "assertion failed", "timed out", "OK",
        "W (77) power: brown-out", "192.168.1.10", "0x1F"};

    u32 pairs = 0;
    u32 searched = 0;
    u32 boostMatches = 0;
    u32 derivedCount = 0;
    for (u32 first = 0; first < expressionCount + (u32)shipped.size(); first += 7)
    {
        ExpressionMaker maker = {&random, {}};
        for (const char *line : logLines)
            maker.fragments.push_back(line);
        std::vector<std::string> expressions;
        for (u32 i = first; i < first + 7; i++)
            expressions.push_back(i < shipped.size() ? shipped[i] : maker.Alternation(0));

        Arena memory;
        PrefilterCondition conditions[7];
        const PrefilterCondition *chosen[7];
        std::vector<Compiled> compiled;
        std::vector<SingleFilter *> singles;
        for (u32 t = 0; t < 7; t++)
        {
            chosen[t] = DerivePrefilterCondition(expressions[t].c_str(), &conditions[t])
                            ? &conditions[t] : nullptr;
            derivedCount += chosen[t] != nullptr;

            for (u32 k = 0; chosen[t] && k < conditions[t].literalCount; k++)
            {
                const PrefilterLiteral &literal = conditions[t].literals[k];
                maker.fragments.push_back(std::string((const char *)literal.bytes, literal.length));
            }
            compiled.push_back(Compile(expressions[t]));
            singles.push_back(new SingleFilter(expressions[t]));
        }
        Prefilter *batch = BuildPrefilter(&memory.arena, chosen, 7);

        for (u32 l = 0; l < linesPerExpression * 7 / 2; l++)
        {
            std::string line = MakeLine(&random, maker.fragments);
            u32 candidates = PrefilterScan(batch, line.data(), (u32)line.size());
            for (u32 t = 0; t < 7; t++)
            {
                bool candidate = (candidates >> t) & 1;
                bool contains = !chosen[t];
                for (u32 k = 0; chosen[t] && k < conditions[t].literalCount && !contains; k++)
                    contains = Contains(line, conditions[t].literals[k]);
                bool matches = BoostMatches(compiled[t], line);
                pairs++;
                searched += candidate;
                boostMatches += matches;
                ASSERT_EQ(candidate, contains)
                    << "the scan finds exactly the literals; " << Printable(expressions[t])
                    << " on " << Printable(line);
                ASSERT_EQ(singles[t]->MayMatch(line), candidate)
                    << "alone as in the batch; " << Printable(expressions[t]) << " on "
                    << Printable(line);
                ASSERT_TRUE(candidate || !matches)
                    << "a match filtered out: " << Printable(expressions[t]) << " on "
                    << Printable(line) << ", condition "
                    << ::testing::PrintToString(ConditionTexts(expressions[t]));
            }
        }
        for (SingleFilter *single : singles)
            delete single;
    }
    // The run means something only if it derived often, matched often and filtered often.
    EXPECT_GT(derivedCount, expressionCount / 3);
    EXPECT_GT(boostMatches, pairs / 20);
    EXPECT_LT(searched, pairs * 9 / 10);
    printf("%u pairs, %u conditions derived, %u Boost matches, %u searches left\n", pairs,
           derivedCount, boostMatches, searched);
}

// [SECTION] The automaton

TEST(Prefilter, AutomatonFindsOverlappingLiteralsOfSeveralTestsWithTheirCase)
{
    // Test 0 wants "E (" exactly, test 1 "e (" in any case, tests 2 and 3 "she" and "hers"
    // (one ends inside the other), test 4 has no condition.
    Arena memory;
    const char *const expressions[4] = {"E \\(", "(?i)e \\(", "she", "hers"};
    PrefilterCondition conditions[4];
    const PrefilterCondition *chosen[5] = {};
    for (u32 i = 0; i < 4; i++)
    {
        ASSERT_TRUE(DerivePrefilterCondition(expressions[i], &conditions[i]));
        chosen[i] = &conditions[i];
    }
    u32 usedBefore = memory.arena.used;
    Prefilter *prefilter = BuildPrefilter(&memory.arena, chosen, 5);
    ASSERT_NE(prefilter, nullptr);
    struct Case
    {
        std::string text;
        u32 candidates;  // the five bits
    } cases[] = {
        {"", 0x10},        {"E (1)", 0x13},      {"e (1)", 0x12},     {"value (3)", 0x12},
        {"ushers", 0x1C},  {"sHe", 0x10},        {"xE(", 0x10},       {"E", 0x10},
        {"hers E (", 0x1B}, {"e (E (", 0x13},    {std::string("\0E (", 4), 0x13},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrefilterScan(prefilter, c.text.data(), (u32)c.text.size()) & 0x1F, c.candidates)
            << Printable(c.text);
    EXPECT_EQ(PrefilterScan(nullptr, "x", 1), 0xFFFFFFFFu) << "no automaton: all may match";
    FreePrefilter(&memory.arena, prefilter);
    EXPECT_EQ(memory.arena.used, usedBefore) << "one block, given back whole";
}

TEST(Prefilter, AnAutomatonTooLargeLeavesItsLargestTestsWithoutACondition)
{
    // Seven conditions of 64 literals of 32 down to 20 random bytes: over 12,000 states
    // of 60 classes, far over the table's budget.
    Random random = {99};
    std::vector<PrefilterCondition> conditions(7);
    const PrefilterCondition *chosen[7];
    for (u32 t = 0; t < 7; t++)
    {
        conditions[t].literalCount = PrefilterMaxLiterals;
        for (PrefilterLiteral &literal : conditions[t].literals)
        {
            literal.caseMask = 0;
            literal.length = (u8)(PrefilterMaxLiteralLength - 2 * t);
            for (u8 &byte : literal.bytes)
                byte = (u8)('!' + random.Below(60));
            for (u32 k = 0; k < literal.length; k++)
                literal.bytes[k] = (u8)tolower(literal.bytes[k]);
        }
        chosen[t] = &conditions[t];
    }
    Arena memory;
    Prefilter *prefilter = BuildPrefilter(&memory.arena, chosen, 7);
    ASSERT_NE(prefilter, nullptr);
    u32 kept = prefilter->conditionMask;
    EXPECT_NE(kept, 0u);
    EXPECT_NE(kept, 0x7Fu);
    EXPECT_TRUE(kept & 0x40) << "the shortest literals stay";
    for (u32 l = 0; l < 300; l++)
    {
        u32 t = random.Below(7);
        const PrefilterLiteral &literal = conditions[t].literals[random.Below(PrefilterMaxLiterals)];
        std::string line = "x" + std::string((const char *)literal.bytes, literal.length) + "y";
        if (l % 2)
            line[1 + random.Below(literal.length)] = '\x01';  // a near miss
        u32 candidates = PrefilterScan(prefilter, line.data(), (u32)line.size());
        for (u32 i = 0; i < 7; i++)
        {
            bool contains = false;
            for (u32 k = 0; k < conditions[i].literalCount && !contains; k++)
                contains = Contains(line, conditions[i].literals[k]);
            EXPECT_EQ((candidates >> i) & 1, (kept >> i) & 1 ? (u32)contains : 1u) << i;
        }
    }
}

TEST(Prefilter, NoConditionsOrNoRoomGiveNoAutomaton)
{
    Arena memory;
    const PrefilterCondition *none[2] = {nullptr, nullptr};
    EXPECT_EQ(BuildPrefilter(&memory.arena, none, 2), nullptr);

    PrefilterCondition condition;
    ASSERT_TRUE(DerivePrefilterCondition("abc", &condition));
    const PrefilterCondition *one[1] = {&condition};
    std::vector<u8> tiny(256);
    MemoryArena small;
    ArenaInitHeap(&small, tiny.data(), (u32)tiny.size());
    u32 usedBefore = small.used;
    EXPECT_EQ(BuildPrefilter(&small, one, 1), nullptr);
    EXPECT_EQ(small.used, usedBefore);
}

}  // namespace
