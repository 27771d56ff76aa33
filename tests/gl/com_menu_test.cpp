// The "COM Menu" drawn with the real font: port cells, list rows and the "Connect" button
// in each of their colour sets, and where their labels sit, by pixels. Each frame runs the
// window system's update and drawing, as the real frame does.
//
// With QB_PICTURE_DIR set, the menu's pictures are also written there as PNG files, to be
// looked at.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/com_menu.h"
#include "app/line_time_tooltip.h"
#include "console/com_port.h"
#include "gl_fixture.h"

namespace {

// Every colour set different from the others and from the window's greys.
// Text colours lie far apart, so that a label's nearest one tells which set drew it.
const Color NormalFill = 0xFFF0F0F0, NormalText = 0xFF2040A0, NormalBorder = 0xFF202060;
const Color HoverFill = 0xFFB4B4B4, HoverText = 0xFF802000, HoverBorder = 0xFF400040;
const Color PressFill = 0xFFF92665, PressText = 0xFFFFFF00, PressBorder = 0xFFFFFF20;
const Color SelectedFill = 0xFFAE81FF, SelectedText = 0xFF00FFFF, SelectedBorder = 0xFFF0FF40;
const Color ReadyFill = 0xFFA6E22E, ReadyText = 0xFF600060, ReadyBorder = 0xFF003060;
const Color Gray1 = 0xFF494949;
const Color Foreground = 0xFFF8F8F2;
const Color TextColors[] = {NormalText, HoverText,  PressText, SelectedText,
                            ReadyText,  0xFF000000, Foreground};

struct ColorSet
{
    const char *name;
    Color fill, text, border;
};
const ColorSet NormalSet = {"normal", NormalFill, NormalText, NormalBorder};
const ColorSet HoverSet = {"hover", HoverFill, HoverText, HoverBorder};
const ColorSet PressSet = {"press", PressFill, PressText, PressBorder};
const ColorSet SelectedSet = {"selected", SelectedFill, SelectedText, SelectedBorder};
const ColorSet ReadySet = {"ready", ReadyFill, ReadyText, ReadyBorder};
const ColorSet DisabledSet = {"disabled", Gray1, 0xFF000000, 0xFF000000};

const ComSettings StartSettings = {BaudRate115200, ParityNone, StopBitsOne, 8, 0, {0, 0}};

// The largest difference of a colour channel.
int Distance(Pixel a, Pixel b)
{
    return std::max({abs(a.r - b.r), abs(a.g - b.g), abs(a.b - b.b)});
}

// Start-up with the real resource files, then the menu alone at (10, 10) on a screen of
// the target's size, drawn into a frame buffer of the test's own.
class ComMenuDrawing : public GLHostTest
{
protected:
    static const int Width = 360;
    static const int Height = 400;

    void SetUp() override
    {
        GLHostTest::SetUp();
        App_Initialize(&host.platform, &host.memory);
        state = GlobalAppState;
        renderer = &state->renderer;
        manager = &state->windowManager;
        menu = FindWindow(manager, ComMenuWindowName);
        ASSERT_NE(menu, nullptr);
        FindWindow(manager, ContextMenuWindowName)->open = 0;
        host.platform.WindowWidth = Width;
        host.platform.WindowHeight = Height;
        menu->rect = MakeRect(10, 10, 300, 300);  // on the screen at its open size too

        GlobalConfiguration *c = GlobalConfig;
        c->Button = NormalFill;
        c->ButtonText = NormalText;
        c->ButtonBorder = NormalBorder;
        c->ButtonHover = HoverFill;
        c->ButtonHoverText = HoverText;
        c->ButtonHoverBorder = HoverBorder;
        c->ButtonPress = PressFill;
        c->ButtonPressText = PressText;
        c->ButtonPressBorder = PressBorder;
        c->ButtonSelected = SelectedFill;
        c->ButtonSelectedText = SelectedText;
        c->ButtonSelectedBorder = SelectedBorder;
        c->ButtonReady = ReadyFill;
        c->ButtonReadyText = ReadyText;
        c->ButtonReadyBorder = ReadyBorder;
        c->UiGray1 = Gray1;
        c->Foreground = Foreground;
        c->MenuBorderThickness = 1;

        targetTexture = CreateTexture(0, Width, Height, 0, 0);
        target = CreateFrameBuffer(&targetTexture);
        input.mousePosition = MakeVec2(Width - 1, Height - 1);  // off the menu
    }

