#include "app/line_index.h"

#include <stdlib.h>
#include <string.h>

#include "app/app_state.h"
#include "app/line_measurement.h"
#include "console/global_config.h"
#include "console/platform.h"
#include "foundation/time.h"
#include "render/text.h"

// From here on single precision rounds whole pixels.
static const f64 ExactFrom = 16777216.0;

// [SECTION] Helpers

static Line *NextLine(Line *line)
{
    return (Line *)line->node.next;
}

static LineIndexSettings CurrentSettings(const AppState *state)
{
    const GlobalConfiguration *config = &state->configuration;
    LineIndexSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.fontLineHeight = state->font.lineHeight;
    settings.lineSpacing = config->LineSpacing;
    settings.tabWidth = config->TabWidth;
    settings.bannerEnabled = config->ElapsedBannerEnabled ? 1 : 0;
    settings.bannerTime = config->ElapsedBannerTime;
    settings.bannerHeight = config->ElapsedBannerHeight;
    settings.thickMarkHeight = config->ThickMarkHeight;
    return settings;
}

// Bands found by a search need tops that never go back: no negative spacing, thick mark or
// font height (a banner only adds). A height that is not a number also makes tops go back.
static b32 TopsNeverGoBack(const LineIndexSettings *settings)
{
    return settings->lineSpacing >= 0 && settings->thickMarkHeight >= 0 &&
           settings->fontLineHeight >= 0.0f && settings->fontLineHeight <= 1e30f;
}

// Grows a C-heap array to hold `count` items of `size` bytes, by half and `spare` items
// more; false when it cannot.
static b32 Reserve(void **items, u32 *capacity, u32 count, u32 size, u32 spare)
{
    if (count <= *capacity)
        return 1;
    u64 grown = (u64)*capacity + *capacity / 2 + spare;
    if (grown < count)
        grown = count;
    void *more = realloc(*items, (size_t)(grown * size));
    if (!more)
        return 0;
    *items = more;
    *capacity = (u32)grown;
    return 1;
}

static void FreeMemory(LineIndex *index)
{
    free(index->blocks);
    free(index->opening);
    index->blocks = 0;
    index->opening = 0;
    index->blockCapacity = 0;
    index->openingCapacity = 0;
    index->openingCount = 0;
}

// The index's memory could not be had: from now on every pass measures every line.
static void StartWalking(LineIndex *index)
{
    FreeMemory(index);
    index->walks = 1;
    PlatformDebugPrint("The line index cannot be had: every layout pass measures every line.");
}

// The walk's running sums, as a walk of every line from the head keeps them.
struct Sums
{
    f64 exactTop;
    f32 top;
    f32 width;
    u32 longest;
};

// One line of the walk: the widest-line rule (only a line longer in bytes than every
// earlier one is measured, so a shorter line that draws wider does not widen the content),
// then its band. The additions are those of a walk from the head, in its order.
static void AddLine(Sums *sums, AppState *state, Line *line, u32 i, f32 height, f32 spacing)
{
    if (line->length > sums->longest)
    {
        f32 w = LineTextWidth(state, line, i);
        if (w > sums->width)
            sums->width = w;
        sums->longest = line->length;
    }
    sums->top = sums->top + height + spacing;
    sums->exactTop += (f64)height + (f64)spacing;
}

static b32 NextIsUnstamped(const Line *line)
{
    const Line *next = (const Line *)line->node.next;
    return next && next->timestamp == 0;
}

// [SECTION] Text measures

static void ForgetMeasuresFrom(LineIndex *index, u32 slot)
{
    for (u32 k = slot; k < index->measureCount; k++)
        free(index->measures[k].marks);
    index->measureCount = slot;
}

// Takes the advances and the pen origin of now for the measures; false when they differ
// from what the kept measures were made with.
static b32 TakeCurrentAdvances(AppState *state)
{
    LineIndex *index = &state->lineIndex;
    f32 advances[256];
    b32 right = 1;
    for (u32 b = 0; b < 256; b++)
    {
        advances[b] = GetCharacterAdvance(&state->font, (u8)b);
        if (!(advances[b] >= 0.0f))
            right = 0;
    }
    const f32 origin = (f32)state->configuration.LineSpacing;
    const b32 same = index->advancesKnown &&
                     memcmp(advances, index->advances, sizeof(advances)) == 0 &&
                     memcmp(&origin, &index->penOrigin, sizeof(origin)) == 0;
    memcpy(index->advances, advances, sizeof(advances));
    index->penOrigin = origin;
    index->penOnlyMovesRight = right;
    index->advancesKnown = 1;
    return same;
}

