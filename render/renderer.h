// renderer.h: the immediate-mode 2D renderer's state and its setters.
//
// One Renderer lives in the AppState. It mirrors the GL bindings the draw routines need and
// owns the unit quad and three textures (1 by 1 white, the gradient, the circle mask). Every
// setter stores its value and puts it in place at once; nothing is batched. Every picture is
// the unit quad placed by WorldMatrix (quads.h, text.h).
//
// The renderer remembers what it last sent (RenderStateCache) and leaves out every call
// whose effect is already in place: a glyph costs its world matrix, its source rectangle
// and its draw, and little else. Whoever changes GL state behind its back (making a GPU
// resource binds it; a test's own GL calls; a second renderer on the same context) calls
// ForgetRenderState before the renderer draws again.
//
//     InitRenderer(platform, &state->renderer);            // once, at start-up
//     BindShader(renderer, &state->simpleShader);          // before any uniform setter
//     SetProjectionMatrix(renderer, projection);
//     ...
//     BindShader(renderer, &state->outlineShader);         // a switch mid-frame...
//     ReapplyRenderState(renderer);                        // ...puts the bindings in place
//
// Uniform values belong to a program: a value sent while one shader is current does not
// reach the other. Before the first BindShader the setters only store (and bind textures,
// frame buffers and viewports); nothing is sent to a program. Diffuse colour, secondary
// colour, source rectangle and the gradient switch are kept only in the program's uniforms
// (and in the cache), not here.
#pragma once

#include "console/host_records.h"
#include "foundation/color.h"
#include "foundation/mat.h"
#include "foundation/vec.h"
#include "render/font.h"
#include "render/gpu_resources.h"

// [SECTION] What GL holds

// The uniforms one program holds, as this renderer last sent them.
struct ProgramState
{
    u32 program;             // the GL program; 0: a free slot
    u32 known;               // a bit per value below that is the program's (ProgramKnown*)
    u32 attributes[2];       // the vertex array whose attribute pointers were set, and
                             // the buffer they read
    Mat4 world;
    Mat4 view;
    Mat4 projection;
    Vec4 diffuseColor;
    Vec4 secondaryColor;
    Vec4 sourceRectangle;
    Vec2 textureSize;
    i32 diffuseTexture;
    i32 alphaTexture;
    i32 useAlphaTexture;
    i32 doGrayscaleGradient;
};

// Two programs are drawn with; one not yet seen takes the slot filled longest ago.
enum
{
    RenderProgramSlots = 4
};

// The context's state as this renderer last set it. A value counts only while its bit is
// in `known` (RenderKnown*); all of it goes with ForgetRenderState.
struct RenderStateCache
{
    b32 off;                 // send every call as if nothing were known (to compare)
    u32 known;
    u32 program;             // glUseProgram
    u32 activeUnit;          // glActiveTexture
    u32 textures[2];         // bound on units 0 and 1
    u32 vertexArray;
    u32 arrayBuffer;         // GL_ARRAY_BUFFER
    u32 frameBuffer;         // GL_FRAMEBUFFER, draw and read
    i32 viewport[4];
    b32 blending;            // source-alpha blending on
    u32 current;             // slot of the current program
    u32 nextSlot;            // slot a program not yet seen takes
    ProgramState programs[RenderProgramSlots];
};

struct Renderer
{
    Rect viewport;              // last viewport set, window pixels
    Shader *shader;             // current program; null until the first BindShader
    Font *font;                 // current font for text
    Texture *texture;           // on unit 0, sampled as DiffuseTexture
    Texture *alphaTexture;      // on unit 1 as the alpha mask; null: no mask
    VertexBuffer *vertexBuffer; // feeds the three attributes
    FrameBuffer *frameBuffer;   // draw target; null: the window
    Mat4 world;
    Mat4 view;
    Mat4 projection;
    VertexBuffer quad;          // the unit quad, 6 vertices
    Texture whiteTexture;
    Texture gradientTexture;
    Texture circleTexture;
    RenderStateCache cache;     // what GL holds; see the top
};

// Zeroes the record, makes the quad and the three textures, stores the window's viewport and
// identity matrices. Sends nothing: no shader is current yet.
void InitRenderer(PlatformServices *platform, Renderer *renderer);

// Everything the cache knows becomes unknown: the next setters send again. Call it after
// any GL call made outside the renderer that may change what it binds or sends.
void ForgetRenderState(Renderer *renderer);

// Source-alpha blending (src alpha, one minus src alpha) on.
void EnableAlphaBlending(Renderer *renderer);

void BindShader(Renderer *renderer, Shader *shader);
// After a BindShader mid-frame: puts the vertex buffer, textures, frame buffer, viewport
// and matrices in place for the new program, in that order (sending what it lacks).
void ReapplyRenderState(Renderer *renderer);
void BindFont(Renderer *renderer, Font *font);
void BindTexture(Renderer *renderer, Texture *texture);
// Leaves unit 1 the active texture unit.
void BindAlphaTexture(Renderer *renderer, Texture *texture);
void UnbindAlphaTexture(Renderer *renderer);
void BindVertexBuffer(Renderer *renderer, VertexBuffer *buffer);
// Null binds the window. The viewport is not touched.
void BindFrameBuffer(Renderer *renderer, FrameBuffer *frameBuffer);
void SetWorldMatrix(Renderer *renderer, Mat4 matrix);
void SetViewMatrix(Renderer *renderer, Mat4 matrix);
void SetProjectionMatrix(Renderer *renderer, Mat4 matrix);
// Each component truncated toward zero.
void SetViewport(Renderer *renderer, Rect viewport);
void SetDiffuseColor(Renderer *renderer, Color color);
void SetSecondaryColor(Renderer *renderer, Color color);
// In normalised texture coordinates.
void SetSourceRectangle(Renderer *renderer, Rect source);
void SetDoGrayscaleGradient(Renderer *renderer, u8 flag);
