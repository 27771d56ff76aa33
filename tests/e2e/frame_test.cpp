// The terminal as a person uses it: the real host and library in a window of a private X
// server, the demo device behind a pseudo-terminal, real X input from xdotool, the X
// clipboard read back with xclip, and what the window shows read from the host's pictures
// (SIGUSR1 makes it write the next frame).
//
// Every wait ends on something observable: a frame drawn after the input was sent, a
// picture that shows a state, bytes the device received, a file, the clipboard. The
// deadline only guards against a hang and is generous for the sanitizer build.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"
#include "terminal_session.h"
#include "x_session.h"

namespace
{

const double Deadline = 120.0;

// What the shipped configuration and layout put on the screen.
const unsigned Background = 0x212121;
const unsigned Foreground = 0xF8F8F2;
const unsigned Button = 0xFFFFFF;
const unsigned ButtonSelected = 0xAE81FF;
const unsigned ButtonReady = 0xA6E22E;
const unsigned WindowBorder = 0xB4B4B4;  // UiLightGray1
const unsigned WindowBackground = 0x454545;  // between UiGray1 and UiGray2
const int TopBarHeight = 60;
const int ScrollbarWidth = 18;  // the handle and its padding
const int GutterWidth = 40;
const int TitleHeight = 22;

const char *const HelpReply = "commands: help, version, uptime, stats, reboot";

double Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// [SECTION] Reading pictures

struct Box
{
    int x0, y0, x1, y1;  // inclusive
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
    int CenterX() const { return (x0 + x1) / 2; }
    int CenterY() const { return (y0 + y1) / 2; }
};

// The first run of at least `length` pixels of `color`, searching rows from the top
// within [y0, y1]; false when there is none.
bool FindRun(const Picture &picture, unsigned color, int length, int y0, int y1, Box *run)
{
    Rgb want = RgbOf(color);
    for (int y = y0; y <= y1 && y < picture.height; ++y)
    {
        int start = -1;
        for (int x = 0; x <= picture.width; ++x)
        {
            bool match = x < picture.width && Distance(picture.At(x, y), want) <= 3;
            if (match && start < 0)
                start = x;
            if (!match && start >= 0)
            {
                if (x - start >= length)
                {
                    *run = {start, y, x - 1, y};
                    return true;
                }
                start = -1;
            }
        }
    }
    return false;
}

// The box around every pixel of `color` inside `area`; false when there is none.
bool FindColor(const Picture &picture, unsigned color, Box area, Box *found, int *count = nullptr)
{
    Rgb want = RgbOf(color);
    Box box = {picture.width, picture.height, -1, -1};
    int n = 0;
    for (int y = area.y0; y <= area.y1; ++y)
        for (int x = area.x0; x <= area.x1; ++x)
            if (Distance(picture.At(x, y), want) <= 3)
            {
                ++n;
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
            }
    if (count)
        *count = n;
    if (n)
        *found = box;
    return n > 0;
}

// A console line as drawn: the rows and columns of its text, and how many of its bright
// pixels are white, green and orange.
struct Band
{
    Box box;
    int plain, info, warning;
};

Box TextArea(const Picture &picture)
{
    return {GutterWidth, TopBarHeight + 1, picture.width - ScrollbarWidth - 1, picture.height - 20};
}

// The text lines in the text area, top to bottom: runs of rows with bright pixels. Lines
// never touch (the font's line height covers every glyph, and lines are spaced); the rows
// of mark bars and banners are told apart by their long unbroken runs, which text has not.
std::vector<Band> TextBands(const Picture &picture)
{
    const Rgb background = RgbOf(Background);
    Box area = TextArea(picture);
    std::vector<Band> bands;
    bool inside = false;
    for (int y = area.y0; y <= area.y1 + 1; ++y)
    {
        Band row = {{area.x1, y, area.x0, y}, 0, 0, 0};
        int run = 0, longest = 0, bright = 0;
        for (int x = area.x0; y <= area.y1 && x <= area.x1; ++x)
        {
            Rgb p = picture.At(x, y);
            run = Distance(p, background) > 6 ? run + 1 : 0;
            longest = std::max(longest, run);
            if (Distance(p, background) < 100)
                continue;
            ++bright;
            row.box.x0 = std::min(row.box.x0, x);
            row.box.x1 = std::max(row.box.x1, x);
            int high = std::max(p.r, std::max(p.g, p.b)), low = std::min(p.r, std::min(p.g, p.b));
            if (high - low < 24)
                ++row.plain;
            else if (p.g > p.r && p.r > p.b)
                ++row.info;
            else if (p.r > p.g && p.g > p.b)
                ++row.warning;
        }
        bool ink = bright > 0 && longest < 200;
        if (ink && !inside)
            bands.push_back(row);
        else if (ink)
        {
            Band &band = bands.back();
            band.box = {std::min(band.box.x0, row.box.x0), band.box.y0,
                        std::max(band.box.x1, row.box.x1), y};
            band.plain += row.plain;
            band.info += row.info;
            band.warning += row.warning;
        }
        inside = ink;
    }
    return bands;
}

enum LineColor { Plain, Info, Warning };

LineColor ColorOf(const Band &band)
{
    if (band.info > band.plain && band.info > band.warning)
        return Info;
    if (band.warning > band.plain && band.warning > band.info)
        return Warning;
    return Plain;
}

// The scrollbar: the track between the top bar and the follow button, and the handle on
// it, lighter than the track at the bar's middle column.
struct Scrollbar
{
    int trackTop, trackBottom;
    int handleTop, handleBottom;
};

bool FindScrollbar(const Picture &picture, Scrollbar *bar)
{
    const Rgb background = RgbOf(Background);
    int x = picture.width - ScrollbarWidth / 2;
    *bar = {TopBarHeight, -1, -1, -1};
    // Up from the bottom through the follow button's fill to its top edge, drawn in the
    // background colour just under the track.
    bool fill = false;
    for (int y = picture.height - 2; y > TopBarHeight && bar->trackBottom < 0; --y)
    {
        bool edge = Distance(picture.At(x, y), background) <= 3;
        if (edge && fill)
            bar->trackBottom = y - 1;
        fill = fill || !edge;
    }
    for (int y = TopBarHeight + 1; y <= bar->trackBottom; ++y)
    {
        if (picture.At(x, y).r < 0x34)
            continue;
        if (bar->handleTop < 0)
            bar->handleTop = y;
        bar->handleBottom = y;
    }
    return bar->trackBottom > 0 && bar->handleTop > 0;
}

// [SECTION] The fixture

std::string Escape(const std::string &text)
{
    std::string out;
    for (unsigned char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c >= 32 && c < 127)
            out += (char)c;
        else
        {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// What the demo device's --trace lines say it received, decoded.
std::string DecodeTrace(const std::string &output)
{
    std::string bytes;
    std::istringstream lines(output);
    std::string line;
    const std::string prefix = "received: ";
    while (std::getline(lines, line))
    {
        if (line.rfind(prefix, 0) != 0)
            continue;
        for (size_t i = prefix.size(); i < line.size(); ++i)
        {
            if (line[i] != '\\' || i + 1 >= line.size())
            {
                bytes += line[i];
                continue;
            }
            char code = line[++i];
            if (code == 'n')
                bytes += '\n';
            else if (code == 'r')
                bytes += '\r';
            else if (code == 'x' && i + 2 < line.size())
            {
                bytes += (char)strtol(line.substr(i + 1, 2).c_str(), nullptr, 16);
                i += 2;
            }
            else
                bytes += code;
        }
    }
    return bytes;
}

struct FrameTest : ::testing::Test
{
    XServer x = {};
    DemoDevice demo = {};
    HostProcess host = {};
    std::string tree;
    std::string shot;
    std::string window;
    std::string savedDisplay;
    bool hadDisplay = false;
    Picture picture;  // the latest frame

    void SetUp() override
    {
        const char *display = getenv("DISPLAY");
        hadDisplay = display != nullptr;
        if (display)
            savedDisplay = display;
        ASSERT_TRUE(StartXServer(&x, 1280, 800, Deadline)) << x.process.output;
        setenv("DISPLAY", x.display.c_str(), 1);
    }

    void TearDown() override
    {
        if (host.pid > 0 && host.outputFd >= 0)
        {
            kill(host.pid, SIGTERM);
            if (WaitForExit(&host, Deadline) != 0)
                ADD_FAILURE() << "the host did not close cleanly:\n" << host.output;
        }
        StopDemoDevice(&demo);
        StopXServer(&x);
        RemoveRunTree(tree);
        if (hadDisplay)
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // The demo device, silent but for its shell, then the host with it as COM1.
    void Start()
    {
        ASSERT_TRUE(StartDemoDevice(&demo, {"--quiet-boot", "--rate", "0.001", "--pause", "0",
                                            "--seed", "1", "--trace"}))
            << demo.process.output;
        tree = MakeRunTree(std::string(QB_RUN_DIR) + "/Quillbarn.so");
        ASSERT_FALSE(tree.empty());
        shot = tree + "/frame.png";
        ASSERT_TRUE(StartHost(&host, tree + "/quillbarn",
                              {"--debug", "--port", demo.path, "--resources", QB_RUN_DIR, "--save-dir", tree,
                               "--screenshot", shot, "--no-reload"}));
        ASSERT_TRUE(WaitForOutput(&host, "window title \"Quill Barn [Disconnected]\"", Deadline))
            << host.output;
        ToolResult found = RunTool(x.display, "xdotool", {"search", "--name", "Quill Barn"}, Deadline);
        ASSERT_EQ(found.status, 0) << found.errors;
        window = found.output.substr(0, found.output.find('\n'));
        ASSERT_FALSE(window.empty());
        // No window manager: the keyboard goes where the focus is set.
        ASSERT_TRUE(Xdo({"windowfocus", "--sync", window}));
        ASSERT_TRUE(Park());
    }

    bool Xdo(const std::vector<std::string> &args)
    {
        ToolResult result = RunTool(x.display, "xdotool", args, Deadline);
        if (result.status != 0)
            ADD_FAILURE() << "xdotool " << args[0] << ": " << result.status << " " << result.errors;
        return result.status == 0;
    }

    // The next frame the host draws, which began after everything sent so far reached it.
    bool Frame()
    {
        size_t from = host.output.size();
        if (kill(host.pid, SIGUSR1) != 0)
            return false;
        if (!WaitForOutput(&host, "quillbarn: wrote frame", Deadline, from))
        {
            ADD_FAILURE() << "no frame written:\n" << host.output.substr(from);
            return false;
        }
        return LoadPicture(shot, &picture);
    }

    // Frames until one shows what `shows` looks for.
    bool WaitForPicture(const std::function<bool(const Picture &)> &shows, const char *what)
    {
        double end = Now() + Deadline;
        while (Now() < end)
        {
            if (!Frame())
                return false;
            if (shows(picture))
                return true;
        }
        std::string kept = std::string("/tmp/qb-e2e-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        CopyFileTo(shot, kept);
        ADD_FAILURE() << "the window never showed " << what << " (last frame: " << kept << ")";
        return false;
    }

    bool MoveTo(int px, int py)
    {
        return Xdo({"mousemove", "--window", window, std::to_string(px), std::to_string(py)}) && Frame();
    }

    // The mouse to an empty place of the top bar, away from the text and the buttons.
    bool Park() { return MoveTo(700, 30); }

    bool Click(int px, int py)
    {
        return MoveTo(px, py) && Xdo({"mousedown", "1"}) && Frame() && Xdo({"mouseup", "1"}) && Frame();
    }

    bool Drag(int fromX, int fromY, int toX, int toY)
    {
        return MoveTo(fromX, fromY) && Xdo({"mousedown", "1"}) && Frame() &&
               MoveTo((fromX + toX) / 2, (fromY + toY) / 2) && MoveTo(toX, toY) &&
               Xdo({"mouseup", "1"}) && Frame();
    }

    bool Key(const std::string &key) { return Xdo({"key", key}) && Frame(); }

    // Held as a person holds them: the modifiers down over frames, the key in between.
    bool Chord(const std::vector<std::string> &modifiers, const std::string &key)
    {
        for (const std::string &modifier : modifiers)
            if (!Xdo({"keydown", modifier}))
                return false;
        bool done = Frame() && Key(key);
        for (const std::string &modifier : modifiers)
            done = Xdo({"keyup", modifier}) && done;
        return Frame() && done;
    }

    std::string Received() { return DecodeTrace(demo.process.output); }

    // Until the device has received `bytes` in all.
    bool WaitForDevice(const std::string &bytes)
    {
        double end = Now() + Deadline;
        while (Received() != bytes)
        {
            if (Now() >= end || !ReadOutput(&demo.process, end - Now()))
            {
                // What the host said last tells a key it never saw from a byte it lost.
                size_t tail = host.output.size() > 3000 ? host.output.size() - 3000 : 0;
                ADD_FAILURE() << "the device received \"" << Escape(Received()) << "\", not \""
                              << Escape(bytes) << "\"; the host's last output:\n"
                              << host.output.substr(tail);
                return false;
            }
        }
        return true;
    }

    // Typed, then the device's record checked, so the next keys land in a later frame.
    bool Type(const std::string &text)
    {
        std::string expected = Received() + text;
        return Xdo({"type", text}) && WaitForDevice(expected);
    }

    bool Enter()
    {
        std::string expected = Received() + "\n";
        return Xdo({"key", "Return"}) && WaitForDevice(expected);
    }

    bool Clipboard(std::string *text)
    {
        ToolResult result = RunTool(x.display, "xclip", {"-o", "-selection", "clipboard"}, Deadline);
        *text = result.output;
        return result.status == 0;
    }

    bool WaitForClipboard(const std::string &expected)
    {
        std::string text;
        double end = Now() + Deadline;
        while (Now() < end)
        {
            if (Clipboard(&text) && text == expected)
                return true;
            if (!Frame())
                return false;
        }
        ADD_FAILURE() << "the clipboard holds \"" << Escape(text) << "\", not \"" << Escape(expected) << "\"";
        return false;
    }

    bool WaitForTitle(const std::string &title, size_t from)
    {
        bool shown = WaitForOutput(&host, "window title \"" + title + "\"", Deadline, from);
        if (!shown)
            ADD_FAILURE() << "no title \"" << title << "\":\n" << host.output.substr(from);
        return shown;
    }

    // [SECTION] The COM Menu

    // The "COM Menu" by its top border, the longest line of the window border's colour.
    static bool FindMenu(const Picture &picture, Box *menu)
    {
        return FindRun(picture, WindowBorder, 300, TopBarHeight, picture.height - 1, menu);
    }

    static bool MenuShown(const Picture &picture)
    {
        Box menu;
        return FindMenu(picture, &menu);
    }

    // The colour inside the first port cell (COM1), under the title bar at the left.
    static Rgb FirstCellColor(const Picture &picture, const Box &menu, int *x, int *y)
    {
        *x = menu.x0 + 20;
        *y = menu.y0 + TitleHeight + 17;
        return picture.At(*x, *y);
    }

    static bool FirstCellChosen(const Picture &picture)
    {
        Box menu;
        int x, y;
        return FindMenu(picture, &menu) &&
               Distance(FirstCellColor(picture, menu, &x, &y), RgbOf(ButtonSelected)) <= 3;
    }

    // Chooses COM1 in the open menu and waits for "Connect" to be ready; returns its box.
    bool ChooseTheDemoDevice(Box *connect)
    {
        Box menu;
        int cellX, cellY;
        if (!WaitForPicture(MenuShown, "the \"COM Menu\""))
            return false;
        EXPECT_TRUE(FindMenu(picture, &menu));
        EXPECT_LE(Distance(FirstCellColor(picture, menu, &cellX, &cellY), RgbOf(Button)), 3)
            << "COM1 is not chosen before a click";
        if (!Click(cellX, cellY) || !Park())
            return false;
        bool ready = WaitForPicture(
            [&](const Picture &shown) {
                Box area = {menu.x0, menu.y0 + TitleHeight + 40, menu.x1, std::min(menu.y0 + 500, shown.height - 1)};
                return FirstCellChosen(shown) && FindColor(shown, ButtonReady, area, connect);
            },
            "COM1 chosen and \"Connect\" ready");
        if (ready)
        {
            EXPECT_GE(connect->Width(), 70);
            EXPECT_GE(connect->Height(), 20);
        }
        return ready;
    }

    // Ctrl+O, COM1, Enter: connected to the demo device.
    void Connect()
    {
        Box connect;
        ASSERT_TRUE(Chord({"ctrl"}, "o"));
        ASSERT_TRUE(ChooseTheDemoDevice(&connect));
        size_t from = host.output.size();
        ASSERT_TRUE(Key("Return"));
        ASSERT_TRUE(WaitForTitle("[COM1] Quill Barn", from));
        ASSERT_TRUE(WaitForPicture([](const Picture &shown) { return !MenuShown(shown); },
                                   "the \"COM Menu\" closed after Enter"));
    }

    // Sends "help" and waits until the window shows the echo, the reply and the prompt.
    void Help()
    {
        ASSERT_TRUE(Type("help"));
        ASSERT_TRUE(Enter());
        ASSERT_TRUE(WaitForPicture([](const Picture &shown) { return TextBands(shown).size() == 3; },
                                   "three lines: the echo, the reply and the prompt"));
    }
};

// [SECTION] Tests

TEST_F(FrameTest, TheMenuKeyOpensTheComMenuWhoseConnectButtonOpensTheChosenPort)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Key("Menu"));
    Box connect;
    ASSERT_TRUE(ChooseTheDemoDevice(&connect));
    size_t from = host.output.size();
    ASSERT_TRUE(Click(connect.CenterX(), connect.CenterY()));
    ASSERT_TRUE(WaitForTitle("[COM1] Quill Barn", from));
    ASSERT_TRUE(Park());
    ASSERT_TRUE(WaitForPicture([](const Picture &shown) { return !MenuShown(shown); },
                               "the \"COM Menu\" closed after \"Connect\""));

    // The menu key toggles it: open again on the open port, then closed.
    ASSERT_TRUE(Key("Menu"));
    ASSERT_TRUE(WaitForPicture(FirstCellChosen, "the \"COM Menu\" again, with COM1 chosen"));
    ASSERT_TRUE(Key("Menu"));
    ASSERT_TRUE(WaitForPicture([](const Picture &shown) { return !MenuShown(shown); },
                               "the \"COM Menu\" closed by the menu key"));
    EXPECT_EQ(Received(), "");
}

TEST_F(FrameTest, TypedTextReachesTheDeviceAndItsColouredLinesComeBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(Received(), "") << "Enter in the menu connects; it is not sent";

    // A typo mended with Backspace: the device gets byte 8 and erases on its side too.
    ASSERT_TRUE(Type("helq"));
    std::string before = Received();
    ASSERT_TRUE(Xdo({"key", "BackSpace"}));
    ASSERT_TRUE(WaitForDevice(before + "\b"));
    ASSERT_TRUE(Type("p"));
    ASSERT_TRUE(Enter());
    EXPECT_EQ(Received(), "helq\bp\n");
    ASSERT_TRUE(WaitForPicture([](const Picture &shown) { return TextBands(shown).size() == 3; },
                               "the echo, the reply and the prompt"));

    // What the console holds, by Ctrl+A and Ctrl+C.
    ASSERT_TRUE(Chord({"ctrl"}, "a"));
    ASSERT_TRUE(Chord({"ctrl"}, "c"));
    ASSERT_TRUE(WaitForClipboard(std::string("demo> help\n") + HelpReply + "\ndemo> "));
    ASSERT_TRUE(Chord({"ctrl"}, "a"));  // nothing selected again

    // The boot log: plain lines, then every level in its colour.
    ASSERT_TRUE(Type("reboot"));
    ASSERT_TRUE(Enter());
    std::vector<Band> bands;
    ASSERT_TRUE(WaitForPicture(
        [&](const Picture &shown) {
            bands = TextBands(shown);
            return bands.size() == 13;
        },
        "the boot log"));
    const LineColor expected[13] = {Plain, Plain, Plain, Plain, Plain, Info, Info,
                                    Info,  Info,  Warning, Info, Info, Info};
    for (size_t i = 0; i < bands.size(); ++i)
        EXPECT_EQ(ColorOf(bands[i]), expected[i])
            << "line " << i + 1 << ": " << bands[i].plain << " plain, " << bands[i].info
            << " info, " << bands[i].warning << " warning pixels";

    // Two commands typed faster than frames are drawn still arrive as typed.
    std::string typed = Received();
    ASSERT_TRUE(Xdo({"key", "--delay", "0", "v", "e", "r", "s", "i", "o", "n", "Return", "u", "p",
                     "t", "i", "m", "e", "Return"}));
    ASSERT_TRUE(WaitForDevice(typed + "version\nuptime\n"));
}

TEST_F(FrameTest, ADraggedSelectionIsCopiedSavedAndClearedAway)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Help());
    std::vector<Band> bands = TextBands(picture);

    // From the first letter of the echo to past the end of the reply.
    ASSERT_TRUE(Drag(bands[0].box.x0, bands[0].box.CenterY(), bands[1].box.x1 + 40, bands[1].box.CenterY()));
    ASSERT_TRUE(Park());
    const std::string selected = std::string("demo> help\n") + HelpReply;
    ASSERT_TRUE(WaitForPicture(
        [](const Picture &shown) {
            Box save;
            return FindRun(shown, Button, 100, 0, TopBarHeight - 1, &save);
        },
        "the \"Save To File\" button"));

    ASSERT_TRUE(Chord({"ctrl"}, "c"));
    ASSERT_TRUE(WaitForClipboard(selected));

    ASSERT_TRUE(Chord({"ctrl"}, "s"));
    std::string saved;
    std::regex name(R"(QuillbarnSave_\d{4,}-\d{2}-\d+_\d+-\d{2}-\d{2}\.txt)");
    double end = Now() + Deadline;
    while (saved.empty() && Now() < end)
    {
        DIR *folder = opendir(tree.c_str());
        ASSERT_NE(folder, nullptr);
        while (struct dirent *entry = readdir(folder))
            if (std::regex_match(entry->d_name, name))
                saved = tree + "/" + entry->d_name;
        closedir(folder);
        if (saved.empty())
        {
            ASSERT_TRUE(Frame());
        }
    }
    ASSERT_FALSE(saved.empty()) << host.output;
    std::ifstream file(saved, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, selected);

    // Ctrl+Shift+C empties the console and copies nothing.
    ASSERT_TRUE(Chord({"ctrl", "shift"}, "c"));
    ASSERT_TRUE(WaitForPicture([](const Picture &shown) { return TextBands(shown).empty(); },
                               "an empty console"));
    Box save;
    EXPECT_FALSE(FindRun(picture, Button, 100, 0, TopBarHeight - 1, &save)) << "nothing is selected";
    std::string text;
    ASSERT_TRUE(Clipboard(&text));
    EXPECT_EQ(text, selected);
}

TEST_F(FrameTest, TheWheelAndPageUpScrollAndTheFollowButtonReturnsToTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Twice a screenful of lines: the echo and the reply of each "help".
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE(Type("help"));
        ASSERT_TRUE(Enter());
    }
    Scrollbar end = {};
    ASSERT_TRUE(WaitForPicture(
        [&](const Picture &shown) {
            std::vector<Band> bands = TextBands(shown);
            return FindScrollbar(shown, &end) && end.handleTop > end.trackTop + 100 &&
                   end.handleBottom >= end.trackBottom - 2 && !bands.empty() &&
                   bands.back().box.y1 > end.trackBottom - 30;
        },
        "the end of 81 lines, the handle at the bottom of the track"));

