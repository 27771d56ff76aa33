// The committed sprites and textures must be exactly what tools/make-sprites draws, and must
// keep the properties the shaders and the frame rely on.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "foundation/types.h"
#include "support/fake_host.h"

namespace
{

enum PictureKind
{
    Coloured, // drawn untinted: any colours
    Tinted,   // the frame tints it: grey levels only
    Mask,     // an alpha mask: coverage in all four channels
};

struct PictureCase
{
    const char *path; // below Resources/
    i32 width;
    i32 height;
    PictureKind kind;
};

// Every picture the terminal loads.
const PictureCase Pictures[] = {
    {"Textures/gradient.png", 256, 1, Tinted},
    {"Sprites/circle.png", 128, 128, Mask},
    {"Sprites/scrollBarEndcap.png", 48, 48, Mask},
    {"Sprites/close.png", 12, 12, Tinted},
    {"Sprites/buttonBase.png", 40, 40, Coloured},
    {"Sprites/buttonDarken.png", 40, 40, Tinted},
    {"Sprites/buttonLighten.png", 40, 40, Tinted},
    {"Sprites/buttonIcon1.png", 40, 40, Coloured},
    {"Sprites/buttonIcon2.png", 40, 40, Coloured},
    {"Sprites/buttonIcon3.png", 256, 256, Tinted},
    {"Sprites/buttonIcon4.png", 40, 40, Coloured},
    {"Sprites/buttonIcon5.png", 40, 40, Coloured},
};

std::vector<u8> ReadFile(const std::string &path)
{
    std::string text;
    ReadDiskFile(path, &text);
    return std::vector<u8>(text.begin(), text.end());
}

std::string CommittedPath(const char *path)
{
    return std::string(QB_SOURCE_DIR) + "/Resources/" + path;
}

struct Decoded
{
    i32 width = 0;
    i32 height = 0;
    std::vector<u8> pixels; // RGBA rows from the top

    const u8 *At(i32 x, i32 y) const { return pixels.data() + 4 * (y * width + x); }
};

Decoded Decode(const std::vector<u8> &file)
{
    Decoded image;
    int channels = 0;
    u8 *pixels = stbi_load_from_memory(file.data(), (int)file.size(), &image.width,
                                       &image.height, &channels, 4);
    if (pixels)
    {
        image.pixels.assign(pixels, pixels + 4 * image.width * image.height);
        stbi_image_free(pixels);
    }
    return image;
}

} // namespace

TEST(Sprites, CommittedFilesAreWhatTheToolDraws)
{
#ifndef QB_MAKE_SPRITES_PATH
    GTEST_SKIP() << "make-sprites is not part of this build";
#else
    char folder[] = "/tmp/qb-sprites-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string command =
        std::string("'") + QB_MAKE_SPRITES_PATH + "' '" + folder + "' > /dev/null";
    ASSERT_EQ(system(command.c_str()), 0) << command;

    for (const PictureCase &picture : Pictures)
    {
        std::string drawn = std::string(folder) + "/" + picture.path;
        std::vector<u8> committed = ReadFile(CommittedPath(picture.path));
        EXPECT_FALSE(committed.empty()) << picture.path;
        EXPECT_TRUE(ReadFile(drawn) == committed)
            << picture.path << " differs from the tool's output: run make-sprites and commit";
        unlink(drawn.c_str());
    }
    // A picture the table does not know would leave its folder non-empty.
    EXPECT_EQ(rmdir((std::string(folder) + "/Sprites").c_str()), 0);
    EXPECT_EQ(rmdir((std::string(folder) + "/Textures").c_str()), 0);
    EXPECT_EQ(rmdir(folder), 0);
#endif
}

TEST(Sprites, PicturesHaveTheirSizesAndChannels)
{
    for (const PictureCase &picture : Pictures)
    {
        SCOPED_TRACE(picture.path);
        Decoded image = Decode(ReadFile(CommittedPath(picture.path)));
        ASSERT_EQ(image.width, picture.width);
        ASSERT_EQ(image.height, picture.height);
        i32 offGrey = 0, offMask = 0;
        for (i32 i = 0; i < image.width * image.height; ++i)
        {
            const u8 *p = image.pixels.data() + 4 * i;
            offGrey += (p[0] != p[1] || p[1] != p[2]) ? 1 : 0;
            offMask += (p[0] != p[3]) ? 1 : 0;
        }
        if (picture.kind != Coloured)
        {
            EXPECT_EQ(offGrey, 0) << "pixels that are not grey";
        }
        if (picture.kind == Mask)
        {
            EXPECT_EQ(offMask, 0) << "pixels whose red differs from their alpha";
        }
    }
}

// The gradient shader mixes from the first colour at grey 0 to the second at grey 255.
TEST(Sprites, GradientRunsFromBlackOnTheLeftToWhiteOnTheRight)
{
    Decoded image = Decode(ReadFile(CommittedPath("Textures/gradient.png")));
    ASSERT_EQ(image.width, 256);
    for (i32 x = 0; x < image.width; ++x)
    {
        EXPECT_EQ(image.At(x, 0)[0], x);
        EXPECT_EQ(image.At(x, 0)[3], 255);
    }
}

// The masks: the circle is solid at its centre and empty in its corners; the end cap is
// rounded at the top and solid along its bottom row, where it meets the handle's body.
TEST(Sprites, MasksHaveTheirShapes)
{
    Decoded circle = Decode(ReadFile(CommittedPath("Sprites/circle.png")));
    ASSERT_EQ(circle.width, 128);
    EXPECT_EQ(circle.At(64, 64)[3], 255);
    EXPECT_EQ(circle.At(0, 0)[3], 0);
    EXPECT_EQ(circle.At(127, 127)[3], 0);
    EXPECT_EQ(circle.At(127, 0)[3], 0);

    Decoded cap = Decode(ReadFile(CommittedPath("Sprites/scrollBarEndcap.png")));
    ASSERT_EQ(cap.width, 48);
    EXPECT_EQ(cap.At(0, 0)[3], 0);
    EXPECT_EQ(cap.At(47, 0)[3], 0);
    EXPECT_EQ(cap.At(24, 0)[3], 255);
    for (i32 x = 0; x < cap.width; ++x)
        EXPECT_EQ(cap.At(x, cap.height - 1)[3], 255);
}
