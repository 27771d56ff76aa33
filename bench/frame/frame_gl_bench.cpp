// frame_gl_bench: what one whole frame costs in GL calls and time at 1920 by 1080.
//
// Starts the library through the fake host with the real resources in a real GL context
// (run it under a display; scripts/test shows how Xvfb is started, and
// LIBGL_ALWAYS_SOFTWARE=1 picks Mesa's llvmpipe) and runs App_Update, drawing included,
// on two screens:
//   - a full screen of text: lines wider than the window on every row, following the end,
//     the mouse over the text (hover band and caret);
//   - a busy screen: the same with elapsed-time banners, marks, a selection over several
//     lines, an open port, a status message, the "COM Menu" open and the line-time
//     tooltip shown.
// For each it prints the GL calls of one frame, counted exactly per entry point (see
// tests/support/gl_calls.h), and the time per frame, finished with glFinish, best of
// five batches: once with the renderer's cache off (every call sent, as without the
// cache) and once with it on. Figures only; nothing here passes or fails on time.
//
//     build/bench/frame_gl_bench [resource root, default: the build's runnable tree]
#include <GL/glew.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

#include "app/app_state.h"
#include "app/com_menu.h"
#include "app/line_time_tooltip.h"
#include "console/status_log.h"
#include "support/fake_host.h"
#include "support/gl_calls.h"
#include "support/gl_context.h"

extern "C" AppInitializeFunction App_Initialize;
extern "C" AppUpdateFunction App_Update;

namespace {

const int Width = 1920;
const int Height = 1080;

// [SECTION] The screens

// Log lines of 300 bytes, wider than the window, one a second.
void FillWithText(AppState *state, u32 count, b32 busy)
{
    ClearConsole();
    const char *const words[] = {"sensor", "reading=0x3f2a", "ok", "temp:23.5C", "adc[3]", "spi",
                                 "retry", "idle", "tick", "rx_bytes=4096", "tx", "WARN", "crc"};
    u32 seed = 12345;
    u64 stamp = 1712664000;
    Line *line = GetLastLine(&state->lines);
    for (u32 i = 0; i < count; i++)
    {
        char text[400];
        int length = snprintf(text, sizeof(text), "%02u:%02u:%02u.%03u [%6u] ", (i / 3600) % 24,
                              (i / 60) % 60, i % 60, (i * 37) % 1000, i);
        while (length < 300)
        {
            seed = seed * 1103515245u + 12345u;
            length += snprintf(text + length, sizeof(text) - (size_t)length, "%s ",
                               words[(seed >> 12) % 13]);
        }
        if (i > 0)
            line = AddLine(&state->lines, text, 300);
        else
            LineAppendBytes(&state->lines, line, (const u8 *)text, 300);
        if (!line)
        {
            fprintf(stderr, "frame_gl_bench: no room for line %u\n", i);
            return;
        }
        line->timestamp = stamp;
        // Busy: a pause of a minute before every seventh line, a mark on every fifth.
        stamp += busy && i % 7 == 6 ? 60 : 1;
        if (busy && i % 5 == 4)
            line->flags = LineFlagMarked | (i % 10 == 9 ? LineFlagThickMark : 0);
    }
    AddLineFromCString(&state->lines, "");
}

struct Screen
{
    const char *name;
    b32 busy;
};

void SetUpScreen(AppState *state, AppInput *input, const Screen &screen)
{
    GlobalConfiguration *config = &state->configuration;
    config->ElapsedBannerEnabled = screen.busy;
    FillWithText(state, 400, screen.busy);
    View *view = &state->view;
    view->followEnd = 1;
    view->scroll = view->scrollTarget = MakeVec2(0, 1e30f);

    Window *menu = FindWindow(&state->windowManager, ComMenuWindowName);
    Window *tooltip = FindWindow(&state->windowManager, ContextMenuWindowName);
    menu->open = screen.busy;
    tooltip->open = 1;
    *input = AppInput{};
    input->mousePosition = MakeVec2(300, 600);  // over the text, clear of the menu
    if (screen.busy)
    {
        input->buttons[InputKeyCtrl] = {0, 1, {}};  // held: the tooltip shows the line's time
        state->openPort.isOpen = 1;
        state->openPort.index = 2;
        PostStatusMessage("Bench", StatusMessageKindSuccess, "Opened COM3 at 115200 baud");
        i32 last = (i32)state->lines.lineCount - 1;
        state->selectionStart = TextPosition{last - 20, 14};
        state->selectionEnd = TextPosition{last - 12, 80};
    }
    else
    {
        state->openPort.isOpen = 0;
        state->selectionStart = state->selectionEnd = TextPosition{0, 0};
        state->statusMessage = StatusMessage{};
    }
}

// [SECTION] Measuring

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct FrameCost
{
    GLCallCounts calls;
    double milliseconds;
};

FrameCost MeasureFrames(FakeHost *host, AppInput *input)
{
    AppOutput output = {};
    // Until the view has glided to the end and the banners have opened.
    for (int i = 0; i < 120; i++)
        App_Update(&host->platform, &host->memory, input, &output);
    FrameCost cost = {};
    glFinish();
    ResetGLCallCounts();
    App_Update(&host->platform, &host->memory, input, &output);
    cost.calls = ReadGLCallCounts();

    double best = 1e30;
    const int frames = 10;
    for (int batch = 0; batch < 5; batch++)
    {
        glFinish();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; i++)
            App_Update(&host->platform, &host->memory, input, &output);
        glFinish();
        double seconds = Seconds(start) / frames;
        best = seconds < best ? seconds : best;
    }
    cost.milliseconds = best * 1e3;
    return cost;
}

