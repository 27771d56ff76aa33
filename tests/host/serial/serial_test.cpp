// serial_test.cpp: the host's serial layer against pseudo-terminal pairs.
//
// The test holds the master side; the layer opens the slave path, as it would a --port
// path. Settings are read back from the master, which reports the slave's termios.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/serial.h"
#include "host/host_log.h"
#include "host/serial_line.h"
#include "termios2_probe.h"
#include "tests/support/private_ptys.h"

// [SECTION] Helpers

static f64 NowSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (f64)now.tv_sec + (f64)now.tv_nsec * 1e-9;
}

// Checks a condition until it holds or the bound runs out; never a guess at how long.
template <typename Condition>
static bool WaitFor(Condition condition, f64 seconds = 10.0)
{
    f64 end = NowSeconds() + seconds;
    while (!condition())
    {
        if (NowSeconds() > end)
            return false;
        sched_yield();
    }
    return true;
}

struct PtyPair
{
    int master;
    char slavePath[128];
};

static bool MakePty(PtyPair *pair)
{
    pair->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pair->master < 0)
        return false;
    if (grantpt(pair->master) != 0 || unlockpt(pair->master) != 0 ||
        ptsname_r(pair->master, pair->slavePath, sizeof(pair->slavePath)) != 0)
    {
        close(pair->master);
        pair->master = -1;
        return false;
    }
    return true;
}

static void ClosePty(PtyPair *pair)
{
    if (pair->master >= 0)
        close(pair->master);
    pair->master = -1;
}

static bool WriteAll(int fd, const u8 *bytes, u64 length)
{
    while (length)
    {
        ssize_t sent = write(fd, bytes, length);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= (u64)sent;
    }
    return true;
}

// Reads exactly length bytes from fd, waiting at most a bounded time.
static bool ReadExactly(int fd, u8 *bytes, u64 length, f64 seconds = 10.0)
{
    f64 end = NowSeconds() + seconds;
    while (length)
    {
        struct pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, 100) < 0 && errno != EINTR)
            return false;
        if (wait.revents & POLLIN)
        {
            ssize_t got = read(fd, bytes, length);
            if (got > 0)
            {
                bytes += got;
                length -= (u64)got;
                continue;
            }
        }
        if (NowSeconds() > end)
            return false;
    }
    return true;
}

// The stream's byte at position p depends on p alone, so loss, repeats and reordering all show.
static u64 MixWord(u64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

static void FillPattern(u8 *out, u64 offset, u64 length)
{
    u64 end = offset + length;
    u64 p = offset;
    while (p < end)
    {
        u64 word = MixWord(p >> 3);
        u64 stop = (p | 7) + 1;
        if (stop > end)
            stop = end;
        for (; p < stop; ++p)
            *out++ = (u8)(word >> ((p & 7) * 8));
    }
}

// Position-sensitive running checksum (Fletcher-style, modulo 2^64).
struct Checksum
{
    u64 a;
    u64 b;
};

static void ChecksumAdd(Checksum *sum, const u8 *bytes, u64 length)
{
    for (u64 i = 0; i < length; ++i)
    {
        sum->a += bytes[i];
        sum->b += sum->a;
    }
}

// Writes the pattern stream into fd from a thread of its own. It polls with a bound and
// watches stop, so a test that fails half-way never hangs on a full pty.
struct PatternProducer
{
    std::atomic<bool> stop{false};
    std::atomic<u64> written{0};
    Checksum sum{0, 0};
    bool good = true;
    std::thread thread;
};

static void StartProducer(PatternProducer *producer, int fd, u64 total)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    producer->thread = std::thread([producer, fd, total] {
        std::vector<u8> chunk(64 << 10);
        u64 offset = 0;
        while (offset < total && !producer->stop.load())
        {
            u64 length = total - offset < chunk.size() ? total - offset : chunk.size();
            FillPattern(chunk.data(), offset, length);
            ChecksumAdd(&producer->sum, chunk.data(), length);
            u64 done = 0;
            while (done < length && !producer->stop.load())
            {
                struct pollfd wait = {fd, POLLOUT, 0};
                poll(&wait, 1, 100);
                ssize_t sent = write(fd, chunk.data() + done, length - done);
                if (sent > 0)
                    done += (u64)sent;
                else if (sent < 0 && errno != EAGAIN && errno != EINTR)
                {
                    producer->good = false;
                    return;
                }
            }
            offset += done;
            producer->written.store(offset);
        }
    });
}

static void StopProducer(PatternProducer *producer)
{
    producer->stop.store(true);
    producer->thread.join();
}

// Collects what the layer writes on stderr during a stretch of a test: its debug log too,
// with the fold of repeated lines started afresh at both ends.
struct StderrCapture
{
    int saved;
    FILE *file;
};

static void CaptureBegin(StderrCapture *capture)
{
    fflush(stderr);
    capture->file = tmpfile();
    capture->saved = dup(STDERR_FILENO);
    dup2(fileno(capture->file), STDERR_FILENO);
    HostLogSetOutput(STDERR_FILENO);
    HostLogEnableDebug(1);
}

