// host_files.h: the file services the host hands to the library.
//
// HostFilesInit fixes two folders for the run: the resource root, against which
// relative reads resolve (it holds Resources/), and the save folder, the only place
// LinuxWriteEntireFile writes to. Reads always end in a zero byte and never return null
// contents; writes go through a temporary file and a rename, never replace an existing
// file (a number goes before the extension instead) and refuse paths that leave the save
// folder. Every message goes to the host's debug output.
#pragma once

#include "console/host_records.h"

// Both folders must exist; they are resolved to absolute paths once. Returns 0 with a
// reason on standard error when one of them cannot be used, or when the save folder was
// given (saveDirGiven) and no file can be made in it; a working directory that cannot be
// written is only warned about.
b32 HostFilesInit(const char *resourceRoot, const char *saveDir, b32 saveDirGiven);
const char *HostResourceRoot(void);
const char *HostSaveDir(void);

FileResult LinuxReadEntireFile(const char *path);
void LinuxFreeFileMemory(FileResult *file);
// Writes the whole file or nothing: 1 when it was written (an empty one too), 0 when not.
u32 LinuxWriteEntireFile(const char *path, const void *data, u32 size);
// The absolute path of the last file LinuxWriteEntireFile wrote, "" before the first.
const char *HostLastWrittenPath(void);
