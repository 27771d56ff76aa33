#include "reference_layout.h"

#include <stdio.h>

#include "app/app_state.h"
#include "app/line_index.h"
#include "app/line_measurement.h"
#include "render/text.h"

Vec2 ReferenceLayoutLines(LineList *lines, const Font *font)
{
    View *view = &GlobalAppState->view;
    const f32 S = (f32)GlobalConfig->LineSpacing;
    view->markSlot = -1;
    view->firstVisibleLine = 0;
    view->firstVisibleOffset = 0.0f;
    i32 hoveredLine = -1;
    Vec2 p = view->scroll + view->mouse - MakeVec2(view->textArea.x, view->textArea.y) -
             MakeVec2(S, 0.0f);
    f32 width = 0.0f;
    f32 y = 0.0f;
    u32 longest = 0;
    i32 i = 0;
    for (Line *line = (Line *)lines->list.first; line; line = (Line *)line->node.next, i++)
    {
        if (line->length > longest)
        {
            f32 w = MeasureCString(font, line->text).x;
            if (w > width)
                width = w;
            longest = line->length;
        }
        f32 top = y;
        f32 h = GetLineHeight(line, MakeVec2(0.0f, 0.0f), 1);
        y = y + h + S;
        if (top <= view->scroll.y && view->scroll.y < y)
        {
            view->firstVisibleLine = i;
            view->firstVisibleOffset = view->scroll.y - top;
        }
        if (top <= p.y && p.y < y)
        {
            hoveredLine = i;
            view->hoveredOffset = p - MakeVec2(0.0f, top);
            view->hoveredPosition.line = i;
            view->hoveredPosition.column = GetCharIndexAtPosition(font, line->text, view->hoveredOffset);
            view->markSlot = i;
            if (i > 0 && (h + S) / 2.0f > view->hoveredOffset.y)
                view->markSlot = i - 1;
        }
    }
    if (hoveredLine < 0)
    {
        i32 count = (i32)lines->lineCount - 1;
        view->hoveredPosition.line = count > 0 ? count : 0;
        view->hoveredPosition.column = (i32)GetLastLine(lines)->length;
    }
    return MakeVec2(width, y);
}


bool FillWithShortLines(LineList *lines, MemoryArena *arena, u8 *memory, u32 size, u32 count,
                        u64 stamp)
{
    ArenaInitLinear(arena, memory, size);
    FreeLines(lines);
    InitLineList(lines, arena, "");
    Line *line = GetLastLine(lines);
    for (u32 i = 0; i < count; i++)
    {
        char text[32];
        const int length = snprintf(text, sizeof(text), "line %u", i);
        if (i > 0)
            line = AddLine(lines, text, (u32)length);
        else if (!LineAppendBytes(lines, line, (const u8 *)text, (u32)length))
            return false;
        if (!line)
            return false;
        line->timestamp = stamp;
    }
    return AddLineFromCString(lines, "") != 0;
}

void MeasureDrawnLines(AppState *state)
{
    const View *view = &state->view;
    const f32 S = (f32)state->configuration.LineSpacing;
    const f32 scroll = LineDrawingScroll(state);
    Line *line = FindLine(state, view->firstVisibleLine > 0 ? view->firstVisibleLine : 0);
    f32 penY = scroll - view->firstVisibleOffset + state->font.ascent;
    while (line)
    {
        const Vec2 pen = MakeVec2(S, penY);
        const f32 h = GetLineHeight(line, pen, 1);
        GetLineHeight(line, pen, 1);
        penY += h + S;
        line = (Line *)line->node.next;
        if (!(penY - state->font.ascent < scroll + view->textArea.height))
            break;
    }
}
