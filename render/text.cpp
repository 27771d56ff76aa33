/*
 * Draws and measures single-line text from the current font's baked glyphs. Each byte goes through
 * GetGlyphIndex and GlyphAt to a glyph record, and GetCharacterAdvance gives the pen movement that
 * MeasureText and the caret search add up, so layout and hit tests agree with what is drawn.
 * DrawString binds the atlas once per string, and DrawGlyph binds it again only when the current
 * texture is another one.
 */
#include "render/text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "console/global_config.h"
#include "render/quads.h"

// [SECTION] Byte classes

static b32 TakesNoSpace(u8 character)
{
    return character == 13 || (character >= 1 && character <= 5);
}

u32 GetGlyphIndex(const Font *font, u8 character)
{
    // The byte is read as signed, so 0x80 to 0xFF become -128 to -1, which lie below any first
    // character that is not negative and fall to character 127's slot.
    i32 c = (i8)character;
    i32 first = font->firstCharacter;
    if (first <= c && c - first < (i32)font->characterCount)
        return (u32)(c - first);
    // With first character 32, a character outside the range takes slot 95.
    return (u32)(127 - first);
}

// A slot outside the table (a font whose range starts above 127) reads as an empty glyph.
static const Glyph *GlyphAt(const Font *font, u32 slot)
{
    static const Glyph Empty = {};
    // The fallback slot of 127 minus first can pass the table's end, so it is checked against the
    // table's size.
    return slot < ArrayCount(font->glyphs) ? &font->glyphs[slot] : &Empty;
}

// How far one byte moves the pen, unscaled.
f32 GetCharacterAdvance(const Font *font, u8 character)
{
    if (character == '\t')
        return GlyphAt(font, GetGlyphIndex(font, ' '))->xAdvance * (f32)GlobalConfig->TabWidth;
    if (TakesNoSpace(character))
        return 0.0f;
    return GlyphAt(font, GetGlyphIndex(font, character))->xAdvance;
}

// [SECTION] Drawing

void DrawGlyph(Renderer *renderer, u32 slot, Vec2 pen, Color color, f32 scale)
{
    Font *font = renderer->font;
    const Glyph *glyph = GlyphAt(font, slot);
    Rect source = MakeRect((f32)glyph->x, (f32)glyph->y, (f32)glyph->width, (f32)glyph->height);
    Rect destination = MakeRect(pen.x + scale * glyph->xOffset, pen.y + scale * glyph->yOffset,
                                scale * (f32)glyph->width, scale * (f32)glyph->height);
    // DrawString has already bound the atlas, so inside its loop this check usually skips the
    // call.
    if (renderer->texture != &font->atlas)
        BindTexture(renderer, &font->atlas);
    DrawTexturePart(renderer, destination, color, source);
}

void DrawString(Renderer *renderer, const char *text, u32 length, Vec2 pen, Color color,
                f32 scale)
{
    Font *font = renderer->font;
    BindTexture(renderer, &font->atlas);
    f32 x = pen.x;
    for (u32 i = 0; i < length; i++)
    {
        u8 character = (u8)text[i];
        if (character == '\t')
        {
            // A tab moves the pen without drawing; scale applies to it as it does to each glyph's
            // advance.
            x += GetCharacterAdvance(font, character) * scale;
        }
        else if (!TakesNoSpace(character))
        {
            u32 slot = GetGlyphIndex(font, character);
            DrawGlyph(renderer, slot, MakeVec2(x, pen.y), color, scale);
            x += GlyphAt(font, slot)->xAdvance * scale;
        }
    }
}

void DrawCString(Renderer *renderer, const char *text, Vec2 pen, Color color, f32 scale)
{
    DrawString(renderer, text, (u32)strlen(text), pen, color, scale);
}

void DrawFormattedString(Renderer *renderer, Vec2 pen, Color color, f32 scale,
                         const char *format, ...)
{
    char buffer[256];
    memset(buffer, 0, sizeof(buffer));
    va_list args;
    va_start(args, format);
    // A limit of 255 leaves at most 254 characters and the terminator, but count is the full
    // length: a 300-character result gives 300 and is cut to 254.
    int count = vsnprintf(buffer, 255, format, args);
    va_end(args);
    if (count < 0)
        return;
    DrawString(renderer, buffer, count > 254 ? 254u : (u32)count, pen, color, scale);
}

// [SECTION] Measuring

Vec2 MeasureText(const Font *font, const char *text, u32 length)
{
    f32 width = 0.0f;
    for (u32 i = 0; i < length; i++)
        width += GetCharacterAdvance(font, (u8)text[i]);
    return MakeVec2(width, font->lineHeight);
}

Vec2 MeasureCString(const Font *font, const char *text)
{
    return MeasureText(font, text, (u32)strlen(text));
}

i32 GetCharIndexAtPosition(const Font *font, const char *text, Vec2 position)
{
    if (position.y > font->lineHeight + (f32)GlobalConfig->LineSpacing)
        return (i32)strlen(text);
    return GetCharIndexFrom(font, text, position.x, 0, 0.0f);
}

// One pass: the running sum is the width of each prefix, summed in the same order as
// MeasureText would, so the boundaries are bit for bit those of measuring every prefix.
i32 GetCharIndexFrom(const Font *font, const char *text, f32 x, u32 start, f32 width)
{
    f32 previous = width;
    for (i32 i = (i32)start; text[i]; i++)
    {
        width += GetCharacterAdvance(font, (u8)text[i]);
        // The last byte also ends the search, so an x right of the text gives its length. With
        // advances 10 and 10, x 14 gives caret 1 (6 > 4); x 15 ties and gives 2.
        if (width > x || !text[i + 1])
            return Abs(x - width) > Abs(x - previous) ? i : i + 1;
        previous = width;
    }
    // Reached only when the text at start is already its terminator.
    return (i32)start;
}
