/*
 * Checks every easing curve against its formula written in double precision, at eight sample
 * points and at both ends. It also checks that the Ease dispatcher maps each EaseType to that
 * exact curve and hands back t unchanged for any type outside the table. Further tests pin exact
 * values, the float behaviour of the bounce curve at its breakpoints, and that no curve clamps its
 * input. The Curves table pairs each type, in enum order from 1, with its float function and its
 * reference.
 */
#include <gtest/gtest.h>
#include <math.h>

#include "foundation/easing.h"

namespace {

// The references work in double precision, and the float curves need only come within 2e-5 of
// them.
const double Pi = 3.14159265358979323846;

// Reference bounce out in double precision, from the four parabolas.
double BounceOutReference(double t)
{
    // The four parabolas meet at 4/11, 8/11 and 0.9. At t = 4/11 the first gives 121 × (16/121) /
    // 16 = 1. At 6/11 the second gives 2.7 - 5.4 + 3.4 = 0.7, a value the breakpoint test also
    // expects.
    if (t < 4.0 / 11.0)
        return 121.0 * t * t / 16.0;
    if (t < 8.0 / 11.0)
        return 363.0 / 40.0 * t * t - 99.0 / 10.0 * t + 17.0 / 5.0;
    if (t < 0.9)
        return 4356.0 / 361.0 * t * t - 35442.0 / 1805.0 * t + 16061.0 / 1805.0;
    // At t = 1 the last parabola gives 10.8 - 20.52 + 10.72 = 1, so the curve ends exactly at 1.
    return 54.0 / 5.0 * t * t - 513.0 / 25.0 * t + 268.0 / 25.0;
}

// curve is the float function under test, and reference is its double-precision formula.
struct Curve
{
    EaseType type;
    const char *name;
    f32 (*curve)(f32);
    double (*reference)(double);
};

// Each curve's formula, written in double precision and simplified where that reads better.
const Curve Curves[] = {
    {EaseType::Linear, "Linear", EaseLinear, [](double t) { return t; }},
    {EaseType::QuadraticIn, "QuadraticIn", EaseQuadraticIn, [](double t) { return t * t; }},
    {EaseType::QuadraticOut, "QuadraticOut", EaseQuadraticOut,
     [](double t) { return 1 - (1 - t) * (1 - t); }},
    {EaseType::QuadraticInOut, "QuadraticInOut", EaseQuadraticInOut,
     [](double t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }},
    {EaseType::CubicIn, "CubicIn", EaseCubicIn, [](double t) { return pow(t, 3); }},
    {EaseType::CubicOut, "CubicOut", EaseCubicOut, [](double t) { return 1 - pow(1 - t, 3); }},
    {EaseType::CubicInOut, "CubicInOut", EaseCubicInOut,
     [](double t) { return t < 0.5 ? 4 * pow(t, 3) : 1 - 4 * pow(1 - t, 3); }},
    {EaseType::QuarticIn, "QuarticIn", EaseQuarticIn, [](double t) { return pow(t, 4); }},
    {EaseType::QuarticOut, "QuarticOut", EaseQuarticOut,
     [](double t) { return 1 - pow(1 - t, 4); }},
    {EaseType::QuarticInOut, "QuarticInOut", EaseQuarticInOut,
     [](double t) { return t < 0.5 ? 8 * pow(t, 4) : 1 - 8 * pow(1 - t, 4); }},
    {EaseType::QuinticIn, "QuinticIn", EaseQuinticIn, [](double t) { return pow(t, 5); }},
    {EaseType::QuinticOut, "QuinticOut", EaseQuinticOut,
     [](double t) { return 1 - pow(1 - t, 5); }},
    {EaseType::QuinticInOut, "QuinticInOut", EaseQuinticInOut,
     [](double t) { return t < 0.5 ? 16 * pow(t, 5) : 1 - 16 * pow(1 - t, 5); }},
    {EaseType::SineIn, "SineIn", EaseSineIn, [](double t) { return 1 - cos(t * Pi / 2); }},
    {EaseType::SineOut, "SineOut", EaseSineOut, [](double t) { return sin(t * Pi / 2); }},
    {EaseType::SineInOut, "SineInOut", EaseSineInOut,
     [](double t) { return (1 - cos(t * Pi)) / 2; }},
    {EaseType::CircularIn, "CircularIn", EaseCircularIn,
     [](double t) { return 1 - sqrt(1 - t * t); }},
    {EaseType::CircularOut, "CircularOut", EaseCircularOut,
     [](double t) { return sqrt(1 - (1 - t) * (1 - t)); }},
    {EaseType::CircularInOut, "CircularInOut", EaseCircularInOut,
     [](double t) {
         // The two halves meet at t = 0.5, where (1 - sqrt(0)) / 2 and (sqrt(0) + 1) / 2 both give
         // 0.5.
         return t < 0.5 ? (1 - sqrt(1 - 4 * t * t)) / 2
                        : (sqrt(1 - (2 * t - 2) * (2 * t - 2)) + 1) / 2;
     }},
    {EaseType::ExponentialIn, "ExponentialIn", EaseExponentialIn,
     [](double t) { return t == 0 ? 0 : pow(2, 10 * (t - 1)); }},
    {EaseType::ExponentialOut, "ExponentialOut", EaseExponentialOut,
     [](double t) { return t == 1 ? 1 : 1 - pow(2, -10 * t); }},
    {EaseType::ExponentialInOut, "ExponentialInOut", EaseExponentialInOut,
     [](double t) {
         // Both ends are returned as given. The middle point is exact too: at 0.5 the second
         // branch gives 1 - 2^0 / 2 = 0.5.
         if (t == 0 || t == 1)
             return t;
         return t < 0.5 ? pow(2, 20 * t - 10) / 2 : 1 - pow(2, 10 - 20 * t) / 2;
     }},
    {EaseType::ElasticIn, "ElasticIn", EaseElasticIn,
     [](double t) { return sin(13 * Pi / 2 * t) * pow(2, 10 * (t - 1)); }},
    {EaseType::ElasticOut, "ElasticOut", EaseElasticOut,
     [](double t) { return sin(-13 * Pi / 2 * (t + 1)) * pow(2, -10 * t) + 1; }},
    {EaseType::ElasticInOut, "ElasticInOut", EaseElasticInOut,
     [](double t) {
         // At t = 0.5 the second branch gives (sin(-6.5π) + 2) / 2 = (-1 + 2) / 2 = 0.5, so the
         // halves join at the middle.
         if (t < 0.5)
             return sin(13 * Pi * t) * pow(2, 10 * (2 * t - 1)) / 2;
         return (sin(-13 * Pi * t) * pow(2, -10 * (2 * t - 1)) + 2) / 2;
     }},
    {EaseType::BackIn, "BackIn", EaseBackIn,
     [](double t) { return t * t * t - t * sin(t * Pi); }},
    {EaseType::BackOut, "BackOut", EaseBackOut,
     [](double t) { return 1 - (pow(1 - t, 3) - (1 - t) * sin((1 - t) * Pi)); }},
    {EaseType::BackInOut, "BackInOut", EaseBackInOut,
     [](double t) {
         // f folds t onto 0 to 1 from each end. At t = 0.5, f = 1 and back = 1 - sin(π) = 1, so
         // both halves give 0.5.
         double f = t < 0.5 ? 2 * t : 2 - 2 * t;
         double back = f * f * f - f * sin(f * Pi);
         return t < 0.5 ? back / 2 : 1 - back / 2;
     }},
    {EaseType::BounceIn, "BounceIn", EaseBounceIn,
     [](double t) { return 1 - BounceOutReference(1 - t); }},
    {EaseType::BounceOut, "BounceOut", EaseBounceOut, BounceOutReference},
    {EaseType::BounceInOut, "BounceInOut", EaseBounceInOut,
     [](double t) {
         // At t = 0.5 the first half gives (1 - BounceOut(0)) / 2 = 0.5, and the second half
         // BounceOut(0) / 2 + 0.5 also gives 0.5.
         return t < 0.5 ? (1 - BounceOutReference(1 - 2 * t)) / 2
                        : BounceOutReference(2 * t - 1) / 2 + 0.5;
     }},
};

TEST(Easing, EveryCurveFollowsItsFormula)
{
    // The count and the check that type equals i + 1 tie the table to the enum, so a new type must
    // be added in its enum position.
    ASSERT_EQ(ArrayCount(Curves), 31u);
    const f32 points[] = {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.85f, 0.95f, 1.0f};
    for (size_t i = 0; i < ArrayCount(Curves); ++i)
    {
        const Curve &c = Curves[i];
        EXPECT_EQ((i32)c.type, (i32)(i + 1)) << c.name;
        EXPECT_NEAR(c.curve(0.0f), 0.0f, 1e-6f) << c.name << " at 0";
        EXPECT_NEAR(c.curve(1.0f), 1.0f, 1e-6f) << c.name << " at 1";
        for (f32 t : points)
        {
            // 2e-5 covers the rounding of float arithmetic against double arithmetic over these
            // formulas.
            EXPECT_NEAR(c.curve(t), c.reference(t), 2e-5) << c.name << " at " << t;
            // The dispatcher picks the same curve, bit for bit.
            EXPECT_EQ(Ease(c.type, t), c.curve(t)) << c.name << " through Ease at " << t;
        }
    }
}

TEST(Easing, DispatcherPassesUnknownTypesThrough)
{
    // 0 and 32 lie just outside the table's types 1 to 31, and the two extremes test the far ends
    // of i32.
    const i32 unknown[] = {0, -1, 32, 1000, INT32_MIN, INT32_MAX};
    for (i32 type : unknown)
        EXPECT_EQ(Ease((EaseType)type, 0.3f), 0.3f) << "type " << type;
    // By the table's order, 29 and 30 are BounceIn and BounceOut, so these lines catch two
    // adjacent types being swapped. The last line makes sure the two curves really differ at 0.2.
    EXPECT_EQ(Ease((EaseType)29, 0.2f), EaseBounceIn(0.2f));
    EXPECT_EQ(Ease((EaseType)30, 0.2f), EaseBounceOut(0.2f));
    EXPECT_NE(EaseBounceIn(0.2f), EaseBounceOut(0.2f));
}

TEST(Easing, ExactValues)
{
    EXPECT_EQ(EaseCubicOut(0.0f), 0.0f);
    // 1 - 0.5³ = 0.875, which a float holds exactly, so EXPECT_EQ is fair here.
    EXPECT_EQ(EaseCubicOut(0.5f), 0.875f);
    EXPECT_EQ(EaseCubicOut(1.0f), 1.0f);
    EXPECT_EQ(EaseQuadraticInOut(0.5f), 0.5f);
    // The exponential curves return their ends exactly, not 2^-10 away.
    EXPECT_EQ(EaseExponentialIn(0.0f), 0.0f);
    EXPECT_EQ(EaseExponentialOut(1.0f), 1.0f);
    EXPECT_EQ(EaseExponentialInOut(0.0f), 0.0f);
    EXPECT_EQ(EaseExponentialInOut(1.0f), 1.0f);
    EXPECT_EQ(EaseExponentialInOut(0.5f), 0.5f);
}

TEST(Easing, BounceBreakpoints)
{
    EXPECT_EQ(EaseBounceOut(0.0f), 0.0f);
    EXPECT_NEAR(EaseBounceOut(1.0f), 1.0f, 1e-6f);
    // The float nearest 4/11 lies above the double 4/11: the second parabola, at 1.
    f32 fourElevenths = 4.0f / 11.0f;
    // This guards the premise that the float 4/11 falls into the second branch when the curve
    // compares it against its breakpoint.
    ASSERT_GT((double)fourElevenths, 4.0 / 11.0);
    EXPECT_EQ(EaseBounceOut(fourElevenths),
              9.075f * fourElevenths * fourElevenths - 9.9f * fourElevenths + 3.4f);
    EXPECT_NEAR(EaseBounceOut(fourElevenths), 1.0f, 1e-5f);
    EXPECT_NEAR(EaseBounceOut(6.0f / 11.0f), 0.7f, 1e-5f);
    // 0.9f is 0.89999998, below the double 0.9: still the third parabola.
    f32 nine = 0.9f;
    // These are the third parabola's coefficients (4356/361, 35442/1805, 16061/1805) rounded to
    // float. Equality requires the curve to use them in this order.
    EXPECT_EQ(EaseBounceOut(nine), 12.066482f * nine * nine - 19.635458f * nine + 8.898061f);
    // 0.95 falls in the last parabola: 10.8 × 0.9025 - 20.52 × 0.95 + 10.72 = 0.973.
    EXPECT_NEAR(EaseBounceOut(0.95f), 0.973f, 1e-3f);
}

TEST(Easing, NoClamping)
{
    // Inputs outside 0 to 1 pass straight through the formulas: linear keeps 2, and quadratic
    // squares -2 to 4.
    EXPECT_EQ(EaseLinear(2.0f), 2.0f);
    EXPECT_EQ(EaseQuadraticIn(-2.0f), 4.0f);
    // 0.3³ - 0.3 × sin(0.3π) is about 0.027 - 0.243, which is below 0.
    EXPECT_LT(EaseBackIn(0.3f), 0.0f);  // back curves overshoot below 0
    // Both NaN cases take the square root of 1 - 2.25. CircularOut(1.5) takes the root of 1 -
    // 0.25, so it stays a number.
    EXPECT_TRUE(isnan(EaseCircularIn(1.5f)));
    EXPECT_TRUE(isnan(EaseCircularOut(-0.5f)));
    EXPECT_FALSE(isnan(EaseCircularOut(1.5f)));
}

}  // namespace
