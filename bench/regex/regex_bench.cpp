// regex_bench: what one long line costs the expressions Boost.Regex ends late or never.
//
// Loads each expression as an entry of the expression list (the receive path's search,
// under an application state) and searches one line of about 4 KB with it, the size of
// one read from a port. Prints the answer (a match, none, gave up, refused), the time,
// and the time as a multiple of what Boost's own allowance of steps costs on the same
// line ((x+x+)+y on 4 KB of x, which Boost gives up on itself). Figures only.
//
//     build/bench/regex_bench [line bytes, default 4096]
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "app/app_state.h"
#include "console/regex_list.h"
#include "support/fake_host.h"

namespace {

struct Case
{
    const char *expression;
    const char *unit;  // the line: this repeated, then `tail`
    const char *tail;
    const char *what;
};

const Case Cases[] = {
    {"(x+x+)+y", "x", "", "Boost gives up itself: the yardstick"},
    {"(a*)*(?!)", "a", "", "plain Boost never ends it"},
    {"x|(a*)*(?!)", "a", "", "plain Boost never ends it"},
    {"(*SKIP)(?!)", "a", "", "plain Boost never ends it"},
    {"(?!(*SKIP)a)", "a", "", "plain Boost never ends it"},
    {"(a*)*(?<!a)", "a", "", "plain Boost never ends it; it can hold"},
    {"(*SKIP)(?!b)", "b", "", "plain Boost never ends it; it can hold"},
    {"(?=(*SKIP)b)", "a", "", "plain Boost gives up itself"},
    {"(.{3,}).*\\1", "a", "", "a back-reference that scans"},
    {"(.{3,}).*\\1", "abc", "", "a back-reference that scans"},
    {"^(\\w+\\s?)*$", "word ", "!", "nested repeats"},
    {"[^&]\\s*\\Z", "\r", "x", "\\Z after a repeat scans the rest at every step"},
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
    printf("%-16s %-10s %-10s %9s %10s   %s\n", "expression", "line", "answer", "seconds",
           "yardstick", "");
    double yardstick = 0;
    for (const Case &c : Cases)
    {
        std::string unit = c.unit;
        std::string line;
        while (line.size() + unit.size() <= length)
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
        std::string shownLine = Shown(unit) + "..." + Shown(c.tail);
        printf("%-16s %-10s %-10s %9.4f %9.2fx   %s\n", c.expression, shownLine.c_str(), answer,
               seconds, seconds / yardstick, c.what);
    }
    FreeRegexList(list);
    FakeHostFree(&host);
    return 0;
}
