// Text drawn from the baked console font and measured with its real advances.
#include <string.h>

#include <string>

#include "gl_fixture.h"

namespace {

using Text = StartedRenderer;

// Returns the horizontal advance of the glyph that byte c maps to. Bytes without a glyph of their
// own share slot 95 (see GlyphSlots), so AdvanceOf(font, 127) is also their advance.
f32 AdvanceOf(const Font *font, char c)
{
    return font->glyphs[GetGlyphIndex(font, (u8)c)].xAdvance;
}

// The caret rule written the slow way: measure every prefix from the start.
i32 CaretByPrefixes(const Font *font, const char *text, Vec2 position)
{
    i32 n = (i32)strlen(text);
    // A point lower than the text's height plus the configured line spacing puts the caret after
    // the last byte.
    if (position.y > MeasureCString(font, text).y + (f32)GlobalConfig->LineSpacing)
        return n;
    f32 previous = 0.0f;
    for (i32 i = 0; i < n; i++)
    {
        // w is the width of the first i + 1 bytes. The first prefix wider than x, or the whole
        // text, brackets x between previous and w.
        f32 w = MeasureText(font, text, (u32)i + 1).x;
        if (w > position.x || i == n - 1)
        {
            f32 after = position.x - w < 0 ? w - position.x : position.x - w;
            f32 before = position.x - previous < 0 ? previous - position.x : position.x - previous;
            // A tie picks i + 1, the later boundary. With every advance 10 and x = 5 in "abc": i =
            // 0, w = 10, after = 5, before = 5, so the result is 1.
            return after > before ? i : i + 1;
        }
        previous = w;
    }
    // Reached only for an empty text, where the loop never runs.
    return 0;
}

// Counts pixels with any nonzero colour channel; alpha is not looked at.
size_t LitPixels(const std::vector<Pixel> &picture)
{
    size_t lit = 0;
    for (const Pixel &p : picture)
        lit += p.r > 0 || p.g > 0 || p.b > 0;
    return lit;
}

TEST_F(Text, GlyphSlots)
{
    const struct
    {
        u8 byte;
        u32 slot;
    } cases[] = {{65, 33}, {32, 0}, {127, 95}, {126, 94}, {31, 95}, {0, 95}, {10, 95},
                 {200, 95}, {128, 95}, {255, 95}};
    for (const auto &c : cases)
        EXPECT_EQ(GetGlyphIndex(font, c.byte), c.slot) << "byte " << (int)c.byte;
}

TEST_F(Text, GlyphCoverageLiesInsideItsBox)
{
    const Glyph &a = font->glyphs[GetGlyphIndex(font, 'A')];
    DrawCString(renderer, "A", MakeVec2(20, 60), 0xFFFFFFFF, 1.0f);
    std::vector<Pixel> picture = Picture();
    // The glyph's box starts at the pen plus the glyph's offsets. The inBox test allows one pixel
    // of slack on each side.
    int left = (int)(20 + a.xOffset), top = (int)(60 + a.yOffset);
    size_t inside = 0, outside = 0;
    int brightest = 0;
    for (int y = 0; y < Height; y++)
        for (int x = 0; x < Width; x++)
        {
            const Pixel &p = picture[(size_t)y * Width + x];
            bool inBox = x >= left - 1 && x <= left + a.width && y >= top - 1 && y <= top + a.height;
            if (p.r || p.g || p.b)
                (inBox ? inside : outside)++;
            if (inBox && p.r > brightest)
                brightest = p.r;
        }
    EXPECT_GT(inside, (size_t)a.height * 2) << "'A' shows";
    EXPECT_EQ(outside, 0u) << "nothing outside the glyph's box";
    // A red of at least 250 means the atlas coverage reaches nearly full inside the strokes.
    EXPECT_GE(brightest, 250) << "the core of the strokes is fully covered";
    // Coverage tints: the text colour comes through exactly where covered.
    BeginFrame(&state->simpleShader);
    // Drawn in a colour whose red and blue are zero, no pixel may gain red or blue, so the text
    // colour is scaled by coverage and nothing else leaks in.
    DrawCString(renderer, "A", MakeVec2(20, 60), 0xFF00FF00, 1.0f);
    for (const Pixel &p : Picture())
    {
        ASSERT_EQ(p.r, 0);
        ASSERT_EQ(p.b, 0);
    }
    EXPECT_EQ(renderer->texture, &font->atlas);
}

TEST_F(Text, SpacesTabsAndControlBytesMoveThePenAsMeasured)
{
    const f32 space = AdvanceOf(font, ' ');
    const f32 a = AdvanceOf(font, 'a');
    const f32 b = AdvanceOf(font, 'b');
    EXPECT_EQ(MeasureText(font, "a\tb", 3).x, a + space * 4 + b);
    // Carriage return and control bytes such as 1 to 5 take no width, while a line feed is
    // measured with the advance of byte 127 (next case).
    EXPECT_EQ(MeasureText(font, "a\r\3b", 4).x, MeasureText(font, "ab", 2).x);
    EXPECT_EQ(MeasureText(font, "\1\2\3\4\5\r", 6).x, 0.0f);
    EXPECT_EQ(MeasureText(font, "a\nb", 3).x, a + AdvanceOf(font, 127) + b);
    EXPECT_EQ(MeasureText(font, "\xC8", 1).x, AdvanceOf(font, 127));
    EXPECT_EQ(MeasureText(font, "abc", 1).x, a) << "only the first `length` bytes";
    Vec2 empty = MeasureCString(font, "");
    EXPECT_EQ(empty.x, 0.0f);
    EXPECT_EQ(empty.y, font->lineHeight);
    // TabWidth is put back to 4 afterwards, so later measurements see the default again.
    GlobalConfig->TabWidth = 8;
    EXPECT_EQ(MeasureCString(font, "\t").x, space * 8) << "TabWidth is read at each call";
    GlobalConfig->TabWidth = 4;

    // Pictures: each text against the same glyphs placed by hand.
    struct Case
    {
        std::string text;
        std::string reference;  // drawn glyph by glyph at the offsets below
        // Pen offsets from x = 30, one per byte of reference, placed with the advances measured
        // above.
        std::vector<f32> offsets;
    } cases[] = {
        {"a\tb", "ab", {0, a + space * 4}},
        {"a\r\3\5b", "ab", {0, a}},
        {"a\nb", std::string("a\x7f" "b"), {0, a, a + AdvanceOf(font, 127)}},
    };
    for (const Case &c : cases)
    {
        // Each case draws the text and then its hand-placed reference, each from a fresh frame,
        // and compares whole pictures. At least 10 lit pixels show the pictures are not both
        // blank.
        BeginFrame(&state->simpleShader);
        DrawString(renderer, c.text.data(), (u32)c.text.size(), MakeVec2(30, 80), 0xFFFFFFFF, 1);
        std::vector<Pixel> drawn = Picture();
        BeginFrame(&state->simpleShader);
        for (size_t i = 0; i < c.reference.size(); i++)
            DrawGlyph(renderer, GetGlyphIndex(font, (u8)c.reference[i]),
                      MakeVec2(30 + c.offsets[i], 80), 0xFFFFFFFF, 1);
        std::vector<Pixel> expected = Picture();
        EXPECT_GT(LitPixels(drawn), 10u);
        EXPECT_TRUE(drawn == expected) << "text of " << c.text.size() << " bytes";
    }
}

TEST_F(Text, ZeroLengthDrawsNothingButBindsTheAtlas)
{
    // The black 1×1 rectangle lights nothing, so a lit pixel could only come from the string. The
    // texture check shows that a zero length still binds the atlas.
    DrawRectangle(renderer, MakeRect(0, 0, 1, 1), 0xFF000000);
    DrawString(renderer, "abc", 0, MakeVec2(30, 80), 0xFFFFFFFF, 1);
    EXPECT_EQ(renderer->texture, &font->atlas);
    EXPECT_EQ(LitPixels(Picture()), 0u);
}

TEST_F(Text, FormattedTextStopsAt254Characters)
{
    // 252 bytes that take no space, then "ab" (characters 253 and 254), then 46 more.
    std::string long300(252, '\1');
    // 252 + 2 + 46 = 300 bytes in all.
    long300 += "ab" + std::string(46, 'W');
    const f32 scale = 1.0f;
    DrawFormattedString(renderer, MakeVec2(2, 100), 0xFFFFFFFF, scale, "%s", long300.c_str());
    std::vector<Pixel> formatted = Picture();
    BeginFrame(&state->simpleShader);
    // The first 254 bytes end with "ab", and the 255th adds the first 'W'. The formatted picture
    // must equal the 254-byte one and differ from the 255-byte one.
    DrawString(renderer, long300.c_str(), 254, MakeVec2(2, 100), 0xFFFFFFFF, scale);
    std::vector<Pixel> first254 = Picture();
    BeginFrame(&state->simpleShader);
    DrawString(renderer, long300.c_str(), 255, MakeVec2(2, 100), 0xFFFFFFFF, scale);
    std::vector<Pixel> first255 = Picture();
    EXPECT_TRUE(formatted == first254);
    EXPECT_FALSE(formatted == first255) << "the 255th character is not drawn";

    BeginFrame(&state->simpleShader);
    // Formatting "%u" with 42u must draw exactly "Counter: 42".
    DrawFormattedString(renderer, MakeVec2(20, 100), 0xFFFFFFFF, 1, "Counter: %u", 42u);
    std::vector<Pixel> counter = Picture();
    BeginFrame(&state->simpleShader);
    DrawCString(renderer, "Counter: 42", MakeVec2(20, 100), 0xFFFFFFFF, 1);
    EXPECT_TRUE(counter == Picture());
}

TEST_F(Text, CaretLandsOnTheNearestBoundary)
{
    const f32 w = AdvanceOf(font, 'a');  // monospace: every advance is w
    ASSERT_GT(w, 5.0f);
    // For "abc" at x = 0.5w, boundaries 0 and 1 are equally far and the later one wins. A y of
    // lineHeight + 2 still counts as on the line while lineHeight + 2.5 puts the caret at the end,
    // so the test for below the line is strict.
    struct Case
    {
        const char *text;
        f32 x, y;
        i32 caret;
    } cases[] = {
        {"abc", -3, 0, 0},
        {"abc", w * 0.4f, 0, 0},
        {"abc", w * 0.5f, 0, 1},  // a tie goes to the later boundary
        {"abc", w * 1.4f, 0, 1},
        {"abc", w * 1.6f, 0, 2},
        {"abc", w * 2.6f, 0, 3},
        {"abc", 1000, 0, 3},
        {"abc", w * 0.4f, font->lineHeight + 2 + 0.5f, 3},  // below the line
        {"abc", w * 0.4f, font->lineHeight + 2, 0},         // on its last row
        {"abc", w * 0.4f, -50, 0},                          // no test above the line
        {"", 5, 0, 0},
        {"a", w * 0.5f, 0, 1},
        {"a", w * 0.49f, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetCharIndexAtPosition(font, c.text, MakeVec2(c.x, c.y)), c.caret)
            << "'" << c.text << "' at " << c.x << ", " << c.y;
}

TEST_F(Text, OnePassCaretAgreesWithMeasuringEveryPrefix)
{
    // The texts mix tabs, zero-width control bytes, a line feed, DEL and high bytes that measure
    // as slot 95.
    const char *texts[] = {"hello, world", "a\tb\tc", "x\r\3\1y\5z", "\t\t", "\r\r\r", "q",
                           "line feed\nand DEL\x7f and high \xE9 bytes"};
    for (const char *text : texts)
    {
        f32 width = MeasureCString(font, text).x;
        // Sweeps x in quarter-pixel steps from 6 pixels left of the text to 6 pixels past its end,
        // with y = 3 inside the line.
        for (f32 x = -6.0f; x <= width + 6.0f; x += 0.25f)
            ASSERT_EQ(GetCharIndexAtPosition(font, text, MakeVec2(x, 3)),
                      CaretByPrefixes(font, text, MakeVec2(x, 3)))
                << "'" << text << "' at x " << x;
        // Exactly on each boundary and half-way between two.
        u32 n = (u32)strlen(text);
        for (u32 i = 0; i <= n; i++)
        {
            f32 at = MeasureText(font, text, i).x;
            // next is the width with one more byte; at the end it stays the full width, so the
            // midpoint equals at.
            f32 next = MeasureText(font, text, i < n ? i + 1 : i).x;
            // The boundaries and the midpoints between them are where a tie or a rounding
            // difference would split the one-pass caret from the prefix-by-prefix one.
            f32 probes[] = {at, (at + next) * 0.5f};
            for (f32 x : probes)
                ASSERT_EQ(GetCharIndexAtPosition(font, text, MakeVec2(x, 3)),
                          CaretByPrefixes(font, text, MakeVec2(x, 3)))
                    << "'" << text << "' at boundary " << i << " x " << x;
        }
    }
}

}  // namespace
