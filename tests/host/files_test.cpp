// The host's file services against real folders in a temporary directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "host/host_log.h"

namespace
{

// mkdtemp replaces the six X's of the local template in place and the filled-in name is returned
// by value; a failure is only an expectation, so the test carries on with the unfilled template.
std::string MakeTempDir()
{
    char name[] = "/tmp/qb-host-files-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    return name;
}

void WriteFile(const std::string &path, const std::string &contents)
{
    // Binary mode writes the bytes exactly as given, so embedded zero bytes and "\r\n" pairs reach
    // the disk unchanged.
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::string ReadFile(const std::string &path)
{
    // Reads the whole file through rdbuf, so the result keeps its full size even past a zero byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Returns the entries other than "." and "..", sorted so that comparisons do not depend on
// readdir's order; a folder that cannot be opened gives an empty list, as an empty folder does.
std::vector<std::string> ListFolder(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return names;
    while (dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary root holding tree/Resources, the resource root, and saves, the
// save folder, and the host's file services are started on them with the save folder marked as
// given.
struct FilesTest : ::testing::Test
{
    std::string root;
    std::string resources;
    std::string saves;

    void SetUp() override
    {
        root = MakeTempDir();
        resources = root + "/tree";
        saves = root + "/saves";
        mkdir(resources.c_str(), 0755);
        mkdir((resources + "/Resources").c_str(), 0755);
        mkdir(saves.c_str(), 0755);
        ASSERT_TRUE(HostFilesInit(resources.c_str(), saves.c_str(), 1));
    }

    void TearDown() override
    {
        // The root is quoted for the shell; the names mkdtemp makes from this template contain no
        // quote.
        std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
};

TEST_F(FilesTest, RelativeReadResolvesAgainstTheResourceRootWhateverTheWorkingFolder)
{
    // The length is explicit so the embedded zero byte is kept: 9 bytes of "line one\n", the zero,
    // then 7 of "binary\n", 17 in all.
    std::string text("line one\n\0binary\n", 17);
    WriteFile(resources + "/Resources/Config.json", text);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // With the working folder moved to saves, a read resolved against the working folder would
    // miss the file.
    ASSERT_EQ(chdir(saves.c_str()), 0);

    FileResult file = LinuxReadEntireFile("Resources/Config.json");
    // The old folder is restored before any ASSERT, since a failing ASSERT returns early and would
    // leave the process in saves.
    ASSERT_EQ(chdir(previous), 0);

    ASSERT_EQ(file.size, text.size());
    ASSERT_NE(file.contents, nullptr);
    EXPECT_EQ(std::string((const char *)file.contents, file.size), text);
    EXPECT_EQ(file.contents[file.size], 0);  // the zero byte the size does not count
    file.contents[0] = 'L';                  // writable
    LinuxFreeFileMemory(&file);
    LinuxFreeFileMemory(&file);              // a second free finds nothing
}

TEST_F(FilesTest, UnreadablePathsGiveSizeZeroAndAReadableZeroByte)
{
    mkdir((resources + "/Resources/Folder").c_str(), 0755);
    WriteFile(resources + "/Resources/Empty.txt", "");
    // A missing file, a folder, an empty file, an empty path and an absolute path outside the tree
    // must all give the same empty result.
    const char *paths[] = {"Resources/Missing.json", "Resources/Folder", "Resources/Empty.txt", "",
                           "/nonexistent/absolute"};
    for (const char *path : paths)
    {
        SCOPED_TRACE(path);
        FileResult file = LinuxReadEntireFile(path);
        EXPECT_EQ(file.size, 0u);
        ASSERT_NE(file.contents, nullptr);
        EXPECT_EQ(file.contents[0], 0);
        LinuxFreeFileMemory(&file);
    }
    // A value-initialised result, never filled by a read, must be freeable too.
    FileResult zeroed = {};
    LinuxFreeFileMemory(&zeroed);  // accepted as well
}

TEST_F(FilesTest, AFifoAmongTheResourcesIsRefusedWithoutWaitingForAWriter)
{
    std::string fifo = resources + "/Resources/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The read runs on its own thread so an open that blocks on the FIFO cannot hang the test
    // itself.
    std::future<FileResult> read =
        std::async(std::launch::async, [] { return LinuxReadEntireFile("Resources/pipe"); });
    // The bound only guards against a hang; a writer then lets a blocked open go on.
    bool returned = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned)
    {
        // A non-blocking write open succeeds once a reader is waiting, so it releases a blocked
        // open; closing it at once gives that reader end of file.
        int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    // get waits for the thread in every case, so whether it had returned in time was recorded
    // before this.
    FileResult file = read.get();
    EXPECT_TRUE(returned) << "the read waited for a writer";
    EXPECT_EQ(file.size, 0u);
    ASSERT_NE(file.contents, nullptr);
    EXPECT_EQ(file.contents[0], 0);
    LinuxFreeFileMemory(&file);
}

TEST_F(FilesTest, WriteGoesIntoTheSaveFolderAndLeavesNoTemporaryFile)
{
    const char data[] = "first\r\nsecond";
    // 13 is the byte count of "first\r\nsecond" (5 + 2 + 6), without the array's terminating zero.
    EXPECT_EQ(LinuxWriteEntireFile("QuillbarnSave_01.txt", data, 13), 1u);
    EXPECT_EQ(ReadFile(saves + "/QuillbarnSave_01.txt"), std::string(data, 13));
    // A single name in the folder shows that no temporary file was left beside the target.
    EXPECT_EQ(ListFolder(saves), std::vector<std::string>{"QuillbarnSave_01.txt"});
    EXPECT_EQ(std::string(HostLastWrittenPath()), saves + "/QuillbarnSave_01.txt");
    EXPECT_TRUE(ListFolder(resources + "/Resources").empty());

    // Written whole, and empty: a success, not "nothing written".
    EXPECT_EQ(LinuxWriteEntireFile("empty.txt", "", 0), 1u);
    EXPECT_EQ(ReadFile(saves + "/empty.txt"), "");
}

// A taken name gets a number before its extension: log.txt becomes log-1.txt, then log-2.txt; a
// name with no extension, README, gets the suffix at its end.
TEST_F(FilesTest, WriteNeverOverwritesButNumbersTheNewFile)
{
    WriteFile(saves + "/log.txt", "precious");
    WriteFile(saves + "/README", "keep");
    EXPECT_EQ(LinuxWriteEntireFile("log.txt", "new one", 7), 1u);
    EXPECT_EQ(LinuxWriteEntireFile("log.txt", "newer", 5), 1u);
    EXPECT_EQ(LinuxWriteEntireFile("README", "x", 1), 1u);

    EXPECT_EQ(ReadFile(saves + "/log.txt"), "precious");
    EXPECT_EQ(ReadFile(saves + "/log-1.txt"), "new one");
    EXPECT_EQ(ReadFile(saves + "/log-2.txt"), "newer");
    EXPECT_EQ(ReadFile(saves + "/README"), "keep");
    EXPECT_EQ(ReadFile(saves + "/README-1"), "x");
    EXPECT_EQ(std::string(HostLastWrittenPath()), saves + "/README-1");
    // Five files: the two kept originals and the three numbered ones.
    EXPECT_EQ(ListFolder(saves).size(), 5u);

    // A link in the target's place, dangling or not, is a name taken, never followed.
    WriteFile(resources + "/Resources/Kept.json", "kept");
    // The dangling link points at a file that does not exist; the access check below shows that
    // writing never created it through the link.
    ASSERT_EQ(symlink((root + "/outside.txt").c_str(), (saves + "/dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink((resources + "/Resources/Kept.json").c_str(), (saves + "/kept.json").c_str()), 0);
    EXPECT_EQ(LinuxWriteEntireFile("dangling.txt", "a", 1), 1u);
    EXPECT_EQ(LinuxWriteEntireFile("kept.json", "b", 1), 1u);
    EXPECT_EQ(ReadFile(saves + "/dangling-1.txt"), "a");
    EXPECT_EQ(ReadFile(saves + "/kept-1.json"), "b");
    EXPECT_EQ(access((root + "/outside.txt").c_str(), F_OK), -1);
    EXPECT_EQ(ReadFile(resources + "/Resources/Kept.json"), "kept");
}

TEST_F(FilesTest, PathsThatLeaveTheSaveFolderAreRefused)
{
    mkdir((saves + "/sub").c_str(), 0755);
    ASSERT_EQ(symlink(root.c_str(), (saves + "/escape").c_str()), 0);
    // Each of these must be refused: a climb out through "..", an absolute path, a path through
    // the link to root, a "." part, an empty path, a missing subfolder and a trailing slash.
    const char *paths[] = {"../outside.txt", "sub/../../outside.txt", "/tmp/absolute.txt",
                           "escape/outside.txt", "sub/./x.txt", "", "missing/x.txt", "sub/"};
    for (const char *path : paths)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(LinuxWriteEntireFile(path, "x", 1), 0u);
    }
    // Only the original two folders under root show that none of the refused writes landed
    // outside.
    EXPECT_EQ(ListFolder(root), (std::vector<std::string>{"saves", "tree"}));
    EXPECT_EQ(ListFolder(saves), (std::vector<std::string>{"escape", "sub"}));
    EXPECT_TRUE(ListFolder(saves + "/sub").empty());

    // A plain subfolder that exists is inside.
    EXPECT_EQ(LinuxWriteEntireFile("sub/inside.txt", "ok", 2), 1u);
    EXPECT_EQ(ReadFile(saves + "/sub/inside.txt"), "ok");
}

// What HostFilesInit says on standard error, through the host's log.
std::string InitFilesAndListen(const std::string &resources, const char *saveDir, b32 given,
                               b32 *result)
{
    // The log is pointed at an unnamed temporary file and flushed before being pointed back at
    // standard error, so everything init said is in the file before it is read back.
    FILE *out = tmpfile();
    HostLogSetOutput(fileno(out));
    *result = HostFilesInit(resources.c_str(), saveDir, given);
    HostLogFlush();
    HostLogSetOutput(STDERR_FILENO);
    std::string text;
    // Moves back to the file's start so that fread gets everything written.
    rewind(out);
    char chunk[1024];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), out)) > 0)
        text.append(chunk, got);
    fclose(out);
    return text;
}

// No file can be made in /proc, whoever runs the test (root passes permission bits).
TEST_F(FilesTest, ASaveFolderThatCannotBeWrittenIsRefusedWhenGivenAndWarnedOfOtherwise)
{
    b32 started = 1;
    // With the folder given, an unwritable one makes init fail, and the message names both the
    // folder and the option.
    std::string said = InitFilesAndListen(resources, "/proc", 1, &started);
    EXPECT_FALSE(started);
    EXPECT_NE(said.find("cannot save into the save folder \"/proc\""), std::string::npos) << said;
    EXPECT_NE(said.find("--save-dir"), std::string::npos) << said;

    // Not given, the same folder only draws a warning, and init succeeds.
    said = InitFilesAndListen(resources, "/proc", 0, &started);
    EXPECT_TRUE(started);
    EXPECT_NE(said.find("\"/proc\" cannot be written"), std::string::npos) << said;

    // A writable given folder gives silence, and the check below shows that init's probe leaves
    // nothing behind.
    said = InitFilesAndListen(resources, saves.c_str(), 1, &started);
    EXPECT_TRUE(started);
    EXPECT_EQ(said, "");
    EXPECT_TRUE(ListFolder(saves).empty()) << "the test file stays behind";
}

}  // namespace
