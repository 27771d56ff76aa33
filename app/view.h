// view.h: the console view's record.
//
// Only the fields the console core touches are here so far: ClearConsole resets the
// hovered position. The view layout fills in the rest of the record, in its order.
#pragma once

#include "console/line_list.h"

struct View
{
    TextPosition hoveredPosition;  // line and caret column under the mouse
};
