// demo_device_test.cpp: the demo device, driven through the host's serial layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "host/serial.h"

extern char **environ;

// Monotonic seconds, so the ten-second bounds below are not moved by changes to the wall clock.
static f64 DemoTestNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (f64)now.tv_sec + (f64)now.tv_nsec * 1e-9;
}

struct DemoProcess
{
    pid_t pid;
    int stdinWrite;  // closing it is the device's end of input
    int stdoutRead;
    std::string path;
};

// Runs QB_RUN_DIR/demo-device with its standard input and output on pipes, then reads its first
// line into path. False when a pipe or the spawn fails, the output ends or errs first, the line is
// empty, or ten seconds pass.
static bool StartDemo(DemoProcess *demo, const char *const *extra, int extraCount)
{
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the other pipe ends; it gets only the dup2'd
    // copies. Without it the child would hold the write end of its own input, and closing
    // stdinWrite would never give it end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = std::string(QB_RUN_DIR) + "/demo-device";
    // Room for 16 entries: the program, at most 14 extra arguments and the closing null; with 5
    // extras argc reaches 6 and argv[6] is null.
    const char *argv[16] = {program.c_str()};
    int argc = 1;
    for (int i = 0; i < extraCount && argc < 15; ++i)
        argv[argc++] = extra[i];
    argv[argc] = 0;
    int spawned = posix_spawn(&demo->pid, program.c_str(), &actions, 0, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so stdinWrite is the only writer of the device's input
    // and stdoutRead sees end of file once the device's output closes.
    close(in[0]);
    close(out[1]);
    demo->stdinWrite = in[1];
    demo->stdoutRead = out[0];
    if (spawned != 0)
        return false;

    // The first line is the pty's path.
    f64 end = DemoTestNow() + 10.0;
    // One byte per read, so nothing after the newline is taken; the 100 ms poll lets the loop
    // check its deadline while the device is silent.
    char c;
    while (DemoTestNow() < end)
    {
        struct pollfd wait = {demo->stdoutRead, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0)
            continue;
        if (read(demo->stdoutRead, &c, 1) != 1)
            return false;
        if (c == '\n')
            return !demo->path.empty();
        demo->path += c;
    }
    return false;
}

// Waits for the process to end within a bound; the exit status, or -1.
static int WaitDemo(DemoProcess *demo)
{
    // Polls without blocking and yields between tries; an end by a signal gives -1 like the
    // timeout, after which the child is killed and reaped.
    f64 end = DemoTestNow() + 10.0;
    int status = 0;
    while (DemoTestNow() < end)
    {
        pid_t done = waitpid(demo->pid, &status, WNOHANG);
        if (done == demo->pid)
        {
            close(demo->stdoutRead);
            if (demo->stdinWrite >= 0)
                close(demo->stdinWrite);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        sched_yield();
    }
    kill(demo->pid, SIGKILL);
    waitpid(demo->pid, &status, 0);
    return -1;
}

// Reads through the layer into text until it holds wanted (or the bound runs out).
static bool ReadUntil(ComPort *port, std::string *text, const char *wanted)
{
    // The whole accumulated text is searched each time, so a wanted string split across two reads
    // is still found.
    f64 end = DemoTestNow() + 10.0;
    u8 buffer[4096];
    while (text->find(wanted) == std::string::npos)
    {
        if (DemoTestNow() > end)
            return false;
        i32 got = SerialReadComPort(port, buffer, 4095);
        if (got < 0)
            return false;
        if (got == 0)
            sched_yield();
        else
            text->append((const char *)buffer, (size_t)got);
    }
    return true;
}

static void Send(ComPort *port, const char *text)
{
    SerialWriteComPort(port, (const u8 *)text, (u32)strlen(text));
}

TEST(DemoDevice, BootsLogsAndAnswersItsShellThenEndsWithItsInput)
{
    const char *options[] = {"--rate", "50", "--seed", "7", "--exit-on-stdin-eof"};
    DemoProcess demo;
    ASSERT_TRUE(StartDemo(&demo, options, 5));
    EXPECT_EQ(demo.path.rfind("/dev/pts/", 0), 0u) << demo.path;

    const char *paths[1] = {demo.path.c_str()};
    ASSERT_TRUE(SerialInit(paths, 1));
    ComSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.baudRate = 11;
    settings.dataBits = 8;
    ComPort port = SerialOpenComPort(0, settings);
    ASSERT_EQ(port.isOpen, 1);

    std::string text;
    EXPECT_TRUE(ReadUntil(&port, &text, "*** Booting QuillBoard")) << text;
    EXPECT_TRUE(ReadUntil(&port, &text, "ready; type 'help' for commands")) << text;
    EXPECT_TRUE(ReadUntil(&port, &text, "] <inf> ")) << "periodic lines follow";

    // Typed characters echo; byte 8 erases on the terminal's screen and in the command.
    // One write, so no periodic line can come between the echoes.
    text.clear();
    // The echo shows the correction as "\b \b" (back, blank, back), and the command run is
    // "version".
    Send(&port, "versiom\bn\n");
    EXPECT_TRUE(ReadUntil(&port, &text, "QuillBoard firmware v")) << text;
    EXPECT_NE(text.find("demo> versiom\b \bn\n"), std::string::npos) << text;

    text.clear();
    // A line ended with "\r\n" is taken as a command too, and the reply names it without the
    // carriage return.
    Send(&port, "frobnicate\r\n");
    EXPECT_TRUE(ReadUntil(&port, &text, "frobnicate: command not found")) << text;
    text.clear();
    Send(&port, "help\n");
    EXPECT_TRUE(ReadUntil(&port, &text, "reboot")) << text;

    // End of input for the device, which --exit-on-stdin-eof turns into an exit with status 0; -1
    // keeps WaitDemo from closing it again.
    close(demo.stdinWrite);
    demo.stdinWrite = -1;
    EXPECT_EQ(WaitDemo(&demo), 0);
    SerialShutdown();
}

// SIGTERM, SIGINT, and SIGHUP (the shell closing, as it does to scripts/run's group).
TEST(DemoDevice, EndsCleanlyOnEachSignalThatStopsIt)
{
    // StartDemo returns only after the path line, so each signal reaches a device that has
    // started. Status 0 means the device ended by itself, since an end by the signal makes
    // WaitDemo return -1.
    const char *options[] = {"--quiet-boot"};
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        DemoProcess demo;
        ASSERT_TRUE(StartDemo(&demo, options, 1));
        kill(demo.pid, signal);
        EXPECT_EQ(WaitDemo(&demo), 0) << strsignal(signal);
    }
}
