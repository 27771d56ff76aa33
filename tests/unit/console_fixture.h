// console_fixture.h: a fake host with a zeroed AppState and its heap, for console tests.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "app/app_state.h"
#include "support/fake_host.h"

class ConsoleTest : public ::testing::Test
{
protected:
    FakeHost host;
    AppState *state = 0;

    void SetUp() override { Start(4u << 20); }
    void TearDown() override
    {
        // Compiled expressions live on the C heap until the list is freed.
        FreeRegexList(&state->regexList);
        FakeHostFree(&host);
    }

    // Storage of `size` bytes: the AppState and a heap behind it, as App_Initialize makes.
    void Start(u32 size)
    {
        FakeHostInit(&host, size);
        FakeHostBind(&host);
        state = GlobalAppState;
        memset(state, 0, sizeof(*state));
        ArenaInitHeap(&state->arena, host.storage + sizeof(AppState), size - (u32)sizeof(AppState));
        GlobalConfig->Foreground = 0xFFC0C0C0u;
    }

    void Restart(u32 size)
    {
        FreeRegexList(&state->regexList);
        FakeHostFree(&host);
        Start(size);
    }

    std::string Text(const Line *line) { return std::string(line->text, line->length); }
};
