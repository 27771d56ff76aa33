/*
 * Holds the renderer's current bindings and uniform values, and sends to GL only what differs from
 * what was last sent. Each Bind or Set call stores its value on the Renderer or in the program,
 * and a Send helper asks Changes whether GL must hear it. Global bindings are tracked by bits in
 * cache.known. Uniforms are tracked per program, in a small ring of slots keyed by GL program
 * name, each with its own known bits. ForgetRenderState clears every known bit so that the next
 * call of each kind sends again. ReapplyRenderState resends the current bindings and matrices, so
 * after a forget they all go out.
 */
#include "render/renderer.h"

#include <GL/glew.h>
#include <string.h>

// [SECTION] Start-up

static Mat4 Identity()
{
    return MakeMat4(1, 0, 0, 0,
                    0, 1, 0, 0,
                    0, 0, 1, 0,
                    0, 0, 0, 1);
}

void InitRenderer(PlatformServices *platform, Renderer *renderer)
{
    // Zeroing leaves the cache knowing nothing and every bound pointer null.
    memset(renderer, 0, sizeof(*renderer));

    // Two triangles; the texture coordinate equals the corner's position.
    static const f32 corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    // White vertex colours, so only the diffuse colour tints a draw.
    Vec4 white = ColorToVec4(0xFFFFFFFF);
    Vertex vertices[6];
    for (u32 i = 0; i < 6; i++)
    {
        vertices[i].position = MakeVec3(corners[i][0], corners[i][1], 0.0f);
        vertices[i].color = white;
        vertices[i].texCoord = MakeVec2(corners[i][0], corners[i][1]);
    }
    renderer->quad = CreateVertexBuffer(vertices, 6);

    renderer->gradientTexture = LoadTexture("Resources/Textures/gradient.png", 0, 0);
    renderer->circleTexture = LoadTexture("Resources/Sprites/circle.png", 0, 0);
    const u8 whitePixel[4] = {255, 255, 255, 255};
    // A single white texel that the fills draw with.
    renderer->whiteTexture = CreateTexture(whitePixel, 1, 1, 0, 1);

    // Only recorded here; GL receives it at the next SetViewport or ReapplyRenderState.
    renderer->viewport = MakeRect(0.0f, 0.0f, (f32)platform->WindowWidth,
                                  (f32)platform->WindowHeight);
    // Identity until set; a matrix goes to GL only once a shader is bound.
    renderer->world = Identity();
    renderer->view = Identity();
    renderer->projection = Identity();
}

// [SECTION] The cache

enum RenderKnown
{
    // One bit for each global binding whose last sent value the cache holds.
    RenderKnownProgram = 1u << 0,
    RenderKnownActiveUnit = 1u << 1,
    RenderKnownTexture0 = 1u << 2,
    RenderKnownTexture1 = 1u << 3,
    RenderKnownVertexArray = 1u << 4,
    RenderKnownArrayBuffer = 1u << 5,
    RenderKnownFrameBuffer = 1u << 6,
    RenderKnownViewport = 1u << 7,
    RenderKnownBlending = 1u << 8,
};

enum ProgramKnown
{
    // Uniform values belong to a program object, so each program slot keeps its own set of these
    // bits.
    ProgramKnownAttributes = 1u << 0,
    ProgramKnownWorld = 1u << 1,
    ProgramKnownView = 1u << 2,
    ProgramKnownProjection = 1u << 3,
    ProgramKnownDiffuseColor = 1u << 4,
    ProgramKnownSecondaryColor = 1u << 5,
    ProgramKnownSourceRectangle = 1u << 6,
    ProgramKnownTextureSize = 1u << 7,
    ProgramKnownDiffuseTexture = 1u << 8,
    ProgramKnownAlphaTexture = 1u << 9,
    ProgramKnownUseAlphaTexture = 1u << 10,
    ProgramKnownDoGrayscaleGradient = 1u << 11,
};

// True when `value` must be sent: the cache is off, or the value is unknown or differs from
// `kept` bit for bit. It is then kept as sent. (A value equal in number but not in bits,
// 0 and -0, goes out again: harmless.)
static b32 Changes(const RenderStateCache *cache, u32 *known, u32 bit, void *kept,
                   const void *value, size_t size)
{
    // Repeating SetDiffuseColor with the same colour finds the bit set and the bytes equal, and
    // makes no GL call.
    if (!cache->off && (*known & bit) && memcmp(kept, value, size) == 0)
        return 0;
    memcpy(kept, value, size);
    *known |= bit;
    return 1;
}

