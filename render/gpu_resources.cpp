/*
 * Makes GL objects and hands back records of their names, leaving each object bound. CreateTexture
 * and LoadTexture upload RGBA images, LoadTexture after an stb decode. CreateVertexBuffer uploads
 * vertices, and CreateFrameBuffer pairs a caller's texture with a depth buffer of its size.
 * LoadShader reads both files and compiles each stage through CompileStage, then links and logs
 * each step through LogInfoLog. It then looks up every attribute and uniform by its GLSL name and
 * enables the found attributes on a fresh vertex array, whose pointers are set later by the
 * renderer.
 */
#include "render/gpu_resources.h"

#include <GL/glew.h>
#include <stdlib.h>

#include "console/platform.h"
#include "render/stb_impl.h"

// [SECTION] Textures, buffers, frame buffers

Texture CreateTexture(const void *pixels, i32 width, i32 height, b32 pixelated, b32 repeat)
{
    Texture texture = {};
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Four bytes per pixel, rows in the order given; null pixels only reserve storage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // A mipmapped minifying filter needs every mip level, which is why glGenerateMipmap runs
    // below. A later upload to level 0 leaves the other levels as they were.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    pixelated ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, pixelated ? GL_NEAREST : GL_LINEAR);
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glGenerateMipmap(GL_TEXTURE_2D);
    texture.width = width;
    texture.height = height;
    return texture;
}

VertexBuffer CreateVertexBuffer(const Vertex *vertices, u32 count)
{
    VertexBuffer buffer = {};
    glGenBuffers(1, &buffer.id);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
    // The size is widened before multiplying: 6 vertices of 36 bytes give 216 bytes.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)count * (GLsizeiptr)sizeof(Vertex), vertices,
                 GL_STATIC_DRAW);
    buffer.count = count;
    return buffer;
}

FrameBuffer CreateFrameBuffer(Texture *color)
{
    FrameBuffer frameBuffer = {};
    glGenFramebuffers(1, &frameBuffer.id);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer.id);
    glGenRenderbuffers(1, &frameBuffer.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, frameBuffer.depth);
    // The depth storage takes its size from the colour texture, so that texture must already have
    // been created at its final size.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, color->width, color->height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              frameBuffer.depth);
    // Level 0 of the texture is attached as the only colour output, matching the draw buffer list
    // below.
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->id, 0);
    GLenum drawBuffers[1] = {GL_COLOR_ATTACHMENT0};
    glDrawBuffers(1, drawBuffers);
    frameBuffer.color = color;
    return frameBuffer;
}

// [SECTION] Shaders

static const char *StatusWord(GLint status)
{
    // Any nonzero status reads as success.
    return status ? "Successfully" : "Unsuccessfully";
}

// Logs a shader's or a program's info log. A log the heap cannot hold is reported by its
// size and never fetched.
static void LogInfoLog(u32 object, GLint length, b32 isProgram)
{
    // GL reports the length with its terminating zero, so 0 means there is no log.
    if (length <= 0)
        return;
    char *log = (char *)malloc((size_t)length);
    if (!log)
    {
        PlatformDebugPrintf("No memory for a GL log of %d bytes", (int)length);
        return;
    }
    if (isProgram)
        glGetProgramInfoLog(object, length, 0, log);
    else
        glGetShaderInfoLog(object, length, 0, log);
    // Forces a terminator even if the driver wrote fewer bytes than it reported.
    log[length - 1] = 0;
    PlatformDebugPrintf("Log: \"%s\"", log);
    free(log);
}

static u32 CompileStage(GLenum stage, const char *path, const FileResult *file)
{
    // The host puts a zero byte after the contents; a file that could not be read is empty
    // text, which fails to compile and is logged like any other failure.
    const char *source = file->contents ? (const char *)file->contents : "";
    // The shader object is returned even when compilation fails; its status is only logged.
    u32 shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, 0);
    glCompileShader(shader);
    GLint status = 0;
    GLint length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    PlatformDebugPrintf("%s: Compiled %s : %d byte log", path, StatusWord(status), (int)length);
    LogInfoLog(shader, length, 0);
    return shader;
}

