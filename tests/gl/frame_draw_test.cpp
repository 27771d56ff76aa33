// The frame's drawing with the real font and resources, read back from the window: the
// status message's lifetime, the selection bands and their overlay, the hover band and
// caret, the status and top bars' labels and lights, the lines' text against DrawCString,
// and frames drawn from states that bad input leaves.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/frame_draw.h"
#include "app/line_index.h"
#include "app/line_time_tooltip.h"
#include "app/serial_frame.h"
#include "app/view.h"
#include "console/selection_text.h"
#include "console/status_log.h"
#include "foundation/time.h"
#include "gl_fixture.h"

namespace {

const Color Black = 0xFF000000;
const Color SelectionColor = 0xFFFFFFFF;
const Color CaretColor = 0xFF00FF00;

// A 640 by 360 window after start-up, the tooltip closed, no message posted, every line
// invisible (colour 0) unless a test gives it one, and colours that tell the parts apart.
class Frame : public GLHostTest
{
protected:
    static const int Width = 640;
    static const int Height = 360;

    void SetUp() override
    {
        GLHostTest::SetUp();
        host.platform.WindowWidth = Width;
        host.platform.WindowHeight = Height;
        FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);
        now = GetTimestamp(host.platform.CurrentTime);
        App_Initialize(&host.platform, &host.memory);
        state = GlobalAppState;
        config = GlobalConfig;
        font = &state->font;
        menu = FindWindow(&state->windowManager, "COM Menu");
        tooltip = FindWindow(&state->windowManager, "Context Menu");
        tooltip->open = 0;
        state->statusMessage = StatusMessage{};
        config->Background = Black;
        config->Foreground = 0xFFFFFF00;
        config->HoverLine = 0xFF0000FF;
        config->ElapsedBannerEnabled = false;
        S = (f32)config->LineSpacing;
        F = font->lineHeight;
        input.mousePosition = MakeVec2(5, 5);  // over the top bar's corner: no button, no line
        LayoutView(&input, &state->view, 1);
    }

    // Replaces the console with these lines, all invisible.
    void SetLines(const std::vector<std::string> &texts)
    {
        ClearConsole();
        Line *line = GetLastLine(&state->lines);
        for (size_t i = 0; i < texts.size(); i++)
        {
            if (i > 0)
                line = AddLineFromCString(&state->lines, "");
            LineAppendBytes(&state->lines, line, (const u8 *)texts[i].data(), (u32)texts[i].size());
            line->color = 0;
        }
        LayoutView(&input, &state->view, 1);
    }

    // The frame's last layout, the window under the mouse, then the drawing.
    void Draw()
    {
        LayoutView(&input, &state->view, 0);
        Window *under = GetWindowUnderMouse(&state->windowManager, input.mousePosition);
        state->view.mouseOverWindow = under && under != tooltip;
        DrawFrame(state, &input, SelectionColor, CaretColor);
    }

