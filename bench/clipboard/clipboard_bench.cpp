// clipboard_bench: Ctrl+C of a large selection in the real host and library, read back by
// xclip (INCR for large data): the time from Ctrl+C until the clipboard answers with the
// copy and until xclip has every byte, the frame that ran Ctrl+C, and the longest frame
// while xclip read, from the moments of the host's frames (frame_clock.c).
//
// Usage: clipboard_bench [--host PATH] [MIB...]   (default 15 100)
// Each size runs in an X server and terminal of its own: the lines go through a pty,
// Ctrl+A selects them, Ctrl+C copies, and xclip asks until it gets the whole copy.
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

struct CopyFigures
{
    bool whole;             // xclip read exactly the selection
    bool survived;          // the terminal still ran afterwards
    double ownedSeconds;    // Ctrl+C until the clipboard answers TARGETS with the copy
    double seconds;         // Ctrl+C until xclip had everything
    double copyFrame;       // the frame that ran Ctrl+C (it ends after the copy is owned)
    double longestReading;  // the longest frame after it, until xclip had everything
    double usualFrame;      // the median frame before Ctrl+C
    size_t frames;          // frames while xclip read
};

static std::vector<double> FrameTimes(const std::string &path)
{
    std::string bytes = ReadWhole(path);
    std::vector<double> times(bytes.size() / sizeof(double));
    memcpy(times.data(), bytes.data(), times.size() * sizeof(double));
    return times;
}

static bool RunCopy(size_t mib, const std::string &otherHost, CopyFigures *figures, std::string *why)
{
    *figures = {};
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
        if (!ran)
            *why = "the lines did not arrive or were not selected:\n" + terminal.host.output.substr(from);
    }
    if (ran)
    {
        double asked = SessionNow();
        XdoTool("key c");
        ReleaseCtrl();
        // Owned once TARGETS is answered: before, the clipboard has no owner.
        double owned = 0;
        while (SessionNow() - asked < FloodDeadline && ProcessRuns(terminal.host.pid) && !owned)
            if (RunTool(x.display, "xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"},
                        FloodDeadline).status == 0)
                owned = SessionNow();
        ToolResult read = {};
        if (owned)
            read = RunTool(x.display, "xclip", {"-o", "-selection", "clipboard"}, FloodDeadline);
        double done = SessionNow();
        figures->ownedSeconds = owned - asked;
        figures->seconds = done - asked;
        figures->whole = owned && read.output == lines;
        WaitForOutput(&terminal.host, "\n\n", 0.5);  // what the host said meanwhile
        figures->survived = ProcessRuns(terminal.host.pid);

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
        for (size_t i = 1; i < times.size() && times[i] < asked; ++i)
            usual.push_back(times[i] - times[i - 1]);
        std::sort(usual.begin(), usual.end());
        figures->usualFrame = usual.empty() ? 0 : usual[usual.size() / 2];
        if (!figures->survived)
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
    printf("clipboard: Ctrl+C of a selection, read back by xclip, in %s\n",
           otherHost.empty() ? "this build's host" : otherHost.c_str());
    int status = 0;
    for (size_t mib : sizes)
    {
        CopyFigures figures;
        std::string why;
        if (!RunCopy(mib, otherHost, &figures, &why))
        {
            printf("  %3zu MiB: did not run: %s\n", mib, why.c_str());
            status = 1;
            continue;
        }
        printf("  %3zu MiB: Ctrl+C to owned %.2f s, to the last byte in xclip %.2f s; the Ctrl+C "
               "frame %.0f ms; then the longest of %zu frames while xclip read %.0f ms (usually "
               "%.0f ms); %s; the terminal %s\n",
               mib, figures.ownedSeconds, figures.seconds, figures.copyFrame * 1000, figures.frames,
               figures.longestReading * 1000, figures.usualFrame * 1000,
               figures.whole ? "every byte" : "NOT the selection",
               figures.survived ? "goes on" : "ENDED");
        if (!figures.survived)
            printf("%s\n", why.c_str());
    }
    return status;
}
