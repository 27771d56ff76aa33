/*
 * Implements the box, ray and frustum tests as pure functions on values passed by copy. Each test
 * turns its boxes into low and high corners (center -/+ size / 2) on entry, so nothing is cached
 * between calls. RayVsBox relies on MaxValid3 and MinValid3 to pass over the infinite slab
 * parameters that an axis-parallel ray produces, and BoxVsBox picks a push-out face from per-axis
 * penetration depths. CalculateFrustum builds eight corners from a camera and wraps them in an
 * axis-aligned box, which IsBoxInView rebuilds and overlaps with the tested box on every call.
 */
#include "foundation/geometry3d.h"

#include <math.h>

// [SECTION] Finite-value selection

b32 IsInfiniteOrNan(f32 x)
{
    return (isinf(x) || isnan(x)) ? 1 : 0;
}

b32 MinValid3(f32 a, f32 b, f32 c, f32 *value, u8 *index)
{
    b32 aValid = !IsInfiniteOrNan(a);
    b32 bValid = !IsInfiniteOrNan(b);
    b32 cValid = !IsInfiniteOrNan(c);
    if (!aValid && !bValid && !cValid)
        return 0;

    f32 chosen;
    u8 chosenIndex;
    // Each branch checks its candidate against only the finite others with <=, and a is tried
    // before b before c, which is what gives ties to the earlier argument: MinValid3(2, 2, 5)
    // picks index 0. A non-finite value is skipped because its valid flag is 0, not because a
    // comparison with it fails.
    if (aValid && (!bValid || a <= b) && (!cValid || a <= c))
    {
        chosen = a;
        chosenIndex = 0;
    }
    else if (bValid && (!aValid || b <= a) && (!cValid || b <= c))
    {
        chosen = b;
        chosenIndex = 1;
    }
    else if (cValid && (!aValid || c <= a) && (!bValid || c <= b))
    {
        chosen = c;
        chosenIndex = 2;
    }
    else
    {
        return 0;
    }
    *value = chosen;
    if (index)
        *index = chosenIndex;
    return 1;
}

b32 MaxValid3(f32 a, f32 b, f32 c, f32 *value, u8 *index)
{
    b32 aValid = !IsInfiniteOrNan(a);
    b32 bValid = !IsInfiniteOrNan(b);
    b32 cValid = !IsInfiniteOrNan(c);
    if (!aValid && !bValid && !cValid)
        return 0;

    f32 chosen;
    u8 chosenIndex;
    // Mirror of MinValid3 with >=: for MaxValid3(-inf, 3, 3) the infinity is skipped and the tie
    // between b and c goes to b, index 1.
    if (aValid && (!bValid || a >= b) && (!cValid || a >= c))
    {
        chosen = a;
        chosenIndex = 0;
    }
    else if (bValid && (!aValid || b >= a) && (!cValid || b >= c))
    {
        chosen = b;
        chosenIndex = 1;
    }
    else if (cValid && (!aValid || c >= a) && (!bValid || c >= b))
    {
        chosen = c;
        chosenIndex = 2;
    }
    else
    {
        return 0;
    }
    *value = chosen;
    if (index)
        *index = chosenIndex;
    return 1;
}

// [SECTION] Boxes and rays

Box MakeBox(Vec3 center, Vec3 size)
{
    Box box;
    box.center = center;
    box.size = size;
    return box;
}

