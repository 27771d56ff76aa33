// frame_bench: the console view's cost per frame against the lines the console holds.
//
// Starts the library through the fake host with the real resources in a real GL context
// (run it under a display; scripts/test shows how Xvfb is started) and prints, for 1k, 10k,
// 100k and 1M held lines of 40 to 120 bytes, following the end as a user reading a
// running log does:
//   (a) the layout work of one frame: the three LayoutView passes and UpdateScroll, in the
//       frame's order, and the GetLineHeight calls they make; then the same with one line
//       arriving through the receive path in every frame, as in a running log;
//   (b) drawing the visible lines once a frame, as the frame's line and gutter passes do:
//       each line's text (two GetLineHeight calls, the hover band and the caret) and its
//       decorations (number, banner, mark), into a 1280 by 720 frame buffer, finished
//       with glFinish so the renderer's work is counted too;
//   and the walk from the head to the first visible line
//   (which the drawing makes once) and the content height summed in single precision
//   against the same sum in double.
// Then the whole drawing pass, DrawFrame into the window with the mouse over the text and
// a selection on screen: for 1000 ordinary lines; for the same console ending in 10 MB
// received without a line feed, at the line's start and scrolled to its middle; that
// line's text drawn whole with DrawCString (one draw call per glyph, what drawing every
// glyph of it would cost each frame); and the frame's three layout passes with it. The
// table ends with the layout's cost at 1M lines against 10k. Last, one whole frame (the
// three layout passes and DrawFrame) with a 50 MB line in the console against the same
// console without it: while the line's elapsed-time banner opens, and while it is the
// last line, still being received, a full port read a frame.
// Figures only; nothing here passes or fails on time.
//
//     build/bench/frame_bench [resource root, default: the build's runnable tree]
#include <GL/glew.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "app/app_state.h"
#include "app/frame_draw.h"
#include "app/line_decorations.h"
#include "app/line_measurement.h"
#include "app/line_time_tooltip.h"
#include "app/serial_frame.h"
#include "app/view.h"
#include "foundation/time.h"
#include "render/quads.h"
#include "render/text.h"
#include "support/fake_host.h"
#include "support/gl_context.h"

extern "C" AppInitializeFunction App_Initialize;

