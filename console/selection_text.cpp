/*
 * Orders the selection's two ends with Min/MaxTextPosition, then walks the line list from the
 * first selected line to the last, handing each piece to Emit. Emit only counts when the
 * destination is null and copies otherwise, so the sizing call and the writing call take the same
 * path and produce the same total.
 */
#include "console/selection_text.h"

#include <string.h>

#include "app/app_state.h"
#include "console/platform.h"

// [SECTION] Positions

TextPosition MinTextPosition(TextPosition a, TextPosition b)
{
    if (a.line == b.line)
        return b.column < a.column ? b : a;
    return b.line < a.line ? b : a;
}

TextPosition MaxTextPosition(TextPosition a, TextPosition b)
{
    if (a.line == b.line)
        return b.column > a.column ? b : a;
    return b.line > a.line ? b : a;
}

// [SECTION] Copying

u32 CopyWithoutControlCodes(const char *bytes, u32 length, char *destination)
{
    u32 count = 0;
    for (u32 i = 0; i < length; i++)
    {
        u8 byte = (u8)bytes[i];
        // Only bytes 1 to 4 are skipped; byte 0 and every value above 4 are kept.
        if (byte >= 1 && byte <= 4)
            continue;
        if (destination)
            destination[count] = (char)byte;
        count++;
    }
    return count;
}

// A column as a byte offset that stays inside the line.
static u32 ClampColumn(const Line *line, i32 column)
{
    if (column <= 0)
        return 0;
    // A column of 5 on a 3-byte line gives 3. On one line the ends are ordered, so end - start
    // cannot wrap.
    return (u32)column < line->length ? (u32)column : line->length;
}

// Appends bytes (all of them, or without the bytes 1 to 4) at `at` when writing.
static u32 Emit(char *destination, u32 at, const char *bytes, u32 length, b32 dropControl)
{
    char *target = destination ? destination + at : 0;
    if (dropControl)
        return CopyWithoutControlCodes(bytes, length, target);
    if (target && length)
        memcpy(target, bytes, length);
    return length;
}

u32 GetSelectionText(char *destination)
{
    AppState *state = GlobalAppState;
    TextPosition from = MinTextPosition(state->selectionStart, state->selectionEnd);
    TextPosition to = MaxTextPosition(state->selectionStart, state->selectionEnd);
    // Equal ends return 0, not 1 for a zero byte.
    if (from.line == to.line && from.column == to.column)
        return 0;

    LineList *lines = &state->lines;
    const char *lineEnd = GlobalPlatform->LineEndStyle == 0 ? "\r\n" : "\n";
    u32 lineEndLength = (u32)strlen(lineEnd);
    u32 size = 0;

    Line *line = 0;
    // A first line outside the list leaves line null. The one-line branch then emits nothing and
    // the result is 1.
    if (from.line >= 0 && (u32)from.line < lines->lineCount)
        line = GetLineAt(lines, from.line);

    if (from.line == to.line)
    {
        if (line)
        {
            u32 start = ClampColumn(line, from.column);
            u32 end = ClampColumn(line, to.column);
            size += Emit(destination, size, line->text + start, end - start, 0);
        }
    }
    else
    {
        // One walk along the nodes from the first selected line to the last.
        i32 index = from.line;
        if (line)
        {
            u32 start = ClampColumn(line, from.column);
            size += Emit(destination, size, line->text + start, line->length - start, 1);
            size += Emit(destination, size, lineEnd, lineEndLength, 0);
            line = (Line *)line->node.next;
            index++;
        }
        // index follows the nodes' line numbers and stops before to.line or the list's end, so
        // only the last line is cut at to.column.
        for (; line && index < to.line && (u32)index < lines->lineCount; index++)
        {
            size += Emit(destination, size, line->text, line->length, 1);
            size += Emit(destination, size, lineEnd, lineEndLength, 0);
            line = (Line *)line->node.next;
        }
        if (line && index == to.line && (u32)index < lines->lineCount)
            size += Emit(destination, size, line->text, ClampColumn(line, to.column), 1);
    }

    if (destination)
        destination[size] = 0;
    // The result counts the terminating zero: selecting "ab" on one line gives 3.
    return size + 1;
}
