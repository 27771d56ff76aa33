// The frame drawn with the layout that measures only what changed, against the same frame
// laid out by the walk over every line: the window's pixels agree exactly, frame after
// frame, on a busy screen (selection, opening banners, marks, the COM Menu, the line-time
// tooltip, lines arriving and the clock going on).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/com_menu.h"
#include "app/serial_frame.h"
#include "app/view.h"
#include "foundation/time.h"
#include "gl_fixture.h"
#include "support/reference_layout.h"

namespace {

const int Width = 640;
const int Height = 360;

struct Console
{
    FakeHost host;
    AppState *state;
    LinesLayoutFunction *layout;
};

void StartConsole(Console *console, LinesLayoutFunction *layout, u64 now)
{
    FakeHostInit(&console->host, 64u << 20);
    console->host.fileRoot = QB_RUN_DIR;
    console->host.platform.WindowWidth = Width;
    console->host.platform.WindowHeight = Height;
    console->host.platform.CurrentTime = RealTimeAt(now);
    App_Initialize(&console->host.platform, &console->host.memory);
    console->state = GlobalAppState;
    console->layout = layout;
    GlobalConfiguration *config = GlobalConfig;
    config->ElapsedBannerEnabled = true;
    config->ElapsedBannerTime = 3;
    config->ThickMarkHeight = 6;

    // 300 lines, a pause of 10 seconds after every 7th, a mark on every 5th, thick on every
    // 15th, the COM Menu open.
    u64 stamp = now - 3000;
    for (u32 i = 0; i < 300; i++)
    {
        char text[96];
        snprintf(text, sizeof(text), "[info] reading %u: temp=21.%uC adc=%u\tok\n", i, i % 10, 1800 + i);
        console->host.platform.CurrentTime = RealTimeAt(stamp);
        ReceiveBytes(console->state, (const u8 *)text, (u32)strlen(text));
        stamp += i % 7 == 6 ? 10 : 1;
    }
    u32 i = 0;
    for (Line *line = (Line *)console->state->lines.list.first; line; line = (Line *)line->node.next, i++)
        if (i % 5 == 4)
            line->flags = LineFlagMarked | (i % 15 == 14 ? LineFlagThickMark : 0);
    console->host.platform.CurrentTime = RealTimeAt(now);
    Window *menu = FindWindow(&console->state->windowManager, ComMenuWindowName);
    ASSERT_TRUE(menu);
    menu->open = 1;
}

// Compiled expressions live on the C heap until the list is freed.
void StopConsole(Console *console)
{
    FakeHostBind(&console->host);
    FreeRegexList(&console->state->regexList);
    FakeHostFree(&console->host);
}

std::vector<Pixel> WindowPicture() { return ReadWindowPixels(Width, Height); }

TEST(ViewScaleFrame, PixelsMatchTheWalkOverEveryLineOnABusyScreen)
{
    const u64 start = 1715256000;
    Console reference = {}, indexed = {};
    StartConsole(&reference, ReferenceLayoutLines, start);
    StartConsole(&indexed, LayoutLines, start);

    u32 differing = 0;
    int compared = 0;
    for (int frame = 0; frame < 120; frame++)
    {
        AppInput input = {};
        // Over the text, Ctrl held for the tooltip; a drag selects some lines on the way.
        input.mousePosition = MakeVec2(100.0f + (f32)(frame % 50), 300.0f - (f32)(frame % 120) * 2.0f);
        input.buttons[InputKeyCtrl] = {0, 1, {}};
        if (frame == 20)
        {
            input.pressPosition[0] = input.mousePosition;
            input.buttons[InputMouseLeft] = {1, 1, {}};
        }
        else if (frame > 20 && frame < 40)
        {
            input.pressPosition[0] = MakeVec2(100.0f + 20.0f, 300.0f - 40.0f);
            input.buttons[InputMouseLeft] = {0, 1, {}};
        }
        else if (frame == 40)
        {
            input.buttons[InputMouseLeft] = {1, 0, {}};
        }
        if (frame % 40 == 25)
            input.wheelVertical = 2.0f;  // up, out of following, and back with End later
        if (frame % 40 == 35)
            input.buttons[InputKeyEnd] = {1, 1, {}};
        std::string bytes;
        if (frame % 9 == 0)
            bytes = "[info] tick " + std::to_string(frame) + "\n";
        const u64 now = start + (u64)frame / 12 + (frame >= 60 ? 20 : 0);

        std::vector<Pixel> pictures[2];
        int k = 0;
        for (Console *console : {&reference, &indexed})
        {
            FakeHostBind(&console->host);
            console->host.platform.CurrentTime = RealTimeAt(now);
            console->host.platform.SecondsSinceStart = frame / 60.0;
            ReceiveBytes(console->state, (const u8 *)bytes.data(), (u32)bytes.size());
            AppInput copy = input;
            AppOutput output = {};
            RunFrameSteps(&console->host.platform, &copy, &output, console->layout);
            if (frame % 10 == 9)
                pictures[k] = WindowPicture();
            k++;
        }
        if (frame % 10 != 9)
            continue;
        compared++;
        for (size_t p = 0; p < pictures[0].size(); p++)
            if (pictures[0][p] != pictures[1][p])
                differing++;
        ASSERT_EQ(differing, 0u) << "frame " << frame;
        // With QB_SCALE_PNG set the last picture compared is written there to be looked at.
        if (const char *path = getenv("QB_SCALE_PNG"))
        {
            std::vector<Pixel> rows((size_t)Width * Height);
            for (int y = 0; y < Height; y++)
                memcpy(&rows[(size_t)y * Width], &pictures[1][(size_t)(Height - 1 - y) * Width],
                       (size_t)Width * sizeof(Pixel));
            std::string png = EncodePng((const u8 *)rows.data(), Width, Height, 4);
            if (FILE *file = fopen(path, "wb"))
            {
                fwrite(png.data(), 1, png.size(), file);
                fclose(file);
            }
        }
    }
    EXPECT_EQ(compared, 12);
    // The screen was busy: banners opened and the tooltip and the selection showed.
    EXPECT_TRUE(indexed.state->selectionStart.line != indexed.state->selectionEnd.line);

    for (Console *console : {&reference, &indexed})
        StopConsole(console);
}

// Content far beyond 2^24 pixels, where single precision rounds every line's position: the
// hover band is drawn exactly on the hovered line's band, wherever the mouse is.
TEST(ViewScaleFrame, TallContentDrawsTheHoveredLineWhereTheLayoutPlacesIt)
{
    const u64 now = 1715256000;
    Console console = {};
    StartConsole(&console, LayoutLines, now);
    AppState *state = console.state;
    GlobalConfiguration *config = GlobalConfig;
    config->Background = 0xFF000000;
    config->HoverLine = 0xFF0000FF;
    config->ShowHoverCursor = false;
    config->Foreground = 0;  // the lines' text draws nothing

    // Three million lines in a linear arena of their own.
    const u32 count = 3000000;
    const u32 arenaSize = count * 80u;
    u8 *memory = (u8 *)malloc(arenaSize);
    ASSERT_TRUE(memory);
    MemoryArena lineArena = {};
    ASSERT_TRUE(FillWithShortLines(&state->lines, &lineArena, memory, arenaSize, count, now));
    Window *menu = FindWindow(&state->windowManager, ComMenuWindowName);
    menu->open = 0;

    AppInput input = {};
    input.buttons[InputKeyEnd] = {1, 1, {}};
    input.mousePosition = MakeVec2(200, 100);
    AppOutput output = {};
    View *view = &state->view;
    for (int frame = 0; frame < 200; frame++)
    {
        RunFrameSteps(&console.host.platform, &input, &output, LayoutLines);
        input.buttons[InputKeyEnd] = {};
        if (frame > 0 && view->scroll.y == view->scrollTarget.y)
            break;
    }
    ASSERT_EQ(view->scroll.y, view->scrollTarget.y);
    ASSERT_GT(view->contentSize.y, 2.0f * 16777216.0f);  // positions round to 4 pixels

    const f64 band = (f64)state->font.lineHeight + config->LineSpacing;
    const int x = (int)(view->textArea.x + view->textArea.width) - 20;
    const Pixel hover = MakePixel(config->HoverLine);
    for (f32 mouseY = 90.0f; mouseY < view->textArea.y + view->textArea.height - 20.0f; mouseY += 37.0f)
    {
        input.mousePosition = MakeVec2(200, mouseY);
        RunFrameSteps(&console.host.platform, &input, &output, LayoutLines);
        const i32 hovered = view->hoveredPosition.line;
        EXPECT_EQ(hovered, (i32)floor(((f64)view->scroll.y + mouseY - view->textArea.y) / band));
        const f64 top = view->textArea.y + band * hovered - (f64)view->scroll.y;
        std::vector<Pixel> picture = WindowPicture();
        auto at = [&](f64 row) { return picture[(size_t)(Height - 1 - (int)row) * Width + x]; };
        SCOPED_TRACE("mouse y " + std::to_string(mouseY) + ", band top " + std::to_string(top));
        EXPECT_EQ(at(top + 1), hover);
        EXPECT_EQ(at(top + state->font.lineHeight - 2), hover);
        EXPECT_NE(at(top - 2), hover);
        EXPECT_NE(at(top + state->font.lineHeight + 1), hover);
    }

    StopConsole(&console);
    free(memory);
}

}  // namespace
