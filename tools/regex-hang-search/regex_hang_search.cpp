// regex-hang-search: where Boost.Regex 1.74 crashes or never finishes, against the refusal.
//
// Generates expressions from possessive repeats, items that add nothing (\Q\E, comments,
// blanks and # comments under (?x)), quantifiers, groups and alternation; compiles each in a
// child process and searches a fixed set of lines with it under a limit of CPU time, and
// compares what Boost did with RegexHangsBoost. Each search is bounded as the terminal
// bounds it (bounded_iterator.h), so one that Boost alone would never end ((*SKIP)(?!))
// gives up as it does there; never finishing means the terminal would hang. Prints the
// counts, and the shortest
// expressions on either side of the refusal's edge. Exits 1 when an expression that
// crashes Boost or never finishes is not refused (one that times out is tried again with
// ten times the limit first, so a busy machine gives no false report).
//
//     build/tools/regex-hang-search/regex-hang-search [expressions 20000] [seconds 0.5]
//                                                     [jobs 3] [seed 1]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "console/bounded_iterator.h"
#include "console/regex_list.h"

namespace {

// [SECTION] Generating

struct Random
{
    unsigned long long state;
    unsigned Below(unsigned n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (unsigned)(state >> 33) % n;
    }
    bool Chance(unsigned percent) { return Below(100) < percent; }
    template <typename T, size_t N> const T &Pick(const T (&items)[N]) { return items[Below(N)]; }
};

struct Maker
{
    Random *random;

    std::string Empty()
    {
        static const char *const empties[] = {"\\Q\\E", "\\Q\\E", "(?#c)", "(?#)", " ", "  ",
                                              "#c\f", "#\n", "\\Q\\E\\Q\\E", "(?#c)(?#d)",
                                              "\\Q\\E(?#c)", "(?#c) "};
        return random->Pick(empties);
    }

    std::string Quantifier(bool possessive)
    {
        static const char *const counts[] = {"*", "+", "?", "{2}", "{0,2}", "{1,}", "{ 2 }",
                                             "{+1}", "{0}"};
        static const char *const possessives[] = {"+", "?+", " +", " ?+"};
        static const char *const others[] = {"", "", "?", " ?"};
        return std::string(random->Pick(counts)) +
               (possessive ? random->Pick(possessives) : random->Pick(others));
    }

    std::string Atom(unsigned depth)
    {
        static const char *const atoms[] = {"a", "b", "]", "[ab]", ".", "\\d", "()", "(a)",
                                            "\\Qab\\E", "x", "E", "\\E", "(?i)", "(?x)",
                                            "(?-x)", "^", "\\b", "{", "}", "|",
                                            // Boost alone never ends some searches past these
                                            "(*SKIP)", "(?!)", "(?<!)"};
        static const char *const opens[] = {"(", "(?:", "(?>", "(?i:", "(?x:", "(?-x:", "(?=",
                                            "(?!", "(?(1)", "(?(R)", "(?(?=a)"};
        if (depth < 2 && random->Chance(25))
            return random->Pick(opens) + Alternation(depth + 1) + ")";
        if (random->Chance(2))
            return "(*ACCEPT)";
        return random->Pick(atoms);
    }

    // Pieces in a row; after a possessive repeat most often empty items, then a quantifier
    // or more of the expression.
    std::string Sequence(unsigned depth)
    {
        std::string text;
        unsigned pieces = random->Below(5);
        for (unsigned p = 0; p < pieces; p++)
        {
            if (random->Chance(15))
            {
                text += Empty();
                continue;
            }
            text += Atom(depth);
            if (!random->Chance(60))
                continue;
            bool possessive = random->Chance(60);
            text += Quantifier(possessive);
            if (possessive && random->Chance(75))
            {
                unsigned empties = 1 + random->Below(2);
                for (unsigned e = 0; e < empties; e++)
                    text += Empty();
                if (random->Chance(60))
                    text += Quantifier(random->Chance(30));
            }
        }
        return text;
    }

    std::string Alternation(unsigned depth)
    {
        std::string text = Sequence(depth);
        while (random->Chance(30))
            text += "|" + Sequence(depth);
        return text;
    }

