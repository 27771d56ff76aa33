// terminal_session.h: the real terminal in an X server of its own, fed by a pseudo-terminal
// that stands for the device, driven by keys (xdotool) and watched through its debug log.
//
// The e2e fault tests and the flood benchmark share it:
//
//     XServer x;           StartSessionXServer(&x);          // sets DISPLAY
//     Terminal terminal;   StartTerminal(&terminal, tree, {"--debug", "--port", pty}, &why);
//     OpenComOne(&terminal, &why);
//     FloodFigures figures; Flood(&terminal, &device, lines, 2.0, &figures, &why);
//
// Every wait ends on what it waits for (a line in the debug log, a file, a window); the
// deadlines only guard against a hang. Functions that can fail say why in `why`.
// StallFrames stops the host's main thread, which runs the frames, and nothing else: its
// serial reader goes on filling the receive buffer, as when a window is dragged.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <string>
#include <vector>

#include "host_process.h"
#include "x_session.h"

const double SessionDeadline = 120.0;  // only against a hang
const double FloodDeadline = 900.0;    // the same for what grows with a flood, sanitized

double SessionNow();
// Checks `condition` every few milliseconds until it holds or `seconds` pass.
template <typename Condition>
bool WaitUntil(Condition condition, double seconds = SessionDeadline);

std::string ReadWhole(const std::string &path);
size_t CountIn(const std::string &text, const std::string &what);
// The last `bytes` of `text` (all of it when shorter): the end of a long log.
std::string TailOf(const std::string &text, size_t bytes);
// The "QuillbarnSave_" files in `folder`.
std::vector<std::string> SavedFiles(const std::string &folder);

// Running, and not a zombie that has ended and waits for its parent.
bool ProcessRuns(pid_t pid);

// [SECTION] The X server (x_session.h)

// StartXServer with a screen for the terminal, and DISPLAY pointed at it, so the host
// and the tools below find it.
bool StartSessionXServer(XServer *server);
// xdotool with `args` (split at spaces) on DISPLAY; true when it succeeded.
bool XdoTool(const std::string &args);
std::string WindowName(const std::string &window);

// [SECTION] The device

struct Device
{
    int master = -1;
    std::string path;  // the slave's /dev/pts path
};

bool OpenDevice(Device *device);
void CloseDevice(Device *device);  // unplugged: the slave goes away with it

// Writes `bytes` to the device in pieces (over and over with `repeat`) until all are
// written or `stop` is set, `written` counting; a device nobody reads any more holds it
// only until `stop`.
void FeedDevice(Device *device, const std::string &bytes, bool repeat,
                std::atomic<size_t> *written, std::atomic<bool> *stop);

// Log lines of many lengths that no default expression matches (so the debug log stays
// quiet), `total` bytes of them ending in a line feed.
std::string MakeLines(size_t total, unsigned seed);

// [SECTION] The terminal

struct Terminal
{
    HostProcess host = {-1, -1, ""};
    std::string tree;    // the run tree: host, library, and the save folder
    std::string window;  // xdotool's id of its window
};

// A test's X server (StartSessionXServer) and a run tree of this build's host and
// library; false, saying why, when either cannot be had.
bool OpenSession(XServer *x, std::string *tree, std::string *why);
// Takes down what is left of a session, also after a test that failed half-way: Ctrl let
// go, the host killed if it still runs, the run tree and the X server gone.
void CloseSession(XServer *x, Terminal *terminal, const std::string &tree);

// Runs the tree's host with `args`, --resources and --save-dir, and focuses its window.
bool StartTerminal(Terminal *terminal, const std::string &tree, std::vector<std::string> args,
                   std::string *why);
// The debug log's last line: the host has given back everything its run took.
extern const char *const HostRunEndedLine;

// SIGTERM, then the exit status (-1 when it had to be killed); `seconds` how long it took.
// `runEnded`, when given: how long until the host said HostRunEndedLine (-1 when it did
// not; only --debug says it), before what a sanitizer does at exit.
int StopTerminal(Terminal *terminal, double *seconds, double *runEnded = nullptr);

// Ctrl goes down and stays until ReleaseCtrl, so the key counts as a shortcut.
bool CtrlKey(const std::string &key);
bool ReleaseCtrl();

// Ctrl+1, until the debug log says COM1 opened.
bool OpenComOne(Terminal *terminal, std::string *why);
// Ctrl+A and Ctrl+S: what the saved file holds, carriage returns left out.
bool SaveConsole(Terminal *terminal, std::string *text, std::string *why);

// Stops the host's main thread for `seconds`; its other threads run on.
bool StallFrames(pid_t host, double seconds, std::string *why);

// [SECTION] A flood with a stall

struct FloodFigures
{
    double receiveSeconds;    // from the first byte to the last line in the debug log
    double stallSeconds;      // the frames stood still
    size_t bytesDuringStall;  // taken by the device while they did
    double saveSeconds;       // Ctrl+A down to the file read back
    size_t savedBytes;
    bool savedAsSent;  // line ends aside
};

// Writes `lines` to the device (its last line must be the only one the counter's
// expression matches), stalls the frames for `stall` seconds once half is written, waits
// for the last line, saves the console and compares.
bool Flood(Terminal *terminal, Device *device, const std::string &lines, double stall,
           FloodFigures *figures, std::string *why);

// [SECTION] Templates

template <typename Condition>
bool WaitUntil(Condition condition, double seconds)
{
    double end = SessionNow() + seconds;
    while (!condition())
    {
        if (SessionNow() > end)
            return condition();
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}
