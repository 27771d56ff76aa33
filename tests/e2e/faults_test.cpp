// The real host and library against what a user meets: a flood of lines with the frames
// stalled, a device unplugged while it sends, a rebuilt library cut short or of another
// state layout, a closed standard error, output that cannot be written. Each test has an
// X server of its own, so its keys (xdotool) reach its own window whatever runs beside it,
// and a pseudo-terminal it writes to as the device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host_process.h"
#include "support/private_ptys.h"
#include "terminal_session.h"

namespace
{

const double Deadline = SessionDeadline;

struct FaultTest : ::testing::Test
{
    XServer x = {};
    Terminal terminal;
    HostProcess &host = terminal.host;
    std::string tree;
    std::string why;
    DemoDevice demos[2] = {};  // stopped by TearDown, also when a test fails half-way

    void SetUp() override { ASSERT_TRUE(OpenSession(&x, &tree, &why)) << why; }

    void TearDown() override
    {
        for (DemoDevice &demo : demos)
            StopDemoDevice(&demo);
        CloseSession(&x, &terminal, tree);
    }

    void Start(std::vector<std::string> args)
    {
        ASSERT_TRUE(StartTerminal(&terminal, tree, args, &why)) << why;
    }

    bool SaysAfter(const std::string &text, size_t from)
    {
        return WaitForOutput(&host, text, Deadline, from);
    }

    size_t Count(const std::string &text) const { return CountIn(host.output, text); }

    void OpenComOne() { ASSERT_TRUE(::OpenComOne(&terminal, &why)) << why; }