// What was written so far; the layer's lines are single write()s, so a line is whole or absent.
static bool CaptureHolds(StderrCapture *capture, const char *text)
{
    std::string seen;
    char chunk[4096];
    ssize_t got;
    for (off_t at = 0; (got = pread(fileno(capture->file), chunk, sizeof(chunk), at)) > 0; at += got)
        seen.append(chunk, (size_t)got);
    return seen.find(text) != std::string::npos;
}

static std::string CaptureEnd(StderrCapture *capture)
{
    HostLogFlush();
    HostLogEnableDebug(0);
    fflush(stderr);
    dup2(capture->saved, STDERR_FILENO);
    close(capture->saved);
    std::string text;
    rewind(capture->file);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), capture->file)) > 0)
        text.append(chunk, got);
    fclose(capture->file);
    fputs(text.c_str(), stderr);  // still visible in the test's log
    return text;
}

static ComSettings MakeSettings(u32 baudRate, u8 dataBits, u32 parity, u32 stopBits)
{
    ComSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.baudRate = baudRate;
    settings.dataBits = dataBits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    return settings;
}

static const ComSettings Default8N1 = MakeSettings(11, 8, 0, 0);

class SerialTest : public ::testing::Test
{
protected:
    PtyPair pty;

    void SetUp() override
    {
        ASSERT_TRUE(MakePty(&pty));
        const char *paths[1] = {pty.slavePath};
        ASSERT_TRUE(SerialInit(paths, 1));
    }

    void TearDown() override
    {
        SerialShutdown();
        ClosePty(&pty);
    }

    // Opens COM1 with `total` pattern bytes received and waiting in its ring.
    void OpenWithBacklog(ComPort *port, std::vector<u8> *bytes, u64 total)
    {
        *port = SerialOpenComPort(0, Default8N1);
        ASSERT_EQ(port->isOpen, 1);
        bytes->resize(total);
        FillPattern(bytes->data(), 0, total);
        ASSERT_TRUE(WriteAll(pty.master, bytes->data(), total));
        ASSERT_TRUE(WaitFor([&] { return SerialPendingBytes(port) == total; }));
    }

    // Reads through the layer until count bytes came or the bound ran out.
    u64 ReadThroughLayer(ComPort *port, u8 *out, u64 count, f64 seconds = 10.0)
    {
        u64 total = 0;
        u8 buffer[4096];
        WaitFor([&] {
            i32 got = SerialReadComPort(port, buffer, 4095);
            if (got > 0)
            {
                u64 take = total + (u64)got > count ? count - total : (u64)got;
                memcpy(out + total, buffer, take);
                total += (u64)got;
            }
            return total >= count || got < 0;
        }, seconds);
        return total;
    }
};

// [SECTION] Bytes both ways

TEST_F(SerialTest, EveryByteValueCrossesBothWaysUnchanged)
{
    ComPort port = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(port.isOpen, 1);

    // Every value four times, in an order that puts CR, LF, XON, XOFF, ^C and DEL next to others.
    std::vector<u8> bytes;
    for (u32 round = 0; round < 4; ++round)
        for (u32 v = 0; v < 256; ++v)
            bytes.push_back((u8)(round & 1 ? 255 - v : v));

    ASSERT_TRUE(WriteAll(pty.master, bytes.data(), bytes.size()));
    std::vector<u8> received(bytes.size() + 16);
    ASSERT_EQ(ReadThroughLayer(&port, received.data(), bytes.size()), bytes.size());
    received.resize(bytes.size());
    EXPECT_EQ(received, bytes);

    u32 queued = SerialWriteComPort(&port, bytes.data(), (u32)bytes.size());
    EXPECT_EQ(queued, bytes.size());
    std::vector<u8> sent(bytes.size());
    ASSERT_TRUE(ReadExactly(pty.master, sent.data(), sent.size()));
    EXPECT_EQ(sent, bytes);

    u8 buffer[16];
    EXPECT_EQ(SerialReadComPort(&port, buffer, sizeof(buffer)), 0) << "nothing else waits";
    EXPECT_EQ(SerialCloseComPort(&port), 1u);
}

// [SECTION] Throughput with a stalled consumer

