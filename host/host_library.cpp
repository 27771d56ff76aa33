/*
 * Checks, copies and loads an application shared library, and watches its file for changes.
 * InspectLibraryFile reads the ELF header, program headers and section headers with pread. It
 * refuses anything but a whole 64-bit little-endian shared object for this machine, and takes the
 * state layout signature from a PT_NOTE segment. LoadLibraryCopy copies the source under a new
 * name into a per-process temporary folder, inspects that copy and, on a reload, compares its
 * layout with the running library's. It then dlopens the copy and resolves the six App_ entry
 * points and the version, and every failure after the copy exists goes through UnloadAppLibrary,
 * which deletes it. LibraryWatch keeps the signature last loaded and last seen: LibraryWatchPoll
 * says when a changed file has been still long enough to try, LibraryWatchAccept records it as
 * loaded, and LibraryWatchFailed decides whether to give up on that version.
 */
#include "host/host_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// [SECTION] Reading the file

#if defined(__x86_64__)
#define HostElfMachine EM_X86_64
#elif defined(__aarch64__)
#define HostElfMachine EM_AARCH64
#else
#error "name this machine's ELF e_machine"
#endif

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes, without overflow.
static b32 InsideFile(u64 offset, u64 size, u64 fileSize)
{
    // Compares size with what remains after offset instead of adding offset + size, so nothing
    // wraps: offset 10, size 2^64-5 and fileSize 100 give 2^64-5 <= 90, false, where the sum would
    // have wrapped to 5.
    return offset <= fileSize && size <= fileSize - offset;
}

