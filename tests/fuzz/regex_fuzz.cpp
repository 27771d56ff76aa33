// The expression file and the seven line tests.
//
// The input is an expression file, then "\n%%\n", then received bytes (without the
// separator, the file is also what is received). LoadRegexFile reads the file; the seven
// tests take the names of its entries in turn. Every line the bytes finish is tested
// through FindLineTests, BeginLineTests and RunLineTest (so the prefilter decides which
// searches run), the first one also through RegexMatches, and each answer must equal a plain Boost
// regex_search of the same expression on the same bytes, or be no match where the library's
// search gave up; a reference search that runs past half the library's bound is not
// compared. Then the bytes go through the receive step, whose counter, marks and colours
// must follow the same answers.
//
// Checked as well: the entries equal what the file's rules give (names, expressions,
// the numbers of the lines reported as faulty), and the state is sound throughout.
#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "app/serial_frame.h"
#include "console/line_list.h"
#include "console/regex_guard.h"
#include "console/regex_list.h"
#include "fuzz/bounded_iterator.h"
#include "fuzz/fuzz_support.h"

namespace {

const char *const Separator = "\n%%\n";

// [SECTION] The file's rules, written out plainly

struct FileLine
{
    u32 number;
    bool valid;
    std::string name;
    std::string expression;
};

bool IsBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// CR ends a line, LF does unless a CR came right before it, and so does the end of the
// data. Blank and comment lines are left out; the others are valid or faulty.
std::vector<FileLine> ParseByTheRules(const std::string &file)
{
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i <= file.size(); i++)
    {
        if (i == file.size() || file[i] == '\r' || (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')))
        {
            lines.push_back(current);
            current.clear();
        }
        else if (file[i] != '\n')
        {
            current += file[i];
        }
    }

    std::vector<FileLine> parsed;
    for (size_t number = 0; number < lines.size(); number++)
    {
        const std::string &line = lines[number];
        size_t start = 0;
        while (start < line.size() && IsBlank(line[start]))
            start++;
        if (start == line.size() || line[start] == '#')
            continue;
        FileLine result = {(u32)number, false, "", ""};
        size_t colon = line.find(':', start + 1);
        if (colon != std::string::npos)
        {
            size_t expression = colon + 1;
            while (expression < line.size() && IsBlank(line[expression]))
                expression++;
            if (expression < line.size())
            {
                result.valid = true;
                result.name = line.substr(start, colon - start);
                result.expression = line.substr(expression);
            }
        }
        parsed.push_back(result);
    }
    return parsed;
}

void RequireEntriesFollowTheRules(const FuzzConsole *console, const std::string &file)
{
    std::vector<FileLine> expected = ParseByTheRules(file);
    const RegexEntry *entry = (const RegexEntry *)console->state->regexList.list.first;
    std::vector<u32> faulty;
    for (const FileLine &line : expected)
    {
        if (!line.valid)
        {
            faulty.push_back(line.number);
            continue;
        }
        Require(entry, "line %u gave no entry", line.number);
        Require(memcmp(entry->name, line.name.data(), line.name.size()) == 0 &&
                    entry->name[line.name.size()] == 0,
                "line %u: name \"%s\" instead of \"%s\"", line.number,
                Escaped(entry->name, strlen(entry->name)).c_str(),
                Escaped(line.name.data(), line.name.size()).c_str());
        Require(memcmp(entry->expression, line.expression.data(), line.expression.size()) == 0 &&
                    entry->expression[line.expression.size()] == 0,
                "line %u: expression \"%s\" instead of \"%s\"", line.number,
                Escaped(entry->expression, strlen(entry->expression)).c_str(),
                Escaped(line.expression.data(), line.expression.size()).c_str());
        entry = (const RegexEntry *)entry->node.next;
    }
    Require(!entry, "an entry that no valid line gives: \"%s\"", entry ? entry->name : "");

    std::vector<u32> reported;
    const std::string prefix = "[LoadRegexFile]: Could not parse line ";
    for (const std::string &debug : console->host.debugLines)
    {
        if (debug.compare(0, prefix.size(), prefix) == 0)
            reported.push_back((u32)strtoul(debug.c_str() + prefix.size(), 0, 10));
    }
    Require(reported == faulty, "%zu faulty lines reported, %zu expected", reported.size(),
            faulty.size());
}

// [SECTION] Plain Boost

// One expression compiled as the library compiles it, for reference.
struct Reference
{
    const char *expression;
    bool refused;      // the library refuses it, and so tests nothing with it
    bool matchesNoLine;  // refused as matching no line: Boost must never match it either
    bool checked;      // the library weighs Boost's allowance at every step
    std::unique_ptr<boost::regex> compiled;  // null: does not compile, or Boost cannot take it
};

void Compile(Reference *reference, const char *expression)
{
    reference->expression = expression;
    reference->refused = expression && RegexIsRefused(expression);
    reference->matchesNoLine = expression && RegexMatchesNoLine(expression);
    reference->checked = expression && RegexNeedsCheckedSearch(expression);
    // The other refusals are of forms Boost would not finish compiling, or would break.
    if (!expression || (reference->refused && !reference->matchesNoLine))
        return;
    try
    {
        reference->compiled.reset(new boost::regex(expression, expression + strlen(expression)));
    }
    catch (...)
    {
        reference->compiled.reset();
    }
}

// Plain Boost never ends some searches (x|(a*)*(?!) on a run of a's); the library searches
// expressions that may hold them with Boost's allowance weighed at every step. For those the
// reference walks iterators that count their moves, and gives up after several moves for
// each step of the allowance: the library's answer is then not known. Any other expression
// the library searches with Boost alone, and so does the reference.
u64 referenceMovesLeft;

struct ReferenceGaveUp
{
};

void SpendReferenceMove()
{
    if (referenceMovesLeft == 0)
    {
        referenceMovesLeft = ~0ull;  // Boost's unwinding on the way out moves freely
        throw ReferenceGaveUp();
    }
    --referenceMovesLeft;
}

typedef BoundedIterator<SpendReferenceMove> ReferenceIterator;

enum ReferenceAnswer
{
    ReferenceNoMatch,
    ReferenceMatch,
    ReferenceUnknown  // the reference gave up before Boost would have
};

// What the library must answer: a match found by regex_search; nothing for an expression
// that does not compile, that the library refuses, or whose search Boost gives up.
ReferenceAnswer ReferenceMatches(const Reference *reference, const std::string &line)
{
    if (!reference->compiled)
        return ReferenceNoMatch;
    try
    {
        if (!reference->checked)
        {
            boost::match_results<const char *> match;
            return boost::regex_search(line.data(), line.data() + line.size(), match,
                                       *reference->compiled)
                       ? ReferenceMatch
                       : ReferenceNoMatch;
        }
        referenceMovesLeft = SearchMoveBudget(line.size(), reference->compiled->size());
        boost::match_results<ReferenceIterator> match;
        const ReferenceIterator first = {line.data()};
        const ReferenceIterator last = {line.data() + line.size()};
        return boost::regex_search(first, last, match, *reference->compiled) ? ReferenceMatch
                                                                             : ReferenceNoMatch;
    }
    catch (const ReferenceGaveUp &)
    {
        return ReferenceUnknown;
    }
    catch (...)
    {
        return ReferenceNoMatch;
    }
}

// Arena copies of the entries' names, in turn, as the configuration's seven names.
void NameTheTests(AppState *state)
{
    std::vector<const RegexEntry *> entries;
    for (const RegexEntry *entry = (const RegexEntry *)state->regexList.list.first; entry;
         entry = (const RegexEntry *)entry->node.next)
        entries.push_back(entry);
    FreeGlobalConfiguration(&state->configuration);
    state->configuration.arena = &state->arena;
    state->configuration.Foreground = 0xFFFFFFFFu;
    char **names[LineTestCount] = {
        &state->configuration.GenericCountRegexName, &state->configuration.MarkLineRegexName,
        &state->configuration.Highlight1RegexName,   &state->configuration.Highlight2RegexName,
        &state->configuration.Highlight3RegexName,   &state->configuration.Highlight4RegexName,
        &state->configuration.Highlight5RegexName};
    Color *colors[5] = {&state->configuration.Highlight1, &state->configuration.Highlight2,
                        &state->configuration.Highlight3, &state->configuration.Highlight4,
                        &state->configuration.Highlight5};
    for (u32 i = 0; i < 5; i++)
        *colors[i] = 0xFF000001u + i;
    for (u32 i = 0; i < LineTestCount && !entries.empty(); i++)
    {
        const char *name = entries[i % entries.size()]->name;
        size_t size = strlen(name) + 1;
        char *copy = (char *)ArenaAlloc(&state->arena, (u32)size);
        Require(copy, "no room for a name");
        memcpy(copy, name, size);
        *names[i] = copy;
    }
}

// The seven answers for one line, each checked against plain Boost.
std::vector<bool> TestLine(AppState *state, const LineTests *tests, const Reference *references,
                           const std::string &line, bool withRegexMatches)
{
    LineTestRun run;
    BeginLineTests(tests, &run, line.data(), (u32)line.size());
    std::vector<bool> lineAnswers;
    ReferenceAnswer sameAnswers[LineTestCount];
    for (u32 i = 0; i < LineTestCount; i++)
    {
        const Reference *reference = &references[i];
        // Tests of the same entry share Boost's answer: searched once.
        u32 same = 0;
        while (same < i && references[same].expression != reference->expression)
            same++;
        const u64 failsBefore = state->regexList.searchFailCount;
        bool tested = RunLineTest(state, tests, &run, i);
        // A search the library gave up on must match nothing; Boost's own may never end,
        // so it is not asked.
        const bool gaveUp = state->regexList.searchFailCount != failsBefore;
        ReferenceAnswer answer = same < i ? sameAnswers[same]
                                 : gaveUp ? ReferenceNoMatch
                                          : ReferenceMatches(reference, line);
        sameAnswers[i] = answer;
        if (!reference->expression)
        {
            Require(!tested, "test %u without an expression matched", i);
            lineAnswers.push_back(false);
            continue;
        }
        const std::string shown = Escaped(reference->expression, strlen(reference->expression));
        const std::string shownLine = Escaped(line.data(), line.size());
        Require(!reference->matchesNoLine || answer != ReferenceMatch,
                "\"%s\" is refused as matching no line, but Boost matches \"%s\"",
                shown.c_str(), shownLine.c_str());
        // Unknown: the library searched for longer than the reference, or not at all.
        bool expected = reference->matchesNoLine       ? false
                        : answer == ReferenceUnknown ? tested
                                                     : answer == ReferenceMatch;
        Require(!expected || (run.candidates & (1u << i)),
                "the prefilter ruled out a match of \"%s\" on \"%s\"", shown.c_str(),
                shownLine.c_str());
        Require(tested == expected, "test %u of \"%s\" on \"%s\": %d, Boost says %d", i,
                shown.c_str(), shownLine.c_str(), tested, expected);
        // Also through RegexMatches: by the entry's text, and by a copy that no entry
        // holds, compiled for the call; once an entry.
        if (withRegexMatches && same == i)
        {
            std::string copy = reference->expression;
            Require(RegexMatches(reference->expression, line.data(), (u32)line.size()) ==
                            expected &&
                        RegexMatches(copy.c_str(), line.data(), (u32)line.size()) == expected,
                    "RegexMatches of \"%s\" on \"%s\" differs from Boost", shown.c_str(),
                    shownLine.c_str());
        }
        lineAnswers.push_back(expected);
    }
    return lineAnswers;
}

std::string WithCase(std::string text, bool upper)
{
    for (char &byte : text)
        byte = upper ? (char)toupper((unsigned char)byte) : (char)tolower((unsigned char)byte);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input((const char *)data, size);
    const size_t split = input.find(Separator);
    const std::string file = split == std::string::npos ? input : input.substr(0, split);
    const std::string received =
        split == std::string::npos ? input : input.substr(split + strlen(Separator));

    FuzzConsole console;
    StartFuzzConsole(&console, 1u << 20, "", file);
    AppState *state = console.state;
    RequireEntriesFollowTheRules(&console, file);
    NameTheTests(state);
    ClearConsole();  // its line takes the Foreground set above
    RequireSound(state);

    LineTests tests;
    FindLineTests(state, &tests);
    Reference references[LineTestCount];
    for (u32 i = 0; i < LineTestCount; i++)
        Compile(&references[i], tests.entries[i] ? tests.entries[i]->expression : 0);

    ModelConsole model;
    ModelReceive(&model, received.data(), received.size());
    // Each finished line, and the same in lower and in upper case (what a case-folding
    // mistake of the prefilter would get wrong).
    std::vector<std::vector<bool>> answers;
    for (size_t l = 0; l + 1 < model.lines.size(); l++)
    {
        const std::string &line = model.lines[l];
        answers.push_back(TestLine(state, &tests, references, line, l == 0));
        for (bool upper : {false, true})
        {
            const std::string variant = WithCase(line, upper);
            if (variant != line)
                TestLine(state, &tests, references, variant, false);
        }
    }

    // The receive step: the same answers, as counts, marks and colours.
    ReceiveBytes(state, (const u8 *)received.data(), (u32)received.size());
    RequireSound(state);
    std::string difference;
    Require(ConsoleMatchesModel(state, &model, &difference), "received: %s", difference.c_str());
    u32 counted = 0;
    const Line *line = (const Line *)state->lines.list.first;
    for (size_t l = 0; l < answers.size(); l++, line = (const Line *)line->node.next)
    {
        counted += answers[l][0];
        Require(line->flags == (answers[l][1] ? 3 : 0), "line %zu: flags %u", l, line->flags);
        Color color = 0xFFFFFFFFu;
        for (u32 i = 0; i < 5; i++)
            color = answers[l][2 + i] ? 0xFF000001u + i : color;
        Require(line->color == color, "line %zu: colour %08x instead of %08x", l, line->color,
                color);
    }
    Require(state->counter == counted, "counter %u instead of %u", state->counter, counted);

    StopFuzzConsole(&console);
    return 0;
}
