#include "app/frame_commands.h"

#include <stdio.h>
#include <stdlib.h>

#include "app/com_menu.h"
#include "app/input.h"
#include "console/com_port.h"
#include "console/global_config.h"
#include "console/line_list.h"
#include "console/platform.h"
#include "console/regex_list.h"
#include "console/selection_text.h"
#include "console/status_log.h"

#define FrameTag "App_Update"
// Year, month and day (both from 0), hour, minute, second.
#define SaveFileNameFormat "QuillbarnSave_%02u-%02u-%u_%u-%02u-%02u.txt"

enum { SaveFileNameSize = 256 };

// [SECTION] Helpers

static b32 IsShortcutPressed(const AppInput *input, u32 key)
{
    return IsKeyHeld(input, InputKeyCtrl) && IsKeyPressed(input, key);
}

static b32 SamePosition(TextPosition a, TextPosition b)
{
    return a.line == b.line && a.column == b.column;
}

static b32 IsSelectionEmpty(const AppState *state)
{
    return SamePosition(state->selectionStart, state->selectionEnd);
}

// The selection's text on the heap with its zero byte, and that size; a null text and
// size 0 for an empty selection. False, reported, when the heap cannot hold it.
static b32 TakeSelectionText(char **text, u32 *size)
{
    *text = 0;
    *size = GetSelectionText(0);
    if (*size == 0)
        return 1;
    *text = (char *)malloc(*size);
    if (!*text)
    {
        PlatformDebugPrintf("Could not take %u bytes for the selected text", *size);
        return 0;
    }
    GetSelectionText(*text);
    return 1;
}

// [SECTION] Shortcuts

void ToggleComMenuByShortcut(const AppInput *input, Window *comMenu)
{
    if (IsShortcutPressed(input, InputKeyO))
        ToggleComMenu(comMenu);
}

static void CopySelectionToClipboard(void)
{
    char *text;
    u32 size;
    if (!TakeSelectionText(&text, &size))
        return;
    // An empty selection gives the host size 0, and so nothing to read.
    GlobalPlatform->CopyToClipboard(text ? text : "", size);
    free(text);
}

void CopyOrClearByShortcut(const AppInput *input)
{
    if (!IsShortcutPressed(input, InputKeyC))
        return;
    if (IsKeyHeld(input, InputKeyShift))
        ClearConsole();
    else
        CopySelectionToClipboard();
}

// The font is baked only at start-up, and lines keep the colours and marks they were
// given when they were finished.
void ReloadConfigurationByShortcut(AppState *state, PlatformServices *host, const AppInput *input)
{
    if (!IsShortcutPressed(input, InputKeyR))
        return;
    FreeGlobalConfiguration(&state->configuration);
    LoadGlobalConfiguration(host, &state->configuration, &state->arena);
    FreeRegexList(&state->regexList);
    LoadRegexFile(&state->regexList, "Resources/Configuration/RegularExpressions.rgx",
                  &state->arena);
    RebuildLineIndex(state);
}

// Selects everything only from an empty selection; any selection is cleared instead.
void SelectAllByShortcut(AppState *state, const AppInput *input)
{
    if (!IsShortcutPressed(input, InputKeyA))
        return;
    if (IsSelectionEmpty(state))
    {
        const Line *last = GetLastLine(&state->lines);
        state->selectionStart = TextPosition{0, 0};
        state->selectionEnd = TextPosition{0, 0};
        if (last)
            state->selectionEnd = TextPosition{(i32)state->lines.lineCount - 1, (i32)last->length};
        PostStatusMessage(FrameTag, StatusMessageKindNormal, "Selected Everything");
    }
    else
    {
        state->selectionStart = TextPosition{0, 0};
        state->selectionEnd = TextPosition{0, 0};
        PostStatusMessage(FrameTag, StatusMessageKindFailure, "Unselected Everything");
    }
}