// pread may return fewer bytes than asked, so this loops and retries on EINTR. An error, or end of
// file (got 0) before size bytes arrive, fails the read, so a short file is never taken as whole;
// size 0 succeeds at once.
static b32 ReadAt(int fd, void *out, u64 size, u64 offset)
{
    u8 *at = (u8 *)out;
    while (size)
    {
        ssize_t got = pread(fd, at, size, (off_t)offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        at += got;
        size -= (u64)got;
        offset += (u64)got;
    }
    return 1;
}

// Looks for the layout note in one PT_NOTE segment's bytes; notes there are padded to
// the segment's alignment (4, or 8 for some GNU notes).
static b32 FindLayoutNote(const u8 *notes, u64 size, u64 align, StateLayoutSignature *layout)
{
    // Any alignment but 8 is treated as 4, so 0 or 1 still steps in 4-byte units.
    align = align == 8 ? 8 : 4;
    const u32 ownerSize = sizeof(StateLayoutNoteOwner);
    u64 at = 0;
    // Each note starts with a 12-byte header of name size, descriptor size and type; the search
    // stops when fewer than 12 bytes remain.
    while (at + 12 <= size)
    {
        u32 header[3];
        memcpy(header, notes + at, sizeof(header));
        u64 nameAt = at + 12;
        // Name and descriptor each start on a multiple of align: with align 4 and a name size of
        // 5, the name takes (5 + 3) & ~3 = 8 bytes, so descAt is at + 20.
        u64 descAt = nameAt + (((u64)header[0] + align - 1) & ~(align - 1));
        u64 end = descAt + (((u64)header[1] + align - 1) & ~(align - 1));
        // A descriptor running past the segment ends the search as not found instead of reading
        // beyond the buffer.
        if (descAt > size || (u64)header[1] > size - descAt)
            return 0;
        // A match needs a name of exactly sizeof(StateLayoutNoteOwner) bytes that equal it, the
        // note type, and a descriptor the exact size of the signature.
        if (header[0] == ownerSize && header[2] == StateLayoutNoteType &&
            header[1] == sizeof(StateLayoutSignature) &&
            memcmp(notes + nameAt, StateLayoutNoteOwner, ownerSize) == 0)
        {
            memcpy(layout, notes + descAt, sizeof(*layout));
            return 1;
        }
        at = end;
    }
    return 0;
}

// Names the segment or section that ends past the file; needs is its end offset, larger than
// fileSize.
static void SayCutShort(char *error, u32 errorSize, u64 fileSize, const char *part, u32 index,
                        u64 needs)
{
    snprintf(error, errorSize,
             "cannot load it: it is cut short (%llu bytes; %s %u needs %llu; still being written?)",
             (unsigned long long)fileSize, part, index, (unsigned long long)needs);
}

// Zeroes layout first so a failure leaves no stale signature. Returns 1 only for a whole ELF64
// shared library for this machine that carries the layout note; otherwise it writes one reason
// into error.
b32 InspectLibraryFile(const char *path, StateLayoutSignature *layout, char *error, u32 errorSize)
{
    memset(layout, 0, sizeof(*layout));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        snprintf(error, errorSize, "cannot open %s: %s", path, strerror(errno));
        return 0;
    }
    struct stat info;
    Elf64_Ehdr header;
    b32 ok = 0;
    u64 fileSize = 0;
    Elf64_Phdr *segments = 0;
    Elf64_Shdr *sections = 0;
    u8 *notes = 0;
    b32 noted = 0;
    // Each check either passes or says why, for the one exit below.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        snprintf(error, errorSize, "cannot load it: not a regular file");
    else if ((fileSize = (u64)info.st_size) < sizeof(header) ||
             !ReadAt(fd, &header, sizeof(header), 0) ||
             memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        snprintf(error, errorSize, "cannot load it: not an ELF file (%llu bytes)",
                 (unsigned long long)fileSize);
    else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
             header.e_type != ET_DYN || header.e_machine != HostElfMachine)
        snprintf(error, errorSize, "cannot load it: not a shared library for this machine");
    else if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
             (header.e_shnum && header.e_shentsize != sizeof(Elf64_Shdr)))
        snprintf(error, errorSize, "cannot load it: its ELF header is damaged");
    else if (!InsideFile(header.e_phoff, (u64)header.e_phnum * sizeof(Elf64_Phdr), fileSize) ||
             !InsideFile(header.e_shoff, (u64)header.e_shnum * sizeof(Elf64_Shdr), fileSize))
        snprintf(error, errorSize,
                 "cannot load it: it is cut short (%llu bytes; its headers reach past the end; "
                 "still being written?)",
                 (unsigned long long)fileSize);
    else
    {
        segments = (Elf64_Phdr *)calloc(header.e_phnum, sizeof(Elf64_Phdr));
        // One spare entry keeps calloc from being asked for zero elements when e_shnum is 0;
        // reading zero section bytes then succeeds at once.
        sections = (Elf64_Shdr *)calloc(header.e_shnum + 1, sizeof(Elf64_Shdr));
        if (!segments || !sections ||
            !ReadAt(fd, segments, (u64)header.e_phnum * sizeof(Elf64_Phdr), header.e_phoff) ||
            !ReadAt(fd, sections, (u64)header.e_shnum * sizeof(Elf64_Shdr), header.e_shoff))
            snprintf(error, errorSize, "cannot load it: cannot read its headers");
        else
            ok = 1;
    }
    // Every segment must lie inside the file. The search tries each PT_NOTE segment of at most 64
    // KiB until one holds the signature, then skips the rest.
    for (u32 i = 0; ok && i < header.e_phnum; i++)
    {
        const Elf64_Phdr *segment = &segments[i];
        if (!InsideFile(segment->p_offset, segment->p_filesz, fileSize))
        {
            SayCutShort(error, errorSize, fileSize, "segment", i, segment->p_offset + segment->p_filesz);
            ok = 0;
        }
        else if (segment->p_type == PT_NOTE && !noted && segment->p_filesz <= (1u << 16))
        {
            // One buffer is reused across PT_NOTE segments, and + 1 keeps the request nonzero for
            // an empty segment. A failed allocation or read only leaves this segment unsearched.
            notes = (u8 *)realloc(notes, segment->p_filesz + 1);
            if (notes && ReadAt(fd, notes, segment->p_filesz, segment->p_offset))
                noted = FindLayoutNote(notes, segment->p_filesz, segment->p_align, layout);
        }
    }
    // SHT_NOBITS sections take no file bytes, so only the other sections must end inside the file.
    for (u32 i = 0; ok && i < header.e_shnum; i++)
    {
        const Elf64_Shdr *section = &sections[i];
        if (section->sh_type != SHT_NOBITS && !InsideFile(section->sh_offset, section->sh_size, fileSize))
        {
            SayCutShort(error, errorSize, fileSize, "section", i, section->sh_offset + section->sh_size);
            ok = 0;
        }
    }
    // A whole, valid library without the note is still refused, because nothing then ties its
    // state layout to the running one.
    if (ok && !noted)
    {
        snprintf(error, errorSize,
                 "it carries no state layout signature (an ELF note of owner \"%s\"), so nothing "
                 "says it can read the state",
                 StateLayoutNoteOwner);
        ok = 0;
    }
    // All paths meet here, and free of a null pointer does nothing, so a failure before an
    // allocation needs no path of its own.
    free(notes);
    free(sections);
    free(segments);
    close(fd);
    return ok;
}

