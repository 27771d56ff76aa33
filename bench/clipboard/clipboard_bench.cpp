// clipboard_bench: Ctrl+C of a large selection in the real host and library, read back by
// xclip and by xsel (INCR for large data): for each, the time from Ctrl+C until the
// clipboard holds the copy and until the reader has every byte, the frame that ran Ctrl+C,
// and the longest frame while it read, from the moments of the host's frames
// (frame_clock.c).
//
// Usage: clipboard_bench [--host PATH] [MIB...]   (default 15 100)
// Each size runs in an X server and terminal of its own: the lines go through a pty,
// Ctrl+A selects them, and then for each reader Ctrl+C copies and the reader asks until
// it gets the whole copy, or is stopped after a minute (xsel stalls on pieces larger than
// it reads at once).
// --host runs another build's quillbarn (an older one, for a figure from before) with
// this build's library. Figures only; nothing here passes or fails on time.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "terminal_session.h"

// What one reader took of one Ctrl+C.
struct CopyFigures
{
    bool ended;             // the reader ended by itself within ReaderDeadline
    bool whole;             // it read exactly the selection
    size_t bytes;           // how much it printed
    double ownedSeconds;    // Ctrl+C until the clipboard answers TARGETS with the copy
    double seconds;         // Ctrl+C until the reader had everything (or was stopped)
    double copyFrame;       // the frame that ran Ctrl+C (it ends after the copy is owned)
    double longestReading;  // the longest frame after it, until the reader was done
    double usualFrame;      // the median frame before Ctrl+C
    size_t frames;          // frames while the reader read
};

// The readers, each asked for the whole copy as a user would.
struct Reader
{
    const char *name;
    std::vector<std::string> args;
};

static const Reader Readers[] = {
    {"xclip", {"-o", "-selection", "clipboard"}},
    {"xsel", {"-b", "-o"}},
};

// A reader that stalls (xsel on pieces larger than it reads at once) is stopped here and
// reported as such.
static const double ReaderDeadline = 60.0;

static std::vector<double> FrameTimes(const std::string &path)
{
    std::string bytes = ReadWhole(path);
    std::vector<double> times(bytes.size() / sizeof(double));
    memcpy(times.data(), bytes.data(), times.size() * sizeof(double));
    return times;
}

// Ctrl+C of the selected lines, then `reader` until it has them: the figures, from the
// frame clock's moments.
static void TimeCopy(Terminal *terminal, const XServer &x, const std::string &clock,
                     const std::string &lines, const Reader &reader, CopyFigures *figures)
{
    *figures = {};
    // Owned once TIMESTAMP answers with a new time: before the first copy nobody answers,
    // and every copy takes the clipboard anew (the host's debug log folds the same line
    // said twice, so it cannot tell a second copy).
    auto stamp = [&] {
        return RunTool(x.display, "xclip", {"-o", "-selection", "clipboard", "-t", "TIMESTAMP"},
                       FloodDeadline);
    };
    std::string before = stamp().output;
    double asked = SessionNow();
    CtrlKey("c");
    ReleaseCtrl();
    double owned = 0;
    while (SessionNow() - asked < FloodDeadline && ProcessRuns(terminal->host.pid) && !owned)
    {
        ToolResult now = stamp();
        if (now.status == 0 && now.output != before)
            owned = SessionNow();
    }
    ToolResult read = {};
    if (owned)
        read = RunTool(x.display, reader.name, reader.args, ReaderDeadline);
    double done = SessionNow();
    figures->ownedSeconds = owned ? owned - asked : 0;
    figures->seconds = done - asked;
    figures->ended = owned && read.status >= 0;
    figures->bytes = read.output.size();
    figures->whole = owned && read.output == lines;

    // The frame that ran Ctrl+C ends first after the copy was owned.
    std::vector<double> times = FrameTimes(clock);
    size_t first = 1;
    while (first < times.size() && times[first] <= asked)
        ++first;
    size_t copyFrame = first;
    while (copyFrame < times.size() && times[copyFrame] <= owned)
        ++copyFrame;
    for (size_t i = first; i <= copyFrame && i < times.size(); ++i)
        figures->copyFrame = std::max(figures->copyFrame, times[i] - times[i - 1]);
    for (size_t i = copyFrame + 1; i < times.size() && times[i] <= done; ++i)
    {
        figures->longestReading = std::max(figures->longestReading, times[i] - times[i - 1]);
        figures->frames++;
    }
    std::vector<double> usual;
    for (size_t i = first > 600 ? first - 600 : 1; i < first; ++i)
        usual.push_back(times[i] - times[i - 1]);
    std::sort(usual.begin(), usual.end());
    figures->usualFrame = usual.empty() ? 0 : usual[usual.size() / 2];
}

