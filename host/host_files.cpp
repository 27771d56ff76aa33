#include "host/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_platform.h"

// [SECTION] Folders

static char ResourceRoot[PATH_MAX];
static char SaveDir[PATH_MAX];
static char LastWrittenPath[PATH_MAX];
// Returned for failed reads when even one byte cannot be allocated.
static u8 EmptyContents[1];

static b32 ResolveFolder(const char *path, char *out, const char *what)
{
    char resolved[PATH_MAX];
    struct stat info;
    if (!realpath(path, resolved) || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        HostWarn("quillbarn: the %s \"%s\" is not a folder I can use: %s", what, path,
                   strerror(errno ? errno : ENOTDIR));
        return 0;
    }
    memcpy(out, resolved, strlen(resolved) + 1);
    return 1;
}

// Whether a file can be made in `folder`: tried, since permissions alone do not say it
// (root, read-only file systems, access lists).
static int FolderWriteError(const char *folder)
{
    char probe[PATH_MAX + 64];
    snprintf(probe, sizeof(probe), "%s/.quillbarn-write-test-%d", folder, (int)getpid());
    int fd = open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? 0 : errno;
    close(fd);
    unlink(probe);
    return 0;
}

b32 HostFilesInit(const char *resourceRoot, const char *saveDir, b32 saveDirGiven)
{
    if (!ResolveFolder(resourceRoot, ResourceRoot, "resource folder") ||
        !ResolveFolder(saveDir, SaveDir, "save folder"))
        return 0;
    int error = FolderWriteError(SaveDir);
    if (!error)
        return 1;
    // A folder asked for is refused at once; the working directory only warned about,
    // since a run that never saves does not need it.
    if (saveDirGiven)
    {
        HostWarn("quillbarn: cannot save into the save folder \"%s\": %s (choose another with --save-dir)",
                 SaveDir, strerror(error));
        return 0;
    }
    HostWarn("quillbarn: the current folder \"%s\" cannot be written (%s): saving a selection "
             "will fail; choose a save folder with --save-dir",
             SaveDir, strerror(error));
    return 1;
}

const char *HostResourceRoot(void) { return ResourceRoot; }
const char *HostSaveDir(void) { return SaveDir; }
const char *HostLastWrittenPath(void) { return LastWrittenPath; }

// [SECTION] Reading

static FileResult EmptyFile(void)
{
    FileResult result;
    memset(&result, 0, sizeof(result));
    result.contents = (u8 *)calloc(1, 1);
    if (!result.contents)
        result.contents = EmptyContents;
    result.contents[0] = 0;
    return result;
}

FileResult LinuxReadEntireFile(const char *path)
{
    if (!path || !*path)
        return EmptyFile();
    char full[PATH_MAX];
    int written = path[0] == '/' ? snprintf(full, sizeof(full), "%s", path)
                                 : snprintf(full, sizeof(full), "%s/%s", ResourceRoot, path);
    if (written < 0 || (size_t)written >= sizeof(full))
    {
        HostWarn("quillbarn: cannot read \"%s\": the path is too long", path);
        return EmptyFile();
    }

    // Non-blocking, so a FIFO or a device in place of a file cannot hold the open up;
    // regular files read the same either way.
    int fd = open(full, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        HostWarn("quillbarn: cannot read \"%s\": %s", full, strerror(errno));
        return EmptyFile();
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        HostWarn("quillbarn: cannot read \"%s\": not a regular file", full);
        close(fd);
        return EmptyFile();
    }
    // The size and the zero byte after it must fit the u32 size.
    if ((u64)info.st_size >= 0xFFFFFFFFull)
    {
        HostWarn("quillbarn: cannot read \"%s\": larger than 4 GiB", full);
        close(fd);
        return EmptyFile();
    }

    u32 capacity = (u32)info.st_size;
    u8 *contents = (u8 *)malloc((size_t)capacity + 1);
    if (!contents)
    {
        HostWarn("quillbarn: cannot read \"%s\": out of memory", full);
        close(fd);
        return EmptyFile();
    }
    // A file that shrinks while read gives what is there; one that grows is cut at the
    // size it had when opened.
    u32 size = 0;
    while (size < capacity)
    {
        ssize_t got = read(fd, contents + size, capacity - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            HostWarn("quillbarn: cannot read \"%s\": %s", full, strerror(errno));
            free(contents);
            close(fd);
            return EmptyFile();
        }
        if (got == 0)
            break;
        size += (u32)got;
    }
    close(fd);
    contents[size] = 0;

    FileResult result;
    memset(&result, 0, sizeof(result));
    result.size = size;
    result.contents = contents;
    return result;
}

void LinuxFreeFileMemory(FileResult *file)
{
    if (!file)
        return;
    if (file->contents && file->contents != EmptyContents)
        free(file->contents);
    // A second free of the same record finds nothing to free.
    file->contents = 0;
    file->size = 0;
}

