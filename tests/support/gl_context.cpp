/*
 * Makes a hidden SDL window with an OpenGL 3.2 core context for tests, and tears it down again.
 * CreateTestGLContext sets the context attributes first, then creates the window and the context,
 * then loads the entry points through GLEW. On any failure it undoes each earlier step and calls
 * SDL_Quit, leaving the record zeroed. DestroyTestGLContext deletes the context before its window
 * and resets the record, so on a record that was never filled it only quits SDL.
 */
#include "gl_context.h"

#include <GL/glew.h>
#include <SDL.h>

bool CreateTestGLContext(TestGLContext *gl, int width, int height, std::string *error)
{
    *gl = TestGLContext();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        *error = std::string("SDL_Init: ") + SDL_GetError();
        return false;
    }
    // The attributes must be set before SDL_CreateWindow, because they choose the window's pixel
    // format and the context that SDL_GL_CreateContext makes for it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window *window = SDL_CreateWindow("quillbarn-test", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
    {
        *error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return false;
    }
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    // GLEW built for GLX answers "no GLX display" under EGL with every entry point loaded.
    if (result != GLEW_OK && !glCreateShader)
    {
        *error = std::string("glewInit: ") + (const char *)glewGetErrorString(result);
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return false;
    }
    glGetError();  // glewInit may leave GL_INVALID_ENUM behind on core contexts
    gl->window = window;
    gl->context = context;
    gl->width = width;
    gl->height = height;
    return true;
}

void DestroyTestGLContext(TestGLContext *gl)
{
    if (gl->context)
        SDL_GL_DeleteContext((SDL_GLContext)gl->context);
    if (gl->window)
        SDL_DestroyWindow((SDL_Window *)gl->window);
    SDL_Quit();
    *gl = TestGLContext();
}
