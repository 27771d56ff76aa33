/*
 * Builds the small vector and rectangle records and gives them component-wise arithmetic. Float
 * vectors use plain single-precision operations, while integer vectors go through the Wrap helpers
 * and SafeDiv, so overflow wraps and no division traps. The rectangle helpers grow or hit-test a
 * Rect without normalising its sizes. The scalar helpers count digits, clamp, take absolute values
 * and interpolate, all on values passed in.
 */
#include "foundation/vec.h"

// [SECTION] Constructors

Vec2 MakeVec2(f32 x, f32 y)
{
    Vec2 result = {x, y};
    return result;
}

Vec2i MakeVec2i(i32 x, i32 y)
{
    Vec2i result = {x, y};
    return result;
}

Vec3 MakeVec3(f32 x, f32 y, f32 z)
{
    Vec3 result = {x, y, z};
    return result;
}

Vec4 MakeVec4(f32 x, f32 y, f32 z, f32 w)
{
    Vec4 result = {x, y, z, w};
    return result;
}

Rect MakeRect(f32 x, f32 y, f32 width, f32 height)
{
    Rect result = {x, y, width, height};
    return result;
}

// [SECTION] Integer arithmetic that wraps instead of overflowing

static i32 WrapAdd(i32 a, i32 b) { return (i32)((u32)a + (u32)b); }
// Unsigned arithmetic wraps modulo 2^32, so these helpers compute without signed overflow and
// convert back to the two's complement value: WrapAdd(2147483647, 1) gives -2147483648.
static i32 WrapSub(i32 a, i32 b) { return (i32)((u32)a - (u32)b); }
static i32 WrapMul(i32 a, i32 b) { return (i32)((u32)a * (u32)b); }
// Subtracting from 0u negates; -2147483648 has no positive counterpart and comes back unchanged.
static i32 WrapNeg(i32 a) { return (i32)(0u - (u32)a); }

// The two divisions the hardware traps on get values instead: x / 0 is 0, and the most
// negative value / -1 wraps to itself.
static i32 SafeDiv(i32 a, i32 b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return WrapNeg(a);
    return a / b;
}

// [SECTION] Vec2

Vec2 operator-(Vec2 a) { return MakeVec2(-a.x, -a.y); }
Vec2 operator+(Vec2 a, Vec2 b) { return MakeVec2(a.x + b.x, a.y + b.y); }
Vec2 operator-(Vec2 a, Vec2 b) { return MakeVec2(a.x - b.x, a.y - b.y); }
// This is a component-wise product, not a dot product: (2, 3) * (4, 5) is (8, 15).
Vec2 operator*(Vec2 a, Vec2 b) { return MakeVec2(a.x * b.x, a.y * b.y); }
Vec2 operator*(Vec2 a, f32 s) { return MakeVec2(a.x * s, a.y * s); }
Vec2 operator*(f32 s, Vec2 a) { return MakeVec2(a.x * s, a.y * s); }
// The divisor is not checked here; under IEEE floats a zero divisor gives infinities or NaN, not
// the 0 of the integer division.
Vec2 operator/(Vec2 a, f32 s) { return MakeVec2(a.x / s, a.y / s); }

Vec2 &operator+=(Vec2 &a, Vec2 b)
{
    a.x += b.x;
    a.y += b.y;
    return a;
}

// [SECTION] Vec2i

Vec2i operator-(Vec2i a) { return MakeVec2i(WrapNeg(a.x), WrapNeg(a.y)); }
Vec2i operator+(Vec2i a, Vec2i b) { return MakeVec2i(WrapAdd(a.x, b.x), WrapAdd(a.y, b.y)); }
Vec2i operator-(Vec2i a, Vec2i b) { return MakeVec2i(WrapSub(a.x, b.x), WrapSub(a.y, b.y)); }
Vec2i operator*(Vec2i a, i32 s) { return MakeVec2i(WrapMul(a.x, s), WrapMul(a.y, s)); }
Vec2i operator*(i32 s, Vec2i a) { return MakeVec2i(WrapMul(a.x, s), WrapMul(a.y, s)); }
Vec2i operator/(Vec2i a, i32 s) { return MakeVec2i(SafeDiv(a.x, s), SafeDiv(a.y, s)); }

// Each int is rounded to the nearest float first, which is exact only up to 2^24 in magnitude.
Vec2 operator+(Vec2 a, Vec2i b) { return MakeVec2(a.x + (f32)b.x, a.y + (f32)b.y); }
Vec2 operator+(Vec2i a, Vec2 b) { return MakeVec2((f32)a.x + b.x, (f32)a.y + b.y); }
Vec2 operator-(Vec2 a, Vec2i b) { return MakeVec2(a.x - (f32)b.x, a.y - (f32)b.y); }
Vec2 operator-(Vec2i a, Vec2 b) { return MakeVec2((f32)a.x - b.x, (f32)a.y - b.y); }

// [SECTION] Vec3

