// regex-hang-search: where Boost.Regex crashes or never finishes, against the refusals.
//
// Generates expressions from possessive repeats, items that add nothing (\Q\E, comments,
// blanks and # comments under (?x)), quantifiers, groups, alternation, lookarounds that
// can or cannot hold, the verbs, and the idioms people write with them (skip-and-fail,
// (*ACCEPT) after an atomic group, a dead alternative beside a live one). Each is compiled
// in a child process and searches a fixed set of lines (30 bytes to 16 KB) twice: as the
// terminal searches (refused, or GuardedRegexSearch), and with plain Boost watched
// (WatchedRegexSearch): a search that runs past four of Boost's allowances of steps counts
// as one that never finishes. Each line has a limit of CPU time, which only a crash-like
// loop (compiling, say) reaches. Prints the counts, the shortest expressions of each kind,
// how far past its allowance plain Boost went in the searches it ended with a match (what
// the terminal's patience must cover), and the longest one line cost the terminal.
//
// Exits 1 when the terminal's search of an accepted expression crashes or does not finish,
// answers otherwise than plain Boost where Boost answers, or an expression is refused that
// plain Boost answers on every line: refused as matching no line while Boost matches one,
// or refused as one Boost never compiles while it does. Those refused because Boost breaks
// its compiled form (a misplaced repeat) are counted apart where Boost survives every line
// all the same: what a broken form does is luck, and later Boost refuses some of them
// itself. A search that times out is tried again with ten times the limit first, so a busy
// machine gives no false report.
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
#include "support/random.h"

namespace {

// [SECTION] Generating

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
                                            "\\s", "[^&]", "(.)", "\\K", "\\1"};
        // Lookarounds that never hold, can hold, or always do; the verbs.
        static const char *const looks[] = {"(?!)", "(?!a|)", "(?!a*)", "(?<!)", "(?!a)",
                                            "(?<!a)", "(?=)", "(?!(?!))", "(?!\\b)",
                                            "(*SKIP)", "(*PRUNE)", "(*COMMIT)", "(*THEN)",
                                            "(*F)", "(*FAIL)", "(*ACCEPT)", "(?!(*F))",
                                            "(?!(*SKIP))", "(?!(*ACCEPT))"};
        static const char *const opens[] = {"(", "(?:", "(?>", "(?i:", "(?x:", "(?-x:", "(?=",
                                            "(?!", "(?<=", "(?<!", "(?(1)", "(?(R)", "(?(?=a)",
                                            "(?(?!)", "(?|"};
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

    // What people write to watch logs with these: skip what is quoted or bracketed and
    // fail, accept after an atomic part, a dead alternative beside a live one.
    std::string Idiom()
    {
        static const char *const skipped[] = {"\"[^\"]*\"", "\\[[^\\]]*\\]", "DEBUG.*",
                                              "\\([^)]*\\)", "a+", "(a*)*", "x?", ""};
        static const char *const fails[] = {"(?!)", "(*F)", "(*FAIL)", "(?!a|)", "(?<!)",
                                            "(?!a*)", "(?!x)"};
        static const char *const wanted[] = {"\\d+", "ERROR", "0x[0-9a-f]+", "a", "x", "b+"};
        static const char *const atomics[] = {"(?>\\d+)", "\\d++", "ERROR\\d*+", "a++",
                                              "(?>a|ab)", "(?>a*)*", "x*+"};
        static const char *const dead[] = {"(a*)*(?!)", ".*.*(?!)", "(a|b)*(?!)", "a(*F)",
                                           "(?!)x", "(*SKIP)(?!)", "(a*)*(?<!)"};
        switch (random->Below(4))
        {
        case 0:
            return std::string(random->Pick(skipped)) + "(*SKIP)" + random->Pick(fails) + "|" +
                   random->Pick(wanted);
        case 1:
            return std::string(random->Chance(30) ? random->Pick(wanted) : "") +
                   random->Pick(atomics) + "(*ACCEPT)" + (random->Chance(30) ? "b" : "");
        case 2:
            return random->Chance(50) ? std::string(random->Pick(wanted)) + "|" + random->Pick(dead)
                                      : std::string(random->Pick(dead)) + "|" + random->Pick(wanted);
        default:
            return "(?!x)" + Sequence(0) + random->Pick(wanted);
        }
    }

    // A fifth from the idioms; of the rest half around possessive repeats, half around
    // lookarounds and verbs.
    std::string Expression()
    {
        if (random->Chance(20))
            return Idiom();
        bool looks = random->Chance(50);
        lookPercent = looks ? 35 : 5;
        possessivePercent = looks ? 5 : 60;
        static const char *const starts[] = {"", "", "", "(?x)", "(?i)", "x"};
        return random->Pick(starts) + Alternation(0);
    }
};

