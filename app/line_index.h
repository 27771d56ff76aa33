// line_index.h: what the view derives from the lines, kept between passes so that a layout
// pass costs what changed and what the screen shows, not what the console holds.
//
//     MeasureChangedLines(state);                 // at the start of every layout pass
//     LineBand band = FindLineBand(state, y);    // the line whose band holds content y
//     Line *line = FindLine(state, index);       // a line by index, without a walk from the head
//     RebuildLineIndex(state);                    // after a reload or a configuration change
//     ForgetLineMeasures(state);                  // and after a reload, the text measures
//     ReleaseLineIndex(state);                    // App_Closing
//
// Every pass measures (GetLineHeight) exactly the lines whose measurement can change
// anything: those after the list's changedFrom, those whose banner is still opening, those
// whose banner runs on the clock when it ticked, and all of them when a setting the height
// depends on changed. Every other line's stored height is what another measurement would
// give, so the running tops, the widest-line rule and the content size are summed from the
// stored heights, every BlockLines lines remembered, in the same single-precision order as
// a walk of every line; the same sums in double precision place lines exactly on content
// of 2^24 pixels and more, where single precision rounds every addition.
//
// A long line's text is measured once: what it gives (its width, and the pen positions
// every MeasureStride bytes along it, summed as the text routines sum them) is kept until
// its text changes. Appended bytes extend it; a line that lost bytes goes back to the last
// kept position before them. So the widest-line rule, the hovered column, the caret and
// the drawing's first visible glyph cost what changed and what the window shows.
//
//     f32 w = LineTextWidth(state, line, index);       // MeasureCString's width
//     f32 x = LinePrefixWidth(state, line, index, n);  // MeasureText's of the first n bytes
//
// The index lives on the C heap, reached from the AppState; it is derived from the lines,
// the font and the settings alone, so a new image or new settings simply build it again.
// It takes none of the storage, so what the console can hold does not depend on what was
// measured. Without its memory (or with settings under which bands can have negative
// height) every pass measures every line and the bands are found by a walk, as before; a
// line whose measure cannot be had is walked wherever it is measured.
#pragma once

#include "console/line_list.h"
#include "foundation/types.h"
#include "foundation/vec.h"

struct AppState;

enum
{
    BlockLines = 64,      // lines between two remembered tops
    MeasureStride = 4096  // bytes between two kept pen positions; shorter lines are walked
};

// The state of the walk before a block's first line.
struct LineBlock
{
    Line *first;
    f64 exactTop;  // the top of the block's first line in double precision
    f32 top;       // the same top summed in single precision, line after line
    f32 width;     // the widest-line rule before the block: width of the longest line so far
    u32 longest;   // and that line's length in bytes
    u32 clocked;   // 1: a line of the block has a next line without a stamp (gap from the clock)
};

// The settings and metrics a height or a width depends on, as last measured.
struct LineIndexSettings
{
    f32 fontLineHeight;
    i32 lineSpacing;
    i32 tabWidth;
    i32 bannerEnabled;
    i32 bannerTime;
    i32 bannerHeight;
    i32 thickMarkHeight;
};

// A line whose banner is still opening, measured on every pass, and the height the sums
// hold for it: the drawing measures lines too, and may change a height between passes.
struct OpeningLine
{
    u32 index;
    f32 height;
};

// The sums over a line's first bytes, each advance added in turn as the text routines add
// them: from 0 (MeasureText's width) and from the drawing's pen x (DrawString's pen).
struct LinePen
{
    f32 width;
    f32 pen;
};

// What a long line's text gives, as far as it was measured.
struct LineMeasure
{
    Line *line;
    u32 index;           // the line's index
    u32 measured;        // bytes summed from the first; never more than the line's length
    LinePen sums;        // over the measured bytes
    u32 zeroAt;          // the first zero byte among them, where C-string routines stop
                         // (LineNone: none)
    f32 zeroWidth;       // the width before it
    LinePen *marks;      // C heap; marks[k]: over the first (k + 1) * MeasureStride bytes
    u32 markCount;
    u32 markCapacity;
};

