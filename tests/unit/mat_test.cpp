#include <gtest/gtest.h>

#include "foundation/mat.h"

namespace {

const f32 Pi = 3.1415927f;

Mat4 Identity()
{
    return MakeMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// M x p for a column vector p, reading the column-major storage directly.
Vec4 Apply(const Mat4 &m, Vec4 p)
{
    f32 in[4] = {p.x, p.y, p.z, p.w};
    f32 out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m.e[r] * in[0] + m.e[4 + r] * in[1] + m.e[8 + r] * in[2] + m.e[12 + r] * in[3];
    return Vec4{out[0], out[1], out[2], out[3]};
}

void ExpectPoint(Vec4 actual, Vec4 expected, const char *what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

TEST(Mat4, MakeMat4StoresColumnMajor)
{
    Mat4 m = MakeMat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const f32 expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.e[i], expected[i]) << "index " << i;
}

TEST(Mat4, TranslationLiesInColumnThree)
{
    Mat4 t = Mat4Translation(Vec3{7, 8, 9});
    EXPECT_EQ(t.e[12], 7.0f);
    EXPECT_EQ(t.e[13], 8.0f);
    EXPECT_EQ(t.e[14], 9.0f);
    EXPECT_EQ(t.e[15], 1.0f);
    EXPECT_EQ(t.e[3], 0.0f);
}

TEST(Mat4, ProductAppliesTheRightOperandFirst)
{
    // A quad of size 30 by 40 placed at (10, 20): scale first, then move.
    Mat4 world = Mat4Multiply(Mat4Translation(Vec3{10, 20, 0}), Mat4Scale(Vec3{30, 40, 1}));
    ExpectPoint(Apply(world, Vec4{0, 0, 0, 1}), Vec4{10, 20, 0, 1}, "origin");
    ExpectPoint(Apply(world, Vec4{1, 1, 0, 1}), Vec4{40, 60, 0, 1}, "far corner");

    Mat4 viaOperator = Mat4Translation(Vec3{10, 20, 0}) * Mat4Scale(Vec3{30, 40, 1});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(viaOperator.e[i], world.e[i]);
}

TEST(Mat4, WindowPixelsToClipSpace)
{
    Mat4 projection = Mat4Multiply(Mat4Scale(Vec3{2.0f / 800, -2.0f / 600, 1}),
                                   Mat4Translation(Vec3{-400, -300, 0}));
    ExpectPoint(Apply(projection, Vec4{0, 0, 0, 1}), Vec4{-1, 1, 0, 1}, "top left");
    ExpectPoint(Apply(projection, Vec4{800, 600, 0, 1}), Vec4{1, -1, 0, 1}, "bottom right");
    ExpectPoint(Apply(projection, Vec4{400, 300, 0, 1}), Vec4{0, 0, 0, 1}, "centre");
}

TEST(Mat4, ProductOfGeneralMatrices)
{
    Mat4 a = MakeMat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    Mat4 b = MakeMat4(2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0);
    // a x b worked out by hand, row by row.
    Mat4 expected = MakeMat4(5, 10, 9, 8, 17, 26, 21, 20, 29, 42, 33, 32, 41, 58, 45, 44);
    Mat4 product = Mat4Multiply(a, b);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(product.e[i], expected.e[i]) << "index " << i;

    // Storing over an operand must not disturb the elements still to be read.
    Mat4 over = a;
    over = Mat4Multiply(over, b);
    Mat4 overRight = b;
    overRight = Mat4Multiply(a, overRight);
    Mat4 squared = Mat4Multiply(a, a);
    Mat4 self = a;
    self = Mat4Multiply(self, self);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(over.e[i], expected.e[i]);
        EXPECT_EQ(overRight.e[i], expected.e[i]);
        EXPECT_EQ(self.e[i], squared.e[i]);
    }

    // a x (b x c), not (a x b) x c: the same for exact integers, so check against b x c.
    Mat4 c = Mat4Translation(Vec3{1, 2, 3});
    Mat4 three = Mat4Multiply3(a, b, c);
    Mat4 nested = Mat4Multiply(a, Mat4Multiply(b, c));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(three.e[i], nested.e[i]);

    // The identity changes nothing on either side.
    Mat4 left = Mat4Multiply(Identity(), a);
    Mat4 right = Mat4Multiply(a, Identity());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(left.e[i], a.e[i]);
        EXPECT_EQ(right.e[i], a.e[i]);
    }
}

TEST(Mat4, Rotations)
{
    Mat4 zeros[3] = {Mat4RotationX(0), Mat4RotationY(0), Mat4RotationZ(0)};
    for (const Mat4 &m : zeros)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m.e[i], Identity().e[i]) << "index " << i;
    }
    // A positive quarter turn takes y to z about x, z to x about y, x to y about z.
    ExpectPoint(Apply(Mat4RotationX(Pi / 2), Vec4{0, 1, 0, 1}), Vec4{0, 0, 1, 1}, "x");
    ExpectPoint(Apply(Mat4RotationY(Pi / 2), Vec4{0, 0, 1, 1}), Vec4{1, 0, 0, 1}, "y");
    ExpectPoint(Apply(Mat4RotationZ(Pi / 2), Vec4{1, 0, 0, 1}), Vec4{0, 1, 0, 1}, "z");
    // The sine sits where the renderer's quarter turns expect it: row 1, column 0.
    Mat4 z = Mat4RotationZ(Pi / 2);
    EXPECT_NEAR(z.e[1], 1.0f, 1e-6f);
    EXPECT_NEAR(z.e[4], -1.0f, 1e-6f);
}

TEST(Mat4, TransformToMatrixOrder)
{
    Transform scaled = {{2, 2, 2}, {0, 0, 0}, {5, 0, 0}};
    ExpectPoint(Apply(TransformToMatrix(scaled), Vec4{0, 0, 0, 1}), Vec4{10, 0, 0, 1},
                "the translation is scaled");

    // Translation first, then the rotation about z, then the scale.
    Transform turned = {{2, 3, 4}, {0, 0, 90}, {1, 0, 0}};
    ExpectPoint(Apply(TransformToMatrix(turned), Vec4{0, 0, 0, 1}), Vec4{0, 3, 0, 1},
                "translate, rotate, scale");

    // Rotations about z, then y, then x: x -> y (z), stays (y), y -> z (x).
    Transform allAxes = {{1, 1, 1}, {90, 90, 90}, {0, 0, 0}};
    ExpectPoint(Apply(TransformToMatrix(allAxes), Vec4{1, 0, 0, 1}), Vec4{0, 0, 1, 1},
                "z, then y, then x");
}

TEST(Mat4, Transform2DToMatrixFlattens)
{
    Transform2D transform = {{2, 3}, {10, 20}, 90, {1, 0, 5}};
    Mat4 m = Transform2DToMatrix(transform);
    // (0, 0, 7) + offset = (1, 0, 12); turned to (0, 1, 12); scaled to (0, 3, 0); moved.
    ExpectPoint(Apply(m, Vec4{0, 0, 7, 1}), Vec4{10, 23, 0, 1}, "offset, turn, scale, move");
    Vec4 points[] = {{0, 0, 0, 1}, {3, -4, 100, 1}, {-7, 2, -1e6f, 1}};
    for (Vec4 p : points)
        EXPECT_EQ(Apply(m, p).z, 0.0f);
}

}  // namespace