// The kept measures go when they were made with other advances than today's.
static void ForgetMeasuresOfOtherAdvances(AppState *state)
{
    LineIndex *index = &state->lineIndex;
    if (index->measureCount > 0 && !TakeCurrentAdvances(state))
        ForgetMeasuresFrom(index, 0);
}

// The first measure of a line at `line` or later.
static u32 FindMeasureSlot(const LineIndex *index, u32 line)
{
    u32 low = 0;
    u32 high = index->measureCount;
    while (low < high)
    {
        const u32 mid = low + (high - low) / 2;
        if (index->measures[mid].index < line)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Back to the last kept position at most `kept` bytes in: the bytes before it stayed.
static void KeepFirstBytes(const LineIndex *index, LineMeasure *measure, u32 kept)
{
    if (measure->measured <= kept)
        return;
    u32 marks = kept / MeasureStride;
    if (marks > measure->markCount)
        marks = measure->markCount;
    measure->markCount = marks;
    measure->measured = marks * MeasureStride;
    measure->sums = marks ? measure->marks[marks - 1] : LinePen{0.0f, index->penOrigin};
    if (measure->zeroAt != LineNone && measure->zeroAt >= measure->measured)
        measure->zeroAt = LineNone;
}

// What the lines lost since the last look: the measure of the first line that lost bytes
// goes back before them, those of the lines after it go.
static void TakeLostBytes(AppState *state)
{
    LineList *lines = &state->lines;
    LineIndex *index = &state->lineIndex;
    const u32 line = lines->shortenedLine;
    if (line == LineNone)
        return;
    lines->shortenedLine = LineNone;
    u32 slot = FindMeasureSlot(index, line);
    if (slot < index->measureCount && index->measures[slot].index == line)
        KeepFirstBytes(index, &index->measures[slot++], lines->shortenedTo);
    ForgetMeasuresFrom(index, slot);
}

// Adds the advances of text[from, to) to the two sums, one after another.
static void AddAdvances(const f32 *advances, const u8 *text, u32 from, u32 to, LinePen *sums)
{
    f32 width = sums->width;
    f32 pen = sums->pen;
    for (u32 at = from; at < to; at++)
    {
        const f32 advance = advances[text[at]];
        width = width + advance;
        pen = pen + advance;
    }
    sums->width = width;
    sums->pen = pen;
}

// Measures the bytes appended since, keeping the sums every MeasureStride bytes while
// there is memory for them (a position that cannot be kept ends the kept ones).
static void ExtendMeasure(const LineIndex *index, LineMeasure *measure, const Line *line)
{
    const u8 *text = (const u8 *)line->text;
    const u32 length = line->length;
    u32 at = measure->measured;
    if (at >= length)
        return;
    u32 zero = LineNone;
    if (measure->zeroAt == LineNone)
    {
        const u8 *found = (const u8 *)memchr(text + at, 0, length - at);
        if (found)
            zero = (u32)(found - text);
    }
    LinePen sums = measure->sums;
    while (at < length)
    {
        const u64 next = ((u64)at / MeasureStride + 1) * MeasureStride;
        const u32 end = next < length ? (u32)next : length;
        if (zero != LineNone && zero < end)
        {
            AddAdvances(index->advances, text, at, zero, &sums);
            measure->zeroAt = zero;
            measure->zeroWidth = sums.width;
            at = zero;
            zero = LineNone;
        }
        AddAdvances(index->advances, text, at, end, &sums);
        at = end;
        const b32 kept = at % MeasureStride == 0 && at / MeasureStride == measure->markCount + 1;
        // Few at first: most long lines are a few kept positions long.
        if (kept && Reserve((void **)&measure->marks, &measure->markCapacity,
                            measure->markCount + 1, (u32)sizeof(LinePen), 4))
            measure->marks[measure->markCount++] = sums;
    }
    measure->sums = sums;
    measure->measured = length;
}

// The line's measure, made or brought up to date; null for a line shorter than
// MeasureStride or without the memory for it.
static LineMeasure *MeasureOf(AppState *state, Line *line, u32 lineIndex)
{
    TakeLostBytes(state);
    if (line->length < MeasureStride)
        return 0;
    LineIndex *index = &state->lineIndex;
    const u32 slot = FindMeasureSlot(index, lineIndex);
    LineMeasure *measure = 0;
    if (slot < index->measureCount && index->measures[slot].index == lineIndex)
    {
        measure = &index->measures[slot];
        // Another line at that index, or one shortened behind the list's back: measured
        // from its first byte again.
        if (measure->line != line || measure->measured > line->length)
        {
            measure->line = line;
            KeepFirstBytes(index, measure, 0);
        }
    }
    else
    {
        if (index->measureCount == 0)
            TakeCurrentAdvances(state);
        if (!Reserve((void **)&index->measures, &index->measureCapacity, index->measureCount + 1,
                     (u32)sizeof(LineMeasure), 64))
            return 0;
        memmove(&index->measures[slot + 1], &index->measures[slot],
                (index->measureCount - slot) * sizeof(LineMeasure));
        index->measureCount++;
        measure = &index->measures[slot];
        memset(measure, 0, sizeof(*measure));
        measure->line = line;
        measure->index = lineIndex;
        measure->zeroAt = LineNone;
        measure->sums = LinePen{0.0f, index->penOrigin};
    }
    ExtendMeasure(index, measure, line);
    return measure;
}

// Where C-string routines stop: the first zero byte, or the end.
static u32 MeasuredStringLength(const LineMeasure *measure)
{
    return measure->zeroAt != LineNone ? measure->zeroAt : measure->measured;
}

f32 LineTextWidth(AppState *state, Line *line, u32 index)
{
    const LineMeasure *measure = MeasureOf(state, line, index);
    if (!measure)
        return MeasureCString(&state->font, line->text).x;
    return measure->zeroAt != LineNone ? measure->zeroWidth : measure->sums.width;
}

f32 LinePrefixWidth(AppState *state, Line *line, u32 index, u32 count)
{
    const LineMeasure *measure = MeasureOf(state, line, index);
    if (!measure || count > measure->measured)
        return MeasureText(&state->font, line->text, count).x;
    if (count == measure->measured)
        return measure->sums.width;
    u32 marks = count / MeasureStride;
    if (marks > measure->markCount)
        marks = measure->markCount;
    LinePen sums = {marks ? measure->marks[marks - 1].width : 0.0f, 0.0f};
    AddAdvances(state->lineIndex.advances, (const u8 *)line->text, marks * MeasureStride, count,
                &sums);
    return sums.width;
}

// The number of kept positions, from the first, for which `holds` is true; it must hold
// for a first run of them and for none after.
template <typename Holds>
static u32 CountMarksWhere(const LineMeasure *measure, Holds holds)
{
    u32 low = 0;
    u32 high = measure->markCount;
    while (low < high)
    {
        const u32 mid = low + (high - low + 1) / 2;
        if (holds(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

i32 LineCharIndexAtPosition(AppState *state, Line *line, u32 index, Vec2 position)
{
    const Font *font = &state->font;
    const LineMeasure *measure = MeasureOf(state, line, index);
    if (!measure)
        return GetCharIndexAtPosition(font, line->text, position);
    const u32 stop = MeasuredStringLength(measure);
    if (position.y > font->lineHeight + (f32)GlobalConfig->LineSpacing)
        return (i32)stop;
    // Widths never go back, so no boundary before a kept position at most x wide is wider;
    // the search may begin there when no zero byte comes first.
    u32 marks = 0;
    if (state->lineIndex.penOnlyMovesRight)
        marks = CountMarksWhere(measure, [&](u32 k) {
            return (u64)k * MeasureStride < stop && measure->marks[k - 1].width <= position.x;
        });
    const f32 width = marks ? measure->marks[marks - 1].width : 0.0f;
    return GetCharIndexFrom(font, line->text, position.x, marks * MeasureStride, width);
}

// True when every glyph drawn with the pen at x ends left of `left`, as the drawing's
// test of a box against the window's left edge rounds it.
static b32 GlyphsEndLeftOf(const Font *font, f32 x, f32 left)
{
    for (u32 slot = 0; slot < ArrayCount(font->glyphs); slot++)
    {
        const Glyph *glyph = &font->glyphs[slot];
        if (!(x + glyph->xOffset + (f32)glyph->width < left))
            return 0;
    }
    return 1;
}

u32 LineDrawStart(AppState *state, Line *line, u32 index, f32 penX, f32 left, f32 *x)
{
    *x = penX;
    const LineIndex *lineIndex = &state->lineIndex;
    const LineMeasure *measure = MeasureOf(state, line, index);
    if (!measure || !lineIndex->penOnlyMovesRight ||
        memcmp(&penX, &lineIndex->penOrigin, sizeof(penX)) != 0)
        return 0;
    // The pen never goes back, so every glyph before a kept position whose glyphs all end
    // left of the window does too; the drawing stops at a zero byte, so none may lie before.
    const u32 stop = MeasuredStringLength(measure);
    const Font *font = &state->font;
    const u32 marks = CountMarksWhere(measure, [&](u32 k) {
        return (u64)k * MeasureStride <= stop &&
               GlyphsEndLeftOf(font, measure->marks[k - 1].pen, left);
    });
    if (marks)
        *x = measure->marks[marks - 1].pen;
    return marks * MeasureStride;
}

// [SECTION] Measuring

// Measures the lines whose banner is opening and lie before `from` (the walk measures the
// rest), keeping those still opening; returns the first whose height differs from the one
// the sums hold, whichever measurement changed it.
static u32 MeasureOpeningLines(AppState *state, u32 from)
{
    LineIndex *index = &state->lineIndex;
    u32 changed = 0xFFFFFFFFu;
    u32 kept = 0;
    for (u32 k = 0; k < index->openingCount; k++)
    {
        OpeningLine opening = index->opening[k];
        if (opening.index >= from)
            break;
        Line *line = FindLine(state, (i32)opening.index);
        if (!line)
            break;
        const f32 after = GetLineHeight(line, MakeVec2(0.0f, 0.0f), 1);
        if (memcmp(&opening.height, &after, sizeof(f32)) != 0 && opening.index < changed)
            changed = opening.index;
        opening.height = after;
        if (IsBannerOpening(line))
            index->opening[kept++] = opening;
    }
    index->openingCount = kept;
    return changed;
}

// The first line whose banner runs on the clock: the lines before an unstamped line.
static u32 FirstClockedLine(const LineIndex *index)
{
    const u32 blocks = (index->measuredCount + BlockLines - 1) / BlockLines;
    for (u32 b = 0; b < blocks; b++)
        if (index->blocks[b].clocked)
            return b * BlockLines;
    return 0xFFFFFFFFu;
}

// Walks from the block holding line `from` to the end: measures the lines from `measureFrom`
// on, takes the stored heights before it, and writes the blocks and the totals.
static void Walk(AppState *state, u32 from, u32 measureFrom)
{
    LineIndex *index = &state->lineIndex;
    LineList *lines = &state->lines;
    const f32 S = (f32)state->configuration.LineSpacing;
    const u32 count = lines->lineCount;
    // From the last block measured before, at the latest: later ones were never written.
    u32 b = from / BlockLines;
    if (b * BlockLines >= index->measuredCount)
        b = index->measuredCount ? (index->measuredCount - 1) / BlockLines : 0;
    // Without room for the blocks or the opening lines the pass still measures and sums
    // what it must, as a walk of every line would, writing no block; the next one walks.
    b32 room = Reserve((void **)&index->blocks, &index->blockCapacity,
                       (count + BlockLines - 1) / BlockLines + 1, (u32)sizeof(LineBlock), 64) &&
               Reserve((void **)&index->opening, &index->openingCapacity,
                       index->openingCount + 1, (u32)sizeof(OpeningLine), 64);
    Sums sums = {};
    Line *line = (Line *)lines->list.first;
    if (b > 0)
    {
        const LineBlock *block = &index->blocks[b];
        sums.exactTop = block->exactTop;
        sums.top = block->top;
        sums.width = block->width;
        sums.longest = block->longest;
        line = block->first;
    }
    // The opening lines before measureFrom are kept by MeasureOpeningLines; the walk adds
    // the later ones, in order.
    for (u32 i = b * BlockLines; line; line = NextLine(line), i++)
    {
        if (room && i % BlockLines == 0)
        {
            LineBlock *block = &index->blocks[i / BlockLines];
            block->first = line;
            block->exactTop = sums.exactTop;
            block->top = sums.top;
            block->width = sums.width;
            block->longest = sums.longest;
            block->clocked = 0;
        }
        f32 h = line->height;
        if (i >= measureFrom)
        {
            h = GetLineHeight(line, MakeVec2(0.0f, 0.0f), 1);
            if (room && IsBannerOpening(line))
            {
                room = Reserve((void **)&index->opening, &index->openingCapacity,
                               index->openingCount + 1, (u32)sizeof(OpeningLine), 64);
                if (room)
                    index->opening[index->openingCount++] = OpeningLine{i, h};
            }
        }
        if (room && NextIsUnstamped(line))
            index->blocks[i / BlockLines].clocked = 1;
        AddLine(&sums, state, line, i, h, S);
    }
    index->exactHeight = sums.exactTop;
    index->height = sums.top;
    index->width = sums.width;
    index->longest = sums.longest;
    index->measuredCount = count;
    if (!room)
        StartWalking(index);
}

// Without the index: every line measured, as a walk from the head does.
static void WalkWithoutIndex(AppState *state)
{
    LineIndex *index = &state->lineIndex;
    const f32 S = (f32)state->configuration.LineSpacing;
    Sums sums = {};
    u32 i = 0;
    for (Line *line = (Line *)state->lines.list.first; line; line = NextLine(line), i++)
        AddLine(&sums, state, line, i, GetLineHeight(line, MakeVec2(0.0f, 0.0f), 1), S);
    index->exactHeight = sums.exactTop;
    index->height = sums.top;
    index->width = sums.width;
    index->longest = sums.longest;
    index->measuredCount = state->lines.lineCount;
}

void MeasureChangedLines(AppState *state)
{
    LineIndex *index = &state->lineIndex;
    LineList *lines = &state->lines;
    const LineIndexSettings settings = CurrentSettings(state);
    const u64 clock = GetTimestamp(GlobalPlatform->CurrentTime);
    // After new settings (a configuration read again, RebuildLineIndex) the text measures
    // made with other advances go; every width is measured again below. The font is baked
    // once, at start-up.
    const b32 newSettings =
        index->stale || memcmp(&settings, &index->settings, sizeof(settings)) != 0;
    if (newSettings)
        ForgetMeasuresOfOtherAdvances(state);
    if (index->walks)
    {
        WalkWithoutIndex(state);
        return;
    }

    // Lines from `measureFrom` on are measured again; a new setting or an odd one measures all.
    u32 measureFrom = lines->changedFrom;
    if (newSettings || !TopsNeverGoBack(&settings))
        measureFrom = 0;
    if (measureFrom > index->measuredCount)
        measureFrom = index->measuredCount;
    if (clock != index->clock)
    {
        u32 clocked = FirstClockedLine(index);
        if (clocked < measureFrom)
            measureFrom = clocked;
    }
    index->settings = settings;
    index->clock = clock;
    index->stale = 0;

    u32 from = MeasureOpeningLines(state, measureFrom);
    if (measureFrom < from)
        from = measureFrom;
    // Nothing before the end changed: the blocks and totals stand. (Lines only go away
    // all at once, in a clear, which notes a change from line 0.)
    if (from < lines->lineCount)
        Walk(state, from, measureFrom);
    lines->changedFrom = lines->lineCount;
    if (index->walks)
        lines->changedFrom = 0;
}

// [SECTION] Finding

b32 LineIndexIsExact(const AppState *state)
{
    return state->lineIndex.exactHeight >= ExactFrom;
}

f32 LineDrawingScroll(const AppState *state)
{
    return LineIndexIsExact(state) ? 0.0f : state->view.scroll.y;
}

f32 LineIndexWidth(const AppState *state)
{
    return state->lineIndex.width;
}

f32 LineIndexHeight(const AppState *state)
{
    return LineIndexIsExact(state) ? (f32)state->lineIndex.exactHeight : state->lineIndex.height;
}

f64 LineIndexExactHeight(const AppState *state)
{
    return state->lineIndex.exactHeight;
}

Line *FindLine(AppState *state, i32 index)
{
    LineList *lines = &state->lines;
    const LineIndex *lineIndex = &state->lineIndex;
    if (index < 0 || (u32)index >= lines->lineCount)
        return 0;
    Line *line = (Line *)lines->list.first;
    u32 at = 0;
    // A block's first node is still that line while nothing before it changed (a clear
    // replaces every node and notes the change from line 0).
    const u32 b = (u32)index / BlockLines;
    if (b > 0 && lineIndex->blocks && b * BlockLines < lineIndex->measuredCount &&
        b * BlockLines < lines->changedFrom)
    {
        line = lineIndex->blocks[b].first;
        at = b * BlockLines;
    }
    for (; line && at < (u32)index; at++)
        line = NextLine(line);
    return line;
}

// The last block whose top is at or above y, or -1.
static i32 FindBlock(const LineIndex *index, f64 y, b32 exact)
{
    i32 low = 0;
    i32 high = (i32)((index->measuredCount + BlockLines - 1) / BlockLines) - 1;
    i32 found = -1;
    while (low <= high)
    {
        const i32 mid = low + (high - low) / 2;
        const LineBlock *block = &index->blocks[mid];
        const b32 above = exact ? block->exactTop <= y : (f64)block->top <= y;
        if (above)
        {
            found = mid;
            low = mid + 1;
        }
        else
        {
            high = mid - 1;
        }
    }
    return found;
}

LineBand FindLineBand(AppState *state, f64 y)
{
    const LineIndex *index = &state->lineIndex;
    const f32 S = (f32)state->configuration.LineSpacing;
    const b32 exact = LineIndexIsExact(state);
    // Single precision compares as the layout's walk does; its y always holds a float.
    const f32 y32 = (f32)y;
    LineBand band = {};
    band.index = -1;

    // With tops that never go back at most one band holds y, and the search finds its
    // block; otherwise every band is looked at and the last one holding y counts.
    const b32 search = index->blocks && !index->walks && TopsNeverGoBack(&index->settings);
    i32 b = 0;
    Sums sums = {};
    Line *line = (Line *)state->lines.list.first;
    if (search)
    {
        b = FindBlock(index, y, exact);
        if (b < 0)
            return band;
        const LineBlock *block = &index->blocks[b];
        sums.top = block->top;
        sums.exactTop = block->exactTop;
        line = block->first;
    }
    for (u32 i = (u32)b * BlockLines; line; line = NextLine(line), i++)
    {
        const f32 top = sums.top;
        const f64 exactTop = sums.exactTop;
        sums.top = sums.top + line->height + S;
        sums.exactTop += (f64)line->height + (f64)S;
        const b32 inside = exact ? exactTop <= y && y < sums.exactTop
                                 : top <= y32 && y32 < sums.top;
        if (inside)
        {
            band.line = line;
            band.index = (i32)i;
            band.top = exact ? exactTop : (f64)top;
            band.height = line->height;
            if (search)
                break;
        }
        else if (search && (exact ? exactTop > y : top > y32))
        {
            break;
        }
    }
    return band;
}

// [SECTION] Lifetime

void RebuildLineIndex(AppState *state)
{
    state->lineIndex.stale = 1;
    NoteLinesChanged(&state->lines, 0);
}

void ForgetLineMeasures(AppState *state)
{
    ForgetMeasuresFrom(&state->lineIndex, 0);
    state->lineIndex.advancesKnown = 0;
}

void ReleaseLineIndex(AppState *state)
{
    LineIndex *index = &state->lineIndex;
    FreeMemory(index);
    ForgetLineMeasures(state);
    free(index->measures);
    index->measures = 0;
    index->measureCapacity = 0;
    index->measuredCount = 0;
    index->stale = 1;
}
