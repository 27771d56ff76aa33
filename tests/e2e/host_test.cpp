// The real quillbarn host under X: start-up, frames, title, reloads and exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "host_process.h"

namespace
{

const double Deadline = 60.0;  // only against a hang; every wait ends on output

std::string RealLibrary() { return std::string(QB_RUN_DIR) + "/Quillbarn.so"; }
// Names one fixture library per major version; for example, Fixture(2) is qb_fixture_major2.so in
// the fixture folder.
std::string Fixture(int major)
{
    return std::string(QB_FIXTURE_DIR) + "/qb_fixture_major" + std::to_string(major) + ".so";
}

// Each test owns at most one run tree, one host and one demo device, and TearDown cleans up all
// three however far the test got.
struct HostTest : ::testing::Test
{
    std::string tree;
    HostProcess host = {};
    DemoDevice demo = {};  // stopped by TearDown, also when a test fails half-way

    void SetUp() override
    {
        // When FAIL runs in SetUp, gtest skips the test body but still runs TearDown.
        if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
            FAIL() << "the e2e tier needs a display (run it under xvfb-run or scripts/test)";
    }

    void TearDown() override
    {
        // With `= {}`, pid starts at 0 when no host was started, and outputFd is -1 after
        // WaitForExit. Either way, a host that is absent or already collected is not signalled.
        if (host.outputFd >= 0 && host.pid > 0)
        {
            kill(host.pid, SIGKILL);
            WaitForExit(&host, 5);
        }
        StopDemoDevice(&demo);
        // RemoveRunTree returns at once for the empty tree of a test that never made one.
        RemoveRunTree(tree);
    }

    // A failed ASSERT here returns only from Start, not from the calling test.
    void Start(const std::string &library, std::vector<std::string> args)
    {
        tree = MakeRunTree(library);
        ASSERT_FALSE(tree.empty());
        // The fixed options follow the test's own: resources come from the build's run folder, and
        // saves go into the throw-away tree.
        args.insert(args.end(), {"--debug", "--resources", QB_RUN_DIR, "--save-dir", tree});
        ASSERT_TRUE(StartHost(&host, tree + "/quillbarn", args));
    }

    // Overlapping matches count too, because the next search starts one past the last match; for
    // example, "aa" occurs twice in "aaa".
    size_t Count(const std::string &text) const
    {
        size_t count = 0;
        for (size_t at = host.output.find(text); at != std::string::npos;
             at = host.output.find(text, at + 1))
            ++count;
        return count;
    }
};

// [SECTION] Tests

// Width and height from a PNG's header, or 0 when the file is no PNG.
void PngSize(const std::string &path, u_int32_t *width, u_int32_t *height)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read((char *)header, sizeof(header));
    *width = *height = 0;
    // A PNG starts with an 8-byte signature whose bytes 1 to 3 spell PNG. The IHDR chunk follows,
    // with width and height as big-endian 32-bit values at offsets 16 and 20. A file shorter than
    // 24 bytes leaves the stream failed and both sizes 0.
    if (!in || header[1] != 'P' || header[2] != 'N' || header[3] != 'G')
        return;
    *width = (u_int32_t)header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
    *height = (u_int32_t)header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23];
}

TEST_F(HostTest, RunsFramesWithTheRealLibraryAndClosesCleanly)
{
    // The frame count lets the host end by itself, so its exit status and full log can be
    // collected without a signal.
    Start(RealLibrary(), {"--frames", "5"});
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    const std::string &out = host.output;
    size_t initializing = out.find("Initializing Game...");
    size_t done = out.find("Initialization Done!");
    size_t closing = out.find("Application closing!");
    ASSERT_NE(initializing, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    ASSERT_NE(closing, std::string::npos) << out;
    // Order is checked through offsets into the one stream that holds both standard output and
    // error.
    EXPECT_LT(initializing, done);
    EXPECT_LT(done, closing);
    // Exactly one closing line shows the shutdown path ran once.
    EXPECT_EQ(Count("Application closing!"), 1u);

    // The library builds its title from the port state: nothing is open at start.
    EXPECT_NE(out.find("window title \"Quill Barn [Disconnected]\"\n"), std::string::npos) << out;
}

TEST_F(HostTest, WritesTheScreenshotOfTheLastFrameAtTheDrawableSize)
{
    // Unlike Start, this run has no --debug or --save-dir; the screenshot is written inside the
    // tree, so TearDown removes it.
    tree = MakeRunTree(RealLibrary());
    ASSERT_FALSE(tree.empty());
    std::string shot = tree + "/shot.png";
    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn",
                          {"--frames", "3", "--screenshot", shot, "--resources", QB_RUN_DIR}));
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    u_int32_t width = 0, height = 0;
    PngSize(shot, &width, &height);
    // 1280x720 is also the window size the fixture reports in another test.
    EXPECT_EQ(width, 1280u) << host.output;
    EXPECT_EQ(height, 720u);
}

