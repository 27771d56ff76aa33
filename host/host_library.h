// host_library.h: loads Quillbarn.so and reloads it when it is rebuilt.
//
// Each load copies the library under a fresh name into a private temporary folder and
// loads the copy, so dlopen maps a new image and the build can overwrite the original
// at any time. LibraryWatch notices changes (inotify, or stat polling without it) and
// says when the new file has settled; the caller then loads it, calls App_Reloaded and
// unloads the old copy. Reloads are never detected by comparing function addresses.
//
// Before a copy is loaded it is read as a file, without running any of it: it must be a
// whole ELF library (its headers, every segment and every section inside the file; a file
// cut short would be mapped and die with a bus error at its first call) and carry the
// state layout signature note. A rebuilt library whose layout differs from the running
// one's is refused before it is loaded: it would misread the state the run keeps.
#pragma once

#include <sys/types.h>

#include "app/app_interface.h"

struct AppLibrary
{
    void *handle;
    char copyPath[4096 + 64];
    Version version;
    StateLayoutSignature layout;  // from the file's note
    AppGetVersionFunction *GetVersion;
    AppInitializeFunction *Initialize;
    AppReloadedFunction *Reloaded;
    AppUpdateFunction *Update;
    AppGetSoundSamplesFunction *GetSoundSamples;
    AppClosingFunction *Closing;
};

// The folder copies go to; made on first use, removed by LibraryCleanup.
b32 LibraryMakeCopyFolder(char *error, u32 errorSize);
// Loads a copy of `sourcePath`, resolves the six exports and checks the major version.
// On failure nothing stays loaded and `error` says why.
b32 LoadAppLibrary(AppLibrary *library, const char *sourcePath, char *error, u32 errorSize);
// The same for a library to take over from `running`: refused, with "restart" in the
// reason, when its state layout differs.
b32 LoadRebuiltAppLibrary(AppLibrary *library, const char *sourcePath, const AppLibrary *running,
                          char *error, u32 errorSize);

// Reads the ELF file at `path` without loading it: 1 with its layout signature when the
// file is whole and carries one, else 0 with the reason.
b32 InspectLibraryFile(const char *path, StateLayoutSignature *layout, char *error, u32 errorSize);
void UnloadAppLibrary(AppLibrary *library);
void LibraryCleanup(void);

struct FileSignature
{
    dev_t device;
    ino_t inode;
    off_t size;
    i64 modifiedNanoseconds;
    i64 changedNanoseconds;
};

struct LibraryWatch
{
    char path[4096];
    char name[256];         // the file name inside the watched folder
    int inotifyFd;          // -1: polling
    int watchFd;
    b32 changed;            // something happened since the loaded file was seen
    b32 writing;            // a writer has the file open (inotify only: made or written, not closed yet)
    b32 triedQuietly;       // the file as seen failed to load while it might still change
    f64 lastActivity;       // when the file was last seen changing
    f64 lastPoll;
    FileSignature loaded;   // the file the running library was copied from
    FileSignature seen;     // the file as last looked at
};

// Seconds a changed file must stay the same before it is tried.
#define LibrarySettleSeconds 0.3
// Seconds a file that fails to load must stay the same, closed by its writer, before the
// failure counts: a linker leaves the file empty or without its header for longer than a
// settle while it works, which is no fault.
#define LibraryRefuseSeconds 2.0

b32 FileSignatureOf(const char *path, FileSignature *signature);
b32 SameFileSignature(const FileSignature *a, const FileSignature *b);

void LibraryWatchInit(LibraryWatch *watch, const char *path, f64 now);
// Returns 1 when the caller should try to load the file: once a changed file has settled,
// and again once a file that failed quietly has stopped changing. After a load call
// LibraryWatchAccept; after a failure LibraryWatchFailed, which says whether to report it.
b32 LibraryWatchPoll(LibraryWatch *watch, f64 now);
void LibraryWatchAccept(LibraryWatch *watch);
// 1 when the file has stopped changing: the failure is to be said, and the watch waits for
// the file's next change. 0 while it may still be being written: say nothing, and the
// watch asks again when it changes or has stopped changing.
b32 LibraryWatchFailed(LibraryWatch *watch, f64 now);
void LibraryWatchClose(LibraryWatch *watch);
