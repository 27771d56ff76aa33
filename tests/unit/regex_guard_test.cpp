// What the expression list refuses and how its searches end, held to plain Boost's
// answers: every expected answer a row states is also asked of Boost itself, so a table
// cannot drift from the Boost it is built against. Rows that differ between Boost.Regex
// 1.74 (generation 4) and 1.76 and later (generation 5) say so.
#include <stdio.h>

#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "console/regex_guard.h"
#include "console/regex_list.h"
#include "support/leak_scope.h"
#include "support/random.h"
#include "unit/console_fixture.h"

namespace {

const bool Generation4 = QB_BOOST_REGEX_GENERATION == 4;

// Plain Boost's answer: its regex_search, watched so that a search it never ends stops
// past four of its allowances (Unending) instead of holding the test up.
enum BoostAnswer
{
    BoostNoMatch,
    BoostMatch,
    BoostGivesUp,   // its own allowance ended the search
    BoostUnending,  // still going past four allowances
    BoostRefuses    // does not compile
};

const char *const BoostAnswerNames[] = {"no match", "match", "gives up", "never ends",
                                        "does not compile"};

BoostAnswer AskBoost(const boost::regex &compiled, const std::string &line, double *steps = 0)
{
    RegexWatch watch = {4, 0, 0, 0};
    BoostAnswer answer;
    try
    {
        answer = WatchedRegexSearch(compiled, &watch, line.data(), (u32)line.size())
                     ? BoostMatch : BoostNoMatch;
    }
    catch (const std::runtime_error &)
    {
        answer = watch.gaveUp ? BoostUnending : BoostGivesUp;
    }
    if (steps)
        *steps = watch.mostSteps;
    return answer;
}

BoostAnswer AskBoost(const char *expression, const std::string &line, double *steps = 0)
{
    try
    {
        const boost::regex compiled(expression);
        return AskBoost(compiled, line, steps);
    }
    catch (const std::exception &)
    {
        return BoostRefuses;
    }
}

std::string Shown(const std::string &text)
{
    if (text.size() > 40)
        return Shown(text.substr(0, 20)) + "... (" + std::to_string(text.size()) + " bytes)";
    std::string out;
    for (unsigned char byte : text)
    {
        char escaped[8];
        snprintf(escaped, sizeof(escaped), byte >= 32 && byte < 127 ? "%c" : "\\x%02x", byte);
        out += escaped;
    }
    return out;
}

class RegexGuardTest : public ConsoleTest
{
protected:
    size_t CountDebugLinesStartingWith(const std::string &prefix)
    {
        size_t count = 0;
        for (const std::string &line : host.debugLines)
            count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
};

std::string Repeat(size_t length, char byte) { return std::string(length, byte); }

// [SECTION] What people write

// Skip-and-fail in both spellings, (*ACCEPT) after an atomic group or a possessive repeat,
// a dead alternative beside a live one, and a match Boost reaches a little past its
// allowance: searched, each with Boost's own answer.
TEST_F(RegexGuardTest, IdiomsKeepBoostsAnswer)
{
    const std::string late = Repeat(1740, 'a') + "d" + Repeat(1500, 'a') + "c";
    const struct
    {
        const char *expression;
        std::string line;
        bool matches;
    } cases[] = {
        {"\"[^\"]*\"(*SKIP)(?!)|\\d+", "say \"12 here\" then 42", true},
        {"\"[^\"]*\"(*SKIP)(?!)|\\d+", "say \"12 here\"", false},
        {"\"[^\"]*\"(*SKIP)(*F)|\\d+", "say \"12 here\" then 42", true},
        {"\"[^\"]*\"(*SKIP)(*F)|\\d+", "say \"12 here\"", false},
        {"\\[[^\\]]*\\](*SKIP)(?!)|ERROR", "[x] ERROR", true},
        {"\\[[^\\]]*\\](*SKIP)(?!)|ERROR", "[ERROR] ok", false},
        {"DEBUG.*(*SKIP)(?!)|ERROR", "ERROR after DEBUG", true},
        {"DEBUG.*(*SKIP)(?!)|ERROR", "DEBUG 1 ERROR", false},
        {"\\([^)]*\\)(*SKIP)(?!)|0x[0-9a-f]+", "(0x12) at 0xff", true},
        {"\\([^)]*\\)(*SKIP)(?!)|0x[0-9a-f]+", "(0x12) only", false},
        {"(?>\\d+)(*ACCEPT)", "id 123", true},
        {"(?>\\d+)(*ACCEPT)", "no digits", false},
        {"\\d++(*ACCEPT)", "id 123", true},
        {"ERROR\\d*+(*ACCEPT)", "ERROR42", true},
        {"ERROR\\d*+(*ACCEPT)", "WARN 42", false},
        {"x|(a*)*(?!)", "xaaaa", true},
        {"x|(a*)*(?!)", "aaaa", false},
        {"(a*)*(?!)|x", "a b x", true},
        {"x|(?!)", "x", true},
        {"(?!x)(?:a|b)*c", late, true},
        {"(?!x)(?:a|b)*c", "xc", true},
        {"(?!x)(?:a|b)*c", "x", false},
    };
    for (const auto &c : cases)
    {
        host.debugLines.clear();
        EXPECT_FALSE(RegexIsRefused(c.expression)) << c.expression;
        EXPECT_EQ(AskBoost(c.expression, c.line), c.matches ? BoostMatch : BoostNoMatch)
            << c.expression << " on " << Shown(c.line);
        EXPECT_EQ(RegexMatches(c.expression, c.line.data(), (u32)c.line.size()), (b32)c.matches)
            << c.expression << " on " << Shown(c.line);
        EXPECT_TRUE(host.debugLines.empty()) << c.expression << ": " << host.debugLines[0];
    }
}

// [SECTION] What Boost never ends

// Searches plain Boost never ends, or ends by crashing: refused where the expression can
// match no line, and otherwise ended by the check within its patience (at once where an
// attempt repeats the last), no match and one debug line; the search of a line Boost
// answers keeps Boost's answer.
TEST_F(RegexGuardTest, SearchesBoostNeverEndsAreRefusedOrEndWithinThePatience)
{
    enum Terminal
    {
        MatchesNoLine,  // refused: "no match" is Boost's answer everywhere
        Ends,           // searched, and ended by the check at its patience
        EndsRepeating   // searched, and ended where a (*SKIP) sends Boost round again
    };
    const std::string as = Repeat(300, 'a');
    const struct
    {
        const char *expression;
        std::string line;   // one that Boost never ends
        Terminal terminal;
        const char *answered;  // one that Boost answers (null: none it was tried on), and
        bool matches;          // whether it matches
    } cases[] = {
        {"(a*)*(?!)", Repeat(30, 'a'), MatchesNoLine, "ab", false},
        {"(?:a*)*(?<!)", Repeat(30, 'a'), MatchesNoLine, "b", false},
        {"(*SKIP)(?!)", "ab", MatchesNoLine, "", false},
        {"(*SKIP)a(?!)", Repeat(30, 'a'), MatchesNoLine, "b", false},
        {"(?!(*SKIP))", "ab", MatchesNoLine, "", false},
        {"x|(a*)*(?!)", Repeat(4000, 'a'), Ends, "xa", true},
        {"(a*)*(?<!a)", Repeat(4000, 'a'), Ends, "ab", true},
        {"(*SKIP)(?!b)", "bb", EndsRepeating, "ab", true},
        {"(?!(*SKIP)a)", as, EndsRepeating, "b", true},
        {"x|(*SKIP)(?!)", as, EndsRepeating, "ax", true},
        {"x?(*SKIP)(?!a*)|\\d+", as, EndsRepeating, nullptr, false},  // scans the line each time
        {"(*ACCEPT)++\\Q\\E{2}", "ab", Ends, nullptr, false},
        {"(?:(*ACCEPT)++){2}", "ab", Ends, nullptr, false},
        {"x(?>b|(*ACCEPT)){2}c", "xc", Ends, "xbbc", true},
    };
    for (const auto &c : cases)
    {
        host.debugLines.clear();
        EXPECT_EQ(AskBoost(c.expression, c.line), BoostUnending)
            << c.expression << " on " << Shown(c.line);
        EXPECT_EQ(RegexMatchesNoLine(c.expression), (b32)(c.terminal == MatchesNoLine))
            << c.expression;
        EXPECT_FALSE(RegexMatches(c.expression, c.line.data(), (u32)c.line.size()))
            << c.expression;
        const std::string reported = std::string("Regular expression \"") + c.expression +
                                     "\" matches nothing: ";
        EXPECT_EQ(CountDebugLinesStartingWith(reported + "The complexity"),
                  c.terminal != MatchesNoLine ? 1u : 0u)
            << c.expression;
        EXPECT_EQ(CountDebugLinesStartingWith(reported + "it can match no line"),
                  c.terminal == MatchesNoLine ? 1u : 0u)
            << c.expression;
        if (c.terminal != MatchesNoLine)
        {
            // What the check cost: its patience, a step or so beyond; a repeated attempt,
            // the steps of two attempts.
            const boost::regex compiled(c.expression);
            RegexWatch watch = {RegexPatience, 1, 0, 0};
            EXPECT_THROW(WatchedRegexSearch(compiled, &watch, c.line.data(), (u32)c.line.size()),
                         std::runtime_error);
            EXPECT_TRUE(watch.gaveUp) << c.expression;
            if (c.terminal == Ends)
                EXPECT_NEAR(watch.mostSteps, RegexPatience, 0.001) << c.expression;
            else
                EXPECT_LT(watch.mostSteps, 0.001) << c.expression;
        }
        if (!c.answered)
            continue;
        const std::string answered = c.answered;
        EXPECT_EQ(AskBoost(c.expression, answered), c.matches ? BoostMatch : BoostNoMatch)
            << c.expression << " on " << Shown(answered);
        EXPECT_EQ(RegexMatches(c.expression, answered.data(), (u32)answered.size()),
                  (b32)c.matches)
            << c.expression << " on " << Shown(answered);
    }
}

// Only what can end an attempt without a failing step is searched with the check;
// everything else is Boost's search exactly.
TEST_F(RegexGuardTest, OnlyLookaroundsVerbsConditionsAndRecursionsAreChecked)
{
    const struct
    {
        const char *expression;
        bool checked;
    } cases[] = {
        {"a(?!b)", true},   {"(?<!a)b", true},  {"(*SKIP)a", true}, {"(?(1)a|b)", true},
        {"(a)(?R)?", true}, {"(a)(?1)", true},  {"(a)(?-1)", true}, {"(?<n>a)(?&n)", true},
        {"(?P<n>a)(?P>n)", true},               {"a(?=b)", false},  {"(?<=a)b", false},
        {"(?<n>a)", false}, {"(?P<n>a)\\1", false}, {"(?-i)a", false}, {"(?i:a)|(?>b)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegexNeedsCheckedSearch(c.expression), (b32)c.checked) << c.expression;
}

// [SECTION] What can match no line

// The reader says "no line" only where that is certain: a quantifier that may step over
// what never holds, an (*ACCEPT) before it, a verb that may cut off the way that holds, a
// condition, or quoted text make it "may match". Every row's "no line" is held to Boost.
TEST_F(RegexGuardTest, MatchesNoLineOnlyWhereNoneCan)
{
    const struct
    {
        const char *expression;
        bool noLine;
    } cases[] = {
        {"(?!)", true},           {"(*F)", true},           {"(*FAIL)", true},
        {"a(?!)b", true},         {"(?!a|)", true},         {"(?!a*)", true},
        {"(?<!)", true},          {"(?!)|(*F)", true},      {"(?:(?!))", true},
        {"(?=(?!))", true},       {"(?!(?=))", true},       {"(?>(?!))", true},
        {"(?!\\K)", true},        {"(?!x?)", true},         {"(?!(?:a|))", true},
        {"(?!a{0})", true},       {"(?!a{0,3})", true},     {"(?i)(?!)", true},
        {"(?x) (?! ) ", true},    {"\\Q\\E(?!)", true},     {"(?#c)(?!)", true},
        {"(?!(?!(?!)))", true},   {"(?!(*SKIP))", true},    {"(a|b)(?!)", true},
        {"(?!)+", true},          {"(?!){2}", true},        {"(?!)*?(*F)", true},
        {"(?!(*COMMIT))", true},  {"(?!a|(*ACCEPT))", false},
        {"(?!)?", false},         {"(?!){0}", false},       {"(?!){0,2}x", false},
        {"a(*ACCEPT)(?!)", false}, {"(?!a)", false},        {"(?!\\b)", false},
        {"(?!(*COMMIT)a|)", false}, {"(?(1)(?!))", false},  {"x|(?!)", false},
        {"(?!)|x", false},        {"[(?!)]", false},        {"\\Q(?!)\\E", false},
        {"(?x)#(?!)\n x", false}, {"(?#(?!))", false},      {"(?!(?!))", false},
        {"(?!)\\Q\\E*", false},   {"(?!)(?#c)?", false},    {"(?!(*ACCEPT))", false},
        {"(?:(?!)|(*ACCEPT))x", false}, {"(?=a)(?!a)", false},  // errs towards "may match"
        {"(?!)a*+\\Q\\E{0}", false},  // Boost repeats from the group: (?:(?!)(?>a*)){0}
        {"(?!\\E)", false},            // without \Q, \E is the letter E
        {"(?x)(?!(?i)\\E\\Q\\E(?#c))", false},
    };
    const std::string lines[] = {"", "a", "ab", "x", "xa", "aaaa", "a b x", "(?!)", Repeat(300, 'a')};
    for (const auto &c : cases)
    {
        EXPECT_EQ(RegexMatchesNoLine(c.expression), (b32)c.noLine) << c.expression;
        if (!c.noLine)
            continue;
        for (const std::string &line : lines)
        {
            BoostAnswer answer = AskBoost(c.expression, line);
            EXPECT_TRUE(answer != BoostMatch) << c.expression << " on " << Shown(line);
        }
    }
}

// [SECTION] Possessive repeats

// Boost turns x*+ into an atomic group and looks ahead for a second quantifier, stepping
// over comments; 1.74's look-ahead then stops only at the end, at a quantifier or at a '('
// of no comment. Items that add nothing (\Q\E, comments, blanks and # comments under (?x))
// hide a following quantifier from it, which Boost then puts at the last group it closed:
// harmless where nothing the compiler recorded for the groups still open lies beyond
// that, and a broken compiled form where something does and is used.
TEST_F(RegexGuardTest, RefusalEdgesOfPossessiveRepeats)
{
    enum Boost
    {
        Breaks,         // crashes or never finishes, compiling or searching (on both)
        Broken,         // survives the lines below by luck; refused all the same
        Refuses5,       // 1.74 breaks (or survives by luck); 1.76 and later refuse it
        Hangs4,         // 1.74 never finishes compiling it; 1.76 and later answer
        Misreads,       // finishes, repeating more than was written; Boost's answer stands
        Finishes,
        RefusesItself   // reports an error of its own
    };
    const struct
    {
        const char *expression;
        Boost boost;
    } cases[] = {
        // A '|' read since the last group closed: its jump is written to the wrong state.
        {"a|b*+\\Q\\E{2}", Refuses5},
        {"(a)|b*+\\Q\\E{2}", Refuses5},
        {"(?i)a|b*+\\Q\\E{2}", Refuses5},            // (?i) is a group to Boost
        {"(a)(c|b*+\\Q\\E{2})", Refuses5},
        {"((a)|b*+\\Q\\E{2})", Refuses5},
        {"(a|b*+\\Q\\E*)", Refuses5},
        {"(a)(?(1)c|b*+\\Q\\E{2})", Refuses5},
        {"(?x:(?(R)a)|{{0} +\\Q\\E{0,2})", Refuses5},
        {"(|b*+\\Q\\E{2})", Refuses5},
        {"(()()|]*+\\Q\\E{2})", Refuses5},
        {"(?x)(|b* ?+ \\Q\\E {2})", Refuses5},         // blanks add nothing under (?x)
        {"(?x)(|b*+ #c\f{2})", Refuses5},              // nor does a # comment
        {"(|b*?+\\Q\\E{2})", Refuses5},                // lazy and possessive
        {"(|b{2}+\\Q\\E{ 2 })", Refuses5},
        {"(|b*+\\Q\\E\\Q\\E+)", Refuses5},
        // A group open since: gone back to when it closes, or by a '|' or a quantifier.
        {"(a)(b*+\\Q\\E{2}|c)", Breaks},
        {"(b*+\\Q\\E{2})*", Breaks},
        {"(a)(b*+\\Q\\E{2})+x", Breaks},
        {"(a)(?:b*+\\Q\\E{2}){3}", Breaks},
        {"(a)((b*+\\Q\\E{2}))+", Breaks},
        {"(a)(x(b*+\\Q\\E{2})y|z)", Breaks},
        {"(?(1)b*+\\Q\\E{2})", Breaks},              // a condition read in place is no group
        {"(a)(?(1)b*+\\Q\\E{2})", Breaks},
        {"(a)(?(1)b*+\\Q\\E{2}|c)", Breaks},
        {"(?=b*+\\Q\\E{2})", Breaks},
        {"x(?=b*+\\Q\\E{2})", Broken},               // a lookaround's jump written wrongly
        {"(?>b*+\\Q\\E{2})", Broken},
        {"(a)(?!b*+\\Q\\E{2})", Broken},
        {"(?(DEFINE)(a))(?(1)b*+\\Q\\E{2})", Broken},
        // Nothing recorded beyond the last group closed is used.
        {"(b*+\\Q\\E{2})", Misreads},
        {"(a)(b*+\\Q\\E{2})", Misreads},
        {"(a)((b*+\\Q\\E{2}))", Misreads},
        {"(a)(?:b*+\\Q\\E{2})x", Misreads},
        {"b*+\\Q\\E{2}|a", Misreads},                // the '|' comes after
        {"(a)b*+\\Q\\E{2}|c", Misreads},
        {"((a)b*+\\Q\\E{2}|c)", Misreads},
        {"xb*+\\Q\\E{2}", Misreads},                 // (x(?>b*)){2}
        {"(a)++\\Q\\E{2}", Misreads},                // ((?>(a)+)){2}
        {"x|(a)b*+\\Q\\E{2}", Misreads},             // the last group lies in the alternative
        {"a|(?i)b*+\\Q\\E{2}", Misreads},
        {"(a)(?i)b*+\\Q\\E{2}|c", Misreads},
        {"(a)(?(1)(c)b*+\\Q\\E{2})", Misreads},
        {"a(*ACCEPT)++\\Q\\E{2}", Misreads},
        {"(?x:(|b*+) )", Finishes},
        // 1.74's look-ahead after a comment.
        {"a++(?#c)b", Hangs4},
        {"a*+(?#c) ", Hangs4},
        {"a?+(?#c)(?#d)\\Q\\E", Hangs4},
        {"(?x)a++ (?#c) b", Hangs4},
        {"a++(?#c)", Finishes},
        {"a++(?#c)(b)", Finishes},
        {"(*ACCEPT)a++", Finishes},
        {"(|b*+\\Q\\E)", Finishes},
        {"(|b*+\\Qx\\E{2})", Finishes},              // x is quoted: the {2} repeats it
        {"(|b*+\\E{2})", Finishes},                  // \E alone is the letter E
        {"(|b++ {2})", Finishes},                    // without (?x) a blank is a byte
        {"(?x:a)(|b++ \\Q\\E{2})", Finishes},        // (?x) ends with its group
        {"(?x)(?-x)(|b++ \\Q\\E{2})", Finishes},
        {"(|b++(?x) {2})", Finishes},                // (?x) is a group: {2} repeats it
        {"(|b++(?i){2})", Finishes},
        {"(|b++\\Q\\E\\Qa\\E{2})", Finishes},
        {"(|b+?(?#c)x)", Finishes},                  // lazy, not possessive
        {"(|x\\++(?#c)b)", Finishes},                // \+ is a byte
        {"(|[+]+(?#c)b)", Finishes},
        {"(|\\Qa++(?#\\Eb)", Finishes},
        {"(|a{,2}+\\Q\\E{2})", RefusesItself},       // {,2} is bytes, and then {2} a jump
        {"a++(?#c){2}", RefusesItself},
        {"(?x)a++ {2}", RefusesItself},
        {"a*+*", RefusesItself},
    };
    const std::string lines[] = {"", "ab]E b  bb", "xbbc", Repeat(300, 'b'), Repeat(300, 'a')};
    for (const auto &c : cases)
    {
        const bool refuse = c.boost == Breaks || c.boost == Broken || c.boost == Refuses5 ||
                            (c.boost == Hangs4 && Generation4);
        EXPECT_EQ(RegexIsRefused(c.expression), (b32)refuse) << c.expression;
        if (refuse && !(c.boost == Refuses5 && !Generation4))
            continue;  // Boost would crash the test, or has broken its compiled form
        // What is let through, Boost compiles (or refuses itself) and searches at once.
        const bool refusedByBoost = c.boost == RefusesItself || c.boost == Refuses5;
        for (const std::string &line : lines)
        {
            BoostAnswer answer = AskBoost(c.expression, line);
            EXPECT_TRUE(refusedByBoost ? answer == BoostRefuses
                                       : answer != BoostRefuses && answer != BoostUnending)
                << c.expression << " on " << Shown(line) << ": " << BoostAnswerNames[answer];
        }
    }
}

// Refused at the list: reported once, matching nothing, the others going on.
TEST_F(RegexGuardTest, RefusedEntriesAreReportedOnceAndTheRestGoOn)
{
    host.files["Resources/Configuration/RegularExpressions.rgx"] =
        "Broken: (|b*+\\Q\\E{2})\n"
        "Dead: \"x\"(*SKIP)(?!)\n"
        "Comment: a++(?#c)b\n"
        "Skips: \"[^\"]*\"(*SKIP)(?!)|\\d+\n"
        "Accepts: x(?>b|(*ACCEPT)){2}c\n";
    LoadRegexFile(&state->regexList, "Resources/Configuration/RegularExpressions.rgx",
                  &state->arena);
    auto matches = [&](const char *name, const std::string &line) {
        const char *expression = FindRegex(&state->regexList, name);
        EXPECT_NE(expression, nullptr) << name;
        return expression && RegexMatches(expression, line.data(), (u32)line.size());
    };
    for (int i = 0; i < 3; i++)
    {
        EXPECT_FALSE(matches("Broken", "bb"));
        EXPECT_FALSE(matches("Dead", "\"x\" y"));
        EXPECT_EQ(matches("Comment", "aab"), (b32)!Generation4);
        EXPECT_TRUE(matches("Skips", "\"1\" 2"));
        EXPECT_TRUE(matches("Accepts", "xbbc"));
        EXPECT_FALSE(matches("Accepts", "xc"));  // Boost never ends it: the check does
    }
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Broken\" is refused, it matches "
                                          "nothing: Boost.Regex breaks its compiled form"),
              1u);
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Dead\" is refused, it matches "
                                          "nothing: it can match no line"),
              1u);
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Comment\" is refused"),
              Generation4 ? 1u : 0u);
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Skips\""), 0u);
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Accepts\" gave up on a line of 2 "
                                          "bytes"),
              1u);
    EXPECT_FALSE(RegexMatches("(b*+\\Q\\E{2})*", "b", 1)) << "a text of no entry too";
}