    std::string Expression()
    {
        static const char *const starts[] = {"", "", "", "(?x)", "(?i)", "x"};
        return random->Pick(starts) + Alternation(0);
    }
};

// The lines each expression searches: short ones of its bytes, and longer mixed ones (one
// hang of the family shows only on a line of some length).
std::vector<std::string> Lines(Random *random)
{
    std::vector<std::string> lines = {"", "a", "b", "ab", "ba", "aab", "abb", "bbbb", "aaaa",
                                      "]", "E", "x", "xa", "a b", "ab]E", "{2}", "c"};
    const char pool[] = "abxE] #\r\x01\xff" "0";
    for (int i = 0; i < 40; i++)
    {
        std::string line;
        unsigned length = 5 + random->Below(40);
        for (unsigned k = 0; k < length; k++)
            line += pool[random->Below(sizeof(pool) - 1)];
        lines.push_back(line);
    }
    return lines;
}

// [SECTION] Running Boost in a child

enum Outcome
{
    OutcomeFine,      // compiles (or not) and every search finishes
    OutcomeRefused,   // Boost itself reports an error: does not compile
    OutcomeHang,      // over the CPU limit
    OutcomeCrash,     // a signal, or memory without end
    OutcomeCount
};

const char *const OutcomeNames[OutcomeCount] = {"finishes", "Boost refuses it", "never finishes",
                                                "crashes"};

u64 movesLeft;

void SpendMove()
{
    if (movesLeft == 0)
    {
        movesLeft = ~0ull;  // Boost's unwinding on the way out moves freely
        throw boost::regex_error(boost::regex_constants::error_complexity);
    }
    --movesLeft;
}

typedef BoundedIterator<SpendMove> SearchIterator;

void RunInChild(const std::string &expression, const std::vector<std::string> &lines)
{
    struct rlimit memory = {1ul << 30, 1ul << 30};
    setrlimit(RLIMIT_AS, &memory);
    try
    {
        boost::regex compiled(expression.data(), expression.data() + expression.size());
        for (const std::string &line : lines)
        {
            try
            {
                movesLeft = SearchMoveBudget(line.size(), compiled.size());
                const SearchIterator first = {line.data()};
                const SearchIterator last = {line.data() + line.size()};
                boost::match_results<SearchIterator> match;
                boost::regex_search(first, last, match, compiled);
            }
            catch (const std::bad_alloc &)
            {
                _exit(4);
            }
            catch (const std::exception &)
            {
                // Boost gives up on a search: the terminal takes it as no match.
            }
        }
    }
    catch (const std::bad_alloc &)
    {
        _exit(4);
    }
    catch (const std::exception &)
    {
        _exit(3);
    }
    _exit(0);
}

pid_t Start(const std::string &expression, const std::vector<std::string> &lines, double seconds)
{
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
    {
        // CPU time, so that a machine busy with other work does not look like a hang.
        struct itimerval limit = {};
        limit.it_value.tv_sec = (time_t)seconds;
        limit.it_value.tv_usec = (suseconds_t)((seconds - (double)(time_t)seconds) * 1e6);
        setitimer(ITIMER_PROF, &limit, 0);
        alarm((unsigned)(seconds * 50) + 10);  // and a wall-clock bound all the same
        RunInChild(expression, lines);
    }
    return pid;
}

Outcome OutcomeOf(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGALRM ? OutcomeHang
                                                                          : OutcomeCrash;
    int code = WEXITSTATUS(status);
    return code == 0 ? OutcomeFine : code == 3 ? OutcomeRefused : OutcomeCrash;
}

Outcome RunOne(const std::string &expression, const std::vector<std::string> &lines, double seconds)
{
    int status = 0;
    pid_t pid = Start(expression, lines, seconds);
    waitpid(pid, &status, 0);
    return OutcomeOf(status);
}

bool Bad(Outcome outcome) { return outcome == OutcomeHang || outcome == OutcomeCrash; }

std::string Shown(const std::string &text)
{
    std::string out;
    for (unsigned char byte : text)
    {
        char escaped[8];
        if (byte >= 32 && byte < 127)
            out += (char)byte;
        else
            snprintf(escaped, sizeof(escaped), "\\x%02x", byte), out += escaped;
    }
    return out;
}

void PrintShortest(const char *title, std::set<std::string> *found, size_t most)
{
    std::vector<std::string> sorted(found->begin(), found->end());
    std::sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    printf("\n%s: %zu distinct%s\n", title, sorted.size(), sorted.empty() ? "" : ", the shortest:");
    for (size_t i = 0; i < sorted.size() && i < most; i++)
        printf("    %s\n", Shown(sorted[i]).c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    unsigned count = argc > 1 ? (unsigned)strtoul(argv[1], 0, 10) : 20000;
    double seconds = argc > 2 ? strtod(argv[2], 0) : 0.5;
    unsigned jobs = argc > 3 ? (unsigned)strtoul(argv[3], 0, 10) : 3;
    unsigned long long seed = argc > 4 ? strtoull(argv[4], 0, 10) : 1;
    jobs = jobs ? jobs : 1;

    Random random = {seed * 2654435761ull + 7};
    std::vector<std::string> lines = Lines(&random);
    Maker maker = {&random};

    std::map<pid_t, std::string> running;
    unsigned counts[2][OutcomeCount] = {};
    std::set<std::string> missed;        // crash or hang, not refused
    std::set<std::string> refusedFine;   // refused, yet Boost compiles it and finishes
    std::set<std::string> refusedBad;    // refused, and rightly
    std::set<std::string> seen;
    unsigned started = 0;
    unsigned done = 0;
    while (done < count)
    {
        while (started < count && running.size() < jobs)
        {
            std::string expression = maker.Expression();
            started++;
            if (!seen.insert(expression).second)
            {
                done++;
                continue;
            }
            running[Start(expression, lines, seconds)] = expression;
        }
        if (running.empty())
            continue;
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid <= 0 || !running.count(pid))
            continue;
        std::string expression = running[pid];
        running.erase(pid);
        done++;
        Outcome outcome = OutcomeOf(status);
        bool refused = RegexHangsBoost(expression.c_str());
        if (outcome == OutcomeHang && !refused)
            outcome = RunOne(expression, lines, seconds * 10);  // slow, or truly endless
        counts[refused][outcome]++;
        if (Bad(outcome) && !refused)
            missed.insert(expression);
        else if (refused && outcome == OutcomeFine)
            refusedFine.insert(expression);
        else if (refused)
            refusedBad.insert(expression);
        if (done % 5000 == 0)
            fprintf(stderr, "%u of %u\n", done, count);
    }

    printf("%zu distinct expressions of %u generated, %zu lines each, %.2f s of CPU each\n\n",
           seen.size(), count, lines.size(), seconds);
    printf("%-18s %10s %10s\n", "Boost", "refused", "let through");
    for (unsigned o = 0; o < OutcomeCount; o++)
        printf("%-18s %10u %10u\n", OutcomeNames[o], counts[1][o], counts[0][o]);
    PrintShortest("Crash or never finish, yet let through (must be none)", &missed, 40);
    PrintShortest("Refused, and Boost crashes or never finishes", &refusedBad, 20);
    PrintShortest("Refused, though Boost compiles it and finishes (the refusal's margin)",
                  &refusedFine, 40);
    return missed.empty() ? 0 : 1;
}
