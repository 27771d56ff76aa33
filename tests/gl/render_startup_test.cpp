// Start-up of the built library with the real resource files: what the renderer's steps
// build and report.
#include <gtest/gtest.h>
#include <string.h>

#include <GL/glew.h>

#include "app/app_state.h"
#include "host/host_library.h"
#include "support/fake_host.h"

namespace {

// Each test gets a freshly loaded library and a fake host with 64u << 20 = 67,108,864 bytes of
// memory, rooted at the run directory. TearDown unloads the library and frees the host.
class RenderStartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char error[512];
        // If loading fails, the error buffer holds the reason and the test stops before the host
        // is set up.
        ASSERT_TRUE(LoadAppLibrary(&library, QB_LIBRARY_PATH, error, sizeof(error))) << error;
        FakeHostInit(&host, 64u << 20);
        host.fileRoot = QB_RUN_DIR;
    }
    void TearDown() override
    {
        UnloadAppLibrary(&library);
        FakeHostFree(&host);
    }

    AppLibrary library = {};
    FakeHost host;
};

TEST_F(RenderStartUp, BuildsShadersSpritesFontAndOverlay)
{
    library.Initialize(&host.platform, &host.memory);
    std::string log = FakeHostDebugText(&host);
    // Start-up writes its failures to the debug text, so a clean start must carry none of these
    // messages.
    EXPECT_EQ(log.find("Unsuccessfully"), std::string::npos) << log;
    EXPECT_EQ(log.find("FrameBuffer incomplete!"), std::string::npos) << log;
    EXPECT_EQ(log.find("not a readable image"), std::string::npos) << log;
    for (const char *path : {"simple-vertex", "simple-fragment", "outline-vertex", "outline-fragment"})
        EXPECT_NE(log.find(std::string("Resources/Shaders/") + path + ".glsl: Compiled Successfully"),
                  std::string::npos)
            << path;
    // The bake step logs its result as a number after this prefix. atoi reads it from just past
    // the prefix, and it must be positive.
    size_t bake = log.find("STB Bake Result: ");
    ASSERT_NE(bake, std::string::npos) << log;
    EXPECT_GT(atoi(log.c_str() + bake + strlen("STB Bake Result: ")), 0);

    AppState *state = (AppState *)host.storage;
    EXPECT_EQ(state->font.pixelHeight, (f32)state->configuration.FontSize);
    EXPECT_EQ(state->font.atlas.width, 1024);
    // A first character of 32 and a count of 96 cover bytes 32 through 127.
    EXPECT_EQ(state->font.firstCharacter, 32);
    EXPECT_EQ(state->font.characterCount, 96);
    EXPECT_GT(state->font.lineHeight, 0.0f);
    EXPECT_NE(state->simpleShader.program, state->outlineShader.program);
    EXPECT_GT(state->buttonIcon3.width, 0);
    EXPECT_GT(state->scrollBarEndcap.width, 0);
    EXPECT_EQ(state->overlayTexture.width, 2048);
    EXPECT_EQ(state->overlayTexture.height, 2048);
    // The overlay framebuffer draws into the overlay texture itself, and GL must report it
    // complete once it is bound.
    EXPECT_EQ(state->overlayFrameBuffer.color, &state->overlayTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, state->overlayFrameBuffer.id);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(state->renderer.shader, nullptr) << "start-up binds no shader";
    EXPECT_EQ(state->renderer.viewport.width, (f32)host.platform.WindowWidth);
    // Every file read during start-up has been freed again by the time Initialize returns.
    EXPECT_EQ(host.filesRead, host.filesFreed);
}

TEST_F(RenderStartUp, MissingResourcesAreLoggedAndStartUpGoesOn)
{
    // With an empty root no resource can be read. Start-up must still reach its last log line,
    // report each failure and leave the sizes of what it could not build at zero.
    host.fileRoot.clear();  // nothing on disk: every resource is missing
    library.Initialize(&host.platform, &host.memory);
    std::string log = FakeHostDebugText(&host);
    EXPECT_EQ(host.debugLines.back(), "Initialization Done!") << log;
    EXPECT_NE(log.find("Resources/Shaders/simple-vertex.glsl: Compiled Unsuccessfully"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Resources/Fonts/consola.ttf: could not be read"), std::string::npos)
        << log;
    // No bake is attempted when the font file could not be read.
    EXPECT_EQ(log.find("STB Bake Result"), std::string::npos) << log;
    AppState *state = (AppState *)host.storage;
    EXPECT_EQ(state->buttonIcon3.width, 0);
    EXPECT_EQ(state->renderer.circleTexture.width, 0);
    EXPECT_EQ(state->font.lineHeight, 0.0f);
    EXPECT_EQ(log.find("FrameBuffer incomplete!"), std::string::npos) << log;
}

}  // namespace
