// flood_bench: a long flood of log lines through a pseudo-terminal into the real host and
// library, with the terminal's frames stalled for 2 s in the middle, then Ctrl+A and
// Ctrl+S, and the saved file compared with what was sent.
//
// Usage: flood_bench [MIB]   (default 256, at most 512: what the default --storage holds)
// Runs in an X server of its own. Prints the rate from the first byte to the last line,
// what the device took while the frames stood still, how long the save took, the host's
// peak memory per line held, and whether the file equals what was sent (line ends aside).
// Figures only; nothing here passes or fails on time.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "terminal_session.h"

// The host's peak resident memory in KiB (VmHWM), 0 when it cannot be read.
static unsigned long PeakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return strtoul(line.c_str() + 6, nullptr, 10);
    return 0;
}

int main(int argc, char **argv)
{
    size_t mib = argc > 1 ? strtoul(argv[1], nullptr, 10) : 256;
    if (mib == 0 || mib > 512)
    {
        fprintf(stderr, "usage: flood_bench [MIB], 1 to 512 (what the default --storage holds)\n");
        return 2;
    }
    XServer x = {};
    if (!StartSessionXServer(&x))
    {
        fprintf(stderr, "flood_bench: cannot start Xvfb\n");
        return 1;
    }
    std::string tree = MakeRunTree(std::string(QB_RUN_DIR) + "/Quillbarn.so");
    Device device;
    Terminal terminal;
    std::string why = tree.empty() ? "cannot make a run tree" : "cannot open a pty";
    FloodFigures figures = {};
    std::string lines;
    bool ran = !tree.empty() && OpenDevice(&device) &&
               StartTerminal(&terminal, tree, {"--debug", "--no-reload", "--port", device.path},
                             &why) &&
               OpenComOne(&terminal, &why);
    if (ran)
    {
        lines = MakeLines(mib << 20, 7) + "error: end of the run\n";
        ran = Flood(&terminal, &device, lines, 2.0, &figures, &why);
    }
    unsigned long peak = terminal.host.pid > 0 ? PeakKiB(terminal.host.pid) : 0;
    double stopSeconds = 0;
    int status = terminal.host.pid > 0 ? StopTerminal(&terminal, &stopSeconds) : 0;
    CloseDevice(&device);
    RemoveRunTree(tree);
    StopXServer(&x);
    if (!ran)
    {
        fprintf(stderr, "flood_bench: %s\n", why.c_str());
        return 1;
    }

    size_t lineCount = CountIn(lines, "\n");
    double mibs = (double)lines.size() / (1 << 20);
    printf("flood: %.0f MiB, %zu lines through a pty into the host and library\n", mibs,
           lineCount);
    printf("  received in %.2f s: %.1f MiB/s, %.0f lines/s (a %.2f s stall included)\n",
           figures.receiveSeconds, mibs / figures.receiveSeconds,
           (double)lineCount / figures.receiveSeconds, figures.stallSeconds);
    printf("  while the frames stood still the device took %.1f MiB (%.1f MiB/s)\n",
           (double)figures.bytesDuringStall / (1 << 20),
           (double)figures.bytesDuringStall / (1 << 20) / figures.stallSeconds);
    printf("  the host's receive buffer filled and reading paused %zu times\n",
           CountIn(terminal.host.output, "receive buffer full"));
    printf("  Ctrl+A, Ctrl+S and the file read back: %.2f s\n", figures.saveSeconds);
    printf("  host's peak memory %.0f MiB, %.0f bytes per line held\n", (double)peak / 1024,
           (double)peak * 1024 / (double)lineCount);
    printf("  the saved file %s what was sent (%zu of %zu bytes)\n",
           figures.savedAsSent ? "equals" : "DIFFERS FROM", figures.savedBytes, lines.size());
    printf("  SIGTERM to exit: %.3f s (status %d)\n", stopSeconds, status);
    return figures.savedAsSent ? 0 : 1;
}
