/*
 * Starts a private Xvfb, runs X command-line tools against it with their output captured, and
 * loads reference pictures. StartXServer leaves in `display` the name that RunTool then puts in
 * each tool's DISPLAY. stb_image is compiled into this file with static linkage, so its unused
 * functions are not warned about.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

static double Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// [SECTION] The server

bool StartXServer(XServer *server, int width, int height, double deadlineSeconds)
{
    // Cleared first, so any failure leaves the display empty.
    server->display.clear();
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd 1 writes the display number to the output pipe once clients may connect.
    if (!StartHost(&server->process, "/usr/bin/Xvfb",
                   {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                   {"LD_PRELOAD"}))
        return false;
    double end = Now() + deadlineSeconds;
    while (Now() < end)
    {
        const std::string &out = server->process.output;
        // Every pass rescans all complete lines from the start, since the output only grows; a
        // line of digits alone such as "99" gives ":99".
        for (size_t start = 0, stop; (stop = out.find('\n', start)) != std::string::npos; start = stop + 1)
        {
            std::string line = out.substr(start, stop - start);
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            {
                server->display = ":" + line;
                return true;
            }
        }
        // Waits for more output for at most the time left; a false from ReadOutput ends the wait
        // unsuccessfully.
        if (!ReadOutput(&server->process, end - Now()))
            break;
    }
    return false;
}

void StopXServer(XServer *server)
{
    if (server->process.pid > 0 && server->process.outputFd >= 0)
    {
        kill(server->process.pid, SIGTERM);
        WaitForExit(&server->process, 30);
    }
}

// [SECTION] Tools

ToolResult RunTool(const std::string &display, const std::string &tool,
                   const std::vector<std::string> &args, double deadlineSeconds)
{
    // Status stays -1 unless the tool closed both pipes in time and exited normally.
    ToolResult result = {-1, "", ""};
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0)
    {
        close(out[0]);
        close(out[1]);
        return result;
    }
    std::string executable = "/usr/bin/" + tool;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], 1);
        dup2(err[1], 2);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, 0);
        // The tool runs without any LD_PRELOAD the test process carries, and on the given display.
        unsetenv("LD_PRELOAD");
        setenv("DISPLAY", display.c_str(), 1);
        ExecChild(parent, executable, args);
    }
    // The parent keeps no write ends, so a read sees end of file once the tool and its children
    // close theirs.
    close(out[1]);
    close(err[1]);
    if (pid < 0)
    {
        close(out[0]);
        close(err[0]);
        return result;
    }

    double end = Now() + deadlineSeconds;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *texts[2] = {&result.output, &result.errors};
    // Counts the pipes not yet at their end; both must close before the deadline.
    int open = 2;
    while (open > 0 && Now() < end)
    {
        // The added millisecond keeps a remainder under 1 ms from becoming a zero timeout; a
        // timeout or error returns to the deadline check.
        if (poll(fds, 2, (int)((end - Now()) * 1000) + 1) <= 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[64 << 10];  // xclip may hand over 100 MiB
            ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
            if (got > 0)
                texts[i]->append(buffer, (size_t)got);
            else
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (struct pollfd &fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    int status = 0;
    // Killed when the deadline passed with a pipe still open; waitpid reaps it either way.
    if (open > 0)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (open == 0 && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// [SECTION] Pictures

bool LoadPicture(const std::string &path, Picture *picture)
{
    int width = 0, height = 0, channels = 0;
    // Always asks for four channels, so `pixels` holds 8-bit RGBA, width*height*4 bytes, whatever
    // the file stores.
    unsigned char *pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels)
        return false;
    picture->width = width;
    picture->height = height;
    picture->pixels.assign(pixels, pixels + (size_t)width * (size_t)height * 4);
    stbi_image_free(pixels);
    return true;
}