    void TearDown() override
    {
        FreeRegexList(&state->regexList);
        GLHostTest::TearDown();
    }

    // The window system's update, then its drawing set up as the frame's drawing pass does.
    void Frame()
    {
        UpdateWindows(&host.platform, &input, manager);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        BindFrameBuffer(renderer, &target);
        SetViewport(renderer, MakeRect(0, 0, (f32)Width, (f32)Height));
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        BindShader(renderer, &state->simpleShader);
        BindFont(renderer, &state->font);
        SetDoGrayscaleGradient(renderer, 0);
        SetViewMatrix(renderer, MakeMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
        Mat4 toClip = Mat4Scale(MakeVec3(2.0f / Width, -2.0f / Height, 1));
        Mat4 centre = Mat4Translation(MakeVec3(-Width / 2.0f, -Height / 2.0f, 0));
        SetProjectionMatrix(renderer, Mat4Multiply(toClip, centre));
        RenderWindows(&host.platform, &input, renderer, manager);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        pixels = ReadTarget();
    }

    void OpenMenu()
    {
        input.buttons[InputKeyMenu] = {1, 1, {}};
        Frame();
        input.buttons[InputKeyMenu] = {};
        Frame();
        layout = LayoutComMenu(state, menu);
    }

    // The left button held since a press at `from`, the mouse now at `at`.
    void Hold(Vec2 from, Vec2 at)
    {
        input.pressPosition[0] = from;
        input.mousePosition = at;
        input.buttons[InputMouseLeft] = {0, 1, {}};
        Frame();
    }
    void Hover(Vec2 at)
    {
        input.mousePosition = at;
        input.buttons[InputMouseLeft] = {};
        Frame();
    }
    void Away() { Hover(MakeVec2(Width - 1, Height - 1)); }

    std::vector<Pixel> ReadTarget()
    {
        std::vector<Pixel> bottomUp((size_t)Width * Height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<Pixel> rows(bottomUp.size());
        for (int y = 0; y < Height; y++)
            for (int x = 0; x < Width; x++)
                rows[(size_t)y * Width + x] = bottomUp[(size_t)(Height - 1 - y) * Width + x];
        return rows;
    }
    Pixel At(int x, int y) const { return pixels[(size_t)y * Width + x]; }

    // The pixels inside `r` (whole pixels whose centre lies in it) that are not `fill`, or,
    // given a reference column, not the colour of that column in the same row (the window's
    // background changes from row to row).
    struct Ink
    {
        int count = 0;
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        Pixel inkiest = {};      // the pixel furthest from the fill: the most covered
    };
    Ink FindInk(Rect r, Color fill, int referenceX = -1) const
    {
        Ink ink;
        Pixel fillPixel = MakePixel(fill);
        int furthest = -1;
        for (int y = (int)ceilf(r.y - 0.5f); y + 0.5f < r.y + r.height; y++)
            for (int x = (int)ceilf(r.x - 0.5f); x + 0.5f < r.x + r.width; x++)
            {
                Pixel p = At(x, y);
                if (referenceX >= 0)
                    fillPixel = At(referenceX, y);
                if (p == fillPixel)
                    continue;
                ink.count++;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
                if (Distance(p, fillPixel) > furthest)
                {
                    furthest = Distance(p, fillPixel);
                    ink.inkiest = p;
                }
            }
        return ink;
    }

    // A bordered button: its fill, its one-pixel border and a label in the text colour.
    void ExpectButton(Rect r, const ColorSet &set)
    {
        SCOPED_TRACE(set.name);
        int x = (int)r.x, y = (int)r.y, right = (int)(r.x + r.width) - 1;
        int bottom = (int)(r.y + r.height) - 1;
        EXPECT_EQ(At(x + 2, y + 2), MakePixel(set.fill)) << "fill";
        EXPECT_EQ(At(x, y + 5), MakePixel(set.border)) << "left border";
        EXPECT_EQ(At(right, y + 5), MakePixel(set.border)) << "right border";
        EXPECT_EQ(At(x + 5, y), MakePixel(set.border)) << "top border";
        EXPECT_EQ(At(x + 5, bottom), MakePixel(set.border)) << "bottom border";
        ExpectLabel(RectGrow(r, -1), set);
    }
    // Glyph edges blend into the fill, so the label's colour is the text colour its inkiest
    // pixel lies nearest to.
    void ExpectLabel(Rect inner, const ColorSet &set, int referenceX = -1)
    {
        Ink ink = FindInk(inner, set.fill, referenceX);
        EXPECT_GT(ink.count, 20) << "a label";
        Color nearest = TextColors[0];
        for (Color candidate : TextColors)
            if (Distance(ink.inkiest, MakePixel(candidate)) <
                Distance(ink.inkiest, MakePixel(nearest)))
                nearest = candidate;
        EXPECT_EQ(MakePixel(nearest), MakePixel(set.text)) << "inkiest " << ink.inkiest;
        EXPECT_LE(Distance(ink.inkiest, MakePixel(set.text)), 24) << ink.inkiest;
    }

    void SavePicture(const char *name)
    {
        const char *folder = getenv("QB_PICTURE_DIR");
        if (!folder)
            return;
        std::string png = EncodePng((const u8 *)pixels.data(), Width, Height, 4);
        std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary) << png;
    }

    AppState *state = 0;
    Renderer *renderer = 0;
    WindowManager *manager = 0;
    Window *menu = 0;
    Texture targetTexture = {};
    FrameBuffer target = {};
    AppInput input = {};
    ComMenuLayout layout = {};
    std::vector<Pixel> pixels;
};

Vec2 Centre(Rect r)
{
    return MakeVec2(r.x + r.width / 2, r.y + r.height / 2);
}

// [SECTION] Port cells

TEST_F(ComMenuDrawing, TwoPortsNoneOpenConnectGreyUntilOneIsChosen)
{
    host.ports[2].exists = true;
    host.ports[6].exists = true;
    OpenMenu();
    ASSERT_EQ(layout.cellCount, 2u);
    f32 half = menu->clientRect.width / 2;
    EXPECT_EQ(layout.cells[0].width, half);
    EXPECT_EQ(layout.cells[1].x, menu->clientRect.x + half);
    ExpectButton(layout.cells[0], NormalSet);
    ExpectButton(layout.cells[1], NormalSet);
    ExpectButton(layout.connect, DisabledSet);
    SavePicture("com-menu-nothing-chosen");

    Hover(Centre(layout.connect));
    ExpectButton(layout.connect, DisabledSet);
    Hold(Centre(layout.connect), Centre(layout.connect));
    ExpectButton(layout.connect, DisabledSet);

    input.buttons[InputMouseLeft] = {1, 0, {}};  // let go on COM3
    input.pressPosition[0] = input.mousePosition = Centre(layout.cells[0]);
    Frame();
    Away();
    ExpectButton(layout.cells[0], SelectedSet);
    ExpectButton(layout.cells[1], NormalSet);
    ExpectButton(layout.connect, ReadySet);
    SavePicture("com-menu-com3-chosen");
}

TEST_F(ComMenuDrawing, APortCellShowsPressOverChosenOverHover)
{
    host.ports[2].exists = true;
    host.ports[6].exists = true;
    OpenMenu();
    Rect com3 = layout.cells[0], com7 = layout.cells[1];
    const struct
    {
        const char *name;
        bool chosen;  // COM7 is the pending port
        bool held;
        Vec2 press, mouse;
        ColorSet look;
    } cases[] = {
        {"mouse away", false, false, {}, {Width - 1, Height - 1}, NormalSet},
        {"mouse over it", false, false, {}, Centre(com7), HoverSet},
        {"mouse on its left edge", false, false, {}, {com7.x, Centre(com7).y}, HoverSet},
        {"held on it", false, true, Centre(com7), Centre(com7), PressSet},
        {"held, pressed on COM3", false, true, Centre(com3), Centre(com7), HoverSet},
        {"held on it, moved off", false, true, Centre(com7), Centre(com3), NormalSet},
        {"chosen", true, false, {}, {Width - 1, Height - 1}, SelectedSet},
        {"chosen, mouse over it", true, false, {}, Centre(com7), SelectedSet},
        {"chosen, held on it", true, true, Centre(com7), Centre(com7), PressSet},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        state->pendingPort.isOpen = c.chosen;
        state->pendingPort.index = c.chosen ? 6 : 0;
        if (c.held)
            Hold(c.press, c.mouse);
        else
            Hover(c.mouse);
        ExpectButton(com7, c.look);
    }
}

TEST_F(ComMenuDrawing, AnOpenPortTheHostNoLongerListsKeepsItsCell)
{
    host.ports[2].exists = true;
    OpenComPort(2, StartSettings);
    host.ports[2].exists = false;
    host.ports[6].exists = true;
    OpenMenu();
    ASSERT_EQ(layout.cellCount, 2u);
    EXPECT_EQ(layout.cellPorts[0], 2u);
    ExpectButton(layout.cells[0], SelectedSet);
    ExpectButton(layout.cells[1], NormalSet);
    ExpectButton(layout.connect, NormalSet);
}

// [SECTION] Lists

TEST_F(ComMenuDrawing, ListRowsShowPressOverSelectedOverHover)
{
    OpenMenu();
    const f32 L = state->font.lineHeight;
    Rect row115200 = GetComMenuRow(&layout, ComMenuListBaudRate, BaudRate115200, L);
    Rect row9600 = GetComMenuRow(&layout, ComMenuListBaudRate, BaudRate9600, L);
    Rect bits8 = GetComMenuRow(&layout, ComMenuListDataBits, 7, L);
    Rect bits7 = GetComMenuRow(&layout, ComMenuListDataBits, 6, L);
    const struct
    {
        const char *name;
        bool held;
        Vec2 press, mouse;
        Rect row;
        ColorSet look;
    } cases[] = {
        {"the pending baud rate", false, {}, {Width - 1, Height - 1}, row115200, SelectedSet},
        {"the pending data bits", false, {}, {Width - 1, Height - 1}, bits8, SelectedSet},
        {"another row", false, {}, {Width - 1, Height - 1}, row9600, NormalSet},
        {"hovered", false, {}, Centre(row9600), row9600, HoverSet},
        {"hovered, pending", false, {}, Centre(row115200), row115200, SelectedSet},
        {"held on it", true, Centre(row9600), Centre(row9600), row9600, PressSet},
        {"held on the pending one", true, Centre(bits8), Centre(bits8), bits8, PressSet},
        {"held, pressed on another row", true, Centre(bits8), Centre(bits7), bits7, HoverSet},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.held)
            Hold(c.press, c.mouse);
        else
            Hover(c.mouse);
        // Rows have no border: the fill reaches the row's corners.
        EXPECT_EQ(At((int)c.row.x, (int)c.row.y), MakePixel(c.look.fill));
        EXPECT_EQ(At((int)(c.row.x + c.row.width) - 1, (int)(c.row.y + c.row.height) - 1),
                  MakePixel(c.look.fill));
        ExpectLabel(c.row, c.look);
    }
    SavePicture("com-menu-row-held");
}

TEST_F(ComMenuDrawing, HeadersSitOnTheirListsInTheForegroundColour)
{
    OpenMenu();
    const f32 L = state->font.lineHeight;
    for (u32 list = 0; list < ComMenuListCount; list++)
    {
        SCOPED_TRACE(list);
        // From the middle of the gap left of the list to that right of it.
        Rect r = layout.lists[list];
        Rect band = MakeRect(r.x - 4, r.y - L, r.width + 8, L);
        Ink ink = FindInk(band, 0, (int)r.x - 5);
        ExpectLabel(band, {"foreground", 0, Foreground, 0}, (int)r.x - 5);
        EXPECT_GE(ink.left, (int)r.x) << "starts at the list's left edge";
        EXPECT_LE(ink.left, (int)r.x + 2);
        EXPECT_LT(ink.right, (int)(r.x + r.width) + 3) << "clear of the next header";
        EXPECT_LT(ink.bottom, (int)r.y) << "above the list";
        // Pen on the baseline a descent above the list: the first two headers have no
        // descender, and end there.
        if (list == ComMenuListBaudRate || list == ComMenuListDataBits)
        {
            EXPECT_NEAR(ink.bottom, r.y - state->font.descent, 1.0f) << "baseline";
        }
    }
}

// [SECTION] Labels

// Port labels centred across with the baseline on the cell's middle, row labels centred
// across from the row's top, "Connect" centred both ways.
TEST_F(ComMenuDrawing, LabelsAreCentredWhereTheirBoxesSayAndNeverCut)
{
    host.ports[2].exists = true;
    host.ports[6].exists = true;
    OpenMenu();
    const Font *font = &state->font;
    const f32 L = font->lineHeight;
    struct Label
    {
        const char *text;
        Rect box;
        Color fill;
        f32 baseline;
    };
    std::vector<Label> labels = {
        {"COM3", RectGrow(layout.cells[0], -1), NormalFill, layout.cells[0].y + 17.5f},
        {"COM7", RectGrow(layout.cells[1], -1), NormalFill, layout.cells[1].y + 17.5f},
        {"Connect", RectGrow(layout.connect, -1), Gray1,
         layout.connect.y + 12.5f + L / 2 - font->descent},
    };
    const char *baudNames[] = {"110", "9600", "256000"};
    const u32 baudRows[] = {BaudRate110, BaudRate9600, BaudRate256000};
    for (int i = 0; i < 3; i++)
    {
        Rect row = GetComMenuRow(&layout, ComMenuListBaudRate, baudRows[i], L);
        labels.push_back({baudNames[i], row, NormalFill, row.y + font->ascent});
    }
    Rect space = GetComMenuRow(&layout, ComMenuListParity, ParitySpace, L);
    labels.push_back({"Space", space, NormalFill, space.y + font->ascent});
    Rect oneAndHalf = GetComMenuRow(&layout, ComMenuListStopBits, StopBitsOneAndHalf, L);
    labels.push_back({"1.5", oneAndHalf, NormalFill, oneAndHalf.y + font->ascent});

    for (const Label &label : labels)
    {
        SCOPED_TRACE(label.text);
        Ink ink = FindInk(label.box, label.fill);
        ASSERT_GT(ink.count, 0);
        // Inside its box with room to spare on every side: nothing cut.
        EXPECT_GT(ink.left, (int)label.box.x);
        EXPECT_LT(ink.right, (int)(label.box.x + label.box.width) - 1);
        EXPECT_GE(ink.top, (int)label.box.y);
        EXPECT_LT(ink.bottom, (int)(label.box.y + label.box.height));
        f32 inkCentre = (ink.left + ink.right + 1) / 2.0f;
        EXPECT_NEAR(inkCentre, label.box.x + label.box.width / 2, 1.5f) << "centred across";
        // Only the p of "Space" reaches below the baseline.
        f32 lowest = label.baseline + (strchr(label.text, 'p') ? font->descent : 0);
        EXPECT_LE(ink.bottom, lowest + 0.5f) << "baseline";
        EXPECT_GE(ink.bottom + 1.0f, label.baseline - 1.0f) << "baseline";
    }
}

// [SECTION] Connect

TEST_F(ComMenuDrawing, ConnectShowsWhetherItWouldChangeWhatIsOpen)
{
    host.ports[2].exists = true;
    host.ports[6].exists = true;
    OpenComPort(2, StartSettings);
    const struct
    {
        const char *name;
        u32 pendingIndex;
        u32 pendingBaud;
        u8 extraSetting;
        bool overConnect, held;
        ColorSet look;
    } cases[] = {
        {"the open port as it is", 2, BaudRate115200, 0, false, false, NormalSet},
        {"another baud rate", 2, BaudRate9600, 0, false, false, ReadySet},
        {"another port", 6, BaudRate115200, 0, false, false, ReadySet},
        {"the host's own setting differs", 2, BaudRate115200, 1, false, false, ReadySet},
        {"hovered, ready", 6, BaudRate115200, 0, true, false, HoverSet},
        {"hovered, as it is", 2, BaudRate115200, 0, true, false, HoverSet},
        {"held on it", 2, BaudRate115200, 0, true, true, PressSet},
    };
    OpenMenu();
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        state->pendingPort = state->openPort;
        state->pendingPort.index = c.pendingIndex;
        state->pendingPort.settings.baudRate = c.pendingBaud;
        state->pendingPort.settings.extraSetting = c.extraSetting;
        Vec2 mouse = c.overConnect ? Centre(layout.connect) : MakeVec2(Width - 1, Height - 1);
        if (c.held)
            Hold(mouse, mouse);
        else
            Hover(mouse);
        ExpectButton(layout.connect, c.look);
        if (c.pendingBaud == BaudRate9600 && !c.overConnect)
            SavePicture("com-menu-com3-open-9600-chosen");
    }
}

