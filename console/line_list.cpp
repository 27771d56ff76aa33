#include "console/line_list.h"

#include <string.h>

#include "app/app_state.h"
#include "console/global_config.h"
#include "console/platform.h"
#include "foundation/time.h"

// [SECTION] Helpers

static Line *NextLine(Line *line)
{
    return (Line *)line->node.next;
}

static Color NewLineColor(void)
{
    return GlobalConfig ? GlobalConfig->Foreground : 0xFFFFFFFFu;
}

static u64 CurrentTimestamp(void)
{
    return GlobalPlatform ? GetTimestamp(GlobalPlatform->CurrentTime) : 0;
}

// [SECTION] Building

Line *AddLine(LineList *lines, const char *bytes, u32 length)
{
    if (!lines->arena || length == 0xFFFFFFFFu)
        return 0;
    // The text first: a node without its text would have to be unlinked again.
    char *text = (char *)ArenaAlloc(lines->arena, length + 1);
    if (!text)
        return 0;
    Line *line = (Line *)ListAppend(&lines->list, lines->arena, (u32)sizeof(Line));
    if (!line)
    {
        ArenaFree(lines->arena, text);
        return 0;
    }
    if (length)
        memcpy(text, bytes, length);
    text[length] = 0;
    line->length = length;
    line->capacity = length + 1;
    line->text = text;
    line->bannerAnimation = 0;
    line->height = 0;
    line->timestamp = 0;
    line->flags = 0;
    line->color = NewLineColor();
    lines->lineCount++;
    return line;
}

Line *AddLineFromCString(LineList *lines, const char *text)
{
    return AddLine(lines, text, (u32)strlen(text));
}

void InitLineList(LineList *lines, MemoryArena *arena, const char *text)
{
    memset(lines, 0, sizeof(*lines));
    lines->arena = arena;
    ListInit(&lines->list);

    // Only the line feed separates; empty pieces are skipped.
    const char *pieceStart = text;
    const char *at = text;
    for (;; at++)
    {
        if (*at == '\n' || *at == 0)
        {
            if (at > pieceStart)
                AddLine(lines, pieceStart, (u32)(at - pieceStart));
            if (*at == 0)
                break;
            pieceStart = at + 1;
        }
    }
    if (lines->lineCount == 0)
        AddLineFromCString(lines, "");
}

void LineAppendChar(LineList *lines, Line *line, u8 byte)
{
    if (!line || !lines->arena || line->length >= 0xFFFFFFFDu)
        return;
    u32 need = line->length + 2;
    if (line->capacity < need)
    {
        // Grow by a quarter and a little so an endless line costs linear time, not
        // quadratic, and a short one few arena walks; fall back to the exact size when
        // the arena cannot spare the room.
        u32 extra = 8 + line->length / 4;
        u32 grown = need + (extra < 0xFFFFFFFFu - need ? extra : 0);
        char *text = (char *)ArenaAlloc(lines->arena, grown);
        if (!text && grown != need)
        {
            grown = need;
            text = (char *)ArenaAlloc(lines->arena, grown);
        }
        if (!text)
            return;  // the byte is dropped, the line stays as it was
        memcpy(text, line->text, line->length + 1);
        ArenaFree(lines->arena, line->text);
        line->text = text;
        line->capacity = grown;
    }
    line->text[line->length] = (char)byte;
    if (line->length == 0)
        line->timestamp = CurrentTimestamp();
    line->length++;
    line->text[line->length] = 0;
}

// [SECTION] Lookup

Line *GetLastLine(LineList *lines)
{
    return (Line *)ListGetLast(&lines->list);
}

Line *GetLineAt(LineList *lines, i32 index)
{
    return (Line *)ListGetAt(&lines->list, index);
}

// [SECTION] Freeing and clearing

void FreeLines(LineList *lines)
{
    if (lines->arena)
    {
        for (Line *line = (Line *)lines->list.first; line; line = NextLine(line))
            ArenaFree(lines->arena, line->text);
        ListFreeAll(&lines->list, lines->arena);
    }
    lines->lineCount = 0;
    lines->arena = 0;
}

void ClearConsole(void)
{
    AppState *state = GlobalAppState;
    PlatformDebugPrint("Clearing Console");
    if (!state)
        return;
    FreeLines(&state->lines);
    InitLineList(&state->lines, &state->arena, "");
    state->selectionStart = TextPosition{0, 0};
    state->selectionEnd = TextPosition{0, 0};
    state->view.hoveredPosition = TextPosition{0, 0};
    state->counter = 0;
}