TEST_F(HostTest, TheScreenshotShowsTheWindowWhateverFrameBufferTheLibraryLeftBound)
{
    // The fixture paints the window red and leaves its own green frame buffer bound.
    tree = MakeRunTree(Fixture(1));
    ASSERT_FALSE(tree.empty());
    std::string shot = tree + "/shot.png";
    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn", {"--frames", "3", "--screenshot", shot}));
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    int width = 0, height = 0, channels = 0;
    unsigned char *pixels = stbi_load(shot.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr) << host.output;
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    // Samples both corners of one diagonal, the centre and a point near the bottom-left, so an
    // offset or partly copied frame still fails.
    const int points[][2] = {{0, 0}, {width / 2, height / 2}, {width - 1, height - 1}, {10, height - 10}};
    for (const auto &point : points)
    {
        // stbi_load was asked for 4 channels, so a row is width*4 bytes whatever the file held.
        // For example, point (10, 710) at width 1280 starts at byte (710*1280+10)*4.
        const unsigned char *pixel = pixels + ((size_t)point[1] * (size_t)width + (size_t)point[0]) * 4;
        // Packs R, G, B and A into one word: opaque pure red is 0xFF0000FF, which a green pixel
        // cannot match.
        EXPECT_EQ((u_int32_t)pixel[0] << 24 | pixel[1] << 16 | pixel[2] << 8 | pixel[3], 0xFF0000FFu)
            << point[0] << ", " << point[1];
    }
    stbi_image_free(pixels);
}

TEST_F(HostTest, AppliesTheTitleTheLibraryAsksForAndHandsItTheWindowAndStorage)
{
    // --storage is given in megabytes: 64 * 1024 * 1024 = 67108864 bytes, the figure the fixture
    // must report.
    Start(Fixture(1), {"--frames", "4", "--storage", "64"});
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    EXPECT_NE(host.output.find("fixture: window 1280x720, storage 67108864 bytes"), std::string::npos)
        << host.output;
    EXPECT_NE(host.output.find("window title \"Fixture Title\""), std::string::npos) << host.output;
    EXPECT_EQ(Count("window title"), 1u);  // applied when it changes, not every frame
    EXPECT_NE(host.output.find("fixture: App_Closing"), std::string::npos);
}

TEST_F(HostTest, ReloadsARebuiltLibraryWhileItRunsAndGoesOn)
{
    // The demo device supplies a real pty path for --port.
    ASSERT_TRUE(StartDemoDevice(&demo)) << demo.process.output;
    // The frame count is far beyond the test's length, so the host keeps running until the SIGTERM
    // below.
    Start(RealLibrary(), {"--frames", "100000", "--port", demo.path});
    // Waiting for initialization makes the library change count as a reload, not part of start-up.
    ASSERT_TRUE(WaitForOutput(&host, "Initialization Done!", Deadline)) << host.output;
    // Overwrite the watched file in place, the way cp does.
    ASSERT_TRUE(CopyFileTo(RealLibrary(), tree + "/Quillbarn.so"));
    ASSERT_TRUE(WaitForOutput(&host, "quillbarn: reloaded", Deadline)) << host.output;
    // The offset of the first reload lets the next wait skip it and demand a second one.
    size_t reloaded = host.output.find("quillbarn: reloaded");

    // A second rebuild, replaced by rename the way a linker does.
    ASSERT_TRUE(CopyFileTo(RealLibrary(), tree + "/Quillbarn.so.new"));
    // rename swaps the directory entry in one step, so the host sees a new file rather than
    // rewritten contents; both forms must trigger a reload.
    ASSERT_EQ(rename((tree + "/Quillbarn.so.new").c_str(), (tree + "/Quillbarn.so").c_str()), 0);
    ASSERT_TRUE(WaitForOutput(&host, "quillbarn: reloaded", Deadline, reloaded + 1)) << host.output;

    // SIGTERM ends the long run, and status 0 shows it was handled as a normal close.
    kill(host.pid, SIGTERM);
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    EXPECT_EQ(Count("Initializing Game..."), 1u);  // reloaded, not started again
    EXPECT_EQ(Count("quillbarn: refusing"), 0u) << host.output;
    // The closing line must come after the reload, so it comes from the reloaded library.
    EXPECT_GT(host.output.find("Application closing!"), reloaded);
    StopDemoDevice(&demo);
}