    // One notch up: the view leaves the end and stays there.
    ASSERT_TRUE(MoveTo(600, 400));
    ASSERT_TRUE(Xdo({"click", "4"}));
    Scrollbar up = {};
    ASSERT_TRUE(WaitForPicture(
        [&](const Picture &shown) {
            return FindScrollbar(shown, &up) && up.handleBottom < end.handleBottom - 5;
        },
        "the handle moved up by the wheel"));

    ASSERT_TRUE(Key("Prior"));
    Scrollbar paged = {};
    ASSERT_TRUE(WaitForPicture(
        [&](const Picture &shown) {
            return FindScrollbar(shown, &paged) && paged.handleTop < up.handleTop - 200;
        },
        "the handle a page further up"));

    // The follow button, under the track, brings the end back.
    ASSERT_TRUE(Click(picture.width - ScrollbarWidth / 2, end.trackBottom + 8));
    ASSERT_TRUE(Park());
    ASSERT_TRUE(WaitForPicture(
        [&](const Picture &shown) {
            Scrollbar back;
            return FindScrollbar(shown, &back) && back.handleTop == end.handleTop &&
                   back.handleBottom == end.handleBottom;
        },
        "the handle back at the end"));
}

TEST_F(FrameTest, HoldingCtrlOverALineShowsWhenItArrived)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Help());
    Band reply = TextBands(picture)[1];
    int mouseX = 300, mouseY = reply.box.CenterY() + 30;  // on the prompt line below

    // The tooltip's width: the run of window grey just above the mouse, or 0.
    auto tooltipWidth = [&](const Picture &shown) {
        int width = 0;
        // Past the window's left border, which stands on the mouse's column.
        for (int x = mouseX + 2; x < shown.width && Distance(shown.At(x, mouseY - 6), RgbOf(WindowBackground)) <= 24; ++x)
            ++width;
        return width;
    };
    ASSERT_TRUE(MoveTo(mouseX, mouseY));
    EXPECT_EQ(tooltipWidth(picture), 0);

    ASSERT_TRUE(Xdo({"keydown", "ctrl"}));
    int elapsed = 0;
    ASSERT_TRUE(WaitForPicture([&](const Picture &shown) { return (elapsed = tooltipWidth(shown)) > 20; },
                               "the tooltip with Ctrl held"));
    // With Shift as well the day and the date: a longer text.
    ASSERT_TRUE(Xdo({"keydown", "shift"}));
    ASSERT_TRUE(WaitForPicture([&](const Picture &shown) { return tooltipWidth(shown) > elapsed + 50; },
                               "the longer tooltip with Ctrl and Shift held"));
    ASSERT_TRUE(Xdo({"keyup", "shift"}));
    ASSERT_TRUE(Xdo({"keyup", "ctrl"}));
    ASSERT_TRUE(WaitForPicture([&](const Picture &shown) { return tooltipWidth(shown) == 0; },
                               "the tooltip gone with Ctrl let go"));
}