struct LineIndex
{
    LineBlock *blocks;      // C heap; one per BlockLines lines
    u32 blockCapacity;
    OpeningLine *opening;   // C heap; the lines whose banner is opening, in ascending order
    u32 openingCount;
    u32 openingCapacity;
    u32 measuredCount;      // lines the blocks and totals describe
    u64 clock;              // the host's clock at the last pass, in seconds
    LineIndexSettings settings;
    b32 stale;              // everything is measured again at the next pass
    b32 walks;              // no memory could be had: every pass walks every line
    f64 exactHeight;        // height of all lines with their spacing, double precision
    f32 height;             // the same in single precision, summed line after line
    f32 width;              // the widest measured line
    u32 longest;
    LineMeasure *measures;  // C heap; the long lines' text measures, by ascending index
    u32 measureCount;
    u32 measureCapacity;
    f32 advances[256];      // what each byte's advance was when the measures were made
    f32 penOrigin;          // and the drawing's pen x (LineSpacing) they summed from
    b32 advancesKnown;      // the two above are set
    b32 penOnlyMovesRight;  // no advance is negative (or not a number)
};

// The band of one line in content coordinates: [top, top + height + LineSpacing).
struct LineBand
{
    Line *line;             // null: no line's band holds the position
    i32 index;
    f64 top;
    f32 height;             // the line's height, without the spacing
};

// Measures what a layout pass must measure and brings the sums up to date.
void MeasureChangedLines(AppState *state);
// The last line whose band holds content y, as a walk that sums in single precision finds
// it; on content of 2^24 pixels and more the bands are placed in double precision.
LineBand FindLineBand(AppState *state, f64 y);
// True when bands are placed in double precision (content of 2^24 pixels and more).
b32 LineIndexIsExact(const AppState *state);
// The vertical scroll offset the drawing places the lines against: scroll.y, or 0 on
// content of 2^24 pixels and more, where the first visible line's top is placed at
// -firstVisibleOffset instead, since single precision would round every line's position
// there (and the sum of them drift).
f32 LineDrawingScroll(const AppState *state);
// The content size the last pass found: (widest measured line, height of all lines).
f32 LineIndexWidth(const AppState *state);
f32 LineIndexHeight(const AppState *state);
f64 LineIndexExactHeight(const AppState *state);
// The line of that index (null outside the list), walking at most BlockLines nodes.
Line *FindLine(AppState *state, i32 index);
// What the line's text gives, as MeasureCString (its width), MeasureText (the width of its
// first `count` bytes, at most its length) and GetCharIndexAtPosition give it, bit for bit;
// `index` is the line's index. A long line's come from its measure, made or brought up to
// date here; the measures follow the tab width and line spacing from the first layout pass
// that sees them changed (or after RebuildLineIndex) on, and the font, which is baked once.
f32 LineTextWidth(AppState *state, Line *line, u32 index);
f32 LinePrefixWidth(AppState *state, Line *line, u32 index, u32 count);
i32 LineCharIndexAtPosition(AppState *state, Line *line, u32 index, Vec2 position);
// Where drawing the line's text with the pen starting at `penX` (summed as DrawString sums
// it) may begin so that no glyph reaching `left` or further right is passed over: a byte
// whose glyphs before it all end left of `left`, and the pen x there. 0 and penX when the
// measure cannot tell (a short line, another pen, advances that can go back).
u32 LineDrawStart(AppState *state, Line *line, u32 index, f32 penX, f32 left, f32 *x);

// Forgets what was derived: the next pass measures every line again. The text measures
// stay: they follow their lines and settings themselves.
void RebuildLineIndex(AppState *state);
// Forgets the text measures too (a new image may measure otherwise).
void ForgetLineMeasures(AppState *state);
void ReleaseLineIndex(AppState *state);