    Pixel At(int x, int y)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        return ReadPixel(x, y, Height);
    }

    // The window's pixels, rows from the top.
    static std::vector<Pixel> Picture(int width = Width, int height = Height)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<Pixel> bottomUp((size_t)width * height), rows((size_t)width * height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                rows[(size_t)y * width + x] = bottomUp[(size_t)(height - 1 - y) * width + x];
        return rows;
    }

    // "" when the two pictures agree, else where they first differ.
    static std::string FirstDifference(const std::vector<Pixel> &a, const std::vector<Pixel> &b)
    {
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            if (a[i] != b[i])
                return (testing::Message() << "at " << i % Width << ", " << i / Width << ": "
                                           << a[i] << " against " << b[i])
                    .GetString();
        return a.size() == b.size() ? "" : "sizes differ";
    }

    // Pixels of `region` (window pixels) that show `color`, a saturated one, at half its
    // strength or more over the dark greys: every channel that is full in `color` above
    // 150, every empty one below 110.
    int CountShowing(Rect region, Color color)
    {
        std::vector<Pixel> picture = Picture();
        const Pixel c = MakePixel(color);
        auto shows = [](u8 channel, u8 wanted) { return wanted ? channel > 150 : channel < 110; };
        int count = 0;
        for (int y = (int)region.y; y < (int)(region.y + region.height); y++)
            for (int x = (int)region.x; x < (int)(region.x + region.width); x++)
            {
                if (x < 0 || y < 0 || x >= Width || y >= Height)
                    continue;
                const Pixel p = picture[(size_t)y * Width + x];
                count += shows(p.r, c.r) && shows(p.g, c.g) && shows(p.b, c.b);
            }
        return count;
    }

    // The rectangle of line k's text in window pixels, for a view that is not scrolled.
    Rect LineBox(i32 k)
    {
        const Rect text = state->view.textArea;
        return MakeRect(text.x, text.y + (f32)k * (F + S), text.width, F);
    }

    u64 now = 0;
    AppState *state = 0;
    GlobalConfiguration *config = 0;
    Font *font = 0;
    Window *menu = 0;
    Window *tooltip = 0;
    AppInput input = {};
    f32 S = 0;
    f32 F = 0;
};

// [SECTION] Status bar

TEST_F(Frame, StatusMessageShowsForItsTimeInItsKindsColour)
{
    config->StatusMessageTime = 3;
    config->UiLightGray1 = 0xFF00FFFF;
    config->Highlight2 = 0xFF00FF00;
    config->Highlight3 = 0xFFFF0000;
    const struct
    {
        const char *name;
        i32 kind;
        i32 age;
        Color color;  // 0: nothing drawn
    } cases[] = {
        {"age 0", 1, 0, 0xFFFFFF00},
        {"age 1", 1, 1, 0xFFFFFF00},
        {"age 2", 1, 2, 0xFFFFFF00},
        {"gone at age 3", 1, 3, 0},
        {"posted in the future", 1, -1, 0},
        {"information", 0, 0, 0xFF00FFFF},
        {"success", 2, 1, 0xFF00FF00},
        {"failure", 3, 2, 0xFFFF0000},
        {"kind 7 as normal", 7, 0, 0xFFFFFF00},
    };
    const Color all[] = {0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00, 0xFFFF0000};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 10);
        PostStatusMessage("Test", c.kind, "HHHH");
        FakeHostSetTime(&host, 2024, 4, 9, 12, 0, (u16)(10 + c.age));
        Draw();
        const Rect bar = state->view.statusBar;
        const Rect text = MakeRect(5, bar.y, MeasureCString(font, "HHHH").x, bar.height);
        for (Color color : all)
            EXPECT_EQ(CountShowing(text, color) > 10, color == c.color) << std::hex << color;
    }

    // Never posted: the time stamp is 0, whatever the clock says.
    state->statusMessage = StatusMessage{};
    strcpy(state->statusMessage.text, "HHHH");
    Draw();
    const Rect bar = state->view.statusBar;
    EXPECT_EQ(CountShowing(MakeRect(5, bar.y, 60, bar.height), 0xFFFFFF00), 0);
}

TEST_F(Frame, PortNameOnlyWhileAPortIsOpenAndTheSwitchIsOn)
{
    const struct
    {
        bool open;
        bool shown;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "open " << c.open << ", ShowComNameInStatusBar " << c.shown);
        state->openPort.isOpen = c.open;
        state->openPort.index = 2;
        config->ShowComNameInStatusBar = c.shown;
        Draw();
        const Rect follow = state->view.followButton;
        const f32 width = MeasureCString(font, "COM3").x;
        // Right-aligned, ending 5 pixels before the follow button.
        Rect name = MakeRect(follow.x - width - 5, state->view.statusBar.y, width, F);
        EXPECT_EQ(CountShowing(name, config->Foreground) > 10, c.open && c.shown);
        EXPECT_EQ(CountShowing(MakeRect(0, name.y, name.x - 1, F), config->Foreground), 0);
        EXPECT_EQ(CountShowing(MakeRect(follow.x - 4, name.y, 4, F), config->Foreground), 0);
    }
}

