/*
 * Packs and unpacks 0xAARRGGBB colours with shifts, blends them channel by channel, converts
 * between RGB and hue/saturation/value, and maps named-colour ids to and from one fixed table.
 * Each float that becomes a channel byte in ColorLerp and ColorFromHue goes through
 * TruncateToByte, so out-of-range values wrap and non-finite ones become 0; nothing is clamped.
 * GetNamedColor indexes the static table by id, while GetColorName and GetColorEnum scan the same
 * table for an exact value.
 */
#include "foundation/color.h"

#include <math.h>

// [SECTION] Channels

Color MakeColor(u8 red, u8 green, u8 blue, u8 alpha)
{
    // The u32 casts keep alpha << 24 from shifting into the sign bit of an int. Example: (255, 0,
    // 0, 128) packs to 0x80FF0000.
    return ((u32)alpha << 24) | ((u32)red << 16) | ((u32)green << 8) | (u32)blue;
}

Color MakeColor(u32 value)
{
    // The value is taken as already packed in 0xAARRGGBB order, so no channel moves.
    return value;
}

u8 ColorRed(Color color)
{
    // The u8 cast drops the alpha byte that the shift leaves above red.
    return (u8)(color >> 16);
}

u8 ColorGreen(Color color)
{
    return (u8)(color >> 8);
}

u8 ColorBlue(Color color)
{
    return (u8)color;
}

u8 ColorAlpha(Color color)
{
    return (u8)(color >> 24);
}

Vec4 ColorToVec4(Color color)
{
    // Each byte maps 0..255 onto 0..1, so 0x80 becomes about 0.502; alpha goes to w.
    Vec4 result = {ColorRed(color) / 255.0f, ColorGreen(color) / 255.0f,
                   ColorBlue(color) / 255.0f, ColorAlpha(color) / 255.0f};
    return result;
}

// Truncates toward zero and keeps the low 8 bits. fmodf is exact, so this also holds for
// values far outside the i32 range, where a plain cast would be undefined.
static u8 TruncateToByte(f32 x)
{
    // NaN and the infinities have no integer value, so they give 0 before fmodf or the i32 cast
    // sees them.
    if (!isfinite(x))
        return 0;
    // Example: 300.7 truncates to 300 and wraps to 44; -1.5 truncates to -1, fmodf keeps the sign,
    // and the mask turns -1 into 255.
    f32 wrapped = fmodf(truncf(x), 256.0f);
    return (u8)((i32)wrapped & 0xFF);
}

Color ColorLerp(Color a, Color b, f32 t)
{
    // Channels are blended as floats from their byte values, alpha included. Example: red 0 to red
    // 255 at t = 0.5 gives 127.5, which truncates to 127, not 128.
    f32 ar = ColorRed(a), ag = ColorGreen(a), ab = ColorBlue(a), aa = ColorAlpha(a);
    f32 br = ColorRed(b), bg = ColorGreen(b), bb = ColorBlue(b), ba = ColorAlpha(b);
    u8 red = TruncateToByte(Lerp(ar, br, t));
    u8 green = TruncateToByte(Lerp(ag, bg, t));
    u8 blue = TruncateToByte(Lerp(ab, bb, t));
    u8 alpha = TruncateToByte(Lerp(aa, ba, t));
    return MakeColor(red, green, blue, alpha);
}

// [SECTION] Hue, saturation, value

