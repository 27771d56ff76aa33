// The console view with the real baked font: its start-up sprites, its rectangles, the
// line text drawn through the line measurement, and the line decorations read back pixel
// by pixel.
#include <string.h>

#include <string>

#include "app/line_decorations.h"
#include "app/line_measurement.h"
#include "app/view.h"
#include "foundation/easing.h"
#include "foundation/time.h"
#include "gl_fixture.h"

namespace {

// This is the cleared background colour. AllBlack and the per-pixel checks compare against it.
const Pixel Black = MakePixel(0xFF000000);

// The paths are listed in the order of the texture fields checked below. The icon files 4, 1, 5
// and 2 go to buttonIcons[0] to [3] in that order.
const char *const ViewSprites[] = {
    "Resources/Sprites/buttonBase.png",  "Resources/Sprites/buttonDarken.png",
    "Resources/Sprites/buttonLighten.png", "Resources/Sprites/buttonIcon4.png",
    "Resources/Sprites/buttonIcon1.png", "Resources/Sprites/buttonIcon5.png",
    "Resources/Sprites/buttonIcon2.png"};

// [SECTION] Start-up

using ViewStartUp = GLHostTest;

// Each sprite file gets a picture of its own size, so every texture shows where it came from.
TEST_F(ViewStartUp, LoadsEachButtonSpriteIntoItsField)
{
    // Sprite i is a white RGBA picture i + 1 pixels wide and 1 tall, so each texture's width shows
    // which file it came from.
    for (int i = 0; i < 7; i++)
    {
        std::string pixels((size_t)(i + 1) * 4, '\xFF');
        host.files[ViewSprites[i]] = EncodePng((const u8 *)pixels.data(), i + 1, 1, 4);
    }
    App_Initialize(&host.platform, &host.memory);
    const View *view = &GlobalAppState->view;
    const Texture *fields[] = {&view->buttonBase,     &view->buttonDarken,   &view->buttonLighten,
                               &view->buttonIcons[0], &view->buttonIcons[1], &view->buttonIcons[2],
                               &view->buttonIcons[3]};
    for (int i = 0; i < 7; i++)
    {
        SCOPED_TRACE(ViewSprites[i]);
        EXPECT_EQ(fields[i]->width, i + 1);
        EXPECT_EQ(fields[i]->height, 1);
        // Every sprite texture must repeat and use mipmapped linear minification.
        GLint wrap = 0, minFilter = 0;
        glBindTexture(GL_TEXTURE_2D, fields[i]->id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(wrap, GL_REPEAT);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR) << "not pixelated";
    }
    EXPECT_EQ(host.filesRead, host.filesFreed);
}

// The view's sprites are read after the configuration and before the renderer's.
TEST_F(ViewStartUp, SpritesComeAfterTheConfigurationAndBeforeTheRenderer)
{
    // Empty files are not readable images, so each sprite and the renderer's gradient logs one
    // error line.
    for (const char *path : ViewSprites)
        host.files[path] = "";
    host.files["Resources/Textures/gradient.png"] = "";
    App_Initialize(&host.platform, &host.memory);
    // Each entry is a line prefix that must appear in this order, starting with the configuration
    // loader's lines.
    std::vector<std::string> inOrder = {"[LoadGlobalConfiguration]: "};
    for (const char *path : ViewSprites)
        inOrder.push_back(std::string(path) + ": not a readable image");
    inOrder.push_back("Resources/Textures/gradient.png: not a readable image");
    size_t previous = 0;
    for (const std::string &prefix : inOrder)
    {
        // The search resumes after the previous match, so a line found earlier in the log cannot
        // satisfy a later prefix. rfind(prefix, 0) == 0 is a starts-with test.
        size_t at = previous;
        while (at < host.debugLines.size() && host.debugLines[at].rfind(prefix, 0) != 0)
            at++;
        ASSERT_LT(at, host.debugLines.size()) << "no line begins with " << prefix << " after line "
                                              << previous << ":\n" << FakeHostDebugText(&host);
        previous = at + 1;
    }
    // A sprite that fails to load leaves its texture with width 0.
    EXPECT_EQ(GlobalAppState->view.buttonBase.width, 0);
    // Start-up still runs to its end after the failed images.
    EXPECT_EQ(host.debugLines.back(), "Initialization Done!");
}

// The real configuration with the font baked at 20 pixels, whose line height is 19.
TEST_F(ViewStartUp, RectanglesOfA1280By720WindowWithALineHeightOf19)
{
    std::string config;
    // This reads the real configuration from the run directory and changes FontSize from 16 to 20.
    ASSERT_TRUE(ReadDiskFile(std::string(QB_RUN_DIR) + "/Resources/Configuration/GlobalConfig.json",
                             &config));
    size_t at = config.find("\"FontSize\": 16");
    ASSERT_NE(at, std::string::npos);
    config.replace(at, strlen("\"FontSize\": 16"), "\"FontSize\": 20");
    host.files["Resources/Configuration/GlobalConfig.json"] = config;
    App_Initialize(&host.platform, &host.memory);
    AppState *state = GlobalAppState;
    // At 20 pixels the baked font's line height is 19.
    ASSERT_EQ(state->font.lineHeight, 19.0f);
    // Four lines join the empty start-up line, giving 5 lines.
    for (const char *text : {"one", "two", "three", "four"})
        AddLineFromCString(&state->lines, text);

    AppInput input = {};
    LayoutView(&input, &state->view, 1);
    const View *v = &state->view;
    EXPECT_EQ(v->screenSize.x, 1280);
    EXPECT_EQ(v->screenSize.y, 720);
    // The view's line height is 21, two more than the font's 19.
    EXPECT_EQ(v->lineHeight, 21);
    struct Case
    {
        const char *name;
        Rect actual;
        Rect expected;
    } cases[] = {
        {"top bar", v->topBar, {0, 0, 1280, 60}},
        {"button 0", v->topBarButtons[0], {10, 10, 40, 40}},
        {"button 1", v->topBarButtons[1], {60, 10, 40, 40}},
        {"button 2", v->topBarButtons[2], {110, 10, 40, 40}},
        {"button 3", v->topBarButtons[3], {160, 10, 40, 40}},
        {"receive light", v->receiveLight, {1256, 10, 8, 8}},
        {"transmit light", v->transmitLight, {1228, 10, 8, 8}},
        {"clear", v->clearButton, {1210, 26, 60, 20}},
        {"save", v->saveButton, {1080, 26, 120, 20}},
        {"status bar", v->statusBar, {0, 701, 1280, 19}},
        {"scrollbar", v->scrollbar, {1262, 60, 18, 641}},
        {"follow button", v->followButton, {1262, 701, 18, 19}},
        {"gutter", v->gutter, {0, 60, 40, 641}},
        {"text area", v->textArea, {40, 60, 1222, 641}},
        {"handle, filling the track", v->scrollbarHandle, {1265, 60, 12, 641}},
    };
    for (const Case &c : cases)
    {
        const Rect &a = c.actual, &e = c.expected;
        EXPECT_TRUE(a.x == e.x && a.y == e.y && a.width == e.width && a.height == e.height)
            << c.name << ": (" << a.x << ", " << a.y << ", " << a.width << ", " << a.height << ")";
    }
    // 5 lines of 21 give 105, which is less than the 641-row text area, so the handle fills the
    // track.
    EXPECT_EQ(v->contentSize.y, 5 * 21.0f);
    // The content is as wide as the widest line, "three", plus 10.
    EXPECT_EQ(v->contentSize.x, MeasureCString(&state->font, "three").x + 10);
    EXPECT_EQ(v->followEnd, 1) << "all of it fits";
}

// [SECTION] Drawing

// A 320 by 200 window laid out as the frame would: gutter (0, 60, 40, 125), text area
// (40, 60, 262, 125). Lines are drawn with their baseline at y = 100.
class LineDrawing : public StartedRenderer
{
protected:
    // This sets the window to the class's Width by Height, fixes the clock, and sets the
    // configuration so every test starts from known colours and sizes.
    void SetUp() override
    {
        StartedRenderer::SetUp();
        host.platform.WindowWidth = Width;
        host.platform.WindowHeight = Height;
        // A fixed clock makes `now` and every timestamp derived from it repeatable.
        FakeHostSetTime(&host, 2024, 4, 9, 12, 0, 0);
        now = GetTimestamp(host.platform.CurrentTime);
        config = GlobalConfig;
        // Line numbers are off so that a picture shows only the decoration a test turns on.
        config->ShowLineNumbers = false;
        config->BannerColor1 = 0xFF00FF00;
        config->BannerColor2 = 0xFF0000FF;
        config->Foreground = 0xFFFF0000;
        config->MarkHeight = 3;
        config->ThickMarkHeight = 5;
        config->MarkColor1 = 0xFFFF0000;
        config->MarkColor2 = 0xFF0000FF;
        config->Highlight2 = 0xFFFFFF00;
        // Two lines: `line` and the one being received after it.
        line = GetLastLine(&state->lines);
        LineAppendBytes(&state->lines, line, (const u8 *)"first", 5);
        last = AddLineFromCString(&state->lines, "");
        AppInput input = {};
        // Layout must run so the text area the decorations span is (40, 60, 262, 125).
        LayoutView(&input, &state->view, 1);
        ASSERT_EQ(state->view.textArea.x, 40);
        ASSERT_EQ(state->view.textArea.width, 262);
        descent = font->descent;
    }

