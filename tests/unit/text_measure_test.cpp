// The text measures of long lines against the text routines: what a line's text gives
// (MeasureCString's width, MeasureText's of its first bytes, GetCharIndexAtPosition's
// caret, the drawing's first glyph) must be bit for bit what a walk over every byte gives,
// through every way a line's text changes between two questions: bytes appended in reads
// of every size, Backspaces that reach behind a kept position and bytes that grow the
// line past where it was before anyone asked again, zero bytes on and beside the kept
// positions, a clear, new settings, a font whose advances make single precision round,
// and memory that cannot be had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/line_index.h"
#include "console/line_list.h"
#include "render/text.h"
#include "support/rect_compare.h"
#include "support/reference_layout.h"
#include "unit/console_fixture.h"

// view_scale_test.cpp wraps realloc: with n > 0 here, the n-th call from then on fails.
extern u32 ReallocsBeforeFailure;

namespace {

const u32 K = MeasureStride;

class TextMeasure : public ConsoleTest
{
protected:
    void SetUp() override
    {
        Start(24u << 20);
        // Advances of many sizes, none of them a sum single precision keeps exactly, and
        // boxes that reach left and right of the pen.
        Font *font = &state->font;
        font->lineHeight = 19.0f;
        font->firstCharacter = 32;
        font->characterCount = 96;
        for (u32 i = 0; i < 96; i++)
        {
            font->glyphs[i].xAdvance = 0.1f + (f32)(i % 13) * 1.37f;
            font->glyphs[i].xOffset = -(f32)(i % 4) * 0.75f;
            font->glyphs[i].width = 3 + (i32)(i % 11);
        }
    }

    void Append(const std::string &bytes)
    {
        Line *last = GetLastLine(&state->lines);
        ASSERT_TRUE(
            LineAppendBytes(&state->lines, last, (const u8 *)bytes.data(), (u32)bytes.size()));
    }

    void Erase(u32 count)
    {
        for (u32 i = 0; i < count; i++)
            LineRemoveLastChar(&state->lines, GetLastLine(&state->lines));
    }

    // Asks the line's measure for what it holds (which brings it up to date), then checks
    // every kept measure, and the answers at the places beside the kept positions (a few
    // of them on a line of megabytes), against a walk and the text routines.
    void Check(const char *when)
    {
        SCOPED_TRACE(when);
        const u32 index = state->lines.lineCount - 1;
        Line *last = GetLastLine(&state->lines);
        const Font *font = &state->font;
        LineTextWidth(state, last, index);
        ASSERT_EQ(CheckTextMeasures(state, probe++), "");

        // The walk: widths from 0, the drawing's pen from its x.
        const f32 penX = (f32)GlobalConfig->LineSpacing;
        std::vector<f32> widths(1, 0.0f), pens(1, penX);
        for (u32 i = 0; i < last->length; i++)
        {
            const f32 advance = MeasureText(font, last->text + i, 1).x;
            widths.push_back(widths.back() + advance);
            pens.push_back(pens.back() + advance);
        }
        // On a long line the places beside its first and last few kept positions and a
        // few between; GetCharIndexAtPosition walks from the start each time.
        const u32 kept = last->length / K;
        const bool few = kept > 16;
        std::vector<u32> places;
        for (u32 k = 0; k <= kept; k++)
        {
            if (few && k > 2 && k + 2 < kept && k % 211 != 0)
                continue;
            const u32 from = k * K > 2 ? k * K - 2 : 0;
            for (u32 near = from; near <= k * K + 2 && near <= last->length; near++)
                places.push_back(near);
        }
        places.push_back(last->length);
        for (u32 at : places)
        {
            ASSERT_EQ(FloatBits(LinePrefixWidth(state, last, index, at)), FloatBits(widths[at]))
                << at;
            for (f32 dx : {-0.01f, 0.0f, 0.01f})
            {
                if (few && dx != 0.0f)
                    continue;
                const Vec2 position = MakeVec2(widths[at] + dx, 3.0f);
                ASSERT_EQ(LineCharIndexAtPosition(state, last, index, position),
                          GetCharIndexAtPosition(font, last->text, position))
                    << at << " " << dx;
            }
            // A window whose left edge is about where the pen is at this byte: the drawing
            // begins no later, with the walk's pen, and the glyphs it passes over end left
            // of the window.
            for (f32 dx : {-0.5f, 0.0f, 0.5f})
            {
                const f32 left = pens[at] + dx;
                f32 x = 0.0f;
                const u32 start = LineDrawStart(state, last, index, penX, left, &x);
                ASSERT_LE(start, at) << at << " " << dx;
                ASSERT_EQ(FloatBits(x), FloatBits(pens[start])) << at;
                for (u32 i = start > K ? start - K : 0; i < start; i++)
                {
                    const Glyph *glyph = &font->glyphs[GetGlyphIndex(font, (u8)last->text[i])];
                    ASSERT_LT(pens[i] + glyph->xOffset + (f32)glyph->width, left) << i;
                }
            }
        }
        ASSERT_EQ(FloatBits(LineTextWidth(state, last, index)),
                  FloatBits(MeasureCString(font, last->text).x));
    }

