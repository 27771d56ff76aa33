// Copies as a user makes them: the real host and library in an X server of each test's
// own, lines fed through a pty of the test's own, Ctrl+A and Ctrl+C, and the clipboard read
// back by xclip and xsel (which ask by INCR for large data) and by peers that stop
// half-way or go away (x_peer.h). Then what ends the terminal and what must not: X errors,
// its window destroyed by another program, the loss of the X server (during a save too),
// the signals that stop it, and scripts/run stopped by a signal.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "host_process.h"
#include "terminal_session.h"
#include "x_peer.h"

namespace
{

const double Deadline = SessionDeadline;

// The counted last line of a feed: every byte from 0x80 to 0xFF, and a zero byte unless
// left out (xsel stops at the first).
std::string LastLine(const std::string &name, bool zero = true)
{
    std::string line = "error: " + name + (zero ? std::string(" nul\0", 5) : " ") + "here ";
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        line += (char)byte;
    return line + "\n";
}

// `total` bytes of quiet lines and the counted last line.
std::string Feed(size_t total, unsigned seed, const std::string &name, bool zero = true)
{
    std::string last = LastLine(name, zero);
    return MakeLines(total - last.size(), seed) + last;
}

// The line settings of the device's pty, read through its master (which the terminal's
// lock on the slave leaves alone). A pty keeps no data bits or parity of its own.
termios DeviceSettings(const Device &device)
{
    termios settings = {};
    tcgetattr(device.master, &settings);
    return settings;
}

bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b) && !memcmp(a.c_cc, b.c_cc, sizeof(a.c_cc));
}

// A device left at 9600 bit/s, 7 data bits and even parity by whatever used it before.
termios SetDeviceToNinetySixHundred(const Device &device)
{
    termios settings = DeviceSettings(device);
    cfsetspeed(&settings, B9600);
    settings.c_cflag = (settings.c_cflag & ~CSIZE) | CS7 | PARENB;
    tcsetattr(device.master, TCSANOW, &settings);
    return DeviceSettings(device);
}

struct ClipboardTest : ::testing::Test
{
    XServer x = {};
    Terminal terminal;
    HostProcess &host = terminal.host;
    std::string tree;
    std::string why;
    Device device;

    void SetUp() override { ASSERT_TRUE(OpenSession(&x, &tree, &why)) << why; }

    void TearDown() override
    {
        CloseSession(&x, &terminal, tree);
        CloseDevice(&device);
    }

    void StartWithDevice()
    {
        if (device.master < 0)
        {
            ASSERT_TRUE(OpenDevice(&device));
        }
        ASSERT_TRUE(StartTerminal(&terminal, tree, {"--debug", "--port", device.path}, &why)) << why;
        ASSERT_TRUE(OpenComOne(&terminal, &why)) << why;
    }

    // The terminal's closing path ran to its end: the library's closing, then every
    // resource the run took given back.
    void ExpectClosedCleanly(const std::string &output)
    {
        EXPECT_NE(output.find("Application closing!"), std::string::npos) << TailOf(output, 4000);
        EXPECT_NE(output.find(HostRunEndedLine), std::string::npos) << TailOf(output, 4000);
    }

    bool SaysAfter(const std::string &text, size_t from, double deadline = Deadline)
    {
        return WaitForOutput(&host, text, deadline, from);
    }

    // Through the device, until its counted last line has arrived.
    void Send(const std::string &bytes)
    {
        size_t from = host.output.size();
        std::atomic<size_t> written{0};
        std::atomic<bool> stop{false};
        FeedDevice(&device, bytes, false, &written, &stop);
        ASSERT_EQ(written, bytes.size());
        ASSERT_TRUE(SaysAfter("Counter++", from, FloodDeadline)) << host.output.substr(from);
    }