    // The next line arrived `gap` seconds after `line`, whose banner is at `progress`.
    void SetBanner(u64 gap, f32 progress)
    {
        // `line` is dated `gap` seconds before `now` and `last` is dated at `now`, so the time
        // between them is `gap`.
        line->timestamp = now - gap;
        last->timestamp = now;
        line->bannerAnimation = progress;
    }

    void Decorate(const AppInput &input, const Line *which, i32 index)
    {
        // Each call begins a new frame, so a picture shows only this call's decorations.
        BeginFrame(&state->simpleShader);
        DrawLineDecorations(&input, which, MakeVec2(0, Baseline), index);
    }

    bool AllBlack()
    {
        // This compares every pixel of the current frame against opaque black.
        for (const Pixel &p : Picture())
            if (p != Black)
                return false;
        return true;
    }

    static const int Baseline = 100;
    GlobalConfiguration *config = 0;
    Line *line = 0;
    Line *last = 0;
    u64 now = 0;
    f32 descent = 0;
};

TEST_F(LineDrawing, LineHeightDrawsTheTextOnlyWhenAsked)
{
    line->color = 0xFF00FF00;
    BeginFrame(&state->simpleShader);
    // With a last argument of 1 the height is measured but nothing is drawn. With 0 the same
    // height comes back and the text is drawn.
    EXPECT_EQ(GetLineHeight(line, MakeVec2(20, 50), 1), font->lineHeight);
    EXPECT_TRUE(AllBlack()) << "measuring draws nothing";

    EXPECT_EQ(GetLineHeight(line, MakeVec2(20, 50), 0), font->lineHeight);
    std::vector<Pixel> drawn = Picture();
    // The reference is drawn directly at the same pen and in the same colour, and the two frames
    // must match pixel for pixel.
    BeginFrame(&state->simpleShader);
    DrawCString(renderer, "first", MakeVec2(20, 50), 0xFF00FF00, 1.0f);
    EXPECT_FALSE(AllBlack());
    EXPECT_TRUE(drawn == Picture()) << "the line's text at the pen in the line's colour";
}

TEST_F(LineDrawing, LineNumbersAreWhiteAndCountFromOne)
{
    struct Case
    {
        bool shown;
        i32 index;
        const char *text;  // null: nothing drawn
    } cases[] = {{true, 0, "1"}, {true, 99, "100"}, {false, 99, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index);
        config->ShowLineNumbers = c.shown;
        AppInput input = {};
        // `last` has no next line, so no banner can add pixels to the number.
        Decorate(input, last, c.index);
        std::vector<Pixel> drawn = Picture();
        BeginFrame(&state->simpleShader);
        if (c.text)
            DrawCString(renderer, c.text, MakeVec2(0, Baseline), 0xFFFFFFFF, 1.0f);
        EXPECT_TRUE(drawn == Picture());
        EXPECT_EQ(AllBlack(), c.text == 0);
    }
}

TEST_F(LineDrawing, FirstPhaseIsAThinBarGrowingFromTheMiddle)
{
    SetBanner(65, 0.25f);
    Decorate(AppInput{}, line, 0);
    // EaseCubicOut(0.5) = 0.875 of 262: 229.25 wide around x = 171, so 56.4 to 285.6.
    const int top = Baseline + (int)descent;
    const Pixel bar = MakePixel(config->BannerColor1);
    EXPECT_EQ(At(171, top), bar);
    EXPECT_EQ(At(171, top + 1), bar);
    EXPECT_EQ(At(57, top), bar);
    EXPECT_EQ(At(284, top), bar);
    EXPECT_EQ(At(171, top - 1), Black);
    EXPECT_EQ(At(171, top + 2), Black);
    // Columns 55 and 287 fall just outside 56.4 to 285.6, and 57 and 284 fall just inside.
    EXPECT_EQ(At(55, top), Black);
    EXPECT_EQ(At(287, top), Black);
}

// The label's pixels: bright red, which neither gradient end has.
struct Box
{
    // The bounds start past any coordinate, 1 << 20 = 1,048,576 and -1, so the first pixel counted
    // sets all four.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int brightest = 0;
};

// The box of the pixels at least half as red as the reddest.
Box RedBox(const std::vector<Pixel> &picture, int width)
{
    Box box;
    for (const Pixel &p : picture)
        box.brightest = p.r > box.brightest ? p.r : box.brightest;
    for (size_t i = 0; i < picture.size(); i++)
    {
        const Pixel &p = picture[i];
        // Pixels under half the brightest red are skipped. If no pixel reaches 20, the box is left
        // untouched and `brightest` alone reports that there is no label.
        if (p.r * 2 < box.brightest || box.brightest < 20)
            continue;
        // Pixel index i maps to column i % width and row i / width.
        int x = (int)(i % width), y = (int)(i / width);
        box.left = x < box.left ? x : box.left;
        box.right = x > box.right ? x : box.right;
        box.top = y < box.top ? y : box.top;
        box.bottom = y > box.bottom ? y : box.bottom;
    }
    return box;
}

TEST_F(LineDrawing, SecondPhaseGrowsAGradientAndFadesInItsLabel)
{
    // The banner lies LineSpacing / 2 below the descent, across the text area.
    const int top = Baseline + (int)descent + 1;
    struct Case
    {
        u64 gap;
        f32 progress;
        int height;          // of the banner
        const char *label;   // null: no label yet
        int brightest;       // the label's red at full coverage, about
    } cases[] = {
        {65, 0.5f, 2, 0, 0},
        {65, 0.8f, 0, 0, 0},  // height from the curve; the label starts after 0.8
        {65, 0.9f, 0, "1m 5s Passed", 127},
        {65, 1.0f, 25, "1m 5s Passed", 254},
        {16, 1.0f, 25, "16s Passed", 254},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.gap << " s at " << c.progress);
        SetBanner(c.gap, c.progress);
        Decorate(AppInput{}, line, 0);
        // Rows whose centres the banner covers.
        const int height = c.height ? c.height : (int)(GetBannerHeight(c.progress) + 0.5f);
        std::vector<Pixel> picture = Picture();
        EXPECT_NE(At(41, top), Black);
        EXPECT_NE(At(300, top + height - 1), Black);
        // The banner spans columns 40 to 301: column 39 belongs to the gutter and 302 to the
        // scrollbar.
        EXPECT_EQ(At(39, top), Black) << "not over the gutter";
        EXPECT_EQ(At(302, top), Black) << "not over the scrollbar";
        EXPECT_EQ(At(100, top - 1), Black);
        EXPECT_EQ(At(100, top + height), Black);
        // The gradient ends are compared only when the banner is tall enough for its first and
        // last rows to sit near the two colours.
        if (height >= 20)
        {
            // Down the banner from the first colour to the second.
            EXPECT_TRUE(PixelNear(At(41, top), MakePixel(config->BannerColor1), 12)) << At(41, top);
            EXPECT_TRUE(PixelNear(At(41, top + height - 1), MakePixel(config->BannerColor2), 12))
                << At(41, top + height - 1);
        }
        Box box = RedBox(picture, Width);
        if (!c.label)
        {
            EXPECT_LT(box.brightest, 20) << "no label";
            continue;
        }
        // Centred in the banner, as wide as the label measures.
        const f32 width = MeasureCString(font, c.label).x;
        // The label's centre must be at 40 + 262 / 2 = 171.
        EXPECT_NEAR((box.left + box.right + 1) / 2.0f, 40 + 262 / 2.0f, 2.0f);
        EXPECT_NEAR(box.right + 1 - box.left, width, 5.0f) << "ink is a little narrower than the advances";
        EXPECT_GT(box.top, top);
        EXPECT_LT(box.bottom, top + height);
        EXPECT_NEAR(box.brightest, c.brightest, 6);
    }
}

