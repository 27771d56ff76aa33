// The AppState heap's index: given at start-up, renewed by a new image, and when its memory
// cannot be had the heap walks and the debug output says so once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/app_state.h"
#include "app/arena_index.h"
#include "support/fake_host.h"

namespace {

class AppHeapIndex : public ::testing::Test
{
protected:
    FakeHost host;
    AppState *state = 0;

    void SetUp() override
    {
        FakeHostInit(&host, (u32)sizeof(AppState) + (1u << 20));
        FakeHostBind(&host);
        state = GlobalAppState;
        ArenaInitHeap(&state->arena, host.storage + sizeof(AppState), 1u << 20);
    }
    void TearDown() override { FakeHostFree(&host); }
};

TEST_F(AppHeapIndex, StartUpGivesTheHeapItsIndex)
{
    GiveArenaIndex(&state->arena, AllocateArenaIndex(&state->arena));
    ASSERT_NE(state->arena.index, nullptr);
    EXPECT_TRUE(host.debugLines.empty());
    void *a = ArenaAlloc(&state->arena, 100);
    ASSERT_NE(a, nullptr);
    ArenaFree(&state->arena, a);
    EXPECT_TRUE(ArenaIndexMatchesHeap(&state->arena));
    EXPECT_EQ(state->arena.used, 8u);
}

TEST_F(AppHeapIndex, WithoutItsMemoryTheHeapWalksAndSaysSoOnce)
{
    GiveArenaIndex(&state->arena, nullptr);
    EXPECT_EQ(state->arena.index, nullptr);
    ASSERT_EQ(host.debugLines.size(), 1u);
    EXPECT_NE(host.debugLines[0].find("cannot be had"), std::string::npos) << host.debugLines[0];

    RenewArenaIndex(&state->arena);  // a reload does not say it again
    EXPECT_EQ(state->arena.index, nullptr);
    void *a = ArenaAlloc(&state->arena, 10);
    void *b = ArenaAlloc(&state->arena, 10);
    ASSERT_TRUE(a && b);
    ArenaFree(&state->arena, a);
    EXPECT_EQ(ArenaAlloc(&state->arena, 2), a) << "first fit, by the walk";
    EXPECT_EQ(host.debugLines.size(), 1u);
}

// A new image's index may need more room than the memory an older image left: it takes
// memory that fits and builds the index from the headers.
TEST_F(AppHeapIndex, RenewalReplacesMemoryTooSmallForThisImage)
{
    GiveArenaIndex(&state->arena, AllocateArenaIndex(&state->arena));
    void *a = ArenaAlloc(&state->arena, 300);
    ASSERT_NE(a, nullptr);
    state->arena.indexBytes -= 1;  // as an image with a smaller index recorded it

    RenewArenaIndex(&state->arena);
    ASSERT_NE(state->arena.index, nullptr);
    EXPECT_EQ(state->arena.indexBytes, ArenaIndexBytes(state->arena.size));
    EXPECT_TRUE(ArenaIndexMatchesHeap(&state->arena));
    EXPECT_TRUE(host.debugLines.empty());
    ArenaFree(&state->arena, a);
    EXPECT_EQ(state->arena.used, 8u);
}

}  // namespace
