// Loading the library: each load maps a fresh copy; unloading unmaps and deletes it, and a
// refused file leaves nothing behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <elf.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/state_layout.h"
#include "host/host_library.h"
#include "support/leak_scope.h"

namespace
{

// Reads the whole of /proc/self/maps and looks for the path as a substring. A true result means
// some mapping of this process names that file.
bool Mapped(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(path) != std::string::npos;
}

// Stores the folder part of path through `folder` and returns that folder's entries, without "."
// and "..". If the folder cannot be opened, the list is empty. For "/tmp/a/b.so" the folder is
// "/tmp/a".
std::vector<std::string> FolderOf(const std::string &path, std::string *folder)
{
    *folder = path.substr(0, path.rfind('/'));
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder->c_str()))
    {
        while (dirent *entry = readdir(dir))
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

TEST(LibraryLoad, EachLoadIsAFreshCopyAndUnloadingUnmapsAndDeletesIt)
{
    char error[1024] = "";
    // Static storage starts every member zeroed, so each handle is null before any load.
    static AppLibrary older, newer;
    ASSERT_TRUE(LoadAppLibrary(&older, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    ASSERT_TRUE(LoadAppLibrary(&newer, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    std::string olderCopy = older.copyPath;
    std::string newerCopy = newer.copyPath;
    // Two loads of one file must give distinct copies and handles. If one image were shared,
    // unloading the older would pull it from under the newer.
    EXPECT_NE(olderCopy, newerCopy);
    EXPECT_NE(older.handle, newer.handle) << "the same image was handed back";
    EXPECT_EQ(newer.version.major, AppVersionMajor);
    EXPECT_TRUE(newer.Initialize && newer.Reloaded && newer.Update && newer.GetSoundSamples &&
                newer.Closing && newer.GetVersion);
    EXPECT_TRUE(Mapped(olderCopy));

    UnloadAppLibrary(&older);
    // When a sanitizer keeps images loaded, the mapping may outlive unloading, so only the copy's
    // deletion is checked then.
    if (!SanitizerKeepsImagesLoaded())
    {
        EXPECT_FALSE(Mapped(olderCopy)) << "the old image stays in memory after unloading";
    }
    EXPECT_NE(access(olderCopy.c_str(), F_OK), 0) << "the old copy was not deleted";
    EXPECT_TRUE(Mapped(newerCopy));

    // A file that is no library is refused and its copy removed.
    char garbagePath[] = "/tmp/qb-host-garbage-XXXXXX";
    // mkstemp rewrites the XXXXXX in place, so garbagePath then names the created file.
    int fd = mkstemp(garbagePath);
    ASSERT_GE(fd, 0);
    // 13 is the length of the literal without its terminator.
    ASSERT_EQ(write(fd, "not a library", 13), 13);
    close(fd);
    static AppLibrary refused;
    EXPECT_FALSE(LoadAppLibrary(&refused, garbagePath, error, sizeof(error)));
    EXPECT_NE(strstr(error, "cannot load it"), nullptr) << error;
    EXPECT_EQ(refused.handle, nullptr);
    unlink(garbagePath);
    std::string folder;
    // The copy folder must still hold only the newer copy's name, which shows the refused file's
    // copy was removed.
    EXPECT_EQ(FolderOf(newerCopy, &folder),
              std::vector<std::string>{newerCopy.substr(newerCopy.rfind('/') + 1)});

    UnloadAppLibrary(&newer);
    EXPECT_TRUE(FolderOf(newerCopy, &folder).empty());
    // Run after the last unload; with no copies left, the folder itself is expected to go.
    LibraryCleanup();
    EXPECT_NE(access(folder.c_str(), F_OK), 0) << "the copy folder stays";
}

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of its own under /tmp with `contents`; removed by the caller.
std::string WriteTemporary(const std::string &contents)
{
    char path[] = "/tmp/qb-host-library-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // EXPECT instead of ASSERT lets a helper returning a value record the failure and still return
    // the path.
    EXPECT_EQ(write(fd, contents.data(), contents.size()), (ssize_t)contents.size());
    close(fd);
    return path;
}

std::string Fixture(const char *name)
{
    // For example, Fixture("layout") gives QB_FIXTURE_DIR + "/qb_fixture_layout.so".
    return std::string(QB_FIXTURE_DIR) + "/qb_fixture_" + name + ".so";
}

TEST(LibraryLoad, TheBuiltLibraryCarriesTheLayoutItWritesIntoTheState)
{
    char error[1024] = "";
    StateLayoutSignature layout;
    ASSERT_TRUE(InspectLibraryFile(QB_LIBRARY_PATH, &layout, error, sizeof(error))) << error;
    // The signature read from the file must match the host's compiled-in layout byte for byte, and
    // its state size must match sizeof(AppState).
    EXPECT_EQ(memcmp(&layout, &AppStateLayout, sizeof(layout)), 0);
    EXPECT_EQ(layout.stateSize, (u32)sizeof(AppState));

    static AppLibrary library;
    ASSERT_TRUE(LoadAppLibrary(&library, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    EXPECT_EQ(memcmp(&library.layout, &AppStateLayout, sizeof(layout)), 0);
    UnloadAppLibrary(&library);
    LibraryCleanup();
}

// Mapped whole, a library cut short dies with a bus error at the first page past its end.
TEST(LibraryLoad, ALibraryCutShortIsRefusedWithoutBeingLoaded)
{
    std::string whole = ReadWhole(QB_LIBRARY_PATH);
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    // Inside the headers, inside and at the end of every loaded segment (where dlopen
    // itself would fault), inside the debug sections and one byte short.
    std::vector<size_t> cuts = {0, 16, sizeof(Elf64_Ehdr) + 8, whole.size() / 2 + 1, whole.size() - 1};
    Elf64_Ehdr header;
    memcpy(&header, whole.data(), sizeof(header));
    // Reads the program headers straight out of the bytes as 64-bit ELF, at e_phoff plus i times
    // the header size.
    for (u32 i = 0; i < header.e_phnum; i++)
    {
        Elf64_Phdr segment;
        memcpy(&segment, whole.data() + header.e_phoff + i * sizeof(segment), sizeof(segment));
        if (segment.p_type == PT_LOAD && segment.p_filesz > 2)
        {
            // For a loaded segment at offset 0x1000 with p_filesz 0x400, this cuts at 0x1200 and
            // 0x13FF.
            cuts.push_back(segment.p_offset + segment.p_filesz / 2);
            cuts.push_back(segment.p_offset + segment.p_filesz - 1);
        }
    }
    // Five fixed cuts plus two per loaded segment, so passing needs at least two loaded segments
    // larger than two bytes.
    ASSERT_GT(cuts.size(), 7u);
    for (size_t cut : cuts)
    {
        std::string path = WriteTemporary(whole.substr(0, cut));
        char error[1024] = "";
        static AppLibrary refused;
        EXPECT_FALSE(LoadAppLibrary(&refused, path.c_str(), error, sizeof(error))) << cut;
        EXPECT_EQ(refused.handle, nullptr) << cut;
        // A cut under 64 bytes, shorter than a 64-bit ELF header, may be reported as not ELF
        // instead of cut short.
        bool said = strstr(error, "cut short") || (cut < 64 && strstr(error, "not an ELF file"));
        EXPECT_TRUE(said) << cut << ": " << error;
        // A refused file must never have been mapped, since mapping a short file is what faults.
        EXPECT_FALSE(Mapped(path)) << cut;
        unlink(path.c_str());
    }
    LibraryCleanup();
}

TEST(LibraryLoad, ALibraryWithoutALayoutNoteIsRefused)
{
    std::string whole = ReadWhole(QB_LIBRARY_PATH);
    const u32 header[3] = {sizeof(StateLayoutNoteOwner), sizeof(StateLayoutSignature), StateLayoutNoteType};
    // Searches for the three note header words followed by the owner name, which finds the layout
    // note in the file bytes.
    size_t at = whole.find(std::string((const char *)header, sizeof(header)) + StateLayoutNoteOwner);
    ASSERT_NE(at, std::string::npos);
    // Offset 8 is the third word, the note type, so the owner still matches but the type does not.
    whole[at + 8] ^= 0x7F;  // another type: a note of somebody else's
    std::string path = WriteTemporary(whole);
    char error[1024] = "";
    static AppLibrary refused;
    EXPECT_FALSE(LoadAppLibrary(&refused, path.c_str(), error, sizeof(error)));
    EXPECT_NE(strstr(error, "no state layout signature"), nullptr) << error;
    unlink(path.c_str());
    LibraryCleanup();
}

TEST(LibraryLoad, ARebuiltLibraryOfAnotherStateLayoutIsRefusedWithARestartToDo)
{
    char error[1024] = "";
    static AppLibrary running, rebuilt;
    ASSERT_TRUE(LoadAppLibrary(&running, QB_LIBRARY_PATH, error, sizeof(error))) << error;

    // The "layout" fixture lays out the state differently. It must be refused with a restart hint
    // and never mapped, leaving `running` as it was.
    EXPECT_FALSE(LoadRebuiltAppLibrary(&rebuilt, Fixture("layout").c_str(), &running, error, sizeof(error)));
    EXPECT_NE(strstr(error, "lays out the state differently"), nullptr) << error;
    EXPECT_NE(strstr(error, "restart quillbarn"), nullptr) << error;
    EXPECT_EQ(rebuilt.handle, nullptr);
    EXPECT_FALSE(Mapped(Fixture("layout")));

    // The same layout, from another build of the same sources, is taken.
    ASSERT_TRUE(LoadRebuiltAppLibrary(&rebuilt, Fixture("major1").c_str(), &running, error, sizeof(error)))
        << error;
    UnloadAppLibrary(&rebuilt);
    // The same AppLibrary is reused after unloading, so a rebuilt load must work on a freed slot.
    ASSERT_TRUE(LoadRebuiltAppLibrary(&rebuilt, QB_LIBRARY_PATH, &running, error, sizeof(error))) << error;
    UnloadAppLibrary(&rebuilt);
    UnloadAppLibrary(&running);
    LibraryCleanup();
}

}  // namespace
