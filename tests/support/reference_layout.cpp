/*
 * Computes reference results for the console's line layout and the line index's text measures, to
 * test them against. ReferenceLayoutLines walks every line and writes the hovered position, first
 * visible line and mark slot into the global view. MeasureDrawnLines repeats the drawing pass's
 * height queries without drawing. FillWithShortLines builds large line lists in a linear arena.
 * CheckTextMeasures walks each measured line byte by byte with single-byte advances, then compares
 * the index's kept sums and its answers against that walk, bit for bit.
 */
#include "reference_layout.h"

#include <stdio.h>
#include <string.h>

#include <random>
#include <vector>

#include "app/app_state.h"
#include "app/line_index.h"
#include "app/line_measurement.h"
#include "render/text.h"
#include "rect_compare.h"

Vec2 ReferenceLayoutLines(LineList *lines, const Font *font)
{
    View *view = &GlobalAppState->view;
    const f32 S = (f32)GlobalConfig->LineSpacing;
    view->markSlot = -1;
    view->firstVisibleLine = 0;
    view->firstVisibleOffset = 0.0f;
    i32 hoveredLine = -1;
    // The mouse in content coordinates: add the scroll, then subtract the text area's corner and
    // the left margin S that the pen starts from.
    Vec2 p = view->scroll + view->mouse - MakeVec2(view->textArea.x, view->textArea.y) -
             MakeVec2(S, 0.0f);
    f32 width = 0.0f;
    f32 y = 0.0f;
    u32 longest = 0;
    i32 i = 0;
    for (Line *line = (Line *)lines->list.first; line; line = (Line *)line->node.next, i++)
    {
        // Only a line longer than every earlier one is measured, so the width is the widest among
        // the successively longest lines.
        if (line->length > longest)
        {
            f32 w = MeasureCString(font, line->text).x;
            if (w > width)
                width = w;
            longest = line->length;
        }
        f32 top = y;
        f32 h = GetLineHeight(line, MakeVec2(0.0f, 0.0f), 1);
        // Each band is the line's height plus S, summed in single precision one band after
        // another; for example, heights 20 and 20 with S 2 give bands [0,22) and [22,44).
        y = y + h + S;
        // Bands are half-open, so a scroll of exactly 22 in the example above belongs to the
        // second line.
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
    // When no band holds the mouse, the position falls to the end of the last line, and a line
    // count of 0 still clamps the line to 0.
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
        // For i > 0 a new line is added; a null line from AddLine, or a false from the append,
        // means the arena ran out.
        if (i > 0)
            line = AddLine(lines, text, (u32)length);
        else if (!LineAppendBytes(lines, line, (const u8 *)text, (u32)length))
            return false;
        if (!line)
            return false;
        line->timestamp = stamp;
    }
    // The trailing empty line is added last; a 0 from AddLineFromCString means it did not fit.
    return AddLineFromCString(lines, "") != 0;
}

void MeasureDrawnLines(AppState *state)
{
    const View *view = &state->view;
    const f32 S = (f32)state->configuration.LineSpacing;
    const f32 scroll = LineDrawingScroll(state);
    // A negative first visible line is clamped to 0.
    Line *line = FindLine(state, view->firstVisibleLine > 0 ? view->firstVisibleLine : 0);
    // The pen starts on the first line's baseline: the scroll, less the part of that line already
    // scrolled past, plus the ascent.
    f32 penY = scroll - view->firstVisibleOffset + state->font.ascent;
    while (line)
    {
        const Vec2 pen = MakeVec2(S, penY);
        const f32 h = GetLineHeight(line, pen, 1);
        // The second call is the drawing pass's second measurement of the same line; its result is
        // not used.
        GetLineHeight(line, pen, 1);
        penY += h + S;
        line = (Line *)line->node.next;
        // Stops once the next line's top, penY less the ascent, reaches the text area's bottom;
        // each measured line, the first included, begins above that edge or is the first.
        if (!(penY - state->font.ascent < scroll + view->textArea.height))
            break;
    }
}

// [SECTION] Text measures against a walk

