/*
 * Maps a progress value t, normally 0..1, to an eased value, with one pure function per curve and
 * Ease choosing among them by type. Most curves give 0 at t = 0 and 1 at t = 1, and the in-out
 * forms join their halves at 0.5; the back and elastic curves leave 0..1 in between. Sines,
 * cosines, roots and powers of two go through double-precision helpers, and no function clamps t.
 */
#include "foundation/easing.h"

#include <math.h>

// Single-precision constants: pi, pi / 2 and 13 pi / 2.
static const f32 EasePi = 3.1415927f;
static const f32 EaseHalfPi = 1.5707964f;
static const f32 EaseElastic = 20.420353f;

// The transcendental steps run in double precision and round back to float.
static inline f32 Sin(f32 x)
{
    return (f32)sin((f64)x);
}

static inline f32 Cos(f32 x)
{
    return (f32)cos((f64)x);
}

static inline f32 Sqrt(f32 x)
{
    return (f32)sqrt((f64)x);
}

static inline f32 Pow2(f32 x)
{
    return (f32)pow(2.0, (f64)x);
}

// [SECTION] Dispatch

f32 Ease(EaseType type, f32 t)
{
    // Types below 1 wrap to large unsigned values, so 0, negatives and anything above 31 all fail
    // the single index > 30 test and return t unchanged.
    u32 index = (u32)(i32)type - 1u;
    if (index > 30)
        return t;
    switch ((EaseType)(index + 1))
    {
    case EaseType::Linear: return EaseLinear(t);
    case EaseType::QuadraticIn: return EaseQuadraticIn(t);
    case EaseType::QuadraticOut: return EaseQuadraticOut(t);
    case EaseType::QuadraticInOut: return EaseQuadraticInOut(t);
    case EaseType::CubicIn: return EaseCubicIn(t);
    case EaseType::CubicOut: return EaseCubicOut(t);
    case EaseType::CubicInOut: return EaseCubicInOut(t);
    case EaseType::QuarticIn: return EaseQuarticIn(t);
    case EaseType::QuarticOut: return EaseQuarticOut(t);
    case EaseType::QuarticInOut: return EaseQuarticInOut(t);
    case EaseType::QuinticIn: return EaseQuinticIn(t);
    case EaseType::QuinticOut: return EaseQuinticOut(t);
    case EaseType::QuinticInOut: return EaseQuinticInOut(t);
    case EaseType::SineIn: return EaseSineIn(t);
    case EaseType::SineOut: return EaseSineOut(t);
    case EaseType::SineInOut: return EaseSineInOut(t);
    case EaseType::CircularIn: return EaseCircularIn(t);
    case EaseType::CircularOut: return EaseCircularOut(t);
    case EaseType::CircularInOut: return EaseCircularInOut(t);
    case EaseType::ExponentialIn: return EaseExponentialIn(t);
    case EaseType::ExponentialOut: return EaseExponentialOut(t);
    case EaseType::ExponentialInOut: return EaseExponentialInOut(t);
    case EaseType::ElasticIn: return EaseElasticIn(t);
    case EaseType::ElasticOut: return EaseElasticOut(t);
    case EaseType::ElasticInOut: return EaseElasticInOut(t);
    case EaseType::BackIn: return EaseBackIn(t);
    case EaseType::BackOut: return EaseBackOut(t);
    case EaseType::BackInOut: return EaseBackInOut(t);
    case EaseType::BounceIn: return EaseBounceIn(t);
    case EaseType::BounceOut: return EaseBounceOut(t);
    case EaseType::BounceInOut: return EaseBounceInOut(t);
    }
    return t;
}

// [SECTION] Polynomial curves

f32 EaseLinear(f32 t)
{
    return t;
}

f32 EaseQuadraticIn(f32 t)
{
    return t * t;
}

f32 EaseQuadraticOut(f32 t)
{
    // Equal to 1 - (1 - t)^2: t = 0.5 gives 0.75.
    return -(t * (t - 2.0f));
}

