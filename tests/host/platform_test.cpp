// The host's debug output, clocks and permanent storage.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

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

TEST(HostPlatform, DebugOutputIsOneLinePerCall)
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

TEST(HostPlatform, EachDebugLineIsOneWrite)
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

}  // namespace