// [SECTION] Generated

// Expressions of lookarounds that never hold, can hold or always do, the verbs, atomic
// groups, quantifiers and alternation, and the idioms built of them; no possessive repeat
// followed by items adding nothing, whose broken forms would crash the test.
struct LookMaker
{
    Random *random;

    std::string Atom(u32 depth)
    {
        static const char *const atoms[] = {"a", "b", "x", ".", "\\d", "[ab]", "^", "$", "\\b",
                                            "\\K", "()", "(a)", "\\1", "\\E", "\\Q\\E",
                                            "\"[^\"]*\"", "a++", "\\d+"};
        static const char *const looks[] = {"(?!)", "(?!a|)", "(?!a*)", "(?<!)", "(?!a)",
                                            "(?<!a)", "(?=)", "(?!(?!))", "(?!\\b)", "(*SKIP)",
                                            "(*PRUNE)", "(*COMMIT)", "(*THEN)", "(*F)",
                                            "(*FAIL)", "(*ACCEPT)", "(?!(*SKIP))", "(?!x?)"};
        static const char *const opens[] = {"(", "(?:", "(?>", "(?=", "(?!", "(?|", "(?(1)",
                                            "(?(?=a)", "(?i:"};
        if (depth < 2 && random->Chance(25))
            return random->Pick(opens) + Alternation(depth + 1) + ")";
        return random->Chance(40) ? random->Pick(looks) : random->Pick(atoms);
    }