    // Ctrl+A until everything is selected (a selection before makes it select nothing).
    void SelectEverything()
    {
        size_t from = host.output.size();
        ASSERT_TRUE(CtrlKey("a") && SaysAfter("elected Everything", from)) << host.output.substr(from);
        if (host.output.find("Unselected Everything", from) != std::string::npos)
        {
            from = host.output.size();
            ASSERT_TRUE(XdoTool("key a") && SaysAfter("elected Everything", from));
        }
        ASSERT_NE(host.output.find("Selected Everything", from), std::string::npos);
    }

    // Ctrl+C with Ctrl held; the clipboard's word that it holds the copy, and its size.
    size_t Copy()
    {
        size_t from = host.output.size();
        const std::string held = "the clipboard holds ";
        EXPECT_TRUE(XdoTool("key c") && SaysAfter(held, from, FloodDeadline)) << host.output.substr(from);
        size_t at = host.output.find(held, from);
        return at == std::string::npos ? 0 : strtoull(host.output.c_str() + at + held.size(), nullptr, 10);
    }

    // Ctrl+S with Ctrl held: the saved file's bytes. The host's own line names the file,
    // which a second save within the same second gets a new name for.
    std::string Save()
    {
        size_t from = host.output.size();
        const std::string to = " bytes to \"";
        EXPECT_TRUE(XdoTool("key s") && SaysAfter("Saved to ", from, FloodDeadline)) << host.output.substr(from);
        size_t at = host.output.find(to, from);
        if (at == std::string::npos)
            return "";
        at += to.size();
        return ReadWhole(host.output.substr(at, host.output.find('"', at) - at));
    }

    // Everything selected, copied and saved: the saved bytes.
    std::string CopyEverything(size_t *copied)
    {
        std::string saved;
        [&] {
            ASSERT_NO_FATAL_FAILURE(SelectEverything());
            *copied = Copy();
            saved = Save();
        }();
        ReleaseCtrl();
        return saved;
    }

    ToolResult Xclip(const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"-o", "-selection", "clipboard"};
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(x.display, "xclip", all, FloodDeadline);
    }

    // Still there: a new line arrives and is counted.
    void StillReceives()
    {
        ASSERT_NO_FATAL_FAILURE(Send("error: still receiving\n"));
        EXPECT_TRUE(ProcessRuns(host.pid));
    }

    void Stop()
    {
        double took = 0;
        EXPECT_EQ(StopTerminal(&terminal, &took), 0) << TailOf(host.output, 4000);
    }
};

// [SECTION] Every byte, any size

// 1, 10, 20, then 100 MiB (each feed the lines before and more after them): each copy,
// read back by xclip and by xsel, is byte for byte the file Ctrl+S saves of the same
// selection, which is what was sent. xsel reads a bounded length of a property and stops
// at a zero byte: only the last feed's last line has one, and the bytes 0x80 to 0xFF are
// in every feed's last line, so xsel reads all but the end of the last copy, xclip all.
TEST_F(ClipboardTest, LargeSelectionsReachEveryReaderByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(StartWithDevice());
    std::string sent;
    unsigned seed = 1;
    for (size_t mib : {1u, 10u, 20u, 100u})
    {
        bool zero = mib == 100;  // the last
        std::string more =
            Feed((mib << 20) - sent.size(), seed++, std::to_string(mib) + " MiB", zero);
        double began = SessionNow();
        ASSERT_NO_FATAL_FAILURE(Send(more));
        double fed = SessionNow();
        sent += more;
        size_t copied = 0;
        std::string saved = CopyEverything(&copied);
        double copiedAndSaved = SessionNow();
        ASSERT_EQ(saved.size(), sent.size());
        EXPECT_TRUE(saved == sent) << "the saved file differs from what was sent";
        EXPECT_EQ(copied, saved.size());
        printf("[ figure ] %zu MiB: %.2f s through the pty, %.2f s to copy and save", mib,
               fed - began, copiedAndSaved - fed);
        for (bool xsel : {false, true})
        {
            double asked = SessionNow();
            ToolResult read = xsel ? RunTool(x.display, "xsel", {"-b", "-o"}, FloodDeadline) : Xclip({});
            double took = SessionNow() - asked;
            const char *tool = xsel ? "xsel" : "xclip";
            std::string expected = xsel ? saved.substr(0, saved.find('\0')) : saved;
            EXPECT_EQ(read.status, 0) << tool << ": " << read.errors;
            ASSERT_EQ(read.output.size(), expected.size()) << tool << ", " << mib << " MiB";
            EXPECT_TRUE(read.output == expected) << tool << ": the clipboard differs from the saved file";
            printf(", %s read it in %.2f s", tool, took);
        }
        printf("\n");
        ASSERT_NO_FATAL_FAILURE(StillReceives());
        sent += "error: still receiving\n";
    }
    Stop();
}

