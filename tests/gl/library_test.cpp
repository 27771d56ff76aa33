// The built Quillbarn.so, loaded with dlopen and driven as a host drives it.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "app/app_state.h"
#include "support/fake_host.h"
#include "support/library_loader.h"

namespace {

class Library : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(LoadLibraryCopy(&library, QB_LIBRARY_PATH, &error)) << error;
        FakeHostInit(&host, 64u << 20);
        AddResourceFiles();
    }
    void TearDown() override
    {
        UnloadLibraryCopy(&library);
        FakeHostFree(&host);
    }

    // The real resource files, so start-up sees what a user's start-up sees.
    void AddResourceFiles() { host.fileRoot = QB_RUN_DIR; }

    LoadedLibrary library = {};
    FakeHost host;
};

TEST_F(Library, VersionIsOneFourTwoAndClearsTheFlag)
{
    Version version = library.GetVersion(nullptr);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 4u);
    EXPECT_EQ(version.patch, 2u);
    u8 flag = 0x5A;
    version = library.GetVersion(&flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(version.major, 1u);
    EXPECT_TRUE(host.debugLines.empty()) << "the version query needs no host";
}

TEST_F(Library, StartUpAndShutDownLines)
{
    library.Initialize(&host.platform, &host.memory);
    ASSERT_FALSE(host.debugLines.empty());
    EXPECT_EQ(host.debugLines.front(), "Initializing Game...");
    EXPECT_EQ(host.debugLines.back(), "Initialization Done!");

    AppState *state = (AppState *)host.storage;
    EXPECT_EQ(state->arena.kind, (u32)ArenaKindHeap);
    EXPECT_EQ(state->arena.base, host.storage + sizeof(AppState));
    EXPECT_EQ(state->arena.size, host.memory.permanentStorageSize - (u32)sizeof(AppState));

    size_t before = host.debugLines.size();
    library.Closing(&host.platform, &host.memory);
    ASSERT_EQ(host.debugLines.size(), before + 1);
    EXPECT_EQ(host.debugLines.back(), "Application closing!");
}

TEST_F(Library, ReloadedCopyKeepsTheStorage)
{
    library.Initialize(&host.platform, &host.memory);
    AppInput input = {};
    AppOutput output = {};
    library.Update(&host.platform, &host.memory, &input, &output);

    AppState *state = (AppState *)host.storage;
    MemoryArena arenaBefore = state->arena;
    std::vector<u8> heapBefore(state->arena.base, state->arena.base + state->arena.size);

    LoadedLibrary second = {};
    std::string error;
    ASSERT_TRUE(LoadLibraryCopy(&second, QB_LIBRARY_PATH, &error)) << error;
    UnloadLibraryCopy(&library);  // the old image goes away, as a host's reload does
    second.Reloaded(&host.platform, &host.memory);
    second.Update(&host.platform, &host.memory, &input, &output);

    EXPECT_EQ(memcmp(&arenaBefore, &state->arena, sizeof(MemoryArena)), 0);
    EXPECT_EQ(memcmp(heapBefore.data(), state->arena.base, heapBefore.size()), 0);
    library = second;
}

TEST_F(Library, StorageTooSmallIsReportedAndLeftAlone)
{
    FakeHostFree(&host);
    const u32 size = (u32)sizeof(AppState) + 100;
    FakeHostInit(&host, size);
    memset(host.storage, 0xEE, size);

    library.Initialize(&host.platform, &host.memory);
    AppInput input = {};
    AppOutput output = {};
    library.Update(&host.platform, &host.memory, &input, &output);
    library.Reloaded(&host.platform, &host.memory);
    library.GetSoundSamples(&host.platform, &host.memory, nullptr);
    library.Closing(&host.platform, &host.memory);

    for (u32 i = 0; i < size; i++)
        ASSERT_EQ(host.storage[i], 0xEE) << "byte " << i << " of the storage was written";
    ASSERT_GE(host.debugLines.size(), 2u);
    EXPECT_EQ(host.debugLines[0], "Initializing Game...");
    EXPECT_NE(host.debugLines[1].find("cannot hold"), std::string::npos) << host.debugLines[1];
    EXPECT_FALSE(FakeHostHasDebugLine(&host, "Initialization Done!"));
}

}  // namespace
