#include "host/screenshot.h"

#include <GL/glew.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Debian also ships stb as a shared library; this copy stays private to the host.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

b32 ReadFramePixels(FramePixels *frame, i32 width, i32 height)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return 0;
    u32 needed = (u32)width * (u32)height * 4;
    if (needed > frame->capacity)
    {
        u8 *grown = (u8 *)realloc(frame->pixels, needed);
        if (!grown)
            return 0;
        frame->pixels = grown;
        frame->capacity = needed;
    }
    frame->width = width;
    frame->height = height;
    // The library may leave its own frame buffer bound; the picture is the window's.
    GLint readFrameBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFrameBuffer);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame->pixels);
    b32 read = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFrameBuffer);
    return read;
}

b32 WriteFramePng(const FramePixels *frame, const char *path)
{
    if (!frame->pixels || frame->width <= 0 || frame->height <= 0)
        return 0;
    // Written beside the target and renamed, so a reader never sees half a picture.
    char temporary[4096];
    if (snprintf(temporary, sizeof(temporary), "%s.part", path) >= (int)sizeof(temporary))
        return 0;
    // GL rows start at the bottom; PNG rows at the top.
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(temporary, frame->width, frame->height, 4, frame->pixels, frame->width * 4))
    {
        unlink(temporary);
        return 0;
    }
    return rename(temporary, path) == 0;
}

void FreeFramePixels(FramePixels *frame)
{
    free(frame->pixels);
    memset(frame, 0, sizeof(*frame));
}
