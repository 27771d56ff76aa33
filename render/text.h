// text.h: single-line text drawn glyph by glyph from the baked font, and measured by the
// same rules so layout, hit tests and drawing agree.
//
//     BindFont(renderer, &state->font);
//     DrawCString(renderer, "Clear", MakeVec2(x, baseline), textColor, 1.0f);
//     f32 width = MeasureCString(&state->font, "Clear").x;
//     i32 caret = GetCharIndexAtPosition(&state->font, text, mouseInLine);
//
// Bytes are characters of the font's range (no multi-byte encoding). A tab advances by the
// space's advance times TabWidth (a fixed advance, not a tab stop); carriage return and
// bytes 1 to 5 take no space; bytes outside the range show as character 127. No line breaks,
// no kerning, no clipping. TabWidth and LineSpacing are read from GlobalConfig at each call.
// The pen's y is the baseline. Measurements are unscaled.
#pragma once

#include "foundation/color.h"
#include "foundation/vec.h"
#include "render/font.h"
#include "render/renderer.h"

// The glyph slot of a byte taken as a signed character; characters outside the font's range
// take the slot of character 127.
u32 GetGlyphIndex(const Font *font, u8 character);

// Draws one glyph of the current font with its box placed from the pen.
void DrawGlyph(Renderer *renderer, u32 slot, Vec2 pen, Color color, f32 scale);
void DrawString(Renderer *renderer, const char *text, u32 length, Vec2 pen, Color color,
                f32 scale);
void DrawCString(Renderer *renderer, const char *text, Vec2 pen, Color color, f32 scale);
// At most 254 characters of the formatted text; nothing when formatting fails.
void DrawFormattedString(Renderer *renderer, Vec2 pen, Color color, f32 scale,
                         const char *format, ...) __attribute__((format(printf, 5, 6)));

// (width of the first `length` bytes, the font's line height).
Vec2 MeasureText(const Font *font, const char *text, u32 length);
Vec2 MeasureCString(const Font *font, const char *text);
// How far one byte moves the pen, unscaled: MeasureText and DrawString add exactly these,
// one byte after another, so a sum kept from them continues bit for bit.
f32 GetCharacterAdvance(const Font *font, u8 character);

// The caret index (0 to the text's length) nearest to `position`, relative to the line's
// top-left corner; a tie goes to the later boundary. Below the line (y beyond the line
// height plus LineSpacing) it is the text's length.
i32 GetCharIndexAtPosition(const Font *font, const char *text, Vec2 position);
// The same search for a position on the line, begun at byte `start` with `width` the
// width of the bytes before it (MeasureText's): the answer of the whole search whenever
// no boundary before `start` is wider than x and no byte before it is zero.
i32 GetCharIndexFrom(const Font *font, const char *text, f32 x, u32 start, f32 width);