static b32 StateChanges(RenderStateCache *cache, u32 bit, void *kept, const void *value,
                        size_t size)
{
    return Changes(cache, &cache->known, bit, kept, value, size);
}

// The slot of the current program; only meaningful while a shader is current.
static ProgramState *CurrentProgram(Renderer *renderer)
{
    // cache.current is set by BindShader.
    return &renderer->cache.programs[renderer->cache.current];
}

static b32 ProgramChanges(Renderer *renderer, u32 bit, void *kept, const void *value, size_t size)
{
    return Changes(&renderer->cache, &CurrentProgram(renderer)->known, bit, kept, value, size);
}

// The program's slot, a fresh one (its values unknown) when it has none.
static u32 ProgramSlot(RenderStateCache *cache, u32 program)
{
    // Zeroed slots hold program 0, which a name from glCreateProgram does not match.
    for (u32 i = 0; i < RenderProgramSlots; i++)
        if (cache->programs[i].program == program)
            return i;
    // Slots are replaced in turn. A program coming back after losing its slot starts with nothing
    // known and sends all its values again.
    u32 slot = cache->nextSlot;
    cache->nextSlot = (slot + 1) % RenderProgramSlots;
    memset(&cache->programs[slot], 0, sizeof(cache->programs[slot]));
    cache->programs[slot].program = program;
    return slot;
}

void ForgetRenderState(Renderer *renderer)
{
    RenderStateCache *cache = &renderer->cache;
    cache->known = 0;
    for (u32 i = 0; i < RenderProgramSlots; i++)
        cache->programs[i].known = 0;
}

void EnableAlphaBlending(Renderer *renderer)
{
    RenderStateCache *cache = &renderer->cache;
    const b32 on = 1;
    // The value is always 1, so after the first call nothing is sent until the state is forgotten.
    if (StateChanges(cache, RenderKnownBlending, &cache->blending, &on, sizeof(on)))
    {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
    }
}

// [SECTION] Bindings

void BindShader(Renderer *renderer, Shader *shader)
{
    RenderStateCache *cache = &renderer->cache;
    renderer->shader = shader;
    // The slot below is looked up even when the program is unchanged, so the current slot always
    // matches the bound program.
    if (StateChanges(cache, RenderKnownProgram, &cache->program, &shader->program,
                     sizeof(shader->program)))
        glUseProgram(shader->program);
    cache->current = ProgramSlot(cache, shader->program);
}

void BindFont(Renderer *renderer, Font *font)
{
    // The font is only recorded; no GL state follows from it.
    renderer->font = font;
}

static void SendUniform1i(Renderer *renderer, u32 bit, i32 *kept, i32 location, i32 value)
{
    if (ProgramChanges(renderer, bit, kept, &value, sizeof(value)))
        glUniform1i(location, value);
}

// Binds `id` on texture unit `unit` (0 or 1), which is left active.
static void SendTextureBinding(RenderStateCache *cache, u32 unit, u32 id)
{
    const u32 activeUnit = GL_TEXTURE0 + unit;
    // The unit is made active before binding, because glBindTexture acts on the active unit.
    if (StateChanges(cache, RenderKnownActiveUnit, &cache->activeUnit, &activeUnit,
                     sizeof(activeUnit)))
        glActiveTexture(activeUnit);
    if (StateChanges(cache, unit ? RenderKnownTexture1 : RenderKnownTexture0,
                     &cache->textures[unit], &id, sizeof(id)))
        glBindTexture(GL_TEXTURE_2D, id);
}

static void SendTexture(Renderer *renderer)
{
    Texture *texture = renderer->texture;
    SendTextureBinding(&renderer->cache, 0, texture->id);
    if (renderer->shader)
    {
        ProgramState *program = CurrentProgram(renderer);
        // The diffuse sampler always reads unit 0; this is sent once for each program slot.
        SendUniform1i(renderer, ProgramKnownDiffuseTexture, &program->diffuseTexture,
                      renderer->shader->DiffuseTexture, 0);
        // In pixels, sent only when the size differs from the last texture sent to this program.
        const Vec2 size = MakeVec2((f32)texture->width, (f32)texture->height);
        if (ProgramChanges(renderer, ProgramKnownTextureSize, &program->textureSize, &size,
                           sizeof(size)))
            glUniform2f(renderer->shader->TextureSize, size.x, size.y);
    }
}

void BindTexture(Renderer *renderer, Texture *texture)
{
    renderer->texture = texture;
    SendTexture(renderer);
}