static void PrintFigures(size_t mib, const Reader &reader, const CopyFigures &figures)
{
    char outcome[96];
    if (!figures.ownedSeconds)
        snprintf(outcome, sizeof(outcome), "the clipboard did NOT take the copy");
    else if (!figures.ended)
        snprintf(outcome, sizeof(outcome), "%s did NOT END within %.0f s", reader.name,
                 ReaderDeadline);
    else if (!figures.whole)
        snprintf(outcome, sizeof(outcome), "%s printed %zu bytes, NOT the selection", reader.name,
                 figures.bytes);
    else
        snprintf(outcome, sizeof(outcome), "every byte");
    printf("  %3zu MiB, %-5s: Ctrl+C to owned %.2f s, to the last byte in %s %.2f s; the Ctrl+C "
           "frame %.0f ms; then the longest of %zu frames while it read %.0f ms (usually %.0f "
           "ms); %s\n",
           mib, reader.name, figures.ownedSeconds, reader.name, figures.seconds,
           figures.copyFrame * 1000, figures.frames, figures.longestReading * 1000,
           figures.usualFrame * 1000, outcome);
}

// One X server and terminal for each size; every reader after its own Ctrl+C.
static bool RunCopies(size_t mib, const std::string &otherHost, std::string *why)
{
    XServer x = {};
    std::string tree;
    Device device;
    Terminal terminal;
    bool ran = OpenSession(&x, &tree, why) &&
               (otherHost.empty() || CopyFileTo(otherHost, tree + "/quillbarn")) && OpenDevice(&device);
    std::string clock = tree + "/frames";
    if (ran)
    {
        setenv("QB_FRAME_CLOCK", clock.c_str(), 1);
        setenv("LD_PRELOAD", QB_FRAME_CLOCK_PATH, 1);
        ran = StartTerminal(&terminal, tree, {"--debug", "--no-reload", "--port", device.path}, why);
        unsetenv("LD_PRELOAD");
        ran = ran && OpenComOne(&terminal, why);
    }
    std::string lines;
    if (ran)
    {
        std::string last = "error: the end of the copy\n";
        lines = MakeLines((mib << 20) - last.size(), 5) + last;
        std::atomic<size_t> written{0};
        std::atomic<bool> stop{false};
        size_t from = terminal.host.output.size();
        FeedDevice(&device, lines, false, &written, &stop);
        ran = WaitForOutput(&terminal.host, "Counter++", FloodDeadline, from);
        from = terminal.host.output.size();
        ran = ran && CtrlKey("a") &&
              WaitForOutput(&terminal.host, "Selected Everything", SessionDeadline, from);
        ReleaseCtrl();
        if (!ran)
            *why = "the lines did not arrive or were not selected:\n" + terminal.host.output.substr(from);
    }
    for (const Reader &reader : Readers)
    {
        if (!ran)
            break;
        CopyFigures figures;
        TimeCopy(&terminal, x, clock, lines, reader, &figures);
        WaitForOutput(&terminal.host, "\n\n", 0.5);  // what the host said meanwhile
        PrintFigures(mib, reader, figures);
        ran = ProcessRuns(terminal.host.pid);
        if (!ran)
            *why = "the terminal ended:\n" + TailOf(terminal.host.output, 2000);
    }
    if (terminal.host.pid > 0 && ProcessRuns(terminal.host.pid))
    {
        double seconds = 0;
        StopTerminal(&terminal, &seconds);
    }
    CloseSession(&x, &terminal, tree);
    CloseDevice(&device);
    return ran;
}

int main(int argc, char **argv)
{
    std::string otherHost;
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
    {
        if (!strcmp(argv[i], "--host") && i + 1 < argc)
            otherHost = argv[++i];
        else if (strtoul(argv[i], nullptr, 10) > 0 && strtoul(argv[i], nullptr, 10) <= 512)
            sizes.push_back(strtoul(argv[i], nullptr, 10));
        else
        {
            fprintf(stderr, "usage: clipboard_bench [--host PATH] [MIB...], each 1 to 512\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {15, 100};
    setvbuf(stdout, nullptr, _IOLBF, 0);
    printf("clipboard: Ctrl+C of a selection, read back by xclip and by xsel, in %s\n",
           otherHost.empty() ? "this build's host" : otherHost.c_str());
    int status = 0;
    for (size_t mib : sizes)
    {
        std::string why;
        if (!RunCopies(mib, otherHost, &why))
        {
            printf("  %3zu MiB: did not run to the end: %s\n", mib, why.c_str());
            status = 1;
        }
    }
    return status;
}
