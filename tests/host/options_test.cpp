// The host's command line.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "host/host_options.h"

namespace
{

// The outcome of one ParseHostOptions call: its return value, the options it filled in and the
// text left in the error buffer.
struct Parsed
{
    bool ok;
    HostOptions options;
    std::string error;
};

// Takes the arguments by value and puts a program name in front, so ParseHostOptions sees an argv
// shaped like main's, with options from index 1, and the caller's list stays as written.
Parsed Parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "quillbarn");
    Parsed parsed;
    char error[256];
    parsed.ok = ParseHostOptions(&parsed.options, (int)args.size(), args.data(), error, sizeof(error));
    parsed.error = error;
    return parsed;
}

TEST(HostOptions, DefaultsAndEveryOption)
{
    Parsed plain = Parse({});
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.options.storageMiB, 1024u);
    EXPECT_EQ(plain.options.frameLimit, 0u);
    EXPECT_EQ(plain.options.resourceRoot, nullptr);
    EXPECT_EQ(plain.options.saveDir, nullptr);
    EXPECT_FALSE(plain.options.noReload);

    // --port appears at the start and at the end, and both are kept in the order given, so the
    // count reaches 2 even with other options between them.
    Parsed all = Parse({"--port", "/dev/pts/7", "--resources", "/r", "--save-dir", "/s", "--storage",
                        "4095", "--frames", "5", "--screenshot", "a.png", "--no-reload", "--port",
                        "/dev/ttyUSB0"});
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(all.options.portCount, 2u);
    EXPECT_STREQ(all.options.ports[0], "/dev/pts/7");
    EXPECT_STREQ(all.options.ports[1], "/dev/ttyUSB0");
    EXPECT_STREQ(all.options.resourceRoot, "/r");
    EXPECT_STREQ(all.options.saveDir, "/s");
    EXPECT_STREQ(all.options.screenshotPath, "a.png");
    EXPECT_EQ(all.options.storageMiB, 4095u);
    EXPECT_EQ(all.options.frameLimit, 5u);
    EXPECT_TRUE(all.options.noReload);
}

TEST(HostOptions, BadCommandLinesAreRefusedWithAReason)
{
    // Worked number for the first case: 4096 MiB is 4096 × 1048576 = 4294967296 bytes, one past
    // the largest u32, while 4095 MiB is 4293918720 bytes and is accepted above.
    std::vector<std::vector<const char *>> bad = {
        {"--storage", "4096"},  // more than the u32 size can say
        {"--storage", "0"},
        {"--storage", "12x"},
        {"--frames", "-1"},
        {"--frames", "0"},
        {"--frames"},
        {"--port", ""},
        {"--colour"},
    };
    for (auto &args : bad)
    {
        // Labels a failure by the case's first argument; the three --storage and three --frames
        // cases share a label.
        SCOPED_TRACE(args[0]);
        Parsed parsed = Parse(args);
        EXPECT_FALSE(parsed.ok);
        EXPECT_FALSE(parsed.error.empty());
    }
    // One --port pair more than MaxComPorts.
    std::vector<const char *> ports;
    for (int i = 0; i < MaxComPorts + 1; ++i)
    {
        ports.push_back("--port");
        ports.push_back("/dev/null");
    }
    EXPECT_FALSE(Parse(ports).ok);
}

// What the refusal says: an option that needs a value and meets the next option instead
// names both, rather than taking the option as its value.
TEST(HostOptions, AMissingValueIsNamedWithTheOptionThatFollows)
{
    struct Case
    {
        std::vector<const char *> args;
        const char *error;
    };
    // A value starting with a dash is not always taken as an option: after --storage, "-5" is
    // judged as a size, while "-h" after --screenshot is named as an option. With nothing after
    // --frames the message has no second clause.
    const Case cases[] = {
        {{"--port", "--frames", "30"}, "--port needs a device path, and \"--frames\" after it is an option"},
        {{"--save-dir", "--debug"}, "--save-dir needs a folder, and \"--debug\" after it is an option"},
        {{"--screenshot", "-h"}, "--screenshot needs a file name, and \"-h\" after it is an option"},
        {{"--debug", "--frames"}, "--frames needs a count"},
        {{"--storage", "-5"}, "--storage takes a size in MiB from 1 to 4095, not \"-5\""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        Parsed parsed = Parse(c.args);
        EXPECT_FALSE(parsed.ok);
        // rfind at position 0 matches only at the very start, so the error must begin with the
        // expected text and may go on after it.
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
    }
}

}  // namespace
