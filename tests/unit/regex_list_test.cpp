/*
 * Tests the list of named regular expressions that the console loads from an .rgx file. It covers
 * the line format and its fault reports, exact lookup, arena ownership, compiling on first use and
 * dropping compiled forms, guarded matching checked against plain Boost, the cached prefilter, and
 * the shipped file. The fixture goes through the console state: Load puts text into the fake
 * host's file table and calls LoadRegexFile. Entries walks the loaded list, and Matches looks a
 * name up and then matches. Tests that load again first call FreeRegexList, so each load starts
 * from an empty list.
 */
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "console/regex_guard.h"
#include "console/regex_list.h"
#include "support/leak_scope.h"
#include "unit/console_fixture.h"

namespace {

// Key under which Load stores the file in the fake host, and the path that the expected status and
// debug texts quote.
const char *RgxPath = "Resources/Configuration/RegularExpressions.rgx";

class RegexListTest : public ConsoleTest
{
protected:
    RegexList *list() { return &state->regexList; }

    // LoadRegexFile reads through the host by path, so the contents must be stored under RgxPath
    // first; the std::string lets contents hold zero bytes.
    void Load(const std::string &contents)
    {
        host.files[RgxPath] = contents;
        LoadRegexFile(list(), RgxPath, &state->arena);
    }

    // Gives (name, expression) pairs in list order; FileRules expects that order to be the order
    // of the file.
    std::vector<std::pair<std::string, std::string>> Entries()
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (RegexEntry *entry = (RegexEntry *)list()->list.first; entry;
             entry = (RegexEntry *)entry->node.next)
            entries.push_back({entry->name, entry->expression});
        return entries;
    }

    // A missing name fails the check but returns false; the && keeps a null expression away from
    // RegexMatches. The explicit length lets zero bytes in text count.
    b32 Matches(const char *name, const std::string &text)
    {
        const char *expression = FindRegex(list(), name);
        EXPECT_NE(expression, nullptr) << name;
        return expression && RegexMatches(expression, text.data(), (u32)text.size());
    }