TEST_F(SerialTest, QuarterGigabyteSurvivesATwoSecondStallInOrder)
{
    const u64 Total = 256ull << 20;
    const u64 PauseAfter = 16ull << 20;
    ComPort port = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(port.isOpen, 1);

    PatternProducer producer;
    StartProducer(&producer, pty.master, Total);

    Checksum receivedSum = {0, 0};
    u64 received = 0;
    bool paused = false;
    bool inOrder = true;
    bool portFailed = false;
    bool tooMany = false;
    u64 firstBad = 0;
    u8 buffer[4096];
    u8 expected[4096];
    f64 end = NowSeconds() + 120.0;
    while (received < Total && NowSeconds() < end)
    {
        i32 got = SerialReadComPort(&port, buffer, 4095);
        if (got < 0 || received + (u64)(got > 0 ? got : 0) > Total)
        {
            portFailed = got < 0;
            tooMany = got > 0;
            break;
        }
        if (got == 0)
        {
            sched_yield();
            continue;
        }
        FillPattern(expected, received, (u64)got);
        if (memcmp(expected, buffer, (size_t)got) != 0)
        {
            for (i32 i = 0; i < got && inOrder; ++i)
                if (expected[i] != buffer[i])
                {
                    inOrder = false;
                    firstBad = received + (u64)i;
                }
            break;
        }
        ChecksumAdd(&receivedSum, buffer, (u64)got);
        received += (u64)got;
        if (!paused && received >= PauseAfter)
        {
            // The point of the test: a consumer that stops while the device keeps sending.
            sleep(2);
            paused = true;
            EXPECT_LE(SerialPendingBytes(&port), 64ull << 20);
        }
    }
    StopProducer(&producer);
    EXPECT_TRUE(producer.good);
    EXPECT_FALSE(portFailed) << "the port failed after " << received << " bytes";
    EXPECT_FALSE(tooMany) << "more bytes than were sent";
    ASSERT_TRUE(inOrder) << "first wrong byte at " << firstBad;
    ASSERT_EQ(received, Total);
    EXPECT_EQ(receivedSum.a, producer.sum.a);
    EXPECT_EQ(receivedSum.b, producer.sum.b);
    EXPECT_EQ(SerialReadComPort(&port, buffer, 4095), 0) << "no byte came twice";
    SerialCloseComPort(&port);
}

TEST_F(SerialTest, AFullRingStopsReadingTheDeviceAndGoesOnWhenRead)
{
    const u64 Ring = 64ull << 20;
    const u64 Total = Ring + (4ull << 20);
    ComPort port = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(port.isOpen, 1);

    StderrCapture capture;
    CaptureBegin(&capture);
    PatternProducer producer;
    StartProducer(&producer, pty.master, Total);
    // Nobody reads: the ring fills to the byte and the rest waits in the pty.
    bool full = WaitFor([&] { return SerialPendingBytes(&port) == Ring; }, 60.0);
    bool told = WaitFor([&] { return CaptureHolds(&capture, "receive buffer full"); });
    std::string log = CaptureEnd(&capture);
    EXPECT_TRUE(full) << SerialPendingBytes(&port);
    EXPECT_TRUE(told) << log;

    u64 received = 0;
    bool inOrder = true;
    u8 buffer[65536];
    u8 expected[65536];
    CaptureBegin(&capture);
    WaitFor([&] {
        i32 got = SerialReadComPort(&port, buffer, sizeof(buffer));
        if (got > 0)
        {
            FillPattern(expected, received, (u64)got);
            inOrder = inOrder && memcmp(expected, buffer, (size_t)got) == 0;
            received += (u64)got;
        }
        return received >= Total || got < 0 || !inOrder;
    }, 60.0);
    told = WaitFor([&] { return CaptureHolds(&capture, "room again"); });
    log = CaptureEnd(&capture);
    StopProducer(&producer);
    EXPECT_EQ(received, Total);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(told) << log;
    SerialCloseComPort(&port);
}

// [SECTION] Hang-up