static inline f32 Component(Vec3 v, u32 axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

RayHit RayVsBox(Box box, Ray ray)
{
    RayHit result = {};
    result.box = box;
    result.ray = ray;

    Vec3 lo = box.center - box.size / 2.0f;
    Vec3 hi = box.center + box.size / 2.0f;

    // A ray parallel to a pair of faces must start strictly between them.
    for (u32 axis = 0; axis < 3; ++axis)
    {
        f32 origin = Component(ray.origin, axis);
        // The comparisons are inclusive, so an origin lying exactly on such a face misses. This
        // also keeps (lo - origin) / 0 below from becoming 0 / 0, which would give NaN instead of
        // an infinity.
        if (Component(ray.direction, axis) == 0.0f &&
            (origin >= Component(hi, axis) || origin <= Component(lo, axis)))
        {
            return result;
        }
    }

    // Only reached with the origin strictly inside on every axis, so a zero ray counts as a hit at
    // its own origin, with no exit and no face.
    if (ray.direction.x == 0.0f && ray.direction.y == 0.0f && ray.direction.z == 0.0f)
    {
        result.hit = 1;
        result.tNear = 0.0f;
        result.tFar = INFINITY;
        result.point = ray.origin;
        result.face = 0;
        return result;
    }

    // On an axis with a zero direction the slab parameters are infinite with opposite
    // signs, and the selection below passes over them.
    static const i32 minusFaces[3] = {BoxFaceNegativeX, BoxFaceNegativeY, BoxFaceNegativeZ};
    static const i32 plusFaces[3] = {BoxFacePositiveX, BoxFacePositiveY, BoxFacePositiveZ};
    f32 entry[3];
    f32 exit[3];
    i32 entryFace[3];
    for (u32 axis = 0; axis < 3; ++axis)
    {
        f32 origin = Component(ray.origin, axis);
        f32 direction = Component(ray.direction, axis);
        // Example: box center 0, size 2 (lo -1, hi 1), origin x -5, direction x 1 gives t1 = 4 and
        // t2 = 6, so the ray enters through the -x face at 4 and leaves at 6. A negative direction
        // swaps them, and the entry face becomes +x.
        f32 t1 = (Component(lo, axis) - origin) / direction;
        f32 t2 = (Component(hi, axis) - origin) / direction;
        if (t2 >= t1)
        {
            entry[axis] = t1;
            exit[axis] = t2;
            entryFace[axis] = minusFaces[axis];
        }
        else
        {
            entry[axis] = t2;
            exit[axis] = t1;
            entryFace[axis] = plusFaces[axis];
        }
    }

    f32 tNear;
    u8 nearAxis;
    // tNear is the latest entry over the three axes and tFar the earliest exit; nearAxis names the
    // slab entered last, and so the face crossed. Each call fails only when none of its three
    // values is finite.
    if (!MaxValid3(entry[0], entry[1], entry[2], &tNear, &nearAxis))
        return result;
    f32 tFar;
    if (!MinValid3(exit[0], exit[1], exit[2], &tFar, 0))
        return result;

    result.tNear = tNear;
    result.tFar = tFar;
    result.face = entryFace[nearAxis];
    result.point = ray.origin + ray.direction * tNear;
    // Continuing the example, tNear 4 < tFar 6 gives a hit at (-1, 0, 0). The -0.01 slack lets a
    // ray starting on or just inside the entry face still hit. A miss here still returns tNear,
    // tFar, face and point filled in, unlike the early returns above.
    if (tNear < tFar && tNear >= -0.01f)
        result.hit = 1;
    return result;
}

BoxCollision BoxVsBox(Box a, Box b, u8 faceMask, b32 canStepUp)
{
    BoxCollision result = {};
    // Returns before any overlap test, so collided stays 0 even for overlapping boxes.
    if (faceMask == 0)
        return result;

    Vec3 aLo = a.center - a.size / 2.0f;
    Vec3 aHi = a.center + a.size / 2.0f;
    Vec3 bLo = b.center - b.size / 2.0f;
    Vec3 bHi = b.center + b.size / 2.0f;

    f32 minusDepth[3] = {};
    f32 plusDepth[3] = {};
    for (u32 axis = 0; axis < 3; ++axis)
    {
        // minusDepth is how far b's high end reaches past a's low face, and plusDepth how far a's
        // high face reaches past b's low end. The two always add up to sum, so the test below
        // rejects the axis whenever either depth is 0.001 or less.
        minusDepth[axis] = Component(bHi, axis) - Component(aLo, axis);
        plusDepth[axis] = Component(aHi, axis) - Component(bLo, axis);
        f32 sum = Component(a.size, axis) + Component(b.size, axis);
        if (minusDepth[axis] + 0.001f >= sum || plusDepth[axis] + 0.001f >= sum)
            return result;
    }
    // Example: a at center 0 with size 2 and b at (0, 1.8, 0) with size 2 give plusDepth y = 1 -
    // 0.8 = 0.2 and minusDepth y = 2.8 + 1 = 3.8, with both depths 2 on x and z, so they collide.
    result.collided = 1;

    // Faces in the order that breaks ties: +y, -x, +x, -z, +z, -y.
    struct Candidate
    {
        u8 face;
        f32 depth;
        Vec3 normal;
    };
    // Each face is paired with the depth that moving b along its normal removes: +y uses a's top
    // minus b's bottom, and -x uses b's high x end minus a's low x face.
    const Candidate candidates[6] = {
        {BoxFacePositiveY, plusDepth[1], MakeVec3(0, 1, 0)},
        {BoxFaceNegativeX, minusDepth[0], MakeVec3(-1, 0, 0)},
        {BoxFacePositiveX, plusDepth[0], MakeVec3(1, 0, 0)},
        {BoxFaceNegativeZ, minusDepth[2], MakeVec3(0, 0, -1)},
        {BoxFacePositiveZ, plusDepth[2], MakeVec3(0, 0, 1)},
        {BoxFaceNegativeY, minusDepth[1], MakeVec3(0, -1, 0)},
    };
    b32 takesPart[6];
    for (u32 i = 0; i < 6; ++i)
        takesPart[i] = (faceMask & candidates[i].face) && candidates[i].depth > 0.0f;

    i32 chosen = -1;
    // In the example, the +y depth of 0.2 is at most 0.5, so with canStepUp set and +y in the mask
    // it wins at once, even over a shallower side face.
    if (takesPart[0] && canStepUp && candidates[0].depth <= 0.5f)
        chosen = 0;
    // Otherwise the first candidate in tie order whose depth is no greater than that of every
    // other taking part wins. With no face taking part, collided stays 1 while depth, face and
    // normal stay zero.
    for (u32 i = 0; i < 6 && chosen < 0; ++i)
    {
        if (!takesPart[i])
            continue;
        b32 shallowest = 1;
        for (u32 j = 0; j < 6; ++j)
        {
            if (j != i && takesPart[j] && !(candidates[i].depth <= candidates[j].depth))
                shallowest = 0;
        }
        if (shallowest)
            chosen = (i32)i;
    }

    if (chosen >= 0)
    {
        result.depth = candidates[chosen].depth;
        result.face = candidates[chosen].face;
        result.normal = candidates[chosen].normal;
    }
    return result;
}

BoxCorners GetBoxCorners(Box box)
{
    BoxCorners result;
    Vec3 lo = box.center - box.size / 2.0f;
    Vec3 hi = box.center + box.size / 2.0f;
    result.min = lo;
    result.max = hi;
    result.corners[0] = MakeVec3(lo.x, lo.y, lo.z);
    result.corners[1] = MakeVec3(hi.x, lo.y, lo.z);
    result.corners[2] = MakeVec3(hi.x, hi.y, lo.z);
    result.corners[3] = MakeVec3(lo.x, hi.y, lo.z);
    result.corners[4] = MakeVec3(lo.x, lo.y, hi.z);
    result.corners[5] = MakeVec3(hi.x, lo.y, hi.z);
    result.corners[6] = MakeVec3(hi.x, hi.y, hi.z);
    result.corners[7] = MakeVec3(lo.x, hi.y, hi.z);
    result.normals[0] = MakeVec3(1, 0, 0);
    result.normals[1] = MakeVec3(-1, 0, 0);
    result.normals[2] = MakeVec3(0, 1, 0);
    result.normals[3] = MakeVec3(0, -1, 0);
    result.normals[4] = MakeVec3(0, 0, 1);
    result.normals[5] = MakeVec3(0, 0, -1);
    return result;
}

// [SECTION] Vector helpers

f32 Max8(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f, f32 g, f32 h)
{
    f32 result = h;
    const f32 rest[7] = {g, f, e, d, c, b, a};
    for (u32 i = 0; i < 7; ++i)
        result = (rest[i] > result) ? rest[i] : result;
    return result;
}

f32 Min8(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f, f32 g, f32 h)
{
    f32 result = h;
    const f32 rest[7] = {g, f, e, d, c, b, a};
    for (u32 i = 0; i < 7; ++i)
        result = (rest[i] < result) ? rest[i] : result;
    return result;
}

Vec3 Cross(Vec3 a, Vec3 b)
{
    return MakeVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

f32 Length(Vec3 v)
{
    return sqrtf((v.x * v.x + v.y * v.y) + v.z * v.z);
}

Vec3 Normalize(Vec3 v)
{
    f32 length = Length(v);
    if (length == 0.0f)
        return MakeVec3(0, 0, 0);
    return v / length;
}

// [SECTION] Camera frustum

Camera NewCamera(f32 positionX, f32 positionY, f32 positionZ,
                 f32 directionX, f32 directionY, f32 directionZ,
                 f32 upX, f32 upY, f32 upZ,
                 f32 fieldOfViewX, f32 fieldOfViewY,
                 f32 nearDistance, f32 farDistance)
{
    // Stores the arguments as given; direction and up are neither normalised nor made
    // perpendicular, and CalculateFrustum uses them exactly as they are.
    Camera camera;
    camera.position = MakeVec3(positionX, positionY, positionZ);
    camera.direction = MakeVec3(directionX, directionY, directionZ);
    camera.up = MakeVec3(upX, upY, upZ);
    camera.fieldOfView = MakeVec2(fieldOfViewX, fieldOfViewY);
    camera.nearDistance = nearDistance;
    camera.farDistance = farDistance;
    return camera;
}

Camera NewCamera(Vec3 position, Vec3 direction, Vec3 up, Vec2 fieldOfView,
                 f32 nearDistance, f32 farDistance)
{
    Camera camera;
    camera.position = position;
    camera.direction = direction;
    camera.up = up;
    camera.fieldOfView = fieldOfView;
    camera.nearDistance = nearDistance;
    camera.farDistance = farDistance;
    return camera;
}

Frustum CalculateFrustum(Camera camera)
{
    Frustum frustum;
    // right takes its length from direction and up: only when both are unit length and
    // perpendicular does it have length 1, and only then are the rectangles built below exactly
    // width by height. nearCenter and farCenter also count distances in multiples of direction's
    // length.
    frustum.right = Cross(camera.direction, camera.up);
    frustum.nearCenter = camera.position + camera.direction * camera.nearDistance;
    frustum.farCenter = camera.position + camera.direction * camera.farDistance;

    // The tangent of the half angle is the half extent per unit of distance: a horizontal field of
    // view of pi/2 gives hx = 1, so a near distance of 0.5 makes nearWidth 1.
    f32 hx = tanf(camera.fieldOfView.x / 2.0f);
    f32 hy = tanf(camera.fieldOfView.y / 2.0f);
    frustum.nearWidth = 2.0f * camera.nearDistance * hx;
    frustum.nearHeight = 2.0f * camera.nearDistance * hy;
    frustum.farWidth = 2.0f * camera.farDistance * hx;
    frustum.farHeight = 2.0f * camera.farDistance * hy;

    Vec3 right = frustum.right;
    Vec3 up = camera.up;
    const Vec3 centers[2] = {frustum.nearCenter, frustum.farCenter};
    const f32 widths[2] = {frustum.nearWidth, frustum.farWidth};
    const f32 heights[2] = {frustum.nearHeight, frustum.farHeight};
    for (u32 i = 0; i < 2; ++i)
    {
        Vec3 across = right * (widths[i] / 2.0f);
        Vec3 upward = up * (heights[i] / 2.0f);
        // In the index, 1 selects +right, 2 selects +up and 4 the far rectangle; the plane and
        // bounds code below depends on this layout.
        frustum.corners[4 * i + 0] = centers[i] - across - upward;
        frustum.corners[4 * i + 1] = centers[i] + across - upward;
        frustum.corners[4 * i + 2] = centers[i] - across + upward;
        frustum.corners[4 * i + 3] = centers[i] + across + upward;
    }

    const Vec3 *c = frustum.corners;
    frustum.planeNormals[0] = -camera.direction;
    frustum.planeNormals[1] = camera.direction;
    // Each side normal crosses a near-to-far edge with that side's own axis and is then
    // normalised, so a degenerate frustum yields a zero normal instead of NaN. The near and far
    // normals keep direction's length.
    frustum.planeNormals[2] = Normalize(Cross(c[4] - c[0], -right));
    frustum.planeNormals[3] = Normalize(Cross(c[7] - c[3], right));
    frustum.planeNormals[4] = Normalize(Cross(c[4] - c[0], -up));
    frustum.planeNormals[5] = Normalize(Cross(c[5] - c[1], up));

    // The frustum is the convex hull of these eight corners, so their per-axis minimum and maximum
    // bound all of it.
    f32 loX = Min8(c[0].x, c[1].x, c[2].x, c[3].x, c[4].x, c[5].x, c[6].x, c[7].x);
    f32 loY = Min8(c[0].y, c[1].y, c[2].y, c[3].y, c[4].y, c[5].y, c[6].y, c[7].y);
    f32 loZ = Min8(c[0].z, c[1].z, c[2].z, c[3].z, c[4].z, c[5].z, c[6].z, c[7].z);
    f32 hiX = Max8(c[0].x, c[1].x, c[2].x, c[3].x, c[4].x, c[5].x, c[6].x, c[7].x);
    f32 hiY = Max8(c[0].y, c[1].y, c[2].y, c[3].y, c[4].y, c[5].y, c[6].y, c[7].y);
    f32 hiZ = Max8(c[0].z, c[1].z, c[2].z, c[3].z, c[4].z, c[5].z, c[6].z, c[7].z);
    frustum.bounds = MakeBox(MakeVec3((loX + hiX) / 2.0f, (loY + hiY) / 2.0f, (loZ + hiZ) / 2.0f),
                             MakeVec3(hiX - loX, hiY - loY, hiZ - loZ));
    return frustum;
}

b32 IsBoxInView(Camera camera, Box box)
{
    // The frustum and both corner sets are rebuilt on each call, so testing many boxes with one
    // camera repeats this work every time.
    Frustum frustum = CalculateFrustum(camera);
    BoxCorners f = GetBoxCorners(frustum.bounds);
    BoxCorners b = GetBoxCorners(box);
    return (b.max.x >= f.min.x && b.max.y >= f.min.y && b.max.z >= f.min.z &&
            f.max.x >= b.min.x && f.max.y >= b.min.y && f.max.z >= b.min.z)
               ? 1
               : 0;
}