    // compare(0, n, prefix) takes at most the line's own length, so a line shorter than the prefix
    // never counts.
    size_t CountDebugLinesStartingWith(const std::string &prefix)
    {
        size_t count = 0;
        for (const std::string &line : host.debugLines)
            count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
};

using EntryList = std::vector<std::pair<std::string, std::string>>;

// [SECTION] The file format

TEST_F(RegexListTest, FileRules)
{
    struct Case
    {
        const char *what;
        std::string file;
        EntryList entries;
        std::string status;  // the last status text, "" for none
    } cases[] = {
        {"LF", "a: 1\nb: 2\nc: 3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, ""},
        {"CR LF numbers like LF", "a: 1\r\nbad\r\nc: 3\r\n", {{"a", "1"}, {"c", "3"}},
         "Could not parse line 1 in Resources/Configuration/RegularExpressions.rgx"},
        {"CR alone ends a line", "a: 1\rbad\rc: 3", {{"a", "1"}, {"c", "3"}},
         "Could not parse line 1 in Resources/Configuration/RegularExpressions.rgx"},
        {"LF CR counts two lines", "a: 1\n\rb: 2\n\rbad", {{"a", "1"}, {"b", "2"}},
         "Could not parse line 4 in Resources/Configuration/RegularExpressions.rgx"},
        {"blank and comment lines", " \t \n  # c: d\n#x\nx#: y#z\n", {{"x#", "y#z"}}, ""},
        {"leading colon is part of the name", ":x:y", {{":x", "y"}}, ""},
        {"blanks kept before the colon and at the end", "nm :  ab  ", {{"nm ", "ab  "}}, ""},
        {"leading blanks skipped", " \tname:\t expr: more", {{"name", "expr: more"}}, ""},
        {"zero byte makes a line non-blank", std::string("\0\nok: 1", 7), {{"ok", "1"}},
         "Could not parse line 0 in Resources/Configuration/RegularExpressions.rgx"},
        {"empty file", "", {}, ""},
    };
    for (const Case &c : cases)
    {
        // Clearing the status first lets a case with no fault expect "" rather than the previous
        // case's message.
        memset(&state->statusMessage, 0, sizeof(state->statusMessage));
        Load(c.file);
        EXPECT_EQ(Entries(), c.entries) << c.what;
        EXPECT_EQ(std::string(state->statusMessage.text), c.status) << c.what;
        // Each case frees its list, so the next load starts empty and no entries pile up.
        FreeRegexList(list());
    }
    // Checked after all cases: every file the host read was also freed by the loader.
    EXPECT_EQ(host.filesRead, host.filesFreed);
}

TEST_F(RegexListTest, FaultyLinesAreReportedAndReadingGoesOn)
{
    // A line with only blanks after the colon counts as having no expression. Both faulty lines
    // are reported and skipped, and "Last" is still read.
    Load("Good: a\n \tNoColon\nNoExpr:   \t\nLast: z");
    EXPECT_EQ(Entries(), (EntryList{{"Good", "a"}, {"Last", "z"}}));
    EXPECT_EQ(FakeHostDebugText(&host),
              "Adding regular expression \"Good\": a\n"
              "No colon on line: \" \tNoColon\"\n"  // the whole line, leading blanks too
              "[LoadRegexFile]: Could not parse line 1 in "
              "Resources/Configuration/RegularExpressions.rgx\n"
              "No expression on line: \"NoExpr:   \t\"\n"
              "[LoadRegexFile]: Could not parse line 2 in "
              "Resources/Configuration/RegularExpressions.rgx\n"
              "Adding regular expression \"Last\": z");
    // The status kind left by the last fault report.
    EXPECT_EQ(state->statusMessage.kind, 3);
}

// The outputs point into the line. Blanks before the name are skipped and blanks before the colon
// are kept. Only the first colon splits, and blanks after it are skipped.
TEST_F(RegexListTest, SplitRegexLineOutputs)
{
    const char *name = 0;
    const char *expression = 0;
    // Start values that a call writing the lengths would overwrite.
    u32 nameLength = 99, expressionLength = 99;
    const char line[] = "  key :  v:w  ";
    ASSERT_TRUE(SplitRegexLine(line, (u32)strlen(line), &name, &nameLength, &expression,
                               &expressionLength));
    EXPECT_EQ(std::string(name, nameLength), "key ");
    EXPECT_EQ(std::string(expression, expressionLength), "v:w  ");
    // A line that never begins a name, or is faulty, leaves the outputs alone.
    name = 0;
    EXPECT_FALSE(SplitRegexLine(" \t", 2, &name, &nameLength, &expression, &expressionLength));
    EXPECT_FALSE(SplitRegexLine("k:", 2, &name, &nameLength, &expression, &expressionLength));
    EXPECT_EQ(name, nullptr);
}

TEST_F(RegexListTest, LookupIsExactAndFirstWins)
{
    // Taken before the load, to show that loading takes from state's arena and freeing gives all
    // of it back.
    u32 usedBefore = state->arena.used;
    Load("Same: first\nSame: second\nSpace : s\n");
    EXPECT_STREQ(FindRegex(list(), "Same"), "first");
    // Lookup is case-sensitive, and the name keeps its trailing blank.
    EXPECT_EQ(FindRegex(list(), "same"), nullptr);
    EXPECT_EQ(FindRegex(list(), "Space"), nullptr);
    EXPECT_STREQ(FindRegex(list(), "Space "), "s");
    EXPECT_EQ(FindRegex(list(), nullptr), nullptr);
    EXPECT_GT(state->arena.used, usedBefore);
    FreeRegexList(list());
    // After FreeRegexList the list is empty and lets go of its arena pointer.
    EXPECT_EQ(FindRegex(list(), "Same"), nullptr);
    EXPECT_EQ(state->arena.used, usedBefore);
    EXPECT_EQ(list()->arena, nullptr);
}

TEST_F(RegexListTest, ExhaustedArenaGivesNoHalfEntries)
{
    // Restarts with an arena only 64 KiB beyond AppState, too small for all 2000 lines of the file
    // below.
    Restart((u32)sizeof(AppState) + 64 * 1024);
    u32 usedBefore = state->arena.used;
    std::string file;
    for (int i = 0; i < 2000; i++)
        file += "Name" + std::to_string(i) + ": expression number " + std::to_string(i) + "\n";
    Load(file);
    u32 count = list()->list.count;
    // Some entries fit and the rest are dropped; each kept entry must have both its name and its
    // expression.
    EXPECT_GT(count, 10u);
    EXPECT_LT(count, 2000u);
    for (RegexEntry *entry = (RegexEntry *)list()->list.first; entry;
         entry = (RegexEntry *)entry->node.next)
    {
        ASSERT_NE(entry->name, nullptr);
        ASSERT_NE(entry->expression, nullptr);
    }
    FreeRegexList(list());
    EXPECT_EQ(state->arena.used, usedBefore);
}

// [SECTION] Matching

TEST_F(RegexListTest, MatchTable)
{
    // In the file, a\x00b is the regex escape for a zero byte. Matching is a search, so "xxABCxx"
    // matches Caps, and only ^ anchors an expression.
    Load("Caps: ABC\nNul: a\\x00b\nAnchored: ^boot\nNumber: \\d+\n");
    struct Case
    {
        const char *name;
        std::string text;
        bool matches;
    } cases[] = {
        {"Caps", "xxABCxx", true},
        {"Caps", "ABCDEF", true},
        {"Caps", "abc", false},
        {"Nul", std::string("a\0b", 3), true},
        {"Nul", "ab", false},
        {"Caps", std::string("\0\0ABC", 5), true},  // zero bytes before the match
        {"Anchored", "boot ok", true},
        {"Anchored", "reboot", false},
        {"Number", "", false},
        {"Number", "v12", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Matches(c.name, c.text), c.matches) << c.name << " on "
                                                      << testing::PrintToString(c.text);
}

TEST_F(RegexListTest, CompiledOncePerLoadAndDroppedOnReload)
{
    Load("A: abc\nB: x+\n");
    // Loading compiles nothing; the first Matches on A compiles it once, and later tests on A
    // reuse it.
    EXPECT_EQ(list()->compileCount, 0u);  // nothing is compiled before its first test
    DroppableCompiles droppable;
    EXPECT_TRUE(Matches("A", "zabc"));
    EXPECT_FALSE(Matches("A", "zab"));
    EXPECT_TRUE(Matches("A", "abc"));
    EXPECT_EQ(list()->compileCount, 1u);
    RegexEntry *a = FindRegexEntry(list(), "A");
    void *compiled = a->compiled;
    EXPECT_NE(compiled, nullptr);
    EXPECT_TRUE(Matches("B", "xx"));
    EXPECT_EQ(list()->compileCount, 2u);
    // Compiling B leaves A's compiled form as it was.
    EXPECT_EQ(a->compiled, compiled);

    // After a reload the compiled forms are forgotten, then built again on first use.
    DropCompiledRegexes(list());
    EXPECT_EQ(a->compiled, nullptr);
    EXPECT_TRUE(Matches("A", "abc"));
    EXPECT_EQ(list()->compileCount, 3u);
    EXPECT_NE(a->compiled, nullptr);

    // Ctrl+R: free and load again; the new list compiles afresh.
    FreeRegexList(list());
    Load("A: abd\n");
    EXPECT_FALSE(Matches("A", "abc"));
    EXPECT_TRUE(Matches("A", "abd"));
    // The count belongs to the list, so a fresh load starts it again at 1.
    EXPECT_EQ(list()->compileCount, 1u);
}

TEST_F(RegexListTest, TextOfNoEntryIsCompiledForTheCall)
{
    // The list is set up with no file, so none of these texts is an entry's; a broken pattern "("
    // and a null pattern both give false.
    InitRegexList(list(), &state->arena);
    EXPECT_TRUE(RegexMatches("b+", "abbc", 4));
    EXPECT_FALSE(RegexMatches("q", "abbc", 4));
    EXPECT_FALSE(RegexMatches("(", "(", 1));
    EXPECT_FALSE(RegexMatches(nullptr, "x", 1));
}

TEST_F(RegexListTest, BrokenExpressionMatchesNothingAndIsReportedOncePerLoad)
{
    Load("Broken: (abc\nFine: abc\n");
    DroppableCompiles droppable;
    // Five failing tests of Broken give one report, while Fine keeps matching.
    for (int i = 0; i < 5; i++)
    {
        EXPECT_FALSE(Matches("Broken", "(abc"));
        EXPECT_TRUE(Matches("Fine", "abc"));
    }
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Broken\" does not compile"), 1u);
    // Not even a reload makes it report again, but a new load does.
    DropCompiledRegexes(list());
    EXPECT_FALSE(Matches("Broken", "(abc"));
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Broken\" does not compile"), 1u);
    FreeRegexList(list());
    // A new load reports the broken expression again, which makes 2 reports in all.
    Load("Broken: (abc\n");
    EXPECT_FALSE(Matches("Broken", "(abc"));
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Broken\" does not compile"), 2u);
}

