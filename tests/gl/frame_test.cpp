// Whole frames through App_Update with the real start-up, the real configuration and font:
// the order of the frame's steps as what one step leaves for the next, the window title,
// the text-cursor request, and input that must not stop the frame.
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/com_menu.h"
#include "console/line_list.h"
#include "gl_fixture.h"

// Declared with C linkage as a function of the export's type, so calls below go to the update
// entry point linked into the test; every frame a test runs passes through it by way of Frame().
extern "C" AppUpdateFunction App_Update;

namespace {

// Each test starts after one full App_Initialize and one completed frame, so the view's
// rectangles, the top-bar buttons and the menu window already hold what a first frame leaves;
// state and menu point into the host's storage and stay valid until TearDown.
class WholeFrame : public GLHostTest
{
protected:
    void SetUp() override
    {
        GLHostTest::SetUp();
        // Ports 0 and 2 exist before start-up so the port list built there holds these two; the
        // port-menu case below relies on port 2 being its second cell.
        host.ports[0].exists = true;
        host.ports[2].exists = true;
        // A fixed host clock, so whatever start-up or a frame reads from the time is the same on
        // every run.
        FakeHostSetTime(&host, 2024, 4, 9, 12, 30, 5);
        App_Initialize(&host.platform, &host.memory);
        // GlobalAppState is read only after App_Initialize, which is what sets it.
        state = GlobalAppState;
        menu = FindWindow(&state->windowManager, ComMenuWindowName);
        ASSERT_NE(menu, nullptr);
        // This first frame lays out the view before any test reads textArea, topBarButtons or
        // clearButton.
        Frame();
    }
    void TearDown() override
    {
        // The expression list lives in the host's storage, so its compiled forms are freed before
        // the base TearDown releases that storage.
        FreeRegexList(&state->regexList);
        GLHostTest::TearDown();
    }

    // One frame. The host keeps reporting the mouse where it is; keys and flags are new.
    void Frame()
    {
        App_Update(&host.platform, &host.memory, &input, &output);
        Vec2 mouse = input.mousePosition;
        Vec2 press = input.pressPosition[0];
        // Resetting the whole record drops this frame's key transitions and flags, so a press is
        // seen in exactly one frame unless the test sets it again.
        input = AppInput{};
        input.mousePosition = mouse;
        input.pressPosition[0] = press;
        // A resize is flagged for one frame only; the test of an unflagged size change relies on
        // this reset.
        host.platform.WindowResized = 0;
    }

    // Press sets both button values, Hold only the second and Release only the first; the
    // Ctrl+digit shortcuts and Click act on a Release, dragging on a Hold.
    void Press(u32 key) { input.buttons[key] = {1, 1, {}}; }
    void Hold(u32 key) { input.buttons[key] = {0, 1, {}}; }
    void Release(u32 key) { input.buttons[key] = {1, 0, {}}; }
    // Ctrl held and the key pressed in the same frame, as a shortcut needs both.
    void Shortcut(u32 key) { Hold(InputKeyCtrl); Press(key); }
    void Mouse(Vec2 at) { input.mousePosition = at; }
    void PressMouse(Vec2 at)
    {
        Mouse(at);
        // The press position is set with the pointer so the frame sees the press where the pointer
        // is; Click below does the same for a release.
        input.pressPosition[0] = at;
        Press(InputMouseLeft);
    }
    void Click(Vec2 at)
    {
        Mouse(at);
        input.pressPosition[0] = at;
        Release(InputMouseLeft);
    }
    // The midpoint: a rectangle at (100, 0) of 400 by 300 gives (300, 150).
    static Vec2 Centre(Rect r) { return MakeVec2(r.x + r.width / 2, r.y + r.height / 2); }

    // The caret boundary before `column` of `line`, half a line down, nothing scrolled.
    Vec2 TextPoint(i32 line, i32 column)
    {
        const View *view = &state->view;
        // Glyphs are indexed from character 32, so 'a' is entry 65; its advance is used for every
        // column, which fits a font whose glyphs share one advance.
        f32 advance = state->font.glyphs['a' - 32].xAdvance;
        // The x adds the line spacing and one pixel past the boundary: with an advance of 8 and
        // spacing 2, column 4 lands at textArea.x + 35.
        return MakeVec2(view->textArea.x + (f32)GlobalConfig->LineSpacing +
                            advance * (f32)column + 1.0f,
                        view->textArea.y + view->lineHeight * ((f32)line + 0.5f));
    }

