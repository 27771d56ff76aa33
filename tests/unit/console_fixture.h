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

    // For the view's tests: the built-in configuration (its reports not looked at), a 1280
    // by 720 window and a hand-made monospace font of ascent 15 and descent 4 whose figures
    // are exact.
    void StartView(f32 advance)
    {
        host.platform.DebugPrint = 0;
        host.platform.DebugPrintf = 0;
        LoadGlobalConfiguration(&host.platform, &state->configuration, &state->arena);
        host.platform.WindowWidth = 1280;
        host.platform.WindowHeight = 720;
        Font *font = &state->font;
        font->ascent = 15.0f;
        font->descent = 4.0f;
        font->lineHeight = font->ascent + font->descent;
        font->firstCharacter = 32;
        font->characterCount = 96;
        for (int i = 0; i < 96; i++)
            font->glyphs[i].xAdvance = advance;
    }
};