TEST_F(RegexListTest, ExplosiveBacktrackingMatchesNothingAndLaterTestsGoOn)
{
    // Nested + repeats before a missing y make the search back off very often on 40 x's. Each of
    // the three tries gives no match, and the search is reported as given up only once.
    Load("Explodes: (x+x+)+y\n");
    std::string longLine(40, 'x');
    for (int i = 0; i < 3; i++)
        EXPECT_FALSE(Matches("Explodes", longLine));
    EXPECT_EQ(CountDebugLinesStartingWith("Regular expression \"Explodes\" gave up"), 1u);
    // The same expression still works on lines it can handle.
    EXPECT_TRUE(Matches("Explodes", "xxy"));
    EXPECT_FALSE(Matches("Explodes", "ab"));
}

// Steps that scan (a repeat of a set, a class or a dot, a back-reference, \Z after a
// repeat) make up to a line's length of moves each. Generated from those, on lines from
// 100 bytes to 4 KB that make them scan far: the terminal's answer is plain Boost's
// (regex_search with a match-results object), wherever Boost answers. Each shape goes as
// long as Boost answers it in milliseconds (greedy back-references take Boost a quarter
// of a second on 4 KB, \Z after a repeat seconds: the same answers, only slower).
TEST_F(RegexListTest, ScanningStepsKeepBoostsAnswerOnLongLines)
{
    // Each shape is expanded with every item and each of its quantifiers. For example,
    // "(%s%s).*\\1" with "[ab1]" and "*?" gives ([ab1]*?).*\1. That is 5×2 + 4×5×4 = 90
    // expressions, plus the 4 fixed ones; longest caps the line length each is tried on.
    const char *const repeated[] = {"[ab1]", "\\w", ".", "[^&]", "\\s"};
    const char *const lazy[] = {"*?", "+?", 0};
    const char *const all[] = {"*", "*?", "+?", "{3,}", 0};
    struct Shape
    {
        const char *text;
        const char *const *quantifiers;
        size_t longest;
    } shapes[] = {{"(%s%s).*\\1", lazy, 4096}, {"(%s%s).*\\1", all, 1024},
                  {"%s%s\\s*\\Z", all, 345},   {"^(%s%s\\s?)*$", all, 1024},
                  {"%s%sE", all, 4096}};
    std::vector<std::pair<std::string, size_t>> expressions = {
        {"(.{3,}).*\\1", 1024}, {"^(\\w+\\s?)*$", 1024}, {".{300,}x", 4096},
        {"[^&]\\s*\\Z", 1024}};
    for (const Shape &shape : shapes)
        for (const char *item : repeated)
            for (const char *const *quantifier = shape.quantifiers; *quantifier; quantifier++)
            {
                char expression[64];
                snprintf(expression, sizeof(expression), shape.text, item, *quantifier);
                expressions.push_back({expression, shape.longest});
            }
    std::vector<std::string> lines;
    // Each unit is repeated up to the length without splitting one. For example, "abc" at 100
    // gives 99 bytes. Each line is kept both bare and with "x!", so 4×6×2 = 48 lines.
    for (size_t length : {100, 345, 1024, 4096})
    {
        const std::string units[] = {"a", "1.", "abc", "\r", "ab a\t", "word "};
        for (const std::string &unit : units)
        {
            std::string line;
            while (line.size() + unit.size() <= length)
                line += unit;
            lines.push_back(line);
            lines.push_back(line + "x!");
        }
    }
    size_t compared = 0;
    size_t matches = 0;
    for (const auto &[expression, longest] : expressions)
    {
        // ASSERT ends the test at the first expression that RegexNeedsCheckedSearch marks.
        ASSERT_FALSE(RegexNeedsCheckedSearch(expression.c_str())) << expression;
        const boost::regex compiled(expression);
        for (const std::string &line : lines)
        {
            // The +2 lets the "x!" copy of a line at the longest length through.
            if (line.size() > longest + 2)
                continue;
            bool boost;
            try
            {
                boost::match_results<const char *> match;
                boost = boost::regex_search(line.data(), line.data() + line.size(), match,
                                            compiled);
            }
            catch (const std::runtime_error &)
            {
                // A thrown runtime_error is not counted as a compared pair.
                continue;  // Boost gives up: the terminal takes it as no match
            }
            compared++;
            matches += boost;
            EXPECT_EQ(RegexMatches(expression.c_str(), line.data(), (u32)line.size()), (b32)boost)
                << expression << " on " << line.size() << " bytes of "
                << line.substr(0, 6);
        }
    }
    // At most 94×48 = 4512 pairs exist, so Boost must answer most of them. The match share must
    // lie between a quarter and three quarters, so that neither all-true nor all-false could pass.
    EXPECT_GT(compared, 3000u) << "Boost answers most";
    EXPECT_GT(matches, compared / 4);
    EXPECT_LT(matches, compared * 3 / 4);
}