// [SECTION] Lines and selection

// Lines 2 to 4 selected from column 3 to column 5: each band the font's line height high,
// grown by half the line spacing on every side. Inside the shape the outline shader lays a
// wash with a bright edge; outside it, away from its soft shade below and to the right,
// the console is untouched.
TEST_F(Frame, SelectionBandsCoverTheSelectedText)
{
    SetLines({"zero", "one line", "two lines here", "three", "four and more", "five"});
    state->selectionStart = TextPosition{4, 5};  // the moving end may come first
    state->selectionEnd = TextPosition{2, 3};
    Draw();

    const Rect text = state->view.textArea;
    auto width = [&](const char *t, u32 n) { return MeasureText(font, t, n).x; };
    std::vector<Rect> bands = {
        MakeRect(text.x + S + width("two lines here", 3), text.y + 2 * (F + S),
                 MeasureCString(font, "two lines here" + 3).x, F),
        MakeRect(text.x + S, text.y + 3 * (F + S), MeasureCString(font, "three").x, F),
        MakeRect(text.x + S, text.y + 4 * (F + S), width("four and more", 5), F),
    };
    for (Rect &band : bands)
        band = RectGrow(band, S / 2);
    // A pixel belongs to a band when its centre does; centres within a hair of an edge are
    // not judged.
    auto inside = [&](int x, int y, bool *unsure) {
        bool in = false;
        for (const Rect &b : bands)
        {
            f32 cx = x + 0.5f, cy = y + 0.5f;
            if (fabsf(cx - b.x) < 0.05f || fabsf(cx - (b.x + b.width)) < 0.05f ||
                fabsf(cy - b.y) < 0.05f || fabsf(cy - (b.y + b.height)) < 0.05f)
                *unsure = true;
            if (cx >= b.x && cx < b.x + b.width && cy >= b.y && cy < b.y + b.height)
                in = true;
        }
        return in;
    };

    std::vector<Pixel> picture = Picture();
    int wash = 0, edge = 0, untouched = 0;
    for (int y = (int)text.y; y < (int)(text.y + 8 * (F + S)); y++)
    {
        for (int x = (int)text.x; x < (int)(text.x + text.width) - 8; x++)
        {
            bool unsure = false;
            bool in = inside(x, y, &unsure);
            bool shaded = false;  // up to two pixels below or right of the shape
            for (int dy = 0; dy <= 2 && !shaded; dy++)
                for (int dx = 0; dx <= 2 && !shaded; dx++)
                    shaded = inside(x - dx, y - dy, &unsure);
            if (unsure)
                continue;
            const Pixel p = picture[(size_t)y * Width + x];
            if (in)
            {
                bool border = !inside(x - 1, y, &unsure) || !inside(x + 1, y, &unsure) ||
                              !inside(x, y - 1, &unsure) || !inside(x, y + 1, &unsure);
                if (unsure)
                    continue;
                if (border)
                {
                    EXPECT_GT(p.r, 180) << "edge at " << x << ", " << y << ": " << p;
                    edge++;
                }
                else
                {
                    EXPECT_TRUE(p.r > 20 && p.r < 100) << "wash at " << x << ", " << y << ": " << p;
                    wash++;
                }
            }
            else if (!shaded)
            {
                ASSERT_EQ(p, MakePixel(Black)) << "outside at " << x << ", " << y;
                untouched++;
            }
        }
    }
    EXPECT_GT(wash, 1000);
    EXPECT_GT(edge, 200);
    EXPECT_GT(untouched, 10000);
}