TEST_F(LineDrawing, NoBannerWithoutAGapOrWithBannersOff)
{
    SetBanner(65, 1.0f);
    // `last` gets a full banner and an older date, yet nothing may be drawn, because a banner
    // needs a next line.
    last->bannerAnimation = 1.0f;
    last->timestamp = now - 100;
    Decorate(AppInput{}, last, 1);
    EXPECT_TRUE(AllBlack()) << "the last line has no next line";
    // With banners off, even `line`, which has a 65-second gap at full progress, draws nothing.
    config->ElapsedBannerEnabled = false;
    Decorate(AppInput{}, line, 0);
    EXPECT_TRUE(AllBlack());
}

TEST_F(LineDrawing, MarkBarsAndTheirPreview)
{
    // Yellow is Highlight2, the preview's colour.
    const Pixel red = MakePixel(0xFFFF0000), blue = MakePixel(0xFF0000FF);
    const Pixel yellow = MakePixel(config->Highlight2);
    const Vec2 inGutter = MakeVec2(10, 70), inText = MakeVec2(200, 70);
    const int top = Baseline + (int)descent;
    struct Case
    {
        const char *name;
        u8 flags;
        bool pressed, shift;
        Vec2 press, mouse;
        i32 markSlot;
        f32 banner;       // progress of a 65-second banner; 0: none
        int barTop;       // -1: no bar
        int barHeight;
        Pixel left, right;
    } cases[] = {
        {"plain mark", LineFlagMarked, false, false, inText, inText, -1, 0, top, 3, red, blue},
        {"thick mark", LineFlagMarked | LineFlagThickMark, false, false, inText, inText, -1, 0,
         top + 1, 5, red, blue},
        {"thick while Shift is held over its slot", LineFlagMarked, false, true, inText, inText, 0,
         0, top + 1, 5, red, blue},
        {"not marked", 0, false, false, inText, inText, 0, 0, -1, 0, Black, Black},
        {"preview over the gutter", 0, true, false, inGutter, inGutter, 0, 0, top, 3, yellow, yellow},
        {"thick preview", 0, true, true, inGutter, inGutter, 0, 0, top + 1, 5, yellow, yellow},
        {"preview with the mouse gone", 0, true, false, inGutter, inText, 0, 0, top, 3, red, blue},
        {"pressed in the text area", 0, true, false, inText, inGutter, 0, 0, -1, 0, Black, Black},
        {"another line's slot", 0, true, false, inGutter, inGutter, 3, 0, -1, 0, Black, Black},
        {"mouse over no line", 0, true, false, inGutter, inGutter, -1, 0, -1, 0, Black, Black},
        {"under a full banner", LineFlagMarked, false, false, inText, inText, -1, 1.0f,
         top + 25 + 2, 3, red, blue},
        {"under a thin bar", LineFlagMarked, false, false, inText, inText, -1, 0.25f, top + 2 + 2, 3,
         red, blue},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        line->flags = c.flags;
        SetBanner(65, c.banner);
        state->view.markSlot = c.markSlot;
        AppInput input = {};
        // The left button is held during the frame, and the press position is where it went down.
        input.buttons[InputMouseLeft].endedDown = c.pressed;
        input.buttons[InputKeyShift].endedDown = c.shift;
        input.pressPosition[0] = c.press;
        input.mousePosition = c.mouse;
        Decorate(input, line, 0);
        if (c.barTop < 0)
        {
            EXPECT_TRUE(AllBlack());
            continue;
        }
        // From the gutter's left edge across the text area, first colour to second.
        EXPECT_TRUE(PixelNear(At(0, c.barTop), c.left, 8)) << At(0, c.barTop);
        EXPECT_TRUE(PixelNear(At(301, c.barTop + c.barHeight - 1), c.right, 8))
            << At(301, c.barTop + c.barHeight - 1);
        EXPECT_EQ(At(302, c.barTop), Black);
        EXPECT_EQ(At(10, c.barTop - 1), Black);
        EXPECT_EQ(At(10, c.barTop + c.barHeight), Black);
    }
}

}  // namespace
