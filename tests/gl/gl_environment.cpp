// One real GL context for the whole gl tier, made before the first test; the loader's
// folder of library copies goes with the last test.
#include <gtest/gtest.h>

#include "host/host_library.h"
#include "support/gl_context.h"

namespace {

class GLEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string error;
        if (!CreateTestGLContext(&gl, 1280, 720, &error))
            FAIL() << "no OpenGL 3.2 core context (is DISPLAY set?): " << error;
    }
    void TearDown() override
    {
        DestroyTestGLContext(&gl);
        LibraryCleanup();
    }

private:
    TestGLContext gl = {};
};

const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new GLEnvironment);

}  // namespace
