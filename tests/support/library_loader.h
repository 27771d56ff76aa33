// library_loader.h: loads a copy of the built Quillbarn.so the way a host does.
//
// Each load copies the file under a fresh name first, so dlopen maps a new image instead
// of handing back one already loaded.
#pragma once

#include <string>

#include "app/app_interface.h"

struct LoadedLibrary
{
    void *handle;
    std::string path;
    AppGetVersionFunction *GetVersion;
    AppInitializeFunction *Initialize;
    AppReloadedFunction *Reloaded;
    AppUpdateFunction *Update;
    AppGetSoundSamplesFunction *GetSoundSamples;
    AppClosingFunction *Closing;
};

// Returns false (with the reason in `error`) when the copy or a symbol is missing.
bool LoadLibraryCopy(LoadedLibrary *library, const char *sourcePath, std::string *error);
void UnloadLibraryCopy(LoadedLibrary *library);