// The window and the overlay are cleared every frame, the first included, and the overlay
// is laid over the console: a picture left in the off-screen buffer does not show, and a
// selection's overlay goes with the selection. The
// "Save To File" button shows exactly while something is selected.
TEST_F(Frame, OverlayIsClearedEveryFrameAndSaveShowsOnlyWithASelection)
{
    config->ButtonBorder = 0xFFFF00FF;
    SetLines({"some text", "more text"});
    // A white window, and a white picture left in the off-screen buffer, which stays bound
    // as start-up leaves it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    BindFrameBuffer(&state->renderer, &state->overlayFrameBuffer);
    BindShader(&state->renderer, &state->simpleShader);
    DrawRectangle(&state->renderer, MakeRect(0, 0, Width, Height), 0xFFFFFFFF);
    const Rect save = state->view.saveButton;
    const Rect saveBorder = MakeRect(save.x, save.y, 1, save.height);

    Draw();
    std::vector<Pixel> nothing = Picture();
    EXPECT_EQ(At(100, 150), MakePixel(Black)) << "the window is cleared, not the bound buffer";
    EXPECT_EQ(CountShowing(saveBorder, config->ButtonBorder), 0) << "no Save To File button";
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state->overlayFrameBuffer.id);
    std::vector<Pixel> overlay((size_t)Width * Height);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, overlay.data());
    for (const Pixel &p : overlay)
        ASSERT_EQ(p, Pixel{}) << "the off-screen picture is cleared to transparent";

    state->selectionStart = TextPosition{0, 2};
    state->selectionEnd = TextPosition{0, 3};  // one byte
    Draw();
    EXPECT_GT(CountShowing(saveBorder, config->ButtonBorder), 10) << "the button shows";
    EXPECT_NE(FirstDifference(Picture(), nothing), "") << "the byte's band shows";

    state->selectionEnd = state->selectionStart;
    Draw();
    EXPECT_EQ(FirstDifference(Picture(), nothing), "") << "gone with the selection";
}

