// console_fixture.h: the console as start-up leaves it, through a fake host, for console tests.
//
// One empty line, no port open, the expressions of an empty file, and the configuration's
// defaults but for a Foreground of its own (0xFFC0C0C0), so that a line's colour shows
// it came from the configuration; a fixture built on this one may give other files
// (PrepareHost). What start-up reported (the status message and the
// debug lines) is dropped, so a test sees its own reports only.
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

    // What the host holds when start-up reads it: files, window size, clock. A fixture
    // built on this one gives its own.
    virtual void PrepareHost()
    {
        host.files[GlobalConfigPath] = R"({"Colors": {"Foreground": "C0C0C0"}})";
    }

    // Storage of `size` bytes, started as App_Initialize starts it.
    void Start(u32 size)
    {
        FakeHostInit(&host, size);
        PrepareHost();
        FakeHostStartApp(&host);
        state = GlobalAppState;
        memset(&state->statusMessage, 0, sizeof(state->statusMessage));
        host.debugLines.clear();
    }

    void Restart(u32 size)
    {
        FreeRegexList(&state->regexList);
        FakeHostFree(&host);
        Start(size);
    }

    std::string Text(const Line *line) { return std::string(line->text, line->length); }

    // For the view's tests: the configuration start-up read, no debug output (nothing
    // there looks at it), a 1280 by 720 window and a hand-made monospace font of ascent 15
    // and descent 4 whose figures are exact.
    void StartView(f32 advance)
    {
        host.platform.DebugPrint = 0;
        host.platform.DebugPrintf = 0;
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
