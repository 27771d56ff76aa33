/*
 * Builds and multiplies column-major 4x4 matrices. Every result passes through MakeMat4, which
 * takes the entries row by row and scatters them to e[4*c + r], so each builder reads like the
 * matrix as written. Mat4Multiply computes each entry with ProductElement and hands the entries
 * back in that same row order. The transform converters start from the identity and right-multiply
 * one builder after another, so the last builder appended acts first on a point.
 */
#include "foundation/mat.h"

#include <math.h>

// [SECTION] Construction and products

Mat4 MakeMat4(f32 m00, f32 m01, f32 m02, f32 m03,
              f32 m10, f32 m11, f32 m12, f32 m13,
              f32 m20, f32 m21, f32 m22, f32 m23,
              f32 m30, f32 m31, f32 m32, f32 m33)
{
    Mat4 m;
    // Row r of the arguments fills e[r], e[4 + r], e[8 + r] and e[12 + r], so m03, the end of row
    // 0, lands at e[12].
    m.e[0] = m00;  m.e[4] = m01;  m.e[8] = m02;   m.e[12] = m03;
    m.e[1] = m10;  m.e[5] = m11;  m.e[9] = m12;   m.e[13] = m13;
    m.e[2] = m20;  m.e[6] = m21;  m.e[10] = m22;  m.e[14] = m23;
    m.e[3] = m30;  m.e[7] = m31;  m.e[11] = m32;  m.e[15] = m33;
    return m;
}

// Element (r, c) of a x b, summed left to right in single precision.
static inline f32 ProductElement(const Mat4 &a, const Mat4 &b, u32 r, u32 c)
{
    // a.e[4k + r] is a(r, k) and b.e[4c + k] is b(k, c); the four terms are added for k = 0 to 3
    // in that order, and a differently ordered sum can differ in the last bit.
    f32 sum = a.e[r] * b.e[4 * c];
    sum = sum + a.e[4 + r] * b.e[4 * c + 1];
    sum = sum + a.e[8 + r] * b.e[4 * c + 2];
    sum = sum + a.e[12 + r] * b.e[4 * c + 3];
    return sum;
}

Mat4 Mat4Multiply(Mat4 a, Mat4 b)
{
    // The arguments run row by row to match MakeMat4's parameter order.
    return MakeMat4(ProductElement(a, b, 0, 0), ProductElement(a, b, 0, 1),
                    ProductElement(a, b, 0, 2), ProductElement(a, b, 0, 3),
                    ProductElement(a, b, 1, 0), ProductElement(a, b, 1, 1),
                    ProductElement(a, b, 1, 2), ProductElement(a, b, 1, 3),
                    ProductElement(a, b, 2, 0), ProductElement(a, b, 2, 1),
                    ProductElement(a, b, 2, 2), ProductElement(a, b, 2, 3),
                    ProductElement(a, b, 3, 0), ProductElement(a, b, 3, 1),
                    ProductElement(a, b, 3, 2), ProductElement(a, b, 3, 3));
}

Mat4 Mat4Multiply3(Mat4 a, Mat4 b, Mat4 c)
{
    // b x c is formed first, so rounding can differ from (a x b) x c.
    Mat4 t = Mat4Multiply(b, c);
    return Mat4Multiply(a, t);
}

Mat4 operator*(Mat4 a, Mat4 b)
{
    return Mat4Multiply(a, b);
}

// [SECTION] Builders

Mat4 Mat4RotationX(f32 angle)
{
    f32 s = sinf(angle);
    f32 c = cosf(angle);
    return MakeMat4(1, 0, 0, 0,
                    0, c, -s, 0,
                    0, s, c, 0,
                    0, 0, 0, 1);
}

Mat4 Mat4RotationY(f32 angle)
{
    f32 s = sinf(angle);
    f32 c = cosf(angle);
    return MakeMat4(c, 0, s, 0,
                    0, 1, 0, 0,
                    -s, 0, c, 0,
                    0, 0, 0, 1);
}

Mat4 Mat4RotationZ(f32 angle)
{
    f32 s = sinf(angle);
    f32 c = cosf(angle);
    return MakeMat4(c, -s, 0, 0,
                    s, c, 0, 0,
                    0, 0, 1, 0,
                    0, 0, 0, 1);
}

Mat4 Mat4Scale(Vec3 s)
{
    return MakeMat4(s.x, 0, 0, 0,
                    0, s.y, 0, 0,
                    0, 0, s.z, 0,
                    0, 0, 0, 1);
}

Mat4 Mat4Translation(Vec3 t)
{
    return MakeMat4(1, 0, 0, t.x,
                    0, 1, 0, t.y,
                    0, 0, 1, t.z,
                    0, 0, 0, 1);
}

static f32 DegreesToRadians(f32 degrees)
{
    // 90 degrees gives 0.5 * 3.1415927, about 1.5707964 radians.
    return (degrees / 180.0f) * 3.1415927f;
}

Mat4 TransformToMatrix(Transform transform)
{
    Mat4 m = MakeMat4(1, 0, 0, 0,
                      0, 1, 0, 0,
                      0, 0, 1, 0,
                      0, 0, 0, 1);
    // Each step right-multiplies, giving S x Rx x Ry x Rz x T, where T acts first: a scale of 2
    // with translation (1, 0, 0) maps the origin to (2, 0, 0), not (1, 0, 0).
    m = Mat4Multiply(m, Mat4Scale(transform.scale));
    m = Mat4Multiply(m, Mat4RotationX(DegreesToRadians(transform.rotation.x)));
    m = Mat4Multiply(m, Mat4RotationY(DegreesToRadians(transform.rotation.y)));
    m = Mat4Multiply(m, Mat4RotationZ(DegreesToRadians(transform.rotation.z)));
    m = Mat4Multiply(m, Mat4Translation(transform.translation));
    return m;
}

Mat4 Transform2DToMatrix(Transform2D transform)
{
    Mat4 m = MakeMat4(1, 0, 0, 0,
                      0, 1, 0, 0,
                      0, 0, 1, 0,
                      0, 0, 0, 1);
    Vec3 translation = {transform.translation.x, transform.translation.y, 0.0f};
    // The z scale of 0 flattens every point after offset and rotation, so offset.z has no effect
    // on the result.
    Vec3 scale = {transform.scale.x, transform.scale.y, 0.0f};
    m = Mat4Multiply(m, Mat4Translation(translation));
    m = Mat4Multiply(m, Mat4Scale(scale));
    m = Mat4Multiply(m, Mat4RotationZ(DegreesToRadians(transform.rotation)));
    // The offset acts first, so it picks the pivot: the point at -offset sits at the origin while
    // it is rotated and scaled, then ends at (translation.x, translation.y, 0). With offset (-1,
    // 0, 0), the point (1, 0, 0) lands on the translation whatever the rotation or scale.
    m = Mat4Multiply(m, Mat4Translation(transform.offset));
    return m;
}