TEST_F(Frame, HoverBandAndCaretFollowTheirSwitchesAndTheWindows)
{
    SetLines({"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz", "last"});
    const Rect box = LineBox(1);
    const f32 advance = MeasureText(font, "a", 1).x;
    // Four tenths of a character past column 10: the caret goes to column 10, left of the
    // mouse.
    input.mousePosition = MakeVec2(box.x + S + 10.4f * advance, box.y + F / 2);
    const f32 caretX = box.x + S + MeasureText(font, "abcdefghij", 10).x;
    const int caretColumn = (int)ceilf(caretX - 0.5f);
    const int row = (int)(box.y + F / 2);
    const struct
    {
        const char *name;
        bool band;
        bool caret;
        bool menuOverMouse;
        bool inGutter;
        bool bandShown;
        bool caretShown;
    } cases[] = {
        {"both on", true, true, false, false, true, true},
        {"no band", false, true, false, false, false, true},
        {"no caret", true, false, false, false, true, false},
        {"both off", false, false, false, false, false, false},
        {"the COM Menu over the mouse", true, true, true, false, false, false},
        {"the mouse in the gutter", true, true, false, true, false, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        config->HighlightHoverLine = c.band;
        config->ShowHoverCursor = c.caret;
        Vec2 mouse = input.mousePosition;
        if (c.inGutter)
            input.mousePosition = MakeVec2(10, mouse.y);
        // The menu starts right of the caret and covers the mouse.
        menu->open = c.menuOverMouse;
        menu->rect = MakeRect((f32)caretColumn + 2, mouse.y - 20, 80, 60);
        Draw();
        input.mousePosition = mouse;
        EXPECT_EQ(At((int)box.x + 40, row), MakePixel(c.bandShown ? config->HoverLine : Black));
        EXPECT_EQ(At(caretColumn, row) == MakePixel(CaretColor), c.caretShown) << At(caretColumn, row);
        EXPECT_NE(At(caretColumn - 1, row), MakePixel(CaretColor)) << "one pixel wide";
        EXPECT_NE(At(caretColumn + 1, row), MakePixel(CaretColor));
        // The band is one line high: the lines around it keep the background.
        EXPECT_EQ(At((int)box.x + 40, (int)box.y - 2 - (int)S), MakePixel(Black));
        EXPECT_EQ(At((int)box.x + 40, (int)(box.y + F + S + 2)), MakePixel(Black));
    }
}

// Pass 1 draws the text DrawCString draws; glyphs wholly outside the window are left out,
// and a long line's drawing begins at the last pen position its measure kept before the
// window, which shows in nothing but the cost of a long line. The reference places every
// glyph by a walk over the whole line, as DrawString sums the pen, and draws each one
// whose pen lies within a glyph's reach of the window.
TEST_F(Frame, LineTextIsDrawCStringsPictureAtEveryScroll)
{
    config->ShowLineNumbers = false;
    std::string mixed;
    while (mixed.size() < 3000)
        mixed += "The quick brown fox\tjumps over 13 lazy dogs; {[(|)]} ~ ";
    std::string huge(10u << 20, 'W');
    memcpy(&huge[0], mixed.data(), 500);
    // Megabytes wider than single precision places exactly, with control bytes, carriage
    // returns and bytes past the font's range among the words.
    std::string megabytes;
    while (megabytes.size() < (3u << 20))
        megabytes += mixed.substr(0, 1 + megabytes.size() % 2999) + "\r\x03\xE9";
    std::string zero = megabytes;
    zero[2u << 20] = 0;
    const f32 far = -1.0f, end = -2.0f, nearEnd = -3.0f, atKept = -4.0f;
    const std::string wider = megabytes + "W";
    const struct
    {
        const char *name;
        const std::string *text;
        f32 scroll;  // or far along, at its end, 100 pixels before, or by a kept position
        i32 tabWidth;
        const std::string *next;  // a line after it, wider than it
    } cases[] = {
        {"from the start", &mixed, 0.0f, 4, 0},
        {"scrolled to the middle", &mixed, 7777.3f, 4, 0},
        {"10 MB without a line feed", &huge, 0.0f, 4, 0},
        {"3 MB, far along", &megabytes, far, 4, 0},
        // The glyphs just before a kept position reach into the text area.
        {"3 MB, a kept position by the text area's left edge", &megabytes, atKept, 4, 0},
        {"3 MB, at its end", &megabytes, end, 4, 0},
        // The content ends at the zero byte, where the drawing stops too; with a wider
        // line after it, nothing of it shows beyond the zero byte.
        {"3 MB, a zero byte in the window", &zero, nearEnd, 4, 0},
        {"3 MB, the window past its zero byte", &zero, far, 4, &wider},
        {"3 MB, tabs that move the pen back", &megabytes, far, -1, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        config->TabWidth = c.tabWidth;
        if (c.next)
            SetLines({*c.text, *c.next});
        else
            SetLines({*c.text});
        Line *line = (Line *)state->lines.list.first;
        line->color = 0xFFE0C080;
        const View *view = &state->view;

        // The walk: the pen before every byte, as DrawString sums it from the line's pen.
        std::vector<f32> pens(1, S);
        for (size_t i = 0; i < c.text->size() && (*c.text)[i]; i++)
            pens.push_back(pens.back() + MeasureText(font, c.text->data() + i, 1).x);
        f32 scroll = c.scroll;
        if (c.scroll == far)
            scroll = floorf(view->maxScroll.x * 0.8f) + 0.3f;
        else if (c.scroll == atKept)
            scroll = pens[300 * MeasureStride] - 10.0f;
        else if (c.scroll == end || c.scroll == nearEnd)
            scroll = view->maxScroll.x - (c.scroll == nearEnd ? 100.0f : 0.0f);
        state->view.scroll = state->view.scrollTarget = MakeVec2(scroll, 0);
        Draw();
        ASSERT_EQ(view->scroll.x, scroll) << "not clamped";
        std::vector<Pixel> frame = Picture();

        // The reference: the glyphs within reach of the window, with the same matrices,
        // into a picture of its own.
        Texture referenceTexture = CreateTexture(0, Width, Height, 0, 0);
        FrameBuffer reference = CreateFrameBuffer(&referenceTexture);
        Renderer *renderer = &state->renderer;
        ForgetRenderState(renderer);  // making the two bound them
        BindFrameBuffer(renderer, &reference);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SetViewMatrix(renderer, Mat4Translation(MakeVec3(view->textArea.x - view->scroll.x,
                                                         view->textArea.y - view->scroll.y, 0)));
        BindTexture(renderer, &font->atlas);
        const f32 reach = 4.0f * font->maxAdvance + 64.0f;
        const f32 left = view->scroll.x - view->textArea.x - reach;
        const f32 right = view->scroll.x - view->textArea.x + (f32)Width + reach;
        u32 drawn = 0;
        for (size_t i = 0; i + 1 < pens.size(); i++)
        {
            const u8 character = (u8)(*c.text)[i];
            if (character == '\t' || character == 13 || (character >= 1 && character <= 5))
                continue;
            if (pens[i] >= left && pens[i] <= right)
            {
                DrawGlyph(renderer, GetGlyphIndex(font, character), MakeVec2(pens[i], font->ascent),
                          line->color, 1.0f);
                drawn++;
            }
        }
        EXPECT_LT(drawn, 1000u) << "the reference draws what can reach the window";
        glBindFramebuffer(GL_READ_FRAMEBUFFER, reference.id);
        std::vector<Pixel> expected((size_t)Width * Height);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, expected.data());
        BindFrameBuffer(renderer, 0);
        SetViewMatrix(renderer, Mat4Translation(MakeVec3(0, 0, 0)));

        // The text area's first line, less the scrollbar's shadow over its right edge.
        int differing = 0, lit = 0;
        for (int y = (int)view->textArea.y; y < (int)(view->textArea.y + F); y++)
            for (int x = (int)view->textArea.x; x < (int)view->scrollbar.x - 8; x++)
            {
                // The window keeps no alpha; the reference's alpha went through blending.
                Pixel want = expected[(size_t)(Height - 1 - y) * Width + x];
                Pixel got = frame[(size_t)y * Width + x];
                differing += got.r != want.r || got.g != want.g || got.b != want.b;
                lit += want != MakePixel(Black);
            }
        EXPECT_EQ(differing, 0);
        if (c.next)
            EXPECT_EQ(lit, 0) << "nothing of the line lies there";
        else
            EXPECT_GT(lit, 1000) << "the text is there to compare";
    }
    config->TabWidth = 4;
}

// [SECTION] Top bar

TEST_F(Frame, CounterOnlyWhileTheGenericCountNamesAnExpression)
{
    state->counter = 7;
    const Rect label = MakeRect(230, 10, MeasureCString(font, "Counter: 7").x, F);
    const struct
    {
        const char *name;
        const char *expression;
        bool shown;
    } cases[] = {{"Error", "Error", true}, {"a name without an expression", "NoSuchName", false},
                 {"no name", 0, false}};
    char *configured = config->GenericCountRegexName;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        config->GenericCountRegexName = (char *)c.expression;
        Draw();
        EXPECT_EQ(CountShowing(label, config->Foreground) > 20, c.shown);
        EXPECT_EQ(state->counter, 7u);
    }
    config->GenericCountRegexName = configured;
}

