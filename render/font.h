// font.h: the console's bitmap font, baked once at start-up from a TrueType file.
//
//     Font font = LoadFont("Resources/Fonts/consola.ttf", 16.0f, 1024, 1024, 32, 96);
//
// The atlas is a white RGBA texture whose alpha is the glyph coverage, so text drawn with a
// tint shows in exactly that colour. Glyph slot i describes character firstCharacter + i;
// slots from characterCount on, and those of characters that did not fit the atlas, stay
// zero and draw nothing. Text drawing and measurement live in text.h.
#pragma once

#include "foundation/types.h"
#include "render/gpu_resources.h"

struct Glyph
{
    i32 x;          // box in the atlas, pixels
    i32 y;
    i32 width;
    i32 height;
    f32 xOffset;    // pen to the box's left edge
    f32 yOffset;    // baseline to the box's top edge (negative above the baseline)
    f32 xAdvance;   // how far the pen moves after this character
};

struct Font
{
    Texture atlas;
    f32 pixelHeight;     // as passed to the baker
    f32 maxAdvance;      // largest x advance
    f32 maxGlyphHeight;  // largest glyph box height
    f32 ascent;          // largest height above the baseline
    f32 descent;         // largest depth below the baseline
    f32 lineHeight;      // ascent + descent
    u8 firstCharacter;
    u8 characterCount;
    Glyph glyphs[256];
};

// Reads the font through the host and bakes `count` characters from `first`. A file that
// cannot be read or is no font bakes nothing: every glyph and metric stays zero, with an
// empty (transparent) atlas of the asked size.
Font LoadFont(const char *path, f32 pixelHeight, i32 atlasWidth, i32 atlasHeight, u8 first,
              u8 count);
