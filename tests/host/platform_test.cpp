// The host's debug output, SDL's clipboard, clocks and permanent storage.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/host_log.h"
#include "host/host_platform.h"

namespace
{

// Runs `body` with standard error sent to a file and returns what it wrote.
template <typename Body> std::string CaptureStderr(Body body)
{
    char name[] = "/tmp/qb-host-stderr-XXXXXX";
    int file = mkstemp(name);
    EXPECT_GE(file, 0);
    fflush(stderr);
    int saved = dup(2);
    dup2(file, 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(name);
    return text.str();
}

// The library's debug output, as --debug writes it.
struct HostPlatformDebug : ::testing::Test
{
    void SetUp() override
    {
        HostLogSetOutput(STDERR_FILENO);
        HostLogEnableDebug(1);
    }
    void TearDown() override
    {
        HostLogFlush();
        HostLogEnableDebug(0);
    }
};

TEST_F(HostPlatformDebug, DebugOutputIsOneLinePerCall)
{
    std::string out = CaptureStderr([] {
        LinuxDebugPrint("Initializing Game...");
        LinuxDebugPrint("two\nlines\r\n");
        LinuxDebugPrintf("COM port read Error!: %d", -5);
        LinuxDebugPrintf("[%s]: %.*s", "Tag", 3, "abcdef");
        std::string longText(10000, 'x');
        LinuxDebugPrintf("%s", longText.c_str());
        LinuxDebugPrint("");
    });
    std::string expected = "Initializing Game...\ntwo lines\nCOM port read Error!: -5\n[Tag]: abc\n" +
                           std::string(10000, 'x') + "\n\n";
    EXPECT_EQ(out, expected);
}

TEST_F(HostPlatformDebug, EachDebugLineIsOneWrite)
{
    // A packet pipe hands one write to each read, so a line written in pieces shows.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_DIRECT | O_NONBLOCK), 0);
    fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);
    fflush(stderr);
    int saved = dup(2);
    dup2(pipeFds[1], 2);
    LinuxDebugPrint("Initializing Game...");
    LinuxDebugPrintf("[%s]: %s", "OpenComPort", "COM1 Opened Successfully");
    dup2(saved, 2);
    close(saved);
    close(pipeFds[1]);
    const char *expected[] = {"Initializing Game...\n", "[OpenComPort]: COM1 Opened Successfully\n"};
    for (const char *line : expected)
    {
        char packet[4096];
        ssize_t got = read(pipeFds[0], packet, sizeof(packet));
        ASSERT_GT(got, 0);
        EXPECT_EQ(std::string(packet, (size_t)got), line);
    }
    close(pipeFds[0]);
}

// Without --debug standard error hears only of problems: a normal start of the library
// says a hundred lines and every received line one more.
TEST(HostPlatform, WithoutDebugOnlyProblemsAreWritten)
{
    HostLogSetOutput(STDERR_FILENO);
    std::string out = CaptureStderr([] {
        LinuxDebugPrint("Initializing Game...");
        LinuxDebugPrintf("COM port read Error!: %d", -1);
        HostPrintf("quillbarn: window title \"%s\"", "Quill Barn");
        HostWarn("quillbarn: cannot write \"%s\": %s", "/x", "Permission denied");
        LinuxDebugPrint("Counter++");
        HostLogFlush();
    });
    EXPECT_EQ(out, "quillbarn: cannot write \"/x\": Permission denied\n");
}

TEST_F(HostPlatformDebug, RepeatedLinesAreFoldedIntoOneWithACount)
{
    std::string out = CaptureStderr([] {
        LinuxDebugPrint("Initializing Game...");
        for (int i = 0; i < 60; i++)
            LinuxDebugPrintf("COM port read Error!: %d", -1);
        LinuxDebugPrint("[OpenComPort]: Closed COM1");
        LinuxDebugPrint("Counter++");
        LinuxDebugPrint("Counter++");
        HostLogFlush();  // at exit: the count is not lost
        LinuxDebugPrint("Counter++");
        HostLogFlush();
    });
    EXPECT_EQ(out,
              "Initializing Game...\n"
              "COM port read Error!: -1\n"
              "COM port read Error!: -1 (repeated 59 times)\n"
              "[OpenComPort]: Closed COM1\n"
              "Counter++\n"
              "Counter++ (repeated 1 times)\n"
              "Counter++\n");
}

TEST(HostPlatform, CurrentTimeIsLocalWithMonthAndDayFromZero)
{
    time_t before = time(nullptr);
    RealTime now = HostCurrentTime();
    time_t after = time(nullptr);
    bool matched = false;
    for (time_t moment : {before, after})
    {
        struct tm local;
        localtime_r(&moment, &local);
        matched |= now.year == local.tm_year + 1900 && now.month == local.tm_mon &&
                   now.day == local.tm_mday - 1 && now.hour == local.tm_hour &&
                   now.minute == local.tm_min && now.second == local.tm_sec;
    }
    EXPECT_TRUE(matched) << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":"
                         << now.minute << ":" << now.second;
    EXPECT_LT(now.millisecond, 1000);
}

TEST(HostPlatform, SecondsSinceStartNeverGoBack)
{
    HostClockInit();
    f64 previous = HostSecondsSinceStart();
    EXPECT_GE(previous, 0.0);
    EXPECT_LT(previous, 1.0);
    for (int i = 0; i < 1000; ++i)
    {
        f64 now = HostSecondsSinceStart();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(HostPlatform, StorageIsReservedWholeAndZeroedWithoutCommittingIt)
{
    const u32 size = 4095u * 1024u * 1024u;  // the largest the u32 size can say in MiB
    u8 *storage = (u8 *)HostReserveStorage(size);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage[0], 0);
    EXPECT_EQ(storage[size - 1], 0);
    storage[0] = 1;
    storage[size / 2] = 2;
    storage[size - 1] = 3;
    EXPECT_EQ(storage[size / 2], 2);
    HostReleaseStorage(storage, size);
}

// SDL's clipboard, where the host's own X clipboard does not run (Wayland, here SDL's
// dummy driver, which keeps the text itself): its text ends at a zero byte, so each zero
// byte becomes a space and every other byte stays; a size of 0 copies nothing.
TEST(HostPlatform, SdlsClipboardGetsEveryByteWithZeroBytesAsSpaces)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string text = std::string("nul\0here\n\0", 11);
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        text += (char)byte;
    std::string expected = text;
    for (char &c : expected)
        c = c ? c : ' ';
    LinuxCopyToClipboard((text + '\0').c_str(), (u32)text.size() + 1);
    char *held = SDL_GetClipboardText();
    EXPECT_EQ(std::string(held), expected);
    SDL_free(held);
    LinuxCopyToClipboard("", 0);
    held = SDL_GetClipboardText();
    EXPECT_EQ(std::string(held), expected);
    SDL_free(held);
    SDL_Quit();
}

}  // namespace
