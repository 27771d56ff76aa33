// types.h: the fixed-width names every module uses.
//
// One place for u8..u64, i8..i64, f32, f64 and b32 (a 32-bit truth value holding 0 or 1),
// so records that cross the host boundary read the same on both sides.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;
typedef float f32;
typedef double f64;
typedef int32_t b32;

#define ArrayCount(array) (sizeof(array) / sizeof((array)[0]))