Shader LoadShader(const char *vertexPath, const char *fragmentPath)
{
    Shader shader = {};
    FileResult vertexFile = GlobalPlatform->ReadEntireFile(vertexPath);
    FileResult fragmentFile = GlobalPlatform->ReadEntireFile(fragmentPath);

    shader.vertexShader = CompileStage(GL_VERTEX_SHADER, vertexPath, &vertexFile);
    shader.fragmentShader = CompileStage(GL_FRAGMENT_SHADER, fragmentPath, &fragmentFile);
    // GL copies the source text at glShaderSource, so both files can be freed once they are
    // compiled.
    GlobalPlatform->FreeFileMemory(&vertexFile);
    GlobalPlatform->FreeFileMemory(&fragmentFile);

    shader.program = glCreateProgram();
    glAttachShader(shader.program, shader.fragmentShader);
    glAttachShader(shader.program, shader.vertexShader);
    glLinkProgram(shader.program);
    GLint status = 0;
    GLint length = 0;
    // A failed link is logged, not returned: every lookup below then yields -1.
    glGetProgramiv(shader.program, GL_LINK_STATUS, &status);
    glGetProgramiv(shader.program, GL_INFO_LOG_LENGTH, &length);
    PlatformDebugPrintf("Shader: Linked %s : %d byte log", StatusWord(status), (int)length);
    LogInfoLog(shader.program, length, 1);

    u32 program = shader.program;
    // Locations exist only after the link, so they are read here, once per program.
    shader.inPosition = glGetAttribLocation(program, "inPosition");
    shader.inColor = glGetAttribLocation(program, "inColor");
    shader.inTexCoord = glGetAttribLocation(program, "inTexCoord");
    shader.WorldMatrix = glGetUniformLocation(program, "WorldMatrix");
    shader.ViewMatrix = glGetUniformLocation(program, "ViewMatrix");
    shader.ProjectionMatrix = glGetUniformLocation(program, "ProjectionMatrix");
    shader.DiffuseTexture = glGetUniformLocation(program, "DiffuseTexture");
    shader.AlphaTexture = glGetUniformLocation(program, "AlphaTexture");
    shader.DiffuseColor = glGetUniformLocation(program, "DiffuseColor");
    shader.SecondaryColor = glGetUniformLocation(program, "SecondaryColor");
    shader.DoGrayscaleGradient = glGetUniformLocation(program, "DoGrayscaleGradient");
    shader.SourceRectangle = glGetUniformLocation(program, "SourceRectangle");
    shader.UseAlphaTexture = glGetUniformLocation(program, "UseAlphaTexture");
    shader.TextureSize = glGetUniformLocation(program, "TextureSize");

    // The array is left bound so that the enables below are recorded in it. Their pointers are set
    // by the renderer when a vertex buffer is bound.
    glGenVertexArrays(1, &shader.vertexArray);
    glBindVertexArray(shader.vertexArray);
    // A name the program lacks (-1) would only raise a GL error nobody reads.
    i32 attributes[3] = {shader.inPosition, shader.inColor, shader.inTexCoord};
    for (u32 i = 0; i < 3; i++)
        if (attributes[i] >= 0)
            glEnableVertexAttribArray((GLuint)attributes[i]);
    return shader;
}

// [SECTION] Images

Texture LoadTexture(const char *path, b32 pixelated, b32 repeat)
{
    FileResult file = GlobalPlatform->ReadEntireFile(path);
    // Both start at zero; CreateTexture receives whatever the decoder leaves in them.
    i32 width = 0;
    i32 height = 0;
    u8 *pixels = StbLoadImageRGBA(file.contents, file.size, &width, &height);
    if (!pixels)
        PlatformDebugPrintf("%s: not a readable image, using an empty texture", path);
    // A missing or broken image uploads nothing: an empty 0 by 0 texture.
    Texture texture = CreateTexture(pixels, width, height, pixelated, repeat);
    // glTexImage2D has already copied the pixels, so the decoded image can go.
    if (pixels)
        StbFreeImage(pixels);
    GlobalPlatform->FreeFileMemory(&file);
    return texture;
}