// Which read fails a closed pty gives depends on how far its hang-up got: 0 or EIO.
TEST(SerialHangUp, AReadErrorOfAGoneDeviceIsAHangUp)
{
    const struct
    {
        int error;
        b32 hangUp;
    } cases[] = {{EIO, 1}, {ENODEV, 1}, {ENXIO, 1}, {EBADF, 0}, {EFAULT, 0}, {EINVAL, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(SerialErrorIsHangUp(c.error), c.hangUp) << strerror(c.error);
}

TEST_F(SerialTest, HangUpGivesTheBufferedBytesThenANegativeResult)
{
    const u64 Total = 1u << 20;
    ComPort port;
    std::vector<u8> bytes;
    ASSERT_NO_FATAL_FAILURE(OpenWithBacklog(&port, &bytes, Total));

    StderrCapture capture;
    CaptureBegin(&capture);
    ClosePty(&pty);  // the device goes away
    bool failed = WaitFor([&] { return SerialPortFailed(&port) != 0; });
    std::string log = CaptureEnd(&capture);
    ASSERT_TRUE(failed);
    EXPECT_NE(log.find("hung up"), std::string::npos) << log;

    std::vector<u8> received;
    u8 buffer[4096];
    i32 got;
    while ((got = SerialReadComPort(&port, buffer, 4095)) > 0)
        received.insert(received.end(), buffer, buffer + got);
    EXPECT_LT(got, 0);
    EXPECT_EQ(received.size(), Total);
    EXPECT_TRUE(received == bytes);
    EXPECT_LT(SerialReadComPort(&port, buffer, 4095), 0) << "stays failed";
    EXPECT_EQ(SerialCloseComPort(&port), 1u);
}

// Unplugged and plugged in again: the kernel gives the name back only once nobody holds
// the old device, so the layer lets go of it as soon as the bytes it sent have been read,
// and not before. Ptys of the test's own, so the names handed out depend on it alone.
TEST(SerialHangUp, AGoneDeviceIsLetGoOnceItsBytesAreReadAndComesBackUnderItsName)
{
    std::string why;
    if (!UsePrivatePtys(&why))
        GTEST_SKIP() << why;
    PtyPair gone, other, back;
    ASSERT_TRUE(MakePty(&gone));
    const char *paths[1] = {gone.slavePath};
    ASSERT_TRUE(SerialInit(paths, 1));
    ComPort port = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(port.isOpen, 1);
    std::vector<u8> bytes(256u << 10);
    FillPattern(bytes.data(), 0, bytes.size());
    ASSERT_TRUE(WriteAll(gone.master, bytes.data(), bytes.size()));
    ASSERT_TRUE(WaitFor([&] { return SerialPendingBytes(&port) == bytes.size(); }));
    ClosePty(&gone);
    ASSERT_TRUE(WaitFor([&] { return SerialPortFailed(&port) != 0; }));

    // Still held while its bytes wait: a device plugged in now gets another name.
    ASSERT_TRUE(MakePty(&other));
    EXPECT_STRNE(other.slavePath, gone.slavePath);
    ClosePty(&other);

    StderrCapture capture;
    CaptureBegin(&capture);
    std::vector<u8> received;
    u8 buffer[4096];
    i32 got;
    while ((got = SerialReadComPort(&port, buffer, 4095)) > 0)
        received.insert(received.end(), buffer, buffer + got);
    std::string log = CaptureEnd(&capture);
    EXPECT_LT(got, 0);
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
    EXPECT_NE(log.find("the device is let go"), std::string::npos) << log;

    // Let go: the next device gets the old name, and the port list has it.
    ASSERT_TRUE(MakePty(&back));
    EXPECT_STREQ(back.slavePath, gone.slavePath);
    u8 available[MaxComPorts];
    SerialGetComPortList(available, MaxComPorts);
    EXPECT_EQ(available[0], 1);

    // The old record answers as a hung-up port until it is closed, and reaches nothing.
    u8 typed[2] = {'o', 'k'};
    CaptureBegin(&capture);
    EXPECT_LT(SerialReadComPort(&port, buffer, 4095), 0);
    EXPECT_EQ(SerialWriteComPort(&port, typed, 2), 0u);
    EXPECT_EQ(SerialWriteComPort(&port, typed, 2), 0u);
    log = CaptureEnd(&capture);
    size_t said = log.find("cannot send, the device hung up; 2 bytes not sent");
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find("not sent", log.find('\n', said)), std::string::npos) << "said once:\n" << log;
    EXPECT_EQ(SerialPendingBytes(&port), 0u);
    EXPECT_EQ(SerialPortFailed(&port), 1u);
    EXPECT_EQ(SerialCloseComPort(&port), 1u);

    ComPort again = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(again.isOpen, 1);
    u8 hello[6] = {'h', 'e', 'l', 'l', 'o', '\n'};
    ASSERT_TRUE(WriteAll(back.master, hello, sizeof(hello)));
    u8 heard[sizeof(hello)] = {};
    u64 total = 0;
    EXPECT_TRUE(WaitFor([&] {
        i32 n = SerialReadComPort(&again, heard + total, (u32)(sizeof(heard) - total));
        total += n > 0 ? (u64)n : 0;
        return total == sizeof(heard) || n < 0;
    }));
    EXPECT_EQ(memcmp(heard, hello, sizeof(hello)), 0);
    u8 reply[2] = {'h', 'i'};
    EXPECT_EQ(SerialWriteComPort(&again, reply, 2), 2u);
    u8 sent[2] = {};
    ASSERT_TRUE(ReadExactly(back.master, sent, 2));
    EXPECT_EQ(memcmp(sent, reply, 2), 0) << "only what the new record sent";
    SerialCloseComPort(&again);
    SerialShutdown();
    ClosePty(&back);
}

// [SECTION] Reading within a frame

static f64 FrameClock;
static f64 FrameClockNow() { return FrameClock; }

// A backlog is read for a quarter of a second per frame, the rest in the frames after,
// so the window repaints and a close is seen; a burst is still read whole in its frame.
TEST_F(SerialTest, AFrameReadsForAQuarterOfASecondAndLeavesTheRestForTheNext)
{
    const u64 Total = 1u << 20;
    ComPort port;
    std::vector<u8> bytes;
    ASSERT_NO_FATAL_FAILURE(OpenWithBacklog(&port, &bytes, Total));

    SerialSetFrameClock(FrameClockNow);
    FrameClock = 100.0;
    std::vector<u8> received;
    u8 buffer[4096];
    auto read = [&] {
        i32 got = SerialReadComPort(&port, buffer, 4095);
        if (got > 0)
            received.insert(received.end(), buffer, buffer + got);
        return got;
    };

    // A frame whose reading is quick takes a whole 64 KiB burst.
    SerialBeginFrame();
    while (received.size() < 65536)
        ASSERT_GT(read(), 0);
    // A quarter of a second on, still reading; past it, nothing is said to wait.
    FrameClock = 100.25;
    EXPECT_GT(read(), 0);
    FrameClock = 100.26;
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(read(), 0);
    u64 left = SerialPendingBytes(&port);
    EXPECT_EQ(left, Total - received.size()) << "nothing was dropped";

    // The next frame reads on from there, and a hang-up shows only after the last byte.
    ClosePty(&pty);
    ASSERT_TRUE(WaitFor([&] { return SerialPortFailed(&port) != 0; }));
    i32 got = 0;
    for (u32 frame = 0; frame < 1000 && got >= 0; frame++)
    {
        SerialBeginFrame();
        FrameClock += 1.0;
        for (u32 reads = 0; reads < 16 && (got = read()) > 0; reads++)
        {
        }
    }
    EXPECT_LT(got, 0);
    EXPECT_TRUE(received == bytes);
    SerialSetFrameClock(0);
    SerialCloseComPort(&port);
}

// SIGTERM while a backlog waits: the frame in progress takes no more of it, and what waits
// stays in the ring for the close; the next run reads again.
TEST_F(SerialTest, OnceTheRunIsEndingAReadTakesNothingMore)
{
    const u64 Total = 1u << 20;
    ComPort port;
    std::vector<u8> bytes;
    ASSERT_NO_FATAL_FAILURE(OpenWithBacklog(&port, &bytes, Total));
    u8 buffer[4096];
    SerialBeginFrame();
    i32 got = SerialReadComPort(&port, buffer, 4095);
    ASSERT_GT(got, 0);
    EXPECT_EQ(memcmp(buffer, bytes.data(), (size_t)got), 0);

    SerialEndReading();
    EXPECT_EQ(SerialReadComPort(&port, buffer, 4095), 0);
    SerialBeginFrame();
    EXPECT_EQ(SerialReadComPort(&port, buffer, 4095), 0) << "not even in a frame after";
    EXPECT_EQ(SerialPendingBytes(&port), Total - (u64)got) << "nothing was dropped";
    EXPECT_EQ(SerialCloseComPort(&port), 1u);

    SerialShutdown();
    const char *paths[1] = {pty.slavePath};
    ASSERT_TRUE(SerialInit(paths, 1));
    ComPort again;
    ASSERT_NO_FATAL_FAILURE(OpenWithBacklog(&again, &bytes, 4096));
    SerialBeginFrame();
    EXPECT_EQ(SerialReadComPort(&again, buffer, 4095), 4095);
    SerialCloseComPort(&again);
}

// [SECTION] Exclusive use

TEST_F(SerialTest, ASecondOpenerIsRefusedAndTheLockGoesWithClose)
{
    ComPort first = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(first.isOpen, 1);

    StderrCapture capture;
    CaptureBegin(&capture);
    ComPort again = SerialOpenComPort(0, Default8N1);
    std::string log = CaptureEnd(&capture);
    EXPECT_EQ(again.isOpen, 0);
    EXPECT_NE(log.find("already open"), std::string::npos) << log;

    // Another program cannot take it while it is open (root passes TIOCEXCL; the lock holds).
    int other = open(pty.slavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other >= 0)
    {
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
    }
    else
        EXPECT_EQ(errno, EBUSY);

    SerialCloseComPort(&first);
    other = open(pty.slavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "closing released the lock";

    // Now the other program holds it: the open fails and says so.
    CaptureBegin(&capture);
    ComPort refused = SerialOpenComPort(0, Default8N1);
    log = CaptureEnd(&capture);
    EXPECT_EQ(refused.isOpen, 0);
    EXPECT_EQ(refused.index, 0u);
    EXPECT_NE(log.find("another program holds it"), std::string::npos) << log;

    close(other);
    ComPort later = SerialOpenComPort(0, Default8N1);
    EXPECT_EQ(later.isOpen, 1);
    SerialCloseComPort(&later);
}

// Opens path as user nobody in a child; 0 when that worked, else the errno.
static int OpenAsAnotherUser(const char *path)
{
    pid_t child = fork();
    if (child == 0)
    {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(250);
        int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : (errno & 0xFF));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(SerialTest, OtherUsersAreKeptOutWhileOpenAndLetInAfterClose)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(pty.slavePath, 0666), 0);
    // Held open elsewhere, as the demo device does, so the tty outlives our descriptor.
    int keeper = open(pty.slavePath, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(keeper, 0);
    ASSERT_EQ(OpenAsAnotherUser(pty.slavePath), 0) << "the check itself works";

    ComPort port = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(port.isOpen, 1);
    EXPECT_EQ(OpenAsAnotherUser(pty.slavePath), EBUSY);
    SerialCloseComPort(&port);
    EXPECT_EQ(OpenAsAnotherUser(pty.slavePath), 0) << "closing cleared the exclusive flag";
    close(keeper);
}

// [SECTION] Settings

struct RateCase
{
    u32 index;
    u32 bitsPerSecond;
    speed_t constant;  // 0: Linux has none, the layer must use BOTHER
};

static const RateCase RateCases[] = {
    {0, 110, B110},       {1, 300, B300},       {2, 600, B600},       {3, 1200, B1200},
    {4, 2400, B2400},     {5, 4800, B4800},     {6, 9600, B9600},     {7, 14400, 0},
    {8, 19200, B19200},   {9, 38400, B38400},   {10, 57600, B57600},  {11, 115200, B115200},
    {12, 128000, 0},      {13, 256000, 0},
};

TEST_F(SerialTest, EveryBaudRateIsAppliedAndReadBack)
{
    for (const RateCase &rate : RateCases)
    {
        SCOPED_TRACE(rate.bitsPerSecond);
        ComSettings settings = MakeSettings(rate.index, 8, 0, 0);
        ComPort port = SerialOpenComPort(0, settings);
        ASSERT_EQ(port.isOpen, 1);

        ProbedLine line;
        ASSERT_TRUE(ProbeLine(pty.master, &line));
        if (rate.constant)
        {
            struct termios t;
            ASSERT_EQ(tcgetattr(pty.master, &t), 0);
            EXPECT_EQ(cfgetospeed(&t), rate.constant);
            EXPECT_EQ(line.baudField, (u32)rate.constant);
        }
        else
        {
            EXPECT_EQ(line.baudField, line.bother);
            EXPECT_EQ(line.outputSpeed, rate.bitsPerSecond);
        }
        SerialCloseComPort(&port);
    }
}

struct FrameCase
{
    u8 dataBits;
    u32 parity;
    u32 stopBits;
    tcflag_t size;
    tcflag_t parityFlags;  // of PARENB | PARODD | CMSPAR
    bool twoStopBits;
};

static const FrameCase FrameCases[] = {
    {8, 0, 0, CS8, 0, false},
    {7, 0, 0, CS7, 0, false},
    {6, 0, 0, CS6, 0, false},
    {5, 0, 0, CS5, 0, false},
    {8, 1, 0, CS8, PARENB, false},
    {7, 2, 0, CS7, PARENB | PARODD, false},
    {8, 3, 0, CS8, PARENB | PARODD | CMSPAR, false},
    {8, 4, 0, CS8, PARENB | CMSPAR, false},
    {8, 0, 2, CS8, 0, true},
    {5, 1, 2, CS5, PARENB, true},
};

TEST_F(SerialTest, DataBitsParityAndStopBitsAreAppliedRawAndReadBack)
{
    for (const FrameCase &frame : FrameCases)
    {
        SCOPED_TRACE(testing::Message() << (u32)frame.dataBits << " data, parity " << frame.parity
                                        << ", stop " << frame.stopBits);
        ComSettings settings = MakeSettings(6, frame.dataBits, frame.parity, frame.stopBits);
        settings.extraSetting = 0x5A;
        ComPort port = SerialOpenComPort(0, settings);
        ASSERT_EQ(port.isOpen, 1);
        EXPECT_EQ(port.index, 0u);
        EXPECT_EQ(memcmp(&port.settings, &settings, sizeof(settings)), 0) << "the settings asked for come back";

        // The word size and PARENB as the layer asks the driver for them...
        SerialLineSettings line = {9600, frame.dataBits, frame.parity, frame.stopBits == 2 ? 2u : 1u};
        u32 flags = SerialLineFrameFlags(&line);
        EXPECT_EQ(flags & CSIZE, frame.size);
        EXPECT_EQ(flags & (PARENB | PARODD | CMSPAR), frame.parityFlags);
        EXPECT_EQ((flags & CSTOPB) != 0, frame.twoStopBits);

        // ...and what the pty keeps of them: its driver forces CS8 and clears PARENB.
        struct termios t;
        ASSERT_EQ(tcgetattr(pty.master, &t), 0);
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), frame.parityFlags & (PARODD | CMSPAR));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, frame.twoStopBits);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), (tcflag_t)(CLOCAL | CREAD));
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_cc[VMIN], 1);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        SerialCloseComPort(&port);
    }
}