// Sent as one command each, every event a few milliseconds after the last, as a macro
// tool or a remote desktop sends them: each acts once, as when held over several frames.
TEST_F(FrameTest, QuickChordsKeysAndADragEachActOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    size_t from = host.output.size();
    ASSERT_TRUE(Xdo({"key", "ctrl+1"}));
    ASSERT_TRUE(WaitForTitle("[COM1] Quill Barn", from));
    ASSERT_NO_FATAL_FAILURE(Help());  // typed after the chord: reached the device it opened
    EXPECT_EQ(CountIn(host.output.substr(from), "COM1 Opened Successfully"), 1u) << host.output.substr(from);
    const std::vector<Band> bands = TextBands(picture);  // the echo, the reply, the prompt

    from = host.output.size();
    ASSERT_TRUE(Xdo({"key", "ctrl+a"}));
    ASSERT_TRUE(WaitForOutput(&host, "Selected Everything", Deadline, from)) << host.output.substr(from);
    ASSERT_TRUE(Xdo({"key", "ctrl+c"}));
    ASSERT_TRUE(WaitForClipboard(std::string("demo> help\n") + HelpReply + "\ndemo> "));
    EXPECT_EQ(CountIn(host.output.substr(from), "elected Everything"), 1u) << host.output.substr(from);

    // A press, a drag and a release in one command, from the echo's first letter to past
    // the end of the reply: the press empties the selection and anchors where it was.
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(bands[0].box.x0),
                     std::to_string(bands[0].box.CenterY()), "mousedown", "1", "mousemove", "--window", window,
                     std::to_string(bands[1].box.x1 + 40), std::to_string(bands[1].box.CenterY()), "mouseup", "1"}));
    ASSERT_TRUE(Xdo({"key", "ctrl+c"}));
    ASSERT_TRUE(WaitForClipboard(std::string("demo> help\n") + HelpReply));
    ASSERT_TRUE(Park());

    from = host.output.size();
    ASSERT_TRUE(Xdo({"key", "ctrl+o"}));
    ASSERT_TRUE(WaitForPicture(MenuShown, "the \"COM Menu\" opened by a quick Ctrl+O"));
    ASSERT_TRUE(Xdo({"key", "ctrl+o"}));
    ASSERT_TRUE(WaitForPicture([](const Picture &shown) { return !MenuShown(shown); },
                               "the \"COM Menu\" closed by a second one"));
    EXPECT_EQ(CountIn(host.output.substr(from), "[RefreshComPortList]"), 1u)
        << "the menu opened once:\n" << host.output.substr(from);

    // Each of two Enters and two Backspaces, though a key let go and pressed again at once
    // reaches the host's window library as the keyboard's repeat.
    std::string typed = Received();
    ASSERT_TRUE(Xdo({"key", "--delay", "0", "Return", "Return", "BackSpace", "BackSpace"}));
    ASSERT_TRUE(WaitForDevice(typed + "\n\n\b\b"));
    ASSERT_TRUE(Type("x"));  // after the four: nothing more came of them
    EXPECT_EQ(Received(), typed + "\n\n\b\bx");
}