TEST_F(ComMenuDrawing, ChosenWhileNothingIsOpenConnectIsReady)
{
    host.ports[2].exists = true;
    OpenMenu();
    state->pendingPort.isOpen = 1;
    state->pendingPort.index = 0;  // the same index the closed openPort holds
    Away();
    ASSERT_EQ(state->openPort.index, 0u);
    ExpectButton(layout.connect, ReadySet);
}

// [SECTION] As shipped

// With the shipped configuration's colours, in a typical moment (COM3 open, 9600 chosen,
// the mouse on a row), every cell, row and the button show a label of their own.
TEST_F(ComMenuDrawing, WithTheShippedColoursEveryLabelShows)
{
    FreeGlobalConfiguration(GlobalConfig);
    LoadGlobalConfiguration(&host.platform, GlobalConfig, &state->arena);
    host.ports[2].exists = true;
    host.ports[6].exists = true;
    OpenComPort(2, StartSettings);
    OpenMenu();
    const f32 L = state->font.lineHeight;
    Vec2 row9600 = Centre(GetComMenuRow(&layout, ComMenuListBaudRate, BaudRate9600, L));
    input.buttons[InputMouseLeft] = {1, 0, {}};
    input.pressPosition[0] = input.mousePosition = row9600;
    Frame();
    Hover(Centre(GetComMenuRow(&layout, ComMenuListParity, ParityOdd, L)));
    SavePicture("com-menu");

    std::vector<Rect> boxes;
    for (u32 k = 0; k < layout.cellCount; k++)
        boxes.push_back(RectGrow(layout.cells[k], -1));
    for (u32 list = 0; list < ComMenuListCount; list++)
        for (u32 row = 0; row < layout.rowCounts[list]; row++)
            boxes.push_back(GetComMenuRow(&layout, list, row, L));
    boxes.push_back(RectGrow(layout.connect, -1));
    for (Rect box : boxes)
    {
        Pixel fill = At((int)box.x + 1, (int)box.y + 1);
        Ink ink = FindInk(box, (Color)fill.a << 24 | fill.r << 16 | fill.g << 8 | fill.b);
        EXPECT_GT(ink.count, 10) << "at " << box.x << ", " << box.y;
    }
}

}  // namespace