f32 EaseQuadraticInOut(f32 t)
{
    if (t < 0.5f)
        return 2.0f * t * t;
    // Both halves give 0.5 at t = 0.5: 2 * 0.25 below, and -0.5 + 2 - 1 here.
    return -2.0f * t * t + 4.0f * t - 1.0f;
}

f32 EaseCubicIn(f32 t)
{
    return t * t * t;
}

f32 EaseCubicOut(f32 t)
{
    f32 f = t - 1.0f;
    return f * f * f + 1.0f;
}

f32 EaseCubicInOut(f32 t)
{
    if (t < 0.5f)
        return 4.0f * t * t * t;
    f32 f = 2.0f * t - 2.0f;
    // At t = 0.5, f is -1 and this gives 0.5 * -1 + 1 = 0.5, meeting the first half.
    return 0.5f * f * f * f + 1.0f;
}

f32 EaseQuarticIn(f32 t)
{
    return t * t * t * t;
}

f32 EaseQuarticOut(f32 t)
{
    f32 f = t - 1.0f;
    // f cubed times (1 - t) equals -f^4, so this is 1 - (t - 1)^4.
    return f * f * f * (1.0f - t) + 1.0f;
}

f32 EaseQuarticInOut(f32 t)
{
    if (t < 0.5f)
        return 8.0f * t * t * t * t;
    f32 f = t - 1.0f;
    // At t = 0.5, f is -0.5 and -8 * 0.0625 + 1 = 0.5.
    return -8.0f * f * f * f * f + 1.0f;
}

f32 EaseQuinticIn(f32 t)
{
    return t * t * t * t * t;
}

f32 EaseQuinticOut(f32 t)
{
    f32 f = t - 1.0f;
    return f * f * f * f * f + 1.0f;
}

f32 EaseQuinticInOut(f32 t)
{
    if (t < 0.5f)
        return 16.0f * t * t * t * t * t;
    f32 f = 2.0f * t - 2.0f;
    return 0.5f * f * f * f * f * f + 1.0f;
}

// [SECTION] Sine and circular curves

f32 EaseSineIn(f32 t)
{
    // The -pi/2 shift makes t = 0 give sin(-pi/2) + 1 = 0.
    return Sin((t - 1.0f) * EaseHalfPi) + 1.0f;
}

f32 EaseSineOut(f32 t)
{
    return Sin(t * EaseHalfPi);
}

f32 EaseSineInOut(f32 t)
{
    return 0.5f * (1.0f - Cos(t * EasePi));
}

f32 EaseCircularIn(f32 t)
{
    // For t outside -1..1 the root's argument is negative and the result is NaN.
    return 1.0f - Sqrt(1.0f - t * t);
}

f32 EaseCircularOut(f32 t)
{
    // (2 - t) * t equals 1 - (t - 1)^2, the quarter circle of EaseCircularIn mirrored.
    return Sqrt((2.0f - t) * t);
}

f32 EaseCircularInOut(f32 t)
{
    if (t < 0.5f)
        return 0.5f * (1.0f - Sqrt(1.0f - 4.0f * (t * t)));
    // At t = 0.5 the root's argument is -(-2) * 0 = 0, so this half also gives 0.5.
    return 0.5f * (Sqrt(-(2.0f * t - 3.0f) * (2.0f * t - 1.0f)) + 1.0f);
}

// [SECTION] Exponential and elastic curves

// The exact ends are tested first: the power alone would give 2^-10 at t = 0.
f32 EaseExponentialIn(f32 t)
{
    if (t == 0.0f)
        return t;
    return Pow2(10.0f * (t - 1.0f));
}

f32 EaseExponentialOut(f32 t)
{
    if (t == 1.0f)
        return t;
    return 1.0f - Pow2(-10.0f * t);
}