// A few lines, one with a zero byte in the middle: TARGETS lists what is served, and every
// text target gives all the lines.
TEST_F(ClipboardTest, TargetsListWhatIsServedAndAZeroByteCutsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartWithDevice());
    std::string sent = "first\n" + std::string("nul\0here\n", 9) + "more lines\n" + LastLine("small");
    ASSERT_NO_FATAL_FAILURE(Send(sent));
    size_t copied = 0;
    EXPECT_EQ(CopyEverything(&copied), sent);
    EXPECT_EQ(copied, sent.size());

    ToolResult targets = Xclip({"-t", "TARGETS"});
    EXPECT_EQ(targets.status, 0) << targets.errors;
    EXPECT_EQ(targets.output,
              "TARGETS\nTIMESTAMP\nMULTIPLE\nUTF8_STRING\nSTRING\nTEXT\ntext/plain;charset=utf-8\n");
    for (const char *target : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"})
    {
        ToolResult text = Xclip({"-t", target});
        EXPECT_EQ(text.status, 0) << target << ": " << text.errors;
        EXPECT_EQ(text.output, sent) << target;
    }
    Stop();
}

// [SECTION] Transfers that stop or go on

// Two programs each take half of a 20 MiB copy by INCR; a second Ctrl+C (the lines and one
// more) comes while they do; one program goes away. Its transfer alone ends; the other
// finishes with the first copy whole, and xclip gets the second.
TEST_F(ClipboardTest, AVanishedRequestorEndsOnlyItsTransferAndASecondCopyWaitsForTheNext)
{
    ASSERT_NO_FATAL_FAILURE(StartWithDevice());
    std::string first = Feed(20u << 20, 3, "first copy");
    ASSERT_NO_FATAL_FAILURE(Send(first));
    size_t copied = 0;
    ASSERT_EQ(CopyEverything(&copied), first);
    ASSERT_EQ(copied, first.size());

    XPeer *leaving = OpenXPeer(x.display);
    XPeer *staying = OpenXPeer(x.display);
    ASSERT_TRUE(leaving && staying);
    PeerAnswer left, kept;
    ASSERT_TRUE(PeerConvert(leaving, "UTF8_STRING", &left, first.size() / 2));
    ASSERT_TRUE(PeerConvert(staying, "UTF8_STRING", &kept, first.size() / 2));
    ASSERT_TRUE(left.incremental && !left.done && kept.incremental && !kept.done);

    std::string second = first + LastLine("second copy");
    ASSERT_NO_FATAL_FAILURE(Send(LastLine("second copy")));
    EXPECT_EQ(CopyEverything(&copied), second);
    EXPECT_EQ(copied, second.size());

    size_t from = host.output.size();
    size_t taken = left.bytes.size();
    CloseXPeer(leaving);
    EXPECT_TRUE(SaysAfter("ends after " + std::to_string(taken) + " of " +
                              std::to_string(first.size()) + " bytes",
                          from))
        << host.output.substr(from);

    ASSERT_TRUE(PeerFinish(staying, &kept));
    CloseXPeer(staying);
    EXPECT_EQ(kept.bytes.size(), first.size());
    EXPECT_TRUE(kept.bytes == first) << "the transfer begun before the second copy changed";
    ToolResult xclip = Xclip({});
    EXPECT_EQ(xclip.output.size(), second.size());
    EXPECT_TRUE(xclip.output == second);
    ASSERT_NO_FATAL_FAILURE(StillReceives());
    Stop();
}

