// regex-hang-search: where Boost.Regex 1.74 crashes or never finishes, against the guard.
//
// Generates expressions from possessive repeats, items that add nothing (\Q\E, comments,
// blanks and # comments under (?x)), quantifiers, groups, alternation, lookarounds that
// can or cannot hold, and the verbs; compiles each in a child process and searches a fixed
// set of lines with it (30 bytes to 16 KB) twice: as the terminal searches
// (GuardedRegexSearch, for an expression it does not refuse), and with plain Boost watched
// (WatchedRegexSearch): a search that runs past four times Boost's own allowance of steps
// counts as one that never finishes. Compares both with RegexHangReason. Prints the
// counts, the shortest expressions on either side of the refusal's edge, and the longest
// one line cost the terminal's search. Each line has a limit of CPU time, which only a
// crash-like loop (compiling, say) reaches. Exits 1 when the terminal's search of an
// accepted expression crashes or does not finish (one that times out is tried again with
// ten times the limit first, so a busy machine gives no false report).
//
//     build/tools/regex-hang-search/regex-hang-search [expressions 20000] [seconds 20]
//                                                     [jobs 3] [seed 1] [longest 16384]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "console/regex_guard.h"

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
    unsigned lookPercent;        // of atoms, a lookaround or a verb
    unsigned possessivePercent;  // of quantifiers, a possessive one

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
                                            "(?-x)", "^", "$", "\\b", "{", "}", "|", "\\w",
                                            "\\s", "[^&]", "(.)"};
        // Lookarounds that never hold, can hold, or always do; the verbs.
        static const char *const looks[] = {"(?!)", "(?!a|)", "(?!a*)", "(?<!)", "(?!a)",
                                            "(?<!a)", "(?=)", "(?!(?!))", "(?!\\b)",
                                            "(*SKIP)", "(*PRUNE)", "(*COMMIT)", "(*THEN)",
                                            "(*F)", "(*FAIL)", "(*ACCEPT)"};
        static const char *const opens[] = {"(", "(?:", "(?>", "(?i:", "(?x:", "(?-x:", "(?=",
                                            "(?!", "(?<=", "(?<!", "(?(1)", "(?(R)", "(?(?=a)",
                                            "(?(?!)"};
        if (depth < 2 && random->Chance(25))
            return random->Pick(opens) + Alternation(depth + 1) + ")";
        if (random->Chance(lookPercent))
            return random->Pick(looks);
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
            bool possessive = random->Chance(possessivePercent);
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

    // Half the expressions around possessive repeats, half around lookarounds and verbs.
    std::string Expression()
    {
        bool looks = random->Chance(50);
        lookPercent = looks ? 35 : 5;
        possessivePercent = looks ? 5 : 60;
        static const char *const starts[] = {"", "", "", "(?x)", "(?i)", "x"};
        return random->Pick(starts) + Alternation(0);
    }
};

// The lines each expression searches: short ones of its bytes, mixed ones, and long runs
// of one or two bytes from 30 bytes to `longest` (some searches run for ever, or for long,
// only on a line of some length).
std::vector<std::string> Lines(Random *random, unsigned longest)
{
    std::vector<std::string> lines = {"", "a", "b", "ab", "ba", "aab", "abb", "bbbb", "aaaa",
                                      "]", "E", "x", "xa", "a b", "ab]E", "{2}", "c"};
    const char pool[] = "abxE] #\r\x01\xff" "0";
    for (int i = 0; i < 30; i++)
    {
        std::string line;
        unsigned length = 5 + random->Below(40);
        for (unsigned k = 0; k < length; k++)
            line += pool[random->Below(sizeof(pool) - 1)];
        lines.push_back(line);
    }
    for (unsigned length = 30; length <= longest; length *= 4)
    {
        lines.push_back(std::string(length, 'a'));
        std::string mixed;
        while (mixed.size() < length)
            mixed += "ab a\t";
        mixed.resize(length);
        lines.push_back(mixed);
        lines.push_back(std::string(length - 1, ' ') + "x");
    }
    return lines;
}

// [SECTION] Running Boost in a child

