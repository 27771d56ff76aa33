// gpu_resources.h: every GL object the system makes: textures, the vertex buffer, the
// off-screen frame buffer and shader programs.
//
// All of them are made during App_Initialize with the host's context current and are never
// deleted: their names live in the AppState, so a reload of the library keeps them. Making
// one leaves it bound behind the renderer's back: ForgetRenderState before drawing again.
//
//     Shader shader = LoadShader("Resources/Shaders/simple-vertex.glsl",
//                                "Resources/Shaders/simple-fragment.glsl");
//     Texture sprite = LoadTexture("Resources/Sprites/close.png", 0, 1);
//     Texture target = CreateTexture(0, 2048, 2048, 0, 1);
//     FrameBuffer frameBuffer = CreateFrameBuffer(&target);  // left bound
//
// Files come through GlobalPlatform's ReadEntireFile and go back through FreeFileMemory;
// log lines go to the host's debug output. Nothing here reports failure: a shader that does
// not compile is logged and hands back locations of -1, and an image that cannot be read or
// decoded becomes an empty 0 by 0 texture.
#pragma once

#include "foundation/types.h"
#include "foundation/vec.h"

// [SECTION] Records

struct Texture
{
    u32 id;      // GL texture name
    i32 width;   // pixels, as created
    i32 height;
};

struct VertexBuffer
{
    u32 id;      // GL buffer name
    u32 count;   // vertices in the buffer, the count drawn
};

struct FrameBuffer
{
    u32 id;          // GL frame-buffer name
    u32 depth;       // GL render buffer of the depth attachment
    Texture *color;  // the colour attachment; the caller's record, which must outlive this
};

// The GPU's vertex layout: 36 bytes, packed.
struct Vertex
{
    Vec3 position;   // inPosition
    Vec4 color;      // inColor, channels 0..1
    Vec2 texCoord;   // inTexCoord
};

static_assert(sizeof(Vertex) == 36, "Vertex size");
static_assert(offsetof(Vertex, color) == 12, "Vertex.color");
static_assert(offsetof(Vertex, texCoord) == 28, "Vertex.texCoord");

// A linked program with its vertex array and the locations of the names it is driven by,
// each named after the GLSL name it locates (-1 when the program does not declare it).
struct Shader
{
    u32 vertexShader;
    u32 fragmentShader;
    u32 program;
    u32 vertexArray;
    i32 inPosition;
    i32 inColor;
    i32 inTexCoord;
    i32 WorldMatrix;
    i32 ViewMatrix;
    i32 ProjectionMatrix;
    i32 DiffuseTexture;
    i32 AlphaTexture;
    i32 DiffuseColor;
    i32 SecondaryColor;
    i32 DoGrayscaleGradient;
    i32 UseAlphaTexture;
    i32 SourceRectangle;
    i32 TextureSize;
};

// [SECTION] Operations

// RGBA texture from rows top to bottom (pixels may be null: storage of undefined content).
// Pixelated: nearest filtering, else linear with mipmaps; repeat: repeat wrap, else clamp.
// Mipmaps are generated once, here. The texture is left bound on the active unit.
Texture CreateTexture(const void *pixels, i32 width, i32 height, b32 pixelated, b32 repeat);

// Static buffer of `count` vertices, left bound on GL_ARRAY_BUFFER.
VertexBuffer CreateVertexBuffer(const Vertex *vertices, u32 count);

// Frame buffer drawing into `color`, with a depth render buffer of the same size. Both are
// left bound; completeness is the caller's question.
FrameBuffer CreateFrameBuffer(Texture *color);

// Compiles and links the two files, logging each step; never fails (see the top).
Shader LoadShader(const char *vertexPath, const char *fragmentPath);

// Decodes a PNG into 4-channel pixels and uploads it with CreateTexture.
Texture LoadTexture(const char *path, b32 pixelated, b32 repeat);
