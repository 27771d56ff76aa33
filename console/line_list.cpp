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

// [SECTION] Changes

void NoteLinesChanged(LineList *lines, u32 index)
{
    if (index < lines->changedFrom)
        lines->changedFrom = index;
}

// The index of the line when it is one of the last two, which received data changes and
// whose indices are known without a walk.
static b32 FindNearTheEnd(LineList *lines, const Line *line, u32 *index)
{
    const Line *near = GetLastLine(lines);
    u32 at = lines->lineCount;
    for (u32 k = 0; k < 2 && near && at > 0; k++, near = (const Line *)near->node.prev)
    {
        at--;
        if (near == line)
        {
            *index = at;
            return 1;
        }
    }
    return 0;
}

// The line changed (text, length, stamp or marks): what the view derived from it and from
// the line before it (whose banner its stamp decides) is measured again. Any line but the
// last two counts as changed from the first.
static void NoteLineChanged(LineList *lines, const Line *line)
{
    u32 index = 0;
    if (FindNearTheEnd(lines, line, &index) && index > 0)
        index--;
    NoteLinesChanged(lines, index);
}

// The line lost its last byte: what was measured of its text beyond its new length, and
// (for a line that is not one of the last two) of every line's, no longer holds.
static void NoteLineShortened(LineList *lines, const Line *line)
{
    u32 index = 0;
    u32 kept = 0;
    if (FindNearTheEnd(lines, line, &index))
        kept = line->length;
    if (index < lines->shortenedLine)
    {
        lines->shortenedLine = index;
        lines->shortenedTo = kept;
    }
    else if (index == lines->shortenedLine && kept < lines->shortenedTo)
    {
        lines->shortenedTo = kept;
    }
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
    // The line before now has a next line, which decides its banner.
    if (lines->lineCount > 0)
        NoteLinesChanged(lines, lines->lineCount - 1);
    lines->lineCount++;
    return line;
}

Line *AddLineFromCString(LineList *lines, const char *text)
{
    return AddLine(lines, text, (u32)strlen(text));
}

void InitLineList(LineList *lines, MemoryArena *arena, const char *text)
{
    // Zeroed, changedFrom and shortenedLine say that every line is new to the view.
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

// Makes room for `need` bytes of text block. Growing by a quarter of the length keeps an
// endless line linear in time; a line that arrives in one piece gets an exact block. When
// the arena cannot spare the extra room, the exact size is tried.
static b32 ReserveText(LineList *lines, Line *line, u32 need)
{
    if (line->capacity >= need)
        return 1;
    u32 extra = line->length / 4;
    u32 grown = need + (extra < 0xFFFFFFFFu - need ? extra : 0);
    char *text = (char *)ArenaAlloc(lines->arena, grown);
    if (!text && grown != need)
    {
        grown = need;
        text = (char *)ArenaAlloc(lines->arena, grown);
    }
    if (!text)
        return 0;
    memcpy(text, line->text, line->length + 1);
    ArenaFree(lines->arena, line->text);
    line->text = text;
    line->capacity = grown;
    return 1;
}

void LineAppendChar(LineList *lines, Line *line, u8 byte)
{
    if (!line || !lines->arena || line->length >= 0xFFFFFFFDu)
        return;
    if (!ReserveText(lines, line, line->length + 2))
        return;  // the byte is dropped, the line stays as it was
    line->text[line->length] = (char)byte;
    NoteLineChanged(lines, line);
    if (line->length == 0)
        line->timestamp = CurrentTimestamp();
    line->length++;
    line->text[line->length] = 0;
}

b32 LineAppendBytes(LineList *lines, Line *line, const u8 *bytes, u32 count)
{
    if (!line || !lines->arena)
        return 0;
    if (count == 0)
        return 1;
    u64 need = (u64)line->length + count + 1;
    if (need > 0xFFFFFFFEu || !ReserveText(lines, line, (u32)need))
        return 0;
    memcpy(line->text + line->length, bytes, count);
    NoteLineChanged(lines, line);
    if (line->length == 0)
        line->timestamp = CurrentTimestamp();
    line->length += count;
    line->text[line->length] = 0;
    return 1;
}

void LineRemoveLastChar(LineList *lines, Line *line)
{
    if (!line || line->length == 0)
        return;
    NoteLineChanged(lines, line);
    line->length--;
    line->text[line->length] = 0;
    NoteLineShortened(lines, line);
}

void StampLine(LineList *lines, Line *line)
{
    if (!line || line->timestamp != 0)
        return;
    NoteLineChanged(lines, line);
    line->timestamp = CurrentTimestamp();
}

void SetLineFlags(LineList *lines, Line *line, u32 index, u8 flags)
{
    if (!line || line->flags == flags)
        return;
    NoteLinesChanged(lines, index);
    line->flags = flags;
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
        // A full console holds millions of blocks: freed in one walk of the heap, they
        // leave it as freeing every text and then every node one by one would.
        ArenaBatch batch;
        ArenaBeginBatch(&batch, lines->arena);
        for (Line *line = (Line *)lines->list.first; line; line = NextLine(line))
            ArenaBatchFree(&batch, line->text);
        ListBatchFreeAll(&lines->list, &batch);
        ArenaEndBatch(&batch);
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
    state->consoleFull = 0;  // received bytes are taken again; a new fill is said again
}