// [SECTION] Writing

// A relative path of plain components: no "..", no empty or "." components.
static b32 StaysInsideSaveDir(const char *path)
{
    if (!path || !*path || path[0] == '/')
        return 0;
    const char *component = path;
    for (;;)
    {
        const char *end = strchr(component, '/');
        size_t length = end ? (size_t)(end - component) : strlen(component);
        if (length == 0 || (length == 1 && component[0] == '.') ||
            (length == 2 && component[0] == '.' && component[1] == '.'))
            return 0;
        if (!end)
            return 1;
        component = end + 1;
    }
}

// The folder part of `path` must resolve (symbolic links included) inside the save folder.
static b32 ParentInsideSaveDir(const char *fullPath)
{
    char parent[PATH_MAX];
    snprintf(parent, sizeof(parent), "%s", fullPath);
    char *slash = strrchr(parent, '/');
    if (!slash)
        return 0;
    *slash = 0;
    char resolved[PATH_MAX];
    if (!realpath(parent, resolved))
        return 0;
    size_t rootLength = strlen(SaveDir);
    return strncmp(resolved, SaveDir, rootLength) == 0 &&
           (resolved[rootLength] == 0 || resolved[rootLength] == '/');
}

// "dir/name.txt" with number 2 becomes "dir/name-2.txt"; a name without an extension
// (or a dot file) gets the number at its end.
static b32 NumberedPath(const char *fullPath, u32 number, char *out, size_t outSize)
{
    if (number == 0)
        return snprintf(out, outSize, "%s", fullPath) < (int)outSize;
    const char *base = strrchr(fullPath, '/');
    base = base ? base + 1 : fullPath;
    const char *dot = strrchr(base, '.');
    if (!dot || dot == base)
        dot = base + strlen(base);
    int written = snprintf(out, outSize, "%.*s-%u%s", (int)(dot - fullPath), fullPath, number, dot);
    return written > 0 && (size_t)written < outSize;
}

static b32 WriteAll(int fd, const u8 *data, u32 size)
{
    u32 done = 0;
    while (done < size)
    {
        ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return 0;
        done += (u32)put;
    }
    return 1;
}

// Moves temp to target only when target does not exist. Returns 0 on success, else errno.
static int RenameNoReplace(const char *temp, const char *target)
{
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: link fails when the target exists, just as well.
    if (link(temp, target) != 0)
        return errno;
    unlink(temp);
    return 0;
}

u32 LinuxWriteEntireFile(const char *path, const void *data, u32 size)
{
    if (!StaysInsideSaveDir(path))
    {
        HostWarn("quillbarn: refusing to write \"%s\": files are saved only inside \"%s\"",
                   path ? path : "", SaveDir);
        return 0;
    }
    if (size && !data)
        return 0;
    char full[PATH_MAX];
    int written = snprintf(full, sizeof(full), "%s/%s", SaveDir, path);
    if (written < 0 || (size_t)written >= sizeof(full) - 16)
    {
        HostWarn("quillbarn: cannot write \"%s\": the path is too long", path);
        return 0;
    }
    if (!ParentInsideSaveDir(full))
    {
        HostWarn("quillbarn: refusing to write \"%s\": its folder is missing or lies outside \"%s\"",
                   path, SaveDir);
        return 0;
    }

    // The temporary file sits beside the target so the rename stays on one file system.
    char temp[PATH_MAX];
    int fd = -1;
    for (u32 attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        char *slash = strrchr(full, '/');
        snprintf(temp, sizeof(temp), "%.*s/.%s.%d-%u.tmp", (int)(slash - full), full, slash + 1,
                 (int)getpid(), attempt);
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        HostWarn("quillbarn: cannot write \"%s\": %s", full, strerror(errno));
        return 0;
    }
    if (!WriteAll(fd, (const u8 *)data, size) || fsync(fd) != 0)
    {
        HostWarn("quillbarn: cannot write \"%s\": %s", full, strerror(errno ? errno : EIO));
        close(fd);
        unlink(temp);
        return 0;
    }
    close(fd);

    char target[PATH_MAX];
    for (u32 number = 0; number < 10000; ++number)
    {
        if (!NumberedPath(full, number, target, sizeof(target)))
            break;
        int failure = RenameNoReplace(temp, target);
        if (failure == EEXIST)
            continue;
        if (failure)
        {
            HostWarn("quillbarn: cannot write \"%s\": %s", target, strerror(failure));
            break;
        }
        snprintf(LastWrittenPath, sizeof(LastWrittenPath), "%s", target);
        if (number)
            HostPrintf("quillbarn: \"%s\" exists; saved %u bytes to \"%s\" instead", full, size,
                       target);
        else
            HostPrintf("quillbarn: saved %u bytes to \"%s\"", size, target);
        return 1;
    }
    unlink(temp);
    HostWarn("quillbarn: cannot write \"%s\": no free name", full);
    return 0;
}
