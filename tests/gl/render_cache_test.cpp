// The renderer's cache of what GL holds: whole frames of a busy screen drawn with the calls
// already in place left out are, pixel for pixel, the frames drawn with every call sent,
// also across a reload with the context's state disturbed; and the frame with the cache
// sends per picture little more than its placement and its draw.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/com_menu.h"
#include "app/line_time_tooltip.h"
#include "console/status_log.h"
#include "gl_fixture.h"
#include "support/gl_calls.h"

extern "C" AppUpdateFunction App_Update;
extern "C" AppReloadedFunction App_Reloaded;

namespace {

const int Width = 1280;
const int Height = 720;
const int FrameCount = 8;
const int ReloadFrame = 5;

// The window's pixels, rows as GL keeps them.
std::vector<Pixel> WindowPicture() { return ReadWindowPixels(Width, Height); }

// Log lines in the configured colours, wider than the window, a pause of a minute (a
// banner) before every seventh and a mark on every fifth, some thick.
void FillBusyConsole(AppState *state, u64 now)
{
    const GlobalConfiguration *config = GlobalConfig;
    const Color colors[] = {config->Foreground, config->Highlight1, config->Highlight2,
                            config->Highlight3, config->Highlight4, config->Highlight5};
    const char *const words[] = {"sensor", "reading=0x3f2a", "ok", "temp:23.5C", "adc[3]",
                                 "\tspi", "retry", "WARN", "crc", "rx_bytes=4096"};
    ClearConsole();
    const u32 count = 120;
    u64 stamp = now - 2000;
    Line *line = GetLastLine(&state->lines);
    for (u32 i = 0; i < count; i++)
    {
        std::string text = "[" + std::to_string(i) + "] ";
        for (u32 w = 0; text.size() < 150 + (i * 37) % 120; w++)
            text += std::string(words[(i * 7 + w * 3) % 10]) + " ";
        if (i > 0)
            line = AddLine(&state->lines, text.data(), (u32)text.size());
        else
            LineAppendBytes(&state->lines, line, (const u8 *)text.data(), (u32)text.size());
        ASSERT_NE(line, nullptr);
        line->color = colors[i % 6];
        line->timestamp = stamp;
        stamp += i % 7 == 6 ? 60 : 1;
        if (i % 5 == 4)
            line->flags = LineFlagMarked | (i % 10 == 9 ? LineFlagThickMark : 0);
    }
    AddLineFromCString(&state->lines, "");
}

// Disturbs every piece of state the renderer keeps, as a host or a reloaded image might.
void DisturbContext()
{
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 7, 7);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
}

struct BusyRun
{
    std::vector<std::vector<Pixel>> pictures;  // one per frame
    std::vector<GLCallCounts> calls;           // one per frame
};

// Starts the system afresh, fills the busy screen and runs FrameCount frames through
// App_Update: the mouse moving over the text with Ctrl held (the line-time tooltip), the
// COM Menu open, a selection over several lines, a port open, a message, lit lights and
// banners opening; before ReloadFrame the context is disturbed and the image reloaded.
BusyRun RunBusyFrames(b32 cacheOff)
{
    BusyRun run;
    FakeHost host;
    FakeHostInit(&host, 64u << 20);
    host.fileRoot = QB_RUN_DIR;
    host.platform.WindowWidth = Width;
    host.platform.WindowHeight = Height;
    host.ports[2].exists = true;
    FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);
    App_Initialize(&host.platform, &host.memory);
    AppState *state = GlobalAppState;
    state->renderer.cache.off = cacheOff;
    FillBusyConsole(state, GetTimestamp(host.platform.CurrentTime));
    state->view.followEnd = 1;
    state->view.scroll = state->view.scrollTarget = MakeVec2(0, 1e30f);
    FindWindow(&state->windowManager, ComMenuWindowName)->open = 1;
    state->openPort.isOpen = 1;
    state->openPort.index = 2;
    PostStatusMessage("Test", StatusMessageKindSuccess, "Opened COM3 at 115200 baud");
    const i32 last = (i32)state->lines.lineCount - 1;
    state->selectionStart = TextPosition{last - 9, 14};
    state->selectionEnd = TextPosition{last - 3, 80};
    state->receiveLedBits = 0xA5;
    state->transmitLedBits = 0x3C;

    AppOutput output = {};
    for (int frame = 0; frame < FrameCount; frame++)
    {
        AppInput input = {};
        input.buttons[InputKeyCtrl] = {0, 1, {}};
        input.mousePosition = MakeVec2(200.0f + 37.0f * (f32)frame, 380.0f + 23.0f * (f32)frame);
        host.platform.SecondsSinceStart = 1.0f + 0.3f * (f32)frame;
        if (frame == ReloadFrame)
        {
            DisturbContext();
            App_Reloaded(&host.platform, &host.memory);
        }
        ResetGLCallCounts();
        App_Update(&host.platform, &host.memory, &input, &output);
        run.calls.push_back(ReadGLCallCounts());
        run.pictures.push_back(WindowPicture());
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    FreeRegexList(&state->regexList);
    FakeHostFree(&host);
    return run;
}