    // Mixed bytes: letters, digits, tabs, carriage returns, control bytes 1 to 5 (which
    // take no space) and bytes past the font's range.
    static std::string Mixed(u32 length, u32 seed)
    {
        std::string text(length, 0);
        for (u32 i = 0; i < length; i++)
        {
            seed = seed * 1103515245u + 12345u;
            const u32 roll = (seed >> 16) % 40;
            text[i] = roll == 0 ? '\t' : roll == 1 ? '\r' : roll == 2 ? (char)(1 + (seed >> 8) % 5)
                    : roll == 3 ? (char)(200 + (seed >> 8) % 50) : (char)(33 + (seed >> 8) % 94);
        }
        return text;
    }

    u32 probe = 1;
};

TEST_F(TextMeasure, BytesAppendedInReadsOfEverySize)
{
    const std::string text = Mixed(6 * K + 77, 1);
    const u32 reads[] = {1, 7, K - 1, 1, K, K + 1, 3, 2 * K, 4095};
    size_t at = 0;
    for (u32 i = 0; at < text.size(); i++)
    {
        const size_t piece = reads[i % 9] < text.size() - at ? reads[i % 9] : text.size() - at;
        Append(text.substr(at, piece));
        at += piece;
        Check("after a read");
    }
}

TEST_F(TextMeasure, BackspacesBehindAKeptPositionThenMoreThanTheyTook)
{
    Append(Mixed(5 * K + 10, 2));
    Check("measured");
    // Between two questions: back past two kept positions, then grown past where it was,
    // with other bytes.
    Erase(2 * K + 300);
    Append(Mixed(3 * K, 3));
    Check("grown again before anyone asked");
    Erase(1);
    Check("one byte less");
    Erase(3 * K + 20);
    Check("shortened below its first kept position");
    Append(std::string(K, '\t'));
    Check("tabs where letters were");
}

TEST_F(TextMeasure, ZeroBytesOnAndBesideTheKeptPositions)
{
    // The C-string routines stop at a zero byte: the width, the caret and the drawing do,
    // MeasureText of the first bytes does not.
    for (u32 at : {K - 1, K, K + 1, 2 * K, 3 * K - 1})
    {
        SCOPED_TRACE(at);
        ClearConsole();
        std::string text = Mixed(4 * K, at);
        text[at] = 0;
        Append(text);
        Check("a zero byte");
        Erase(4 * K - at);
        Check("erased up to the zero byte");
        Erase(1);
        Append(Mixed(2 * K, 9));
        Check("the zero byte erased, grown again");
    }
}

TEST_F(TextMeasure, TheDrawingPassesOverNoGlyphThatReachesTheWindow)
{
    // Before each kept position another character, each window edge a little further
    // right of it: the drawing may begin at a kept position only when every glyph before
    // it ends left of the edge, the widest box and the slimmest advance included.
    std::string text = Mixed(96 * K, 11);
    for (u32 k = 1; k < 96; k++)
        text[k * K - 1] = (char)(31 + k);
    Append(text);
    Line *last = GetLastLine(&state->lines);
    const Font *font = &state->font;
    const f32 penX = (f32)GlobalConfig->LineSpacing;
    std::vector<f32> pens(1, penX);
    for (u32 i = 0; i < last->length; i++)
        pens.push_back(pens.back() + MeasureText(font, last->text + i, 1).x);
    u32 skipped = 0;
    for (u32 k = 1; k < 96; k++)
    {
        for (f32 dx = -2.0f; dx <= 16.0f; dx += 0.125f)
        {
            const f32 left = pens[k * K] + dx;
            f32 x = 0.0f;
            const u32 start = LineDrawStart(state, last, 0, penX, left, &x);
            ASSERT_EQ(FloatBits(x), FloatBits(pens[start]));
            for (u32 i = start > K ? start - K : 0; i < start; i++)
            {
                const Glyph *glyph = &font->glyphs[GetGlyphIndex(font, (u8)last->text[i])];
                ASSERT_LT(pens[i] + glyph->xOffset + (f32)glyph->width, left)
                    << "byte " << i << " before the start " << start;
            }
            skipped += start == k * K;
        }
    }
    EXPECT_GT(skipped, 95u * 8u) << "the kept positions are used";
}

TEST_F(TextMeasure, AClearAndLinesNotAtTheEnd)
{
    Append(Mixed(3 * K, 4));
    Check("one line");
    ClearConsole();
    Append(Mixed(2 * K + 5, 5));
    Check("a new line 0 after a clear");
    // Lines after it, then line 0 shortened though it is not among the last two: every
    // line's measure goes.
    Line *first = GetLastLine(&state->lines);
    for (int i = 0; i < 3; i++)
        AddLineFromCString(&state->lines, "x");
    Append(Mixed(2 * K, 6));
    LineTextWidth(state, first, 0);
    Check("two long lines");
    LineRemoveLastChar(&state->lines, first);
    LineAppendBytes(&state->lines, first, (const u8 *)"\t\t\t", 3);
    EXPECT_EQ(CheckTextMeasures(state, 77), "");
    EXPECT_EQ(FloatBits(LineTextWidth(state, first, 0)),
              FloatBits(MeasureCString(&state->font, first->text).x));
}

TEST_F(TextMeasure, NewAdvancesTakeEffectAtTheNextPass)
{
    Append(Mixed(4 * K, 7));
    Check("tab width 4");
    for (i32 tab : {9, 0, -3})
    {
        SCOPED_TRACE(tab);
        state->configuration.TabWidth = tab;
        MeasureChangedLines(state);
        Check("after the pass that saw the setting");
    }
    // The font is baked once; a new one (as a test makes it) is said with RebuildLineIndex.
    state->configuration.TabWidth = 4;
    state->font.glyphs['a' - 32].xAdvance = 11.25f;
    RebuildLineIndex(state);
    MeasureChangedLines(state);
    Check("after the pass that saw a new advance");
    state->configuration.LineSpacing = 5;
    MeasureChangedLines(state);
    Check("another pen for the drawing");
}

TEST_F(TextMeasure, WiderThanSinglePrecisionPlacesExactly)
{
    // Wider than 2^24 pixels, where single precision keeps no fraction of a pixel.
    Append(Mixed(5u << 19, 8));
    Check("megabytes");
    EXPECT_GT(LineTextWidth(state, GetLastLine(&state->lines), 0), 16777216.0f);
    Erase(K / 2);
    Append(Mixed(K, 10));
    Check("its end erased and grown");
}

TEST_F(TextMeasure, WithoutMemoryTheAnswersStay)
{
    // The n-th growth of the measures' memory fails: a line without a measure, one whose
    // kept positions stop, and the ones after.
    for (u32 failing = 1; failing <= 4; failing++)
    {
        SCOPED_TRACE(failing);
        ClearConsole();
        ReleaseLineIndex(state);  // its arrays grow anew
        ReallocsBeforeFailure = failing;
        Append(Mixed(K + 1, failing));
        Check("first look");
        Append(Mixed(70 * K, failing + 1));
        Check("grown far");
        ReallocsBeforeFailure = 0;
        Append(Mixed(3 * K, failing + 2));
        Check("with memory again");
    }
}

}  // namespace
