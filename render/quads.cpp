/*
 * Draws textured, filled, bordered, gradient and round rectangles, each one with the renderer's
 * shared unit quad placed by a world matrix. Each drawer first sets the texture, source rectangle
 * and colours through the renderer's setters, which send only changed values. DrawQuad then sets
 * the world matrix, binds the quad and draws all of its vertices. Source rectangles reach the
 * shader in texture units from 0 to 1. The circle is a white rectangle masked by the alpha
 * texture.
 */
#include "render/quads.h"

#include <GL/glew.h>

// The single-precision value nearest to a quarter turn.
static const f32 QuarterTurn = 1.5707964f;

// Scale, then move: quad corner (u, v) lands on (x + width u, y + height v).
static Mat4 QuadPlacement(Rect rect)
{
    // Scaling applies first: for rect (10, 20, 40, 30) corner (1, 1) scales to (40, 30) and moves
    // to (50, 50).
    return Mat4Multiply(Mat4Translation(MakeVec3(rect.x, rect.y, 0.0f)),
                        Mat4Scale(MakeVec3(rect.width, rect.height, 1.0f)));
}

static void DrawQuad(Renderer *renderer, Mat4 world)
{
    SetWorldMatrix(renderer, world);
    BindVertexBuffer(renderer, &renderer->quad);
    // The quad's count, the two triangles InitRenderer built.
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)renderer->quad.count);
}

void DrawTexture(Renderer *renderer, Rect destination, Color tint)
{
    // Nothing has been bound with BindTexture yet, so there is nothing to draw.
    if (!renderer->texture)
        return;
    BindTexture(renderer, renderer->texture);
    SetSourceRectangle(renderer, MakeRect(0.0f, 0.0f, 1.0f, 1.0f));
    SetDiffuseColor(renderer, tint);
    DrawQuad(renderer, QuadPlacement(destination));
}

void DrawTexturePart(Renderer *renderer, Rect destination, Color tint, Rect source)
{
    if (!renderer->texture)
        return;
    f32 width = (f32)renderer->texture->width;
    f32 height = (f32)renderer->texture->height;
    // Pixels become texture units: on a texture 256 wide, source x 64 and width 32 become 0.25 and
    // 0.125.
    SetSourceRectangle(renderer, MakeRect(source.x / width, source.y / height,
                                          source.width / width, source.height / height));
    BindTexture(renderer, renderer->texture);
    SetDiffuseColor(renderer, tint);
    DrawQuad(renderer, QuadPlacement(destination));
}

void DrawRectangle(Renderer *renderer, Rect rect, Color color)
{
    // The white texel times the colour is the colour itself.
    BindTexture(renderer, &renderer->whiteTexture);
    SetSourceRectangle(renderer, MakeRect(0.0f, 0.0f, 1.0f, 1.0f));
    SetDiffuseColor(renderer, color);
    DrawQuad(renderer, QuadPlacement(rect));
}

void DrawBorderedRectangle(Renderer *renderer, Rect rect, Color fill, Color border,
                           f32 thickness)
{
    f32 x = rect.x, y = rect.y, w = rect.width, h = rect.height, t = thickness;
    // The fill goes first so the four strips cover it. Each corner square is drawn twice, by a
    // horizontal and a vertical strip.
    DrawRectangle(renderer, rect, fill);
    DrawRectangle(renderer, MakeRect(x, y, w, t), border);
    DrawRectangle(renderer, MakeRect(x, y, t, h), border);
    // For h 20 and t 2 the bottom strip spans y + 18 to y + 20, inside the rectangle.
    DrawRectangle(renderer, MakeRect(x, y + h - t, w, t), border);
    DrawRectangle(renderer, MakeRect(x + w - t, y, t, h), border);
}

void DrawGradient(Renderer *renderer, Rect rect, Color first, Color second, i32 direction)
{
    f32 x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    BindTexture(renderer, &renderer->gradientTexture);
    SetSourceRectangle(renderer, MakeRect(0.0f, 0.0f, 1.0f, 1.0f));
    SetDiffuseColor(renderer, first);
    SetSecondaryColor(renderer, second);
    // Turned on for this draw only and off again below, so later draws of the same program do not
    // use it.
    SetDoGrayscaleGradient(renderer, 1);

    Mat4 world;
    Mat4 turn = Mat4RotationZ(QuarterTurn);
    switch (direction)
    {
    case GradientDirectionMirrored:
        // Moving to the right edge and scaling by -w puts u 0 at x + w and u 1 at x: for x 10 and
        // w 40, from 50 to 10.
        world = Mat4Multiply(Mat4Translation(MakeVec3(x + w, y, 0.0f)),
                             Mat4Scale(MakeVec3(-w, h, 1.0f)));
        break;
    case GradientDirectionUp:
        // Scaled by (-h, w), turned a quarter, then moved to the bottom right corner: u 1 reaches
        // y and v 1 reaches x, as the header's directions list.
        world = Mat4Multiply3(Mat4Translation(MakeVec3(x + w, y + h, 0.0f)), turn,
                              Mat4Scale(MakeVec3(-h, w, 1.0f)));
        break;
    case GradientDirectionDown:
        // Scaled by (h, w), turned a quarter, then moved to the top right corner: u runs from y to
        // y + h and v from x + w to x.
        world = Mat4Multiply3(Mat4Translation(MakeVec3(x + w, y, 0.0f)), turn,
                              Mat4Scale(MakeVec3(h, w, 1.0f)));
        break;
    default:
        world = QuadPlacement(rect);
        break;
    }
    DrawQuad(renderer, world);
    SetDoGrayscaleGradient(renderer, 0);
}

void DrawCircle(Renderer *renderer, Vec2 centre, f32 radius, Color color)
{
    // The circle's alpha masks the white fill; unbinding it afterwards keeps later fills of this
    // program unmasked.
    BindAlphaTexture(renderer, &renderer->circleTexture);
    DrawRectangle(renderer, MakeRect(centre.x - radius, centre.y - radius, 2.0f * radius,
                                     2.0f * radius),
                  color);
    UnbindAlphaTexture(renderer);
}
