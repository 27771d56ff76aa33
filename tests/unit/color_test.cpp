#include <gtest/gtest.h>
#include <ctype.h>
#include <math.h>
#include <string.h>

#include <set>
#include <string>

#include "foundation/color.h"

namespace {

std::string SortKey(const char *name)
{
    std::string key;
    for (const char *at = name; *at; ++at)
    {
        if (*at != ' ')
            key += (char)tolower((unsigned char)*at);
    }
    return key;
}

TEST(NamedColors, TableShape)
{
    std::set<std::string> names;
    std::string previousKey;
    for (NamedColor id = 1; id <= 161; ++id)
    {
        Color value = GetNamedColor(id);
        EXPECT_EQ(ColorAlpha(value), 0xFF) << "id " << id << " must be opaque";
        // Values are unique exactly when every value maps back to its own id.
        EXPECT_EQ(GetColorEnum(value), id) << "value of id " << id << " is shared";
        const char *name = GetColorName(value);
        EXPECT_STRNE(name, "Unknown");
        EXPECT_TRUE(names.insert(name).second) << "name twice: " << name;
        if (id <= 160)
        {
            std::string key = SortKey(name);
            EXPECT_LT(previousKey, key) << "id " << id << " (" << name << ") out of order";
            previousKey = key;
        }
    }
    EXPECT_EQ(names.size(), 161u);
    EXPECT_STREQ(GetColorName(GetNamedColor(161)), "Sunlight");
}

// Configuration files name these colours, so any edit to a name or value is a break. The
// hash covers "name=VALUE\n" of every entry in id order.
TEST(NamedColors, WholeTableUnchanged)
{
    u64 hash = 0xcbf29ce484222325ull;
    char line[64];
    for (NamedColor id = 1; id <= 161; ++id)
    {
        Color value = GetNamedColor(id);
        int length = snprintf(line, sizeof(line), "%s=%08X\n", GetColorName(value), value);
        ASSERT_GT(length, 0);
        for (int i = 0; i < length; ++i)
        {
            hash ^= (u8)line[i];
            hash *= 0x100000001b3ull;
        }
    }
    EXPECT_EQ(hash, 0x5efd666bc34ba403ull);
}

TEST(NamedColors, ExactEntries)
{
    struct Case
    {
        NamedColor id;
        const char *name;
        Color value;
    } cases[] = {
        {1, "Alice Blue", 0xFFF0F8FF},      {9, "Black", 0xFF000000},
        {10, "Blanche Dalmond", 0xFFFFEBCD}, {16, "Burnt Sienna", 0xFF8A360F},
        {17, "Burn Tumber", 0xFF8A3324},    {64, "Honeydew", 0xFFF0FFF0},
        {93, "Maroon", 0xFFFF34B3},         {137, "Seashell", 0xFFFFF5EE},
        {157, "White", 0xFFFFFFFF},         {160, "Yellow Green", 0xFF9ACD32},
        {161, "Sunlight", 0xFFEEDCA5},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(GetNamedColor(c.id), c.value) << c.name;
        EXPECT_STREQ(GetColorName(c.value), c.name);
        EXPECT_EQ(GetColorEnum(c.value), c.id) << c.name;
    }
}

TEST(NamedColors, LookupsOutsideTheTable)
{
    EXPECT_EQ(GetNamedColor(0), 0xFF000000u);
    EXPECT_EQ(GetNamedColor(162), 0xFF000000u);
    EXPECT_EQ(GetNamedColor(0xFFFFFFFFu), 0xFF000000u);
    EXPECT_STREQ(GetColorName(GetNamedColor(0)), "Black");
    // Alpha counts: transparent black and a half-transparent white have no name.
    EXPECT_STREQ(GetColorName(0x00000000), "Unknown");
    EXPECT_STREQ(GetColorName(0x80FFFFFF), "Unknown");
    EXPECT_EQ(GetColorEnum(0x00000000), 0u);
    EXPECT_EQ(GetColorEnum(0xFF123456), 0u);
}

TEST(Color, ConstructorsAndFloats)
{
    EXPECT_EQ(MakeColor(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_EQ(MakeColor(0xDEADBEEFu), 0xDEADBEEFu);
    Color color = 0x78123456;
    u8 bytes[4];
    memcpy(bytes, &color, 4);
    EXPECT_EQ(bytes[0], 0x56);  // blue first in memory
    EXPECT_EQ(bytes[3], 0x78);

    Vec4 blue = ColorToVec4(0xFF0000FF);
    EXPECT_EQ(blue.x, 0.0f);
    EXPECT_EQ(blue.y, 0.0f);
    EXPECT_EQ(blue.z, 1.0f);
    EXPECT_EQ(blue.w, 1.0f);
    Vec4 mixed = ColorToVec4(0x80402010);
    EXPECT_FLOAT_EQ(mixed.x, 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(mixed.y, 0x20 / 255.0f);
    EXPECT_FLOAT_EQ(mixed.z, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(mixed.w, 0x80 / 255.0f);
}

TEST(Color, LerpTruncatesAndWraps)
{
    struct Case
    {
        Color a, b;
        f32 t;
        Color expected;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 0.5f, 0xFF7F7F7F},  // 127.5 truncates to 127
        {0x11223344, 0xAABBCCDD, 0.0f, 0x11223344},
        {0x11223344, 0xAABBCCDD, 1.0f, 0xAABBCCDD},
        {0x00FF0000, 0xFF000000, 0.25f, 0x3FBF0000},  // channels fall as well as rise
        {0xFF000000, 0xFF0A0A0A, 2.0f, 0xFF141414},
        {0xFF000000, 0xFFC8C8C8, 2.0f, 0xFF909090},   // 400 wraps to 144
        {0xFF0A0A0A, 0xFF141414, -2.0f, 0xFFF6F6F6},  // -10 wraps to 246
        {0xFF000000, 0xFF000001, -0.5f, 0xFF000000},  // -0.5 truncates toward zero
        {0xFF000000, 0xFFFFFFFF, 1e30f, 0xFF000000},  // huge multiples of 256 wrap to 0
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ColorLerp(c.a, c.b, c.t), c.expected)
            << std::hex << c.a << " to " << c.b << " at " << c.t;
    }
    // A blend by NaN must not crash: every channel becomes 0.
    EXPECT_EQ(ColorLerp(0xFF102030, 0xFF000000, NAN), 0u);
}

TEST(Color, FromHue)
{
    struct Case
    {
        u16 hue;
        f32 saturation, value;
        Color expected;
    } cases[] = {
        {0, 1, 1, 0xFFFF0000},   {30, 1, 1, 0xFFFF7F00},  {60, 1, 1, 0xFFFFFF00},
        {120, 1, 1, 0xFF00FF00}, {180, 1, 1, 0xFF00FFFF}, {240, 1, 1, 0xFF0000FF},
        {300, 1, 1, 0xFFFF00FF}, {359, 1, 1, 0xFFFF0004}, {360, 1, 1, 0xFFFF0000},
        {390, 1, 1, 0xFFFF7F00},  // sector 6 repeats sector 0
        {419, 1, 1, 0xFFFFFA00}, {420, 1, 1, 0xFF000000}, {0, 0, 1, 0xFFFFFFFF},
        {0, 1, 0.5f, 0xFF7F0000}, {200, 0, 0, 0xFF000000},
        // Sector 256 * 60 = 15360 wraps to sector 0 in 8 bits.
        {15360, 1, 1, 0xFFFF0000}, {15359, 1, 1, 0xFF000000},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ColorFromHue(c.hue, c.saturation, c.value), c.expected)
            << "hue " << c.hue << " s " << c.saturation << " v " << c.value;
    }
}

TEST(Color, ToHsv)
{
    struct Case
    {
        Color color;
        u16 hue;
        f32 saturation, value;
    } cases[] = {
        {0xFFFFFF00, 60, 1, 1},  // red and green tie: the red case wins
        {0xFFFF00FF, 300, 1, 1},
        {0xFF808080, 0, 0, 128 / 255.0f},
        {0xFF000000, 0, 0, 0},
        {0xFFFF0000, 0, 1, 1},
        {0xFF00FF00, 120, 1, 1},
        {0xFF0000FF, 240, 1, 1},
        {0xFF00FFFF, 180, 1, 1},
        {0xFFFF0001, 359, 1, 1},  // just below a full turn
        {0x00FF0000, 0, 1, 1},    // alpha is ignored
        {0xFF804020, 20, 0.75f, 128 / 255.0f},
    };
    for (const Case &c : cases)
    {
        Hsv hsv = ColorToHsv(c.color);
        EXPECT_EQ(hsv.hue, c.hue) << std::hex << c.color;
        EXPECT_FLOAT_EQ(hsv.saturation, c.saturation) << std::hex << c.color;
        EXPECT_FLOAT_EQ(hsv.value, c.value) << std::hex << c.color;
    }
}

TEST(Color, HueToRgbHelperSteps)
{
    struct Case
    {
        f32 t, expected;
    } cases[] = {
        {0.0f, 0.2f},           // first ramp starts at p
        {0.1f, 0.68f},          // p + (q - p) * 6 * t
        {1.0f / 6.0f, 1.0f},    // 6t = 1 leaves the ramp: q
        {0.4f, 1.0f},           // plateau
        {0.5f, 1.0f},           // 2t = 1 leaves the plateau at q
        {0.6f, 0.52f},          // falling ramp: p + (q - p) * (2/3 - t) * 6
        {0.7f, 0.2f},           // past 2/3: p
        {-0.9f, 0.68f},         // negative t wraps up by one
        {1.1f, 0.68f},          // above one wraps down by one
    };
    for (const Case &c : cases)
        EXPECT_NEAR(HueToRgbHelper(0.2f, 1.0f, c.t), c.expected, 1e-6f) << "t " << c.t;
}

TEST(Color, MaxMinOfThree)
{
    EXPECT_EQ(Max3(1, 2, 3), 3.0f);
    EXPECT_EQ(Max3(3, 2, 1), 3.0f);
    EXPECT_EQ(Max3(1, 3, 2), 3.0f);
    EXPECT_EQ(Min3(3, 1, 2), 1.0f);
    EXPECT_EQ(Min3(1, 2, 3), 1.0f);
    EXPECT_EQ(Min3(3, 2, 1), 1.0f);
    // Ties: c wins over an equal b, and a only when strictly beyond.
    EXPECT_TRUE(signbit(Max3(-0.0f, 0.0f, -0.0f)));
    EXPECT_FALSE(signbit(Min3(-0.0f, -0.0f, 0.0f)));
}

}  // namespace
