// rect_compare.h: equality and printing of rectangles and points, for EXPECT_EQ.
//
//     EXPECT_EQ(window->titleRect, MakeRect(100, 100, 313, 22));
//
// Exact float comparison: the layouts under test are whole pixels or exact binary fractions.
// FloatBits compares floats bit for bit (NaNs and signed zeros included).
#pragma once

#include <string.h>

#include <ostream>

#include "foundation/vec.h"

inline u32 FloatBits(f32 value)
{
    u32 bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline bool operator==(Rect a, Rect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

inline bool operator!=(Rect a, Rect b)
{
    return !(a == b);
}

inline bool operator==(Vec2 a, Vec2 b)
{
    return a.x == b.x && a.y == b.y;
}

inline bool operator!=(Vec2 a, Vec2 b)
{
    return !(a == b);
}

inline void PrintTo(Rect r, std::ostream *out)
{
    *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

inline void PrintTo(Vec2 v, std::ostream *out)
{
    *out << "(" << v.x << ", " << v.y << ")";
}
