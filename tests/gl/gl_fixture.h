// gl_fixture.h: what the gl-tier tests of the renderer share.
//
// GLHostTest binds a fake host whose files fall back to the real runnable tree, so shaders,
// images and the font are the ones a user's start-up reads. RenderTarget is a frame buffer
// of the test's own to draw into and read back, since the hidden window's pixels are not
// guaranteed to be readable.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_interface.h"
#include "app/app_state.h"
#include "render/quads.h"
#include "render/text.h"
#include "support/fake_host.h"

extern "C" AppInitializeFunction App_Initialize;

class GLHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeHostInit(&host, 64u << 20);
        host.fileRoot = QB_RUN_DIR;
        FakeHostBind(&host);
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
    void TearDown() override { FakeHostFree(&host); }

    FakeHost host;
};

struct Pixel
{
    u8 r, g, b, a;
};

inline bool operator==(Pixel a, Pixel b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline bool operator!=(Pixel a, Pixel b)
{
    return !(a == b);
}

inline std::ostream &operator<<(std::ostream &out, Pixel p)
{
    return out << "(" << (int)p.r << ", " << (int)p.g << ", " << (int)p.b << ", " << (int)p.a
               << ")";
}

inline Pixel MakePixel(u32 argb)
{
    return Pixel{(u8)(argb >> 16), (u8)(argb >> 8), (u8)argb, (u8)(argb >> 24)};
}

// Every channel within `tolerance` of the other's.
inline bool PixelNear(Pixel a, Pixel b, int tolerance)
{
    return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance &&
           abs(a.b - b.b) <= tolerance && abs(a.a - b.a) <= tolerance;
}

// Reads the frame buffer bound for reading; (x, y) in window pixels, y downwards.
inline Pixel ReadPixel(int x, int y, int height)
{
    Pixel pixel = {};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

// The window's back buffer, rows as GL keeps them (bottom first).
inline std::vector<Pixel> ReadWindowPixels(int width, int height)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<Pixel> pixels((size_t)width * height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The RGBA bytes of a texture's level 0, rows as GL keeps them (first row first).
inline std::vector<u8> ReadTexture(u32 id, int width, int height)
{
    std::vector<u8> bytes((size_t)width * height * 4);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

// Start-up through App_Initialize with the real resource files, then a frame set up as the
// frame's drawing does, but into a frame buffer of the test's own (Width by Height, cleared
// to opaque black) so every pixel can be read back.
class StartedRenderer : public GLHostTest
{
protected:
    static const int Width = 320;
    static const int Height = 200;

    void SetUp() override
    {
        GLHostTest::SetUp();
        App_Initialize(&host.platform, &host.memory);
        state = GlobalAppState;
        renderer = &state->renderer;
        font = &state->font;
        GlobalConfig->TabWidth = 4;
        GlobalConfig->LineSpacing = 2;
        targetTexture = CreateTexture(0, Width, Height, 0, 0);
        target = CreateFrameBuffer(&targetTexture);
        BeginFrame(&state->simpleShader);
    }

    void BeginFrame(Shader *shader)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        BindFrameBuffer(renderer, &target);
        SetViewport(renderer, MakeRect(0, 0, (f32)Width, (f32)Height));
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        BindShader(renderer, shader);
        BindFont(renderer, font);
        SetDoGrayscaleGradient(renderer, 0);
        SetViewMatrix(renderer, Identity());
        SetProjectionMatrix(renderer,
                            Mat4Multiply(Mat4Scale(MakeVec3(2.0f / Width, -2.0f / Height, 1.0f)),
                                         Mat4Translation(MakeVec3(-Width / 2.0f, -Height / 2.0f, 0.0f))));
    }

    static Mat4 Identity() { return MakeMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

    Pixel At(int x, int y)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.id);
        return ReadPixel(x, y, Height);
    }

    // The whole target, rows from the top, one Pixel each.
    std::vector<Pixel> Picture()
    {
        std::vector<Pixel> rows((size_t)Width * Height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<Pixel> bottomUp((size_t)Width * Height);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        for (int y = 0; y < Height; y++)
            for (int x = 0; x < Width; x++)
                rows[(size_t)y * Width + x] = bottomUp[(size_t)(Height - 1 - y) * Width + x];
        return rows;
    }

    AppState *state = 0;
    Renderer *renderer = 0;
    Font *font = 0;
    Texture targetTexture = {};
    FrameBuffer target = {};
};

// PNG file bytes of `channels`-byte pixels (made with stb_image_write, in test_png.cpp).
std::string EncodePng(const u8 *pixels, int width, int height, int channels);
