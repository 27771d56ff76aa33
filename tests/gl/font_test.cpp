// Baking the console font from the real TrueType file.
#include <string.h>

#include "gl_fixture.h"
#include "render/font.h"

namespace {

using FontBaking = GLHostTest;

const char *const FontPath = "Resources/Fonts/consola.ttf";

// This compares bytes with a value-initialised Glyph, so any nonzero field counts as filled.
bool GlyphIsZero(const Glyph &glyph)
{
    Glyph zero = {};
    return memcmp(&glyph, &zero, sizeof(Glyph)) == 0;
}

TEST_F(FontBaking, ConsoleFontBakesEveryCharacterWithItsMetrics)
{
    // This bakes at 16 pixels into a 1024-square atlas, for the 96 characters from code 32, which
    // is space through 127.
    Font font = LoadFont(FontPath, 16.0f, 1024, 1024, 32, 96);
    ASSERT_EQ(host.debugLines.size(), 1u) << FakeHostDebugText(&host);
    const std::string &line = host.debugLines[0];
    ASSERT_EQ(line.rfind("STB Bake Result: ", 0), 0u) << line;
    // A positive bake result means every character fitted.
    EXPECT_GT(atoi(line.c_str() + strlen("STB Bake Result: ")), 0) << "all fit: a row number";

    EXPECT_EQ(font.pixelHeight, 16.0f);
    EXPECT_EQ(font.firstCharacter, 32);
    EXPECT_EQ(font.characterCount, 96);
    EXPECT_EQ(font.atlas.width, 1024);
    EXPECT_EQ(font.atlas.height, 1024);

    const Glyph &space = font.glyphs[0];
    // Glyph slots are indexed by the character minus the first character, 32.
    const Glyph &a = font.glyphs['A' - 32];
    const Glyph &g = font.glyphs['g' - 32];
    EXPECT_GT(space.xAdvance, 0.0f);
    EXPECT_EQ(space.width, 0) << "the space has no box";
    EXPECT_GT(a.width, 0);
    EXPECT_GT(a.height, 0);
    EXPECT_LT(a.yOffset, 0.0f) << "'A' stands above the baseline";
    EXPECT_GT(g.yOffset + (f32)g.height, 0.0f) << "'g' hangs below it";
    EXPECT_EQ(a.xAdvance, space.xAdvance) << "a monospace font";
    // The array has 256 slots, and those past the 96 baked stay all zero.
    for (int i = 96; i < 256; i++)
        EXPECT_TRUE(GlyphIsZero(font.glyphs[i])) << "slot " << i;

    // The metrics pass: strict maxima over the baked slots.
    f32 ascent = 0, descent = 0, maxAdvance = 0, maxHeight = 0;
    for (int i = 0; i < 96; i++)
    {
        const Glyph &glyph = font.glyphs[i];
        ascent = -glyph.yOffset > ascent ? -glyph.yOffset : ascent;
        descent = glyph.yOffset + glyph.height > descent ? glyph.yOffset + glyph.height : descent;
        maxAdvance = glyph.xAdvance > maxAdvance ? glyph.xAdvance : maxAdvance;
        maxHeight = (f32)glyph.height > maxHeight ? (f32)glyph.height : maxHeight;
    }
    EXPECT_EQ(font.ascent, ascent);
    EXPECT_EQ(font.descent, descent);
    EXPECT_EQ(font.maxAdvance, maxAdvance);
    EXPECT_EQ(font.maxGlyphHeight, maxHeight);
    // The line height is the sum of the maximum ascent and descent found above.
    EXPECT_EQ(font.lineHeight, ascent + descent);
    EXPECT_GT(font.ascent, 8.0f);
    EXPECT_LT(font.lineHeight, 24.0f);
    // The font file is read once and freed once.
    EXPECT_EQ(host.filesRead, 1u);
    EXPECT_EQ(host.filesFreed, 1u);
}

TEST_F(FontBaking, AtlasIsWhiteWithCoverageInAlpha)
{
    Font font = LoadFont(FontPath, 16.0f, 256, 256, 32, 96);
    // The atlas is read back as 4 bytes per pixel.
    std::vector<u8> atlas = ReadTexture(font.atlas.id, 256, 256);
    size_t covered = 0;
    for (size_t i = 0; i < atlas.size(); i += 4)
    {
        // Colour channels are always 255, so coverage lives only in alpha.
        ASSERT_EQ(atlas[i + 0], 255) << "pixel " << i / 4;
        ASSERT_EQ(atlas[i + 1], 255);
        ASSERT_EQ(atlas[i + 2], 255);
        covered += atlas[i + 3] != 0;
    }
    EXPECT_GT(covered, 500u);

    // Coverage lies inside the boxes: the box of 'A' has some, the space's place has none.
    const Glyph &a = font.glyphs['A' - 32];
    int inside = 0;
    for (int y = a.y; y < a.y + a.height; y++)
        for (int x = a.x; x < a.x + a.width; x++)
            inside += atlas[((size_t)y * 256 + x) * 4 + 3] > 128;
    EXPECT_GT(inside, a.width);
    // Pixel (0, 0) has no coverage, and the first glyph, the space, is placed at x 1.
    EXPECT_EQ(atlas[3], 0) << "row 0 and column 0 stay free";
    EXPECT_EQ(font.glyphs[0].x, 1);
}

TEST_F(FontBaking, CharactersThatDoNotFitStayZero)
{
    // A 64 by 32 atlas cannot hold all 96 characters. A negative result is the negated count of
    // characters that did fit, and the slots from that count on stay zero.
    Font font = LoadFont(FontPath, 16.0f, 64, 32, 32, 96);
    ASSERT_EQ(host.debugLines.size(), 1u);
    int result = atoi(host.debugLines[0].c_str() + strlen("STB Bake Result: "));
    ASSERT_LT(result, 0) << host.debugLines[0];
    int fitted = -result;
    EXPECT_GT(fitted, 0);
    EXPECT_GT(font.glyphs[fitted - 1].xAdvance, 0.0f);
    for (int i = fitted; i < 256; i++)
        EXPECT_TRUE(GlyphIsZero(font.glyphs[i])) << "slot " << i;
}

TEST_F(FontBaking, UnusableInputsNeverReachTheBaker)
{
    std::string real;
    {
        // The real font is read through the platform so that this read also pairs with a free.
        FileResult file = host.platform.ReadEntireFile(FontPath);
        real.assign((const char *)file.contents, file.size);
        host.platform.FreeFileMemory(&file);
    }
    ASSERT_GT(real.size(), 1000u);
    // The truncated file keeps only the first 400 bytes of the real font.
    host.files["fonts/truncated.ttf"] = real.substr(0, 400);
    host.files["fonts/text.ttf"] = "just some text, not a font";
    host.files["fonts/empty.ttf"] = "";

    struct Case
    {
        const char *path;
        f32 height;
        const char *expectedLine;  // null: no line names the baker
    } cases[] = {
        {"fonts/missing.ttf", 16.0f, 0},
        {"fonts/empty.ttf", 16.0f, 0},
        {FontPath, -3.0f, 0},
        {FontPath, 0.0f, 0},
        {"fonts/truncated.ttf", 16.0f, "STB Bake Result: -1"},
        {"fonts/text.ttf", 16.0f, "STB Bake Result: -1"},
        {FontPath, 5000.0f, "STB Bake Result: 0"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path << " at " << c.height);
        size_t before = host.debugLines.size();
        Font font = LoadFont(c.path, c.height, 128, 128, 32, 96);
        // Each call must log exactly one line.
        ASSERT_EQ(host.debugLines.size(), before + 1) << FakeHostDebugText(&host, before);
        const std::string &line = host.debugLines.back();
        if (c.expectedLine)
            EXPECT_EQ(line, c.expectedLine);
        else
            EXPECT_EQ(line.find("STB"), std::string::npos) << line;
        // On every failure all glyphs and metrics stay zero, while an atlas of the requested size
        // is still created.
        for (int i = 0; i < 256; i++)
            ASSERT_TRUE(GlyphIsZero(font.glyphs[i])) << "slot " << i;
        EXPECT_EQ(font.lineHeight, 0.0f);
        EXPECT_EQ(font.maxAdvance, 0.0f);
        EXPECT_EQ(font.atlas.width, 128) << "an empty atlas still exists";
    }
    // Every file read during the cases, including the truncated, text and empty ones, must be
    // freed.
    EXPECT_EQ(host.filesRead, host.filesFreed);
}

}  // namespace