static void SendUseAlphaTexture(Renderer *renderer, i32 use)
{
    // Uses the shader without checking it; every caller checks first.
    SendUniform1i(renderer, ProgramKnownUseAlphaTexture, &CurrentProgram(renderer)->useAlphaTexture,
                  renderer->shader->UseAlphaTexture, use);
}

static void SendAlphaTexture(Renderer *renderer)
{
    // The alpha texture always uses unit 1, which stays the active unit afterwards.
    SendTextureBinding(&renderer->cache, 1, renderer->alphaTexture->id);
    if (renderer->shader)
    {
        SendUniform1i(renderer, ProgramKnownAlphaTexture, &CurrentProgram(renderer)->alphaTexture,
                      renderer->shader->AlphaTexture, 1);
        SendUseAlphaTexture(renderer, 1);
    }
}

void BindAlphaTexture(Renderer *renderer, Texture *texture)
{
    renderer->alphaTexture = texture;
    SendAlphaTexture(renderer);
}

void UnbindAlphaTexture(Renderer *renderer)
{
    // The texture stays bound on unit 1; only the shader's flag turns the mask off.
    renderer->alphaTexture = 0;
    if (renderer->shader)
        SendUseAlphaTexture(renderer, 0);
}

static void SendAttributePointer(i32 location, i32 components, u32 offset)
{
    // A name the program lacks (-1) would only raise a GL error nobody reads.
    if (location < 0)
        return;
    // A stride of 36 bytes, with position, colour and coordinates at offsets 0, 12 and 28.
    glVertexAttribPointer((GLuint)location, components, GL_FLOAT, GL_FALSE, (GLsizei)sizeof(Vertex),
                          (const void *)(uintptr_t)offset);
}

static void SendVertexBuffer(Renderer *renderer)
{
    Shader *shader = renderer->shader;
    // With no shader the buffer is only recorded; ReapplyRenderState or a later bind sends it.
    if (!shader)
        return;
    RenderStateCache *cache = &renderer->cache;
    const u32 buffer = renderer->vertexBuffer->id;
    if (StateChanges(cache, RenderKnownVertexArray, &cache->vertexArray, &shader->vertexArray,
                     sizeof(shader->vertexArray)))
        glBindVertexArray(shader->vertexArray);
    if (StateChanges(cache, RenderKnownArrayBuffer, &cache->arrayBuffer, &buffer, sizeof(buffer)))
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // The pointers belong to the vertex array and read the buffer bound when they were set.
    ProgramState *program = CurrentProgram(renderer);
    // The pointers are set again only when this program sees a new pair of vertex array and
    // buffer, so the quad drawn many times sets them once.
    const u32 source[2] = {shader->vertexArray, buffer};
    if (ProgramChanges(renderer, ProgramKnownAttributes, program->attributes, source,
                       sizeof(source)))
    {
        SendAttributePointer(shader->inPosition, 3, (u32)offsetof(Vertex, position));
        SendAttributePointer(shader->inColor, 4, (u32)offsetof(Vertex, color));
        SendAttributePointer(shader->inTexCoord, 2, (u32)offsetof(Vertex, texCoord));
    }
}

void BindVertexBuffer(Renderer *renderer, VertexBuffer *buffer)
{
    renderer->vertexBuffer = buffer;
    SendVertexBuffer(renderer);
}

static void SendFrameBuffer(Renderer *renderer)
{
    RenderStateCache *cache = &renderer->cache;
    // A null frame buffer selects GL's default, name 0.
    const u32 id = renderer->frameBuffer ? renderer->frameBuffer->id : 0;
    if (StateChanges(cache, RenderKnownFrameBuffer, &cache->frameBuffer, &id, sizeof(id)))
        glBindFramebuffer(GL_FRAMEBUFFER, id);
}

void BindFrameBuffer(Renderer *renderer, FrameBuffer *frameBuffer)
{
    renderer->frameBuffer = frameBuffer;
    SendFrameBuffer(renderer);
}

// [SECTION] Matrices and viewport

static void SendMatrix(Renderer *renderer, u32 bit, Mat4 *kept, i32 location, const Mat4 *matrix)
{
    // The whole 64-byte matrix is compared.
    if (ProgramChanges(renderer, bit, kept, matrix, sizeof(*matrix)))
        glUniformMatrix4fv(location, 1, GL_FALSE, matrix->e);
}

