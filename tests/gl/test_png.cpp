// PNG encoding for tests, with a private copy of stb_image_write.
#include <string>

#include "gl_fixture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// Write callback for stb_image_write. It appends each chunk of encoded bytes to the std::string
// passed as context, so the whole PNG builds up in memory.
static void AppendBytes(void *context, void *data, int size)
{
    ((std::string *)context)->append((const char *)data, (size_t)size);
}

std::string EncodePng(const u8 *pixels, int width, int height, int channels)
{
    std::string file;
    // The row stride is width × channels bytes, so the pixels must be tightly packed rows, top row
    // first; for 1280 pixels of 4 channels that is 5120 bytes.
    stbi_write_png_to_func(AppendBytes, &file, width, height, channels, pixels,
                           width * channels);
    return file;
}
