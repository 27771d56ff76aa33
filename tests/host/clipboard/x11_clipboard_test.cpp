// x11_clipboard_test.cpp: the host's CLIPBOARD owner against requestors on an X server of
// the test's own: peers (x_peer.h) that stop half-way, stall, go away or ask for windows
// that do not exist, xclip and xsel, and the server itself going away. Runs in the
// ThreadSanitizer build too, which watches the frame's offers and questions meet the
// clipboard's thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/host_log.h"
#include "host/x11_clipboard.h"
#include "tests/e2e/x_peer.h"
#include "tests/e2e/x_session.h"

namespace
{

const double Deadline = 120.0;  // only against a hang

double Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Bytes of every value, zero and 0x80 to 0xFF included, in runs of line text.
std::string MakeBytes(size_t size, unsigned seed)
{
    std::string bytes(size, 0);
    unsigned state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        unsigned value = state >> 24;
        bytes[i] = (char)(value < 200 ? 'a' + value % 26 : value);
    }
    return bytes;
}

// This process's resident memory.
size_t ResidentBytes()
{
    FILE *statm = fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (statm)
    {
        if (fscanf(statm, "%lu %lu", &size, &resident) != 2)
            resident = 0;
        fclose(statm);
    }
    return (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
}

void Pause(double seconds)
{
    struct timespec pause = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    nanosleep(&pause, nullptr);
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

struct X11ClipboardTest : ::testing::Test
{
    XServer x = {};
    std::vector<XPeer *> peers;
    char logName[64] = "/tmp/qb-clipboard-log-XXXXXX";
    int log = -1;

    void SetUp() override
    {
        ASSERT_TRUE(StartXServer(&x, 640, 480, Deadline)) << x.process.output;
        log = mkstemp(logName);
        ASSERT_GE(log, 0);
        HostLogSetOutput(log);
        HostLogEnableDebug(1);
        X11InstallErrorHandlers();
        ASSERT_TRUE(X11ClipboardStart(x.display.c_str(), X11ClipboardStallSeconds)) << Log();
    }

    void TearDown() override
    {
        X11ClipboardStop();
        for (XPeer *peer : peers)
            CloseXPeer(peer);
        HostLogEnableDebug(0);
        HostLogSetOutput(STDERR_FILENO);
        if (log >= 0)
        {
            close(log);
            unlink(logName);
        }
        StopXServer(&x);
    }

    XPeer *Peer()
    {
        XPeer *peer = OpenXPeer(x.display);
        EXPECT_NE(peer, nullptr);
        peers.push_back(peer);
        return peer;
    }

    void Close(XPeer *peer)
    {
        for (XPeer *&kept : peers)
            if (kept == peer)
                kept = peers.back();
        peers.pop_back();
        CloseXPeer(peer);
    }

    std::string Log() const
    {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;)
        {
            ssize_t got = pread(log, buffer, sizeof(buffer), at);
            if (got <= 0)
                return text;
            text.append(buffer, (size_t)got);
            at += got;
        }
    }

    // Until the clipboard's log has `text` (`count` times); what it waits for is the
    // thread's own word, never a guess at time.
    bool Says(const std::string &text, size_t count = 1)
    {
        double end = Now() + Deadline;
        for (;;)
        {
            if (Count(Log(), text) >= count)
                return true;
            if (Now() > end)
                return false;
            struct timespec pause = {0, 2 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }

    // Offers `bytes` and waits until the thread owns the selection with them.
    void Offer(const std::string &bytes)
    {
        std::string held = "the clipboard holds " + std::to_string(bytes.size()) + " bytes\n";
        size_t before = Count(Log(), held);
        ASSERT_TRUE(X11ClipboardOffer(bytes.data(), bytes.size()));
        ASSERT_TRUE(Says(held, before + 1)) << Log();
    }

    std::string Read(XPeer *peer, const std::string &target, PeerAnswer *answer = nullptr)
    {
        PeerAnswer local;
        PeerAnswer *into = answer ? answer : &local;
        EXPECT_TRUE(PeerConvert(peer, target, into)) << target;
        EXPECT_TRUE(into->answered) << target;
        EXPECT_TRUE(into->done) << target;
        return into->bytes;
    }
};

// [SECTION] What is served

TEST_F(X11ClipboardTest, TargetsListWhatIsServedAndEveryTextTargetGivesTheSameBytes)
{
    std::string text = std::string("nul\0here\n", 9) + MakeBytes(300, 1) + "\nlast";
    ASSERT_NO_FATAL_FAILURE(Offer(text));
    XPeer *peer = Peer();

    PeerAnswer targets;
    Read(peer, "TARGETS", &targets);
    EXPECT_EQ(targets.type, "ATOM");
    EXPECT_EQ(PeerAtomNames(peer, targets),
              (std::vector<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "STRING",
                                        "TEXT", "text/plain;charset=utf-8"}));

    struct Case
    {
        const char *target, *type;
    };
    for (Case c : {Case{"UTF8_STRING", "UTF8_STRING"}, Case{"STRING", "STRING"},
                   Case{"TEXT", "UTF8_STRING"},
                   Case{"text/plain;charset=utf-8", "text/plain;charset=utf-8"}})
    {
        PeerAnswer answer;
        EXPECT_EQ(Read(peer, c.target, &answer), text) << c.target;
        EXPECT_EQ(answer.type, c.type) << c.target;
        EXPECT_FALSE(answer.incremental) << c.target;
    }
    ToolResult xclip = RunTool(x.display, "xclip", {"-o", "-selection", "clipboard"}, Deadline);
    EXPECT_EQ(xclip.status, 0) << xclip.errors;
    EXPECT_EQ(xclip.output, text);

    PeerAnswer stamp;
    Read(peer, "TIMESTAMP", &stamp);
    EXPECT_EQ(stamp.type, "INTEGER");
    ASSERT_EQ(stamp.values.size(), 1u);
    EXPECT_NE(stamp.values[0], 0u);

    PeerAnswer refused;
    ASSERT_TRUE(PeerConvert(peer, "image/png", &refused));
    EXPECT_FALSE(refused.answered);

    // MULTIPLE: each pair on its own; the one not served gets None.
    std::vector<PeerAnswer> answers;
    ASSERT_TRUE(PeerConvertMultiple(peer, {"UTF8_STRING", "image/png", "TARGETS"}, &answers));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[0].answered);
    EXPECT_EQ(answers[0].bytes, text);
    EXPECT_FALSE(answers[1].answered);
    EXPECT_TRUE(answers[2].answered);
    EXPECT_EQ(answers[2].values.size(), 7u);
}

// [SECTION] Sizes

// Up to the largest request in one property, beyond it by INCR in pieces; sizes from
// nothing to three requests' worth, the edges exactly.
TEST_F(X11ClipboardTest, EverySizeArrivesWholeInOnePropertyOrByIncr)
{
    size_t limit = X11ClipboardDirectLimit();
    ASSERT_GT(limit, 1u << 16);
    XPeer *peer = Peer();
    const size_t sizes[] = {0, 1, limit - 1, limit, limit + 1, 3 * limit + 12345};
    unsigned seed = 1;
    for (size_t size : sizes)
    {
        std::string bytes = MakeBytes(size, seed++);
        ASSERT_NO_FATAL_FAILURE(Offer(bytes));
        PeerAnswer answer;
        std::string read = Read(peer, "UTF8_STRING", &answer);
        EXPECT_EQ(read.size(), size);
        EXPECT_TRUE(read == bytes) << "the bytes of " << size << " differ";
        EXPECT_EQ(answer.incremental, size > limit) << size;
        EXPECT_EQ(answer.type, "UTF8_STRING") << size;
    }
    // xclip asks by INCR for the last one too.
    ToolResult xclip = RunTool(x.display, "xclip", {"-o", "-selection", "clipboard"}, Deadline);
    EXPECT_EQ(xclip.status, 0) << xclip.errors;
    EXPECT_EQ(xclip.output.size(), sizes[5]);
    EXPECT_TRUE(xclip.output == MakeBytes(sizes[5], seed - 1));
}

// xsel asks for at most 4,000,000 bytes of a property and never for the rest, and the
// server deletes a property only once it was read to its end; xclip reads a property
// whatever its length. Sizes about one piece, xsel's bound and the server's largest
// request, and 30 MB: each reads every one whole (xsel up to a first zero byte, where it
// stops by itself).
TEST_F(X11ClipboardTest, XselAndXclipReadEverySizeWhole)
{
    size_t piece = X11ClipboardDirectLimit();
    // What a reader that asks for one core request's worth (65535 units) takes at once.
    ASSERT_LE(piece, 65535u * 4);
    const size_t sizes[] = {piece, piece + 1, 4000000, 4000001, (16u << 20) + 1, 30000000};
    struct Reader
    {
        const char *tool;
        std::vector<std::string> args;
        bool toZero;
    };
    const Reader readers[] = {{"xclip", {"-o", "-selection", "clipboard"}, false},
                              {"xsel", {"-b", "-o"}, true}};
    unsigned seed = 51;
    for (size_t size : sizes)
    {
        std::string bytes = MakeBytes(size, seed++);
        ASSERT_NO_FATAL_FAILURE(Offer(bytes));
        for (const Reader &reader : readers)
        {
            ToolResult read = RunTool(x.display, reader.tool, reader.args, Deadline);
            EXPECT_EQ(read.status, 0) << reader.tool << " of " << size << ": " << read.errors;
            std::string expected = reader.toZero ? bytes.substr(0, bytes.find('\0')) : bytes;
            EXPECT_EQ(read.output.size(), expected.size()) << reader.tool << " of " << size;
            EXPECT_TRUE(read.output == expected) << reader.tool << ": the bytes of " << size << " differ";
        }
    }
}

// [SECTION] Requestors that stop, vanish or never were

// Two requestors take half of a large copy each; a new copy comes; one goes away. The
// other's transfer finishes with the bytes it began with, and the next request gets the
// new copy, whole.
TEST_F(X11ClipboardTest, AVanishedRequestorEndsOnlyItsTransferAndANewCopyLeavesTransfersWhole)
{
    size_t size = 2 * X11ClipboardDirectLimit() + 777;
    std::string first = MakeBytes(size, 11);
    std::string second = MakeBytes(size / 3, 12);
    ASSERT_NO_FATAL_FAILURE(Offer(first));
    XPeer *leaving = Peer();
    XPeer *staying = Peer();
    PeerAnswer left, kept;
    ASSERT_TRUE(PeerConvert(leaving, "UTF8_STRING", &left, size / 2));
    ASSERT_TRUE(PeerConvert(staying, "STRING", &kept, size / 2));
    ASSERT_TRUE(left.incremental && !left.done);
    ASSERT_TRUE(kept.incremental && !kept.done);

    ASSERT_NO_FATAL_FAILURE(Offer(second));
    size_t taken = left.bytes.size();
    Close(leaving);
    ASSERT_TRUE(Says("ends after " + std::to_string(taken) + " of " + std::to_string(size) +
                     " bytes: its window was destroyed"))
        << Log();

    ASSERT_TRUE(PeerFinish(staying, &kept));
    EXPECT_TRUE(kept.done);
    EXPECT_EQ(kept.type, "STRING");
    EXPECT_EQ(kept.bytes.size(), first.size());
    EXPECT_TRUE(kept.bytes == first);
    EXPECT_TRUE(Read(Peer(), "UTF8_STRING") == second);
}

// SelectionRequests sent straight to the owner's window for a requestor window that does
// not exist, small, large (INCR) and TARGETS: each failed request is a debug note, and
// the clipboard goes on answering.
TEST_F(X11ClipboardTest, RequestsForAWindowThatIsGoneAreNotedAndServingGoesOn)
{
    std::string large = MakeBytes(X11ClipboardDirectLimit() + 1, 21);
    XPeer *peer = Peer();
    ASSERT_NO_FATAL_FAILURE(Offer("small"));
    unsigned long owner = PeerClipboardOwner(peer);
    ASSERT_NE(owner, 0u);
    ASSERT_TRUE(PeerAskForAWindowThatIsGone(peer, owner, "TARGETS"));
    ASSERT_TRUE(PeerAskForAWindowThatIsGone(peer, owner, "UTF8_STRING"));
    ASSERT_TRUE(Says("a program that asked for the clipboard went away: BadWindow", 4)) << Log();
    EXPECT_EQ(Read(peer, "UTF8_STRING"), "small");

    ASSERT_NO_FATAL_FAILURE(Offer(large));
    ASSERT_TRUE(PeerAskForAWindowThatIsGone(peer, owner, "UTF8_STRING"));
    ASSERT_TRUE(Says("ends after 0 of " + std::to_string(large.size()) + " bytes: BadWindow")) << Log();
    EXPECT_TRUE(Read(peer, "UTF8_STRING") == large);
    EXPECT_EQ(Log().find("refused"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

// Another program copies: the terminal stops answering, and its next copy takes the
// clipboard back.
TEST_F(X11ClipboardTest, AnotherProgramsCopyTakesTheClipboardAndTheNextCopyTakesItBack)
{
    XPeer *peer = Peer();
    ASSERT_NO_FATAL_FAILURE(Offer("mine"));
    unsigned long owner = PeerClipboardOwner(peer);
    XPeer *other = Peer();
    ASSERT_TRUE(PeerTakeClipboard(other));
    ASSERT_TRUE(Says("another program took the clipboard")) << Log();
    EXPECT_NE(PeerClipboardOwner(peer), owner);
    ASSERT_NO_FATAL_FAILURE(Offer("mine again"));
    EXPECT_EQ(PeerClipboardOwner(peer), owner);
    EXPECT_EQ(Read(peer, "UTF8_STRING"), "mine again");
}

// A requestor that takes the INCR start and then no piece for the timeout ends its transfer,
// and the copy it held alone (the clipboard holds a newer one) is given back; another that
// takes a piece now and then, for longer than the timeout in all, gets every byte.
TEST_F(X11ClipboardTest, AStalledTransferEndsAndGivesBackItsCopyWhileASlowOneFinishes)
{
    const double stall = 2.0;
    X11ClipboardStop();
    ASSERT_TRUE(X11ClipboardStart(x.display.c_str(), stall)) << Log();
    size_t piece = X11ClipboardDirectLimit();
    const size_t large = 64u << 20;
    XPeer *stalled = Peer();
    XPeer *slow = Peer();
    PeerAnswer stuck, slowly;
    double began = 0;
    {
        std::string bytes = MakeBytes(large, 61);
        ASSERT_NO_FATAL_FAILURE(Offer(bytes));
        began = Now();
        ASSERT_TRUE(PeerConvert(stalled, "UTF8_STRING", &stuck, 0));
        ASSERT_TRUE(stuck.incremental && !stuck.done && stuck.bytes.empty());
    }
    std::string small = MakeBytes(12 * piece, 62);
    ASSERT_NO_FATAL_FAILURE(Offer(small));
    size_t held = ResidentBytes();

    // A piece every eighth of the timeout: each wait far shorter than it, all far longer.
    double slowBegan = Now();
    ASSERT_TRUE(PeerConvert(slow, "STRING", &slowly, 0));
    while (!slowly.done)
    {
        Pause(stall / 8);
        ASSERT_TRUE(PeerFinish(slow, &slowly, Deadline, slowly.bytes.size() + 1));
    }
    EXPECT_GT(Now() - slowBegan, stall);
    EXPECT_EQ(slowly.bytes.size(), small.size());
    EXPECT_TRUE(slowly.bytes == small);
    EXPECT_EQ(Count(Log(), " of " + std::to_string(small.size()) + " bytes: "), 0u) << Log();

    ASSERT_TRUE(Says("ends after 0 of " + std::to_string(large) + " bytes: no piece taken for 2 s"))
        << Log();
    EXPECT_GE(Now() - began, stall);
    size_t after = ResidentBytes();
    EXPECT_GE(held, after + large / 2) << "resident " << (held >> 20) << " MiB while stalled, "
                                       << (after >> 20) << " MiB after";
    // The clipboard goes on with the newer copy.
    EXPECT_TRUE(Read(Peer(), "UTF8_STRING") == small);
}

// [SECTION] The server goes away

// The X server ends while the clipboard holds a copy: its thread stops serving, says so,
// and tells the frame (the display and that it was lost); a copy made after it and the
// stop both return. (Every peer is closed first: a connection this process has beside the
// clipboard's and the window's ends the process when lost.)
TEST_F(X11ClipboardTest, ALostServerStopsTheServingAndTellsTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(Offer(MakeBytes(3 * X11ClipboardDirectLimit(), 71)));
    const char *display = nullptr, *why = nullptr;
    EXPECT_FALSE(X11ServerLost(&display, &why));
    kill(x.process.pid, SIGKILL);
    ASSERT_TRUE(Says("the clipboard stops: its connection to the X server is lost")) << Log();
    ASSERT_TRUE(X11ServerLost(&display, &why));
    EXPECT_EQ(std::string(display), x.display);
    EXPECT_NE(std::string(why), "");
    EXPECT_TRUE(X11ClipboardOffer("after", 5));
    X11ClipboardStop();
    EXPECT_FALSE(X11TerminalWindowGone());
}

}  // namespace