// [SECTION] What ends the terminal

// A drag from a window that no longer exists, sent to the terminal's own window (SDL asks
// that window for its types and answers it), and a request from one sent to the
// clipboard's: each fails in the X server (Xlib's own handler ended the terminal), and
// the terminal goes on, receiving and copying.
TEST_F(ClipboardTest, XErrorsEndNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartWithDevice());
    std::string sent = "before the errors\n" + LastLine("errors");
    ASSERT_NO_FATAL_FAILURE(Send(sent));
    size_t copied = 0;
    ASSERT_EQ(CopyEverything(&copied), sent);

    XPeer *peer = OpenXPeer(x.display);
    ASSERT_NE(peer, nullptr);
    size_t from = host.output.size();
    unsigned long terminalWindow = strtoul(terminal.window.c_str(), nullptr, 10);
    ASSERT_TRUE(PeerDragFromAWindowThatIsGone(peer, terminalWindow));
    EXPECT_TRUE(SaysAfter("a request of the window about another program's window failed: "
                          "BadWindow (invalid Window parameter) from X_SendEvent",
                          from))
        << host.output.substr(from);
    ASSERT_TRUE(PeerAskForAWindowThatIsGone(peer, PeerClipboardOwner(peer), "UTF8_STRING"));
    EXPECT_TRUE(SaysAfter("a program that asked for the clipboard went away: BadWindow", from))
        << host.output.substr(from);
    CloseXPeer(peer);

    ASSERT_NO_FATAL_FAILURE(StillReceives());
    sent += "error: still receiving\n";
    EXPECT_EQ(CopyEverything(&copied), sent);
    EXPECT_EQ(Xclip({}).output, sent);
    Stop();
}

// The X server goes away: the terminal says so and ends with status 1, through its
// closing path, the device's line settings put back.
TEST_F(ClipboardTest, LosingTheXServerEndsTheTerminalAfterSayingSo)
{
    ASSERT_TRUE(OpenDevice(&device));
    termios before = SetDeviceToNinetySixHundred(device);
    ASSERT_NO_FATAL_FAILURE(StartWithDevice());
    ASSERT_FALSE(SameSettings(DeviceSettings(device), before)) << "COM1 did not set the device";
    kill(x.process.pid, SIGKILL);
    EXPECT_EQ(WaitForExit(&x.process, Deadline), 128 + SIGKILL);
    EXPECT_EQ(WaitForExit(&host, Deadline), 1) << host.output;
    EXPECT_NE(host.output.find("quillbarn: lost the connection to the X server \"" + x.display),
              std::string::npos)
        << host.output;
    ExpectClosedCleanly(host.output);
    EXPECT_TRUE(SameSettings(DeviceSettings(device), before));
}

