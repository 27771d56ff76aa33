// make_sprites.cpp: draws every sprite and texture the terminal loads, as PNG files.
//
// Usage: make-sprites <resources folder>      e.g.  build/tools/make-sprites Resources
// Writes <folder>/Sprites/*.png and <folder>/Textures/*.png. Commit the PNGs with any change
// here; a unit test redraws them and insists on identical bytes.
//
// Each picture is a few shapes given as inside tests in a design space (40 units for the
// top-bar pictures, 12 for the close box). A pixel's coverage is the share of 16 x 16 samples
// inside a shape, so edges are anti-aliased. Nothing reads a clock or a random source, and no
// trigonometry is used, so every run writes the same bytes.
//
// What the drawing code relies on:
// - Tinted pictures (icons, close box, overlays) are white or light grey with straight alpha.
//   Fully transparent pixels keep the colour of the shape, so linear filtering and mipmaps
//   leave no dark fringe.
// - The alpha masks (circle, scrollbar end cap) hold the coverage in all four channels, so a
//   shader may read either red or alpha.
// - The gradient is a grey ramp from black at the left edge to white at the right edge.
//
// It deliberately draws only these files; it is not a general rasteriser.

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "foundation/types.h"

// [SECTION] Canvas

static const i32 Samples = 16; // per axis, per pixel

struct Rgba
{
    f32 r, g, b, a;
};

struct Canvas
{
    i32 width;
    i32 height;
    f32 unitsPerPixel; // design units per pixel
    f32 *pixels;       // premultiplied RGBA, rows from the top
    b32 isMask;        // write the coverage into all four channels
    b32 hasBleed;
    Rgba bleed;        // colour kept by fully transparent pixels
};

// 0xAARRGGBB, as the terminal writes its colours.
static Rgba Hex(u32 argb)
{
    Rgba colour;
    colour.a = (f32)((argb >> 24) & 0xFF) / 255.0f;
    colour.r = (f32)((argb >> 16) & 0xFF) / 255.0f;
    colour.g = (f32)((argb >> 8) & 0xFF) / 255.0f;
    colour.b = (f32)(argb & 0xFF) / 255.0f;
    return colour;
}

// Lays the colour over the canvas wherever `inside`(x, y) holds, x and y in design units.
template <typename Inside>
static void Paint(Canvas *canvas, Rgba colour, Inside inside)
{
    if (!canvas->hasBleed)
    {
        canvas->hasBleed = 1;
        canvas->bleed = colour;
    }
    f32 step = canvas->unitsPerPixel / (f32)Samples;
    for (i32 y = 0; y < canvas->height; ++y)
    {
        for (i32 x = 0; x < canvas->width; ++x)
        {
            i32 hits = 0;
            for (i32 sy = 0; sy < Samples; ++sy)
            {
                f32 py = (f32)y * canvas->unitsPerPixel + ((f32)sy + 0.5f) * step;
                for (i32 sx = 0; sx < Samples; ++sx)
                {
                    f32 px = (f32)x * canvas->unitsPerPixel + ((f32)sx + 0.5f) * step;
                    hits += inside(px, py) ? 1 : 0;
                }
            }
            f32 alpha = colour.a * (f32)hits / (f32)(Samples * Samples);
            f32 *p = canvas->pixels + 4 * (y * canvas->width + x);
            p[0] = colour.r * alpha + p[0] * (1.0f - alpha);
            p[1] = colour.g * alpha + p[1] * (1.0f - alpha);
            p[2] = colour.b * alpha + p[2] * (1.0f - alpha);
            p[3] = alpha + p[3] * (1.0f - alpha);
        }
    }
}

static u8 ToByte(f32 value)
{
    if (value <= 0.0f)
        return 0;
    if (value >= 1.0f)
        return 255;
    return (u8)(value * 255.0f + 0.5f);
}