    std::string Sequence(u32 depth)
    {
        static const char *const quantifiers[] = {"*", "+", "?", "{2}", "{0,2}", "{0}", "*?",
                                                  "++", "{1,}"};
        std::string text;
        for (u32 pieces = random->Below(4) + 1; pieces > 0; pieces--)
        {
            text += Atom(depth);
            if (random->Chance(30))
                text += random->Pick(quantifiers);
        }
        return text;
    }

    std::string Alternation(u32 depth)
    {
        std::string text = Sequence(depth);
        while (random->Chance(30))
            text += "|" + Sequence(depth);
        return text;
    }
};

// Each generated expression: refused as matching no line only where Boost matches none
// of the lines, and searched otherwise with Boost's answer wherever Boost answers (within
// four of its allowances; what Boost never ends, the check ends, as no match).
TEST_F(RegexGuardTest, GeneratedExpressionsKeepBoostsAnswers)
{
    DroppableCompiles droppable;
    Random random = {20261217};
    LookMaker maker = {&random};
    const std::string lines[] = {"", "a", "b", "ab", "ba", "aab", "x", "xa", "ax", "aaaa",
                                 "say \"12 here\" then 42", "\"a\"b", "a b x", "1a2",
                                 Repeat(64, 'a'), Repeat(63, 'a') + "b", Repeat(200, 'a') + "x"};
    u32 noLine = 0;
    u32 compared = 0;
    u32 matched = 0;
    u32 unending = 0;
    u32 repeating = 0;  // of those, ended at an attempt that repeats the last
    for (u32 n = 0; n < 1500; n++)
    {
        const std::string expression = maker.Alternation(0);
        const char *reason = RegexRefusalReason(expression.c_str());
        ASSERT_TRUE(!reason || RegexMatchesNoLine(expression.c_str()))
            << expression << ": " << reason;
        boost::regex compiled;
        try
        {
            compiled.assign(expression);
        }
        catch (const std::exception &)
        {
            continue;  // Boost refuses it itself
        }
        noLine += reason != 0;
        for (const std::string &line : lines)
        {
            const BoostAnswer boost = AskBoost(compiled, line);
            unending += boost == BoostUnending;
            if (boost == BoostUnending && !reason)
            {
                // Ended by the terminal's patience, or at once at a repeated attempt.
                RegexWatch watch = {RegexPatience, 1, 0, 0};
                ASSERT_THROW(WatchedRegexSearch(compiled, &watch, line.data(), (u32)line.size()),
                             std::runtime_error)
                    << expression << " on " << Shown(line);
                ASSERT_TRUE(watch.gaveUp) << expression << " on " << Shown(line);
                repeating += watch.mostSteps < 1;
            }
            if (reason)
            {
                ASSERT_NE(boost, BoostMatch) << expression << " matches " << Shown(line);
                continue;
            }
            const b32 terminal = RegexMatches(expression.c_str(), line.data(), (u32)line.size());
            if (boost == BoostMatch || boost == BoostNoMatch)
            {
                compared++;
                matched += boost == BoostMatch;
                ASSERT_EQ(terminal, (b32)(boost == BoostMatch))
                    << expression << " on " << Shown(line);
            }
            else
                ASSERT_FALSE(terminal) << expression << " on " << Shown(line);
        }
    }
    printf("%u refused as matching no line, %u answers compared (%u matches), %u searches "
           "Boost never ends (%u of them ended at a repeated attempt)\n",
           noLine, compared, matched, unending, repeating);
    EXPECT_GT(noLine, 100u);
    EXPECT_GT(unending, 50u);
    EXPECT_GT(repeating, 10u);
    EXPECT_GT(matched, compared / 5);
    EXPECT_LT(matched, compared * 4 / 5);
}

}  // namespace
