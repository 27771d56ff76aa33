// Loading the library: each load maps a fresh copy; unloading unmaps and deletes it, and a
// refused file leaves nothing behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_library.h"
#include "support/leak_scope.h"

namespace
{

bool Mapped(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(path) != std::string::npos;
}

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
    static AppLibrary older, newer;
    ASSERT_TRUE(LoadAppLibrary(&older, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    ASSERT_TRUE(LoadAppLibrary(&newer, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    std::string olderCopy = older.copyPath;
    std::string newerCopy = newer.copyPath;
    EXPECT_NE(olderCopy, newerCopy);
    EXPECT_NE(older.handle, newer.handle) << "the same image was handed back";
    EXPECT_EQ(newer.version.major, AppVersionMajor);
    EXPECT_TRUE(newer.Initialize && newer.Reloaded && newer.Update && newer.GetSoundSamples &&
                newer.Closing && newer.GetVersion);
    EXPECT_TRUE(Mapped(olderCopy));

    UnloadAppLibrary(&older);
    if (!SanitizerKeepsImagesLoaded())
    {
        EXPECT_FALSE(Mapped(olderCopy)) << "the old image stays in memory after unloading";
    }
    EXPECT_NE(access(olderCopy.c_str(), F_OK), 0) << "the old copy was not deleted";
    EXPECT_TRUE(Mapped(newerCopy));

    // A file that is no library is refused and its copy removed.
    char garbagePath[] = "/tmp/qb-host-garbage-XXXXXX";
    int fd = mkstemp(garbagePath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "not a library", 13), 13);
    close(fd);
    static AppLibrary refused;
    EXPECT_FALSE(LoadAppLibrary(&refused, garbagePath, error, sizeof(error)));
    EXPECT_NE(strstr(error, "cannot load it"), nullptr) << error;
    EXPECT_EQ(refused.handle, nullptr);
    unlink(garbagePath);
    std::string folder;
    EXPECT_EQ(FolderOf(newerCopy, &folder),
              std::vector<std::string>{newerCopy.substr(newerCopy.rfind('/') + 1)});

    UnloadAppLibrary(&newer);
    EXPECT_TRUE(FolderOf(newerCopy, &folder).empty());
    LibraryCleanup();
    EXPECT_NE(access(folder.c_str(), F_OK), 0) << "the copy folder stays";
}

}  // namespace
