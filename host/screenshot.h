// screenshot.h: writes the current GL frame buffer to a PNG file.
//
// ReadFramePixels copies the window's back buffer (bottom-up, as GL gives it), whatever
// frame buffer the library left bound, into a buffer the caller keeps; WriteFramePng flips
// it to top-down rows and writes RGBA PNG.
#pragma once

#include "foundation/types.h"

struct FramePixels
{
    i32 width;
    i32 height;
    u8 *pixels;  // width * height * 4, owned; freed by FreeFramePixels
    u32 capacity;
};

b32 ReadFramePixels(FramePixels *frame, i32 width, i32 height);
// On failure says why in `why` (the system's reason, such as "Permission denied").
b32 WriteFramePng(const FramePixels *frame, const char *path, char *why, u32 whySize);
void FreeFramePixels(FramePixels *frame);