f32 EaseExponentialInOut(f32 t)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    // At t = 0.5 this side would give 0.5 * 2^0 = 0.5, the value the upper branch starts from.
    if (t < 0.5f)
        return 0.5f * Pow2(20.0f * t - 10.0f);
    return -0.5f * Pow2(-20.0f * t + 10.0f) + 1.0f;
}

f32 EaseElasticIn(f32 t)
{
    // At t = 1 the sine of 13 pi / 2 is 1 and the power is 1, so the curve ends at 1 after
    // swinging through negative values.
    return Sin(EaseElastic * t) * Pow2(10.0f * (t - 1.0f));
}

f32 EaseElasticOut(f32 t)
{
    // At t = 0 the sine of -13 pi / 2 is -1 and the power is 1, so the curve starts at 0.
    return Sin(-EaseElastic * (t + 1.0f)) * Pow2(-10.0f * t) + 1.0f;
}

f32 EaseElasticInOut(f32 t)
{
    if (t < 0.5f)
        return 0.5f * Sin(EaseElastic * (2.0f * t)) * Pow2(10.0f * (2.0f * t - 1.0f));
    // (2t - 1) + 1 is 2t; at t = 0.5 the sine is -1 and the power 1, giving 0.5 * (-1 + 2) = 0.5.
    return 0.5f * (Sin(-EaseElastic * ((2.0f * t - 1.0f) + 1.0f)) *
                       Pow2(-10.0f * (2.0f * t - 1.0f)) +
                   2.0f);
}

// [SECTION] Back and bounce curves

f32 EaseBackIn(f32 t)
{
    // The sine term pulls the curve below 0 early: t = 0.5 gives 0.125 - 0.5 = -0.375.
    return t * t * t - t * Sin(t * EasePi);
}

f32 EaseBackOut(f32 t)
{
    f32 f = 1.0f - t;
    // This is 1 - EaseBackIn(1 - t), so it overshoots above 1 near the end.
    return 1.0f - (f * f * f - f * Sin(f * EasePi));
}

f32 EaseBackInOut(f32 t)
{
    if (t < 0.5f)
    {
        f32 f = 2.0f * t;
        return 0.5f * (f * f * f - f * Sin(f * EasePi));
    }
    // f runs from 1 down to 0 over the second half, mirroring the first half about 0.5.
    f32 f = 1.0f - (2.0f * t - 1.0f);
    return 0.5f * (1.0f - (f * f * f - f * Sin(f * EasePi))) + 0.5f;
}

f32 EaseBounceIn(f32 t)
{
    // Mirroring EaseBounceOut puts the bounces at the start.
    return 1.0f - EaseBounceOut(1.0f - t);
}

// Four parabolas meeting at 1. The breakpoints compare in double precision: 4/11 and 0.9
// as doubles, 8/11 as its nearest float.
f32 EaseBounceOut(f32 t)
{
    f64 wide = (f64)t;
    // The first parabola, 121/16 t^2, reaches exactly 1 at t = 4/11.
    if (wide < 4.0 / 11.0)
        return 121.0f * t * t / 16.0f;
    // This parabola gives 1 at both ends: at 4/11, 1.2 - 3.6 + 3.4; at 8/11, 4.8 - 7.2 + 3.4.
    if (wide < (f64)0.72727275f)
        return 9.075f * t * t - 9.9f * t + 3.4f;
    if (wide < 0.9)
        return 12.066482f * t * t - 19.635458f * t + 8.898061f;
    // At t = 0.9 this gives 8.748 - 18.468 + 10.72 = 1, and at t = 1, 10.8 - 20.52 + 10.72 = 1.
    return 10.8f * t * t - 20.52f * t + 10.72f;
}

f32 EaseBounceInOut(f32 t)
{
    // Each half squeezes a full bounce curve into half the time and half the height.
    if (t < 0.5f)
        return 0.5f * EaseBounceIn(t * 2.0f);
    return 0.5f * EaseBounceOut(t * 2.0f - 1.0f) + 0.5f;
}
