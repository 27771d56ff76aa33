// gl_context.h: a real OpenGL 3.2 core context for the gl and e2e tiers, made the way
// the host makes it (SDL2 window, then glewInit with glewExperimental).
#pragma once

#include <string>

struct TestGLContext
{
    void *window;   // SDL_Window
    void *context;  // SDL_GLContext
    int width;
    int height;
};

// Returns false with the reason in `error` when no display or no 3.2 core context exists.
bool CreateTestGLContext(TestGLContext *gl, int width, int height, std::string *error);
void DestroyTestGLContext(TestGLContext *gl);