namespace {

bool SameBits(f32 a, f32 b)
{
    // Bit equality tells -0 from +0 and matches an identical NaN, which == would not.
    return FloatBits(a) == FloatBits(b);
}

std::string Describe(u32 line, const char *what, u64 at, f32 got, f32 want)
{
    char text[200];
    snprintf(text, sizeof(text), "line %u: %s at %llu is %.9g, a walk gives %.9g", line, what,
             (unsigned long long)at, got, want);
    return text;
}

// The walk: the sums DrawString and MeasureText keep, byte after byte.
struct Walked
{
    std::vector<f32> widths;  // widths[i]: the first i bytes, from 0
    std::vector<f32> pens;    // pens[i]: the pen before byte i, from the drawing's pen x
};

// Into `walked`, whose memory stays from one line to the next: fresh pages for every line
// of megabytes would cost more than the walk.
void WalkText(const Font *font, const Line *line, f32 penX, Walked *into)
{
    Walked &walked = *into;
    // Both arrays have length + 1 entries: entry i is the state before byte i, and the last entry
    // covers the whole line.
    walked.widths.resize((size_t)line->length + 1);
    walked.pens.resize((size_t)line->length + 1);
    // One advance per byte value, each from MeasureText on that single byte, so the walk adds the
    // same per-byte values in the same order.
    f32 advances[256];
    for (u32 b = 0; b < 256; b++)
    {
        const char byte = (char)b;
        advances[b] = MeasureText(font, &byte, 1).x;
    }
    f32 width = 0.0f;
    f32 pen = penX;
    for (u32 i = 0;; i++)
    {
        // The sums are stored before byte i is added, so widths[0] is 0 and pens[0] is penX;
        // advances of 7 and 8 give widths 0, 7 and 15.
        walked.widths[i] = width;
        walked.pens[i] = pen;
        if (i == line->length)
            break;
        // The byte is read as unsigned, so values above 127 index the table instead of a negative
        // slot.
        const f32 advance = advances[(u8)line->text[i]];
        width += advance;
        pen += advance;
    }
}

// What a walk says of the measure as far as it goes: the line it names, the sums at its
// end and at every kept position, the first zero byte.
std::string CheckMeasuredPart(const LineMeasure *measure, const Walked &walked)
{
    const u32 k = measure->index;
    const Line *line = measure->line;
    // A measure past the text would index the walk out of range, so it is rejected first.
    if (measure->measured > line->length)
        return "line " + std::to_string(k) + ": measured past its end";
    // The width and the pen after the measured bytes must both match the walk; the message reports
    // the width.
    if (!SameBits(measure->sums.width, walked.widths[measure->measured]) ||
        !SameBits(measure->sums.pen, walked.pens[measure->measured]))
        return Describe(k, "the width", measure->measured, measure->sums.width,
                        walked.widths[measure->measured]);
    for (u32 m = 0; m < measure->markCount; m++)
    {
        // Mark m sits at (m + 1) strides; with a stride of 64, mark 0 is at byte 64 and mark 1 at
        // byte 128.
        const u32 at = (m + 1) * MeasureStride;
        if (at > measure->measured)
            return "line " + std::to_string(k) + ": a kept position past what was measured";
        if (!SameBits(measure->marks[m].width, walked.widths[at]) ||
            !SameBits(measure->marks[m].pen, walked.pens[at]))
            return Describe(k, "a kept width", at, measure->marks[m].width, walked.widths[at]);
    }
    // Only the measured part is searched, and with no zero byte there the measure must hold
    // LineNone.
    const void *zero = memchr(line->text, 0, measure->measured);
    const u32 zeroAt = zero ? (u32)((const char *)zero - line->text) : LineNone;
    if (measure->zeroAt != zeroAt)
        return "line " + std::to_string(k) + ": the first zero byte is misplaced";
    if (zero && !SameBits(measure->zeroWidth, walked.widths[zeroAt]))
        return Describe(k, "the width before the zero byte", zeroAt, measure->zeroWidth,
                        walked.widths[zeroAt]);
    return "";
}

// What the line's text is asked for, at a few places, against the text routines.
std::string CheckAnswers(AppState *state, Line *line, u32 k, const Walked &walked,
                         std::mt19937 *random)
{
    const Font *font = &state->font;
    const f32 cWidth = MeasureCString(font, line->text).x;
    const f32 textWidth = LineTextWidth(state, line, k);
    if (!SameBits(textWidth, cWidth))
        return Describe(k, "MeasureCString's width", 0, textWidth, cWidth);
    // These counts probe both ends and one stride, where the kept positions begin; a count past
    // the line, such as length - 1 wrapping on an empty line, is skipped below.
    std::vector<u32> counts = {0, 1, MeasureStride - 1, MeasureStride, MeasureStride + 1,
                               line->length - 1, line->length};
    // Six more counts are drawn from 0 to the length, inclusive.
    for (int n = 0; n < 6; n++)
        counts.push_back((u32)((*random)() % ((u64)line->length + 1)));
    for (u32 count : counts)
    {
        if (count > line->length)
            continue;
        const f32 got = LinePrefixWidth(state, line, k, count);
        if (!SameBits(got, walked.widths[count]))
            return Describe(k, "the width of the first bytes", count, got, walked.widths[count]);
    }
    const f32 band = font->lineHeight + (f32)GlobalConfig->LineSpacing;
    for (int n = 0; n < 4; n++)
    {
        const u32 at = (u32)((*random)() % ((u64)line->length + 1));
        // The jitter runs from -10 to +10 in steps of 0.01, so each probe lands on either side of
        // a byte boundary.
        const f32 jitter = (f32)((*random)() % 2001) / 100.0f - 10.0f;
        // Three probes sit mid-band, and the fourth lies just below the first band.
        const f32 y = n == 3 ? band + 1.0f : band / 2.0f;
        const Vec2 position = MakeVec2(walked.widths[at] + jitter, y);
        const i32 got = LineCharIndexAtPosition(state, line, k, position);
        const i32 want = GetCharIndexAtPosition(font, line->text, position);
        if (got != want)
            return Describe(k, "the caret index near byte", at, (f32)got, (f32)want);
    }

    // A drawing's start: the pen there as the walk has it, and no glyph before it that
    // could reach the window's left edge.
    const f32 penX = state->lineIndex.penOrigin;
    for (int n = 0; n < 2; n++)
    {
        const u32 at = (u32)((*random)() % ((u64)line->length + 1));
        // The left edge lies within -100 to +99 of a walked pen position.
        const f32 left = walked.pens[at] + (f32)((*random)() % 200) - 100.0f;
        f32 x = 0.0f;
        const u32 start = LineDrawStart(state, line, k, penX, left, &x);
        // The start must lie on the line, and the returned pen must be the walk's pen at that
        // byte.
        if (start > line->length || !SameBits(x, walked.pens[start]))
            return Describe(k, "a drawing's start pen", start, x, walked.pens[start]);
        if (start > 0 && memchr(line->text, 0, start))
            return "line " + std::to_string(k) + ": a drawing starts past a zero byte";
        // Each byte passed over must have a glyph box ending left of the edge; bytes without a
        // glyph slot are skipped.
        for (u32 i = 0; i < start; i++)
        {
            const u32 slot = GetGlyphIndex(font, (u8)line->text[i]);
            if (slot >= ArrayCount(font->glyphs))
                continue;
            const Glyph *glyph = &font->glyphs[slot];
            const f32 boxLeft = walked.pens[i] + glyph->xOffset;
            if (boxLeft + (f32)glyph->width >= left)
                return Describe(k, "a glyph passed over reaches the window at byte", i,
                                boxLeft + (f32)glyph->width, left);
        }
    }
    return "";
}

}  // namespace

