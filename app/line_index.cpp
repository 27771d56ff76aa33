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

// Grows a C-heap array to hold `count` items of `size` bytes; false when it cannot.
static b32 Reserve(void **items, u32 *capacity, u32 count, u32 size)
{
    if (count <= *capacity)
        return 1;
    u64 grown = (u64)*capacity + *capacity / 2 + 64;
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
static void AddLine(Sums *sums, const Line *line, f32 height, f32 spacing, const Font *font)
{
    if (line->length > sums->longest)
    {
        f32 w = MeasureCString(font, line->text).x;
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
    const Font *font = &state->font;
    const f32 S = (f32)state->configuration.LineSpacing;
    const u32 count = lines->lineCount;
    // From the last block measured before, at the latest: later ones were never written.
    u32 b = from / BlockLines;
    if (b * BlockLines >= index->measuredCount)
        b = index->measuredCount ? (index->measuredCount - 1) / BlockLines : 0;
    // Without room for the blocks or the opening lines the pass still measures and sums
    // what it must, as a walk of every line would, writing no block; the next one walks.
    b32 room = Reserve((void **)&index->blocks, &index->blockCapacity,
                       (count + BlockLines - 1) / BlockLines + 1, (u32)sizeof(LineBlock)) &&
               Reserve((void **)&index->opening, &index->openingCapacity,
                       index->openingCount + 1, (u32)sizeof(OpeningLine));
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
                               index->openingCount + 1, (u32)sizeof(OpeningLine));
                if (room)
                    index->opening[index->openingCount++] = OpeningLine{i, h};
            }
        }
        if (room && NextIsUnstamped(line))
            index->blocks[i / BlockLines].clocked = 1;
        AddLine(&sums, line, h, S, font);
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
    for (Line *line = (Line *)state->lines.list.first; line; line = NextLine(line))
        AddLine(&sums, line, GetLineHeight(line, MakeVec2(0.0f, 0.0f), 1), S, &state->font);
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
    if (index->walks)
    {
        WalkWithoutIndex(state);
        return;
    }

    // Lines from `measureFrom` on are measured again; a new setting or an odd one measures all.
    u32 measureFrom = lines->changedFrom;
    if (index->stale || memcmp(&settings, &index->settings, sizeof(settings)) != 0 ||
        !TopsNeverGoBack(&settings))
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

void ReleaseLineIndex(AppState *state)
{
    FreeMemory(&state->lineIndex);
    state->lineIndex.measuredCount = 0;
    state->lineIndex.stale = 1;
}
