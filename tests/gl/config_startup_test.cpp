// Start-up reads the configuration into the AppState, with names in the AppState's arena.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "app/app_state.h"
#include "host/host_library.h"
#include "support/fake_host.h"

namespace {

std::string ReadSourceFile(const char *relative)
{
    std::string path = std::string(QB_SOURCE_DIR) + "/" + relative;
    std::string text;
    ReadDiskFile(path, &text);
    return text;
}

// Start-up is driven through the built library, as a host would drive it, so the test checks the
// configuration as Initialize leaves it in the state.
TEST(ConfigStartUp, InitializeLoadsTheConfigurationIntoTheState)
{
    AppLibrary library = {};
    char error[512];
    ASSERT_TRUE(LoadAppLibrary(&library, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    FakeHost host;
    // The fake host gets 64u << 20 = 67,108,864 bytes of memory.
    FakeHostInit(&host, 64u << 20);
    const char *config = "Resources/Configuration/GlobalConfig.json";
    // The real configuration from the source tree is served under the path that start-up asks the
    // platform for.
    host.files[config] = ReadSourceFile(config);
    // An empty result means the source file could not be read, so the test stops here rather than
    // checking a start-up that had nothing to load.
    ASSERT_FALSE(host.files[config].empty());

    library.Initialize(&host.platform, &host.memory);

    const std::string success =
        "[LoadGlobalConfiguration]: Global Configuration Loaded Successfully!";
    EXPECT_TRUE(FakeHostHasDebugLine(&host, success));
    // Every file that start-up reads through the platform must be handed back to it.
    EXPECT_EQ(host.filesFreed, host.filesRead);
    // The AppState sits at the start of the host's storage.
    AppState *state = (AppState *)host.storage;
    EXPECT_EQ(state->configuration.arena, &state->arena);
    ASSERT_NE(state->configuration.GenericCountRegexName, nullptr);
    u8 *name = (u8 *)state->configuration.GenericCountRegexName;
    // The name must lie in [base, base + size) of the state's own arena, not in memory owned
    // elsewhere.
    EXPECT_GE(name, state->arena.base);
    EXPECT_LT(name, state->arena.base + state->arena.size);

    UnloadAppLibrary(&library);
    FakeHostFree(&host);
}

}  // namespace