struct ImpossibleCase
{
    ComSettings settings;
    const char *reason;
};

TEST_F(SerialTest, SettingsLinuxCannotMakeFailWithAReason)
{
    const ImpossibleCase cases[] = {
        {MakeSettings(11, 1, 0, 0), "5 to 8 data bits"},
        {MakeSettings(11, 2, 0, 0), "5 to 8 data bits"},
        {MakeSettings(11, 3, 0, 0), "5 to 8 data bits"},
        {MakeSettings(11, 4, 0, 0), "5 to 8 data bits"},
        {MakeSettings(11, 8, 0, 1), "1 or 2 stop bits"},
        {MakeSettings(11, 0, 0, 0), "data bits"},
        {MakeSettings(11, 9, 0, 0), "data bits"},
        {MakeSettings(14, 8, 0, 0), "baud rate"},
        {MakeSettings(11, 8, 5, 0), "parity"},
        {MakeSettings(11, 8, 0, 3), "stop bits"},
    };
    for (const ImpossibleCase &impossible : cases)
    {
        SCOPED_TRACE(impossible.reason);
        StderrCapture capture;
        CaptureBegin(&capture);
        ComPort port = SerialOpenComPort(0, impossible.settings);
        std::string log = CaptureEnd(&capture);
        EXPECT_EQ(port.isOpen, 0);
        EXPECT_EQ(port.index, 0u);
        EXPECT_EQ(memcmp(&port.settings, &impossible.settings, sizeof(ComSettings)), 0);
        EXPECT_NE(log.find(impossible.reason), std::string::npos) << log;
    }
    ComPort port = SerialOpenComPort(0, Default8N1);
    EXPECT_EQ(port.isOpen, 1) << "a refused open leaves nothing held";
    SerialCloseComPort(&port);
}

