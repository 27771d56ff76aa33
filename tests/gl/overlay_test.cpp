// The selection overlay: drawn off screen, then laid over the picture by the outline shader
// the way the frame does it (upside down, window-sized corner of the 2048 by 2048 texture).
#include "gl_fixture.h"

namespace {

// Each test paints the flat grey console first, so any pixel the overlay leaves untouched compares
// equal to Grey.
class Overlay : public StartedRenderer
{
protected:
    const Pixel Grey = MakePixel(0xFF404040);

    // The console under the overlay: a flat grey.
    void DrawConsole() { DrawRectangle(renderer, MakeRect(0, 0, Width, Height), 0xFF404040); }

    // Draws the rectangles into the overlay frame buffer, then, back on the target, draws the
    // overlay texture through the outline shader and returns to the simple shader. Each shader
    // switch is followed by ReapplyRenderState because a newly bound program does not yet hold the
    // renderer's stored matrices and bindings.
    void DrawSelection(const Rect *rects, int count, Color color)
    {
        BindFrameBuffer(renderer, &state->overlayFrameBuffer);
        // Clearing to transparent zero means only the drawn rectangles carry colour; with a count
        // of 0 the whole texture stays clear, which the empty-selection test relies on.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < count; i++)
            DrawRectangle(renderer, rects[i], color);
        BindFrameBuffer(renderer, &target);
        BindShader(renderer, &state->outlineShader);
        ReapplyRenderState(renderer);
        // Sent as black with alpha 20/255, as the uniforms test reads it back.
        SetSecondaryColor(renderer, 0x14000000);
        BindTexture(renderer, &state->overlayTexture);
        // The rectangle runs from y = Height - 2048 to Height with a negative height, so the
        // texture is drawn mirrored and only the quad's last Height rows land in the window.
        DrawTexture(renderer, MakeRect(0, (f32)Height, 2048, -2048), 0xFFFFFFFF);
        BindShader(renderer, &state->simpleShader);
        ReapplyRenderState(renderer);
    }
};

TEST_F(Overlay, SelectionShowsAsAnOutlineOverALightWashWithAShadeBelow)
{
    DrawConsole();
    Rect band = MakeRect(40, 30, 100, 20);
    DrawSelection(&band, 1, 0xFFFFFFFF);

    Pixel inside = At(90, 40);
    Pixel edge = At(90, 30);
    Pixel leftEdge = At(40, 40);
    Pixel shade = At(90, 50);  // the row just below the band
    EXPECT_GT(inside.r, Grey.r + 20) << inside << ": a visible wash";
    EXPECT_LT(inside.r, 140) << inside << ": the text below stays readable";
    EXPECT_GT(edge.r, 200) << edge << ": a crisp outline";
    EXPECT_GT(leftEdge.r, 200) << leftEdge;
    // Row 31 already matches the interior, so only row 30 carries the outline.
    EXPECT_EQ(At(90, 31), inside) << "the outline is one pixel wide";
    EXPECT_LT(shade.r, Grey.r) << shade << ": shaded below";
    EXPECT_GT(shade.r, Grey.r - 30) << shade << ": softly";
    EXPECT_EQ(At(90, 27), Grey) << "no shade above: it falls down and right";
    EXPECT_EQ(At(150, 40), Grey) << "far from the band nothing changes";
    EXPECT_EQ(At(90, 60), Grey);
    EXPECT_EQ(At(10, 190), Grey) << "the bottom-left corner maps back onto itself";
    // The selection colour comes through.
    BeginFrame(&state->simpleShader);
    DrawConsole();
    DrawSelection(&band, 1, 0xFF3080FF);
    Pixel blueEdge = At(90, 30);
    EXPECT_GT(blueEdge.b, blueEdge.r + 100) << blueEdge;
}

TEST_F(Overlay, BandsThatTouchMakeOneShape)
{
    DrawConsole();
    // Two lines' bands, the second shorter, touching without overlap.
    Rect bands[2] = {MakeRect(40, 30, 120, 20), MakeRect(40, 50, 60, 20)};
    DrawSelection(bands, 2, 0xFFFFFFFF);
    Pixel inside = At(70, 40);
    EXPECT_EQ(At(70, 49), inside) << "no outline where the bands meet";
    EXPECT_EQ(At(70, 50), inside);
    // x = 130 lies past the second band's end at x = 100, so row 49 there is the first band's
    // bottom edge.
    EXPECT_GT(At(130, 49).r, 200) << "the outline follows the step";
    EXPECT_GT(At(99, 60).r, 200);
}

TEST_F(Overlay, EmptySelectionLeavesThePictureAlone)
{
    DrawConsole();
    DrawRectangle(renderer, MakeRect(100, 100, 10, 10), 0xFFFF0000);
    std::vector<Pixel> before = Picture();
    // A null array with count 0 never enters the drawing loop.
    DrawSelection(0, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Picture() == before);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