Vec3 operator-(Vec3 a) { return MakeVec3(-a.x, -a.y, -a.z); }
Vec3 operator+(Vec3 a, Vec3 b) { return MakeVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 operator-(Vec3 a, Vec3 b) { return MakeVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 operator*(Vec3 a, f32 s) { return MakeVec3(a.x * s, a.y * s, a.z * s); }
Vec3 operator*(f32 s, Vec3 a) { return MakeVec3(a.x * s, a.y * s, a.z * s); }
Vec3 operator/(Vec3 a, f32 s) { return MakeVec3(a.x / s, a.y / s, a.z / s); }

// [SECTION] Vec3i

static Vec3i Vec3iOf(i32 x, i32 y, i32 z)
{
    Vec3i result = {x, y, z};
    return result;
}

Vec3i operator-(Vec3i a) { return Vec3iOf(WrapNeg(a.x), WrapNeg(a.y), WrapNeg(a.z)); }

Vec3i operator+(Vec3i a, Vec3i b)
{
    return Vec3iOf(WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z));
}

Vec3i operator-(Vec3i a, Vec3i b)
{
    return Vec3iOf(WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z));
}

Vec3i operator*(Vec3i a, Vec3i b)
{
    return Vec3iOf(WrapMul(a.x, b.x), WrapMul(a.y, b.y), WrapMul(a.z, b.z));
}

Vec3i operator*(Vec3i a, i32 s) { return Vec3iOf(WrapMul(a.x, s), WrapMul(a.y, s), WrapMul(a.z, s)); }
Vec3i operator*(i32 s, Vec3i a) { return Vec3iOf(WrapMul(a.x, s), WrapMul(a.y, s), WrapMul(a.z, s)); }
Vec3i operator/(Vec3i a, i32 s) { return Vec3iOf(SafeDiv(a.x, s), SafeDiv(a.y, s), SafeDiv(a.z, s)); }

// [SECTION] Vec4

Vec4 operator-(Vec4 a) { return MakeVec4(-a.x, -a.y, -a.z, -a.w); }
Vec4 operator+(Vec4 a, Vec4 b) { return MakeVec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
Vec4 operator-(Vec4 a, Vec4 b) { return MakeVec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
Vec4 operator*(Vec4 a, f32 s) { return MakeVec4(a.x * s, a.y * s, a.z * s, a.w * s); }
Vec4 operator*(f32 s, Vec4 a) { return MakeVec4(a.x * s, a.y * s, a.z * s, a.w * s); }
Vec4 operator/(Vec4 a, f32 s) { return MakeVec4(a.x / s, a.y / s, a.z / s, a.w / s); }

// [SECTION] Rectangles

Rect RectGrow(Rect r, f32 amount)
{
    // A NaN size fails both comparisons and counts as negative.
    f32 sx = r.width >= 0 ? 1.0f : -1.0f;
    f32 sy = r.height >= 0 ? 1.0f : -1.0f;
    // (10, 10, 100, 20) grown by 2 gives (8, 8, 104, 24). With x 110 and width -100, sx is -1, so
    // x becomes 112 and width -104, spanning 112 down to 8, which is also outward.
    return MakeRect(r.x - amount * sx, r.y - amount * sy, r.width + (amount * 2) * sx,
                    r.height + (amount * 2) * sy);
}

Rect RectGrowX(Rect r, f32 amount)
{
    // The signs are not consulted: x moves left by amount and width gains twice amount, so a width
    // of 100 grown by 3 becomes 106.
    return MakeRect(r.x - amount, r.y, r.width + amount * 2, r.height);
}

b32 IsInsideRect(Vec2 point, Rect r, b32 inclusive)
{
    // For (10, 10, 100, 20), the point (110, 30) lies on the right and bottom edges, so it is
    // inside when inclusive and outside when not.
    f32 right = r.x + r.width;
    f32 bottom = r.y + r.height;
    if (inclusive)
        return r.x <= point.x && r.y <= point.y && point.x <= right && point.y <= bottom;
    return r.x < point.x && r.y < point.y && point.x < right && point.y < bottom;
}

// [SECTION] Scalar helpers

u8 GetNumDecimalDigits(u32 value)
{
    u8 digits = 1;
    // The digits < 10 bound ends the loop before the limit that wraps after 10^9 is ever compared.
    // For 999 the loop passes limits 10 and 100, stops at 1000, and returns 3.
    for (u32 limit = 10; digits < 10 && value >= limit; limit *= 10)
        digits++;
    return digits;
}

u8 ClampI32ToU8(i32 value)
{
    // -5 gives 0 and 300 gives 255; 1 to 254 pass unchanged.
    if (value <= 0)
        return 0;
    if (value >= 255)
        return 255;
    return (u8)value;
}

f32 Abs(f32 x)
{
    return x < 0 ? -x : x;
}

i64 Abs(i64 x)
{
    // Negating through u64 avoids signed overflow; for the most negative value, 0 - x wraps back
    // to the same bits.
    return x < 0 ? (i64)(0u - (u64)x) : x;
}

f32 Lerp(f32 a, f32 b, f32 t)
{
    // Lerp(10, 20, 0.25) is 12.5; at t = 1 the result is a + (b - a), which rounding can leave
    // slightly off b.
    f32 difference = b - a;
    f32 product = difference * t;
    return a + product;
}
