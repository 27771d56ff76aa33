// renderer.h: the immediate-mode 2D renderer's state and its setters.
//
// One Renderer lives in the AppState. It mirrors the GL bindings the draw routines need and
// owns the unit quad and three textures (1 by 1 white, the gradient, the circle mask). Every
// setter stores its value and sends it to the current program at once; nothing is cached or
// batched. Every picture is the unit quad placed by WorldMatrix (quads.h, text.h).
//
//     InitRenderer(platform, &state->renderer);            // once, at start-up
//     BindShader(renderer, &state->simpleShader);          // before any uniform setter
//     SetProjectionMatrix(renderer, projection);
//     ...
//     BindShader(renderer, &state->outlineShader);         // a switch mid-frame...
//     ReapplyRenderState(renderer);                        // ...sends the bindings again
//
// Uniform values belong to a program: a value sent while one shader is current does not
// reach the other. Before the first BindShader the setters only store (and bind textures,
// frame buffers and viewports); nothing is sent to a program. Diffuse colour, secondary colour, source rectangle and the gradient switch
// are kept only in the program's uniforms, not here.
#pragma once

#include "console/host_records.h"
#include "foundation/color.h"
#include "foundation/mat.h"
#include "foundation/vec.h"
#include "render/font.h"
#include "render/gpu_resources.h"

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
};

// Zeroes the record, makes the quad and the three textures, stores the window's viewport and
// identity matrices. Sends nothing: no shader is current yet.
void InitRenderer(PlatformServices *platform, Renderer *renderer);

void BindShader(Renderer *renderer, Shader *shader);
// After a BindShader mid-frame: the vertex buffer, textures, frame buffer, viewport and
// matrices again, in that order.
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