std::string CheckTextMeasures(AppState *state, u32 probe)
{
    // Seeding with the probe gives the same random places on every run.
    std::mt19937 random(probe);
    // Static, so its vectors keep their memory across lines and across calls, as WalkText expects.
    static Walked walked;
    const LineIndex *index = &state->lineIndex;
    // Any question first takes what the lines lost since the last one.
    Line *first = (Line *)state->lines.list.first;
    if (first)
        LineTextWidth(state, first, 0);
    for (u32 m = 0; m < index->measureCount; m++)
    {
        // Measures must name strictly increasing lines, which also rules out two measures of one
        // line.
        if (m > 0 && index->measures[m - 1].index >= index->measures[m].index)
            return "the measures are not in the order of their lines";
        const u32 k = index->measures[m].index;
        Line *line = index->measures[m].line;
        // The measure's line pointer must be the node at its index in the list.
        if (k >= state->lines.lineCount || GetLineAt(&state->lines, (i32)k) != line)
            return "a measure names line " + std::to_string(k) + ", which is another";
        WalkText(&state->font, line, index->penOrigin, &walked);
        std::string problem = CheckMeasuredPart(&index->measures[m], walked);
        // The answers are checked only once the kept sums agree with the walk.
        if (problem.empty())
            problem = CheckAnswers(state, line, k, walked, &random);
        if (!problem.empty())
            return problem;
    }
    return "";
}
