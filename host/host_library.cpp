#include "host/host_library.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// [SECTION] Loading

static char CopyFolder[PATH_MAX];
static u32 CopySerial;

b32 LibraryMakeCopyFolder(char *error, u32 errorSize)
{
    if (CopyFolder[0])
        return 1;
    const char *base = getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    snprintf(CopyFolder, sizeof(CopyFolder), "%s/quillbarn-%d-XXXXXX", base, (int)getpid());
    if (!mkdtemp(CopyFolder))
    {
        snprintf(error, errorSize, "cannot make a temporary folder in %s: %s", base, strerror(errno));
        CopyFolder[0] = 0;
        return 0;
    }
    return 1;
}

// Copies the whole file; fails when it changes while copied (a build still writing it).
static b32 CopyFile(const char *source, const char *target, char *error, u32 errorSize)
{
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        snprintf(error, errorSize, "cannot open %s: %s", source, strerror(errno));
        return 0;
    }
    struct stat before;
    fstat(in, &before);
    int out = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (out < 0)
    {
        snprintf(error, errorSize, "cannot create %s: %s", target, strerror(errno));
        close(in);
        return 0;
    }
    char buffer[1 << 16];
    b32 ok = 1;
    for (;;)
    {
        ssize_t got = read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            snprintf(error, errorSize, "cannot read %s: %s", source, strerror(errno));
            ok = 0;
            break;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;)
        {
            ssize_t put = write(out, buffer + done, (size_t)(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                snprintf(error, errorSize, "cannot write %s: %s", target, strerror(errno));
                ok = 0;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    struct stat after;
    fstat(in, &after);
    close(in);
    if (close(out) != 0 && ok)
    {
        snprintf(error, errorSize, "cannot write %s: %s", target, strerror(errno));
        ok = 0;
    }
    if (ok && (before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
               before.st_mtim.tv_nsec != after.st_mtim.tv_nsec))
    {
        snprintf(error, errorSize, "%s changed while it was copied", source);
        ok = 0;
    }
    if (!ok)
        unlink(target);
    return ok;
}

b32 LoadAppLibrary(AppLibrary *library, const char *sourcePath, char *error, u32 errorSize)
{
    memset(library, 0, sizeof(*library));
    if (!LibraryMakeCopyFolder(error, errorSize))
        return 0;
    snprintf(library->copyPath, sizeof(library->copyPath), "%s/Quillbarn-%u.so", CopyFolder,
             ++CopySerial);
    if (!CopyFile(sourcePath, library->copyPath, error, errorSize))
    {
        library->copyPath[0] = 0;
        return 0;
    }

    library->handle = dlopen(library->copyPath, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle)
    {
        const char *reason = dlerror();
        snprintf(error, errorSize, "cannot load it: %s", reason ? reason : "unknown reason");
        UnloadAppLibrary(library);
        return 0;
    }
    library->GetVersion = (AppGetVersionFunction *)dlsym(library->handle, "App_GetVersion");
    library->Initialize = (AppInitializeFunction *)dlsym(library->handle, "App_Initialize");
    library->Reloaded = (AppReloadedFunction *)dlsym(library->handle, "App_Reloaded");
    library->Update = (AppUpdateFunction *)dlsym(library->handle, "App_Update");
    library->GetSoundSamples =
        (AppGetSoundSamplesFunction *)dlsym(library->handle, "App_GetSoundSamples");
    library->Closing = (AppClosingFunction *)dlsym(library->handle, "App_Closing");
    const char *missing = !library->GetVersion        ? "App_GetVersion"
                          : !library->Initialize      ? "App_Initialize"
                          : !library->Reloaded        ? "App_Reloaded"
                          : !library->Update          ? "App_Update"
                          : !library->GetSoundSamples ? "App_GetSoundSamples"
                          : !library->Closing         ? "App_Closing"
                                                      : 0;
    if (missing)
    {
        snprintf(error, errorSize, "it does not export %s", missing);
        UnloadAppLibrary(library);
        return 0;
    }
    u8 flag = 1;
    library->version = library->GetVersion(&flag);
    if (library->version.major != AppVersionMajor)
    {
        snprintf(error, errorSize, "it has version %u.%u.%u, and this host runs major version %u",
                 library->version.major, library->version.minor, library->version.patch,
                 (u32)AppVersionMajor);
        UnloadAppLibrary(library);
        return 0;
    }
    return 1;
}

void UnloadAppLibrary(AppLibrary *library)
{
    if (library->handle)
        dlclose(library->handle);
    if (library->copyPath[0])
        unlink(library->copyPath);
    memset(library, 0, sizeof(*library));
}

void LibraryCleanup(void)
{
    if (CopyFolder[0])
        rmdir(CopyFolder);
    CopyFolder[0] = 0;
}

// [SECTION] Watching

b32 FileSignatureOf(const char *path, FileSignature *signature)
{
    memset(signature, 0, sizeof(*signature));
    struct stat info;
    if (stat(path, &info) != 0)
        return 0;
    signature->device = info.st_dev;
    signature->inode = info.st_ino;
    signature->size = info.st_size;
    signature->modifiedNanoseconds = (i64)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    signature->changedNanoseconds = (i64)info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    return 1;
}

b32 SameFileSignature(const FileSignature *a, const FileSignature *b)
{
    return a->device == b->device && a->inode == b->inode && a->size == b->size &&
           a->modifiedNanoseconds == b->modifiedNanoseconds &&
           a->changedNanoseconds == b->changedNanoseconds;
}

void LibraryWatchInit(LibraryWatch *watch, const char *path, f64 now)
{
    memset(watch, 0, sizeof(*watch));
    snprintf(watch->path, sizeof(watch->path), "%s", path);
    const char *slash = strrchr(watch->path, '/');
    const char *name = slash ? slash + 1 : watch->path;
    size_t nameLength = strnlen(name, sizeof(watch->name) - 1);
    memcpy(watch->name, name, nameLength);
    watch->name[nameLength] = 0;
    char folder[sizeof(watch->path)];
    if (slash)
        snprintf(folder, sizeof(folder), "%.*s", (int)(slash - watch->path), watch->path);
    else
        snprintf(folder, sizeof(folder), ".");
    if (!folder[0])
        snprintf(folder, sizeof(folder), "/");

    FileSignatureOf(watch->path, &watch->loaded);
    watch->seen = watch->loaded;
    watch->lastPoll = now;
    // The folder, not the file: builds replace the file with a new one.
    watch->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watch->watchFd = -1;
    if (watch->inotifyFd >= 0)
    {
        watch->watchFd = inotify_add_watch(watch->inotifyFd, folder,
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY |
                                               IN_ATTRIB);
        if (watch->watchFd < 0)
        {
            close(watch->inotifyFd);
            watch->inotifyFd = -1;
        }
    }
}

// Drains inotify; returns 1 when an event named the watched file.
static b32 DrainEvents(LibraryWatch *watch)
{
    b32 named = 0;
    alignas(struct inotify_event) char buffer[8192];
    for (;;)
    {
        ssize_t got = read(watch->inotifyFd, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= got;)
        {
            const struct inotify_event *event = (const struct inotify_event *)(buffer + at);
            if (event->len && !strcmp(event->name, watch->name))
                named = 1;
            if (event->mask & IN_Q_OVERFLOW)
                named = 1;
            at += (ssize_t)sizeof(struct inotify_event) + event->len;
        }
    }
    return named;
}

b32 LibraryWatchPoll(LibraryWatch *watch, f64 now)
{
    if (watch->inotifyFd >= 0)
    {
        if (DrainEvents(watch))
        {
            watch->changed = 1;
            watch->lastActivity = now;
        }
        if (!watch->changed)
            return 0;
    }
    else
    {
        // Without inotify, look a few times a second.
        if (!watch->changed && now - watch->lastPoll < 0.25)
            return 0;
        watch->lastPoll = now;
    }

    FileSignature current;
    if (!FileSignatureOf(watch->path, &current))
    {
        // Gone for now (a build between unlink and create); wait for it.
        watch->seen = current;
        watch->lastActivity = now;
        return 0;
    }
    if (!SameFileSignature(&current, &watch->seen))
    {
        watch->seen = current;
        watch->lastActivity = now;
        watch->changed = 1;
        return 0;
    }
    if (!watch->changed || SameFileSignature(&current, &watch->loaded))
    {
        watch->changed = 0;
        return 0;
    }
    return now - watch->lastActivity >= LibrarySettleSeconds;
}

void LibraryWatchAccept(LibraryWatch *watch)
{
    watch->loaded = watch->seen;
    watch->changed = 0;
}

void LibraryWatchClose(LibraryWatch *watch)
{
    if (watch->inotifyFd >= 0)
        close(watch->inotifyFd);
    watch->inotifyFd = -1;
}
