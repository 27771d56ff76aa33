// line_decorations.h: what surrounds a console line's text: its number in the gutter, its
// elapsed-time banner with the " Passed" label, and its mark bar (or the preview of a mark
// the user is placing in the gutter).
//
//     DrawLineDecorations(input, line, MakeVec2(0, baseline), index);
//
// The pen is the line number's: x at the gutter's left edge, y the line's baseline, in the
// drawing space the caller has set up (content scrolled vertically into the gutter).
// Rectangles take their x and width from the view's gutter and text area, which starts at
// x = 0 like the window. Banner progress and gap are the ones GetLineHeight keeps; this
// only draws them and keeps no state.
#pragma once

#include "app/app_interface.h"
#include "console/line_list.h"
#include "foundation/types.h"
#include "foundation/vec.h"

void DrawLineDecorations(const AppInput *input, const Line *line, Vec2 pen, i32 index);