Color ColorFromHue(u16 hue, f32 saturation, f32 value)
{
    // Chroma is the spread between the largest and smallest channel, and m lifts all three so the
    // smallest ends at value minus chroma.
    f32 chroma = value * saturation;
    f32 m = value - chroma;
    // Each 60 degree sector blends between two table corners; hue 90 is sector 1 with fraction
    // 0.5. The u8 cast wraps the quotient, so hue 15360 gives sector 0.
    u8 sector = (u8)(hue / 60);
    f32 fraction = (f32)(hue % 60) / 60.0f;
    // Sectors 0..6 have a following corner in the eight-row table; a higher sector would need a
    // row that does not exist.
    if (sector > 6)
        return 0xFF000000;

    // Corners of the colour circle as (red, green, blue) in units of chroma; corner 7
    // closes sector 6, which repeats sector 0.
    static const u8 corners[8][3] = {
        {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0},
    };
    u8 channels[3];
    for (u32 i = 0; i < 3; ++i)
    {
        // Trace hue 90, saturation 1, value 1: chroma 1, m 0, corners {1,1,0} then {0,1,0}; red
        // goes halfway from 1 to 0, so 0.5 * 255 = 127.5 truncates to 127, giving 0xFF7FFF00.
        f32 start = corners[sector][i] ? chroma : 0.0f;
        f32 end = corners[sector + 1][i] ? chroma : 0.0f;
        f32 x = Lerp(start, end, fraction);
        channels[i] = TruncateToByte((x + m) * 255.0f);
    }
    return MakeColor(channels[0], channels[1], channels[2], 255);
}

Hsv ColorToHsv(Color color)
{
    // Alpha is never read, so colours that differ only in alpha give the same result.
    f32 r = ColorRed(color) / 255.0f;
    f32 g = ColorGreen(color) / 255.0f;
    f32 b = ColorBlue(color) / 255.0f;
    f32 max = Max3(r, g, b);
    f32 min = Min3(r, g, b);
    f32 delta = max - min;

    f32 angle = 0.0f;
    // A grey, with all channels equal, has no hue and keeps angle 0.
    if (delta != 0.0f)
    {
        // Ties go to red first, then green: yellow 0xFFFFFF00 has max equal to both r and g and
        // takes this branch, 60 * (1 - 0) / 1 = 60.
        if (max == r)
        {
            angle = 60.0f * (g - b) / delta;
            // Only this branch can go negative, when blue exceeds green: r 1, g 0, b 0.5 gives
            // -30, moved to 330.
            if (angle < 0.0f)
                angle += 360.0f;
        }
        else if (max == g)
        {
            // (b - r) / delta lies in -1..1, so green-dominant hues fall in 60..180; pure green
            // gives 60 * 2 = 120.
            angle = 60.0f * ((b - r) / delta + 2.0f);
        }
        else
        {
            // Blue-dominant hues fall in 180..300 by the same reasoning.
            angle = 60.0f * ((r - g) / delta + 4.0f);
        }
    }

    Hsv result;
    // The i32 cast truncates the angle, and % 360 sends an angle that lands on 360.0 after the
    // wrap above back to 0.
    result.hue = (u16)((i32)angle % 360);
    // Black has max 0, so saturation is set to 0 instead of dividing by zero.
    result.saturation = (max == 0.0f) ? 0.0f : delta / max;
    result.value = max;
    return result;
}

