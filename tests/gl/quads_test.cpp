// Rectangles, gradients, texture parts and circles, drawn by the started renderer and read
// back pixel by pixel.
#include "gl_fixture.h"

namespace {

using Quads = StartedRenderer;

// The tests expect untouched pixels to read back as opaque black, so probes just outside a drawn
// shape compare against this.
const Pixel Black = MakePixel(0xFF000000);

TEST_F(Quads, StartUpLeavesTheRendererUnbound)
{
    EXPECT_EQ(state->renderer.shader, &state->simpleShader) << "bound by the fixture";
    // What start-up itself leaves: checked on a fresh record.
    Renderer fresh;
    // Filling the record with 0xAB first means each null pointer and identity matrix checked below
    // was written by InitRenderer rather than left over on the stack.
    memset(&fresh, 0xAB, sizeof(fresh));
    InitRenderer(&host.platform, &fresh);
    EXPECT_EQ(fresh.shader, nullptr);
    EXPECT_EQ(fresh.font, nullptr);
    EXPECT_EQ(fresh.texture, nullptr);
    EXPECT_EQ(fresh.alphaTexture, nullptr);
    EXPECT_EQ(fresh.vertexBuffer, nullptr);
    EXPECT_EQ(fresh.frameBuffer, nullptr);
    Mat4 identity = Identity();
    EXPECT_EQ(memcmp(&fresh.world, &identity, sizeof(Mat4)), 0);
    EXPECT_EQ(memcmp(&fresh.view, &identity, sizeof(Mat4)), 0);
    EXPECT_EQ(memcmp(&fresh.projection, &identity, sizeof(Mat4)), 0);
    EXPECT_EQ(fresh.viewport.width, 1280.0f);
    EXPECT_EQ(fresh.viewport.height, 720.0f);
    EXPECT_EQ(fresh.quad.count, 6u);
    EXPECT_EQ(fresh.whiteTexture.width, 1);
    // A width above 1 tells each loaded image apart from the one-pixel white texture; the messages
    // name the files expected to load.
    EXPECT_GT(fresh.gradientTexture.width, 1) << "Resources/Textures/gradient.png";
    EXPECT_GT(fresh.circleTexture.width, 1) << "Resources/Sprites/circle.png";
    EXPECT_GT(state->buttonIcon3.width, 0);
    EXPECT_GT(state->scrollBarEndcap.width, 0);
}

// Every start-up texture, including those owned by the window manager, the font and the overlay,
// uses trilinear minification and linear magnification; only the wrap mode differs from case to
// case, and it must match on both axes.
TEST_F(Quads, StartUpTexturesHaveTheirFilterAndWrap)
{
    const struct
    {
        const char *name;
        const Texture *texture;
        GLint wrap;
    } cases[] = {
        {"white", &renderer->whiteTexture, GL_REPEAT},
        {"gradient", &renderer->gradientTexture, GL_CLAMP_TO_EDGE},
        {"circle", &renderer->circleTexture, GL_CLAMP_TO_EDGE},
        {"buttonIcon3", &state->buttonIcon3, GL_REPEAT},
        {"scrollBarEndcap", &state->scrollBarEndcap, GL_CLAMP_TO_EDGE},
        {"close", &state->windowManager.closeTexture, GL_REPEAT},
        {"font atlas", &font->atlas, GL_REPEAT},
        {"overlay", &state->overlayTexture, GL_REPEAT},
    };
    for (const auto &c : cases)
    {
        GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
        // Bound straight through GL on the active unit, bypassing the renderer, since only the
        // texture's own parameters are read.
        glBindTexture(GL_TEXTURE_2D, c.texture->id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(wrapS, c.wrap) << c.name;
        EXPECT_EQ(wrapT, c.wrap) << c.name;
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR) << c.name;
        EXPECT_EQ(magFilter, GL_LINEAR) << c.name;
    }
}

// MakeRect(10, 20, 30, 40) covers x 10 to 39 and y 20 to 59: the right and bottom edges are
// exclusive, so (40, 20) and (10, 60) stay black while (39, 59) is filled.
TEST_F(Quads, SolidRectangleHasItsColourUpToItsEdges)
{
    DrawRectangle(renderer, MakeRect(10, 20, 30, 40), 0xFF3366CC);
    const Pixel fill = MakePixel(0xFF3366CC);
    EXPECT_EQ(At(10, 20), fill);
    EXPECT_EQ(At(39, 59), fill);
    EXPECT_EQ(At(25, 40), fill);
    EXPECT_EQ(At(9, 20), Black);
    EXPECT_EQ(At(40, 20), Black);
    EXPECT_EQ(At(10, 19), Black);
    EXPECT_EQ(At(10, 60), Black);
    // A plain fill leaves the white texture bound, which the following DrawTexture then picks up.
    EXPECT_EQ(renderer->texture, &renderer->whiteTexture);

    // Without a bind, DrawTexture draws the white texture tinted: a solid rectangle again.
    DrawTexture(renderer, MakeRect(100, 20, 10, 10), 0xFF00FF00);
    EXPECT_EQ(At(105, 25), MakePixel(0xFF00FF00));
    // A translucent fill blends over what lies below (alpha by the same factors).
    DrawRectangle(renderer, MakeRect(10, 20, 5, 5), 0x80FFFFFF);
    // 0x80FFFFFF over 0xFF3366CC with alpha 128/255: red 255*0.502 + 51*0.498 = 153 (0x99), green
    // 178, blue 229, and the destination alpha 255 blends with 128 by the same weights to 191
    // (0xBF); 2 levels of slack absorb rounding.
    EXPECT_TRUE(PixelNear(At(12, 22), Pixel{0x99, 0xB2, 0xE5, 0xBF}, 2)) << At(12, 22);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Quads, BorderLiesInsideTheRectangle)
{
    const Pixel fill = MakePixel(0xFFFF0000);
    const Pixel border = MakePixel(0xFF00FF00);
    DrawBorderedRectangle(renderer, MakeRect(50, 10, 40, 30), 0xFFFF0000, 0xFF00FF00, 3);
    // Rectangle (50, 10, 40, 30) spans x 50 to 89 and y 10 to 39; a thickness of 3 paints columns
    // 50-52 and 87-89 and rows 10-12 and 37-39, leaving the fill from 53 to 86 and 13 to 36.
    struct Probe
    {
        int x, y;
        Pixel expected;
    } probes[] = {
        {50, 10, border}, {52, 25, border}, {53, 25, fill},   {89, 25, border}, {87, 25, border},
        {86, 25, fill},   {70, 12, border}, {70, 13, fill},   {70, 37, border}, {70, 36, fill},
        {89, 39, border}, {49, 25, Black},  {90, 25, Black},  {70, 9, Black},   {70, 40, Black},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(At(p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";

    // Thickness 0 leaves the fill alone; half the smaller side covers it with border.
    DrawBorderedRectangle(renderer, MakeRect(100, 10, 20, 20), 0xFFFF0000, 0xFF00FF00, 0);
    EXPECT_EQ(At(100, 10), fill);
    EXPECT_EQ(At(119, 29), fill);
    // The smaller side is 10, so a thickness of 5 fills rows 10-14 from the top and 15-19 from the
    // bottom and no red remains; the loop samples every third column and every second row.
    DrawBorderedRectangle(renderer, MakeRect(130, 10, 20, 10), 0xFFFF0000, 0xFF00FF00, 5);
    for (int x = 130; x < 150; x += 3)
        for (int y = 10; y < 20; y += 2)
            EXPECT_EQ(At(x, y), border) << "at (" << x << ", " << y << ")";
}

TEST_F(Quads, GradientEndsFollowTheDirection)
{
    const Pixel first = MakePixel(0xFFFF0000);
    const Pixel second = MakePixel(0xFF0000FF);
    // The rectangle (20, 20, 120, 80) in every case; probes one pixel inside its edges.
    struct Case
    {
        // Directions 1 and 2 run left to right and right to left, 8 and 4 top to bottom and bottom
        // to top; 0, 3 and 16 are expected to behave like 1.
        i32 direction;
        int firstX, firstY;    // where the first colour shows
        int secondX, secondY;  // where the second does
    } cases[] = {
        {1, 20, 60, 139, 60},  {8, 80, 20, 80, 99},  {2, 139, 60, 20, 60},
        {4, 80, 99, 80, 20},   {0, 20, 60, 139, 60}, {3, 20, 60, 139, 60},
        {16, 20, 60, 139, 60},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction);
        BeginFrame(&state->simpleShader);
        DrawGradient(renderer, MakeRect(20, 20, 120, 80), 0xFFFF0000, 0xFF0000FF, c.direction);
        EXPECT_TRUE(PixelNear(At(c.firstX, c.firstY), first, 6)) << At(c.firstX, c.firstY);
        EXPECT_TRUE(PixelNear(At(c.secondX, c.secondY), second, 6)) << At(c.secondX, c.secondY);
        // The midpoint between the two probes, (79, 60) for direction 1, should be close to an
        // even mix of red and blue, within 12 levels.
        Pixel middle = At((c.firstX + c.secondX) / 2, (c.firstY + c.secondY) / 2);
        EXPECT_TRUE(PixelNear(middle, Pixel{128, 0, 127, 255}, 12)) << middle;
        // The quad covers exactly the rectangle whatever the direction.
        EXPECT_NE(At(20, 20), Black);
        EXPECT_NE(At(139, 99), Black);
        EXPECT_EQ(At(19, 60), Black);
        EXPECT_EQ(At(140, 60), Black);
        EXPECT_EQ(At(80, 19), Black);
        EXPECT_EQ(At(80, 100), Black);
    }
    // The switch is off again: a following fill is plain.
    DrawRectangle(renderer, MakeRect(200, 20, 10, 10), 0xFF00FF00);
    EXPECT_EQ(At(205, 25), MakePixel(0xFF00FF00));
    // Checked after all the gradients: the fill still finds the white texture bound.
    EXPECT_EQ(renderer->texture, &renderer->whiteTexture);
}

TEST_F(Quads, TexturePartShowsOnlyItsSourceRectangle)
{
    // 8 by 8 in four 4 by 4 quadrants: red, green (top), blue, white (bottom).
    const u32 quadrant[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};  // bytes RGBA
    // The quadrant index is (y / 4) * 2 + x / 4: pixel (5, 2) takes entry 1, green, and (1, 6)
    // takes entry 2, blue.
    std::vector<u32> pixels(64);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            pixels[y * 8 + x] = quadrant[(y / 4) * 2 + x / 4];
    Texture texture = CreateTexture(pixels.data(), 8, 8, 0, 1);
    BindTexture(renderer, &texture);

    struct Case
    {
        Rect source;
        Pixel expected;
    } cases[] = {
        {MakeRect(0, 0, 4, 4), Pixel{255, 0, 0, 255}},
        {MakeRect(4, 0, 4, 4), Pixel{0, 255, 0, 255}},
        {MakeRect(0, 4, 4, 4), Pixel{0, 0, 255, 255}},
        {MakeRect(4, 4, 4, 4), Pixel{255, 255, 255, 255}},
    };
    int x = 10;
    for (const Case &c : cases)
    {
        // Each 4 by 4 source quadrant is stretched over a 40 by 40 square, and every third pixel
        // must be the quadrant's pure colour, so no neighbouring texel bleeds in at the edges;
        // ASSERT_EQ stops at the first wrong pixel instead of reporting hundreds.
        DrawTexturePart(renderer, MakeRect((f32)x, 10, 40, 40), 0xFFFFFFFF, c.source);
        for (int py = 10; py < 50; py += 3)
            for (int px = x; px < x + 40; px += 3)
                ASSERT_EQ(At(px, py), c.expected) << "source (" << c.source.x << ", "
                                                  << c.source.y << ") at " << px << ", " << py;
        // Squares sit 50 apart, at x = 10, 60, 110 and 160.
        x += 50;
    }
    // The tint multiplies: white times half-grey.
    DrawTexturePart(renderer, MakeRect(250, 10, 20, 20), 0xFF808080, MakeRect(4, 4, 4, 4));
    // White times 0x80 per channel gives 0x80 each, and alpha 0xFF times 0xFF stays 0xFF.
    EXPECT_EQ(At(260, 20), MakePixel(0xFF808080));
}

TEST_F(Quads, NegativeHeightDrawsUpsideDown)
{
    // 1 by 2: red over blue.
    const u32 pixels[2] = {0xFF0000FF, 0xFFFF0000};
    Texture texture = CreateTexture(pixels, 1, 2, 0, 0);
    BindTexture(renderer, &texture);
    // The upright rectangle spans y 20 to 49, so row 21 samples the top texel and row 48 the
    // bottom one.
    DrawTexture(renderer, MakeRect(10, 20, 40, 30), 0xFFFFFFFF);
    EXPECT_EQ(At(30, 21), MakePixel(0xFFFF0000)) << "upright: red on top";
    EXPECT_EQ(At(30, 48), MakePixel(0xFF0000FF));

    // (60, 50, 40, -30) covers y from 20 to 50, mirrored.
    DrawTexture(renderer, MakeRect(60, 50, 40, -30), 0xFFFFFFFF);
    EXPECT_EQ(At(80, 21), MakePixel(0xFF0000FF)) << "flipped: blue on top";
    EXPECT_EQ(At(80, 48), MakePixel(0xFFFF0000));
    // Rows 19 and 50 lie just outside the mirrored span, so the flip does not shift the quad.
    EXPECT_EQ(At(80, 19), Black);
    EXPECT_EQ(At(80, 50), Black);
}

TEST_F(Quads, CircleIsMaskedAndTheMaskIsDroppedAfterwards)
{
    // Radius 40 about (100, 100): (100, 65) is 35 away and (125, 125) about 35.4, while (62, 62)
    // is about 53.7 and (137, 137) about 52.3, outside the circle but inside its square from 60 to
    // 139.
    DrawCircle(renderer, MakeVec2(100, 100), 40, 0xFFFFFFFF);
    EXPECT_EQ(At(100, 100), MakePixel(0xFFFFFFFF));
    EXPECT_EQ(At(100, 65), MakePixel(0xFFFFFFFF));
    EXPECT_EQ(At(125, 125), MakePixel(0xFFFFFFFF)) << "35 pixels out on the diagonal";
    EXPECT_EQ(At(62, 62), Black) << "corner of the square, outside the circle";
    EXPECT_EQ(At(137, 137), Black);
    // The mask pointer is cleared after drawing, so later fills are not masked.
    EXPECT_EQ(renderer->alphaTexture, nullptr);

    // Radius 0 draws nothing; and a fill after it is a full square again.
    DrawCircle(renderer, MakeVec2(200, 100), 0, 0xFFFFFFFF);
    DrawRectangle(renderer, MakeRect(200, 60, 20, 20), 0xFF00FF00);
    // (200, 60) is the square's corner, which a circle would leave dark, so green there shows the
    // mask is gone; (200, 100), the centre of the radius-0 circle, stays black.
    EXPECT_EQ(At(200, 60), MakePixel(0xFF00FF00));
    EXPECT_EQ(At(200, 100), Black);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // The mask uses unit 1 (the uniforms tests find it still active after UnbindAlphaTexture), so
    // the later fill must have made unit 0 active again.
    EXPECT_EQ(active, GL_TEXTURE0) << "the inner fill bound unit 0 again";
}

TEST_F(Quads, ViewportIsTruncatedTowardZero)
{
    // Each component is cast toward zero, not floored: -0.5 and -0.9 give 0, -3.5 gives -3 rather
    // than -4, and 99.9 gives 99.
    struct Case
    {
        Rect viewport;
        GLint expected[4];
    } cases[] = {
        {MakeRect(0.9f, 1.9f, 99.9f, 50.5f), {0, 1, 99, 50}},
        {MakeRect(-0.5f, -0.9f, 320.0f, 200.99f), {0, 0, 320, 200}},
        {MakeRect(-3.5f, 2.0f, 10.0f, 10.0f), {-3, 2, 10, 10}},
    };
    for (const Case &c : cases)
    {
        SetViewport(renderer, c.viewport);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(viewport[i], c.expected[i]) << "component " << i << " of " << c.viewport.x;
        // The renderer keeps the float rectangle; only GL receives the truncated integers.
        EXPECT_EQ(renderer->viewport.width, c.viewport.width) << "stored as given";
    }
}

TEST_F(Quads, SwitchingProgramsNeedsTheStateAgain)
{
    // A second program that has received nothing yet: all its uniforms are zero.
    Shader fresh = LoadShader("Resources/Shaders/simple-vertex.glsl",
                              "Resources/Shaders/simple-fragment.glsl");
    // The view translation of 100 in x moves the rectangle at x 10 to x 110, so (115, 15) lies
    // inside it.
    Mat4 shift = Mat4Translation(MakeVec3(100, 0, 0));
    SetViewMatrix(renderer, shift);
    DrawRectangle(renderer, MakeRect(10, 10, 20, 20), 0xFFFF0000);
    EXPECT_EQ(At(115, 15), MakePixel(0xFFFF0000)) << "drawn through the view matrix";

    BindShader(renderer, &fresh);
    DrawRectangle(renderer, MakeRect(10, 50, 20, 20), 0xFF00FF00);
    EXPECT_EQ(At(115, 55), Black) << "without its matrices the new program draws nothing";

    ReapplyRenderState(renderer);
    DrawRectangle(renderer, MakeRect(10, 50, 20, 20), 0xFF00FF00);
    EXPECT_EQ(At(115, 55), MakePixel(0xFF00FF00)) << "the stored view and projection came along";
    // Black at the untranslated spot shows that the view translation was sent, not just the
    // projection.
    EXPECT_EQ(At(15, 55), Black);

    // And back: the first program kept what it had.
    BindShader(renderer, &state->simpleShader);
    ReapplyRenderState(renderer);
    DrawRectangle(renderer, MakeRect(10, 90, 20, 20), 0xFF0000FF);
    EXPECT_EQ(At(115, 95), MakePixel(0xFF0000FF));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}


// What a picture cannot show: the values each setter leaves in the current program, and the
// texture unit left active. Read back from GL right after each call.
class RendererUniforms : public StartedRenderer
{
protected:
    // Reads into a buffer of 16 floats, enough for a 4 by 4 matrix and prefilled with -99 so that
    // a component GL did not write stands out; the result is then cut to count.
    std::vector<f32> Floats(i32 location, int count)
    {
        std::vector<f32> values(16, -99.0f);
        glGetUniformfv(renderer->shader->program, location, values.data());
        values.resize((size_t)count);
        return values;
    }
    // -99 marks a read that GL did not fill.
    GLint Int(i32 location)
    {
        GLint value = -99;
        glGetUniformiv(renderer->shader->program, location, &value);
        return value;
    }
    static GLint ActiveUnit()
    {
        GLint unit = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        return unit;
    }
    // Switches to the unit only to read its binding, then restores the active unit, so ActiveUnit
    // checks made afterwards still see the renderer's choice.
    static GLuint BoundOn(GLenum unit)
    {
        GLint active = ActiveUnit(), bound = 0;
        glActiveTexture(unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glActiveTexture((GLenum)active);
        return (GLuint)bound;
    }
};

TEST_F(RendererUniforms, EverySetterSendsItsValueAtOnce)
{
    Shader *shader = renderer->shader;
    // With a null pixel pointer the texture still has a size of 16 by 8, which BindTexture sends
    // at once as floats.
    Texture texture = CreateTexture(0, 16, 8, 0, 0);
    BindTexture(renderer, &texture);
    EXPECT_EQ(Floats(shader->TextureSize, 2), (std::vector<f32>{16.0f, 8.0f}));
    EXPECT_EQ(Int(shader->DiffuseTexture), 0);
    EXPECT_EQ(ActiveUnit(), GL_TEXTURE0);
    EXPECT_EQ(BoundOn(GL_TEXTURE0), texture.id);

    SetDiffuseColor(renderer, 0x80FF4000);
    // 0x80FF4000 is read as alpha 0x80, red 0xFF, green 0x40 and blue 0x00, and is sent in red,
    // green, blue, alpha order, each divided by 255.
    EXPECT_EQ(Floats(shader->DiffuseColor, 4), (std::vector<f32>{1.0f, 64 / 255.0f, 0.0f, 128 / 255.0f}));
    SetSecondaryColor(renderer, 0x14000000);
    EXPECT_EQ(Floats(shader->SecondaryColor, 4), (std::vector<f32>{0.0f, 0.0f, 0.0f, 20 / 255.0f}));

    const struct
    {
        u8 flag;
        GLint sent;
    } flags[] = {{1, 1}, {0, 0}, {2, 1}, {255, 1}, {0, 0}};
    for (const auto &f : flags)
    {
        SetDoGrayscaleGradient(renderer, f.flag);
        EXPECT_EQ(Int(shader->DoGrayscaleGradient), f.sent) << "flag " << (int)f.flag;
    }

    Mat4 world = Mat4Translation(MakeVec3(3, 4, 5));
    SetWorldMatrix(renderer, world);
    EXPECT_EQ(Floats(shader->WorldMatrix, 16), std::vector<f32>(world.e, world.e + 16));
    SetViewMatrix(renderer, Mat4Scale(MakeVec3(2, 3, 1)));
    // Element 5 is the second diagonal entry, the y scale, whichever way the matrix is stored.
    EXPECT_EQ(Floats(shader->ViewMatrix, 16)[5], 3.0f);

    // A part of a 128 by 64 texture is sent in normalised coordinates, x by the width and
    // y by the height.
    Texture wide = CreateTexture(0, 128, 64, 0, 0);
    BindTexture(renderer, &wide);
    DrawTexturePart(renderer, MakeRect(0, 0, 4, 4), 0xFFFFFFFF, MakeRect(32, 0, 16, 16));
    // (32, 0, 16, 16) on 128 by 64 gives 32/128 = 0.25, 0/64 = 0, 16/128 = 0.125 and 16/64 = 0.25.
    EXPECT_EQ(Floats(shader->SourceRectangle, 4), (std::vector<f32>{0.25f, 0.0f, 0.125f, 0.25f}));
    EXPECT_EQ(Floats(shader->TextureSize, 2), (std::vector<f32>{128.0f, 64.0f}));

    // The mask: unit 1 stays active after the bind and after the unbind, and the circle
    // stays bound on it.
    BindAlphaTexture(renderer, &renderer->circleTexture);
    EXPECT_EQ(Int(shader->UseAlphaTexture), 1);
    EXPECT_EQ(Int(shader->AlphaTexture), 1);
    EXPECT_EQ(ActiveUnit(), GL_TEXTURE1);
    UnbindAlphaTexture(renderer);
    EXPECT_EQ(Int(shader->UseAlphaTexture), 0);
    EXPECT_EQ(ActiveUnit(), GL_TEXTURE1);
    EXPECT_EQ(BoundOn(GL_TEXTURE1), renderer->circleTexture.id);
    EXPECT_EQ(renderer->alphaTexture, nullptr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(RendererUniforms, ReapplySendsTheStoredStateAndNothingElse)
{
    Shader fresh = LoadShader("Resources/Shaders/simple-vertex.glsl",
                              "Resources/Shaders/simple-fragment.glsl");
    Texture texture = CreateTexture(0, 16, 8, 0, 0);
    BindTexture(renderer, &texture);
    BindAlphaTexture(renderer, &renderer->circleTexture);
    SetDiffuseColor(renderer, 0xFFFFFFFF);
    SetDoGrayscaleGradient(renderer, 1);
    Mat4 world = Mat4Translation(MakeVec3(7, 8, 0));
    SetWorldMatrix(renderer, world);
    SetViewport(renderer, MakeRect(1, 2, 30, 40));
    BindVertexBuffer(renderer, &renderer->quad);

    // The state is set while the simple program is current; then a fresh program is bound and the
    // frame buffer, viewport and active unit are changed straight through GL, so each value read
    // back afterwards can only have come from ReapplyRenderState.
    BindShader(renderer, &fresh);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 5, 5);
    glActiveTexture(GL_TEXTURE0);
    ForgetRenderState(renderer);  // changed behind its back
    ReapplyRenderState(renderer);
    EXPECT_EQ(Floats(fresh.TextureSize, 2), (std::vector<f32>{16.0f, 8.0f}));
    EXPECT_EQ(Int(fresh.UseAlphaTexture), 1);
    EXPECT_EQ(Int(fresh.AlphaTexture), 1);
    EXPECT_EQ(ActiveUnit(), GL_TEXTURE1) << "the texture first, then the mask";
    EXPECT_EQ(BoundOn(GL_TEXTURE0), texture.id);
    EXPECT_EQ(Floats(fresh.WorldMatrix, 16), std::vector<f32>(world.e, world.e + 16));
    EXPECT_EQ(Floats(fresh.ProjectionMatrix, 16),
              std::vector<f32>(renderer->projection.e, renderer->projection.e + 16));
    GLint bound = 0, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((u32)bound, target.id);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 30, 40}));
    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    // The vertex array read back is the fresh program's own, not one belonging to the bound quad.
    EXPECT_EQ((u32)vertexArray, fresh.vertexArray);
    // Left to the draws: the fresh program keeps its zeros.
    EXPECT_EQ(Floats(fresh.DiffuseColor, 4), std::vector<f32>(4, 0.0f));
    EXPECT_EQ(Int(fresh.DoGrayscaleGradient), 0);

    // Without a mask stored, the switch is sent off.
    UnbindAlphaTexture(renderer);
    BindShader(renderer, &state->simpleShader);
    EXPECT_EQ(Int(state->simpleShader.UseAlphaTexture), 1) << "the unbind went to the other program";
    // With no mask stored, reapplying sends UseAlphaTexture 0 and leaves unit 0, the texture's
    // unit, as the last one made active.
    ReapplyRenderState(renderer);
    EXPECT_EQ(Int(state->simpleShader.UseAlphaTexture), 0);
    EXPECT_EQ(ActiveUnit(), GL_TEXTURE0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(RendererUniforms, ReapplyWithNothingBoundSendsTheFrameBufferViewportAndMatrices)
{
    BindShader(renderer, &state->outlineShader);
    SetWorldMatrix(renderer, Mat4Translation(MakeVec3(1, 1, 1)));
    // A second renderer fresh from InitRenderer has no frame buffer and identity matrices, so
    // reapplying it binds frame buffer 0, sets the 1280 by 720 viewport and overwrites, with
    // identity, the translation just sent to the outline program.
    Renderer bare;
    InitRenderer(&host.platform, &bare);
    BindShader(&bare, &state->outlineShader);
    // The target is bound first, so a 0 read back can only come from the reapply.
    glBindFramebuffer(GL_FRAMEBUFFER, target.id);
    ReapplyRenderState(&bare);
    GLint bound = -1, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 1280, 720}));
    Mat4 identity = Identity();
    EXPECT_EQ(Floats(state->outlineShader.WorldMatrix, 16),
              std::vector<f32>(identity.e, identity.e + 16));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