// [SECTION] Loading

static char CopyFolder[PATH_MAX];
// Counts the copies this process makes, so each load gets a new name (Quillbarn-1.so,
// Quillbarn-2.so, ...) that O_EXCL in CopyFile does not meet from earlier in the run.
static u32 CopySerial;

// Makes the folder once per process and reuses it. A failure clears the name, so a later call
// tries again.
b32 LibraryMakeCopyFolder(char *error, u32 errorSize)
{
    if (CopyFolder[0])
        return 1;
    const char *base = getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    // The pid keeps the folders of separate runs apart; mkdtemp replaces the six X's in place and
    // creates the folder with owner-only access.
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
    // The size and modification time taken before and after the copy catch a writer still changing
    // the file.
    fstat(in, &before);
    // O_EXCL refuses a target that already exists instead of writing into it.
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
        // write may take fewer bytes than given, so this writes until the whole read is out; a
        // write error leaves both loops through ok.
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
    // close can report a delayed write error, so it fails the copy too, unless an earlier error is
    // already reported.
    if (close(out) != 0 && ok)
    {
        snprintf(error, errorSize, "cannot write %s: %s", target, strerror(errno));
        ok = 0;
    }
    // A size or nanosecond modification time that moved during the copy means the bytes may mix
    // two versions.
    if (ok && (before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
               before.st_mtim.tv_nsec != after.st_mtim.tv_nsec))
    {
        snprintf(error, errorSize, "%s changed while it was copied", source);
        ok = 0;
    }
    // A failed copy deletes its partial file, so only whole copies stay in the folder.
    if (!ok)
        unlink(target);
    return ok;
}

// Size and both hash halves must all match; an equal size alone is not an equal layout.
static b32 SameLayout(const StateLayoutSignature *a, const StateLayoutSignature *b)
{
    return a->stateSize == b->stateSize && a->hashLow == b->hashLow && a->hashHigh == b->hashHigh;
}

