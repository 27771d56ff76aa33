// stb_impl.h: the library's private copies of stb_image and stb_truetype.
//
// Debian also ships stb as a shared libstb.so; linking against it would tie the library to
// another copy's symbols. Instead stb_impl.cpp compiles both decoders with static linkage
// (the slowest file to build) and offers these few entry points to the rest of render/.
//
// Only PNG decoding is compiled in: every image the system reads is a PNG.
#pragma once

#include "foundation/types.h"

// Decodes an image held in memory into rows of 4-byte RGBA pixels (top row first, alpha 255
// where the file has none). Null, with width and height 0, when the data does not decode.
// Give the pixels back with StbFreeImage.
u8 *StbLoadImageRGBA(const u8 *data, u32 size, i32 *width, i32 *height);
void StbFreeImage(u8 *pixels);

// The baker's per-character record, laid out as stb_truetype's stbtt_bakedchar.
struct StbBakedChar
{
    u16 x0, y0, x1, y1;  // box in the atlas
    f32 xoff, yoff;      // from the pen to the box's top-left corner
    f32 xadvance;
};

// Bakes `count` characters from `first` at `pixelHeight` into the one-byte coverage bitmap
// (width x height), returning the baker's result: the first free row when all fit, 0 when
// none fit, minus the number that fit otherwise. Records of characters that do not fit are
// left untouched. Data that is no font, or whose table directory points past `size`, gives
// -1; a font whose widest glyph could not fit one row of the bitmap gives 0 without baking
// (the baker would write past the bitmap).
i32 StbBakeFontBitmap(const u8 *data, u32 size, f32 pixelHeight, u8 *bitmap, i32 width,
                      i32 height, i32 first, i32 count, StbBakedChar *records);