// [SECTION] The prefilter

TEST_F(RegexListTest, PrefilterIsKeptForTheSameEntriesAndGivenBackWithTheList)
{
    u32 usedBefore = state->arena.used;
    Load("A: abc\nB: x+y\nC: .*\n");
    u32 usedLoaded = state->arena.used;
    RegexEntry *a = FindRegexEntry(list(), "A");
    RegexEntry *b = FindRegexEntry(list(), "B");
    RegexEntry *c = FindRegexEntry(list(), "C");
    // A null slot still takes a bit in the scan's result.
    RegexEntry *entries[4] = {a, b, c, nullptr};

    const Prefilter *prefilter = GetRegexPrefilter(list(), entries, 4);
    ASSERT_NE(prefilter, nullptr);
    EXPECT_GT(state->arena.used, usedLoaded) << "it lives in the list's arena";
    // The same entries give back the same cached prefilter.
    EXPECT_EQ(GetRegexPrefilter(list(), entries, 4), prefilter) << "built once";
    // Bit i is slot i. For "zabc": A (bit 0), C with no condition (bit 2) and the null slot (bit
    // 3) give 0xD. For "xy": B, C and null give 0xE.
    EXPECT_EQ(PrefilterScan(prefilter, "zabc", 4) & 0xF, 0xDu) << "A, C (no condition), 4th";
    EXPECT_EQ(PrefilterScan(prefilter, "xy", 2) & 0xF, 0xEu);

    // Other entries: built again for them, the old one given back.
    RegexEntry *swapped[2] = {b, a};
    const Prefilter *other = GetRegexPrefilter(list(), swapped, 2);
    ASSERT_NE(other, nullptr);
    // With {b, a}, a's literal now sets bit 1, so "zabc" gives 0x2.
    EXPECT_EQ(PrefilterScan(other, "zabc", 4) & 0x3, 0x2u);
    RegexEntry *onlyC[1] = {c};
    // No entry has a condition, so there is no prefilter. The arena check that follows shows the
    // swapped one was given back too.
    EXPECT_EQ(GetRegexPrefilter(list(), onlyC, 1), nullptr) << "nothing to filter";
    EXPECT_EQ(state->arena.used, usedLoaded);

    GetRegexPrefilter(list(), entries, 4);
    // Dropping compiled forms also gives the prefilter back.
    DropCompiledRegexes(list());
    EXPECT_EQ(state->arena.used, usedLoaded) << "a reload gives it back";
    GetRegexPrefilter(list(), entries, 4);
    FreeRegexList(list());
    EXPECT_EQ(state->arena.used, usedBefore);
}

