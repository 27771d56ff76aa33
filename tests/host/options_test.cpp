// The host's command line.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "host/host_options.h"

namespace
{

struct Parsed
{
    bool ok;
    HostOptions options;
    std::string error;
};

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
        SCOPED_TRACE(args[0]);
        Parsed parsed = Parse(args);
        EXPECT_FALSE(parsed.ok);
        EXPECT_FALSE(parsed.error.empty());
    }
    std::vector<const char *> ports;
    for (int i = 0; i < MaxComPorts + 1; ++i)
    {
        ports.push_back("--port");
        ports.push_back("/dev/null");
    }
    EXPECT_FALSE(Parse(ports).ok);
}

}  // namespace