TEST_F(HostTest, RefusesABrokenLibraryAndAnotherMajorVersionAndTheOldOneRunsOn)
{
    Start(Fixture(1), {"--frames", "100000"});
    // The old library must be running before it is replaced.
    ASSERT_TRUE(WaitForOutput(&host, "fixture: first App_Update", Deadline)) << host.output;

    {
        // The inner scope closes the stream, so the bytes are flushed before the host looks.
        std::ofstream garbage(tree + "/Quillbarn.so", std::ios::binary | std::ios::trunc);
        garbage << "not a library at all";
    }
    ASSERT_TRUE(WaitForOutput(&host, "quillbarn: refusing", Deadline)) << host.output;
    // Later waits start at this refusal, so the version refusal must be a new line.
    size_t first = host.output.find("quillbarn: refusing");

    ASSERT_TRUE(CopyFileTo(Fixture(2), tree + "/Quillbarn.so"));
    // The major-2 fixture is refused as well, and the refusal must mention major version 1.
    ASSERT_TRUE(WaitForOutput(&host, "major version 1", Deadline, first)) << host.output;

    // A good library after the bad ones is taken.
    ASSERT_TRUE(CopyFileTo(Fixture(1), tree + "/Quillbarn.so"));
    ASSERT_TRUE(WaitForOutput(&host, "fixture: App_Reloaded", Deadline)) << host.output;
    // Searching from App_Reloaded demands an update from the reloaded library, not the one logged
    // at start.
    ASSERT_TRUE(WaitForOutput(&host, "fixture: first App_Update", Deadline,
                              host.output.find("fixture: App_Reloaded")))
        << host.output;

    // SIGINT must close as cleanly as SIGTERM.
    kill(host.pid, SIGINT);
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    // One initialize, one reload and one close show that neither refused file ever replaced the
    // running library.
    EXPECT_EQ(Count("fixture: App_Initialize"), 1u);
    EXPECT_EQ(Count("fixture: App_Reloaded"), 1u);
    EXPECT_EQ(Count("fixture: App_Closing"), 1u);
}

TEST_F(HostTest, NoReloadLeavesTheLibraryAlone)
{
    // About a second and a half of frames: long past the time a change needs to settle.
    Start(Fixture(1), {"--frames", "90", "--no-reload"});
    ASSERT_TRUE(WaitForOutput(&host, "fixture: first App_Update", Deadline)) << host.output;
    ASSERT_TRUE(CopyFileTo(Fixture(2), tree + "/Quillbarn.so"));
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    // "quillbarn: re" matches both "reloaded" and "refusing", so neither a reload nor a refusal
    // may appear.
    EXPECT_EQ(Count("quillbarn: re"), 0u) << host.output;
}

TEST_F(HostTest, CannotStartWithoutALibraryOrADisplay)
{
    tree = MakeRunTree(RealLibrary());
    ASSERT_FALSE(tree.empty());
    // The fourth argument unsets both display variables in the child only; the test process keeps
    // its display.
    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn", {"--frames", "2"}, {"DISPLAY", "WAYLAND_DISPLAY"}));
    // Status 1 means a reported error, not a crash, which would give 128 or more.
    EXPECT_EQ(WaitForExit(&host, Deadline), 1) << host.output;
    EXPECT_NE(host.output.find("no display"), std::string::npos) << host.output;

    // The same tree is reused without its library, and StartHost resets the reused HostProcess.
    ASSERT_EQ(unlink((tree + "/Quillbarn.so").c_str()), 0);
    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn", {"--frames", "2"}));
    EXPECT_EQ(WaitForExit(&host, Deadline), 1) << host.output;
    // The error must name the missing library, and initialization must never begin.
    EXPECT_NE(host.output.find("Quillbarn.so"), std::string::npos) << host.output;
    EXPECT_EQ(host.output.find("Initializing Game..."), std::string::npos);
}

