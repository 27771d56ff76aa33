// vec.h: small value types for positions, sizes and rectangles.
#pragma once

#include "foundation/types.h"

struct Vec2
{
    f32 x;
    f32 y;
};

struct Vec2i
{
    i32 x;
    i32 y;
};

struct Vec3
{
    f32 x;
    f32 y;
    f32 z;
};

struct Vec3i
{
    i32 x;
    i32 y;
    i32 z;
};

struct Vec4
{
    f32 x;
    f32 y;
    f32 z;
    f32 w;
};

struct Rect
{
    f32 x;
    f32 y;
    f32 width;
    f32 height;
};
