// The real host and library against what a user meets: a flood of lines with the frames
// stalled, a device unplugged while it sends, a rebuilt library cut short or of another
// state layout, a closed standard error, output that cannot be written. Each test has an
// X server of its own, so its keys (xdotool) reach its own window whatever runs beside it,
// and a pseudo-terminal it writes to as the device.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_process.h"

namespace
{

const double Deadline = 120.0;  // only against a hang; every wait ends on what it waits for

double Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Waits for `condition`, checking every few milliseconds, up to `seconds`.
template <typename Condition>
bool WaitUntil(Condition condition, double seconds = Deadline)
{
    double end = Now() + seconds;
    while (!condition())
    {
        if (Now() > end)
            return condition();
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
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
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// [SECTION] An X server of the test's own

struct XServer
{
    pid_t pid = -1;
    std::string display;
};

bool StartXServer(XServer *server)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    server->pid = fork();
    if (server->pid == 0)
    {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
               "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    char number[32] = "";
    ssize_t got = read(fds[0], number, sizeof(number) - 1);  // written once it takes clients
    close(fds[0]);
    if (server->pid < 0 || got <= 0)
        return false;
    number[got] = 0;
    number[strcspn(number, "\n")] = 0;
    server->display = std::string(":") + number;
    setenv("DISPLAY", server->display.c_str(), 1);
    return true;
}

void StopXServer(XServer *server)
{
    if (server->pid > 0)
    {
        kill(server->pid, SIGTERM);
        waitpid(server->pid, nullptr, 0);
    }
    server->pid = -1;
}

// Runs xdotool with `args` against the test's display; true when it succeeded.
bool XdoTool(const std::string &args)
{
    std::string command = "xdotool " + args + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

std::string WindowName(const std::string &window)
{
    std::string command = "xdotool getwindowname " + window + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    char line[256] = "";
    if (pipe && !fgets(line, sizeof(line), pipe))
        line[0] = 0;
    if (pipe)
        pclose(pipe);
    return std::string(line, strcspn(line, "\n"));
}

// The host's window, focused so that keys reach it; "" when it did not show up.
std::string FocusHostWindow()
{
    std::string window;
    WaitUntil([&] {
        FILE *pipe = popen("xdotool search --name 'Quill Barn' 2>/dev/null", "r");
        char line[64] = "";
        if (pipe && fgets(line, sizeof(line), pipe))
            window = std::string(line, strcspn(line, "\n"));
        if (pipe)
            pclose(pipe);
        return !window.empty();
    });
    if (!window.empty() && !XdoTool("windowfocus --sync " + window))
        return "";
    return window;
}

// [SECTION] The device: a pseudo-terminal the test writes to

struct Device
{
    int master = -1;
    std::string path;  // the slave's /dev/pts path
};

bool OpenDevice(Device *device)
{
    device->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device->master < 0 || grantpt(device->master) != 0 || unlockpt(device->master) != 0)
        return false;
    device->path = ptsname(device->master);
    return true;
}

void CloseDevice(Device *device)
{
    if (device->master >= 0)
        close(device->master);
    device->master = -1;
}

// Log lines that no default expression matches (so the debug log stays quiet), of many
// lengths, `total` bytes of them ending in a line feed.
std::string MakeLines(size_t total, unsigned seed)
{
    std::string text;
    text.reserve(total + 256);
    u_int32_t state = seed;
    for (unsigned line = 0; text.size() < total; line++)
    {
        char head[32];
        snprintf(head, sizeof(head), "L%08u", line);
        text += head;
        state = state * 1664525u + 1013904223u;
        unsigned words = 1 + (state >> 24) % 24;
        for (unsigned w = 0; w < words; w++)
        {
            state = state * 1664525u + 1013904223u;
            text += " x" + std::to_string(state >> 12);
        }
        text += '\n';
    }
    text.resize(total);
    text.back() = '\n';
    return text;
}

// [SECTION] The test

struct FaultTest : ::testing::Test
{
    XServer x;
    std::string tree;
    HostProcess host = {};
    std::string window;

    void SetUp() override
    {
        host.pid = -1;
        host.outputFd = -1;
        ASSERT_TRUE(StartXServer(&x)) << "cannot start Xvfb";
        tree = MakeRunTree(std::string(QB_RUN_DIR) + "/Quillbarn.so");
        ASSERT_FALSE(tree.empty());
    }

    void TearDown() override
    {
        XdoTool("keyup ctrl");
        if (host.outputFd >= 0 && host.pid > 0)
        {
            kill(host.pid, SIGKILL);
            WaitForExit(&host, 10);
        }
        RemoveRunTree(tree);
        StopXServer(&x);
    }

    void Start(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--resources", QB_RUN_DIR, "--save-dir", tree});
        ASSERT_TRUE(StartHost(&host, tree + "/quillbarn", args));
        window = FocusHostWindow();
        if (window.empty())
            WaitForOutput(&host, "\n\n", 2);  // for the message below: what the host said
        ASSERT_FALSE(window.empty()) << "no window on " << x.display << "; the host said:\n"
                                     << host.output;
    }

    // Holds Ctrl over a frame's end, so the key it goes with counts as a shortcut; the
    // key itself goes down and up. Ctrl stays down until ReleaseCtrl.
    void CtrlKey(const char *key)
    {
        ASSERT_TRUE(XdoTool("keydown ctrl"));
        ASSERT_TRUE(XdoTool(std::string("key ") + key));
    }
    void ReleaseCtrl() { ASSERT_TRUE(XdoTool("keyup ctrl")); }

    bool SaysAfter(const std::string &text, size_t from)
    {
        return WaitForOutput(&host, text, Deadline, from);
    }

    size_t Count(const std::string &text) const { return CountIn(host.output, text); }

    // Opens COM1 by Ctrl+1, once the debug log says the port list has it.
    void OpenComOne()
    {
        size_t from = host.output.size();
        CtrlKey("1");
        ASSERT_TRUE(SaysAfter("COM1 Opened Successfully", from)) << host.output;
        ReleaseCtrl();
    }

    // Ctrl+A and Ctrl+S watched from outside, for a run without the debug log: saves
    // again (Ctrl+A twice: nothing, then everything) until the file holds `expected`,
    // since only the file shows that the lines had all arrived when Ctrl+A came.
    std::string SaveConsoleUntil(const std::string &expected)
    {
        std::string saved;
        double end = Now() + Deadline;
        CtrlKey("a");
        for (bool first = true; saved != expected && Now() < end; first = false)
        {
            if (!first)
                XdoTool("key a key a");
            std::vector<std::string> before = SavedFiles(tree);
            XdoTool("key s");
            std::string name;
            WaitUntil([&] {
                for (const std::string &candidate : SavedFiles(tree))
                    if (std::find(before.begin(), before.end(), candidate) == before.end())
                        name = candidate;
                return !name.empty();
            });
            if (name.empty())
                break;
            saved = ReadWhole(tree + "/" + name);
        }
        ReleaseCtrl();
        return saved;
    }

    // Ctrl+A, then Ctrl+S; returns what the file saved holds, carriage returns left out.
    std::string SaveConsole()
    {
        size_t from = host.output.size();
        CtrlKey("a");
        EXPECT_TRUE(SaysAfter("Selected Everything", from)) << host.output.substr(from);
        XdoTool("key s");
        EXPECT_TRUE(SaysAfter("Saved to ", from)) << host.output.substr(from);
        ReleaseCtrl();
        size_t at = host.output.find("Saved to ", from) + strlen("Saved to ");
        std::string name = host.output.substr(at, host.output.find('\n', at) - at);
        std::string saved = ReadWhole(tree + "/" + name);
        std::string text;
        text.reserve(saved.size());
        for (char c : saved)
            if (c != '\r')
                text += c;
        return text;
    }

    void Stop()
    {
        double asked = Now();
        kill(host.pid, SIGTERM);
        EXPECT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
        printf("[ figure ] the host ended %.3f s after SIGTERM\n", Now() - asked);
    }
};

void ExpectSavedEqualsSent(const std::string &saved, const std::string &sent)
{
    ASSERT_EQ(saved.size(), sent.size());
    EXPECT_TRUE(saved == sent) << "the saved text differs";
}


// [SECTION] Nothing lost

// 64 MiB of lines through a pty while the terminal's frames stall for 2 s in the middle.
TEST_F(FaultTest, SixtyFourMiBWithAStallArriveWholeAndSaveAsSent)
{
    // QB_E2E_FLOOD_MIB tries another size by hand.
    const char *mib = getenv("QB_E2E_FLOOD_MIB");
    const size_t Total = (mib ? (size_t)atoi(mib) : 64u) << 20;
    std::string sent = MakeLines(Total, 1) + "error: end of the run\n";
    Device device;
    ASSERT_TRUE(OpenDevice(&device));
    ASSERT_NO_FATAL_FAILURE(Start({"--debug", "--port", device.path}));
    ASSERT_NO_FATAL_FAILURE(OpenComOne());

    std::atomic<size_t> written{0};
    std::thread writer([&] {
        while (written < sent.size())
        {
            ssize_t put = write(device.master, sent.data() + written, sent.size() - written);
            if (put <= 0)
                break;
            written += (size_t)put;
        }
    });
    double began = Now();
    ASSERT_TRUE(WaitUntil([&] { return written >= sent.size() / 2; }));
    kill(host.pid, SIGSTOP);
    struct timespec stall = {2, 0};  // the stall itself, not a wait for anything
    nanosleep(&stall, nullptr);
    kill(host.pid, SIGCONT);
    writer.join();
    ASSERT_EQ(written, sent.size());

    // The last line is the one the counter's expression matches.
    ASSERT_TRUE(SaysAfter("Counter++", 0)) << host.output;
    printf("[ figure ] %zu MiB through the pty and the library in %.2f s, a 2 s stall included\n",
           Total >> 20, Now() - began);
    EXPECT_EQ(Count("Counter++"), 1u);
    ExpectSavedEqualsSent(SaveConsole(), sent);
    Stop();
    CloseDevice(&device);
}

// [SECTION] Unplugged

TEST_F(FaultTest, AnUnpluggedDeviceIsSaidOnceAndCtrlOneOpensTheNewOne)
{
    Device first, second;
    ASSERT_TRUE(OpenDevice(&first));
    std::string link = tree + "/board";
    ASSERT_EQ(symlink(first.path.c_str(), link.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(Start({"--debug", "--port", link}));
    ASSERT_NO_FATAL_FAILURE(OpenComOne());

    // Lines arrive, and the device goes while they do.
    std::string lines = MakeLines(1 << 20, 2);
    std::atomic<bool> stop{false};
    std::atomic<size_t> written{0};
    std::thread writer([&] {
        while (written < lines.size() && !stop)
        {
            ssize_t put = write(first.master, lines.data() + written,
                                std::min<size_t>(4096, lines.size() - written));
            if (put <= 0)
                break;
            written += (size_t)put;
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return written >= lines.size() / 4; }));
    stop = true;
    writer.join();
    CloseDevice(&first);  // unplugged: the pty's slave goes away with it
    ASSERT_TRUE(SaysAfter("hung up (unplugged?)", 0)) << host.output;
    ASSERT_TRUE(SaysAfter("COM port read Error!: -1\n", 0)) << host.output;

    // The terminal goes on: the next port list does not have COM1 any more.
    size_t from = host.output.size();
    CtrlKey("1");
    ASSERT_TRUE(SaysAfter("COM1 not Available!", from)) << host.output.substr(from);
    ReleaseCtrl();
    EXPECT_NE(host.output.find("[not present]", from), std::string::npos) << host.output.substr(from);

    // A new device under the same name: Ctrl+1 opens it and its lines arrive.
    ASSERT_TRUE(OpenDevice(&second));
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(second.path.c_str(), link.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(OpenComOne());
    std::string again = "after the new device\nerror: it talks\n";
    ASSERT_EQ(write(second.master, again.data(), again.size()), (ssize_t)again.size());
    ASSERT_TRUE(SaysAfter("Counter++", from)) << host.output.substr(from);
    EXPECT_EQ(SaveConsole(), again);

    // Until the next other line, sixty errors a second were one line and its count.
    size_t unplugged = host.output.find("hung up (unplugged?)");
    size_t listed = host.output.find("[RefreshComPortList]", unplugged);
    ASSERT_NE(listed, std::string::npos);
    std::string stretch = host.output.substr(unplugged, listed - unplugged);
    EXPECT_EQ(CountIn(stretch, "COM port read Error!: -1\n"), 1u) << stretch;
    EXPECT_EQ(CountIn(stretch, "COM port read Error!: -1 (repeated "), 1u) << stretch;
    EXPECT_EQ(Count("hung up (unplugged?)"), 1u);
    Stop();
    CloseDevice(&second);
}

// [SECTION] Receiving never holds the terminal

// A backlog in the ring: each frame reads for a quarter of a second at most, so SIGTERM
// is seen at the next frame whatever waits.
TEST_F(FaultTest, SigtermEndsTheTerminalSoonWhileAFloodArrives)
{
    Device device;
    ASSERT_TRUE(OpenDevice(&device));
    ASSERT_NO_FATAL_FAILURE(Start({"--debug", "--port", device.path}));
    ASSERT_NO_FATAL_FAILURE(OpenComOne());
    std::string lines = MakeLines(1 << 20, 3);
    std::atomic<size_t> written{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop)
        {
            ssize_t put = write(device.master, lines.data(), lines.size());
            if (put <= 0)
                break;
            written += (size_t)put;
        }
    });
    // More than the library takes in a second, waiting in the host's ring.
    ASSERT_TRUE(WaitUntil([&] { return written >= (16u << 20); }));
    double asked = Now();
    kill(host.pid, SIGTERM);
    int status = WaitForExit(&host, Deadline);
    double took = Now() - asked;
    stop = true;
    CloseDevice(&device);  // a writer blocked on a full pty gets EIO
    writer.join();
    EXPECT_EQ(status, 0) << host.output;
    EXPECT_LT(took, 10.0) << "a generous bound; the figure below is what counts";
    printf("[ figure ] the host ended %.3f s after SIGTERM with %zu MiB arriving\n", took,
           (size_t)written >> 20);
}

// [SECTION] Quiet by default

// A normal start says about a hundred lines and every received line one more: without
// --debug none of them reach standard error, and a run without problems says nothing.
TEST_F(FaultTest, WithoutDebugANormalRunSaysNothing)
{
    Device device;
    ASSERT_TRUE(OpenDevice(&device));
    ASSERT_NO_FATAL_FAILURE(Start({"--port", device.path}));
    CtrlKey("1");
    ASSERT_TRUE(WaitUntil([&] { return WindowName(window) == "[COM1] Quill Barn"; }))
        << WindowName(window);
    ReleaseCtrl();
    std::string lines;
    for (int i = 0; i < 200; i++)
        lines += "error " + std::to_string(i) + " info boot\n";
    ASSERT_EQ(write(device.master, lines.data(), lines.size()), (ssize_t)lines.size());
    EXPECT_EQ(SaveConsoleUntil(lines), lines);
    Stop();
    CloseDevice(&device);
    for (const char *own : {"quillbarn:", "serial:", "Initializing Game", "Parsed", "Counter++",
                            "Highlight", "Auto-Mark", "Saved to", "Application closing"})
        EXPECT_EQ(host.output.find(own), std::string::npos) << own << " in:\n" << host.output;
}

// `quillbarn 2>&1 | head -1`: the reader of standard error goes away; SIGPIPE must not
// end the terminal.
TEST_F(FaultTest, AClosedStandardErrorDoesNotEndTheTerminal)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads: every write fails
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        std::string path = tree + "/quillbarn";
        execl(path.c_str(), path.c_str(), "--debug", "--frames", "30", "--resources", QB_RUN_DIR,
              "--save-dir", tree.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// [SECTION] Messages

TEST_F(FaultTest, AScreenshotThatCannotBeWrittenSaysWhyAndFails)
{
    struct Case
    {
        std::string path;
        const char *why;
    };
    const Case cases[] = {{tree + "/missing/shot.png", "No such file or directory"},
                          {tree, "Is a directory"}};
    for (const Case &c : cases)
    {
        ASSERT_TRUE(StartHost(&host, tree + "/quillbarn",
                              {"--frames", "2", "--screenshot", c.path, "--resources", QB_RUN_DIR}));
        EXPECT_EQ(WaitForExit(&host, Deadline), 1) << host.output;
        EXPECT_NE(host.output.find("cannot write the screenshot " + c.path + ": " + c.why),
                  std::string::npos)
            << host.output;
    }
}

// [SECTION] A bad hot reload

// A rebuilt library cut short, then one of another state layout: each is refused, the
// running one goes on with everything received, and a good one is then taken.
TEST_F(FaultTest, ABadReloadKeepsTheRunningLibraryAndAllItReceived)
{
    Device device;
    ASSERT_TRUE(OpenDevice(&device));
    ASSERT_NO_FATAL_FAILURE(Start({"--debug", "--port", device.path}));
    ASSERT_NO_FATAL_FAILURE(OpenComOne());
    std::string sent = "first line\nerror: one\n";
    ASSERT_EQ(write(device.master, sent.data(), sent.size()), (ssize_t)sent.size());
    ASSERT_TRUE(SaysAfter("Counter++", 0)) << host.output;

    // Cut in the middle of the file, where its loaded segments lie.
    std::string whole = ReadWhole(std::string(QB_RUN_DIR) + "/Quillbarn.so");
    {
        std::ofstream cut(tree + "/Quillbarn.so", std::ios::binary | std::ios::trunc);
        cut.write(whole.data(), (std::streamsize)(whole.size() / 8));
    }
    ASSERT_TRUE(SaysAfter("cut short", 0)) << host.output;
    ASSERT_TRUE(CopyFileTo(std::string(QB_FIXTURE_DIR) + "/qb_fixture_layout.so", tree + "/Quillbarn.so"));
    ASSERT_TRUE(SaysAfter("restart quillbarn to run it; the running library stays", 0)) << host.output;

    std::string more = "after the refusals\nerror: two\n";
    ASSERT_EQ(write(device.master, more.data(), more.size()), (ssize_t)more.size());
    ASSERT_TRUE(WaitUntil([&] {
        WaitForOutput(&host, "\n\n", 0.05);
        return Count("Counter++") == 2;
    })) << host.output;
    EXPECT_EQ(SaveConsole(), sent + more);

    ASSERT_TRUE(CopyFileTo(std::string(QB_RUN_DIR) + "/Quillbarn.so", tree + "/Quillbarn.so"));
    ASSERT_TRUE(SaysAfter("quillbarn: reloaded", 0)) << host.output;
    EXPECT_EQ(SaveConsole(), sent + more);
    Stop();
    EXPECT_EQ(Count("Initializing Game..."), 1u);
    EXPECT_EQ(Count("quillbarn: reloaded"), 1u);
    CloseDevice(&device);
}

}  // namespace
