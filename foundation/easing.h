// easing.h: thirty-one easing curves from progress t (0 at the start, 1 at the end).
//
// Each curve is a pure function of one float; `Ease` picks one by its EaseType number and
// returns t unchanged for any number outside 1..31. Nothing clamps t or the result: back
// and elastic curves overshoot, and t outside 0..1 extrapolates each formula.
//
//     f32 eased = EaseCubicOut(elapsed / duration);
//     f32 same = Ease(EaseType::CubicOut, elapsed / duration);
//
// Arithmetic is single precision, left to right as the formulas read; sin, cos, sqrt and
// powers of 2 run in double precision on the widened argument and are rounded back.
#pragma once

#include "foundation/types.h"

// Bounce in is 29 and bounce out 30; every other family goes in, out, in-out.
enum class EaseType : i32
{
    Linear = 1,
    QuadraticIn = 2,
    QuadraticOut = 3,
    QuadraticInOut = 4,
    CubicIn = 5,
    CubicOut = 6,
    CubicInOut = 7,
    QuarticIn = 8,
    QuarticOut = 9,
    QuarticInOut = 10,
    QuinticIn = 11,
    QuinticOut = 12,
    QuinticInOut = 13,
    SineIn = 14,
    SineOut = 15,
    SineInOut = 16,
    CircularIn = 17,
    CircularOut = 18,
    CircularInOut = 19,
    ExponentialIn = 20,
    ExponentialOut = 21,
    ExponentialInOut = 22,
    ElasticIn = 23,
    ElasticOut = 24,
    ElasticInOut = 25,
    BackIn = 26,
    BackOut = 27,
    BackInOut = 28,
    BounceIn = 29,
    BounceOut = 30,
    BounceInOut = 31,
};

f32 Ease(EaseType type, f32 t);

f32 EaseLinear(f32 t);
f32 EaseQuadraticIn(f32 t);
f32 EaseQuadraticOut(f32 t);
f32 EaseQuadraticInOut(f32 t);
f32 EaseCubicIn(f32 t);
f32 EaseCubicOut(f32 t);
f32 EaseCubicInOut(f32 t);
f32 EaseQuarticIn(f32 t);
f32 EaseQuarticOut(f32 t);
f32 EaseQuarticInOut(f32 t);
f32 EaseQuinticIn(f32 t);
f32 EaseQuinticOut(f32 t);
f32 EaseQuinticInOut(f32 t);
f32 EaseSineIn(f32 t);
f32 EaseSineOut(f32 t);
f32 EaseSineInOut(f32 t);
f32 EaseCircularIn(f32 t);
f32 EaseCircularOut(f32 t);
f32 EaseCircularInOut(f32 t);
f32 EaseExponentialIn(f32 t);
f32 EaseExponentialOut(f32 t);
f32 EaseExponentialInOut(f32 t);
f32 EaseElasticIn(f32 t);
f32 EaseElasticOut(f32 t);
f32 EaseElasticInOut(f32 t);
f32 EaseBackIn(f32 t);
f32 EaseBackOut(f32 t);
f32 EaseBackInOut(f32 t);
f32 EaseBounceIn(f32 t);
f32 EaseBounceOut(f32 t);
f32 EaseBounceInOut(f32 t);