// One byte lights the receive LED with a ring one pixel out; every RxTxLedDelay + 1 frames
// the ring moves a pixel outwards, the LED goes dark at the second move, and after eight
// the ring is gone.
TEST_F(Frame, ReceiveLightAndItsRingDecay)
{
    config->RxTxLedDelay = 4;
    config->ReceiveLed = 0xFFFF0080;
    config->UiGray4 = 0xFF202020;
    Draw();  // the first frame's tick shifts at once and starts the period
    state->openPort.isOpen = 1;
    FakePortDeliver(&host, 0, "x");
    ReceiveFromComPort(state);
    ASSERT_EQ(state->receiveLedBits, 0x80);
    const Rect light = state->view.receiveLight;
    auto ringAt = [&]() {
        int found = 0;
        for (int d = 1; d <= 8; d++)
            if (At((int)light.x - d, (int)light.y + 4) == MakePixel(config->ReceiveLed))
                found = found ? -1 : d;
        return found;
    };
    std::vector<int> rings;
    std::vector<bool> lit;
    for (int frame = 1; frame <= 42; frame++)
    {
        Draw();
        rings.push_back(ringAt());
        lit.push_back(At((int)light.x + 4, (int)light.y + 4) == MakePixel(config->ReceiveLed));
        if (!lit.back())
        {
            EXPECT_EQ(At((int)light.x + 4, (int)light.y + 4), MakePixel(config->UiGray4));
        }
    }
    // The period began one frame before the byte came.
    for (int frame = 1; frame <= 42; frame++)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        int shifts = frame < 5 ? 0 : 1 + (frame - 5) / 5;
        EXPECT_EQ(rings[frame - 1], shifts < 8 ? 1 + shifts : 0);
        EXPECT_EQ(lit[frame - 1], shifts < 2);
    }
    EXPECT_EQ(At((int)state->view.transmitLight.x + 4, (int)light.y + 4), MakePixel(config->UiGray4))
        << "the transmit light stays dark";
}

