// frame_fixture.h: the console as the frame's steps see it, without GL.
//
// Started through the start-up steps with the test's configuration and expressions, then a
// hand-made monospace font (line height 19, every advance 9, so with LineSpacing 2 each
// line band is 21 pixels) and both windows as start-up makes them. On a
// 1280 by 720 window the text area is (40, 60, 1222, 641), the gutter (0, 60, 40, 641) and
// the track (1262, 60, 18, 641). Key helpers set one key's state for the next step.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "app/com_menu.h"
#include "app/line_time_tooltip.h"
#include "app/view.h"
#include "console/com_port.h"
#include "console/global_config.h"
#include "console/line_list.h"
#include "console/regex_list.h"
#include "unit/console_fixture.h"

// What start-up without GL leaves out and the frame needs: the font's metrics (line height
// 19, ascent 15, every advance 9), and the window manager (without its close picture) with
// the two windows start-up makes.
inline void BuildFrameConsole(AppState *state, Window **menu, Window **tooltip)
{
    Font *font = &state->font;
    font->lineHeight = 19.0f;
    font->ascent = 15.0f;
    font->descent = 4.0f;
    font->firstCharacter = 32;
    font->characterCount = 96;
    for (int i = 0; i < 96; i++)
        font->glyphs[i].xAdvance = 9.0f;

    WindowManager *manager = &state->windowManager;
    manager->arena = &state->arena;
    ListInit(&manager->windows);
    *menu = CreateWindow(manager, ComMenuWindowName, MakeRect(590, 210, 400, 300), ComMenuUpdate,
                         ComMenuRender, 0);
    (*menu)->open = 0;
    *tooltip = CreateWindow(manager, ContextMenuWindowName, MakeRect(0, 0, 100, 100),
                            ContextMenuUpdate, ContextMenuRender, 0);
    (*tooltip)->titleHeight = 0;
}

class FrameTest : public ConsoleTest
{
protected:
    static constexpr f32 FontLine = 19.0f;
    static constexpr f32 Advance = 9.0f;
    static constexpr f32 Band = 21.0f;  // FontLine + LineSpacing
    static constexpr f32 TextLeft = 40.0f;
    static constexpr f32 TextTop = 60.0f;
    static constexpr f32 TextHeight = 641.0f;
    static const u32 StorageSize = 16u << 20;

    void SetUp() override
    {
        Start(StorageSize);
        Build();
    }

    // A fresh console, for each case of a table.
    void Reset()
    {
        Restart(StorageSize);
        Build();
    }

    void PrepareHost() override
    {
        host.files["Resources/Configuration/GlobalConfig.json"] = R"({
            "LineSpacing": 2, "ScrollMultiplier": 40, "ShowTextCursor": true,
            "ShowLineNumbers": false, "MinGutterWidth": 40, "ScrollbarWidth": 12,
            "ScrollbarPadding": 3, "MinScrollbarHeight": 32, "ViewSpeedDivider": 4,
            "ElapsedBannerEnabled": false, "MenuBorderThickness": 1,
            "GenericCountRegexName": "Count"
        })";
        host.files["Resources/Configuration/RegularExpressions.rgx"] = "Count: ERR\n";
        host.platform.WindowWidth = 1280;
        host.platform.WindowHeight = 720;
        FakeHostSetTime(&host, 2024, 4, 9, 12, 30, 5);
    }

    void Build()
    {
        BuildFrameConsole(state, &menu, &tooltip);
        input = AppInput{};
        debugStart = host.debugLines.size();
    }

    // Replaces the console with these lines (the last one is the line being received).
    void SetLines(const std::vector<std::string> &texts)
    {
        FreeLines(&state->lines);
        InitLineList(&state->lines, &state->arena, "");
        Line *line = GetLastLine(&state->lines);
        for (size_t i = 0; i < texts.size(); i++)
        {
            if (i > 0)
                line = AddLineFromCString(&state->lines, "");
            LineAppendBytes(&state->lines, line, (const u8 *)texts[i].data(), (u32)texts[i].size());
        }
    }

    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
            texts.push_back(Text(line));
        return texts;
    }

    void Layout(b32 first = 0) { LayoutView(&input, &state->view, first); }

    // Key states for this frame's input.
    void Press(u32 key) { input.buttons[key] = {1, 1, {}}; }     // went down
    void Hold(u32 key) { input.buttons[key] = {0, 1, {}}; }      // down, no change
    void Release(u32 key) { input.buttons[key] = {1, 0, {}}; }   // went up
    void Tap(u32 key) { input.buttons[key] = {2, 0, {}}; }       // down and up
    void Shortcut(u32 key) { Hold(InputKeyCtrl); Press(key); }

    // The left button released at `at` after a press at `from` (a click when both lie in
    // the same rectangle).
    void Click(Vec2 at, Vec2 from)
    {
        input.mousePosition = at;
        input.pressPosition[0] = from;
        Release(InputMouseLeft);
    }
    void Click(Vec2 at) { Click(at, at); }
    static Vec2 Centre(Rect r) { return MakeVec2(r.x + r.width / 2, r.y + r.height / 2); }

    // Window pixels of the caret boundary before `column` of `line`, half a band down,
    // while nothing is scrolled.
    static Vec2 TextPoint(i32 line, i32 column)
    {
        return MakeVec2(TextLeft + 2.0f + Advance * (f32)column + 1.0f,
                        TextTop + Band * (f32)line + Band / 2);
    }

    void NextFrame() { input = AppInput{}; }

    void ExpectStatus(const std::string &text, i32 kind)
    {
        EXPECT_EQ(std::string(state->statusMessage.text), text);
        EXPECT_EQ(state->statusMessage.kind, kind);
    }

    View *view() { return &state->view; }

    AppInput input = {};
    Window *menu = nullptr;
    Window *tooltip = nullptr;
    size_t debugStart = 0;
};