// The lines each expression searches: short ones of its bytes, log-like ones, mixed ones,
// and long runs of one or two bytes from 30 bytes to `longest` (some searches run for
// ever, or for long, only on a line of some length).
std::vector<std::string> Lines(Random *random, unsigned longest)
{
    std::vector<std::string> lines = {"", "a", "b", "ab", "ba", "aab", "abb", "bbbb", "aaaa",
                                      "]", "E", "x", "xa", "a b", "ab]E", "{2}", "c",
                                      "say \"12 here\" then 42", "[x] ERROR", "DEBUG 1 ERROR",
                                      "(zz) 0x1f", "id 123", "ERROR42"};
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
    // Matched only a little past Boost's allowance by (?!x)(?:a|b)*c.
    if (longest >= 3241)
        lines.push_back(std::string(1740, 'a') + "d" + std::string(1500, 'a') + "c");
    return lines;
}

// [SECTION] Running Boost in a child

enum Outcome
{
    OutcomeFine,      // compiles, and every search finishes
    OutcomeRefused,   // Boost itself reports an error: does not compile
    OutcomeHang,      // past four of Boost's allowances, or over the CPU limit
    OutcomeCrash,     // a signal, or memory without end
    OutcomeCount
};

const char *const OutcomeNames[OutcomeCount] = {"finishes", "Boost refuses it", "never finishes",
                                                "crashes"};

// A search's answer, as a child reports it.
enum Answer : char
{
    AnswerNoMatch = 'N',
    AnswerMatch = 'M',
    AnswerGaveUp = 'G',     // Boost's own allowance ended it
    AnswerPastWatch = 'P'   // ran past the watch's four allowances
};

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

// What a child writes for each line, then once at the end.
struct LineReport
{
    char answer;
    double steps;  // in Boost's allowances, for a watched search
};

void Report(int pipe, const void *data, size_t size)
{
    if (write(pipe, data, size) != (ssize_t)size)
        _exit(5);
}