    // Ctrl+A and Ctrl+S watched from outside, for a run without the debug log: saves
    // again (Ctrl+A twice: nothing, then everything) until the file holds `expected`,
    // since only the file shows that the lines had all arrived when Ctrl+A came.
    std::string SaveConsoleUntil(const std::string &expected)
    {
        std::string saved;
        double end = SessionNow() + Deadline;
        CtrlKey("a");
        for (bool first = true; saved != expected && SessionNow() < end; first = false)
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

    std::string SaveConsole()
    {
        std::string text;
        EXPECT_TRUE(::SaveConsole(&terminal, &text, &why)) << why;
        return text;
    }

    void Stop()
    {
        double took = 0;
        EXPECT_EQ(StopTerminal(&terminal, &took), 0) << host.output;
        printf("[ figure ] the host ended %.3f s after SIGTERM\n", took);
    }
};

// [SECTION] Nothing lost

// 64 MiB of lines through a pty while the terminal's frames stall for 2 s in the middle;
// the serial reader fills the receive buffer meanwhile, and nothing may be lost on the way.
TEST_F(FaultTest, SixtyFourMiBWithAStallArriveWholeAndSaveAsSent)
{
    Device device;
    ASSERT_TRUE(OpenDevice(&device));
    ASSERT_NO_FATAL_FAILURE(Start({"--debug", "--port", device.path}));
    ASSERT_NO_FATAL_FAILURE(OpenComOne());
    std::string sent = MakeLines(64u << 20, 1) + "error: end of the run\n";
    FloodFigures figures;
    ASSERT_TRUE(Flood(&terminal, &device, sent, 2.0, &figures, &why)) << why;
    EXPECT_GE(figures.stallSeconds, 2.0);
    EXPECT_EQ(Count("Counter++"), 1u);
    EXPECT_EQ(figures.savedBytes, sent.size());
    EXPECT_TRUE(figures.savedAsSent) << "the saved text differs from what was sent";
    printf("[ figure ] %zu MiB in %.2f s with a %.2f s stall (%zu MiB taken during it); "
           "saved in %.2f s\n",
           sent.size() >> 20, figures.receiveSeconds, figures.stallSeconds,
           figures.bytesDuringStall >> 20, figures.saveSeconds);
    Stop();
    CloseDevice(&device);
}

// [SECTION] Unplugged

// Ptys of the test's own: once the terminal lets go of the unplugged one, its number is
// free, and a pty another test makes meanwhile could take it, and the name with it.
TEST_F(FaultTest, AnUnpluggedDeviceIsSaidOnceAndCtrlOneOpensTheNewOne)
{
    if (!UsePrivatePtys(&why))
        GTEST_SKIP() << why;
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
    std::thread writer(FeedDevice, &first, std::cref(lines), false, &written, &stop);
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

    // Sixty errors a second are one line until another line comes, then their count: the
    // error never follows itself. How many frames ran between depends on the machine, so
    // the count itself is the host tier's to check.
    size_t unplugged = host.output.find("hung up (unplugged?)");
    size_t listed = host.output.find("[RefreshComPortList]", unplugged);
    ASSERT_NE(listed, std::string::npos);
    std::string stretch = host.output.substr(unplugged, listed - unplugged);
    EXPECT_GE(CountIn(stretch, "COM port read Error!: -1\n"), 1u) << stretch;
    EXPECT_EQ(CountIn(stretch, "COM port read Error!: -1\nCOM port read Error!: -1\n"), 0u) << stretch;
    EXPECT_EQ(Count("hung up (unplugged?)"), 1u);
    Stop();
    CloseDevice(&second);
}

// The demo device killed while it is COM1, then started again: once the bytes it sent
// before are read, the terminal lets go of its pty, so the new one gets the same
// /dev/pts/N (ptys of the test's own: no other program takes the number meanwhile), the
// port list has it again and Ctrl+1 opens it.
TEST_F(FaultTest, AKilledDemoDeviceStartedAgainKeepsItsNameAndCtrlOneOpensIt)
{
    if (!UsePrivatePtys(&why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(StartDemoDevice(&demos[0], {})) << demos[0].process.output;
    ASSERT_NO_FATAL_FAILURE(Start({"--debug", "--port", demos[0].path}));
    ASSERT_NO_FATAL_FAILURE(OpenComOne());
    ASSERT_TRUE(SaysAfter("Auto-Mark", 0)) << host.output;  // its boot banner

    kill(demos[0].process.pid, SIGKILL);
    WaitForExit(&demos[0].process, Deadline);
    ASSERT_TRUE(SaysAfter("hung up (unplugged?)", 0)) << host.output;
    ASSERT_TRUE(SaysAfter("the device is let go", 0)) << host.output;

    size_t from = host.output.size();
    ASSERT_TRUE(StartDemoDevice(&demos[1], {})) << demos[1].process.output;
    EXPECT_EQ(demos[1].path, demos[0].path);
    ASSERT_NO_FATAL_FAILURE(OpenComOne());
    EXPECT_NE(host.output.find("\"COM1\"Available!", from), std::string::npos) << host.output.substr(from);
    ASSERT_TRUE(SaysAfter("Auto-Mark", from)) << host.output.substr(from);
    std::string saved = SaveConsole();
    EXPECT_EQ(saved.rfind("*** Booting QuillBoard", 0), 0u) << saved;
    EXPECT_EQ(Count("hung up (unplugged?)"), 1u);
    Stop();
}

// [SECTION] Receiving never holds the terminal

// A backlog in the ring: each frame reads for a quarter of a second at most, and the frame
// in progress reads no more once SIGTERM came, so the run ends after it whatever waits.
// The window shows a screen of the lines before the flood: the first frame that draws one
// costs a software renderer seconds on a loaded machine, and that is not the claim here.
// Timed to the host's last line, before a sanitizer's work at exit; the exit is checked too.
TEST_F(FaultTest, SigtermEndsTheTerminalSoonWhileAFloodArrives)
{
    Device device;
    ASSERT_TRUE(OpenDevice(&device));
    ASSERT_NO_FATAL_FAILURE(Start({"--debug", "--port", device.path}));
    ASSERT_NO_FATAL_FAILURE(OpenComOne());
    std::string lines = MakeLines(1 << 20, 3);

    // A hundred of the lines fill the window; the counted line says they all arrived, and
    // Ctrl+A is answered in a later frame than theirs, so they have been drawn by then.
    size_t screen = 0;
    for (int line = 0; line < 100; line++)
        screen = lines.find('\n', screen) + 1;
    std::string shown = lines.substr(0, screen) + "error: the window is full\n";
    ASSERT_EQ(write(device.master, shown.data(), shown.size()), (ssize_t)shown.size());
    ASSERT_TRUE(SaysAfter("Counter++", 0)) << host.output;
    size_t from = host.output.size();
    ASSERT_TRUE(CtrlKey("a") && SaysAfter("Selected Everything", from)) << host.output.substr(from);
    from = host.output.size();
    ASSERT_TRUE(XdoTool("key a") && SaysAfter("Unselected Everything", from)) << host.output.substr(from);
    ReleaseCtrl();

    std::atomic<size_t> written{0};
    std::atomic<bool> stop{false};
    std::thread writer(FeedDevice, &device, std::cref(lines), true, &written, &stop);
    // More than the library takes in a second, waiting in the host's ring.
    bool flooded = WaitUntil([&] { return written >= (16u << 20); });
    double took = 0, ended = -1;
    int status = flooded ? StopTerminal(&terminal, &took, &ended) : -1;
    stop = true;
    writer.join();
    CloseDevice(&device);
    ASSERT_TRUE(flooded);
    EXPECT_EQ(status, 0) << host.output;
    EXPECT_GE(ended, 0.0) << "the host did not say that its run had ended:\n" << host.output;
    EXPECT_LT(ended, 10.0) << "a generous bound; the figure below is what counts";
    printf("[ figure ] the host ended its run %.3f s after SIGTERM with %zu MiB arriving, "
           "and exited after %.3f s\n",
           ended, (size_t)written >> 20, took);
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
    ASSERT_TRUE(WaitUntil([&] { return WindowName(terminal.window) == "[COM1] Quill Barn"; }))
        << WindowName(terminal.window);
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

// Sees the host read a file: it opens a library for reading only to try it, and nothing
// else reads the file in the run tree.
struct FileReads
{
    int fd = -1;
    std::string name;

    bool Watch(const std::string &folder, const std::string &file)
    {
        name = file;
        fd = inotify_init1(IN_CLOEXEC);
        return fd >= 0 && inotify_add_watch(fd, folder.c_str(), IN_CLOSE_NOWRITE) >= 0;
    }
    ~FileReads()
    {
        if (fd >= 0)
            close(fd);
    }

    // Until the file is read once more.
    bool WaitForRead()
    {
        double end = SessionNow() + Deadline;
        for (double left; (left = end - SessionNow()) > 0;)
        {
            struct pollfd ready = {fd, POLLIN, 0};
            if (poll(&ready, 1, (int)(left * 1000) + 1) <= 0)
                continue;
            alignas(struct inotify_event) char buffer[4096];
            ssize_t got = read(fd, buffer, sizeof(buffer));
            bool read = false;
            for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= got;)
            {
                const struct inotify_event *event = (const struct inotify_event *)(buffer + at);
                read |= event->len && name == event->name;
                at += (ssize_t)sizeof(struct inotify_event) + event->len;
            }
            if (read)
                return true;
        }
        return false;
    }
};

// A rebuild while the terminal runs, written the way GNU ld writes it: the old file
// removed, an empty one made and left so while the linker works, everything but the ELF
// header, then the header, closed and made executable. The host tries each stage it sees
// and says nothing about them without --debug; the whole library is taken. The stand-in
// library runs, as it names the window after a reload.
TEST_F(FaultTest, ARebuildWrittenInStagesSaysNothingWithoutDebugAndReloads)
{
    std::string fixture = std::string(QB_FIXTURE_DIR) + "/qb_fixture_major1.so";
    std::string library = tree + "/Quillbarn.so";
    std::string rebuilt = ReadWhole(fixture);
    ASSERT_GT(rebuilt.size(), 64u);
    ASSERT_TRUE(CopyFileTo(fixture, library));
    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn", {"--resources", QB_RUN_DIR}));
    std::string window;
    ASSERT_TRUE(WaitUntil([&] {
        std::string found =
            RunTool(x.display, "xdotool", {"search", "--name", "^Fixture Title$"}, Deadline).output;
        window = found.substr(0, found.find('\n'));
        return !window.empty();
    })) << host.output;
    FileReads reads;
    ASSERT_TRUE(reads.Watch(tree, "Quillbarn.so"));

    ASSERT_EQ(unlink(library.c_str()), 0);
    int fd = open(library.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(reads.WaitForRead()) << "the empty file was not tried";
    size_t body = rebuilt.size() - 64;
    ASSERT_EQ(pwrite(fd, rebuilt.data() + 64, body, 64), (ssize_t)body);
    EXPECT_TRUE(reads.WaitForRead()) << "the file without its header was not tried";
    ASSERT_EQ(pwrite(fd, rebuilt.data(), 64, 0), 64);
    ASSERT_EQ(close(fd), 0);
    ASSERT_EQ(chmod(library.c_str(), 0755), 0);
    EXPECT_TRUE(WaitUntil([&] { return WindowName(window) == "Fixture Title, reloaded"; }))
        << WindowName(window);
    Stop();
    EXPECT_EQ(host.output.find("quillbarn"), std::string::npos) << host.output;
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
