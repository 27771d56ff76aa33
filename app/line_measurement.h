// line_measurement.h: how tall a console line is, and its text drawn on request.
//
//     f32 h = GetLineHeight(line, MakeVec2(0, 0), 1);   // measure only
//     GetLineHeight(line, pen, 0);                       // also draws the text at the pen
//
// A line is the font's line height tall, plus its elapsed-time banner once the banner has
// opened past half way, plus ThickMarkHeight when its mark is thick. The banner marks a
// pause: the next line arrived (or, while the next line is still empty, the clock has
// gone) more than ElapsedBannerTime seconds after this line. Its opening progress lives in
// the line and advances by 0.003 on every call, not per frame: the number of calls a frame
// makes sets the animation's speed. The height is stored in the line as well.
#pragma once

#include "console/line_list.h"
#include "foundation/types.h"
#include "foundation/vec.h"

enum
{
    BannerMinimumHeight = 2  // the thin bar of the first phase, and the least a banner adds
};

f32 GetLineHeight(Line *line, Vec2 pen, b32 measureOnly);

// True while the line's banner is opening: the next measurement moves its progress on.
// Measuring any other line again changes nothing until its neighbours, the clock or the
// settings change.
b32 IsBannerOpening(const Line *line);

// The seconds between the line and the next one: the next line's stamp, or the host's
// clock while the next line has none. False when there is no next line or it is not
// later than this one.
b32 GetLineGap(const Line *line, u64 *gap);

// The full-width banner's height at `progress` (0.5 to 1): ElapsedBannerHeight eased out,
// never below BannerMinimumHeight.
f32 GetBannerHeight(f32 progress);
