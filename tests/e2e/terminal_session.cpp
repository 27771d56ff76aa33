/*
 * Drives a full terminal session for end-to-end tests. The pieces are an X server whose display is
 * exported to this process's environment, a pseudo-terminal standing in for a serial device, and
 * the host started from a run tree. Key presses go through xdotool, and each step records the
 * current size of the host's output first, so WaitForOutput accepts only text written after the
 * action. A flood writes generated lines into the pty master from a second thread while ptrace
 * freezes the host's main thread; the console is then saved and read back from the run tree to
 * compare with what was sent. CtrlKey leaves Ctrl held, so callers must call ReleaseCtrl, and
 * CloseSession does too.
 */
#include "terminal_session.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

double SessionNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountIn(const std::string &text, const std::string &what)
{
    size_t count = 0;
    // Overlapping matches count; for example, "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string TailOf(const std::string &text, size_t bytes)
{
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

std::vector<std::string> SavedFiles(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str()))
    {
        while (dirent *entry = readdir(dir))
            if (!strncmp(entry->d_name, "QuillbarnSave_", 14))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

bool ProcessRuns(pid_t pid)
{
    std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    // The name in /proc/<pid>/stat is in parentheses and may itself hold ')' or spaces, so the
    // state letter is read two characters after the last ')'. Z is a zombie, and a missing file
    // gives false.
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// [SECTION] The X server

bool StartSessionXServer(XServer *server)
{
    if (!StartXServer(server, 1280, 800, SessionDeadline))
        return false;
    // Overwriting DISPLAY means hosts started later inherit this server, and XdoToolRun reads it
    // back.
    setenv("DISPLAY", server->display.c_str(), 1);
    return true;
}

static ToolResult XdoToolRun(const std::string &args)
{
    std::vector<std::string> words;
    std::istringstream split(args);
    // Splits on whitespace, so no single argument may contain a space; "windowfocus --sync 123"
    // becomes three words.
    for (std::string word; split >> word;)
        words.push_back(word);
    const char *display = getenv("DISPLAY");
    return RunTool(display ? display : "", "xdotool", words, SessionDeadline);
}

static std::string FirstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

bool XdoTool(const std::string &args)
{
    return XdoToolRun(args).status == 0;
}

std::string WindowName(const std::string &window)
{
    return FirstLine(XdoToolRun("getwindowname " + window).output);
}

// [SECTION] The device

bool OpenDevice(Device *device)
{
    // O_NOCTTY keeps the pty from becoming this process's controlling terminal. grantpt and
    // unlockpt must succeed before the slave side can be opened.
    device->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device->master < 0 || grantpt(device->master) != 0 || unlockpt(device->master) != 0)
        return false;
    // ptsname returns a static buffer, which is copied into the string at once.
    device->path = ptsname(device->master);
    return true;
}

void CloseDevice(Device *device)
{
    if (device->master >= 0)
        close(device->master);
    // Reset to -1, so a second call closes nothing.
    device->master = -1;
}

void FeedDevice(Device *device, const std::string &bytes, bool repeat,
                std::atomic<size_t> *written, std::atomic<bool> *stop)
{
    // Non-blocking writes let the loop check stop while the pty buffer is full, instead of hanging
    // in write.
    fcntl(device->master, F_SETFL, fcntl(device->master, F_GETFL) | O_NONBLOCK);
    for (size_t at = 0; !*stop && at < bytes.size();)
    {
        ssize_t put = write(device->master, bytes.data() + at,
                            std::min<size_t>(64 << 10, bytes.size() - at));
        // On a full buffer, waits up to 20 ms for room, then retries from the same offset.
        if (put < 0 && errno == EAGAIN)
        {
            struct pollfd room = {device->master, POLLOUT, 0};
            poll(&room, 1, 20);
            continue;
        }
        // Zero or any other error ends the feed, leaving written short of the total.
        if (put <= 0)
            break;
        *written += (size_t)put;
        at += (size_t)put;
        // With repeat, feeding wraps to the start and goes on until stop is set.
        if (repeat && at == bytes.size())
            at = 0;
    }
}

std::string MakeLines(size_t total, unsigned seed)
{
    std::string text;
    text.reserve(total + 256);
    // The same seed and total always give the same bytes: a linear congruential step drives every
    // choice. Each line is a numbered head followed by 1 to 24 numeric words.
    u_int32_t state = seed;
    for (unsigned line = 0; text.size() < total; line++)
    {
        char head[32];
        snprintf(head, sizeof(head), "L%08u", line);
        text += head;
        state = state * 1664525u + 1013904223u;
        // The top 8 bits pick the word count: (state >> 24) % 24 lies in 0..23, plus 1.
        unsigned words = 1 + (state >> 24) % 24;
        for (unsigned w = 0; w < words; w++)
        {
            state = state * 1664525u + 1013904223u;
            text += " x" + std::to_string(state >> 12);
        }
        text += '\n';
    }
    // Cut to exactly total bytes, with the last byte forced to a newline so the final line is
    // still terminated; total must be at least 1 for back() to exist.
    text.resize(total);
    text.back() = '\n';
    return text;
}

// [SECTION] The terminal

bool StartTerminal(Terminal *terminal, const std::string &tree, std::vector<std::string> args,
                   std::string *why)
{
    terminal->tree = tree;
    // The save directory is the run tree, which is where SaveConsole reads the saved file.
    args.insert(args.end(), {"--resources", QB_RUN_DIR, "--save-dir", tree});
    if (!StartHost(&terminal->host, tree + "/quillbarn", args))
    {
        *why = "cannot start " + tree + "/quillbarn";
        return false;
    }
    terminal->window.clear();
    WaitUntil([&] {
        // xdotool matches --name as a regular expression, and the dot stands in for the space that
        // splitting on whitespace would break up.
        terminal->window = FirstLine(XdoToolRun("search --name Quill.Barn").output);
        return !terminal->window.empty();
    });
    // The window must have focus for the later key presses to reach it.
    if (terminal->window.empty() || !XdoTool("windowfocus --sync " + terminal->window))
    {
        // A short wait gives the host time to print its reason before its output is quoted.
        WaitForOutput(&terminal->host, "\n\n", 2);  // for what the host said
        *why = "no window; the host said:\n" + terminal->host.output;
        return false;
    }
    return true;
}

bool OpenSession(XServer *x, std::string *tree, std::string *why)
{
    if (!StartSessionXServer(x))
    {
        *why = "no X server: " + x->process.output;
        return false;
    }
    *tree = MakeRunTree(std::string(QB_RUN_DIR) + "/Quillbarn.so");
    if (tree->empty())
        *why = "cannot make a run tree";
    return !tree->empty();
}

void CloseSession(XServer *x, Terminal *terminal, const std::string &tree)
{
    // Releases Ctrl in case a step failed between CtrlKey and ReleaseCtrl.
    ReleaseCtrl();
    HostProcess *host = &terminal->host;
    if (host->outputFd >= 0 && host->pid > 0)
    {
        kill(host->pid, SIGKILL);
        WaitForExit(host, 10);
    }
    RemoveRunTree(tree);
    StopXServer(x);
}

const char *const HostRunEndedLine = "quillbarn: the run has ended";

int StopTerminal(Terminal *terminal, double *seconds, double *runEnded)
{
    HostProcess *host = &terminal->host;
    // Output from before the signal is skipped, so only an end line caused by this stop counts.
    size_t from = host->output.size();
    double asked = SessionNow();
    kill(host->pid, SIGTERM);
    // runEnded is optional; it receives the seconds from signal to end line, or -1 when the line
    // never came.
    if (runEnded)
        *runEnded = WaitForOutput(host, HostRunEndedLine, SessionDeadline, from)
                        ? SessionNow() - asked
                        : -1;
    int status = WaitForExit(host, SessionDeadline);
    *seconds = SessionNow() - asked;
    return status;
}

bool CtrlKey(const std::string &key)
{
    // Ctrl stays down when this returns, so several keys can follow under one Ctrl; the caller
    // releases it.
    return XdoTool("keydown ctrl") && XdoTool("key " + key);
}

bool ReleaseCtrl()
{
    return XdoTool("keyup ctrl");
}

bool OpenComOne(Terminal *terminal, std::string *why)
{
    size_t from = terminal->host.output.size();
    bool opened = CtrlKey("1") && WaitForOutput(&terminal->host, "COM1 Opened Successfully",
                                                 SessionDeadline, from);
    if (!opened)
        *why = "COM1 did not open:\n" + terminal->host.output.substr(from);
    // Ctrl is released whether or not the port opened.
    return ReleaseCtrl() && opened;
}

bool SaveConsole(Terminal *terminal, std::string *text, std::string *why)
{
    HostProcess *host = &terminal->host;
    size_t from = host->output.size();
    // Ctrl+A selects nothing when something is selected (a save before left it so).
    bool selected = CtrlKey("a") && WaitForOutput(host, "elected Everything", SessionDeadline, from);
    if (selected && host->output.find("Unselected Everything", from) != std::string::npos)
    {
        from = host->output.size();
        // Ctrl is still held, so a bare "a" is a second Ctrl+A, which selects again.
        selected = XdoTool("key a") && WaitForOutput(host, "elected Everything", SessionDeadline, from);
    }
    // Ctrl+S is sent only after a confirmed selection, and the save may take up to FloodDeadline.
    bool saved = selected && host->output.find("Selected Everything", from) != std::string::npos &&
                 XdoTool("key s") && WaitForOutput(host, "Saved to ", FloodDeadline, from);
    ReleaseCtrl();
    if (!saved)
    {
        *why = "nothing saved:\n" + host->output.substr(from);
        return false;
    }
    // The name runs from after "Saved to " to the end of that line and is taken relative to the
    // run tree.
    size_t at = host->output.find("Saved to ", from) + strlen("Saved to ");
    std::string name = host->output.substr(at, host->output.find('\n', at) - at);
    std::string file = ReadWhole(terminal->tree + "/" + name);
    text->clear();
    text->reserve(file.size());
    // Carriage returns are dropped, so the text can equal the newline-only lines that were sent.
    for (char c : file)
        if (c != '\r')
            *text += c;
    return true;
}

bool StallFrames(pid_t host, double seconds, std::string *why)
{
    // A thread is traced on its own: the main thread (its id is the process's) stops,
    // the serial threads do not.
    int status = 0;
    // SEIZE attaches without stopping the thread. INTERRUPT then stops it, and waitpid with __WALL
    // collects that stop.
    if (ptrace(PTRACE_SEIZE, host, nullptr, nullptr) != 0)
    {
        *why = std::string("cannot trace the host: ") + strerror(errno);
        return false;
    }
    if (ptrace(PTRACE_INTERRUPT, host, nullptr, nullptr) != 0 ||
        waitpid(host, &status, __WALL) != host || !WIFSTOPPED(status))
    {
        *why = std::string("cannot stop the host's main thread: ") + strerror(errno);
        ptrace(PTRACE_DETACH, host, nullptr, nullptr);
        return false;
    }
    // Splits the seconds into whole and nanosecond parts; for example, 1.25 gives {1, 250000000}.
    struct timespec stall = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    nanosleep(&stall, nullptr);  // the stall itself, not a wait for anything
    // Until the detach, the stopped main thread draws no frames.
    if (ptrace(PTRACE_DETACH, host, nullptr, nullptr) != 0)
    {
        *why = std::string("cannot let the host's main thread go: ") + strerror(errno);
        return false;
    }
    return true;
}

// [SECTION] A flood with a stall

bool Flood(Terminal *terminal, Device *device, const std::string &lines, double stall,
           FloodFigures *figures, std::string *why)
{
    *figures = {};
    // Only host output after this point is searched for the last line and the save.
    size_t from = terminal->host.output.size();
    std::atomic<size_t> written{0};
    std::atomic<bool> stop{false};
    double began = SessionNow();
    // std::cref passes lines by reference, so the string must outlive the join below.
    std::thread writer(FeedDevice, device, std::cref(lines), false, &written, &stop);
    // The stall starts only once half the bytes are in, so bytes are queued before it and keep
    // arriving during it.
    bool half = WaitUntil([&] { return written >= lines.size() / 2; });
    size_t before = written;
    double stallBegan = SessionNow();
    bool stalled = half && StallFrames(terminal->host.pid, stall, why);
    figures->stallSeconds = SessionNow() - stallBegan;
    // The bytes the pty accepted while the main thread was stopped: the writer's counter after the
    // stall minus its value before.
    figures->bytesDuringStall = written - before;
    // The writer gets up to FloodDeadline to finish before it is told to stop.
    WaitUntil([&] { return written == lines.size(); }, FloodDeadline);
    stop = true;
    writer.join();
    if (!half || !stalled || written != lines.size())
    {
        // A reason already given by StallFrames is kept.
        if (why->empty())
            *why = "the device took " + std::to_string(written) + " of " +
                   std::to_string(lines.size()) + " bytes";
        return false;
    }
    // "Counter++" in the host's output after `from` is taken as the arrival of the last line.
    if (!WaitForOutput(&terminal->host, "Counter++", FloodDeadline, from))
    {
        *why = "the last line did not arrive:\n" + terminal->host.output.substr(from);
        return false;
    }
    figures->receiveSeconds = SessionNow() - began;

    double saving = SessionNow();
    std::string saved;
    if (!SaveConsole(terminal, &saved, why))
        return false;
    figures->saveSeconds = SessionNow() - saving;
    figures->savedBytes = saved.size();
    // The saved console must equal the sent bytes exactly, once carriage returns are stripped.
    figures->savedAsSent = saved == lines;
    return true;
}
