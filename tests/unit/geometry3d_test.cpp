/*
 * Unit tests for the 3D geometry helpers: picking a finite minimum or maximum among three floats,
 * ray against box slab tests with entry-face codes, box against box overlap with a face mask and a
 * step-up preference, box corners, the two camera constructors, frustum building, view culling and
 * small vector helpers. Most tests run a table of cases through one function and tag each failure
 * with the case's label. The tests share no state; they share only Pi and the ExpectVec3 helper.
 */
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>

#include "foundation/geometry3d.h"

namespace {

const f32 Pi = 3.1415927f;

// Compares each component with the same absolute tolerance. A tolerance of 0 demands exact
// equality.
void ExpectVec3(Vec3 actual, Vec3 expected, const char *what, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// [SECTION] Finite-value selection

TEST(Geometry3d, IsInfiniteOrNan)
{
    EXPECT_EQ(IsInfiniteOrNan(INFINITY), 1);
    EXPECT_EQ(IsInfiniteOrNan(-INFINITY), 1);
    EXPECT_EQ(IsInfiniteOrNan(NAN), 1);
    EXPECT_EQ(IsInfiniteOrNan(FLT_MAX), 0);
    EXPECT_EQ(IsInfiniteOrNan(-FLT_MAX), 0);
    // The smallest subnormal and negative zero both count as finite.
    EXPECT_EQ(IsInfiniteOrNan(FLT_TRUE_MIN), 0);
    EXPECT_EQ(IsInfiniteOrNan(-0.0f), 0);
}

TEST(Geometry3d, MinMaxValid3)
{
    // `max` picks MaxValid3 over MinValid3; `found`, `value` and `index` are the expected return
    // and outputs. Example: min of (inf, 2, NaN) skips both non-finite values and yields 2 at
    // index 1.
    struct Case
    {
        bool max;
        f32 a, b, c;
        b32 found;
        f32 value;
        u8 index;
    } cases[] = {
        {false, INFINITY, 2, NAN, 1, 2, 1},
        {false, 3, 3, 5, 1, 3, 0},  // ties go to the earlier argument
        {false, 5, 3, 3, 1, 3, 1},
        {false, -INFINITY, 7, 9, 1, 7, 1},  // -inf is skipped, not the minimum
        {false, 9, 8, 7, 1, 7, 2},
        {false, NAN, INFINITY, -INFINITY, 0, 0, 0},
        {true, 1, 3, 3, 1, 3, 1},
        {true, NAN, 1, INFINITY, 1, 1, 1},
        {true, 1, 2, 3, 1, 3, 2},
        {true, -INFINITY, -INFINITY, NAN, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        // Sentinels show whether the function wrote its outputs when no argument was finite.
        f32 value = -123.0f;
        u8 index = 77;
        b32 found = c.max ? MaxValid3(c.a, c.b, c.c, &value, &index)
                          : MinValid3(c.a, c.b, c.c, &value, &index);
        EXPECT_EQ(found, c.found) << (c.max ? "max " : "min ") << c.a << " " << c.b << " " << c.c;
        if (c.found)
        {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(index, c.index);
        }
        else
        {
            EXPECT_EQ(value, -123.0f) << "nothing is written without a valid value";
            EXPECT_EQ(index, 77);
        }
    }
    // The index pointer may be null.
    f32 value = 0;
    // This checks the found flag, not the index, which is skipped because its pointer is null.
    EXPECT_EQ(MinValid3(4, 1, 2, &value, nullptr), 1);
    EXPECT_EQ(value, 1.0f);
}

// [SECTION] Ray against box

TEST(Geometry3d, RayVsBox)
{
    // MakeBox takes a centre and full size (see GetBoxCorners), so this box spans -1 to 1 on each
    // axis.
    const Box a = MakeBox(Vec3{0, 0, 0}, Vec3{2, 2, 2});
    // The face codes are bits: 1 is +x, 2 is -x, 8 is -y and 16 is +z. t is measured in units of
    // the direction, not distance: a direction of length 2 halves t from 4..6 to 2..3.
    struct Case
    {
        const char *what;
        Vec3 origin, direction;
        b32 hit;
        f32 tNear, tFar;
        Vec3 point;
        i32 face;
    } cases[] = {
        {"from -x", {-5, 0, 0}, {1, 0, 0}, 1, 4, 6, {-1, 0, 0}, 2},
        {"longer direction", {-5, 0, 0}, {2, 0, 0}, 1, 2, 3, {-1, 0, 0}, 2},
        {"from +x", {5, 0, 0}, {-1, 0, 0}, 1, 4, 6, {1, 0, 0}, 1},
        {"from -y", {0, -5, 0}, {0, 1, 0}, 1, 4, 6, {0, -1, 0}, 8},
        {"from +z", {0, 0, 5}, {0, 0, -1}, 1, 4, 6, {0, 0, 1}, 16},
        {"box behind", {-5, 0, 0}, {-1, 0, 0}, 0, -6, -4, {1, 0, 0}, 1},
        {"starting inside", {0, 0, 0}, {1, 0, 0}, 0, -1, 1, {-1, 0, 0}, 2},
        {"in the plane of +y", {-5, 1, 0}, {1, 0, 0}, 0, 0, 0, {0, 0, 0}, 0},
        {"in the plane of -z", {-5, 0, -1}, {1, 0, 0}, 0, 0, 0, {0, 0, 0}, 0},
        {"parallel outside", {-5, 3, 0}, {1, 0, 0}, 0, 0, 0, {0, 0, 0}, 0},
        {"through the edge", {-5, -5, 0}, {1, 1, 0}, 1, 4, 6, {-1, -1, 0}, 2},
        {"grazing the edge", {-5, -3, 0}, {1, 1, 0}, 0, 4, 4, {-1, 1, 0}, 2},
        {"y enters last", {-5, -6, 0}, {1, 1, 0}, 1, 5, 6, {0, -1, 0}, 8},
        {"diagonal miss", {-5, 0, 0}, {1, 1, 0}, 0, 4, 1, {-1, 4, 0}, 2},
    };
    // Worked case "grazing the edge": x gives t 4..6 and y gives t 2..4, so tNear = tFar = 4,
    // which counts as a miss at point (-1, 1, 0). For "diagonal miss", tNear 4 exceeds tFar 1.
    // Equal x and y entries ("through the edge") report the -x face.
    for (const Case &c : cases)
    {
        Ray ray = {c.origin, c.direction};
        RayHit hit = RayVsBox(a, ray);
        EXPECT_EQ(hit.hit, c.hit) << c.what;
        EXPECT_FLOAT_EQ(hit.tNear, c.tNear) << c.what;
        EXPECT_FLOAT_EQ(hit.tFar, c.tFar) << c.what;
        ExpectVec3(hit.point, c.point, c.what);
        EXPECT_EQ(hit.face, c.face) << c.what;
        // The result carries the box and ray it was computed from.
        EXPECT_EQ(hit.box.size.x, 2.0f) << c.what;
        EXPECT_EQ(hit.ray.origin.x, c.origin.x) << c.what;
    }
}

TEST(Geometry3d, RayVsBoxStartTolerance)
{
    const Box a = MakeBox(Vec3{0, 0, 0}, Vec3{2, 2, 2});
    // A start 0.005 inside the box is still a hit, with a slightly negative tNear. A start 0.02
    // inside is not.
    RayHit justInside = RayVsBox(a, Ray{{-0.995f, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(justInside.hit, 1);
    EXPECT_NEAR(justInside.tNear, -0.005f, 1e-6f);
    RayHit deeper = RayVsBox(a, Ray{{-0.98f, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(deeper.hit, 0);
}

TEST(Geometry3d, RayVsBoxZeroDirection)
{
    const Box a = MakeBox(Vec3{0, 0, 0}, Vec3{2, 2, 2});
    // With no direction, only containment of the origin decides: tNear is 0, tFar is +inf, and no
    // face is reported.
    RayHit inside = RayVsBox(a, Ray{{0.5f, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(inside.hit, 1);
    EXPECT_EQ(inside.tNear, 0.0f);
    EXPECT_TRUE(isinf(inside.tFar) && inside.tFar > 0);
    ExpectVec3(inside.point, Vec3{0.5f, 0, 0}, "point is the origin");
    EXPECT_EQ(inside.face, 0);

    RayHit outside = RayVsBox(a, Ray{{3, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(outside.hit, 0);
    EXPECT_EQ(outside.tFar, 0.0f);
    // Negative-zero components behave like zero ones, so the ray still enters through -x.
    RayHit negativeZero = RayVsBox(a, Ray{{-5, 0, 0}, {1, -0.0f, -0.0f}});
    EXPECT_EQ(negativeZero.hit, 1);
    EXPECT_EQ(negativeZero.face, 2);
}

// [SECTION] Box against box

TEST(Geometry3d, BoxVsBox)
{
    // Box a spans -1..1. Each unit box b spans its centre ±0.5. Face bits: 1 +x, 2 -x, 4 +y, 8 -y,
    // 32 -z.
    const Box a = MakeBox(Vec3{0, 0, 0}, Vec3{2, 2, 2});
    const Vec3 unit = {1, 1, 1};
    // Worked case "shallow +x wins": b at (1.375, 1.25) overlaps 0.125 in x and 0.25 in y, so the
    // shallower +x is chosen. With step-up set, +y is taken instead. At y 0.25 the +y depth is
    // 1.25, which is too deep to step, so +x stays.
    struct Case
    {
        const char *what;
        Box b;
        u8 mask;
        b32 stepUp;
        b32 collided;
        u8 face;
        f32 depth;
        Vec3 normal;
    } cases[] = {
        {"resting on top", {{0, 1.25f, 0}, unit}, 63, 0, 1, 4, 0.25f, {0, 1, 0}},
        {"shallow +x wins", {{1.375f, 1.25f, 0}, unit}, 63, 0, 1, 1, 0.125f, {1, 0, 0}},
        {"step up", {{1.375f, 1.25f, 0}, unit}, 63, 1, 1, 4, 0.25f, {0, 1, 0}},
        {"only -x enabled", {{1.375f, 1.25f, 0}, unit}, 2, 0, 1, 2, 2.875f, {-1, 0, 0}},
        {"tie goes to +y", {{1.25f, 1.25f, 0}, unit}, 63, 0, 1, 4, 0.25f, {0, 1, 0}},
        {"same box", a, 63, 0, 1, 4, 2, {0, 1, 0}},
        {"same box without +y", a, 63 & ~4, 0, 1, 2, 2, {-1, 0, 0}},
        {"below", {{0, -1.25f, 0}, unit}, 63, 0, 1, 8, 0.25f, {0, -1, 0}},
        {"behind", {{0, 0, -1.3f}, unit}, 63, 0, 1, 32, 0.2f, {0, 0, -1}},
        {"step up too high", {{1.375f, 0.25f, 0}, unit}, 63, 1, 1, 1, 0.125f, {1, 0, 0}},
        {"touching +x", {{1.5f, 0, 0}, unit}, 63, 0, 0, 0, 0, {0, 0, 0}},
        {"overlap of 0.0005", {{1.4995f, 0, 0}, unit}, 63, 0, 0, 0, 0, {0, 0, 0}},
        {"far apart", {{10, 0, 0}, unit}, 63, 0, 0, 0, 0, {0, 0, 0}},
        {"no faces enabled", {{0, 1.25f, 0}, unit}, 0, 0, 0, 0, 0, {0, 0, 0}},
        {"only unused bits", {{0, 1.25f, 0}, unit}, 64, 0, 1, 0, 0, {0, 0, 0}},
    };
    // Overlaps of 0 and of 0.0005 both count as no collision. A mask with only bit 64 reports a
    // collision with no face, depth or normal.
    for (const Case &c : cases)
    {
        BoxCollision collision = BoxVsBox(a, c.b, c.mask, c.stepUp);
        EXPECT_EQ(collision.collided, c.collided) << c.what;
        EXPECT_EQ(collision.face, c.face) << c.what;
        EXPECT_NEAR(collision.depth, c.depth, 1e-5f) << c.what;
        ExpectVec3(collision.normal, c.normal, c.what);
    }
}

TEST(Geometry3d, GetBoxCorners)
{
    // Corners go round the min-z face (x, then y), then repeat at max z. The normals run +x, -x,
    // +y, -y, +z, -z.
    BoxCorners box = GetBoxCorners(MakeBox(Vec3{1, 2, 3}, Vec3{2, 4, 6}));
    ExpectVec3(box.min, Vec3{0, 0, 0}, "min");
    ExpectVec3(box.max, Vec3{2, 4, 6}, "max");
    const Vec3 corners[8] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0},
                             {0, 0, 6}, {2, 0, 6}, {2, 4, 6}, {0, 4, 6}};
    for (int i = 0; i < 8; ++i)
        ExpectVec3(box.corners[i], corners[i], "corner");
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        ExpectVec3(box.normals[i], normals[i], "normal");
}

// [SECTION] Camera frustum

Camera LookDownMinusZ()
{
    // The camera sits at the origin looking along -z with +y up, has 90° fields of view, and uses
    // near 1 and far 10.
    return NewCamera(0, 0, 0, 0, 0, -1, 0, 1, 0, Pi / 2, Pi / 2, 1, 10);
}

TEST(Geometry3d, NewCameraForms)
{
    Camera a = NewCamera(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
    Camera b = NewCamera(Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{7, 8, 9}, Vec2{10, 11}, 12, 13);
    const f32 *fa = &a.position.x;
    const f32 *fb = &b.position.x;
    // The assert guarantees the camera is exactly thirteen packed floats, so walking it by pointer
    // covers every field in argument order.
    static_assert(sizeof(Camera) == 13 * sizeof(f32), "thirteen floats");
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ(fa[i], (f32)(i + 1));
        EXPECT_EQ(fb[i], (f32)(i + 1));
    }
}

TEST(Geometry3d, CalculateFrustum)
{
    // With 90° fields, half-extent equals distance: 1 at the near plane and 10 at the far plane.
    // Corners list near then far, each as (-right, -up), (+right, -up), (-right, +up), (+right,
    // +up).
    Frustum frustum = CalculateFrustum(LookDownMinusZ());
    ExpectVec3(frustum.right, Vec3{1, 0, 0}, "right");
    ExpectVec3(frustum.nearCenter, Vec3{0, 0, -1}, "near centre");
    ExpectVec3(frustum.farCenter, Vec3{0, 0, -10}, "far centre");
    EXPECT_NEAR(frustum.nearWidth, 2.0f, 1e-5f);
    EXPECT_NEAR(frustum.nearHeight, 2.0f, 1e-5f);
    EXPECT_NEAR(frustum.farWidth, 20.0f, 1e-4f);
    EXPECT_NEAR(frustum.farHeight, 20.0f, 1e-4f);
    const Vec3 corners[8] = {{-1, -1, -1},   {1, -1, -1},   {-1, 1, -1},   {1, 1, -1},
                             {-10, -10, -10}, {10, -10, -10}, {-10, 10, -10}, {10, 10, -10}};
    for (int i = 0; i < 8; ++i)
        ExpectVec3(frustum.corners[i], corners[i], "corner", 1e-4f);
    // The side planes lie at 45°, so their normals have components of √½.
    const f32 h = 0.70710678f;
    const Vec3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, h, -h}, {0, -h, -h}, {-h, 0, h}, {h, 0, h}};
    const char *names[6] = {"near", "far", "bottom", "top", "left", "right"};
    for (int i = 0; i < 6; ++i)
        ExpectVec3(frustum.planeNormals[i], normals[i], names[i]);
    // The bounds enclose the eight corners: x and y span -10..10 and z spans -10..-1, giving
    // centre -5.5 and depth 9.
    ExpectVec3(frustum.bounds.center, Vec3{0, 0, -5.5f}, "bounds centre", 1e-4f);
    ExpectVec3(frustum.bounds.size, Vec3{20, 20, 9}, "bounds size", 1e-4f);
}

TEST(Geometry3d, FrustumOfAnOffsetCamera)
{
    // Looking along +x from (5, 0, 0) with z up: right = x cross z = -y.
    Camera camera = NewCamera(Vec3{5, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec2{Pi / 2, Pi / 2},
                              2, 4);
    Frustum frustum = CalculateFrustum(camera);
    ExpectVec3(frustum.right, Vec3{0, -1, 0}, "right");
    // near centre (7,0,0) − 2·right − 2·up = (7,2,−2); far centre (9,0,0) + 4·right + 4·up =
    // (9,−4,4).
    ExpectVec3(frustum.corners[0], Vec3{7, 2, -2}, "near corner towards -right, -up", 1e-5f);
    ExpectVec3(frustum.corners[7], Vec3{9, -4, 4}, "far corner towards +right, +up", 1e-5f);
    ExpectVec3(frustum.bounds.center, Vec3{8, 0, 0}, "bounds centre", 1e-5f);
    ExpectVec3(frustum.bounds.size, Vec3{2, 8, 8}, "bounds size", 1e-5f);
}

TEST(Geometry3d, IsBoxInView)
{
    // The first box spans x and y 9..10 at z -2..-1, where the frustum is only 1–2 wide. It still
    // counts as in view, so overlapping the frustum's bounds is enough. A box touching z = -10
    // counts as well.
    Camera camera = LookDownMinusZ();
    struct Case
    {
        const char *what;
        Box box;
        b32 inView;
    } cases[] = {
        {"inside the bounds, outside the frustum", {{9.5f, 9.5f, -1.5f}, {1, 1, 1}}, 1},
        {"behind the camera", {{0, 0, 5}, {2, 2, 2}}, 0},
        {"touching the far plane", {{0, 0, -10.5f}, {1, 1, 1}}, 1},
        {"beyond the far plane", {{0, 0, -11}, {1, 1, 1}}, 0},
        {"in the middle", {{0, 0, -5}, {1, 1, 1}}, 1},
        {"off to the side", {{12, 0, -5}, {1, 1, 1}}, 0},
        {"enclosing the frustum", {{0, 0, 0}, {100, 100, 100}}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsBoxInView(camera, c.box), c.inView) << c.what;
}

TEST(Geometry3d, VectorHelpers)
{
    // NaN is ignored as the first argument but returned as the last.
    EXPECT_EQ(Max8(NAN, 1, 2, 3, 4, 5, 6, 7), 7.0f);
    EXPECT_TRUE(isnan(Max8(0, 1, 2, 3, 4, 5, 6, NAN)));
    EXPECT_EQ(Max8(9, 1, 2, 3, 4, 5, 6, 7), 9.0f);
    EXPECT_EQ(Min8(3, 1, 2, 1, 5, 6, 7, 8), 1.0f);
    EXPECT_EQ(Min8(3, 4, 2, 5, 5, 6, 7, -8), -8.0f);
    EXPECT_TRUE(isnan(Min8(0, 1, 2, 3, 4, 5, 6, NAN)));

    ExpectVec3(Cross(Vec3{1, 0, 0}, Vec3{0, 1, 0}), Vec3{0, 0, 1}, "x cross y");
    ExpectVec3(Cross(Vec3{0, 1, 0}, Vec3{1, 0, 0}), Vec3{0, 0, -1}, "y cross x");
    ExpectVec3(Cross(Vec3{1, 2, 3}, Vec3{4, 5, 6}), Vec3{-3, 6, -3}, "general");
    EXPECT_EQ(Length(Vec3{3, 4, 12}), 13.0f);
    ExpectVec3(Normalize(Vec3{0, 3, 4}), Vec3{0, 0.6f, 0.8f}, "normalize");
    // A zero vector normalizes to exactly zero, not NaN.
    ExpectVec3(Normalize(Vec3{0, 0, 0}), Vec3{0, 0, 0}, "zero stays zero", 0.0f);
}

}  // namespace