TEST_F(FrameTest, AQuickTrackClickPagesOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    size_t from = host.output.size();
    ASSERT_TRUE(Xdo({"key", "ctrl+1"}));
    ASSERT_TRUE(WaitForTitle("[COM1] Quill Barn", from));
    // Sixty commands in one go, over three screenfuls of echoes and replies, and "version"
    // last, whose echo, reply and prompt below it tell that everything has come.
    std::string commands;
    std::vector<std::string> keys = {"key", "--delay", "0"};
    for (int i = 0; i < 60; ++i)
    {
        commands += "help\n";
        keys.insert(keys.end(), {"h", "e", "l", "p", "Return"});
    }
    commands += "version\n";
    keys.insert(keys.end(), {"v", "e", "r", "s", "i", "o", "n", "Return"});
    std::string typed = Received();
    ASSERT_TRUE(Xdo(keys));
    ASSERT_TRUE(WaitForDevice(typed + commands));
    // At rest: the handle and the last line where they were a frame before. The text moves
    // a quarter of the way a frame, so it stands still only within a few pixels of its goal.
    Scrollbar last = {-1, -1, -1, -1};
    int lastTop = -1;
    auto still = [&](const Picture &shown, const std::vector<Band> &bands, Scrollbar *bar) {
        bool same = FindScrollbar(shown, bar) && bar->handleTop == last.handleTop &&
                    bar->handleBottom == last.handleBottom && !bands.empty() && bands.back().box.y0 == lastTop;
        last = *bar;
        lastTop = bands.empty() ? -1 : bands.back().box.y0;
        return same;
    };
    // The end, whether or not the view kept up with lines that came several a frame.
    ASSERT_TRUE(Key("End"));
    Scrollbar end = {};
    ASSERT_TRUE(WaitForPicture(
        [&](const Picture &shown) {
            std::vector<Band> bands = TextBands(shown);
            size_t n = bands.size();
            auto width = [&](size_t k) { return bands[n - k].box.Width(); };
            // From the bottom: the prompt, the version's reply, its echo (wider than the help
            // echo above them), the help reply, the help echo; the prompt not cut off.
            bool complete = n >= 5 && width(1) < width(5) && width(3) > width(5) + 10 && width(3) < width(2) &&
                            bands[n - 1].box.y1 < TextArea(shown).y1;
            return still(shown, bands, &end) && complete;
        },
        "the version's reply and the prompt at the end, at rest"));

    // A click on the track above the handle pages up once. A page of a text area's height
    // moves the handle by its own height: the handle is to the track as the view is to the
    // content, and the travel as the content beyond one view.
    int x = picture.width - ScrollbarWidth / 2;
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(x),
                     std::to_string((end.trackTop + end.handleTop) / 2), "click", "1"}));
    Scrollbar clicked = {};
    ASSERT_TRUE(WaitForPicture(
        [&](const Picture &shown) { return still(shown, TextBands(shown), &clicked) && clicked.handleTop < end.handleTop; },
        "the handle at rest after the click"));
    int handle = end.handleBottom - end.handleTop + 1;
    ASSERT_GT(end.handleTop - end.trackTop, 2 * handle + 10) << "room for two pages, told from one";
    EXPECT_NEAR(end.handleTop - clicked.handleTop, handle, 2)
        << "one page: track " << end.trackTop << "-" << end.trackBottom << ", handle " << end.handleTop << "-"
        << end.handleBottom << ", then " << clicked.handleTop << "-" << clicked.handleBottom;
}

}  // namespace