// The X server killed while Ctrl+S writes 50 MiB (once its temporary file is there): the
// save finishes and is renamed into place before the run ends, whole, and no temporary
// file is left; then the terminal says it lost the server and ends.
TEST_F(ClipboardTest, LosingTheXServerDuringASaveLeavesTheSavedFileWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartWithDevice());
    std::string sent = Feed(50u << 20, 7, "the save");
    ASSERT_NO_FATAL_FAILURE(Send(sent));
    ASSERT_NO_FATAL_FAILURE(SelectEverything());  // Ctrl stays down

    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, tree.c_str(), IN_CREATE), 0);
    ASSERT_TRUE(XdoTool("key s"));
    bool writing = false;
    double end = SessionNow() + FloodDeadline;
    while (!writing && SessionNow() < end)
    {
        struct pollfd ready = {watch, POLLIN, 0};
        poll(&ready, 1, 1000);
        alignas(inotify_event) char events[4096];
        ssize_t got = read(watch, events, sizeof(events));
        for (ssize_t at = 0; at < got;)
        {
            const inotify_event *event = (const inotify_event *)(events + at);
            std::string name = event->len ? event->name : "";
            writing = writing || (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0);
            at += (ssize_t)sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    ASSERT_TRUE(writing) << "the save did not begin:\n" << TailOf(host.output, 4000);
    kill(x.process.pid, SIGKILL);
    EXPECT_EQ(WaitForExit(&x.process, Deadline), 128 + SIGKILL);

    EXPECT_EQ(WaitForExit(&host, FloodDeadline), 1) << TailOf(host.output, 4000);
    EXPECT_NE(host.output.find("quillbarn: lost the connection to the X server"), std::string::npos)
        << TailOf(host.output, 4000);
    ExpectClosedCleanly(host.output);
    std::vector<std::string> saved = SavedFiles(tree);
    ASSERT_EQ(saved.size(), 1u) << TailOf(host.output, 4000);
    std::string bytes = ReadWhole(tree + "/" + saved[0]);
    EXPECT_EQ(bytes.size(), sent.size());
    EXPECT_TRUE(bytes == sent) << "the saved file differs from what was sent";
    DIR *folder = opendir(tree.c_str());
    ASSERT_NE(folder, nullptr);
    while (dirent *entry = readdir(folder))
        EXPECT_EQ(strstr(entry->d_name, ".tmp"), nullptr) << entry->d_name << " is left";
    closedir(folder);
}

// Another program destroys the terminal's window (xdotool windowclose): the terminal says
// so once and ends as a window close ends it, with status 0 and the device's settings put
// back, and says nothing a frame about the window that is gone.
TEST_F(ClipboardTest, ItsWindowDestroyedFromOutsideEndsTheTerminalCleanly)
{
    ASSERT_TRUE(OpenDevice(&device));
    termios before = SetDeviceToNinetySixHundred(device);
    ASSERT_NO_FATAL_FAILURE(StartWithDevice());
    ASSERT_FALSE(SameSettings(DeviceSettings(device), before)) << "COM1 did not set the device";
    size_t from = host.output.size();
    double closed = SessionNow();
    ASSERT_TRUE(XdoTool("windowclose " + terminal.window));
    double ended = WaitForOutput(&host, HostRunEndedLine, Deadline, from) ? SessionNow() - closed : -1;
    EXPECT_EQ(WaitForExit(&host, Deadline), 0) << TailOf(host.output, 4000);
    std::string after = host.output.substr(from);
    EXPECT_EQ(CountIn(after, "the terminal's window was destroyed by another program; the "
                             "terminal ends"),
              1u)
        << after;
    // That line, the debug log's note of the window gone, the closing lines and the port's.
    EXPECT_LE(CountIn(after, "\n"), 8u) << after;
    EXPECT_EQ(after.find("refused"), std::string::npos) << after;
    ExpectClosedCleanly(after);
    EXPECT_TRUE(SameSettings(DeviceSettings(device), before));
    EXPECT_GE(ended, 0.0) << "the host did not say that its run had ended:\n" << after;
    EXPECT_LT(ended, 10.0) << "a generous bound; the figure below is what counts";
    printf("[ figure ] the run ended %.3f s after the window was destroyed\n", ended);
}

// SIGTERM, SIGINT and SIGHUP (what a closing shell sends) each end the terminal through
// its closing path: status 0, and the device's line settings as they were before COM1
// was opened.
TEST_F(ClipboardTest, EachSignalThatStopsTheTerminalPutsThePortsSettingsBack)
{
    ASSERT_TRUE(OpenDevice(&device));
    termios before = SetDeviceToNinetySixHundred(device);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        ASSERT_NO_FATAL_FAILURE(StartWithDevice());
        ASSERT_FALSE(SameSettings(DeviceSettings(device), before)) << "COM1 did not set the device";
        size_t from = host.output.size();
        kill(host.pid, signal);
        EXPECT_EQ(WaitForExit(&host, Deadline), 0) << strsignal(signal) << ":\n" << host.output.substr(from);
        ExpectClosedCleanly(host.output.substr(from));
        EXPECT_TRUE(SameSettings(DeviceSettings(device), before)) << strsignal(signal);
    }
}

