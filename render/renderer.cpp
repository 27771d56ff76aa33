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
    memset(renderer, 0, sizeof(*renderer));

    // Two triangles; the texture coordinate equals the corner's position.
    static const f32 corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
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
    renderer->whiteTexture = CreateTexture(whitePixel, 1, 1, 0, 1);

    renderer->viewport = MakeRect(0.0f, 0.0f, (f32)platform->WindowWidth,
                                  (f32)platform->WindowHeight);
    renderer->world = Identity();
    renderer->view = Identity();
    renderer->projection = Identity();
}

// [SECTION] Bindings

void BindShader(Renderer *renderer, Shader *shader)
{
    renderer->shader = shader;
    glUseProgram(shader->program);
}

void BindFont(Renderer *renderer, Font *font)
{
    renderer->font = font;
}

static void SendTexture(Renderer *renderer)
{
    Texture *texture = renderer->texture;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    if (renderer->shader)
    {
        glUniform1i(renderer->shader->DiffuseTexture, 0);
        glUniform2f(renderer->shader->TextureSize, (f32)texture->width, (f32)texture->height);
    }
}

void BindTexture(Renderer *renderer, Texture *texture)
{
    renderer->texture = texture;
    SendTexture(renderer);
}

static void SendAlphaTexture(Renderer *renderer)
{
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, renderer->alphaTexture->id);
    if (renderer->shader)
    {
        glUniform1i(renderer->shader->AlphaTexture, 1);
        glUniform1i(renderer->shader->UseAlphaTexture, 1);
    }
}

void BindAlphaTexture(Renderer *renderer, Texture *texture)
{
    renderer->alphaTexture = texture;
    SendAlphaTexture(renderer);
}

void UnbindAlphaTexture(Renderer *renderer)
{
    renderer->alphaTexture = 0;
    if (renderer->shader)
        glUniform1i(renderer->shader->UseAlphaTexture, 0);
}

static void SendAttributePointer(i32 location, i32 components, u32 offset)
{
    // A name the program lacks (-1) would only raise a GL error nobody reads.
    if (location < 0)
        return;
    glVertexAttribPointer((GLuint)location, components, GL_FLOAT, GL_FALSE, (GLsizei)sizeof(Vertex),
                          (const void *)(uintptr_t)offset);
}

static void SendVertexBuffer(Renderer *renderer)
{
    Shader *shader = renderer->shader;
    if (!shader)
        return;
    glBindVertexArray(shader->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, renderer->vertexBuffer->id);
    SendAttributePointer(shader->inPosition, 3, (u32)offsetof(Vertex, position));
    SendAttributePointer(shader->inColor, 4, (u32)offsetof(Vertex, color));
    SendAttributePointer(shader->inTexCoord, 2, (u32)offsetof(Vertex, texCoord));
}

void BindVertexBuffer(Renderer *renderer, VertexBuffer *buffer)
{
    renderer->vertexBuffer = buffer;
    SendVertexBuffer(renderer);
}

void BindFrameBuffer(Renderer *renderer, FrameBuffer *frameBuffer)
{
    renderer->frameBuffer = frameBuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer ? frameBuffer->id : 0);
}

// [SECTION] Matrices and viewport

static void SendMatrix(i32 location, const Mat4 *matrix)
{
    glUniformMatrix4fv(location, 1, GL_FALSE, matrix->e);
}

void SetWorldMatrix(Renderer *renderer, Mat4 matrix)
{
    renderer->world = matrix;
    if (renderer->shader)
        SendMatrix(renderer->shader->WorldMatrix, &renderer->world);
}

void SetViewMatrix(Renderer *renderer, Mat4 matrix)
{
    renderer->view = matrix;
    if (renderer->shader)
        SendMatrix(renderer->shader->ViewMatrix, &renderer->view);
}

void SetProjectionMatrix(Renderer *renderer, Mat4 matrix)
{
    renderer->projection = matrix;
    if (renderer->shader)
        SendMatrix(renderer->shader->ProjectionMatrix, &renderer->projection);
}

static void SendViewport(const Rect *viewport)
{
    glViewport((GLint)viewport->x, (GLint)viewport->y, (GLsizei)viewport->width,
               (GLsizei)viewport->height);
}

void SetViewport(Renderer *renderer, Rect viewport)
{
    renderer->viewport = viewport;
    SendViewport(&renderer->viewport);
}

void ReapplyRenderState(Renderer *renderer)
{
    if (renderer->vertexBuffer)
        SendVertexBuffer(renderer);
    if (renderer->texture)
        SendTexture(renderer);
    if (renderer->alphaTexture)
        SendAlphaTexture(renderer);
    else if (renderer->shader)
        glUniform1i(renderer->shader->UseAlphaTexture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->frameBuffer ? renderer->frameBuffer->id : 0);
    SendViewport(&renderer->viewport);
    if (renderer->shader)
    {
        SendMatrix(renderer->shader->WorldMatrix, &renderer->world);
        SendMatrix(renderer->shader->ViewMatrix, &renderer->view);
        SendMatrix(renderer->shader->ProjectionMatrix, &renderer->projection);
    }
}

// [SECTION] Uniform values kept only by the program

static void SendColor(i32 location, Color color)
{
    Vec4 channels = ColorToVec4(color);
    glUniform4f(location, channels.x, channels.y, channels.z, channels.w);
}

void SetDiffuseColor(Renderer *renderer, Color color)
{
    if (renderer->shader)
        SendColor(renderer->shader->DiffuseColor, color);
}

void SetSecondaryColor(Renderer *renderer, Color color)
{
    if (renderer->shader)
        SendColor(renderer->shader->SecondaryColor, color);
}

void SetSourceRectangle(Renderer *renderer, Rect source)
{
    if (renderer->shader)
        glUniform4f(renderer->shader->SourceRectangle, source.x, source.y, source.width,
                    source.height);
}

void SetDoGrayscaleGradient(Renderer *renderer, u8 flag)
{
    if (renderer->shader)
        glUniform1i(renderer->shader->DoGrayscaleGradient, flag ? 1 : 0);
}