// No display, or one that does not answer: the terminal's own line comes first (the
// window library's Wayland probe says nothing before it) and names what is missing.
TEST_F(HostTest, WithoutADisplayItsFirstLineNamesTheDisplayThatDidNotAnswer)
{
    tree = MakeRunTree(RealLibrary());
    ASSERT_FALSE(tree.empty());
    // Each case runs the host through env(1), so variables are set or unset for that child alone.
    struct Case
    {
        std::vector<std::string> environment;  // for env(1)
        std::string said;
    };
    // Xvfb picks the lowest free display numbers; nothing runs on this one.
    const Case cases[] = {
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "XDG_RUNTIME_DIR"},
         "quillbarn: no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"-u", "WAYLAND_DISPLAY", "-u", "XDG_RUNTIME_DIR", "DISPLAY=:9731"},
         "quillbarn: no display to open a window on: the X display \":9731\" (DISPLAY) did not answer"},
        {{"-u", "DISPLAY", "-u", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=wayland-9731"},
         "quillbarn: no display to open a window on: the Wayland display \"wayland-9731\" (WAYLAND_DISPLAY) "
         "cannot be reached, since XDG_RUNTIME_DIR"},
        {{"-u", "XDG_RUNTIME_DIR", "DISPLAY=:9731", "WAYLAND_DISPLAY=wayland-9731"},
         "quillbarn: no display to open a window on: the X display \":9731\" (DISPLAY) did not answer"},
    };
    for (const Case &c : cases)
    {
        // SCOPED_TRACE tags any failure with the expected line, so the failing case can be
        // identified.
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = c.environment;
        args.insert(args.end(), {tree + "/quillbarn", "--frames", "2", "--resources", QB_RUN_DIR});
        // host is reused for each case: StartHost resets its fields, and WaitForExit closed the
        // previous pipe.
        ASSERT_TRUE(StartHost(&host, "/usr/bin/env", args));
        EXPECT_EQ(WaitForExit(&host, Deadline), 1) << host.output;
        // rfind from 0 can only match at offset 0, so the expected text must be the very first
        // output.
        EXPECT_EQ(host.output.rfind(c.said, 0), 0u) << host.output;
    }
}

TEST_F(HostTest, APortPathLeftOutDoesNotHideTheOthers)
{
    ASSERT_TRUE(StartDemoDevice(&demo)) << demo.process.output;
    // A 300-character /dev path sits next to a real one; the host must report the long one as left
    // out and still take the other.
    Start(Fixture(1), {"--frames", "2", "--port", "/dev/" + std::string(300, 'x'), "--port", demo.path});
    ASSERT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    EXPECT_NE(host.output.find("some --port paths were left out"), std::string::npos) << host.output;
    EXPECT_EQ(host.output.find("none will be listed"), std::string::npos) << host.output;
    StopDemoDevice(&demo);

    // The listing run must give the real path index 0 and the name COM1, so the left-out path took
    // no slot.
    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn",
                          {"--list-ports", "--port", "/dev/" + std::string(300, 'x'), "--port", demo.path}));
    EXPECT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    EXPECT_NE(host.output.find("0 COM1: " + demo.path), std::string::npos) << host.output;
}

TEST_F(HostTest, RunsWithTheDemoDeviceAsTheFirstPort)
{
    ASSERT_TRUE(StartDemoDevice(&demo)) << demo.process.output;

    tree = MakeRunTree(RealLibrary());
    ASSERT_FALSE(tree.empty());
    // The demo path given with --port must be listed as COM1.
    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn", {"--list-ports", "--port", demo.path}));
    EXPECT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    EXPECT_NE(host.output.find("COM1: " + demo.path), std::string::npos) << host.output;

    ASSERT_TRUE(StartHost(&host, tree + "/quillbarn",
                          {"--debug", "--port", demo.path, "--frames", "5", "--resources", QB_RUN_DIR}));
    EXPECT_EQ(WaitForExit(&host, Deadline), 0) << host.output;
    EXPECT_NE(host.output.find("Application closing!"), std::string::npos) << host.output;
    StopDemoDevice(&demo);
}

}  // namespace