u64 Calls(const GLCallCounts &counts, const char *entry)
{
    auto found = counts.perEntry.find(entry);
    return found == counts.perEntry.end() ? 0 : found->second;
}

class RenderCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGLCallCounter();
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
};

TEST_F(RenderCache, BusyFramesAreThoseWithEveryCallSent)
{
    const BusyRun sent = RunBusyFrames(1);
    const BusyRun cached = RunBusyFrames(0);
    ASSERT_EQ(sent.pictures.size(), (size_t)FrameCount);
    ASSERT_EQ(cached.pictures.size(), (size_t)FrameCount);
    for (int frame = 0; frame < FrameCount; frame++)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const std::vector<Pixel> &want = sent.pictures[frame];
        const std::vector<Pixel> &got = cached.pictures[frame];
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < want.size(); i++)
            if (want[i] != got[i] && !differing++)
                first = i;
        EXPECT_EQ(differing, 0u) << "first at " << first % Width << ", "
                                 << Height - 1 - first / Width << ": " << got[first]
                                 << " against " << want[first];
        if (frame > 0)
        {
            EXPECT_TRUE(want != sent.pictures[frame - 1]) << "the frames differ from each other";
        }
        // The same pictures, the same draws.
        EXPECT_EQ(Calls(cached.calls[frame], "glDrawArrays"),
                  Calls(sent.calls[frame], "glDrawArrays"));
    }
    const GLCallCounts &lastSent = sent.calls[FrameCount - 1];
    const GLCallCounts &lastCached = cached.calls[FrameCount - 1];
    const u64 draws = Calls(lastSent, "glDrawArrays");
    EXPECT_GT(draws, 3000u) << "a busy screen";

    // Each picture moves the quad and draws; a glyph also names its cell. What else goes
    // out is the frame's set-up, the program switches, and the few textures, colours and
    // masks that change from picture to picture.
    const u64 placement =
        Calls(lastCached, "glUniformMatrix4fv") + Calls(lastCached, "glUniform4f");
    const u64 rest = lastCached.total - draws - placement;
    EXPECT_LT(rest, draws / 10) << DescribeGLCallCounts(lastCached);
    EXPECT_LE(Calls(lastCached, "glUniformMatrix4fv"), draws + 8);
    EXPECT_LT(lastCached.total, lastSent.total / 3)
        << "sent " << DescribeGLCallCounts(lastSent)
        << "\ncached " << DescribeGLCallCounts(lastCached);
    // Neither program is made current more than once per switch.
    EXPECT_LE(Calls(lastCached, "glUseProgram"), 2u);
    EXPECT_LE(Calls(lastCached, "glBindVertexArray"), 2u);
    EXPECT_EQ(Calls(lastCached, "glEnable"), 0u) << "blending stays on from the frame before";

    if (const char *path = getenv("QB_RENDER_CACHE_PNG"))
    {
        const std::vector<Pixel> &picture = cached.pictures[FrameCount - 1];
        std::vector<Pixel> rows(picture.size());
        for (int y = 0; y < Height; y++)
            memcpy(&rows[(size_t)y * Width], &picture[(size_t)(Height - 1 - y) * Width],
                   Width * sizeof(Pixel));
        std::string png = EncodePng((const u8 *)rows.data(), Width, Height, 4);
        FILE *file = fopen(path, "wb");
        ASSERT_NE(file, nullptr) << path;
        fwrite(png.data(), 1, png.size(), file);
        fclose(file);
    }
}

}  // namespace