enum Outcome
{
    OutcomeFine,      // compiles (or not) and every search finishes
    OutcomeRefused,   // Boost itself reports an error: does not compile
    OutcomeHang,      // past four of Boost's allowances, or over the CPU limit
    OutcomeCrash,     // a signal, or memory without end
    OutcomeCount
};

const char *const OutcomeNames[OutcomeCount] = {"finishes", "Boost refuses it", "never finishes",
                                                "crashes"};

void LimitCpu(double seconds)
{
    // CPU time, so that a machine busy with other work does not look like a hang.
    struct itimerval limit = {};
    limit.it_value.tv_sec = (time_t)seconds;
    limit.it_value.tv_usec = (suseconds_t)((seconds - (double)(time_t)seconds) * 1e6);
    setitimer(ITIMER_PROF, &limit, 0);
}

double CpuSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Searches every line, each under the limit: as the terminal does (guarded) or with plain
// Boost. Writes the longest one line took to `report`.
void RunInChild(const std::string &expression, const std::vector<std::string> &lines,
                double seconds, bool guarded, int report)
{
    struct rlimit memory = {1ul << 30, 1ul << 30};
    setrlimit(RLIMIT_AS, &memory);
    double longest = 0;
    try
    {
        boost::regex compiled(expression.data(), expression.data() + expression.size());
        const b32 checked = guarded && RegexNeedsCheckedSearch(expression.c_str());
        for (const std::string &line : lines)
        {
            LimitCpu(seconds);
            double start = CpuSeconds();
            b32 pastWatch = 0;
            try
            {
                if (guarded)
                    GuardedRegexSearch(compiled, checked, line.data(), (u32)line.size());
                else
                    WatchedRegexSearch(compiled, 4, line.data(), (u32)line.size(), &pastWatch);
            }
            catch (const std::bad_alloc &)
            {
                _exit(4);
            }
            catch (const std::exception &)
            {
                // Boost gives up on a search: the terminal takes it as no match.
            }
            longest = std::max(longest, CpuSeconds() - start);
            if (pastWatch)
                _exit(6);  // plain Boost would not have ended it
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
    if (write(report, &longest, sizeof(longest)) != sizeof(longest))
        _exit(5);
    _exit(0);
}

struct Child
{
    pid_t pid;
    int report;  // reads the longest line's time
};

Child Start(const std::string &expression, const std::vector<std::string> &lines, double seconds,
            bool guarded)
{
    fflush(stdout);
    int pipes[2];
    if (pipe(pipes) != 0)
    {
        perror("pipe");
        exit(2);
    }
    pid_t pid = fork();
    if (pid == 0)
    {
        close(pipes[0]);
        alarm((unsigned)(seconds * lines.size() * 2) + 10);  // and a wall-clock bound all the same
        RunInChild(expression, lines, seconds, guarded, pipes[1]);
    }
    close(pipes[1]);
    return {pid, pipes[0]};
}

Outcome OutcomeOf(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGALRM ? OutcomeHang
                                                                          : OutcomeCrash;
    int code = WEXITSTATUS(status);
    return code == 0   ? OutcomeFine
           : code == 3 ? OutcomeRefused
           : code == 6 ? OutcomeHang
                       : OutcomeCrash;
}

struct Run
{
    Outcome outcome;
    double longest;  // of a run that finished: the longest one line took
};

Run Finish(Child child, int status)
{
    Run run = {OutcomeOf(status), 0};
    if (read(child.report, &run.longest, sizeof(run.longest)) != sizeof(run.longest))
        run.longest = 0;
    close(child.report);
    return run;
}

Run RunOne(const std::string &expression, const std::vector<std::string> &lines, double seconds,
           bool guarded)
{
    int status = 0;
    Child child = Start(expression, lines, seconds, guarded);
    waitpid(child.pid, &status, 0);
    return Finish(child, status);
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

// Each expression is searched twice, one child at a time: as the terminal searches it,
// then by plain Boost.
struct Job
{
    std::string expression;
    bool refused;
    bool guardedDone;
    Run guarded;
};

}  // namespace

int main(int argc, char **argv)
{
    unsigned count = argc > 1 ? (unsigned)strtoul(argv[1], 0, 10) : 20000;
    double seconds = argc > 2 ? strtod(argv[2], 0) : 20;
    unsigned jobs = argc > 3 ? (unsigned)strtoul(argv[3], 0, 10) : 3;
    unsigned long long seed = argc > 4 ? strtoull(argv[4], 0, 10) : 1;
    unsigned longest = argc > 5 ? (unsigned)strtoul(argv[5], 0, 10) : 16384;
    jobs = jobs ? jobs : 1;

    Random random = {seed * 2654435761ull + 7};
    std::vector<std::string> lines = Lines(&random, longest);
    Maker maker = {&random, 0, 0};

    std::map<pid_t, std::pair<Job, Child>> running;
    // [refused][plain Boost's outcome]; for accepted ones, [1 + checked].
    unsigned counts[3][OutcomeCount] = {};
    std::set<std::string> missed;        // the terminal's own search crashes or never ends
    std::set<std::string> refusedFine;   // refused, yet plain Boost compiles it and finishes
    std::set<std::string> refusedBad;    // refused, and rightly
    std::set<std::string> acceptedEndless;  // plain Boost never ends it; the check does
    std::set<std::string> seen;
    double worst = 0;
    std::string worstExpression;
    unsigned started = 0;
    unsigned done = 0;
    std::vector<Job> queue;
    while (done < count)
    {
        while (running.size() < jobs && (started < count || !queue.empty()))
        {
            Job job;
            if (!queue.empty())
            {
                job = queue.back();
                queue.pop_back();
            }
            else
            {
                job = {maker.Expression(), false, false, {OutcomeFine, 0}};
                started++;
                if (!seen.insert(job.expression).second)
                {
                    done++;
                    continue;
                }
                job.refused = RegexHangsBoost(job.expression.c_str());
                job.guardedDone = job.refused;  // the terminal never searches it
            }
            Child child = Start(job.expression, lines, seconds, !job.guardedDone);
            running[child.pid] = {job, child};
        }
        if (running.empty())
            continue;
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid <= 0 || !running.count(pid))
            continue;
        Job job = running[pid].first;
        Run run = Finish(running[pid].second, status);
        running.erase(pid);
        if (!job.guardedDone)
        {
            if (Bad(run.outcome) && run.outcome != OutcomeCrash)
                run = RunOne(job.expression, lines, seconds * 10, true);  // slow, or endless
            job.guarded = run;
            job.guardedDone = true;
            if (run.longest > worst)
                worst = run.longest, worstExpression = job.expression;
            queue.push_back(job);
            continue;
        }
        done++;
        const bool checked = RegexNeedsCheckedSearch(job.expression.c_str());
        counts[job.refused ? 0 : 1 + checked][run.outcome]++;
        if (!job.refused && Bad(job.guarded.outcome))
            missed.insert(job.expression);
        else if (job.refused && run.outcome == OutcomeFine)
            refusedFine.insert(job.expression);
        else if (job.refused && Bad(run.outcome))
            refusedBad.insert(job.expression);
        else if (!job.refused && Bad(run.outcome))
            acceptedEndless.insert(job.expression);
        if (done % 100 == 0)
            fprintf(stderr, "%u of %u\n", done, count);
    }

    printf("%zu distinct expressions of %u generated, %zu lines each (up to %u bytes), "
           "%.2f s of CPU a line\n\n",
           seen.size(), count, lines.size(), longest, seconds);
    printf("%-18s %10s %10s %10s\n", "plain Boost", "refused", "checked", "plain");
    for (unsigned o = 0; o < OutcomeCount; o++)
        printf("%-18s %10u %10u %10u\n", OutcomeNames[o], counts[0][o], counts[2][o],
               counts[1][o]);
    printf("\nThe longest one line cost the terminal's search: %.3f s, by %s\n", worst,
           Shown(worstExpression).c_str());
    PrintShortest("The terminal's search crashes or never finishes (must be none)", &missed, 40);
    PrintShortest("Plain Boost never finishes, accepted: the check ends them (the refusal's "
                  "shortfall)",
                  &acceptedEndless, 30);
    PrintShortest("Refused, and plain Boost crashes or never finishes", &refusedBad, 20);
    PrintShortest("Refused, though plain Boost compiles it and finishes (the refusal's margin)",
                  &refusedFine, 40);
    return missed.empty() ? 0 : 1;
}