// Searches every line, each under the limit: as the terminal does (guarded) or with plain
// Boost watched. Reports each line's answer, then the longest one line took.
void RunInChild(const std::string &expression, const std::vector<std::string> &lines,
                double seconds, bool guarded, int report)
{
    struct rlimit memory = {1ul << 30, 1ul << 30};
    setrlimit(RLIMIT_AS, &memory);
    double longest = 0;
    try
    {
        LimitCpu(seconds);  // compiling too: 1.74 never finishes with some
        boost::regex compiled(expression.data(), expression.data() + expression.size());
        const b32 checked = guarded && RegexNeedsCheckedSearch(expression.c_str());
        for (const std::string &line : lines)
        {
            LimitCpu(seconds);
            double start = CpuSeconds();
            RegexWatch watch = {4, 0, 0, 0};
            LineReport lineReport = {AnswerNoMatch, 0};
            try
            {
                b32 found = guarded ? GuardedRegexSearch(compiled, checked, line.data(),
                                                         (u32)line.size())
                                    : WatchedRegexSearch(compiled, &watch, line.data(),
                                                         (u32)line.size());
                lineReport.answer = found ? AnswerMatch : AnswerNoMatch;
            }
            catch (const std::bad_alloc &)
            {
                _exit(4);
            }
            catch (const std::exception &)
            {
                lineReport.answer = watch.gaveUp ? AnswerPastWatch : AnswerGaveUp;
            }
            lineReport.steps = watch.mostSteps;
            longest = std::max(longest, CpuSeconds() - start);
            Report(report, &lineReport, sizeof(lineReport));
            if (lineReport.answer == AnswerPastWatch)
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
    LineReport end = {0, longest};
    Report(report, &end, sizeof(end));
    _exit(0);
}

struct Child
{
    pid_t pid;
    int report;  // reads the lines' reports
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
    std::vector<LineReport> lines;  // of the lines searched before it ended
    double longest;                 // of a run that finished: the longest one line took
};

// Reads the child's reports; a child has at most a few hundred lines to report, which the
// pipe holds, so it is read after the child ends.
Run Finish(Child child, int status, size_t lineCount)
{
    Run run = {OutcomeOf(status), {}, 0};
    LineReport report;
    while (read(child.report, &report, sizeof(report)) == (ssize_t)sizeof(report))
    {
        if (report.answer == 0)
            run.longest = report.steps;
        else if (run.lines.size() < lineCount)
            run.lines.push_back(report);
    }
    close(child.report);
    return run;
}

Run RunOne(const std::string &expression, const std::vector<std::string> &lines, double seconds,
           bool guarded)
{
    int status = 0;
    Child child = Start(expression, lines, seconds, guarded);
    waitpid(child.pid, &status, 0);
    return Finish(child, status, lines.size());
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

void PrintShortest(const char *title, const std::set<std::string> &found, size_t most)
{
    std::vector<std::string> sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    printf("\n%s: %zu distinct%s\n", title, sorted.size(), sorted.empty() ? "" : ", the shortest:");
    for (size_t i = 0; i < sorted.size() && i < most; i++)
        printf("    %s\n", Shown(sorted[i]).c_str());
}

// Why the terminal refuses an expression, as the columns of the table.
enum Kind
{
    KindMisplaced,   // Boost breaks its compiled form
    KindCompile,     // Boost's compiler never finishes (1.74's comment after a possessive)
    KindNoLine,      // can match no line
    KindChecked,     // accepted, searched with the check
    KindPlain,       // accepted, Boost's own search
    KindCount
};

Kind KindOf(const std::string &expression)
{
    const char *reason = RegexRefusalReason(expression.c_str());
    if (!reason)
        return RegexNeedsCheckedSearch(expression.c_str()) ? KindChecked : KindPlain;
    if (RegexMatchesNoLine(expression.c_str()))
        return KindNoLine;
    return strstr(reason, "never finishes compiling") ? KindCompile : KindMisplaced;
}

// Each expression is searched twice, one child at a time: as the terminal searches it
// (unless refused), then by plain Boost.
struct Job
{
    std::string expression;
    Kind kind;
    bool guardedDone;
    Run guarded;
};

// How far past its allowance plain Boost went in the searches it ended with a match.
struct Lateness
{
    unsigned pastOne = 0;      // searches past one allowance, ended with a match
    unsigned pastPatience = 0; // of those, past the terminal's patience
    double most = 0;
    std::string mostExpression;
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
    unsigned counts[KindCount][OutcomeCount] = {};  // [kind][plain Boost's outcome]
    std::set<std::string> missed;         // the terminal's own search crashes or never ends
    std::set<std::string> changed;        // answers otherwise than Boost, where Boost answers
    std::set<std::string> falseRefusals;  // refused, yet plain Boost answers every line
    std::set<std::string> survived;       // refused as broken, yet Boost survives every line
    std::set<std::string> refusedTwice;   // refused, and Boost refuses it itself too
    std::set<std::string> endless;        // accepted; plain Boost never ends it, the check does
    std::set<std::string> seen;
    Lateness late;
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
                job = {maker.Expression(), KindPlain, false, {OutcomeFine, {}, 0}};
                started++;
                if (!seen.insert(job.expression).second)
                {
                    done++;
                    continue;
                }
                job.kind = KindOf(job.expression);
                job.guardedDone = job.kind != KindChecked && job.kind != KindPlain;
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
        Run run = Finish(running[pid].second, status, lines.size());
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
        counts[job.kind][run.outcome]++;
        const bool accepted = job.kind == KindChecked || job.kind == KindPlain;
        bool boostMatches = false;
        for (size_t i = 0; i < run.lines.size(); i++)
        {
            const LineReport &plain = run.lines[i];
            boostMatches |= plain.answer == AnswerMatch;
            if (plain.answer == AnswerMatch && plain.steps > 1)
            {
                late.pastOne++;
                late.pastPatience += plain.steps > RegexPatience;
                if (plain.steps > late.most)
                    late.most = plain.steps, late.mostExpression = job.expression;
            }
            // Where Boost answers, the terminal answers alike.
            const bool boostAnswers = plain.answer == AnswerMatch || plain.answer == AnswerNoMatch;
            if (accepted && boostAnswers && i < job.guarded.lines.size() &&
                (job.guarded.lines[i].answer == AnswerMatch) != (plain.answer == AnswerMatch))
                changed.insert(job.expression);
        }
        if (accepted && Bad(job.guarded.outcome))
            missed.insert(job.expression);
        else if (accepted && Bad(run.outcome))
            endless.insert(job.expression);
        else if (job.kind == KindNoLine && boostMatches)
            falseRefusals.insert(job.expression);  // and an unsound one
        else if (job.kind == KindCompile && run.outcome == OutcomeFine)
            falseRefusals.insert(job.expression);
        else if (job.kind == KindMisplaced && run.outcome == OutcomeFine)
            survived.insert(job.expression);
        else if (!accepted && run.outcome == OutcomeRefused)
            refusedTwice.insert(job.expression);
        if (done % 100 == 0)
            fprintf(stderr, "%u of %u\n", done, count);
    }

    printf("Boost.Regex %d.%d (generation %d), the checked search %s\n", BOOST_VERSION / 100000,
           BOOST_VERSION / 100 % 1000, QB_BOOST_REGEX_GENERATION,
           QB_REGEX_STEP_CHECK ? "built" : "not built (plain regex_search)");
    printf("%zu distinct expressions of %u generated, %zu lines each (up to %u bytes), "
           "%.2f s of CPU a line\n\n",
           seen.size(), count, lines.size(), longest, seconds);
    printf("%-18s %10s %10s %10s %10s %10s\n", "plain Boost", "misplaced", "compiling",
           "no line", "checked", "plain");
    for (unsigned o = 0; o < OutcomeCount; o++)
        printf("%-18s %10u %10u %10u %10u %10u\n", OutcomeNames[o], counts[KindMisplaced][o],
               counts[KindCompile][o], counts[KindNoLine][o], counts[KindChecked][o],
               counts[KindPlain][o]);
    printf("\nPlain Boost's searches that ended with a match past its allowance: %u, past the "
           "terminal's patience (%.2f allowances): %u; the latest at %.2f allowances, by %s\n",
           late.pastOne, RegexPatience, late.pastPatience, late.most,
           Shown(late.mostExpression).c_str());
    printf("The longest one line cost the terminal's search: %.3f s, by %s\n", worst,
           Shown(worstExpression).c_str());
    PrintShortest("The terminal's search crashes or never finishes (must be none)", missed, 40);
    PrintShortest("The terminal answers otherwise than plain Boost where it answers (must be "
                  "none)",
                  changed, 40);
    PrintShortest("Refused, though plain Boost answers every line (must be none)", falseRefusals,
                  40);
    PrintShortest("Plain Boost never finishes, accepted: the check ends them", endless, 30);
    PrintShortest("Refused as one Boost compiles broken, and Boost survives every line by luck",
                  survived, 20);
    PrintShortest("Refused, and Boost refuses it itself", refusedTwice, 10);
    return missed.empty() && changed.empty() && falseRefusals.empty() ? 0 : 1;
}
