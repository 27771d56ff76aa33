// color.h: colours as 0xAARRGGBB, their blends and hue forms, and the named-colour table.
//
// A Color is a plain u32: alpha in the top byte, then red, green, blue (in memory, little-
// endian: blue, green, red, alpha). Alpha 255 is opaque.
//
//     Color tint = MakeColor(0x12, 0x34, 0x56, 0xFF);     // 0xFF123456
//     Vec4 shaderValue = ColorToVec4(tint);                // channels / 255
//     Color mid = ColorLerp(a, b, 0.5f);                   // per channel, truncated
//
// The 161 named colours are part of the configuration format: their names and values must
// never change. Ids 1..160 are in alphabetical order (spaces and case ignored), 161 is
// "Sunlight"; 0 means none. Everything here is a pure function; nothing allocates.
#pragma once

#include "foundation/types.h"
#include "foundation/vec.h"

typedef u32 Color;
typedef u32 NamedColor;

// Highest named-colour id.
static const u32 NamedColorCount = 161;

struct Hsv
{
    u16 hue;         // whole degrees, 0..359
    f32 saturation;  // 0..1
    f32 value;       // 0..1
};

Color MakeColor(u8 red, u8 green, u8 blue, u8 alpha);
Color MakeColor(u32 value);

u8 ColorRed(Color color);
u8 ColorGreen(Color color);
u8 ColorBlue(Color color);
u8 ColorAlpha(Color color);

// {red, green, blue, alpha} / 255 in x, y, z, w.
Vec4 ColorToVec4(Color color);

// Per channel x + (y - x) * t, truncated toward zero; the low 8 bits are kept, so values
// outside 0..255 (t outside 0..1) wrap. A channel that is not a finite number becomes 0.
Color ColorLerp(Color a, Color b, f32 t);

// Opaque colour for a hue in degrees. Hues 360..419 repeat 0..59; higher hues give opaque
// black (the sector number is kept to 8 bits, so some far hues come round again).
Color ColorFromHue(u16 hue, f32 saturation, f32 value);
Hsv ColorToHsv(Color color);

// The hue step of the hue/saturation/lightness conversion.
f32 HueToRgbHelper(f32 p, f32 q, f32 t);

f32 Max3(f32 a, f32 b, f32 c);
f32 Min3(f32 a, f32 b, f32 c);

// The value of a named colour; opaque black for 0 and for ids above NamedColorCount.
Color GetNamedColor(NamedColor id);
// The name of the entry with exactly this value (alpha counts), else "Unknown". Constant text.
const char *GetColorName(Color color);
// The id of the entry with exactly this value, else 0.
NamedColor GetColorEnum(Color color);
