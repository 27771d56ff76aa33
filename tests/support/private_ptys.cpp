/*
 * Moves the calling process into a mount namespace of its own and mounts a fresh devpts instance
 * over /dev/pts. When a plain unshare is refused, it also enters a new user namespace. It then
 * checks that the first pty opened from the new instance is /dev/pts/0. Each failure returns false
 * with a reason built from errno.
 */
#include "private_ptys.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static bool WriteProcFile(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as a failure, the same as an error.
    bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    return written;
}

static bool Refuse(std::string *why, const std::string &what)
{
    *why = what + ": " + strerror(errno) + "; the test needs ptys of its own";
    return false;
}

// Without root, root in a user namespace of its own, mapped to this user.
static bool EnterUserNamespace(std::string *why)
{
    uid_t uid = geteuid();
    gid_t gid = getegid();
    // Both namespaces are made in one call, so root in the new user namespace owns the new mount
    // namespace and may mount in it.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return Refuse(why, "cannot make a user and mount namespace");
    // setgroups must be denied before an unprivileged process may write gid_map; each map sends
    // root inside the namespace to this one id, for example "0 1000 1".
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return Refuse(why, "cannot map this user into its namespace");
    return true;
}

bool UsePrivatePtys(std::string *why)
{
    // The plain unshare succeeds only with privilege; otherwise the user namespace supplies it.
    if (unshare(CLONE_NEWNS) != 0 && !EnterUserNamespace(why))
        return false;
    // Nothing mounted from here on may reach the namespace this process came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Refuse(why, "cannot make the mounts private");
    if (mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=0620") != 0)
        return Refuse(why, "cannot mount a devpts of its own on /dev/pts");

    // /dev/ptmx opens the instance mounted on /dev/pts beside it (Linux 4.7 on).
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return Refuse(why, "cannot open /dev/ptmx");
    char name[64] = "";
    // A fresh instance hands out number 0 first, so any other name means /dev/ptmx opened a
    // different instance.
    bool first = ptsname_r(master, name, sizeof(name)) == 0 && !strcmp(name, "/dev/pts/0");
    struct stat info;
    bool there = first && stat(name, &info) == 0 && S_ISCHR(info.st_mode);
    close(master);
    if (!there)
    {
        *why = std::string("the first pty of the new devpts is \"") + name +
               "\", not /dev/pts/0; the test needs ptys of its own";
        return false;
    }
    return true;
}
