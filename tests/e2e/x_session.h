// x_session.h: a private X server for one e2e test, the X tools that drive it, and the
// pictures the host writes.
//
// StartXServer runs Xvfb on a display of its own (-displayfd tells which), so that the
// pointer, the keyboard focus and the clipboard belong to one test even when CTest runs
// several at once. RunTool runs xdotool or xclip against it and collects standard output;
// neither the server nor the tools get the sanitizer preload the tests carry. LoadPicture
// reads a PNG into RGBA rows, top row first.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "host_process.h"

struct XServer
{
    HostProcess process;
    std::string display;  // ":N"
};

// Starts Xvfb with one screen of width x height; false (with the server's words in
// `process.output`) when it does not come up.
bool StartXServer(XServer *server, int width, int height, double deadlineSeconds);
void StopXServer(XServer *server);

struct ToolResult
{
    int status;          // the exit status; -1 when the tool had to be killed at the deadline
    std::string output;  // standard output only
    std::string errors;  // standard error
};

// Runs /usr/bin/<tool> with `args` on `display`.
ToolResult RunTool(const std::string &display, const std::string &tool,
                   const std::vector<std::string> &args, double deadlineSeconds);

// [SECTION] Pictures

struct Rgb
{
    int r, g, b;
};

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // RGBA, top row first

    Rgb At(int x, int y) const
    {
        const unsigned char *p = &pixels[((size_t)y * (size_t)width + (size_t)x) * 4];
        return {p[0], p[1], p[2]};
    }
};

bool LoadPicture(const std::string &path, Picture *picture);

inline Rgb RgbOf(unsigned hex)
{
    return {(int)(hex >> 16 & 0xFF), (int)(hex >> 8 & 0xFF), (int)(hex & 0xFF)};
}

// Summed difference of the three channels.
inline int Distance(Rgb a, Rgb b)
{
    return abs(a.r - b.r) + abs(a.g - b.g) + abs(a.b - b.b);
}
