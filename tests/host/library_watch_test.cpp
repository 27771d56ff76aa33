// Noticing a rebuilt library: a change counts once the file has settled, and only then; a
// file that fails to load is reported only once it has stopped changing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "host/host_library.h"

namespace
{

struct LibraryWatchTest : ::testing::Test
{
    std::string folder;
    std::string path;
    LibraryWatch watch;

    void SetUp() override
    {
        char name[] = "/tmp/qb-host-watch-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        path = folder + "/Quillbarn.so";
        Write(path, "first");
        LibraryWatchInit(&watch, path.c_str(), 100.0);
    }

    void TearDown() override
    {
        LibraryWatchClose(&watch);
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    static void Write(const std::string &file, const std::string &contents)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << contents;
    }
};

TEST_F(LibraryWatchTest, NothingChangedNothingToLoad)
{
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0));
    Write(folder + "/Other.so", "unrelated");
    EXPECT_FALSE(LibraryWatchPoll(&watch, 102.0));
    EXPECT_FALSE(LibraryWatchPoll(&watch, 110.0));
}

TEST_F(LibraryWatchTest, AChangedFileIsReadyOnlyAfterItSettles)
{
    Write(path, "second, longer");
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0));  // just changed
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.1));
    // Still being written: the settling starts again.
    Write(path, "second, longer still");
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.2));
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.2 + LibrarySettleSeconds / 2));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 101.2 + LibrarySettleSeconds + 0.01));
    LibraryWatchAccept(&watch);
    EXPECT_FALSE(LibraryWatchPoll(&watch, 105.0));  // accepted: nothing new
}

TEST_F(LibraryWatchTest, AReplacedFileAndATouchBothCount)
{
    // The way a linker writes: a new file renamed over the old one.
    Write(folder + "/tmp.so", "replacement");
    ASSERT_EQ(rename((folder + "/tmp.so").c_str(), path.c_str()), 0);
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 102.0));
    LibraryWatchAccept(&watch);

    // Same bytes, new time stamp.
    ASSERT_EQ(system(("touch -d '2001-01-01' '" + path + "'").c_str()), 0);
    EXPECT_FALSE(LibraryWatchPoll(&watch, 103.0));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 104.0));
}

TEST_F(LibraryWatchTest, AFileThatVanishesWaitsForItsReturn)
{
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0));
    EXPECT_FALSE(LibraryWatchPoll(&watch, 105.0));
    Write(path, "back");
    EXPECT_FALSE(LibraryWatchPoll(&watch, 106.0));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 107.0));
}

// The way a linker writes: it makes the file, works for a while with it empty, then
// writes it whole and closes it. Tried once settled, the empty file fails without a word
// while its writer holds it, however long that takes, and is tried again once closed.
TEST_F(LibraryWatchTest, AFileItsWriterHoldsFailsQuietlyAndIsTriedAgainOnceClosed)
{
    const double settled = LibrarySettleSeconds + 0.01;
    ASSERT_EQ(unlink(path.c_str()), 0);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 101.0 + settled));
    EXPECT_FALSE(LibraryWatchFailed(&watch, 101.0 + settled));
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0 + 100 * LibraryRefuseSeconds));

    ASSERT_EQ(write(fd, "whole", 5), 5);
    ASSERT_EQ(close(fd), 0);
    EXPECT_FALSE(LibraryWatchPoll(&watch, 400.0));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 400.0 + settled));
    LibraryWatchAccept(&watch);
    EXPECT_FALSE(LibraryWatchPoll(&watch, 500.0));
}

// Written and closed, and still no library: quiet when first tried, tried once more when it
// has stayed the same for LibraryRefuseSeconds, said then, and left until it changes.
TEST_F(LibraryWatchTest, AClosedFileThatFailsIsSaidOnceItHasStoppedChanging)
{
    const double settled = LibrarySettleSeconds + 0.01;
    Write(path, "cut sh");
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 101.0 + settled));
    EXPECT_FALSE(LibraryWatchFailed(&watch, 101.0 + settled));
    EXPECT_FALSE(LibraryWatchPoll(&watch, 101.0 + LibraryRefuseSeconds - 0.01));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 101.0 + LibraryRefuseSeconds));
    EXPECT_TRUE(LibraryWatchFailed(&watch, 101.0 + LibraryRefuseSeconds));
    EXPECT_FALSE(LibraryWatchPoll(&watch, 200.0));

    Write(path, "whole again");
    EXPECT_FALSE(LibraryWatchPoll(&watch, 201.0));
    EXPECT_TRUE(LibraryWatchPoll(&watch, 201.0 + settled));
}

}  // namespace
