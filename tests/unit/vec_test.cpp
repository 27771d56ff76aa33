/*
 * Checks the vector, rectangle and scalar helpers with exact results. It covers float operators on
 * two-, three- and four-component vectors, integer operators that wrap instead of trapping,
 * rectangle growth and containment with negative and NaN sizes, digit counts, clamping, Abs and
 * Lerp. SameBits compares bit patterns, so it tells −0 from 0 where == calls them equal.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>

#include "foundation/vec.h"

namespace {

const f32 NaN = std::numeric_limits<f32>::quiet_NaN();

bool SameBits(f32 a, f32 b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// EXPECT_FLOAT_EQ allows a few units in the last place, so these checks tolerate rounding in the
// grow arithmetic.
void ExpectRect(Rect r, f32 x, f32 y, f32 width, f32 height)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, width);
    EXPECT_FLOAT_EQ(r.height, height);
}

TEST(Vec, FloatOperators)
{
    Vec2 a = MakeVec2(1.5f, 2);
    Vec2 b = MakeVec2(0.5f, -4);
    Vec2 r;
    r = a + b; EXPECT_EQ(r.x, 2); EXPECT_EQ(r.y, -2);
    r = a - b; EXPECT_EQ(r.x, 1); EXPECT_EQ(r.y, 6);
    // Vec2 times Vec2 multiplies component by component: 1.5 × 0.5 = 0.75 and 2 × −4 = −8.
    r = a * b; EXPECT_EQ(r.x, 0.75f); EXPECT_EQ(r.y, -8);
    r = a * 2; EXPECT_EQ(r.x, 3); EXPECT_EQ(r.y, 4);
    r = 2 * a; EXPECT_EQ(r.x, 3); EXPECT_EQ(r.y, 4);
    r = a / 2; EXPECT_EQ(r.x, 0.75f); EXPECT_EQ(r.y, 1);
    // += returns the left operand itself, so it can be chained.
    Vec2 &same = (r += a);
    EXPECT_EQ(&same, &r);
    EXPECT_EQ(r.x, 2.25f); EXPECT_EQ(r.y, 3);

    // Negation flips signs: 0 becomes -0.
    r = -MakeVec2(0, 1);
    EXPECT_TRUE(SameBits(r.x, -0.0f));
    EXPECT_EQ(r.y, -1);

    Vec2i ints = MakeVec2i(1, -1);
    // Mixing a Vec2i into Vec2 arithmetic, in either order, gives a Vec2.
    r = a + ints; EXPECT_EQ(r.x, 2.5f); EXPECT_EQ(r.y, 1);
    r = ints + a; EXPECT_EQ(r.x, 2.5f); EXPECT_EQ(r.y, 1);
    r = a - ints; EXPECT_EQ(r.x, 0.5f); EXPECT_EQ(r.y, 3);
    r = ints - a; EXPECT_EQ(r.x, -0.5f); EXPECT_EQ(r.y, -3);

    Vec3 v = MakeVec3(1, 2, 3);
    // (2,3,4)·2 = (4,6,8), less (0.5,1,1.5), gives (3.5,5,6.5).
    Vec3 w = (v + MakeVec3(1, 1, 1)) * 2.0f - v / 2.0f;
    EXPECT_EQ(w.x, 3.5f); EXPECT_EQ(w.y, 5); EXPECT_EQ(w.z, 6.5f);
    w = 3.0f * -v;
    EXPECT_EQ(w.x, -3); EXPECT_EQ(w.y, -6); EXPECT_EQ(w.z, -9);

    Vec4 q = MakeVec4(1, 2, 3, 4);
    // Half of q + q is q, less q/4 leaves 0.75q, and adding −2q gives −1.25q.
    Vec4 s = (q + q) * 0.5f - q / 4.0f + 2.0f * -q;
    EXPECT_EQ(s.x, -1.25f); EXPECT_EQ(s.y, -2.5f); EXPECT_EQ(s.z, -3.75f); EXPECT_EQ(s.w, -5);
}

TEST(Vec, IntegerOperatorsWrapAndNeverTrap)
{
    const i32 Min = std::numeric_limits<i32>::min();
    const i32 Max = std::numeric_limits<i32>::max();
    // Sums wrap modulo 2^32: Max + 1 becomes Min and Min − 1 becomes Max.
    Vec2i r = MakeVec2i(Max, Min) + MakeVec2i(1, -1);
    EXPECT_EQ(r.x, Min); EXPECT_EQ(r.y, Max);
    r = MakeVec2i(Min, 0) - MakeVec2i(1, Min);
    EXPECT_EQ(r.x, Max); EXPECT_EQ(r.y, Min);
    // Min has no positive counterpart, so negating it wraps back to Min.
    r = -MakeVec2i(Min, 5);
    EXPECT_EQ(r.x, Min); EXPECT_EQ(r.y, -5);
    // 0x10000 × 0x10000 is 2^32, which wraps to 0.
    r = MakeVec2i(0x10000, 3) * 0x10000;
    EXPECT_EQ(r.x, 0); EXPECT_EQ(r.y, 0x30000);
    r = 2 * MakeVec2i(3, -4);
    EXPECT_EQ(r.x, 6); EXPECT_EQ(r.y, -8);

    // Division truncates toward zero. A zero divisor yields 0, and Min / −1, whose true result is
    // out of range, yields Min, so no case traps.
    const struct { i32 a, s, expected; } divisions[] = {
        {7, 2, 3}, {-7, 2, -3}, {7, -2, -3},  // truncated toward zero
        {7, 0, 0}, {Min, 0, 0}, {Min, -1, Min}, {Max, -1, -Max},
    };
    for (auto d : divisions)
    {
        Vec2i q = MakeVec2i(d.a, d.a) / d.s;
        EXPECT_EQ(q.x, d.expected) << d.a << " / " << d.s;
        Vec3i c = {d.a, d.a, d.a};
        EXPECT_EQ((c / d.s).z, d.expected) << d.a << " / " << d.s;
    }

    Vec3i a = {1, -2, Max};
    Vec3i b = {3, 4, 2};
    // Max × 2 wraps to −2. Below, Max + 2 wraps to Min + 1.
    Vec3i c = a * b;
    EXPECT_EQ(c.x, 3); EXPECT_EQ(c.y, -8); EXPECT_EQ(c.z, -2);
    c = a + b; EXPECT_EQ(c.z, Min + 1);
    c = a - b; EXPECT_EQ(c.y, -6);
    c = -a; EXPECT_EQ(c.z, -Max);
    c = 2 * a; EXPECT_EQ(c.y, -4);
    c = a * 2; EXPECT_EQ(c.z, -2);
}

TEST(Vec, RectGrow)
{
    // Growing by d moves the origin out by d and widens each size by 2d. A negative d shrinks the
    // rectangle.
    ExpectRect(RectGrow(MakeRect(10, 10, 100, 50), 5), 5, 5, 110, 60);
    ExpectRect(RectGrow(MakeRect(10, 10, 100, 50), -5), 15, 15, 90, 40);
    // A negative size grows the other way: x 110 with width −100 spans 10 to 110, and growing by 5
    // gives x 115 and width −110, spanning 5 to 115.
    ExpectRect(RectGrow(MakeRect(110, 60, -100, -50), 5), 115, 65, -110, -60);
    ExpectRect(RectGrow(MakeRect(110, 10, -100, 50), 5), 115, 5, -110, 60);
    // x moves forward by 1, as for a negative width, while y moves back by 1 because the height 10
    // is positive.
    Rect nan = RectGrow(MakeRect(0, 0, NaN, 10), 1);  // a NaN size counts as negative
    EXPECT_EQ(nan.x, 1);
    EXPECT_EQ(nan.y, -1);

    // RectGrowX changes only x and width and leaves y and height as given.
    ExpectRect(RectGrowX(MakeRect(10, 10, 100, 50), 5), 5, 10, 110, 50);
    ExpectRect(RectGrowX(MakeRect(110, 10, -100, 50), 5), 105, 10, -90, 50);
}

TEST(Vec, IsInsideRect)
{
    const Rect r = MakeRect(10, 10, 100, 50);
    // The flag decides whether points on the edges count: corners and edges are inside only when
    // it is set. A NaN coordinate is never inside.
    const struct { f32 x, y; b32 inclusive, inside; } cases[] = {
        {50, 30, 1, 1}, {50, 30, 0, 1},
        {10, 10, 1, 1}, {110, 60, 1, 1}, {10, 60, 1, 1}, {110, 10, 1, 1},  // corners
        {10, 30, 0, 0}, {110, 30, 0, 0}, {50, 10, 0, 0}, {50, 60, 0, 0},   // edges
        {9.99f, 30, 1, 0}, {110.01f, 30, 1, 0}, {50, 9.99f, 1, 0}, {50, 60.01f, 1, 0},
        {NaN, 30, 1, 0}, {50, NaN, 1, 0}, {NaN, NaN, 0, 0},
        {50, 30, 7, 1},  // any non-zero flag is inclusive
        {110, 60, 7, 1},
    };
    for (auto c : cases)
        EXPECT_EQ(IsInsideRect(MakeVec2(c.x, c.y), r, c.inclusive), c.inside)
            << c.x << ", " << c.y << " inclusive " << c.inclusive;

    // Sizes are not normalised: a negative size contains no point, not even its corner.
    const Rect negatives[] = {MakeRect(110, 60, -100, -50), MakeRect(110, 10, -100, 50),
                              MakeRect(10, 60, 100, -50)};
    const Vec2 points[] = {MakeVec2(50, 30), MakeVec2(110, 60), MakeVec2(10, 10),
                           MakeVec2(110, 10), MakeVec2(10, 60)};
    // Every point, centre or corner, with either flag, must fall outside each of the three
    // rectangles.
    for (Rect n : negatives)
        for (Vec2 p : points)
            for (b32 inclusive : {0, 1})
                EXPECT_EQ(IsInsideRect(p, n, inclusive), 0) << p.x << ", " << p.y;

}

TEST(Vec, ScalarHelpers)
{
    // 0 has one digit. The largest u32, 4294967295, has ten.
    const struct { u32 value; u8 digits; } digitCases[] = {
        {0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {999999999, 9}, {1000000000, 10},
        {4294967295u, 10},
    };
    for (auto c : digitCases)
        EXPECT_EQ(GetNumDecimalDigits(c.value), c.digits) << c.value;

    // Values below 0 clamp to 0 and values above 255 clamp to 255, the i32 extremes included.
    const struct { i32 value; u8 clamped; } clampCases[] = {
        {-5, 0}, {0, 0}, {1, 1}, {254, 254}, {255, 255}, {300, 255},
        {std::numeric_limits<i32>::min(), 0}, {std::numeric_limits<i32>::max(), 255},
    };
    for (auto c : clampCases)
        EXPECT_EQ(ClampI32ToU8(c.value), c.clamped) << c.value;

    // Abs leaves −0 with its sign bit set, which == alone could not show.
    EXPECT_TRUE(SameBits(Abs(-0.0f), -0.0f));
    EXPECT_EQ(Abs(-3.5f), 3.5f);
    EXPECT_EQ(Abs(3.5f), 3.5f);
    EXPECT_TRUE(isnan(Abs(NaN)));
    EXPECT_EQ(Abs(-std::numeric_limits<f32>::infinity()), std::numeric_limits<f32>::infinity());
    EXPECT_EQ(Abs((i64)-3725), 3725);
    EXPECT_EQ(Abs((i64)42), 42);
    // The most negative i64 has no positive counterpart and comes back unchanged.
    EXPECT_EQ(Abs(std::numeric_limits<i64>::min()), std::numeric_limits<i64>::min());
}

TEST(Vec, LerpTakesTheDifferenceThenTheProductThenTheSum)
{
    // With t = 0 the result is a itself, bit for bit: 2 + (4 − 2) × 0.
    EXPECT_TRUE(SameBits(Lerp(2, 4, 0), 2));
    EXPECT_EQ(Lerp(2, 4, 0.5f), 3);
    // Values of t outside 0 to 1 extrapolate: 2 + 2 × 2 = 6 and 2 + 2 × (−1) = 0.
    EXPECT_EQ(Lerp(2, 4, 2), 6);  // not clamped
    EXPECT_EQ(Lerp(2, 4, -1), 0);
    // Cases where (1 - t) * a + t * b and a fused multiply-add round differently.
    EXPECT_TRUE(SameBits(Lerp(0.1f, 1.0f, 0.33f), 0x1.96872ap-2f));
    EXPECT_TRUE(SameBits(Lerp(-2.7f, 0.7f, 0.7f), -0x1.47ae1p-2f));
    // The two-product form of the first case rounds to other bits, so the expected values tell the
    // forms apart.
    EXPECT_FALSE(SameBits(0.67f * 0.1f + 0.33f * 1.0f, 0x1.96872ap-2f));
}

}  // namespace
