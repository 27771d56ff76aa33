// The one file that compiles stb's implementations, all with static linkage.
#include "render/stb_impl.h"

#include <limits.h>
#include <stddef.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS (1 << 15)
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#include <stb_truetype.h>
#pragma GCC diagnostic pop

static_assert(sizeof(StbBakedChar) == sizeof(stbtt_bakedchar), "baked record size");
static_assert(offsetof(StbBakedChar, x0) == offsetof(stbtt_bakedchar, x0), "x0");
static_assert(offsetof(StbBakedChar, y1) == offsetof(stbtt_bakedchar, y1), "y1");
static_assert(offsetof(StbBakedChar, xoff) == offsetof(stbtt_bakedchar, xoff), "xoff");
static_assert(offsetof(StbBakedChar, yoff) == offsetof(stbtt_bakedchar, yoff), "yoff");
static_assert(offsetof(StbBakedChar, xadvance) == offsetof(stbtt_bakedchar, xadvance), "xadvance");

// [SECTION] Images

u8 *StbLoadImageRGBA(const u8 *data, u32 size, i32 *width, i32 *height)
{
    *width = 0;
    *height = 0;
    if (!data || size == 0 || size > (u32)INT_MAX)
        return 0;
    int w = 0, h = 0, channels = 0;
    u8 *pixels = stbi_load_from_memory(data, (int)size, &w, &h, &channels, 4);
    if (!pixels)
        return 0;
    *width = w;
    *height = h;
    return pixels;
}

void StbFreeImage(u8 *pixels)
{
    stbi_image_free(pixels);
}

// [SECTION] Fonts

static u32 ReadBigEndian(const u8 *bytes, u32 count)
{
    u32 value = 0;
    for (u32 i = 0; i < count; i++)
        value = (value << 8) | bytes[i];
    return value;
}

// stb_truetype trusts the table directory; a truncated or foreign file must not get that
// far. Every table the directory lists has to lie inside the data.
static b32 FontTablesLieInside(const u8 *data, u32 size)
{
    if (size < 12)
        return 0;
    u32 tableCount = ReadBigEndian(data + 4, 2);
    if (tableCount == 0 || 12 + (u64)tableCount * 16 > size)
        return 0;
    for (u32 i = 0; i < tableCount; i++)
    {
        const u8 *record = data + 12 + i * 16;
        u64 offset = ReadBigEndian(record + 8, 4);
        u64 length = ReadBigEndian(record + 12, 4);
        if (offset + length > size)
            return 0;
    }
    return 1;
}

i32 StbBakeFontBitmap(const u8 *data, u32 size, f32 pixelHeight, u8 *bitmap, i32 width,
                      i32 height, i32 first, i32 count, StbBakedChar *records)
{
    stbtt_fontinfo info = {};
    if (!data || !FontTablesLieInside(data, size) || !stbtt_InitFont(&info, data, 0))
        return -1;
    // The baker only asserts that a glyph fits its row; a glyph wider than the bitmap would
    // be written past it. The font's bounding box bounds every glyph box.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetFontBoundingBox(&info, &x0, &y0, &x1, &y1);
    f32 scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    f32 boxWidth = (f32)(x1 - x0) * scale + 3.0f;
    if (!(scale > 0.0f) || !(boxWidth < (f32)width))
        return 0;
    return stbtt_BakeFontBitmap(data, 0, pixelHeight, bitmap, width, height, first, count,
                                (stbtt_bakedchar *)records);
}