// The copy is what gets loaded, so the copy is what gets checked: nothing changes it.
static b32 LoadLibraryCopy(AppLibrary *library, const char *sourcePath,
                           const StateLayoutSignature *required, char *error, u32 errorSize)
{
    // Zeroing first means UnloadAppLibrary below only undoes what this call set up: an empty
    // copyPath and a null handle are skipped.
    memset(library, 0, sizeof(*library));
    if (!LibraryMakeCopyFolder(error, errorSize))
        return 0;
    snprintf(library->copyPath, sizeof(library->copyPath), "%s/Quillbarn-%u.so", CopyFolder,
             ++CopySerial);
    if (!CopyFile(sourcePath, library->copyPath, error, errorSize))
    {
        // CopyFile has already removed any partial target, so there is nothing for
        // UnloadAppLibrary to delete.
        library->copyPath[0] = 0;
        return 0;
    }
    if (!InspectLibraryFile(library->copyPath, &library->layout, error, errorSize))
    {
        UnloadAppLibrary(library);
        return 0;
    }
    // required is null on the first load, so any layout passes then; a reload must match the
    // running library exactly.
    if (required && !SameLayout(required, &library->layout))
    {
        snprintf(error, errorSize,
                 "it lays out the state differently (%u bytes, layout %08x%08x; the running "
                 "library: %u bytes, layout %08x%08x) and would misread what this run keeps; "
                 "restart quillbarn to run it",
                 library->layout.stateSize, library->layout.hashHigh, library->layout.hashLow,
                 required->stateSize, required->hashHigh, required->hashLow);
        UnloadAppLibrary(library);
        return 0;
    }

    // RTLD_NOW binds every symbol now, so an unresolved one fails here instead of in a later call;
    // RTLD_LOCAL keeps this copy's symbols out of lookups made for other libraries.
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
    // Reports the first missing entry point in this order; all six must resolve or the copy is
    // unloaded.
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
    // Only the major number must equal the host's; any minor or patch number is accepted.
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

b32 LoadAppLibrary(AppLibrary *library, const char *sourcePath, char *error, u32 errorSize)
{
    return LoadLibraryCopy(library, sourcePath, 0, error, errorSize);
}

b32 LoadRebuiltAppLibrary(AppLibrary *library, const char *sourcePath, const AppLibrary *running,
                          char *error, u32 errorSize)
{
    // running must already be loaded: its layout is the one the new copy has to match.
    return LoadLibraryCopy(library, sourcePath, &running->layout, error, errorSize);
}

// Closes the handle before deleting the copy. Each step checks its own field and everything is
// zeroed afterwards, so a partly set up or already unloaded library passes through.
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
    // rmdir removes only an empty folder, so it is gone only once every copy has been unloaded.
    if (CopyFolder[0])
        rmdir(CopyFolder);
    CopyFolder[0] = 0;
}

// [SECTION] Watching

b32 FileSignatureOf(const char *path, FileSignature *signature)
{
    // Zeroed first, so a missing file gives an all-zero signature, which LibraryWatchPoll stores
    // as seen while the file is gone.
    memset(signature, 0, sizeof(*signature));
    struct stat info;
    if (stat(path, &info) != 0)
        return 0;
    signature->device = info.st_dev;
    signature->inode = info.st_ino;
    signature->size = info.st_size;
    signature->modifiedNanoseconds = (i64)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    // The status change time also moves on metadata changes such as chmod, which size and
    // modification time may not show.
    signature->changedNanoseconds = (i64)info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    return 1;
}

b32 SameFileSignature(const FileSignature *a, const FileSignature *b)
{
    // Device and inode tell apart a new file renamed over the old one, even at the same size and
    // times.
    return a->device == b->device && a->inode == b->inode && a->size == b->size &&
           a->modifiedNanoseconds == b->modifiedNanoseconds &&
           a->changedNanoseconds == b->changedNanoseconds;
}

void LibraryWatchInit(LibraryWatch *watch, const char *path, f64 now)
{
    memset(watch, 0, sizeof(*watch));
    snprintf(watch->path, sizeof(watch->path), "%s", path);
    // Splits at the last slash: "build/app.so" gives name "app.so" and folder "build", "app.so"
    // gives folder ".", and "/app.so" gives an empty folder, which becomes "/".
    const char *slash = strrchr(watch->path, '/');
    const char *name = slash ? slash + 1 : watch->path;
    // A name longer than the name buffer is cut to fit.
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

    // loaded and seen start equal to the file as it is now, so an unchanged file reports nothing;
    // a missing file gives both all zeros.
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
                                               IN_ATTRIB | IN_DELETE | IN_MOVED_FROM);
        // Without a folder watch inotifyFd becomes -1, which makes LibraryWatchPoll poll instead.
        if (watch->watchFd < 0)
        {
            close(watch->inotifyFd);
            watch->inotifyFd = -1;
        }
    }
}

