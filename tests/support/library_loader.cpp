/*
 * Copies a shared library to a fresh temporary file with a .so suffix, opens that copy with
 * dlopen, and looks up the six App_ entry points. Unloading removes the copy again. Every failure
 * after the temporary file exists unlinks it. A missing export goes through UnloadLibraryCopy,
 * which closes the handle and deletes the file before resetting the record.
 */
#include "library_loader.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

bool LoadLibraryCopy(LoadedLibrary *library, const char *sourcePath, std::string *error)
{
    *library = LoadedLibrary();
    char name[] = "/tmp/quillbarn-test-XXXXXX.so";
    // mkstemps keeps the last 3 characters, ".so", as a suffix while it replaces the six X's; the
    // descriptor only reserves the name and is closed before the copy.
    int fd = mkstemps(name, 3);
    if (fd < 0)
    {
        *error = "cannot make a temporary file";
        return false;
    }
    close(fd);
    {
        std::ifstream in(sourcePath, std::ios::binary);
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!in || !out)
        {
            *error = std::string("cannot copy ") + sourcePath;
            unlink(name);
            return false;
        }
    }
    library->path = name;
    // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here instead of at a
    // later call.
    library->handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle)
    {
        *error = dlerror();
        unlink(name);
        return false;
    }
    library->GetVersion = (AppGetVersionFunction *)dlsym(library->handle, "App_GetVersion");
    library->Initialize = (AppInitializeFunction *)dlsym(library->handle, "App_Initialize");
    library->Reloaded = (AppReloadedFunction *)dlsym(library->handle, "App_Reloaded");
    library->Update = (AppUpdateFunction *)dlsym(library->handle, "App_Update");
    library->GetSoundSamples =
        (AppGetSoundSamplesFunction *)dlsym(library->handle, "App_GetSoundSamples");
    library->Closing = (AppClosingFunction *)dlsym(library->handle, "App_Closing");
    if (!library->GetVersion || !library->Initialize || !library->Reloaded || !library->Update ||
        !library->GetSoundSamples || !library->Closing)
    {
        *error = "an export is missing";
        UnloadLibraryCopy(library);
        return false;
    }
    return true;
}

void UnloadLibraryCopy(LoadedLibrary *library)
{
    if (library->handle)
        dlclose(library->handle);
    if (!library->path.empty())
        unlink(library->path.c_str());
    *library = LoadedLibrary();
}