    void AddLines(const std::vector<std::string> &texts)
    {
        // Text goes onto the current last line and a fresh empty line follows each, so {"abcdef"}
        // leaves the console as {"abcdef", ""}, the same shape a received "hello\n" leaves.
        Line *line = GetLastLine(&state->lines);
        for (const std::string &text : texts)
        {
            LineAppendBytes(&state->lines, line, (const u8 *)text.data(), (u32)text.size());
            line = AddLineFromCString(&state->lines, "");
        }
    }

    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        // Walks the console from its first line; the casts to Line * need each Line's node to be
        // its first member.
        for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
            texts.push_back(std::string(line->text, line->length));
        return texts;
    }

    AppState *state = nullptr;
    Window *menu = nullptr;
    AppInput input = {};
    AppOutput output = {};
};

// [SECTION] What one step leaves for the next

TEST_F(WholeFrame, APortOpenedByCtrlDigitIsFirstReadInTheNextFrame)
{
    // Data is queued on port 2 before it is open; releasing Ctrl+3 opens index 2, named COM3.
    FakePortDeliver(&host, 2, "hello\n");
    Hold(InputKeyCtrl);
    Release(InputKey0 + 3);
    Frame();
    EXPECT_EQ(state->openPort.isOpen, 1);
    EXPECT_EQ(state->openPort.index, 2u);
    // The frame that opens the port does not read it yet.
    EXPECT_EQ(host.ports[2].readCalls, 0u);
    EXPECT_EQ(Texts(), std::vector<std::string>{""});
    EXPECT_STREQ(output.title, "Quill Barn [Disconnected]") << "built before the shortcuts";

    // The next frame reads what was queued, adds the received line and the empty line after it,
    // and the title names the port.
    Frame();
    EXPECT_GE(host.ports[2].readCalls, 1u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"hello", ""}));
    EXPECT_STREQ(output.title, "[COM3] Quill Barn");
}

TEST_F(WholeFrame, CtrlCCopiesTheSelectionThatTheFrameBeforeLeft)
{
    AddLines({"abcdef"});
    state->selectionStart = TextPosition{0, 0};
    state->selectionEnd = TextPosition{0, 2};

    // A press in the text and Ctrl+C in one frame: the copy comes first.
    PressMouse(TextPoint(0, 4));
    // The mouse press moves both ends of the selection to column 4, yet the copy takes columns 0
    // to 2, so the copy runs before the press is handled.
    Shortcut(InputKeyC);
    Frame();
    EXPECT_EQ(host.clipboard, "ab");
    EXPECT_EQ(state->selectionStart.column, 4);
    EXPECT_EQ(state->selectionEnd.column, 4);

    // Dragging on with Ctrl+C: the anchored, empty selection is copied.
    Mouse(TextPoint(0, 6));
    // Holding the button while the pointer reaches column 6 drags the selection end; the copy in
    // this frame still sees the empty 4..4 selection, so the clipboard is written with zero bytes.
    Hold(InputMouseLeft);
    Shortcut(InputKeyC);
    Frame();
    EXPECT_EQ(host.clipboardCalls, 2u);
    EXPECT_EQ(host.clipboardSize, 0u);
    EXPECT_EQ(state->selectionEnd.column, 6);

    // The next frame copies the dragged range, columns 4 to 6.
    Shortcut(InputKeyC);
    Frame();
    EXPECT_EQ(host.clipboard, "ef");

    // Ctrl+A and Ctrl+C together: the copy still comes first.
    state->selectionStart = state->selectionEnd = TextPosition{0, 0};
    // With Ctrl+A and C pressed together, the copy of the empty selection runs first and
    // select-all after it, so the following Ctrl+C copies everything, the trailing empty line
    // giving the final line feed.
    Hold(InputKeyCtrl);
    Press(InputKeyA);
    Press(InputKeyC);
    Frame();
    EXPECT_EQ(host.clipboardSize, 0u);
    Shortcut(InputKeyC);
    Frame();
    EXPECT_EQ(host.clipboard, "abcdef\n");
}

