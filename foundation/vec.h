// vec.h: small value types for positions, sizes and rectangles.
#pragma once

#include "foundation/types.h"

struct Vec2
{
    f32 x;
    f32 y;
};