static void SendWorldMatrix(Renderer *renderer)
{
    SendMatrix(renderer, ProgramKnownWorld, &CurrentProgram(renderer)->world,
               renderer->shader->WorldMatrix, &renderer->world);
}

static void SendViewMatrix(Renderer *renderer)
{
    SendMatrix(renderer, ProgramKnownView, &CurrentProgram(renderer)->view,
               renderer->shader->ViewMatrix, &renderer->view);
}

static void SendProjectionMatrix(Renderer *renderer)
{
    SendMatrix(renderer, ProgramKnownProjection, &CurrentProgram(renderer)->projection,
               renderer->shader->ProjectionMatrix, &renderer->projection);
}

void SetWorldMatrix(Renderer *renderer, Mat4 matrix)
{
    renderer->world = matrix;
    if (renderer->shader)
        SendWorldMatrix(renderer);
}

void SetViewMatrix(Renderer *renderer, Mat4 matrix)
{
    renderer->view = matrix;
    if (renderer->shader)
        SendViewMatrix(renderer);
}

void SetProjectionMatrix(Renderer *renderer, Mat4 matrix)
{
    renderer->projection = matrix;
    if (renderer->shader)
        SendProjectionMatrix(renderer);
}

static void SendViewport(Renderer *renderer)
{
    RenderStateCache *cache = &renderer->cache;
    const Rect *viewport = &renderer->viewport;
    // The floats are truncated, so 800.7 becomes 800 and a change under one pixel sends nothing.
    const i32 box[4] = {(GLint)viewport->x, (GLint)viewport->y, (GLsizei)viewport->width,
                        (GLsizei)viewport->height};
    if (StateChanges(cache, RenderKnownViewport, cache->viewport, box, sizeof(box)))
        glViewport(box[0], box[1], box[2], box[3]);
}

void SetViewport(Renderer *renderer, Rect viewport)
{
    renderer->viewport = viewport;
    SendViewport(renderer);
}

void ReapplyRenderState(Renderer *renderer)
{
    // Each binding is resent only if one was made. The program and blending are not sent here;
    // they go out on the next BindShader and EnableAlphaBlending.
    if (renderer->vertexBuffer)
        SendVertexBuffer(renderer);
    if (renderer->texture)
        SendTexture(renderer);
    if (renderer->alphaTexture)
        SendAlphaTexture(renderer);
    else if (renderer->shader)
        SendUseAlphaTexture(renderer, 0);
    SendFrameBuffer(renderer);
    SendViewport(renderer);
    if (renderer->shader)
    {
        SendWorldMatrix(renderer);
        SendViewMatrix(renderer);
        SendProjectionMatrix(renderer);
    }
}

// [SECTION] Uniform values kept only by the program

static void SendVec4(Renderer *renderer, u32 bit, Vec4 *kept, i32 location, Vec4 value)
{
    if (ProgramChanges(renderer, bit, kept, &value, sizeof(value)))
        glUniform4f(location, value.x, value.y, value.z, value.w);
}

void SetDiffuseColor(Renderer *renderer, Color color)
{
    // Unlike the matrices, no copy of this value stays on the Renderer. A colour set while no
    // shader is bound is dropped, and ReapplyRenderState cannot resend it.
    if (renderer->shader)
        SendVec4(renderer, ProgramKnownDiffuseColor, &CurrentProgram(renderer)->diffuseColor,
                 renderer->shader->DiffuseColor, ColorToVec4(color));
}

void SetSecondaryColor(Renderer *renderer, Color color)
{
    if (renderer->shader)
        SendVec4(renderer, ProgramKnownSecondaryColor, &CurrentProgram(renderer)->secondaryColor,
                 renderer->shader->SecondaryColor, ColorToVec4(color));
}

void SetSourceRectangle(Renderer *renderer, Rect source)
{
    // Packed as x, y, width and height, in texture units.
    if (renderer->shader)
        SendVec4(renderer, ProgramKnownSourceRectangle, &CurrentProgram(renderer)->sourceRectangle,
                 renderer->shader->SourceRectangle,
                 MakeVec4(source.x, source.y, source.width, source.height));
}

void SetDoGrayscaleGradient(Renderer *renderer, u8 flag)
{
    // Any nonzero flag is sent as 1, so 1 and 2 count as the same value in the cache.
    if (renderer->shader)
        SendUniform1i(renderer, ProgramKnownDoGrayscaleGradient,
                      &CurrentProgram(renderer)->doGrayscaleGradient,
                      renderer->shader->DoGrayscaleGradient, flag ? 1 : 0);
}