// Indices past the table, since the machine's own devices may hold any index in it.
TEST_F(SerialTest, AnIndexNoDeviceHoldsFailsWithItsNumber)
{
    const u32 indices[] = {MaxComPorts, 1000, 0xFFFFFFFFu};
    for (u32 index : indices)
    {
        SCOPED_TRACE(index);
        StderrCapture capture;
        CaptureBegin(&capture);
        ComPort port = SerialOpenComPort(index, Default8N1);
        std::string log = CaptureEnd(&capture);
        EXPECT_EQ(port.isOpen, 0);
        EXPECT_EQ(port.index, index);
        EXPECT_EQ(memcmp(&port.settings, &Default8N1, sizeof(ComSettings)), 0);
        EXPECT_NE(log.find("cannot open port index " + std::to_string(index) + ": no such port"),
                  std::string::npos) << log;
    }
    ComPort port = SerialOpenComPort(0, Default8N1);
    EXPECT_EQ(port.isOpen, 1) << "the registered port still opens";
    SerialCloseComPort(&port);
}

// [SECTION] Handles

TEST_F(SerialTest, RecordsThatAreNotTheOpenPortAreRefused)
{
    ComPort stale = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(stale.isOpen, 1);
    ComPort copy = stale;
    EXPECT_EQ(SerialCloseComPort(&stale), 1u);

    u8 buffer[16];
    EXPECT_LT(SerialReadComPort(&copy, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(SerialWriteComPort(&copy, buffer, 4), 0u);
    EXPECT_EQ(SerialCloseComPort(&copy), 0u);

    ComPort open = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(open.isOpen, 1);
    ComPort forged[5];
    for (ComPort &record : forged)
        record = open;
    memset(forged[0].hostData, 0, 8);
    memset(forged[1].hostData, 0xFF, 8);
    forged[2].isOpen = 0;
    forged[3].index = 1;
    forged[4] = copy;  // the same slot, an earlier generation
    for (ComPort &record : forged)
    {
        EXPECT_LT(SerialReadComPort(&record, buffer, sizeof(buffer)), 0);
        EXPECT_EQ(SerialWriteComPort(&record, buffer, 4), 0u);
        EXPECT_EQ(SerialCloseComPort(&record), 0u);
    }
    EXPECT_LT(SerialReadComPort(0, buffer, sizeof(buffer)), 0);

    // The real one still works.
    u8 ping[3] = {'o', 'k', '\n'};
    ASSERT_TRUE(WriteAll(pty.master, ping, 3));
    u8 got[3];
    EXPECT_EQ(ReadThroughLayer(&open, got, 3), 3u);
    EXPECT_EQ(memcmp(got, ping, 3), 0);
    EXPECT_EQ(SerialCloseComPort(&open), 1u);
}

TEST_F(SerialTest, CloseReturnsWhileTheWriterIsHeldUp)
{
    ComPort port = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(port.isOpen, 1);
    // Nobody reads the master: the pty fills and the writer waits for room.
    std::vector<u8> bytes(1 << 20, 'x');
    EXPECT_EQ(SerialWriteComPort(&port, bytes.data(), (u32)bytes.size()), bytes.size());

    // More than the send queue holds: the rest is refused, with a line, never blocking.
    std::vector<u8> flood(5 << 20, 'y');
    StderrCapture capture;
    CaptureBegin(&capture);
    u32 queued = SerialWriteComPort(&port, flood.data(), (u32)flood.size());
    std::string log = CaptureEnd(&capture);
    EXPECT_LT(queued, flood.size());
    EXPECT_NE(log.find("bytes not queued"), std::string::npos) << log;

    CaptureBegin(&capture);
    EXPECT_EQ(SerialCloseComPort(&port), 1u);
    log = CaptureEnd(&capture);
    EXPECT_NE(log.find("closed COM1"), std::string::npos) << log;
}

// [SECTION] Port list

static std::string MapLine(u32 index, const char *name, const char *path)
{
    return std::to_string(index) + " " + name + ": " + path;
}

TEST(SerialPortList, PortPathsKeepTheirIndicesWhileTheyComeAndGo)
{
    PtyPair a, b, c;
    ASSERT_TRUE(MakePty(&a));
    ASSERT_TRUE(MakePty(&b));
    ASSERT_TRUE(MakePty(&c));
    char folder[] = "/tmp/qb-serial-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string link = std::string(folder) + "/board";
    ASSERT_EQ(symlink(a.slavePath, link.c_str()), 0);

    const char *paths[2] = {link.c_str(), b.slavePath};
    ASSERT_TRUE(SerialInit(paths, 2));

    u8 available[MaxComPorts];
    memset(available, 0xAA, sizeof(available));
    StderrCapture capture;
    CaptureBegin(&capture);
    u32 count = SerialGetComPortList(available, MaxComPorts);
    std::string log = CaptureEnd(&capture);
    u32 ones = 0;
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        EXPECT_LE(available[i], 1) << "entry " << i << " written";
        ones += available[i] == 1;
    }
    EXPECT_EQ(count, ones);
    EXPECT_EQ(available[0], 1);
    EXPECT_EQ(available[1], 1);
    EXPECT_NE(log.find(MapLine(0, "COM1", link.c_str())), std::string::npos) << log;
    EXPECT_NE(log.find(MapLine(1, "COM2", b.slavePath)), std::string::npos) << log;
    EXPECT_NE(log.find("pseudo-terminal"), std::string::npos) << log;

    // Unplugged: the entry goes to 0, the other keeps its index.
    ASSERT_EQ(unlink(link.c_str()), 0);
    SerialGetComPortList(available, MaxComPorts);
    EXPECT_EQ(available[0], 0);
    EXPECT_EQ(available[1], 1);
    EXPECT_EQ(SerialOpenComPort(0, Default8N1).isOpen, 0);

    // Plugged in again (another device behind the same name): index 0 again, and it talks.
    ASSERT_EQ(symlink(c.slavePath, link.c_str()), 0);
    SerialGetComPortList(available, MaxComPorts);
    EXPECT_EQ(available[0], 1);
    ComPort port = SerialOpenComPort(0, Default8N1);
    ASSERT_EQ(port.isOpen, 1);
    u8 ping = '!';
    ASSERT_TRUE(WriteAll(c.master, &ping, 1));
    u8 got = 0;
    EXPECT_TRUE(WaitFor([&] { return SerialReadComPort(&port, &got, 1) == 1; }));
    EXPECT_EQ(got, '!');

    // --list-ports prints the same map.
    FILE *out = tmpfile();
    SerialPrintPortMap(out);
    rewind(out);
    char text[8192];
    size_t length = fread(text, 1, sizeof(text) - 1, out);
    text[length] = 0;
    fclose(out);
    EXPECT_EQ(strncmp(text, MapLine(0, "COM1", link.c_str()).c_str(), MapLine(0, "COM1", link.c_str()).size()), 0) << text;
    EXPECT_NE(strstr(text, MapLine(1, "COM2", b.slavePath).c_str()), nullptr) << text;

    SerialShutdown();
    unlink(link.c_str());
    rmdir(folder);
    ClosePty(&a);
    ClosePty(&b);
    ClosePty(&c);
}

// A --port path that names no device says what it is instead, once at start and in the map.
TEST(SerialPortList, PortPathsThatAreNoDevicesSayWhatTheyAre)
{
    char folder[] = "/tmp/qb-serial-paths-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = std::string(folder) + "/dir", file = std::string(folder) + "/file",
                fifo = std::string(folder) + "/fifo", missing = std::string(folder) + "/ttyUSB9";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    FILE *regular = fopen(file.c_str(), "w");
    ASSERT_NE(regular, nullptr);
    fclose(regular);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case
    {
        std::string path;
        const char *said;
        const char *described;
    };
    const Case cases[] = {
        {dir, "is a folder, not a serial device", "a folder, not a serial device"},
        {file, "is a regular file, not a serial device", "a regular file, not a serial device"},
        {fifo, "is a named pipe, not a serial device", "a named pipe, not a serial device"},
        {missing, "does not exist now (No such file or directory); it is listed when it appears",
         "given with --port"},
    };
    for (const Case &c : cases)
    {
        const char *paths[1] = {c.path.c_str()};
        StderrCapture capture;
        CaptureBegin(&capture);
        SerialInit(paths, 1);
        FILE *out = tmpfile();
        SerialPrintPortMap(out);
        std::string log = CaptureEnd(&capture);
        rewind(out);
        char map[4096] = "";
        size_t got = fread(map, 1, sizeof(map) - 1, out);
        map[got] = 0;
        fclose(out);
        EXPECT_NE(log.find("--port " + c.path + " " + c.said), std::string::npos) << log;
        EXPECT_NE(std::string(map).find(c.described), std::string::npos) << map;
    }
    SerialShutdown();
    std::string command = std::string("rm -rf '") + folder + "'";
    ASSERT_EQ(system(command.c_str()), 0);
}

TEST(SerialPortList, TooManyOrEmptyPortPathsAreReported)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < MaxComPorts + 2; ++i)
        names.push_back("/tmp/qb-no-such-port-" + std::to_string(i));
    std::vector<const char *> paths;
    for (const std::string &name : names)
        paths.push_back(name.c_str());
    StderrCapture capture;
    CaptureBegin(&capture);
    bool good = SerialInit(paths.data(), (u32)paths.size());
    std::string log = CaptureEnd(&capture);
    EXPECT_FALSE(good);
    EXPECT_NE(log.find("at most 24"), std::string::npos) << log;

    u8 available[MaxComPorts];
    memset(available, 0xAA, sizeof(available));
    EXPECT_EQ(SerialGetComPortList(available, MaxComPorts), 0u) << "none of them exists";
    for (u32 i = 0; i < MaxComPorts; ++i)
        EXPECT_EQ(available[i], 0);

    const char *empty[1] = {""};
    EXPECT_FALSE(SerialInit(empty, 1));
    SerialShutdown();
}