u64 Calls(const GLCallCounts &counts, const char *entry)
{
    auto found = counts.perEntry.find(entry);
    return found == counts.perEntry.end() ? 0 : found->second;
}

void PrintCost(const char *label, const FrameCost &cost)
{
    const u64 draws = Calls(cost.calls, "glDrawArrays");
    printf("%-50s %10llu %10llu %11.2f %12.3f\n", label, (unsigned long long)cost.calls.total,
           (unsigned long long)draws, draws ? (double)cost.calls.total / (double)draws : 0.0,
           cost.milliseconds);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string root = argc > 1 ? argv[1] : QB_RUN_DIR;
    TestGLContext gl = {};
    std::string error;
    if (!CreateTestGLContext(&gl, Width, Height, &error))
    {
        fprintf(stderr, "frame_gl_bench: no OpenGL 3.2 core context (is DISPLAY set?): %s\n",
                error.c_str());
        return 1;
    }
    InstallGLCallCounter();

    FakeHost host;
    FakeHostInit(&host, 64u << 20);
    host.fileRoot = root;
    host.platform.WindowWidth = Width;
    host.platform.WindowHeight = Height;
    host.platform.DebugPrint = 0;
    host.platform.DebugPrintf = 0;
    host.ports[2].exists = true;
    FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);
    App_Initialize(&host.platform, &host.memory);
    AppState *state = GlobalAppState;

    printf("One frame (App_Update, drawing included) at %d by %d on %s\n\n", Width, Height,
           (const char *)glGetString(GL_RENDERER));
    printf("%-50s %10s %10s %11s %12s\n", "", "GL calls", "draws", "per draw", "ms per frame");
    const Screen screens[] = {{"a full screen of text", 0}, {"a busy screen", 1}};
    const char *const modes[] = {"every call sent", "calls in place left out"};
    GLCallCounts perEntry[2][2];
    for (u32 i = 0; i < 2; i++)
    {
        for (u32 cached = 0; cached < 2; cached++)
        {
            AppInput input = {};
            SetUpScreen(state, &input, screens[i]);
            state->renderer.cache.off = !cached;
            FrameCost cost = MeasureFrames(&host, &input);
            PrintCost((std::string(screens[i].name) + ", " + modes[cached]).c_str(), cost);
            perEntry[i][cached] = cost.calls;
            fflush(stdout);
        }
    }
    for (u32 i = 0; i < 2; i++)
        for (u32 cached = 0; cached < 2; cached++)
            printf("\nPer entry point, %s, %s:\n  %s\n", screens[i].name, modes[cached],
                   DescribeGLCallCounts(perEntry[i][cached]).c_str());

    FreeRegexList(&state->regexList);
    FakeHostFree(&host);
    DestroyTestGLContext(&gl);
    return 0;
}