// [SECTION] scripts/run

// The process ids whose parent is `parent` and whose name is `name`.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string &name)
{
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    while (dirent *entry = proc ? readdir(proc) : nullptr)
    {
        pid_t pid = (pid_t)atoi(entry->d_name);
        std::string stat = pid > 0 ? ReadWhole("/proc/" + std::to_string(pid) + "/stat") : "";
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        pid_t ppid = (pid_t)atoi(stat.c_str() + close + 4);
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == name)
            found.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return found;
}

// scripts/run, stopped by each signal a user or a closing shell sends it, stops the
// terminal it started and the demo device, and ends with the terminal's status; so does
// a closing shell's SIGHUP to the whole process group, which reaches all three at once.
// Its build step stands aside: a root of the test's own holds the script, a build script
// that does nothing, and this build's folder.
TEST_F(ClipboardTest, ScriptsRunStoppedByASignalLeavesNoTerminalBehind)
{
    std::string root = tree + "/root";
    std::string build = std::string(QB_RUN_DIR).substr(0, std::string(QB_RUN_DIR).rfind('/'));
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/scripts").c_str(), 0755), 0);
    ASSERT_TRUE(CopyFileTo(std::string(QB_SOURCE_DIR) + "/scripts/run", root + "/scripts/run"));
    {
        std::ofstream stub(root + "/scripts/build");
        stub << "#!/bin/sh\nexit 0\n";
    }
    ASSERT_EQ(chmod((root + "/scripts/build").c_str(), 0755), 0);
    ASSERT_EQ(symlink(build.c_str(), (root + "/build").c_str()), 0);

    // The address build's preload brings LeakSanitizer into bash too, which would end the
    // script with its own status for what bash keeps at exit: not ours to find.
    {
        std::ofstream suppressions(tree + "/bash.supp");
        suppressions << "leak:/usr/bin/bash\n";
    }
    const char *lsan = getenv("LSAN_OPTIONS");
    setenv("LSAN_OPTIONS",
           ((lsan ? std::string(lsan) + ":" : "") + "suppressions=" + tree + "/bash.supp").c_str(), 1);

    // Orphans come to the test, so one left running is seen and then ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Ending
    {
        int signal;
        bool group;
    };
    for (Ending stop : {Ending{SIGTERM, false}, Ending{SIGINT, false}, Ending{SIGHUP, false},
                        Ending{SIGHUP, true}})
    {
        int signal = stop.signal;
        HostProcess script;
        ASSERT_TRUE(StartHost(&script, "/bin/bash",
                              {root + "/scripts/run", "--debug", "--resources", QB_RUN_DIR,
                               "--save-dir", tree},
                              {}, stop.group));
        ASSERT_TRUE(WaitForOutput(&script, "Initialization Done!", Deadline)) << script.output;
        std::vector<pid_t> terminals = ChildrenNamed(script.pid, "quillbarn");
        std::vector<pid_t> devices = ChildrenNamed(script.pid, "demo-device");
        ASSERT_EQ(terminals.size(), 1u) << script.output;
        ASSERT_EQ(devices.size(), 1u) << script.output;

        kill(stop.group ? -script.pid : script.pid, signal);
        EXPECT_EQ(WaitForExit(&script, Deadline), 0) << strsignal(signal) << ":\n" << script.output;
        ExpectClosedCleanly(script.output);
        for (pid_t pid : {terminals[0], devices[0]})
        {
            EXPECT_FALSE(ProcessRuns(pid)) << strsignal(signal) << ": process " << pid << " is left";
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, WNOHANG);
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
