// host_process.h: runs the real quillbarn host as a child process for the e2e tier.
//
// MakeRunTree copies the built host and a library into a fresh folder (so a test can
// replace the library under the running host without touching the build's tree).
// StartHost runs it with standard output and error on one pipe; WaitForOutput reads
// until a text appears (bounded by a deadline that only guards against a hang), and
// WaitForExit collects the exit status. A child is killed when the test process dies.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct HostProcess
{
    pid_t pid;
    int outputFd;
    std::string output;  // everything read so far
};

// Returns the folder, or "" on failure.
std::string MakeRunTree(const std::string &libraryPath);
void RemoveRunTree(const std::string &folder);
bool CopyFileTo(const std::string &source, const std::string &target);

// In a child just forked from `parent`: runs `executable`, and never returns.
[[noreturn]] void ExecChild(pid_t parent, const std::string &executable,
                            const std::vector<std::string> &args);

// `ownGroup`: in a process group of its own (its pid), which its children join, so that
// a signal can go to all of them as a closing shell sends it.
bool StartHost(HostProcess *process, const std::string &executable,
               const std::vector<std::string> &args, const std::vector<std::string> &unsetEnv = {},
               bool ownGroup = false);
// Reads what is there within `wait` seconds; false at end of output.
bool ReadOutput(HostProcess *process, double wait);
// True once `text` occurs in the output after offset `from`.
bool WaitForOutput(HostProcess *process, const std::string &text, double deadlineSeconds,
                   size_t from = 0);
// The exit status, or -1 when the host had to be killed at the deadline.
int WaitForExit(HostProcess *process, double deadlineSeconds);

// The demo device (tools/demo-device) from the runnable tree, and the pty path it printed.
struct DemoDevice
{
    HostProcess process;
    std::string path;
};

// Starts it with `args` (default --quiet-boot) and reads the path from its first line.
bool StartDemoDevice(DemoDevice *demo, const std::vector<std::string> &args = {"--quiet-boot"});
// Ends it, if it runs; safe to call twice.
void StopDemoDevice(DemoDevice *demo);
