// The compiled expressions across a reload of the real library: the new image must never
// use or destroy what the old one built.
#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "host/host_library.h"
#include "support/fake_host.h"
#include "support/leak_scope.h"

namespace {

// Counts the entries in the state's regex list that hold a compiled form. It walks the list from
// its first node through each node's next pointer until null, and an entry counts when its
// compiled field is nonzero.
u32 CompiledCount(AppState *state)
{
    u32 count = 0;
    for (RegexEntry *entry = (RegexEntry *)state->regexList.list.first; entry;
         entry = (RegexEntry *)entry->node.next)
        count += entry->compiled != 0;
    return count;
}

TEST(RegexReload, TheNewImageForgetsTheOldFormsAndCompilesItsOwn)
{
    DroppableCompiles droppable;
    AppLibrary first = {};
    char error[512];
    ASSERT_TRUE(LoadAppLibrary(&first, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    FakeHost host;
    FakeHostInit(&host, 64u << 20);
    host.fileRoot = QB_RUN_DIR;
    host.files["Resources/Configuration/RegularExpressions.rgx"] = "Error: error\nBoot: boot\n";
    host.ports[0].exists = true;
    AppInput input = {};
    AppOutput output = {};

    first.Initialize(&host.platform, &host.memory);
    AppState *state = (AppState *)host.storage;
    // The configuration file holds two expressions, so Initialize must have put both into the
    // list.
    ASSERT_EQ(state->regexList.list.count, 2u);
    state->openPort.isOpen = 1;  // as if COM1 had been opened
    FakePortDeliver(&host, 0, "an error\n");
    first.Update(&host.platform, &host.memory, &input, &output);
    EXPECT_EQ(state->counter, 1u);
    // After one update, both entries hold a form built by the first image.
    EXPECT_EQ(CompiledCount(state), 2u);

    AppLibrary second = {};
    ASSERT_TRUE(LoadAppLibrary(&second, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    // Reloaded runs while the first image is still loaded. Once that image is unloaded, no entry
    // may still hold a compiled form, so nothing the old code built outlives its code.
    second.Reloaded(&host.platform, &host.memory);
    UnloadAppLibrary(&first);
    EXPECT_EQ(CompiledCount(state), 0u);

    FakePortDeliver(&host, 0, "another error\nboot\n");
    second.Update(&host.platform, &host.memory, &input, &output);
    EXPECT_EQ(state->counter, 2u);
    EXPECT_EQ(CompiledCount(state), 2u);
    // Two expressions compiled once by each of two images gives 2 × 2 = 4.
    EXPECT_EQ(state->regexList.compileCount, 4u);  // each image compiled each expression once

    UnloadAppLibrary(&second);
    FakeHostFree(&host);
}

}  // namespace