namespace {

const int Width = 1280;
const int Height = 720;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// [SECTION] A console of many lines

// Lines of 40 to 120 bytes, one a second, with a 30-second pause after every 100th (an
// elapsed-time banner, already open as it is in a log that has been read for a while)
// and a mark on every 50th, thick on every 200th. They live in a
// linear arena of their own: the heap's first-fit walk would make a million AddLine
// calls take hours.
void FillConsole(AppState *state, MemoryArena *lineArena, u8 *memory, u32 size, u32 count)
{
    ArenaInitLinear(lineArena, memory, size);
    InitLineList(&state->lines, lineArena, "");
    LineList *lines = &state->lines;
    const char *const words[] = {"sensor", "reading", "ok", "temp", "adc", "spi", "retry",
                                 "0x3f", "idle", "tick", "rx", "tx"};
    u32 seed = 12345;
    u64 stamp = 1715256000;
    Line *line = GetLastLine(lines);
    for (u32 i = 0; i < count; i++)
    {
        char text[160];
        seed = seed * 1103515245u + 12345u;
        int target = 40 + (int)((seed >> 8) % 81);
        int length = snprintf(text, sizeof(text), "%02u:%02u:%02u [%u] ", (i / 3600) % 24,
                              (i / 60) % 60, i % 60, i);
        while (length < target)
        {
            seed = seed * 1103515245u + 12345u;
            length += snprintf(text + length, sizeof(text) - (size_t)length, "%s ",
                               words[(seed >> 12) % 12]);
        }
        if (i > 0)
            line = AddLine(lines, text, (u32)target);
        else
            LineAppendBytes(lines, line, (const u8 *)text, (u32)target);
        if (!line)
        {
            fprintf(stderr, "frame_bench: the line arena is full at %u lines\n", i);
            exit(1);
        }
        line->timestamp = stamp;
        stamp += i % 100 == 99 ? 30 : 1;
        line->bannerAnimation = i % 100 == 99 ? 1.0f : 0.0f;
        if (i % 50 == 49)
            line->flags = LineFlagMarked | (i % 200 == 199 ? LineFlagThickMark : 0);
    }
    AddLineFromCString(lines, "");  // the line being received into
}

// [SECTION] One frame's view work

void LayoutFrame(AppState *state, const AppInput *input)
{
    View *view = &state->view;
    LayoutView(input, view, 1);
    LayoutView(input, view, 0);
    UpdateScroll(view);
    LayoutView(input, view, 0);
    if (view->followEnd)
        view->scrollTarget.y = view->maxScroll.y;
}

Mat4 Identity()
{
    return MakeMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// The frame's set-up and its two line passes: text with hover band and caret, then the
// gutter with each line's decorations. Both start from the first visible line's node,
// found once.
u32 DrawVisibleLines(AppState *state, const AppInput *input, FrameBuffer *target)
{
    Renderer *renderer = &state->renderer;
    const View *view = &state->view;
    const GlobalConfiguration *config = &state->configuration;
    const Font *font = &state->font;
    const f32 S = (f32)config->LineSpacing;
    const Rect T = view->textArea;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    BindFrameBuffer(renderer, target);
    SetViewport(renderer, MakeRect(0, 0, (f32)Width, (f32)Height));
    glClearColor(0.13f, 0.13f, 0.13f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BindShader(renderer, &state->simpleShader);
    BindFont(renderer, &state->font);
    SetDoGrayscaleGradient(renderer, 0);
    SetViewMatrix(renderer, Identity());
    SetProjectionMatrix(renderer,
                        Mat4Multiply(Mat4Scale(MakeVec3(2.0f / Width, -2.0f / Height, 1.0f)),
                                     Mat4Translation(MakeVec3(-Width / 2.0f, -Height / 2.0f, 0.0f))));

    i32 first = view->firstVisibleLine > 0 ? view->firstVisibleLine : 0;
    Line *start = GetLineAt(&state->lines, first);
    const f32 startY = view->scroll.y - view->firstVisibleOffset + font->ascent;
    const f32 bottom = view->scroll.y + T.height;
    const b32 hovering = IsInsideRect(view->mouse, T, 1);

    SetViewMatrix(renderer, Mat4Translation(MakeVec3(T.x - view->scroll.x, T.y - view->scroll.y, 0)));
    Vec2 pen = MakeVec2(S, startY);
    u32 drawn = 0;
    i32 index = first;
    for (Line *line = start; line; line = (Line *)line->node.next, index++)
    {
        f32 h = GetLineHeight(line, pen, 1);
        b32 hovered = hovering && index == view->hoveredPosition.line;
        if (hovered)
            DrawRectangle(renderer, MakeRect(pen.x + view->scroll.x, pen.y - font->ascent, T.width, h),
                          config->HoverLine);
        GetLineHeight(line, pen, 0);
        if (hovered)
        {
            f32 x = pen.x + MeasureText(font, line->text, (u32)view->hoveredPosition.column).x;
            DrawRectangle(renderer, MakeRect(x, pen.y - font->ascent, 1, font->lineHeight),
                          config->Foreground);
        }
        drawn++;
        pen.y += h + S;
        if (pen.y - font->ascent >= bottom)
            break;
    }

    SetViewMatrix(renderer, Identity());
    DrawGradient(renderer, view->gutter, config->UiGray1, config->UiGray3, GradientDirectionNormal);
    SetViewMatrix(renderer, Mat4Translation(MakeVec3(view->gutter.x, view->gutter.y - view->scroll.y, 0)));
    pen = MakeVec2(0, startY);
    index = first;
    for (Line *line = start; line; line = (Line *)line->node.next, index++)
    {
        DrawLineDecorations(input, line, pen, index);
        pen.y += line->height + S;
        if (pen.y - font->ascent >= bottom)
            break;
    }
    SetViewMatrix(renderer, Identity());
    return drawn;
}

// [SECTION] The whole drawing pass

// Best of `batches` runs of `calls` calls, per call, in milliseconds, finished with glFinish.
template <typename F>
double Milliseconds(int batches, int calls, F call)
{
    double best = 1e30;
    for (int batch = 0; batch < batches; batch++)
    {
        glFinish();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; i++)
            call();
        glFinish();
        double seconds = Seconds(start) / calls;
        best = seconds < best ? seconds : best;
    }
    return best * 1e3;
}

void DrawWholeFrame(AppState *state, const AppInput *input)
{
    LayoutView(input, &state->view, 0);
    DrawFrame(state, (AppInput *)input, state->configuration.Selection1,
              state->configuration.Foreground);
}

void PrintDrawFrameFigures(AppState *state)
{
    ClearConsole();
    FindWindow(&state->windowManager, ContextMenuWindowName)->open = 0;
    AppInput input = {};
    input.mousePosition = MakeVec2(400, 200);
    std::string text(60, 'x');
    LineAppendBytes(&state->lines, GetLastLine(&state->lines), (const u8 *)text.data(),
                    (u32)text.size());
    for (int i = 1; i < 1000; i++)
        AddLine(&state->lines, text.data(), (u32)text.size());
    state->selectionStart = TextPosition{2, 5};
    state->selectionEnd = TextPosition{9, 30};
    printf("\nThe whole drawing pass (DrawFrame), %d by %d\n\n", Width, Height);
    printf("1000 lines of 60 bytes:                          %10.3f ms\n",
           Milliseconds(5, 20, [&] { DrawWholeFrame(state, &input); }));

    const u32 endless = 10u << 20;
    std::string bytes(endless, 'W');
    Line *line = AddLineFromCString(&state->lines, "");
    if (!line || !LineAppendBytes(&state->lines, line, (const u8 *)bytes.data(), endless))
    {
        fprintf(stderr, "frame_bench: no room for the 10 MB line\n");
        return;
    }
    View *view = &state->view;
    view->scroll = view->scrollTarget = MakeVec2(0, 1e30f);
    LayoutFrame(state, &input);
    printf("ending in 10 MB without a line feed, its start:  %10.3f ms\n",
           Milliseconds(3, 3, [&] { DrawWholeFrame(state, &input); }));
    view->scroll.x = view->scrollTarget.x = view->maxScroll.x / 2;
    printf("the same, scrolled to the line's middle:         %10.3f ms\n",
           Milliseconds(3, 3, [&] { DrawWholeFrame(state, &input); }));
    printf("DrawCString of the whole 10 MB line, once:       %10.3f ms\n",
           Milliseconds(1, 1, [&] {
               DrawCString(&state->renderer, line->text, MakeVec2(0, 100), 0xFFFFFFFF, 1.0f);
           }));
    printf("the frame's three layout passes with it:         %10.3f ms\n",
           Milliseconds(3, 3, [&] { LayoutFrame(state, &input); }));
}

// [SECTION] A 50 MB line against the same console without it

// One whole frame as the host's frame makes it, but for the receive step: the three
// layout passes with the ease and the follow rule, then DrawFrame into the window.
void WholeFrame(AppState *state, AppInput *input)
{
    LayoutFrame(state, input);
    DrawFrame(state, input, state->configuration.Selection1, state->configuration.Foreground);
}

// 1000 lines of 60 bytes, all stamped a minute ago, following the end; with `bytes` a line
// of that many bytes after them, and then (when `finished`) the empty line being received
// into, so the last finished line's banner opens.
Line *BuildLongLineConsole(AppState *state, u32 bytes, bool finished)
{
    ClearConsole();
    const u64 stamp = GetTimestamp(GlobalPlatform->CurrentTime) - 60;
    LineList *lines = &state->lines;
    std::string text(60, 'x');
    Line *line = GetLastLine(lines);
    LineAppendBytes(lines, line, (const u8 *)text.data(), (u32)text.size());
    line->timestamp = stamp;
    for (int i = 1; i < 1000; i++)
    {
        line = AddLine(lines, text.data(), (u32)text.size());
        line->timestamp = stamp;
    }
    Line *longLine = 0;
    if (bytes)
    {
        // Runs of "%09d|" as a device counting would send them.
        std::string run(bytes, 0);
        for (u32 i = 0; i < bytes; i += 10)
            snprintf(&run[i], 11, "%09u|", i / 10);
        run.resize(bytes);
        longLine = AddLineFromCString(lines, "");
        if (!longLine || !LineAppendBytes(lines, longLine, (const u8 *)run.data(), bytes))
        {
            fprintf(stderr, "frame_bench: no room for the %u-byte line\n", bytes);
            exit(1);
        }
        longLine->timestamp = stamp;
    }
    if (finished)
        AddLineFromCString(lines, "");
    View *view = &state->view;
    view->scroll = view->scrollTarget = MakeVec2(0, 1e30f);
    AppInput input = {};
    input.mousePosition = MakeVec2(400, 400);
    LayoutFrame(state, &input);
    return longLine;
}

// The line before the empty last one, with its banner half open: the frames that follow
// open it further, so each of them measures it again.
Line *OpeningLine(AppState *state)
{
    Line *line = (Line *)GetLastLine(&state->lines)->node.prev;
    line->bannerAnimation = 0.5f;
    return line;
}

// One row: the frame measured with the long line against the same without it (`measure`
// of 0 bytes), and the ratio.
template <typename Measure>
void PrintAgainst(const char *title, const char *without, u32 longBytes, Measure measure,
                  bool layoutOnly)
{
    const double base = measure(0, layoutOnly);
    const double with = measure(longBytes, layoutOnly);
    printf("%-34s %7.3f ms, %-16s %8.3f ms: %8.2f times\n", title, with, without, base,
           with / base);
}

void PrintLongLineFigures(AppState *state)
{
    const u32 longBytes = 50u << 20;
    AppInput input = {};
    input.mousePosition = MakeVec2(400, 400);  // over the text: the hover band and the caret
    printf("\nA 50 MB line, one whole frame (three layout passes and DrawFrame), %d by %d\n\n",
           Width, Height);

    // Its banner opening, against the banner opening under the last of the 1000 lines.
    // Five frames a batch, the banner set back to half open before each: it stays opening.
    // Then the three layout passes alone, the library's own work without the GL's.
    auto opening = [&](u32 bytes, bool layoutOnly) {
        BuildLongLineConsole(state, bytes, true);
        double best = 1e30;
        for (int batch = 0; batch < 3; batch++)
        {
            Line *line = OpeningLine(state);
            double ms = Milliseconds(1, 5, [&] {
                if (layoutOnly)
                    LayoutFrame(state, &input);
                else
                    WholeFrame(state, &input);
            });
            if (line->bannerAnimation >= 1.0f)
                fprintf(stderr, "frame_bench: the banner opened before the batch ended\n");
            best = ms < best ? ms : best;
        }
        return best;
    };
    PrintAgainst("its banner opening:            ", "without the line", longBytes, opening, false);
    PrintAgainst("  the layout passes alone:     ", "without the line", longBytes, opening, true);

    // The last line, still being received: one full port read (4095 bytes) arrives in every
    // frame, against the same read arriving into a short last line.
    std::string read(4095, 0);
    for (u32 i = 0; i < read.size(); i++)
        read[i] = (char)('0' + i % 10);
    auto arriving = [&](u32 bytes, bool layoutOnly) {
        BuildLongLineConsole(state, bytes ? bytes : 60, false);
        auto frame = [&] {
            ReceiveBytes(state, (const u8 *)read.data(), (u32)read.size());
            if (layoutOnly)
                LayoutFrame(state, &input);
            else
                WholeFrame(state, &input);
        };
        frame();  // the line's block grows once here
        return Milliseconds(3, 5, frame);
    };
    PrintAgainst("the last line, 4095 bytes a frame:", "short instead", longBytes, arriving, false);
    PrintAgainst("  the receive and layout alone:", "short instead", longBytes, arriving, true);
    ClearConsole();
}

}  // namespace

int main(int argc, char **argv)
{
    std::string root = argc > 1 ? argv[1] : QB_RUN_DIR;
    TestGLContext gl = {};
    std::string error;
    if (!CreateTestGLContext(&gl, Width, Height, &error))
    {
        fprintf(stderr, "frame_bench: no OpenGL 3.2 core context (is DISPLAY set?): %s\n",
                error.c_str());
        return 1;
    }

    FakeHost host;
    FakeHostInit(&host, 256u << 20);
    host.fileRoot = root;
    host.platform.WindowWidth = Width;
    host.platform.WindowHeight = Height;
    host.platform.DebugPrint = 0;
    host.platform.DebugPrintf = 0;
    App_Initialize(&host.platform, &host.memory);
    AppState *state = GlobalAppState;
    FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);
    Texture targetTexture = CreateTexture(0, Width, Height, 0, 0);
    FrameBuffer target = CreateFrameBuffer(&targetTexture);

