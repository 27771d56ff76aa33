// Start-up of the console core, through the built library as a host drives it.
#include <gtest/gtest.h>
#include <string.h>

#include "app/app_state.h"
#include "host/host_library.h"
#include "support/fake_host.h"

namespace {

TEST(ConsoleStart, InitializeBuildsLinesPortsAndExpressions)
{
    AppLibrary library = {};
    char error[512];
    ASSERT_TRUE(LoadAppLibrary(&library, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    FakeHost host;
    FakeHostInit(&host, 64u << 20);
    // The file has a '#' line and two expressions with CRLF endings, so exactly two expressions
    // must be added.
    host.files["Resources/Configuration/RegularExpressions.rgx"] = "# test\nA: a+\r\nB: b\r\n";
    // Only ports 0 and 4 exist, so two ports are found. Port index 4 is reported under the name
    // "COM5".
    host.ports[0].exists = true;
    host.ports[4].exists = true;

    library.Initialize(&host.platform, &host.memory);

    AppState *state = (AppState *)host.storage;
    // Start-up leaves the console with a single empty line whose timestamp is zero.
    ASSERT_EQ(state->lines.lineCount, 1u);
    Line *line = (Line *)state->lines.list.first;
    EXPECT_EQ(line->length, 0u);
    EXPECT_EQ(line->timestamp, 0u);
    EXPECT_EQ(state->lines.arena, &state->arena);

    EXPECT_EQ(state->openPort.isOpen, 0);
    EXPECT_EQ(state->openPort.index, 0u);
    EXPECT_EQ(state->openPort.settings.baudRate, 11u);
    EXPECT_EQ(state->openPort.settings.parity, 0u);
    EXPECT_EQ(state->openPort.settings.stopBits, 0u);
    EXPECT_EQ(state->openPort.settings.dataBits, 8);
    EXPECT_EQ(state->openPort.settings.extraSetting, 0);
    EXPECT_EQ(state->counter, 0u);

    EXPECT_EQ(state->portCount, 2u);
    EXPECT_STREQ(state->statusMessage.text, "Found 2 COM ports");
    EXPECT_TRUE(FakeHostHasDebugLine(&host, "\"COM5\"Available!"));

    EXPECT_EQ(state->regexList.list.count, 2u);
    EXPECT_EQ(state->regexList.arena, &state->arena);
    // This checks that the expression's name and text are both read from a CRLF-terminated line.
    EXPECT_TRUE(FakeHostHasDebugLine(&host, "Adding regular expression \"B\": b"));
    EXPECT_EQ(host.filesRead, host.filesFreed);

    // A reload keeps the console and the expressions.
    library.Reloaded(&host.platform, &host.memory);
    // Reloaded must not rebuild or append to what Initialize built. The counts stay at one line
    // and two expressions.
    EXPECT_EQ(state->lines.lineCount, 1u);
    EXPECT_EQ(state->regexList.list.count, 2u);

    UnloadAppLibrary(&library);
    FakeHostFree(&host);
}

}  // namespace
