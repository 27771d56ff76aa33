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

#include "support/fake_host.h"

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

// The RGBA bytes of a texture's level 0, rows as GL keeps them (first row first).
inline std::vector<u8> ReadTexture(u32 id, int width, int height)
{
    std::vector<u8> bytes((size_t)width * height * 4);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

// PNG file bytes of `channels`-byte pixels (made with stb_image_write, in test_png.cpp).
std::string EncodePng(const u8 *pixels, int width, int height, int channels);