void OpenPortByShortcut(AppState *state, const AppInput *input, Window *comMenu)
{
    // A digit released after Ctrl was let go does nothing.
    if (!IsKeyHeld(input, InputKeyCtrl))
        return;
    i32 index = -1;
    for (u32 digit = 1; digit <= 9; digit++)
    {
        if (IsKeyReleased(input, InputKey0 + digit))
            index = (i32)digit - 1;
    }
    if (index < 0)
        return;

    if (comMenu)
        comMenu->open = 0;
    RefreshComPortList();
    if (!state->portAvailable[index])
    {
        PostStatusMessage(FrameTag, StatusMessageKindFailure, "%s not Available!",
                          GetComPortName((u32)index));
        return;
    }
    OpenComPort((u32)index, state->openPort.settings);
}

void TestSelectionByShortcut(AppState *state, const AppInput *input)
{
    if (!IsShortcutPressed(input, InputKeyE) || IsSelectionEmpty(state))
        return;
    const char *name = state->configuration.GenericCountRegexName;
    const char *expression = FindRegex(&state->regexList, name);
    if (!expression)
    {
        PlatformDebugPrint("Could not get Generic Count Regular Expression");
        return;
    }
    char *text;
    u32 size;
    if (!TakeSelectionText(&text, &size))
        return;
    // The whole text, its zero byte included, as one subject.
    b32 matches = RegexMatches(expression, text, size);
    free(text);
    if (matches)
        PostStatusMessage(FrameTag, StatusMessageKindSuccess, "Selection matches \"%s\"", name);
    else
        PostStatusMessage(FrameTag, StatusMessageKindNormal, "Selection does not match \"%s\"",
                          name);
}

// [SECTION] Buttons

void HandleTopBarButtons(AppState *state, const AppInput *input, Window *comMenu)
{
    const View *view = &state->view;
    if (view->mouseOverWindow || !IsRectClicked(input, view->topBar))
        return;
    for (u32 i = 0; i < TopBarButtonCount; i++)
    {
        if (!IsRectClicked(input, view->topBarButtons[i]))
            continue;
        if (i == 0)
            ToggleComMenu(comMenu);
        else
            PostStatusMessage(FrameTag, StatusMessageKindFailure, "Button does nothing.");
    }
}

// Works through a window lying over the button as well.
void HandleClearButton(AppState *state, const AppInput *input)
{
    if (IsRectClicked(input, state->view.clearButton))
        ClearConsole();
}

void SaveSelectionToFile(AppState *state, PlatformServices *host, const AppInput *input)
{
    b32 asked = IsRectClicked(input, state->view.saveButton) || IsShortcutPressed(input, InputKeyS);
    if (!asked || IsSelectionEmpty(state))
        return;

    // No directory: the host decides where saved files go.
    char name[SaveFileNameSize] = {};
    const RealTime now = host->CurrentTime;
    snprintf(name, sizeof(name), SaveFileNameFormat, (u32)now.year, (u32)now.month, (u32)now.day,
             (u32)now.hour, (u32)now.minute, (u32)now.second);

    char *text;
    u32 size;
    if (!TakeSelectionText(&text, &size))
    {
        PostStatusMessage(FrameTag, StatusMessageKindFailure, "Could not save to %s", name);
        return;
    }
    // A non-empty selection always has a size of at least 1, for the zero byte, which
    // the file does not get.
    u32 length = size - 1;
    PlatformDebugPrintf("Saving %u bytes to %s", length, name);
    // The host answers 0 when it did not write the whole file and anything else when it
    // did (an empty file included).
    const u32 written = host->WriteEntireFile(name, text, length);
    free(text);
    if (written != 0)
    {
        PlatformDebugPrint("Done!");
        PostStatusMessage(FrameTag, StatusMessageKindSuccess, "Saved to %s", name);
    }
    else
    {
        PlatformDebugPrintf("Could not save %u bytes to %s: the host did not write it", length,
                            name);
        PostStatusMessage(FrameTag, StatusMessageKindFailure, "Could not save to %s", name);
    }
}
