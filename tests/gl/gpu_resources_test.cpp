// Textures, frame buffers, shaders and images made against a real context.
#include <string.h>

#include "gl_fixture.h"
#include "render/gpu_resources.h"

namespace {

using GpuResources = GLHostTest;

// Binds the texture to the active unit's 2D target and reads one parameter; the binding stays
// changed after the call, and the value stays 0 if the query writes nothing.
GLint TextureParameter(u32 id, GLenum name)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// The same for one mipmap level, such as the width of level 1.
GLint LevelParameter(u32 id, GLint level, GLenum name)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

TEST_F(GpuResources, TextureUploadsRowsTopFirstWithItsSize)
{
    // 40 by 20 RGBA is 3200 bytes; i / 160 grows by one per 160-byte row, so each row differs from
    // its neighbours and a flipped or shifted upload would not match.
    std::vector<u8> pixels(40 * 20 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (u8)(i * 7 + i / 160);
    // No flags: smooth filtering and clamped edges, as the filter test's first case expects.
    Texture texture = CreateTexture(pixels.data(), 40, 20, 0, 0);
    EXPECT_NE(texture.id, 0u);
    EXPECT_EQ(texture.width, 40);
    EXPECT_EQ(texture.height, 20);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((u32)bound, texture.id) << "left bound on the active unit";
    // ReadTexture returns the first row first, so equality shows the rows were uploaded in the
    // given order.
    EXPECT_EQ(ReadTexture(texture.id, 40, 20), pixels);
    // One mipmap chain, made at once: level 1 is half the size.
    EXPECT_EQ(LevelParameter(texture.id, 1, GL_TEXTURE_WIDTH), 20);
    // Any error raised by the upload or the mipmap chain would still be pending here.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The GL filter and wrap values expected for one pair of the flags CreateTexture takes.
struct FilterCase
{
    b32 pixelated;
    b32 repeat;
    GLint minFilter;
    GLint magFilter;
    GLint wrap;
};

TEST_F(GpuResources, FiltersAndWrapFollowTheFlags)
{
    // pixelated chooses nearest filtering in both directions and repeat chooses GL_REPEAT on both
    // axes; the two flags act independently.
    const FilterCase cases[] = {
        {0, 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {0, 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
        {1, 0, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {1, 1, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT},
    };
    // One white RGBA pixel, enough data for each 1 by 1 upload.
    u32 white = 0xFFFFFFFF;
    for (const FilterCase &c : cases)
    {
        Texture texture = CreateTexture(&white, 1, 1, c.pixelated, c.repeat);
        SCOPED_TRACE(testing::Message() << "pixelated " << c.pixelated << " repeat " << c.repeat);
        EXPECT_EQ(TextureParameter(texture.id, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(TextureParameter(texture.id, GL_TEXTURE_MAG_FILTER), c.magFilter);
        EXPECT_EQ(TextureParameter(texture.id, GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(TextureParameter(texture.id, GL_TEXTURE_WRAP_T), c.wrap);
    }
}

TEST_F(GpuResources, OverlayFrameBufferIsCompleteWithADepthBufferOfItsSize)
{
    // A 2048 by 2048 target with no pixels and repeat on.
    Texture color = CreateTexture(0, 2048, 2048, 0, 1);
    EXPECT_EQ(color.width, 2048);
    EXPECT_EQ(color.height, 2048);
    FrameBuffer frameBuffer = CreateFrameBuffer(&color);
    // The frame buffer keeps the texture's address, so the texture must outlive it.
    EXPECT_EQ(frameBuffer.color, &color);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE)
        << "asked of the frame buffer left bound";
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((u32)bound, frameBuffer.id);

    GLint width = 0, height = 0, depthBits = 0;
    // The depth attachment is a render buffer of the colour texture's size.
    glBindRenderbuffer(GL_RENDERBUFFER, frameBuffer.depth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depthBits);
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(height, 2048);
    EXPECT_GT(depthBits, 0);

    // Drawing into it reaches the texture.
    glViewport(0, 0, 2048, 2048);
    // Cleared to opaque green, which reads back as MakePixel(0xFF00FF00): alpha in the top byte,
    // then red, green and blue.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(ReadPixel(5, 5, 2048), MakePixel(0xFF00FF00));
    // Unbound so later drawing goes to the window again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// [SECTION] Images

TEST_F(GpuResources, ThreeChannelImageGetsOpaqueAlpha)
{
    // Three by two RGB pixels, 18 bytes; the first row is pure red, green and blue.
    const u8 rgb[3 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255,
                               10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Encoded with three channels and placed in the fake host's files under a resource path.
    host.files["Resources/Sprites/test.png"] = EncodePng(rgb, 3, 2, 3);
    // The third argument asks for repeat, checked on the wrap below.
    Texture texture = LoadTexture("Resources/Sprites/test.png", 0, 1);
    ASSERT_EQ(texture.width, 3);
    ASSERT_EQ(texture.height, 2);
    std::vector<u8> bytes = ReadTexture(texture.id, 3, 2);
    // Each of the six pixels keeps its RGB bytes and gains alpha 255 in the four-byte layout.
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(bytes[i * 4 + 0], rgb[i * 3 + 0]) << "pixel " << i;
        EXPECT_EQ(bytes[i * 4 + 1], rgb[i * 3 + 1]) << "pixel " << i;
        EXPECT_EQ(bytes[i * 4 + 2], rgb[i * 3 + 2]) << "pixel " << i;
        EXPECT_EQ(bytes[i * 4 + 3], 255) << "pixel " << i;
    }
    EXPECT_EQ(TextureParameter(texture.id, GL_TEXTURE_WRAP_S), GL_REPEAT);
    // Every file buffer the loader read is handed back.
    EXPECT_EQ(host.filesRead, host.filesFreed);
}

TEST_F(GpuResources, ImagesThatCannotBeUsedBecomeEmptyTextures)
{
    // A valid one-pixel PNG, cut in half below.
    std::string png = EncodePng((const u8 *)"\x01\x02\x03\x04", 1, 1, 4);
    host.files["bad/garbage.png"] = "this is not a picture at all";
    host.files["bad/truncated.png"] = png.substr(0, png.size() / 2);
    host.files["bad/empty.png"] = "";
    const char *paths[] = {"bad/missing.png", "bad/garbage.png", "bad/truncated.png",
                           "bad/empty.png"};
    // A missing file, text that is no image, a truncated image and an empty file must each give a
    // 0 by 0 texture that still has a name to bind, plus exactly one debug line naming the path.
    for (const char *path : paths)
    {
        size_t before = host.debugLines.size();
        Texture texture = LoadTexture(path, 0, 0);
        EXPECT_EQ(texture.width, 0) << path;
        EXPECT_EQ(texture.height, 0) << path;
        EXPECT_NE(texture.id, 0u) << path << ": still a texture that can be bound";
        ASSERT_EQ(host.debugLines.size(), before + 1) << path;
        EXPECT_NE(host.debugLines.back().find(path), std::string::npos);
    }
    EXPECT_EQ(host.filesRead, host.filesFreed);
}

// [SECTION] Shaders

const char *const InterfaceNames[] = {"inPosition", "inColor", "inTexCoord", "WorldMatrix",
                                      "ViewMatrix", "ProjectionMatrix", "DiffuseTexture",
                                      "AlphaTexture", "DiffuseColor", "SecondaryColor",
                                      "DoGrayscaleGradient", "UseAlphaTexture",
                                      "SourceRectangle", "TextureSize"};

// Same order as InterfaceNames, so a failure message names the right variable.
std::vector<i32> Locations(const Shader &shader)
{
    return {shader.inPosition,     shader.inColor,          shader.inTexCoord,
            shader.WorldMatrix,    shader.ViewMatrix,       shader.ProjectionMatrix,
            shader.DiffuseTexture, shader.AlphaTexture,     shader.DiffuseColor,
            shader.SecondaryColor, shader.DoGrayscaleGradient, shader.UseAlphaTexture,
            shader.SourceRectangle, shader.TextureSize};
}

TEST_F(GpuResources, SimpleShaderBuildsWithTheWholeInterface)
{
    Shader shader = LoadShader("Resources/Shaders/simple-vertex.glsl",
                               "Resources/Shaders/simple-fragment.glsl");
    // Empty logs: the two compile lines and the link line, nothing else.
    const std::vector<std::string> expected = {
        "Resources/Shaders/simple-vertex.glsl: Compiled Successfully : 0 byte log",
        "Resources/Shaders/simple-fragment.glsl: Compiled Successfully : 0 byte log",
        "Shader: Linked Successfully : 0 byte log"};
    // The exact three lines show that no log text was printed for a clean build.
    EXPECT_EQ(host.debugLines, expected) << FakeHostDebugText(&host);
    EXPECT_EQ(FakeHostDebugText(&host).find("Unsuccessfully"), std::string::npos)
        << FakeHostDebugText(&host);
    EXPECT_TRUE(FakeHostHasDebugLine(&host, "Shader: Linked Successfully : 0 byte log"))
        << FakeHostDebugText(&host);
    GLint linked = 0;
    glGetProgramiv(shader.program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);

    // A location of -1 means the linked program has no active variable of that name.
    std::vector<i32> locations = Locations(shader);
    for (size_t i = 0; i < locations.size(); i++)
        EXPECT_GE(locations[i], 0) << InterfaceNames[i] << " is not active";
    EXPECT_EQ(shader.inPosition, glGetAttribLocation(shader.program, "inPosition"));
    EXPECT_EQ(shader.TextureSize, glGetUniformLocation(shader.program, "TextureSize"));
    EXPECT_EQ(shader.UseAlphaTexture, glGetUniformLocation(shader.program, "UseAlphaTexture"));

    // LoadShader leaves its vertex array bound with the texture-coordinate attribute enabled.
    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_EQ((u32)vertexArray, shader.vertexArray);
    GLint enabled = 0;
    glGetVertexAttribiv((GLuint)shader.inTexCoord, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_TRUE(enabled);
    // Two source files read, both released.
    EXPECT_EQ(host.filesRead, 2u);
    EXPECT_EQ(host.filesFreed, 2u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GpuResources, OutlineShaderLinks)
{
    Shader shader = LoadShader("Resources/Shaders/outline-vertex.glsl",
                               "Resources/Shaders/outline-fragment.glsl");
    EXPECT_EQ(FakeHostDebugText(&host).find("Unsuccessfully"), std::string::npos)
        << FakeHostDebugText(&host);
    // What the overlay pass sends.
    EXPECT_GE(shader.DiffuseTexture, 0);
    EXPECT_GE(shader.SecondaryColor, 0);
    EXPECT_GE(shader.TextureSize, 0);
    EXPECT_GE(shader.WorldMatrix, 0);
    EXPECT_GE(shader.inTexCoord, 0);
}

TEST_F(GpuResources, BrokenVertexShaderIsLoggedAndStillReturnsARecord)
{
    // The vertex source does not compile while the fragment source is valid, so only the vertex
    // report and the link fail.
    host.files["broken/vertex.glsl"] = "#version 150 core\nvoid main() { this is not glsl }\n";
    host.files["broken/fragment.glsl"] =
        "#version 150 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    Shader shader = LoadShader("broken/vertex.glsl", "broken/fragment.glsl");
    // At least the vertex report, its log, the fragment report and the link report, in that order.
    ASSERT_GE(host.debugLines.size(), 4u) << FakeHostDebugText(&host);
    const std::string &first = host.debugLines[0];
    EXPECT_EQ(first.rfind("broken/vertex.glsl: Compiled Unsuccessfully : ", 0), 0u) << first;
    // atoi reads the byte count right after the prefix; a real compiler log is longer than one
    // byte.
    int length = atoi(first.c_str() + strlen("broken/vertex.glsl: Compiled Unsuccessfully : "));
    EXPECT_GT(length, 1);
    // Rebuilding the whole line from that count shows nothing else follows it.
    EXPECT_EQ(first, "broken/vertex.glsl: Compiled Unsuccessfully : " + std::to_string(length) +
                         " byte log");
    // The log is printed on a line of its own, in double quotes.
    EXPECT_EQ(host.debugLines[1].rfind("Log: \"", 0), 0u) << host.debugLines[1];
    EXPECT_EQ(host.debugLines[1].back(), '"');
    EXPECT_EQ(host.debugLines[2], "broken/fragment.glsl: Compiled Successfully : 0 byte log");
    EXPECT_EQ(host.debugLines[3].rfind("Shader: Linked Unsuccessfully : ", 0), 0u)
        << host.debugLines[3];
    // A failed build still yields program and vertex array names, and every location is -1.
    EXPECT_NE(shader.program, 0u);
    EXPECT_NE(shader.vertexArray, 0u);
    for (i32 location : Locations(shader))
        EXPECT_EQ(location, -1);
}

TEST_F(GpuResources, UnreadableShaderFilesFailToCompileWithoutACrash)
{
    // Neither file exists, so both compiles and the link are reported as failing, without a crash.
    Shader shader = LoadShader("missing/vertex.glsl", "missing/fragment.glsl");
    std::string text = FakeHostDebugText(&host);
    EXPECT_EQ(host.debugLines.at(0).rfind("missing/vertex.glsl: Compiled Unsuccessfully", 0), 0u)
        << text;
    EXPECT_NE(text.find("missing/fragment.glsl: Compiled Unsuccessfully"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Shader: Linked Unsuccessfully"), std::string::npos) << text;
    EXPECT_EQ(shader.WorldMatrix, -1);
    // Reads and frees balance even when the files are missing.
    EXPECT_EQ(host.filesRead, host.filesFreed);
}

}  // namespace