// [SECTION] The shipped file

TEST_F(RegexListTest, ShippedFileLoadsAndItsExpressionsWork)
{
    // The file shipped with the sources, read from disk and loaded through the fake host.
    std::string path = std::string(QB_SOURCE_DIR) + "/" + RgxPath;
    std::string contents;
    ASSERT_TRUE(ReadDiskFile(path, &contents)) << path;
    Load(contents);

    // An empty status means no line of the shipped file failed to parse.
    EXPECT_EQ(state->statusMessage.text[0], 0) << state->statusMessage.text;
    struct Case
    {
        const char *name;
        const char *text;
        bool matches;
    } cases[] = {
        {"Error", "E (1234) wifi: connect failed\r", true},
        {"Error", "[00:00:01.000] <err> spi: transfer error", true},
        {"Error", "all good", false},
        {"Error", "terrible", false},
        {"Warning", "W (12) boot: brownout", true},
        {"Warning", "warning: low battery", true},
        {"Warning", "forewarned", false},
        {"Info", "I (88) main: started", true},
        {"Info", "[INFO] ready", true},
        {"Info", "information", false},
        {"Debug", "D (5) spi: dma on", true},
        {"Debug", "<dbg> net: rx 64", true},
        {"Debug", "debugger", false},
        {"Panic", "Guru Meditation Error: Core  0 panic'ed (LoadProhibited)", true},
        {"Panic", "HardFault_Handler", false},
        {"Panic", "Kernel panic - not syncing", true},
        {"Panic", "*** HARD FAULT ***", true},
        {"Boot", "*** Booting Zephyr OS build v3.5.0 ***", true},
        {"Boot", "rst:0x1 (POWERON_RESET),boot:0x13", true},
        {"Boot", "U-Boot 2023.04", true},
        {"Boot", "reboots are counted", false},
        {"Assert", "ASSERTION FAIL [0] @ main.c:12", true},
        // ESP-IDF colours its level lines by default, and can print clock time.
        {"Error", "\x1b[0;31mE (1234) wifi: connect\x1b[0m", true},
        {"Error", "E (12:34:56.789) app: boom", true},
        {"Warning", "\x1b[0;33mW (5) gpio: pin 3\x1b[0m", true},
        {"Info", "\x1b[0;32mI (88) main: started\x1b[0m", true},
        {"Error", "Every (1) thing", false},
        {"Timeout", "I2C timed out", true},
        {"Timeout", "runtime output", false},
        {"Success", "Test PASSED", true},
        {"Success", "token", false},
        {"HexNumber", "PC: 0x400d1234", true},
        {"HexNumber", "0xZZ", false},
        {"IPv4", "got ip:192.168.1.20", true},
        {"IPv4", "v1.2.3", false},
        // A prompt line is tested once finished, usually with the echoed command on it.
        {"Prompt", "uart:~$ help\r", true},
        {"Prompt", "uart:~$ ", true},
        {"Prompt", "root@host:~# ls -l\r", true},
        {"Prompt", "pi@raspberrypi:~ $ ", true},
        {"Prompt", "/ # cat /proc/version", true},
        {"Prompt", "=> printenv", true},
        {"Prompt", ">>> print(1)", true},
        {"Prompt", "$\r", true},
        {"Prompt", "#define X 1", false},
        {"Prompt", "x > y", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Matches(c.name, c.text), c.matches) << c.name << " on " << c.text;
    // Each entry is probed once so that it gets compiled; none may be marked as failing to
    // compile.
    for (RegexEntry *entry = (RegexEntry *)list()->list.first; entry;
         entry = (RegexEntry *)entry->node.next)
    {
        Matches(entry->name, "probe");
        EXPECT_FALSE(entry->compileFailed) << entry->name << ": " << entry->expression;
    }
}

}  // namespace
