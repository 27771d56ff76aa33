// vec.h: small value types for positions, sizes and rectangles, and scalar helpers.
//
// Plain records copied by value, built with MakeVec2, MakeVec3, MakeRect and so on, with
// component-wise operators (float vectors in single precision, integer vectors wrapping in
// two's complement). Window geometry is in float pixels, origin top left, y down; a Rect's
// (x, y) is its smallest corner when both sizes are positive. Hit tests pass inclusive = 1
// so that edges count as inside:
//
//     Rect button = MakeRect(10, 10, 100, 20);
//     if (IsInsideRect(input->mousePosition, RectGrow(button, 2), 1)) ...
//
// There are no comparison operators and no per-component division. Nothing here allocates,
// keeps state or fails.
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

// [SECTION] Constructors

Vec2 MakeVec2(f32 x, f32 y);
Vec2i MakeVec2i(i32 x, i32 y);
Vec3 MakeVec3(f32 x, f32 y, f32 z);
Vec4 MakeVec4(f32 x, f32 y, f32 z, f32 w);
Rect MakeRect(f32 x, f32 y, f32 width, f32 height);

// [SECTION] Operators

Vec2 operator-(Vec2 a);
Vec2 operator+(Vec2 a, Vec2 b);
Vec2 operator-(Vec2 a, Vec2 b);
Vec2 operator*(Vec2 a, Vec2 b);
Vec2 operator*(Vec2 a, f32 s);
Vec2 operator*(f32 s, Vec2 a);
Vec2 operator/(Vec2 a, f32 s);
Vec2 &operator+=(Vec2 &a, Vec2 b);

// Integer vectors wrap on overflow. Their divisions truncate toward zero; a zero divisor
// gives 0 and the most negative value divided by -1 gives itself, rather than trapping.
Vec2i operator-(Vec2i a);
Vec2i operator+(Vec2i a, Vec2i b);
Vec2i operator-(Vec2i a, Vec2i b);
Vec2i operator*(Vec2i a, i32 s);
Vec2i operator*(i32 s, Vec2i a);
Vec2i operator/(Vec2i a, i32 s);

// The integer components are converted to float first.
Vec2 operator+(Vec2 a, Vec2i b);
Vec2 operator+(Vec2i a, Vec2 b);
Vec2 operator-(Vec2 a, Vec2i b);
Vec2 operator-(Vec2i a, Vec2 b);

Vec3 operator-(Vec3 a);
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, f32 s);
Vec3 operator*(f32 s, Vec3 a);
Vec3 operator/(Vec3 a, f32 s);

Vec3i operator-(Vec3i a);
Vec3i operator+(Vec3i a, Vec3i b);
Vec3i operator-(Vec3i a, Vec3i b);
Vec3i operator*(Vec3i a, Vec3i b);
Vec3i operator*(Vec3i a, i32 s);
Vec3i operator*(i32 s, Vec3i a);
Vec3i operator/(Vec3i a, i32 s);

Vec4 operator-(Vec4 a);
Vec4 operator+(Vec4 a, Vec4 b);
Vec4 operator-(Vec4 a, Vec4 b);
Vec4 operator*(Vec4 a, f32 s);
Vec4 operator*(f32 s, Vec4 a);
Vec4 operator/(Vec4 a, f32 s);

// [SECTION] Rectangles

// Grows every side by amount (negative shrinks); a negative size grows outwards too.
Rect RectGrow(Rect r, f32 amount);
// Grows the left and right sides only, whatever the width's sign.
Rect RectGrowX(Rect r, f32 amount);
// 1 when the point lies inside, edges included when inclusive is non-zero. Sizes are not
// normalised: a negative width or height contains nothing, and NaN is never inside.
b32 IsInsideRect(Vec2 point, Rect r, b32 inclusive);

// [SECTION] Scalar helpers

u8 GetNumDecimalDigits(u32 value);  // 1 to 10; zero has one digit
u8 ClampI32ToU8(i32 value);
f32 Abs(f32 x);  // -0 and NaN come back as given
i64 Abs(i64 x);  // the most negative value comes back as given, having no counterpart
f32 Lerp(f32 a, f32 b, f32 t);  // a + (b - a) * t, t not clamped