// [SECTION] States that bad input leaves

TEST_F(Frame, DrawsWhatBadInputLeavesWithoutAFault)
{
    SetLines({"abc", "defgh"});
    const struct
    {
        const char *name;
        int width, height;
        TextPosition start, end;
        Rect menuRect;
    } cases[] = {
        {"a selection past the end", Width, Height, {0, 1}, {50, 9999}, {100, 100, 313, 200}},
        {"a selection before the start", Width, Height, {-3, -7}, {1, 2}, {100, 100, 313, 200}},
        {"a 1 by 1 window", 1, 1, {0, 0}, {1, 5}, {100, 100, 313, 200}},
        {"a window without area", 0, 0, {0, 0}, {1, 5}, {100, 100, 313, 200}},
        {"the COM Menu far off the screen", Width, Height, {0, 0}, {0, 0}, {-5000, -9000, 313, 200}},
        {"the COM Menu beyond the corner", Width, Height, {0, 0}, {0, 0}, {1e9f, 1e9f, 313, 200}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        host.platform.WindowWidth = c.width;
        host.platform.WindowHeight = c.height;
        state->selectionStart = c.start;
        state->selectionEnd = c.end;
        menu->open = 1;
        menu->rect = c.menuRect;
        input.mousePosition = MakeVec2(60, 80);
        Draw();
    }

    // A selection past the end is drawn to the end of the text it names.
    host.platform.WindowWidth = Width;
    host.platform.WindowHeight = Height;
    menu->open = 0;
    input.mousePosition = MakeVec2(5, 5);
    state->selectionStart = TextPosition{1, 1};
    state->selectionEnd = TextPosition{7, 40};
    Draw();
    std::vector<Pixel> pastTheEnd = Picture();
    state->selectionEnd = TextPosition{1, 5};
    Draw();
    EXPECT_EQ(FirstDifference(Picture(), pastTheEnd), "");

    // The layout goes stale when the console is cleared after it: the passes start at a
    // line that is gone, and the hover names a column that is gone.
    std::vector<std::string> many(200, "a line of text");
    SetLines(many);
    state->view.scrollTarget = MakeVec2(0, 3000);
    state->view.scroll = state->view.scrollTarget;
    input.mousePosition = MakeVec2(100, 100);
    LayoutView(&input, &state->view, 0);
    ASSERT_GT(state->view.firstVisibleLine, 100);
    ClearConsole();
    DrawFrame(state, &input, SelectionColor, CaretColor);
    state->view.firstVisibleLine = 0;
    state->view.firstVisibleOffset = 0;
    state->view.scroll = MakeVec2(0, 0);
    state->view.hoveredPosition = TextPosition{0, 500};
    DrawFrame(state, &input, SelectionColor, CaretColor);
}

// [SECTION] What a user sees

// A whole frame with the configured colours: lines in their highlight colours, a
// selection, a banner, a thick mark, the tooltip, a port, a message and the counter. With
// QB_FRAME_PNG set the picture is written there to be looked at.
TEST_F(Frame, WholeFrame)
{
    const int W = 1280, H = 720;
    host.platform.WindowWidth = W;
    host.platform.WindowHeight = H;
    FreeGlobalConfiguration(&state->configuration);
    LoadGlobalConfiguration(&host.platform, &state->configuration, &state->arena);
    ClearConsole();
    const char *texts[] = {"[boot] quillbarn demo device 1.4.2",
                           "[debug] clock 48 MHz, uart 115200 8N1",
                           "[info] sensor 0x3f ready",
                           "[info] reading: temp=21.5C adc=1873",
                           "[warning] retry 1 of 3 on spi bus",
                           "[error] spi timeout after 20 ms",
                           "[info] reading: temp=21.6C adc=1880",
                           "[panic] watchdog fired",
                           "[info] rebooted, all well",
                           ""};
    const Color colors[] = {config->Foreground, config->Highlight1, config->Highlight2,
                            config->Highlight2, config->Highlight3, config->Highlight4,
                            config->Highlight2, config->Highlight5, config->Highlight2,
                            config->Foreground};
    Line *line = GetLastLine(&state->lines);
    for (int i = 0; i < 10; i++)
    {
        if (i > 0)
            line = AddLineFromCString(&state->lines, "");
        LineAppendBytes(&state->lines, line, (const u8 *)texts[i], (u32)strlen(texts[i]));
        line->color = colors[i];
        line->timestamp = i == 9 ? 0 : now - 200 + (u64)i * (i == 8 ? 20 : 2);
    }
    GetLineAt(&state->lines, 0)->flags = LineFlagMarked | LineFlagThickMark;
    GetLineAt(&state->lines, 7)->bannerAnimation = 1.0f;  // a minute and more before line 8
    GetLineAt(&state->lines, 5)->flags = LineFlagMarked;
    state->selectionStart = TextPosition{2, 7};
    state->selectionEnd = TextPosition{4, 12};
    state->openPort.isOpen = 1;
    state->openPort.index = 0;
    state->counter = 1;
    PostStatusMessage("App_Update", StatusMessageKindSuccess, "COM1 Opened Successfully");
    state->receiveLedBits = 0xA0;
    state->transmitLedBits = 0x10;
    state->ledCountdown = 3;

    input.mousePosition = MakeVec2(300, 60 + 3 * 21 + 10);
    input.buttons[InputKeyCtrl].endedDown = 1;
    LayoutView(&input, &state->view, 1);
    state->view.mouseOverWindow = 0;
    FillLineTimeTooltip(state, &input, tooltip);
    UpdateWindows(&host.platform, &input, &state->windowManager);
    LayoutView(&input, &state->view, 0);
    DrawFrame(state, &input, config->Selection1, config->Foreground);
    EXPECT_EQ(tooltip->open, 1);

    if (const char *path = getenv("QB_FRAME_PNG"))
    {
        std::vector<Pixel> picture = Picture(W, H);
        std::string png = EncodePng((const u8 *)picture.data(), W, H, 4);
        FILE *file = fopen(path, "wb");
        ASSERT_NE(file, nullptr) << path;
        fwrite(png.data(), 1, png.size(), file);
        fclose(file);
    }
}

}  // namespace
