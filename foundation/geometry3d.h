// geometry3d.h: axis-aligned boxes, rays against boxes, boxes against boxes, and the
// camera frustum with its coarse in-view test.
//
// A Box is a centre and full edge lengths; its corners are center -/+ size / 2. A Ray's
// distances are ray parameters t: the point at t is origin + direction * t, so they count
// in multiples of the direction's length.
//
//     RayHit hit = RayVsBox(MakeBox(center, size), ray);
//     if (hit.hit) { ... hit.point, hit.face ... }
//     BoxCollision push = BoxVsBox(wall, player, 63, 1);  // player += normal * depth
//
// The frustum test compares axis-aligned bounds only, so a box outside the frustum but
// inside its bounding box counts as in view. Everything is a pure function on values in
// single precision; nothing is validated or normalised unless said.
#pragma once

#include "foundation/types.h"
#include "foundation/vec.h"

// [SECTION] Boxes and rays

struct Box
{
    Vec3 center;
    Vec3 size;  // full edge lengths
};

struct Ray
{
    Vec3 origin;
    Vec3 direction;  // any length, used unchanged
};

// Faces as bit flags; each face's outward normal points along its axis to its side.
enum BoxFace : u32
{
    BoxFacePositiveX = 1,
    BoxFaceNegativeX = 2,
    BoxFacePositiveY = 4,
    BoxFaceNegativeY = 8,
    BoxFacePositiveZ = 16,
    BoxFaceNegativeZ = 32
};

struct RayHit
{
    b32 hit;
    Box box;    // the tested box
    Ray ray;    // the tested ray
    f32 tNear;  // where the ray enters the box
    f32 tFar;   // where it leaves
    Vec3 point; // origin + direction * tNear
    i32 face;   // BoxFace flag of the entry face, or 0
};

struct BoxCollision
{
    b32 collided;
    f32 depth;    // penetration through the chosen face
    u8 face;      // BoxFace flag of the chosen face of the first box, or 0
    Vec3 normal;  // moving the second box by normal * depth takes it out
};

struct BoxCorners
{
    Vec3 min;
    Vec3 max;
    Vec3 corners[8];  // min-z face (min,min), (max,min), (max,max), (min,max); then max-z face
    Vec3 normals[6];  // +x, -x, +y, -y, +z, -z: normals[i] has the BoxFace flag 1 << i
};

// 1 for +inf, -inf and NaN; 0 for every finite value.
b32 IsInfiniteOrNan(f32 x);
// Smallest (largest) of the finite arguments; ties go to the earlier one. Returns 0 and
// writes nothing when none is finite. index may be null.
b32 MinValid3(f32 a, f32 b, f32 c, f32 *value, u8 *index);
b32 MaxValid3(f32 a, f32 b, f32 c, f32 *value, u8 *index);

Box MakeBox(Vec3 center, Vec3 size);
// Slab test. A grazing ray (tNear = tFar) misses; so does a ray starting inside the box
// more than 0.01 past the entry face. Entry and exit values stay in the record on a miss.
RayHit RayVsBox(Box box, Ray ray);
// Pushes b out of a through the shallowest enabled face of a. Boxes overlapping by 0.001
// or less on an axis do not collide. With canStepUp, +y wins whenever its depth is <= 0.5.
BoxCollision BoxVsBox(Box a, Box b, u8 faceMask, b32 canStepUp);
BoxCorners GetBoxCorners(Box box);

// [SECTION] Camera frustum

struct Camera
{
    Vec3 position;
    Vec3 direction;
    Vec3 up;
    Vec2 fieldOfView;  // full horizontal (x) and vertical (y) angles in radians
    f32 nearDistance;
    f32 farDistance;
};

struct Frustum
{
    Vec3 right;  // Cross(direction, up), not normalised
    Vec3 nearCenter;
    Vec3 farCenter;
    f32 nearWidth;
    f32 nearHeight;
    f32 farWidth;
    f32 farHeight;
    // Near rectangle then far: (-right, -up), (+right, -up), (-right, +up), (+right, +up).
    Vec3 corners[8];
    // Near, far, bottom, top, left, right. Near and far are -direction and direction.
    Vec3 planeNormals[6];
    Box bounds;  // axis-aligned box around the corners
};

Camera NewCamera(f32 positionX, f32 positionY, f32 positionZ,
                 f32 directionX, f32 directionY, f32 directionZ,
                 f32 upX, f32 upY, f32 upZ,
                 f32 fieldOfViewX, f32 fieldOfViewY,
                 f32 nearDistance, f32 farDistance);
Camera NewCamera(Vec3 position, Vec3 direction, Vec3 up, Vec2 fieldOfView,
                 f32 nearDistance, f32 farDistance);

Frustum CalculateFrustum(Camera camera);
// 1 when the box's bounds touch or overlap the frustum's bounding box.
b32 IsBoxInView(Camera camera, Box box);

// The largest (smallest) of eight; a NaN is passed over unless it is the last argument.
f32 Max8(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f, f32 g, f32 h);
f32 Min8(f32 a, f32 b, f32 c, f32 d, f32 e, f32 f, f32 g, f32 h);

Vec3 Cross(Vec3 a, Vec3 b);
f32 Length(Vec3 v);
// The zero vector stays zero (instead of becoming NaN).
Vec3 Normalize(Vec3 v);