static b32 WritePng(Canvas *canvas, const char *path)
{
    i32 count = canvas->width * canvas->height;
    u8 *bytes = (u8 *)malloc((size_t)count * 4);
    if (!bytes)
        return 0;
    for (i32 i = 0; i < count; ++i)
    {
        f32 *p = canvas->pixels + 4 * i;
        u8 *out = bytes + 4 * i;
        out[3] = ToByte(p[3]);
        if (canvas->isMask)
        {
            out[0] = out[1] = out[2] = out[3];
        }
        else if (out[3] == 0)
        {
            out[0] = ToByte(canvas->bleed.r);
            out[1] = ToByte(canvas->bleed.g);
            out[2] = ToByte(canvas->bleed.b);
        }
        else
        {
            out[0] = ToByte(p[0] / p[3]);
            out[1] = ToByte(p[1] / p[3]);
            out[2] = ToByte(p[2] / p[3]);
        }
    }
    b32 written = stbi_write_png(path, canvas->width, canvas->height, 4, bytes,
                                 canvas->width * 4) != 0;
    free(bytes);
    return written;
}

// [SECTION] Shapes: signed distances in design units (negative inside)

static f32 Length(f32 x, f32 y) { return sqrtf(x * x + y * y); }

static f32 Clamp01(f32 t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

static f32 Circle(f32 x, f32 y, f32 cx, f32 cy, f32 radius)
{
    return Length(x - cx, y - cy) - radius;
}

// The box from (x0, y0) to (x1, y1) with corners rounded by `radius`.
static f32 RoundBox(f32 x, f32 y, f32 x0, f32 y0, f32 x1, f32 y1, f32 radius)
{
    f32 qx = fabsf(x - (x0 + x1) * 0.5f) - ((x1 - x0) * 0.5f - radius);
    f32 qy = fabsf(y - (y0 + y1) * 0.5f) - ((y1 - y0) * 0.5f - radius);
    f32 outside = Length(fmaxf(qx, 0.0f), fmaxf(qy, 0.0f));
    return outside + fminf(fmaxf(qx, qy), 0.0f) - radius;
}

// Unsigned distance to the segment from (ax, ay) to (bx, by).
static f32 Segment(f32 x, f32 y, f32 ax, f32 ay, f32 bx, f32 by)
{
    f32 px = x - ax, py = y - ay;
    f32 dx = bx - ax, dy = by - ay;
    f32 t = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return Length(px - dx * t, py - dy * t);
}

// Unsigned distance to the closed outline through `count` points (x, y pairs).
static f32 Outline(f32 x, f32 y, const f32 *points, i32 count)
{
    f32 best = 1e9f;
    for (i32 i = 0; i < count; ++i)
    {
        const f32 *a = points + 2 * i;
        const f32 *b = points + 2 * ((i + 1) % count);
        best = fminf(best, Segment(x, y, a[0], a[1], b[0], b[1]));
    }
    return best;
}

// Even-odd inside test of the closed polygon through `count` points.
static b32 InsidePolygon(f32 x, f32 y, const f32 *points, i32 count)
{
    b32 inside = 0;
    for (i32 i = 0, j = count - 1; i < count; j = i++)
    {
        f32 xi = points[2 * i], yi = points[2 * i + 1];
        f32 xj = points[2 * j], yj = points[2 * j + 1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// [SECTION] Pictures

// Colours chosen against the default theme: background 0x212121, bars running from 0x494949
// to 0x303030, text 0xF8F8F2.
static const u32 IconColour = 0xFFD6D6D0;
static const u32 ButtonFaceColour = 0xFF2A2A2A;
static const u32 ButtonEdgeColour = 0xFF141414;
static const u32 ButtonSheenColour = 0x18FFFFFF;
static const f32 IconStroke = 1.0f; // half the width of an icon's lines, in 40ths

static void DrawGradient(Canvas *canvas)
{
    for (i32 y = 0; y < canvas->height; ++y)
    {
        for (i32 x = 0; x < canvas->width; ++x)
        {
            f32 grey = (f32)x / (f32)(canvas->width - 1);
            f32 *p = canvas->pixels + 4 * (y * canvas->width + x);
            p[0] = p[1] = p[2] = grey;
            p[3] = 1.0f;
        }
    }
}

static void DrawCircle(Canvas *canvas)
{
    f32 r = (f32)canvas->width * 0.5f;
    Paint(canvas, Hex(0xFFFFFFFF), [&](f32 x, f32 y) { return Circle(x, y, r, r, r) <= 0.0f; });
}

// The top end of the scrollbar handle: a half disc over a square half, so the cap joins the
// handle's body without a notch. The bottom cap is the same mask drawn upside down.
static void DrawScrollBarEndcap(Canvas *canvas)
{
    f32 r = (f32)canvas->width * 0.5f;
    Paint(canvas, Hex(0xFFFFFFFF),
          [&](f32 x, f32 y) { return y >= r || Circle(x, y, r, r, r) <= 0.0f; });
}

static void DrawClose(Canvas *canvas)
{
    Paint(canvas, Hex(0xFFD8D8D8), [](f32 x, f32 y) {
        f32 d = fminf(Segment(x, y, 3.0f, 3.0f, 9.0f, 9.0f), Segment(x, y, 9.0f, 3.0f, 3.0f, 9.0f));
        return d <= 0.85f;
    });
}

static void DrawButtonBase(Canvas *canvas)
{
    Paint(canvas, Hex(ButtonEdgeColour),
          [](f32 x, f32 y) { return RoundBox(x, y, 0, 0, 40, 40, 6) <= 0.0f; });
    Paint(canvas, Hex(ButtonFaceColour),
          [](f32 x, f32 y) { return RoundBox(x, y, 1, 1, 39, 39, 5) <= 0.0f; });
    // A faint light line along the top inner edge keeps the face from looking like a hole.
    Paint(canvas, Hex(ButtonSheenColour), [](f32 x, f32 y) {
        return y < 2.0f && RoundBox(x, y, 1, 1, 39, 39, 5) <= 0.0f;
    });
}

// Hover and press overlays: a wash over the face with a stronger rim; the frame tints them.
static void DrawOverlay(Canvas *canvas, u32 wash, u32 rim)
{
    Paint(canvas, Hex(wash), [](f32 x, f32 y) { return RoundBox(x, y, 0, 0, 40, 40, 6) <= 0.0f; });
    Paint(canvas, Hex(rim), [](f32 x, f32 y) {
        f32 d = RoundBox(x, y, 0, 0, 40, 40, 6);
        return d <= 0.0f && d > -1.5f;
    });
}

static void DrawButtonLighten(Canvas *canvas) { DrawOverlay(canvas, 0x40FFFFFF, 0xC0FFFFFF); }

static void DrawButtonDarken(Canvas *canvas) { DrawOverlay(canvas, 0x59000000, 0x80000000); }

// Port: a nine-pin connector face.
static void DrawButtonIcon4(Canvas *canvas)
{
    static const f32 shell[] = {9, 14, 31, 14, 28, 26, 12, 26};
    static const f32 pins[] = {15.5f, 18.5f, 20, 18.5f, 24.5f, 18.5f, 17.75f, 22, 22.25f, 22};
    Paint(canvas, Hex(IconColour), [](f32 x, f32 y) {
        if (Outline(x, y, shell, 4) <= IconStroke)
            return true;
        for (i32 i = 0; i < 5; ++i)
            if (Circle(x, y, pins[2 * i], pins[2 * i + 1], 1.4f) <= 0.0f)
                return true;
        return false;
    });
}

// Filter: a funnel.
static void DrawButtonIcon1(Canvas *canvas)
{
    static const f32 funnel[] = {10, 12, 30, 12, 22, 21, 22, 28, 18, 30, 18, 21};
    Paint(canvas, Hex(IconColour),
          [](f32 x, f32 y) { return Outline(x, y, funnel, 6) <= IconStroke; });
}

// Search: a magnifying glass.
static void DrawButtonIcon5(Canvas *canvas)
{
    Paint(canvas, Hex(IconColour), [](f32 x, f32 y) {
        return fabsf(Circle(x, y, 18, 18, 7)) <= IconStroke ||
               Segment(x, y, 23.5f, 23.5f, 29, 29) <= 1.5f;
    });
}

// Settings: a gear with eight teeth around a small ring.
static void DrawButtonIcon2(Canvas *canvas)
{
    static const f32 h = 0.70710678f;
    static const f32 turns[8][2] = {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}};
    Paint(canvas, Hex(IconColour), [](f32 x, f32 y) {
        f32 dx = x - 20.0f, dy = y - 20.0f;
        f32 r = Length(dx, dy);
        if (r >= 5.75f && r <= 7.75f)
            return true;
        if (fabsf(r - 2.25f) <= IconStroke)
            return true;
        for (i32 i = 0; i < 8; ++i)
        {
            // Turn the point into the frame of tooth i, which lies along +x.
            f32 u = dx * turns[i][0] + dy * turns[i][1];
            f32 v = -dx * turns[i][1] + dy * turns[i][0];
            if (RoundBox(u, v, 7.0f, -1.9f, 11.0f, 1.9f, 0.7f) <= 0.0f)
                return true;
        }
        return false;
    });
}

// A flag, white so that it takes any tint; large, since it is drawn 500 pixels wide.
static void DrawButtonIcon3(Canvas *canvas)
{
    static const f32 flag[] = {13, 10, 29, 10, 25, 15.5f, 29, 21, 13, 21};
    Paint(canvas, Hex(0xFFFFFFFF), [](f32 x, f32 y) {
        return InsidePolygon(x, y, flag, 5) || Segment(x, y, 13, 10, 13, 31) <= 1.25f;
    });
}

// [SECTION] Files

struct Picture
{
    const char *path; // below the resources folder
    i32 width;
    i32 height;
    f32 designSize; // design units across the width
    b32 isMask;
    void (*draw)(Canvas *canvas);
};

static const Picture Pictures[] = {
    {"Textures/gradient.png", 256, 1, 256, 0, DrawGradient},
    {"Sprites/circle.png", 128, 128, 128, 1, DrawCircle},
    {"Sprites/scrollBarEndcap.png", 48, 48, 48, 1, DrawScrollBarEndcap},
    {"Sprites/close.png", 12, 12, 12, 0, DrawClose},
    {"Sprites/buttonBase.png", 40, 40, 40, 0, DrawButtonBase},
    {"Sprites/buttonDarken.png", 40, 40, 40, 0, DrawButtonDarken},
    {"Sprites/buttonLighten.png", 40, 40, 40, 0, DrawButtonLighten},
    {"Sprites/buttonIcon1.png", 40, 40, 40, 0, DrawButtonIcon1},
    {"Sprites/buttonIcon2.png", 40, 40, 40, 0, DrawButtonIcon2},
    {"Sprites/buttonIcon3.png", 256, 256, 40, 0, DrawButtonIcon3},
    {"Sprites/buttonIcon4.png", 40, 40, 40, 0, DrawButtonIcon4},
    {"Sprites/buttonIcon5.png", 40, 40, 40, 0, DrawButtonIcon5},
};

static b32 MakeFolder(const char *path)
{
    return mkdir(path, 0755) == 0 || errno == EEXIST;
}

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: make-sprites <resources folder>\n");
        return 2;
    }
    char path[4096];
    const char *folders[] = {"", "/Sprites", "/Textures"};
    for (u32 i = 0; i < ArrayCount(folders); ++i)
    {
        snprintf(path, sizeof(path), "%s%s", argv[1], folders[i]);
        if (!MakeFolder(path))
        {
            fprintf(stderr, "make-sprites: cannot make folder %s\n", path);
            return 1;
        }
    }
    int result = 0;
    for (u32 i = 0; i < ArrayCount(Pictures); ++i)
    {
        const Picture *picture = &Pictures[i];
        Canvas canvas = {};
        canvas.width = picture->width;
        canvas.height = picture->height;
        canvas.unitsPerPixel = picture->designSize / (f32)picture->width;
        canvas.isMask = picture->isMask;
        canvas.pixels = (f32 *)calloc((size_t)(picture->width * picture->height) * 4, sizeof(f32));
        if (!canvas.pixels)
        {
            fprintf(stderr, "make-sprites: out of memory\n");
            return 1;
        }
        picture->draw(&canvas);
        snprintf(path, sizeof(path), "%s/%s", argv[1], picture->path);
        if (WritePng(&canvas, path))
        {
            printf("%s (%d x %d)\n", path, picture->width, picture->height);
        }
        else
        {
            fprintf(stderr, "make-sprites: cannot write %s\n", path);
            result = 1;
        }
        free(canvas.pixels);
    }
    return result;
}
