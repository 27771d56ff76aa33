/*
 * Bakes a TrueType font into a white RGBA atlas and fills the Font record. LoadFont checks the
 * atlas size, reads the file through the host and has the stb baker write coverage and
 * per-character boxes into zeroed scratch buffers. It copies those boxes into the glyph slots and
 * turns the coverage into the alpha of white pixels before the upload. MeasureFont then derives
 * the line metrics from the slots that were filled. Failures are only logged, and every path
 * returns a Font with some atlas.
 */
#include "render/font.h"

#include <stdlib.h>
#include <string.h>

#include "console/platform.h"
#include "render/stb_impl.h"

// The largest atlas worth allocating: 64 MiB of RGBA.
static const u64 MaxAtlasPixels = 16u << 20;

// One pass over the baked slots; a maximum moves only for a strictly greater value.
static void MeasureFont(Font *font)
{
    // The maxima start at zero from LoadFont's memset, so negative values never count: a font
    // whose glyphs all sit above the baseline keeps a descent of 0.
    for (u32 i = 0; i < font->characterCount; i++)
    {
        const Glyph *glyph = &font->glyphs[i];
        f32 height = (f32)glyph->height;
        if (height > font->maxGlyphHeight)
            font->maxGlyphHeight = height;
        // yOffset is negative above the baseline, so a box with yOffset -12 raises the ascent to
        // 12.
        if (-glyph->yOffset > font->ascent)
            font->ascent = -glyph->yOffset;
        // The box's bottom relative to the baseline: yOffset -12 with height 15 reaches 3 below
        // it.
        if (glyph->yOffset + height > font->descent)
            font->descent = glyph->yOffset + height;
        if (glyph->xAdvance > font->maxAdvance)
            font->maxAdvance = glyph->xAdvance;
    }
    // With those two glyphs, 12 + 3 gives a line height of 15.
    font->lineHeight = font->descent + font->ascent;
}

Font LoadFont(const char *path, f32 pixelHeight, i32 atlasWidth, i32 atlasHeight, u8 first,
              u8 count)
{
    Font font;
    memset(&font, 0, sizeof(font));
    font.pixelHeight = pixelHeight;
    font.firstCharacter = first;
    font.characterCount = count;

    // The product is taken in 64 bits, so 65536 by 65536 cannot wrap. 4096 by 4096 is exactly 16
    // Mi pixels and still passes.
    if (atlasWidth <= 0 || atlasHeight <= 0 || (u64)atlasWidth * (u64)atlasHeight > MaxAtlasPixels)
    {
        PlatformDebugPrintf("%s: an atlas of %d by %d cannot be made", path, (int)atlasWidth,
                            (int)atlasHeight);
        font.atlas = CreateTexture(0, 0, 0, 0, 1);
        return font;
    }

    FileResult file = GlobalPlatform->ReadEntireFile(path);
    size_t pixelCount = (size_t)atlasWidth * (size_t)atlasHeight;
    // Zeroed, so that glyphs the baker never reaches and an unbaked atlas stay empty.
    u8 *bitmap = (u8 *)calloc(pixelCount, 1);
    // At least one record, so a null here can only mean no memory, even when count is 0.
    StbBakedChar *records = (StbBakedChar *)calloc(count ? count : 1, sizeof(StbBakedChar));
    // Not zeroed: every pixel is written below.
    u8 *rgba = (u8 *)malloc(pixelCount * 4);

    if (!bitmap || !records || !rgba)
    {
        PlatformDebugPrintf("%s: no memory to bake an atlas of %d by %d", path, (int)atlasWidth,
                            (int)atlasHeight);
        font.atlas = CreateTexture(0, 0, 0, 0, 1);
    }
    else
    {
        // Baking is skipped, but the zeroed records and bitmap still flow through, giving zero
        // glyphs and a transparent atlas.
        if (file.size == 0)
        {
            PlatformDebugPrintf("%s: could not be read, no text will show", path);
        }
        else if (!(pixelHeight > 0.0f))
        {
            PlatformDebugPrintf("%s: cannot be baked at a pixel height of %g", path,
                                (double)pixelHeight);
        }
        else
        {
            i32 result = StbBakeFontBitmap(file.contents, file.size, pixelHeight, bitmap,
                                           atlasWidth, atlasHeight, first, count, records);
            PlatformDebugPrintf("STB Bake Result: %d", (int)result);
        }

        // Slots the baker did not reach keep the zeroes calloc gave their records.
        for (u32 i = 0; i < count; i++)
        {
            const StbBakedChar *baked = &records[i];
            Glyph *glyph = &font.glyphs[i];
            glyph->x = baked->x0;
            glyph->y = baked->y0;
            glyph->width = (i32)baked->x1 - (i32)baked->x0;
            glyph->height = (i32)baked->y1 - (i32)baked->y0;
            glyph->xOffset = baked->xoff;
            glyph->yOffset = baked->yoff;
            glyph->xAdvance = baked->xadvance;
        }

        // RGB is always white and alpha carries the coverage: a coverage of 128 gives
        // half-transparent white.
        for (size_t i = 0; i < pixelCount; i++)
        {
            u8 *pixel = rgba + i * 4;
            pixel[0] = 255;
            pixel[1] = 255;
            pixel[2] = 255;
            pixel[3] = bitmap[i];
        }
        font.atlas = CreateTexture(rgba, atlasWidth, atlasHeight, 0, 1);
    }

    free(bitmap);
    free(records);
    free(rgba);
    GlobalPlatform->FreeFileMemory(&file);

    MeasureFont(&font);
    return font;
}