f32 HueToRgbHelper(f32 p, f32 q, f32 t)
{
    // Each adjustment is applied at most once, so only inputs within -1..2 end up inside 0..1.
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    // The result rises from p to q over the first sixth, holds q until one half, falls back to p
    // by two thirds and holds p after. Example: p 0, q 1, t 1/12 gives 6 * t = 0.5, so 0.5.
    if (6.0f * t < 1.0f)
        return p + (q - p) * 6.0f * t;
    if (2.0f * t < 1.0f)
        return q;
    if (3.0f * t < 2.0f)
        return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

f32 Max3(f32 a, f32 b, f32 c)
{
    f32 result = (b > c) ? b : c;
    if (a > result)
        result = a;
    return result;
}

f32 Min3(f32 a, f32 b, f32 c)
{
    f32 result = (b < c) ? b : c;
    if (a < result)
        result = a;
    return result;
}

// [SECTION] Named colours

struct NamedColorEntry
{
    // Display text, returned by GetColorName.
    const char *name;
    // Full 0xAARRGGBB value; every entry has alpha 0xFF, so a colour with any other alpha matches
    // no name.
    Color value;
};

// Index i holds id i + 1. Users' configuration files name these: never rename or reorder.
static const NamedColorEntry NamedColors[] = {
    {"Alice Blue", 0xFFF0F8FF}, // 1
    {"Antique White", 0xFFFAEBD7}, // 2
    {"Aquamarine", 0xFF7FFFD4}, // 3
    {"Azure", 0xFFF0FFFF}, // 4
    {"Banana", 0xFFE3CF57}, // 5
    {"Beet", 0xFF8E388E}, // 6
    {"Beige", 0xFFF5F5DC}, // 7
    {"Bisque", 0xFFFFE4C4}, // 8
    {"Black", 0xFF000000}, // 9
    {"Blanche Dalmond", 0xFFFFEBCD}, // 10
    {"Blue", 0xFF0000FF}, // 11
    {"Blue Violet", 0xFF8A2BE2}, // 12
    {"Brick", 0xFF9C661F}, // 13
    {"Brown", 0xFFA52A2A}, // 14
    {"Burly Wood", 0xFFDEB887}, // 15
    {"Burnt Sienna", 0xFF8A360F}, // 16
    {"Burn Tumber", 0xFF8A3324}, // 17
    {"Cadet Blue", 0xFF5F9EA0}, // 18
    {"Cadmium Orange", 0xFFFF6103}, // 19
    {"Cadmium Yellow", 0xFFFF9912}, // 20
    {"Carrot", 0xFFED9121}, // 21
    {"Chartreuse", 0xFF7FFF00}, // 22
    {"Chocolate", 0xFFD2691E}, // 23
    {"Cobalt", 0xFF3D59AB}, // 24
    {"Cobalt Green", 0xFF3D9140}, // 25
    {"Cold Grey", 0xFF808A87}, // 26
    {"Coral", 0xFFFF7F50}, // 27
    {"Cornflower Blue", 0xFF6495ED}, // 28
    {"Corn Silk", 0xFFFFF8DC}, // 29
    {"Crimson", 0xFFDC143C}, // 30
    {"Cyan", 0xFF00FFFF}, // 31
    {"Dark Cyan", 0xFF008B8B}, // 32
    {"Dark Golden Rod", 0xFFB8860B}, // 33
    {"Dark Gray", 0xFFA9A9A9}, // 34
    {"Dark Green", 0xFF006400}, // 35
    {"Dark Khaki", 0xFFBDB76B}, // 36
    {"Dark Olive Green", 0xFF556B2F}, // 37
    {"Dark Orange", 0xFFFF8C00}, // 38
    {"Dark Orchid", 0xFF9932CC}, // 39
    {"Dark Red", 0xFF8B0000}, // 40
    {"Dark Salmon", 0xFFE9967A}, // 41
    {"Dark Sea Green", 0xFF8FBC8F}, // 42
    {"Dark Slate Blue", 0xFF483D8B}, // 43
    {"Dark Slate Gray", 0xFF2F4F4F}, // 44
    {"Dark Turquoise", 0xFF00CED1}, // 45
    {"Dark Violet", 0xFF9400D3}, // 46
    {"Deep Pink", 0xFFFF1493}, // 47
    {"Deep Sky Blue", 0xFF00BFFF}, // 48
    {"Dim Gray", 0xFF696969}, // 49
    {"Dodger Blue", 0xFF1E90FF}, // 50
    {"Egg Shell", 0xFFFCE6C9}, // 51
    {"Emerald Green", 0xFF00C957}, // 52
    {"Fire Brick", 0xFFB22222}, // 53
    {"Flesh", 0xFFFF7D40}, // 54
    {"Floral White", 0xFFFFFAF0}, // 55
    {"Forest Green", 0xFF228B22}, // 56
    {"Gainsboro", 0xFFDCDCDC}, // 57
    {"Ghost White", 0xFFF8F8FF}, // 58
    {"Gold", 0xFFFFD700}, // 59
    {"Golden Rod", 0xFFDAA520}, // 60
    {"Gray", 0xFF808080}, // 61
    {"Green", 0xFF008000}, // 62
    {"Green Yellow", 0xFFADFF2F}, // 63
    {"Honeydew", 0xFFF0FFF0}, // 64
    {"Hot Pink", 0xFFFF69B4}, // 65
    {"Indian Red", 0xFFB0171F}, // 66
    {"Indigo", 0xFF4B0082}, // 67
    {"Ivory", 0xFFFFFFF0}, // 68
    {"Ivory Black", 0xFF292421}, // 69
    {"Khaki", 0xFFF0E68C}, // 70
    {"Lavender", 0xFFE6E6FA}, // 71
    {"Lawn Green", 0xFF7CFC00}, // 72
    {"Lemon Chiffon", 0xFFFFFACD}, // 73
    {"Light Blue", 0xFFADD8E6}, // 74
    {"Light Coral", 0xFFF08080}, // 75
    {"Light Cyan", 0xFFE0FFFF}, // 76
    {"Light Golden Rod", 0xFFFFEC8B}, // 77
    {"Light Green", 0xFF90EE90}, // 78
    {"Light Grey", 0xFFD3D3D3}, // 79
    {"Light Pink", 0xFFFFB6C1}, // 80
    {"Light Salmon", 0xFFFFA07A}, // 81
    {"Light Sea Green", 0xFF20B2AA}, // 82
    {"Light Sky Blue", 0xFF87CEFA}, // 83
    {"Light Slate Blue", 0xFF8470FF}, // 84
    {"Light Slate Gray", 0xFF778899}, // 85
    {"Light Steel Blue", 0xFFB0C4DE}, // 86
    {"Light Yellow", 0xFFFFFFE0}, // 87
    {"Lime", 0xFF00FF00}, // 88
    {"Lime Green", 0xFF32CD32}, // 89
    {"Linen", 0xFFFAF0E6}, // 90
    {"Magenta", 0xFFFF00FF}, // 91
    {"Manganese Blue", 0xFF03A89E}, // 92
    {"Maroon", 0xFFFF34B3}, // 93
    {"Medium Orchid", 0xFFBA55D3}, // 94
    {"Medium Purple", 0xFF9370DB}, // 95
    {"Medium Sea Green", 0xFF3CB371}, // 96
    {"Medium Slate Blue", 0xFF7B68EE}, // 97
    {"Medium Spring Green", 0xFF00FA9A}, // 98
    {"Medium Turquoise", 0xFF48D1CC}, // 99
    {"Medium Violet Red", 0xFFC71585}, // 100
    {"Melon", 0xFFE3A869}, // 101
    {"Midnight Blue", 0xFF191970}, // 102
    {"Mint", 0xFFBDFCC9}, // 103
    {"Mint Cream", 0xFFF5FFFA}, // 104
    {"Misty Rose", 0xFFFFE4E1}, // 105
    {"Moccasin", 0xFFFFE4B5}, // 106
    {"Navajo White", 0xFFFFDEAD}, // 107
    {"Navy", 0xFF000080}, // 108
    {"Old Lace", 0xFFFDF5E6}, // 109
    {"Olive", 0xFF808000}, // 110
    {"Olive Drab", 0xFF6B8E23}, // 111
    {"Orange", 0xFFFFA500}, // 112
    {"Orange Red", 0xFFFF4500}, // 113
    {"Orchid", 0xFFDA70D6}, // 114
    {"Pale Golden Rod", 0xFFEEE8AA}, // 115
    {"Pale Green", 0xFF98FB98}, // 116
    {"Pale Turquoise", 0xFFAEEEEE}, // 117
    {"Pale Violet Red", 0xFFDB7093}, // 118
    {"Papaya Whip", 0xFFFFEFD5}, // 119
    {"Peach Puff", 0xFFFFDAB9}, // 120
    {"Peacock", 0xFF33A1C9}, // 121
    {"Peru", 0xFFCD853F}, // 122
    {"Pink", 0xFFFFC0CB}, // 123
    {"Plum", 0xFFDDA0DD}, // 124
    {"Powder Blue", 0xFFB0E0E6}, // 125
    {"Purple", 0xFF800080}, // 126
    {"Raspberry", 0xFF872657}, // 127
    {"Raw Sienna", 0xFFC76114}, // 128
    {"Red", 0xFFFF0000}, // 129
    {"Rosy Brown", 0xFFBC8F8F}, // 130
    {"Royal Blue", 0xFF4169E1}, // 131
    {"Saddle Brown", 0xFF8B4513}, // 132
    {"Salmon", 0xFFFA8072}, // 133
    {"Sandy Brown", 0xFFF4A460}, // 134
    {"Sap Green", 0xFF308014}, // 135
    {"Sea Green", 0xFF2E8B57}, // 136
    {"Seashell", 0xFFFFF5EE}, // 137
    {"Sepia", 0xFF5E2612}, // 138
    {"Sienna", 0xFFA0522D}, // 139
    {"Silver", 0xFFC0C0C0}, // 140
    {"Sky Blue", 0xFF87CEEB}, // 141
    {"Slate Blue", 0xFF6A5ACD}, // 142
    {"Slate Gray", 0xFF708090}, // 143
    {"Snow", 0xFFFFFAFA}, // 144
    {"Spring Green", 0xFF00FF7F}, // 145
    {"Steel Blue", 0xFF4682B4}, // 146
    {"Tan", 0xFFD2B48C}, // 147
    {"Teal", 0xFF008080}, // 148
    {"Thistle", 0xFFD8BFD8}, // 149
    {"Tomato", 0xFFFF6347}, // 150
    {"Turquoise", 0xFF40E0D0}, // 151
    {"Turquoise Blue", 0xFF00C78C}, // 152
    {"Violet", 0xFFEE82EE}, // 153
    {"Violet Red", 0xFFD02090}, // 154
    {"Warm Grey", 0xFF808069}, // 155
    {"Wheat", 0xFFF5DEB3}, // 156
    {"White", 0xFFFFFFFF}, // 157
    {"White Smoke", 0xFFF5F5F5}, // 158
    {"Yellow", 0xFFFFFF00}, // 159
    {"Yellow Green", 0xFF9ACD32}, // 160
    {"Sunlight", 0xFFEEDCA5}, // 161
};

// Ties the table's length to the id range in the header, so adding or dropping an entry stops the
// build.
static_assert(ArrayCount(NamedColors) == NamedColorCount, "one entry per named-colour id");

Color GetNamedColor(NamedColor id)
{
    // Ids are 1-based so that 0 can mean none; id 1 reads entry 0 and id 161 reads entry 160.
    if (id == 0 || id > NamedColorCount)
        return 0xFF000000;
    return NamedColors[id - 1].value;
}

const char *GetColorName(Color color)
{
    // A linear scan in id order; if several entries share a value, the lowest id's name is
    // returned.
    for (u32 i = 0; i < NamedColorCount; ++i)
    {
        if (NamedColors[i].value == color)
            return NamedColors[i].name;
    }
    // The fallback is constant text, so callers must not free or write to it.
    return "Unknown";
}

NamedColor GetColorEnum(Color color)
{
    for (u32 i = 0; i < NamedColorCount; ++i)
    {
        // The position plus one matches the 1-based ids GetNamedColor takes: 0xFFFF0000 is found
        // at index 128 and returns 129.
        if (NamedColors[i].value == color)
            return i + 1;
    }
    return 0;
}