    const u32 lineMemorySize = 256u << 20;
    u8 *lineMemory = (u8 *)malloc(lineMemorySize);
    MemoryArena lineArena = {};
    AppInput input = {};
    input.mousePosition = MakeVec2(400, 400);  // over the text area: hover band and caret

    printf("Console view per frame, following the end, %d by %d, font line height %.0f\n\n",
           Width, Height, state->font.lineHeight);
    printf("%10s  %22s  %16s  %22s  %26s  %13s  %s\n", "lines held", "layout (3 passes + ease)",
           "per line", "with a line arriving", "drawing the visible lines", "head to first",
           "content height: float vs exact");
    double layout10k = 0, live10k = 0, layout1M = 0, live1M = 0;
    const u32 counts[] = {1000, 10000, 100000, 1000000};
    for (u32 count : counts)
    {
        FillConsole(state, &lineArena, lineMemory, lineMemorySize, count);
        View *view = &state->view;
        // As End does: the target goes to the end, which the first pass then finds in view.
        view->scroll = MakeVec2(0, 0);
        view->scrollTarget = MakeVec2(0, 1e30f);
        // Until the view has glided to the end.
        for (int frame = 0; frame < 100; frame++)
            LayoutFrame(state, &input);

        // Best of five batches: the machine may be busy with other work.
        const int layoutFrames = 200;
        double layout = 1e9, drawing = 1e9, live = 1e9;
        u32 drawn = 0;
        for (int batch = 0; batch < 5; batch++)
        {
            auto start = std::chrono::steady_clock::now();
            for (int frame = 0; frame < layoutFrames; frame++)
                LayoutFrame(state, &input);
            double seconds = Seconds(start) / layoutFrames;
            layout = seconds < layout ? seconds : layout;

            // A running log: one line arrives in every frame, through the receive path.
            start = std::chrono::steady_clock::now();
            for (int frame = 0; frame < layoutFrames; frame++)
            {
                static const char arriving[] = "12:00:00 [live] sensor reading ok\n";
                ReceiveBytes(state, (const u8 *)arriving, (u32)sizeof(arriving) - 1);
                LayoutFrame(state, &input);
            }
            seconds = Seconds(start) / layoutFrames;
            live = seconds < live ? seconds : live;

            const int drawFrames = 20;
            drawn = DrawVisibleLines(state, &input, &target);
            glFinish();
            start = std::chrono::steady_clock::now();
            for (int frame = 0; frame < drawFrames; frame++)
                DrawVisibleLines(state, &input, &target);
            glFinish();
            seconds = Seconds(start) / drawFrames;
            drawing = seconds < drawing ? seconds : drawing;
        }

        // Reaching the first visible line from the head, which the drawing does once.
        auto start = std::chrono::steady_clock::now();
        volatile Line *first = GetLineAt(&state->lines, view->firstVisibleLine);
        (void)first;
        double walk = Seconds(start);

        // The content height in single precision against the same sum in double.
        double exact = 0;
        for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
            exact += (double)line->height + state->configuration.LineSpacing;

        if (!view->followEnd || view->scroll.y != view->maxScroll.y)
            printf("(not at the end: scroll %.0f of %.0f)\n", view->scroll.y, view->maxScroll.y);
        printf("%10u  %19.2f us  %13.1f ns  %19.2f us  %15.3f ms (%u lines)  %10.3f ms  %12.0f vs %.0f\n",
               count + 1, layout * 1e6, layout / (count + 1) * 1e9, live * 1e6, drawing * 1e3,
               drawn, walk * 1e3, (double)view->contentSize.y, exact);
        if (count == 10000)
        {
            layout10k = layout;
            live10k = live;
        }
        if (count == 1000000)
        {
            layout1M = layout;
            live1M = live;
        }
        fflush(stdout);
    }
    printf("\nOne frame's layout with 1M lines held against 10k: %.2f times; with a line arriving "
           "each frame: %.2f times.\n",
           layout1M / layout10k, live1M / live10k);
    PrintDrawFrameFigures(state);
    PrintLongLineFigures(state);

    free(lineMemory);
    FakeHostFree(&host);
    DestroyTestGLContext(&gl);
    return 0;
}