// Made by open (a regular file; a symlink or a folder has no writer to wait for).
static b32 MadeForWriting(const char *path)
{
    struct stat info;
    // lstat, not stat, so a symlink to a regular file does not count as made for writing.
    return lstat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Drains inotify; returns 1 when an event named the watched file. Follows whether a writer
// holds the file: from its making or a write until a writer closes it; a file renamed in
// is whole, and one renamed away or deleted has no writer of this name any more.
static b32 DrainEvents(LibraryWatch *watch)
{
    b32 named = 0;
    alignas(struct inotify_event) char buffer[8192];
    for (;;)
    {
        ssize_t got = read(watch->inotifyFd, buffer, sizeof(buffer));
        // The descriptor is nonblocking, so read fails once nothing is queued, which ends the
        // drain.
        if (got <= 0)
            break;
        // One read can hold several events, each a fixed header followed by len name bytes; at
        // steps over both.
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= got;)
        {
            const struct inotify_event *event = (const struct inotify_event *)(buffer + at);
            if (event->len && !strcmp(event->name, watch->name))
            {
                named = 1;
                // Checked in this order, so an event that carries IN_MODIFY together with
                // IN_CLOSE_WRITE leaves writing at 0.
                if (event->mask & IN_CREATE)
                    watch->writing = MadeForWriting(watch->path);
                if (event->mask & IN_MODIFY)
                    watch->writing = 1;
                if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE))
                    watch->writing = 0;
            }
            // Events were lost: nothing is known about a writer.
            if (event->mask & IN_Q_OVERFLOW)
            {
                named = 1;
                watch->writing = 0;
            }
            at += (ssize_t)sizeof(struct inotify_event) + event->len;
        }
    }
    return named;
}

// The file changed: it is tried afresh once it settles.
static void SeenChanging(LibraryWatch *watch, f64 now)
{
    watch->changed = 1;
    // The new version gets the short settle wait again before its first try.
    watch->triedQuietly = 0;
    watch->lastActivity = now;
}

// Returns 1 when the file exists, differs from the loaded signature, and has stayed unchanged for
// LibrarySettleSeconds on a first try. After a quiet failure it also needs no writer and
// LibraryRefuseSeconds of stillness. It must be called repeatedly: each call either refreshes seen
// or measures how long the file has been still.
b32 LibraryWatchPoll(LibraryWatch *watch, f64 now)
{
    if (watch->inotifyFd >= 0)
    {
        if (DrainEvents(watch))
            SeenChanging(watch, now);
        // With inotify, the file is stat'ed only after an event has marked it changed; until then
        // a poll is one nonblocking read.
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
    // A signature that differs from the last one seen means the file is still moving, and the wait
    // restarts from now; when polling, this is also how a change is first noticed.
    if (!SameFileSignature(&current, &watch->seen))
    {
        watch->seen = current;
        SeenChanging(watch, now);
        return 0;
    }
    // A file that is back to exactly what was loaded clears changed without a reload.
    if (!watch->changed || SameFileSignature(&current, &watch->loaded))
    {
        watch->changed = 0;
        return 0;
    }
    // With the last activity at 10.0 and now at 10.3, still is 0.3 seconds, compared below with
    // the settle or refuse limit.
    f64 still = now - watch->lastActivity;
    if (!watch->triedQuietly)
        return still >= LibrarySettleSeconds;
    return !watch->writing && still >= LibraryRefuseSeconds;
}

// Polls stay quiet from here until the file differs from the version just recorded as loaded.
void LibraryWatchAccept(LibraryWatch *watch)
{
    watch->loaded = watch->seen;
    watch->changed = 0;
    watch->triedQuietly = 0;
}

// A failed version that has been still with no writer for LibraryRefuseSeconds is recorded as
// loaded, so it is not tried again until it changes, and 1 is returned. Otherwise it is marked as
// tried quietly, and LibraryWatchPoll waits for the longer limit.
b32 LibraryWatchFailed(LibraryWatch *watch, f64 now)
{
    if (!watch->writing && now - watch->lastActivity >= LibraryRefuseSeconds)
    {
        LibraryWatchAccept(watch);
        return 1;
    }
    watch->triedQuietly = 1;
    return 0;
}

void LibraryWatchClose(LibraryWatch *watch)
{
    if (watch->inotifyFd >= 0)
        close(watch->inotifyFd);
    // Closing the inotify descriptor also ends its folder watch; -1 makes a second close do
    // nothing.
    watch->inotifyFd = -1;
}
