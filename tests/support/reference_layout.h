// reference_layout.h: the console view's walk over the lines as first written, to test
// the layout against: every line measured on every pass, the bands summed one after
// another in single precision, the last band holding a position taking it.
//
//     LayoutViewWith(input, view, first, ReferenceLayoutLines);
#pragma once

#include <string>

#include "console/line_list.h"
#include "foundation/arena.h"
#include "foundation/vec.h"
#include "render/font.h"

Vec2 ReferenceLayoutLines(LineList *lines, const Font *font);

struct AppState;

// The drawing pass's measurements, without drawing: two of every line it draws, from the
// first visible line while the next one begins above the text area's bottom edge.
void MeasureDrawnLines(AppState *state);

// "" when every text measure the line index keeps holds what a walk over its line gives
// (the line it names, the sums at its end and at every kept position, its first zero
// byte), and what is asked of the line's text at a few places (by `probe`'s choice) is
// what MeasureText, MeasureCString and GetCharIndexAtPosition give, bit for bit; a
// drawing's start passes over no glyph that reaches the window. Otherwise what differs.
std::string CheckTextMeasures(AppState *state, u32 probe);

// Replaces the console's lines with `count` short lines "line 0", "line 1", ... stamped
// `stamp`, and an empty one after them, in a linear arena over `memory` (the heap would
// need far more room for millions of lines). False when the memory is too small.
bool FillWithShortLines(LineList *lines, MemoryArena *arena, u8 *memory, u32 size, u32 count,
                        u64 stamp);
