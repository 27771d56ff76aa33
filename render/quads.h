// quads.h: the six rectangle drawers, each one unit-quad draw (or five, for a border).
//
//     BindTexture(renderer, &sprite);
//     DrawTexture(renderer, MakeRect(10, 10, 40, 40), 0xFFFFFFFF);
//     DrawRectangle(renderer, MakeRect(0, 0, 100, 20), 0xFF202020);
//     DrawGradient(renderer, bar, top, bottom, GradientDirectionDown);
//
// Rectangles are window pixels, origin top left, y downwards; a negative size mirrors the
// picture. A shader must be current. The routines leave the quad bound and their placement
// as the world matrix; the fills leave the white texture current and DrawGradient the
// gradient texture, so a sprite drawn after a fill must be bound again.
#pragma once

#include "foundation/color.h"
#include "foundation/vec.h"
#include "render/renderer.h"

// How DrawGradient lays the gradient texture (black to white along u) over the rectangle.
enum GradientDirection
{
    GradientDirectionNormal = 1,   // u left to right, v top to bottom
    GradientDirectionMirrored = 2, // u right to left
    GradientDirectionUp = 4,       // u bottom to top, v right to left
    GradientDirectionDown = 8,     // u top to bottom, v right to left
};

// The whole current texture, times the tint. Nothing is drawn while no texture was bound.
void DrawTexture(Renderer *renderer, Rect destination, Color tint);
// The part `source` (pixels of the current texture), times the tint.
void DrawTexturePart(Renderer *renderer, Rect destination, Color tint, Rect source);
void DrawRectangle(Renderer *renderer, Rect rect, Color color);
// The border of `thickness` lies inside the rectangle: top, left, bottom, right strips.
void DrawBorderedRectangle(Renderer *renderer, Rect rect, Color fill, Color border,
                           f32 thickness);
// From `first` (black end of the gradient texture) to `second`; any direction other than
// 2, 4 and 8 acts as 1.
void DrawGradient(Renderer *renderer, Rect rect, Color first, Color second, i32 direction);
void DrawCircle(Renderer *renderer, Vec2 centre, f32 radius, Color color);
