#include "host/screenshot.h"

#include <GL/glew.h>
#include <errno.h>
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

struct PngFile
{
    FILE *file;
    int error;  // the first errno of a failed write; 0 while all is well
};

static void WritePngBytes(void *context, void *data, int size)
{
    PngFile *png = (PngFile *)context;
    if (!png->error && fwrite(data, 1, (size_t)size, png->file) != (size_t)size)
        png->error = errno ? errno : EIO;
}

b32 WriteFramePng(const FramePixels *frame, const char *path, char *why, u32 whySize)
{
    if (!frame->pixels || frame->width <= 0 || frame->height <= 0)
    {
        snprintf(why, whySize, "no frame could be read from the window");
        return 0;
    }
    // Written beside the target and renamed, so a reader never sees half a picture; our
    // own file, so that a failure can say why (stb's own opening cannot).
    char temporary[4096];
    if (snprintf(temporary, sizeof(temporary), "%s.part", path) >= (int)sizeof(temporary))
    {
        snprintf(why, whySize, "the path is too long");
        return 0;
    }
    PngFile png = {fopen(temporary, "wb"), 0};
    if (!png.file)
    {
        snprintf(why, whySize, "%s", strerror(errno));
        return 0;
    }
    // GL rows start at the bottom; PNG rows at the top.
    stbi_flip_vertically_on_write(1);
    b32 encoded = stbi_write_png_to_func(WritePngBytes, &png, frame->width, frame->height, 4,
                                         frame->pixels, frame->width * 4) != 0;
    if (fclose(png.file) != 0 && !png.error)
        png.error = errno ? errno : EIO;
    if (encoded && !png.error && rename(temporary, path) != 0)
        png.error = errno;
    if (!encoded || png.error)
    {
        snprintf(why, whySize, "%s", png.error ? strerror(png.error) : "the PNG encoder failed");
        unlink(temporary);
        return 0;
    }
    return 1;
}

void FreeFramePixels(FramePixels *frame)
{
    free(frame->pixels);
    memset(frame, 0, sizeof(*frame));
}