TEST_F(WholeFrame, AResizeCentresTheClosedMenuWhereItThenOpens)
{
    // The menu starts closed, so the resize must reposition it even while it is not shown.
    ASSERT_EQ(menu->open, 0);
    // Odd sizes test the rounding: the expected centre of a 1001 by 601 window is (500, 300), the
    // halves without their .5.
    host.platform.WindowWidth = 1001;
    host.platform.WindowHeight = 601;
    host.platform.WindowResized = 1;
    Frame();
    EXPECT_EQ(menu->rect.x, 500 - menu->rect.width / 2);
    EXPECT_EQ(menu->rect.y, 300 - menu->rect.height / 2);
    // Kept to show the menu later opens where the resize put it.
    Rect centred = menu->rect;

    host.platform.WindowWidth = 1280;  // a size change the host does not flag moves nothing
    // Ctrl+O opens the menu without centring it again.
    Shortcut(InputKeyO);
    Frame();
    EXPECT_EQ(menu->open, 1);
    EXPECT_EQ(menu->rect.x, centred.x);
    EXPECT_EQ(menu->rect.y, centred.y);
}

TEST_F(WholeFrame, TopBarButton2WithAndWithoutTheMenuOverIt)
{
    for (bool covered : {false, true})
    {
        SCOPED_TRACE(covered ? "under the open menu" : "uncovered");
        // The status message is cleared so an empty text means this click set nothing.
        memset(&state->statusMessage, 0, sizeof(state->statusMessage));
        menu->open = covered;
        // A rectangle at the top of the window over button 2; it only catches the click while
        // open.
        menu->rect = MakeRect(100, 0, 400, 300);
        Click(Centre(state->view.topBarButtons[2]));
        Frame();
        EXPECT_STREQ(state->statusMessage.text, covered ? "" : "Button does nothing.");
        // The open menu takes the hover, so the button underneath sees no click.
        EXPECT_EQ(state->view.mouseOverWindow, covered);
        // An empty frame lets the click pass before the next round.
        Frame();
    }
}

