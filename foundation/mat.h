// mat.h: the 4x4 single-precision matrix and its builders.
//
// Storage is column-major: element (row r, column c) sits at e[4*c + r], which is what a
// GLSL mat4 receives from glUniformMatrix4fv with transpose GL_FALSE. Vectors are columns,
// so M maps a point p to M x p, and in A x B applied to a point B acts first. MakeMat4 takes
// its values row by row, as the matrix is written on paper, and every builder goes through it.
//
//     Mat4 world = Mat4Multiply(Mat4Translation(MakeVec3(x, y, 0)),
//                               Mat4Scale(MakeVec3(width, height, 1)));  // scale, then move
//
// There is no identity builder: write MakeMat4 with 1 on the diagonal.
#pragma once

#include "foundation/types.h"
#include "foundation/vec.h"

struct Mat4
{
    f32 e[16];  // column-major: element (r, c) at e[4*c + r]
};

// Nine floats: scale factors, angles in degrees about x, y and z, translation.
struct Transform
{
    Vec3 scale;
    Vec3 rotation;
    Vec3 translation;
};

// Eight floats: scale, translation, angle in degrees about z, and an offset added first.
struct Transform2D
{
    Vec2 scale;
    Vec2 translation;
    f32 rotation;
    Vec3 offset;
};

// Arguments row by row: m00, m01, m02, m03, m10, ... m33.
Mat4 MakeMat4(f32 m00, f32 m01, f32 m02, f32 m03,
              f32 m10, f32 m11, f32 m12, f32 m13,
              f32 m20, f32 m21, f32 m22, f32 m23,
              f32 m30, f32 m31, f32 m32, f32 m33);

// a x b: b acts first on a point. The operands are values, so the result may be stored
// over either of them.
Mat4 Mat4Multiply(Mat4 a, Mat4 b);
// a x (b x c).
Mat4 Mat4Multiply3(Mat4 a, Mat4 b, Mat4 c);
Mat4 operator*(Mat4 a, Mat4 b);

// Angles in radians; a positive angle turns y towards z (X), z towards x (Y), x towards y (Z).
Mat4 Mat4RotationX(f32 angle);
Mat4 Mat4RotationY(f32 angle);
Mat4 Mat4RotationZ(f32 angle);
Mat4 Mat4Scale(Vec3 s);
Mat4 Mat4Translation(Vec3 t);

// Scale x Rx x Ry x Rz x Translation: the translation acts first and is itself rotated and
// scaled.
Mat4 TransformToMatrix(Transform transform);
// Translation(x, y, 0) x Scale(x, y, 0) x Rz x Translation(offset): every point lands in z = 0.
Mat4 Transform2DToMatrix(Transform2D transform);
