/*
 * Runs the host and helper tools as child processes for end-to-end tests. A run tree is a fresh
 * temporary folder holding copies of the host executable and a library. StartHost forks and execs
 * a child whose standard output and error share one pipe, and ReadOutput appends whatever arrives
 * on that pipe to HostProcess::output. WaitForOutput and WaitForExit both loop on ReadOutput
 * against a monotonic deadline. WaitForExit closes the pipe and sets outputFd to -1, which later
 * callers test to see whether a child still needs stopping. The demo device starts the same way,
 * and the first line it prints is taken as its pty path.
 */
#include "host_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

static double Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

bool CopyFileTo(const std::string &source, const std::string &target)
{
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    // The output is truncated first, so a shorter library written over a longer one leaves no
    // trailing bytes.
    out << in.rdbuf();
    return in.good() && out.good();
}

std::string MakeRunTree(const std::string &libraryPath)
{
    char name[] = "/tmp/qb-e2e-XXXXXX";
    // mkdtemp replaces the six X's and creates the folder; on failure the empty string is the "no
    // tree" result callers check.
    if (!mkdtemp(name))
        return "";
    std::string folder = name;
    // A file written through ofstream has no execute bit, so chmod restores it. The library is
    // always stored as Quillbarn.so, whatever the source file is called.
    if (!CopyFileTo(std::string(QB_RUN_DIR) + "/quillbarn", folder + "/quillbarn") ||
        chmod((folder + "/quillbarn").c_str(), 0755) != 0 ||
        !CopyFileTo(libraryPath, folder + "/Quillbarn.so"))
    {
        RemoveRunTree(folder);
        return "";
    }
    return folder;
}

void RemoveRunTree(const std::string &folder)
{
    if (folder.empty())
        return;
    // Removal goes through the shell; a failure is only reported, not returned.
    std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", folder.c_str());
}

void ExecChild(pid_t parent, const std::string &executable, const std::vector<std::string> &args)
{
    // Dies with the test, even when the test itself is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. If the parent died between fork
    // and here, the child has been reparented, so it exits instead of running unwatched.
    if (getppid() != parent)
        _exit(127);
    std::vector<char *> argv;
    argv.push_back((char *)executable.c_str());
    for (const std::string &arg : args)
        argv.push_back((char *)arg.c_str());
    argv.push_back(nullptr);
    // execv returns only on failure, and 127 is then the status the parent sees.
    execv(executable.c_str(), argv.data());
    _exit(127);
}

bool StartHost(HostProcess *process, const std::string &executable,
               const std::vector<std::string> &args, const std::vector<std::string> &unsetEnv,
               bool ownGroup)
{
    process->pid = -1;
    process->outputFd = -1;
    process->output.clear();
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program. The dup2 copies on descriptors 1
    // and 2 do not carry the flag, so only those survive exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    // Taken before fork so the child can compare it with getppid.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
    {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (pid == 0)
    {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        for (const std::string &name : unsetEnv)
            unsetenv(name.c_str());
        if (ownGroup)
            setpgid(0, 0);
        ExecChild(parent, executable, args);
    }
    // The parent must close its write end, or the pipe would never report end of output after the
    // child exits.
    close(pipeFds[1]);
    process->pid = pid;
    process->outputFd = pipeFds[0];
    return true;
}

bool ReadOutput(HostProcess *process, double wait)
{
    struct pollfd poller = {process->outputFd, POLLIN, 0};
    // The timeout is rounded up by one millisecond, so a remaining wait of 0.0004 s becomes 1 ms
    // rather than a zero-length poll. A non-positive wait polls without blocking. A timeout or a
    // poll error counts as "still open".
    int ready = poll(&poller, 1, wait > 0 ? (int)(wait * 1000) + 1 : 0);
    if (ready <= 0)
        return true;
    char buffer[4096];
    ssize_t got = read(process->outputFd, buffer, sizeof(buffer));
    // Zero means every holder of the write end has closed it; a read error is treated the same.
    if (got <= 0)
        return false;
    process->output.append(buffer, (size_t)got);
    return true;
}

bool WaitForOutput(HostProcess *process, const std::string &text, double deadlineSeconds,
                   size_t from)
{
    double end = Now() + deadlineSeconds;
    // Searching from `from` lets a caller skip a match left by an earlier event.
    while (process->output.find(text, from) == std::string::npos)
    {
        double left = end - Now();
        if (left <= 0 || !ReadOutput(process, left))
            return process->output.find(text, from) != std::string::npos;
    }
    return true;
}

int WaitForExit(HostProcess *process, double deadlineSeconds)
{
    double end = Now() + deadlineSeconds;
    // Drains output until the pipe reports its end or the deadline passes; a child that exits
    // closes its end, so this usually ends early.
    while (Now() < end && ReadOutput(process, end - Now()))
    {
    }
    int status = 0;
    pid_t done = waitpid(process->pid, &status, WNOHANG);
    if (done == 0)
    {
        // Output closed but still running, or the deadline passed: give it a moment, then kill.
        double exitEnd = Now() + (Now() < end ? end - Now() : 0.0);
        while ((done = waitpid(process->pid, &status, WNOHANG)) == 0 && Now() < exitEnd)
        {
            struct timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (done == 0)
        {
            // A blocking waitpid after SIGKILL reaps the child, so no zombie is left.
            kill(process->pid, SIGKILL);
            waitpid(process->pid, &status, 0);
            close(process->outputFd);
            process->outputFd = -1;
            return -1;
        }
    }
    close(process->outputFd);
    process->outputFd = -1;
    // A death by signal maps to 128 plus the signal number, as a shell reports it; for example,
    // SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// [SECTION] The demo device

bool StartDemoDevice(DemoDevice *demo, const std::vector<std::string> &args)
{
    std::string executable = std::string(QB_RUN_DIR) + "/demo-device";
    // A missing or non-executable tool fails here, before any fork.
    if (access(executable.c_str(), X_OK) != 0)
        return false;
    if (!StartHost(&demo->process, executable, args))
        return false;
    if (!WaitForOutput(&demo->process, "\n", 60))
        return false;
    demo->path = demo->process.output.substr(0, demo->process.output.find('\n'));
    // Only a first line starting with /dev/ is accepted, so an error message printed first is not
    // taken for a path.
    return demo->path.rfind("/dev/", 0) == 0;
}

void StopDemoDevice(DemoDevice *demo)
{
    // outputFd is -1 after WaitForExit, so a second call sends nothing.
    if (demo->process.pid > 0 && demo->process.outputFd >= 0)
    {
        kill(demo->process.pid, SIGTERM);
        WaitForExit(&demo->process, 60);
    }
}