TEST_F(WholeFrame, TheTextCursorIsAskedForEveryFrame)
{
    GlobalConfig->ShowTextCursor = 1;
    AddLines({"some text"});
    // The menu covers x 400 to 800 and y 200 to 500, so (600, 300) falls inside it and (300, 300)
    // does not.
    menu->rect = MakeRect(400, 200, 400, 300);
    struct Case
    {
        const char *name;
        Vec2 mouse;
        bool menuOpen;
        u32 cursor;
    } cases[] = {
        {"over the text", {300, 300}, false, 1},
        {"over the top bar", {300, 30}, false, 0},
        {"over the text again", {600, 300}, false, 1},
        {"over the open menu", {600, 300}, true, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        menu->open = c.menuOpen;
        Mouse(c.mouse);
        // Each case is one frame with no new input but the pointer, so the request must be made
        // afresh every frame.
        Frame();
        EXPECT_EQ(output.showTextCursor, c.cursor);
    }
}

// [SECTION] Input that must not stop the frame

TEST_F(WholeFrame, BadInputNeverStopsTheFrame)
{
    struct Case
    {
        const char *name;
        std::function<void()> run;
    } cases[] = {
        {"a resize to 1 by 1",
         [this] {
             menu->open = 1;
             // A 1 by 1 window with the menu open; presses at 0, 0.5, 1 and 30 reach the window's
             // edge and beyond, each with wheel scrolling, Down held and then End.
             host.platform.WindowWidth = 1;
             host.platform.WindowHeight = 1;
             host.platform.WindowResized = 1;
             for (f32 at : {0.0f, 0.5f, 1.0f, 30.0f})
             {
                 PressMouse(MakeVec2(at, at));
                 input.wheelVertical = -3;
                 Hold(InputKeyDown);
                 Frame();
                 Click(MakeVec2(at, at));
                 Press(InputKeyEnd);
                 Frame();
             }
         }},
        {"the menu dragged off the screen",
         [this] {
             menu->open = 1;
             // A press five pixels inside the menu's corner starts a drag.
             PressMouse(MakeVec2(menu->rect.x + 5, menu->rect.y + 5));
             Frame();
             // The pointer moves far up-left and far down-right while held; the menu must stay
             // within the 1280-pixel width both times.
             for (Vec2 at : {MakeVec2(-3000, -3000), MakeVec2(9000, 9000)})
             {
                 Mouse(at);
                 Hold(InputMouseLeft);
                 Frame();
                 EXPECT_GE(menu->rect.x, 0);
                 EXPECT_LE(menu->rect.x + menu->rect.width, 1280);
             }
             Release(InputMouseLeft);
             Frame();
         }},
        {"a selection past the end after a clear",
         [this] {
             // Three lines are selected and then removed with the clear button.
             AddLines({"one", "two", "three"});
             Shortcut(InputKeyA);
             Frame();
             Click(Centre(state->view.clearButton));
             Frame();
             state->selectionStart = TextPosition{2, 1};  // as a stale selection would be
             state->selectionEnd = TextPosition{40, 9};
             // Copy and the S and E shortcuts, each on a selection that reaches past the console;
             // the copy must produce exactly one byte.
             for (u32 key : {InputKeyC, InputKeyS, InputKeyE})
             {
                 Shortcut(key);
                 Frame();
             }
             EXPECT_EQ(host.clipboardSize, 1u);
         }},
        {"a port that vanishes while the menu lists it",
         [this] {
             Shortcut(InputKeyO);
             Frame();
             // LayoutComMenu gives the cells the menu draws, so the test can click port 2's cell,
             // the second one.
             ComMenuLayout layout = LayoutComMenu(state, menu);
             ASSERT_EQ(layout.cellCount, 2u);
             ASSERT_EQ(layout.cellPorts[1], 2u);
             // The port disappears after the list was built, so the click still makes it pending.
             host.ports[2].exists = false;
             Click(Centre(layout.cells[1]));
             Frame();
             EXPECT_EQ(state->pendingPort.index, 2u);
             // Releasing Enter tries to open the pending port; the failure closes the menu and
             // leaves nothing open.
             Release(InputKeyEnter);
             Frame();
             EXPECT_STREQ(state->statusMessage.text, "Couldn't open COM3 port.");
             EXPECT_EQ(menu->open, 0);
             EXPECT_EQ(state->openPort.isOpen, 0);
         }},
        {"the open port vanishes",
         [this] {
             // Ctrl+3 opens COM3, then the port vanishes and two reads are set to fail with -5 for
             // the two frames that follow.
             Hold(InputKeyCtrl);
             Release(InputKey0 + 3);
             Frame();
             host.ports[2].exists = false;
             FakePortFail(&host, 2, -5);
             FakePortFail(&host, 2, -5);
             Frame();
             Frame();
             EXPECT_TRUE(FakeHostHasDebugLine(&host, "COM port read Error!: -5"));
             // Asking to open it again reports it as unavailable.
             Hold(InputKeyCtrl);
             Release(InputKey0 + 3);
             Frame();
             EXPECT_STREQ(state->statusMessage.text, "COM3 not Available!");
             EXPECT_EQ(state->openPort.isOpen, 1) << "left open, as nothing closes it";
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        c.run();
        Frame();
        // After each case: at least one line, the hovered line inside the console and a non-empty
        // title.
        EXPECT_GE(state->lines.lineCount, 1u);
        EXPECT_GE(state->view.hoveredPosition.line, 0);
        EXPECT_LT(state->view.hoveredPosition.line, (i32)state->lines.lineCount);
        EXPECT_NE(output.title[0], 0);
        // The next case starts from a console like start-up's.
        host.platform.WindowWidth = 1280;
        host.platform.WindowHeight = 720;
        host.platform.WindowResized = 1;
        menu->open = 0;
        host.ports[2].exists = true;
        ClearConsole();
        // This frame applies the flagged resize and the cleared console.
        Frame();
    }
}

// Ten megabytes without a line feed stay one line, and the frames that receive it and
// show it still finish; the figure goes to the test's output.
TEST_F(WholeFrame, TenMegabytesWithoutALineFeed)
{
    // Reads queued on port 0 are dropped so only the block below arrives; Ctrl+1 opens index 0.
    host.ports[0].reads.clear();
    Hold(InputKeyCtrl);
    Release(InputKey0 + 1);
    Frame();
    // 10 << 20 is 10,485,760 bytes.
    const u32 size = 10u << 20;
    FakePortDeliver(&host, 0, std::string(size, 'x'));
    auto start = std::chrono::steady_clock::now();
    // This frame receives the whole block; with no line feed no empty line follows, so the console
    // keeps one line.
    Frame();
    auto received = std::chrono::steady_clock::now();
    // Hovering column 50 makes the next frame find a position within the long line.
    Mouse(TextPoint(0, 50));
    Frame();
    auto shown = std::chrono::steady_clock::now();
    ASSERT_EQ(state->lines.lineCount, 1u);
    EXPECT_EQ(GetLastLine(&state->lines)->length, size);

    Shortcut(InputKeyA);
    Frame();
    Shortcut(InputKeyC);
    Frame();
    // Select-all then copy gives one byte more than the line's length.
    EXPECT_EQ(host.clipboardSize, size + 1);
    printf("10 MB without a line feed: receiving frame %.0f ms, next frame %.0f ms\n",
           std::chrono::duration<double, std::milli>(received - start).count(),
           std::chrono::duration<double, std::milli>(shown - received).count());
}

}  // namespace
