// regex_bench: what one long line costs the expressions Boost.Regex ends late or never.
//
// Loads each expression as an entry of the expression list (the receive path's search,
// under an application state) and searches one line of about 4 KB with it, the size of
// one read from a port. Prints the answer (a match, none, gave up, refused), the time,
// and the time as a multiple of what Boost's own allowance of steps costs on the same
// line ((x+x+)+y on 4 KB of x, which Boost gives up on itself). For a search the check
// ends, the last column is what its patience costs: the time against the same search
// ended at one allowance. Figures only.
//
//     build/bench/regex_bench [line bytes, default 4096]
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "app/app_state.h"
#include "console/regex_guard.h"
#include "console/regex_list.h"
#include "support/fake_host.h"

namespace {

struct Case
{
    const char *expression;
    const char *unit;  // the line: this repeated (`units` times, or to the line's length),
    size_t units;      // then `tail`
    std::string tail;
    const char *what;
};

const Case Cases[] = {
    {"(x+x+)+y", "x", 0, "", "Boost gives up itself: the yardstick"},
    {"\"[^\"]*\"(*SKIP)(?!)|\\d+", "say \"12 here\" ", 0, "42", "skip-and-fail"},
    {"\"[^\"]*\"(*SKIP)(*F)|\\d+", "say \"12 here\" ", 0, "42", "skip-and-fail"},
    {"\"[^\"]*\"(*SKIP)(?!)|\\d+", "say \"12 here\" ", 0, "", "skip-and-fail"},
    {"ERROR\\d*+(*ACCEPT)", "ERROR ", 0, "ERROR42", "(*ACCEPT) after a possessive repeat"},
    {"(?!x)(?:a|b)*c", "a", 1740, "d" + std::string(1500, 'a') + "c",
     "Boost matches a little past its allowance"},
    {"(a*)*(?!)", "a", 0, "", "plain Boost never ends it"},
    {"x|(a*)*(?!)", "a", 0, "", "plain Boost never ends it"},
    {"(*SKIP)(?!)", "a", 0, "", "plain Boost never ends it"},
    {"x|(*SKIP)(?!)", "a", 0, "", "plain Boost never ends it: a repeated attempt"},
    {"x?(*SKIP)(?!a*)|\\d+", "a", 0, "", "the same, and each attempt scans the line"},
    {"(?!(*SKIP)a)", "a", 0, "", "plain Boost never ends it"},
    {"(a*)*(?<!a)", "a", 0, "", "plain Boost never ends it; it can hold"},
    {"(*SKIP)(?!b)", "b", 0, "", "plain Boost never ends it; it can hold"},
    {"(?=(*SKIP)b)", "a", 0, "", "plain Boost gives up itself"},
    {"(.{3,}).*\\1", "a", 0, "", "a back-reference that scans"},
    {"(.{3,}).*\\1", "abc", 0, "", "a back-reference that scans"},
    {"^(\\w+\\s?)*$", "word ", 0, "!", "nested repeats"},
    {"[^&]\\s*\\Z", "\r", 0, "x", "\\Z after a repeat scans the rest at every step"},
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Shown(const std::string &text)
{
    std::string out;
    for (char byte : text)
        out += byte == '\r' ? std::string("\\r") : std::string(1, byte);
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    size_t length = argc > 1 ? strtoul(argv[1], 0, 10) : 4096;
    std::string file;
    for (const Case &c : Cases)
        file += std::string("E") + std::to_string(&c - Cases) + ": " + c.expression + "\n";

    FakeHost host;
    FakeHostInit(&host, 64u << 20);
    host.files["Resources/Configuration/RegularExpressions.rgx"] = file;
    host.platform.DebugPrint = 0;
    host.platform.DebugPrintf = 0;
    FakeHostStartApp(&host);
    RegexList *list = &GlobalAppState->regexList;

    printf("One line of about %zu bytes per expression, searched as the receive path does\n\n",
           length);
    printf("%-26s %-16s %-10s %9s %10s %9s   %s\n", "expression", "line", "answer", "seconds",
           "yardstick", "patience", "");
    double yardstick = 0;
    for (const Case &c : Cases)
    {
        std::string unit = c.unit;
        std::string line;
        for (size_t n = 0; c.units ? n < c.units : line.size() + unit.size() <= length; n++)
            line += unit;
        line += c.tail;
        char name[16];
        snprintf(name, sizeof(name), "E%d", (int)(&c - Cases));
        RegexEntry *entry = FindRegexEntry(list, name);
        CompileRegexEntry(list, entry);
        u64 failsBefore = list->searchFailCount;
        auto start = std::chrono::steady_clock::now();
        b32 matched = RegexEntryMatches(list, entry, line.data(), (u32)line.size());
        double seconds = Seconds(start);
        if (!yardstick)
            yardstick = seconds;
        const char *answer = entry->compileFailed                   ? "refused"
                             : list->searchFailCount != failsBefore ? "gave up"
                             : matched                              ? "match"
                                                                    : "no match";
        // What the patience costs a search the check ends: against one allowance.
        char patience[16] = "";
        if (entry->checkedSearch && list->searchFailCount != failsBefore)
        {
            const boost::regex compiled(c.expression);
            RegexWatch watch = {1, 1, 0, 0};
            start = std::chrono::steady_clock::now();
            try
            {
                WatchedRegexSearch(compiled, &watch, line.data(), (u32)line.size());
            }
            catch (const std::exception &)
            {
            }
            snprintf(patience, sizeof(patience), "%.2fx", seconds / Seconds(start));
        }
        std::string shownLine = Shown(unit.substr(0, 6)) + "..." + Shown(c.tail.substr(0, 7));
        printf("%-26s %-16s %-10s %9.4f %9.2fx %9s   %s\n", c.expression, shownLine.c_str(),
               answer, seconds, seconds / yardstick, patience, c.what);
    }
    FreeRegexList(list);
    FakeHostFree(&host);
    return 0;
}
