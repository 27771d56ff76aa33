// reference_layout.h: the console view's walk over the lines as first written, to test
// the layout against: every line measured on every pass, the bands summed one after
// another in single precision, the last band holding a position taking it.
//
//     LayoutViewWith(input, view, first, ReferenceLayoutLines);
#pragma once

#include "console/line_list.h"
#include "foundation/vec.h"
#include "render/font.h"

Vec2 ReferenceLayoutLines(LineList *lines, const Font *font);
