// The frame's commands through the fake host: the Ctrl shortcuts, the top-bar, "Clear"
// and "Save To File" buttons, and the "COM Menu" toggle and re-centring they use.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/frame_commands.h"
#include "app/frame_scrolling.h"
#include "console/selection_text.h"
#include "unit/frame_fixture.h"

namespace {

using FrameCommands = FrameTest;

// [SECTION] Ctrl+1 to Ctrl+9

struct PortCase
{
    // The name also singles out the one case whose port is made to fail, in the loop's failOpen
    // check.
    const char *name;
    std::vector<std::pair<u32, ButtonState>> digits;  // digit, its state this frame
    bool ctrl;
    std::vector<u32> present;                          // port indices the host lists
    bool menuOpen;
    i32 opened;                                        // index asked of the host; -1 none
    const char *status;                                // null: no message
    i32 kind;
};

// As the case names use them, the first number counts the key's changes this frame and the second
// says whether it ends the frame down. Released and Tapped both end up, and those are the states
// that act.
const ButtonState Released = {1, 0, {}};
const ButtonState Pressed = {1, 1, {}};
const ButtonState Held = {0, 1, {}};
const ButtonState Tapped = {2, 0, {}};

// Only a digit that goes up this frame acts, and only with Ctrl held. Digit d names port index d -
// 1, and digit 0 names none. Of several digits the highest wins: releasing 2 and 5 together opens
// COM5, which is index 4. Whenever a message is shown, the port list was refreshed first and the
// menu is closed.
TEST_F(FrameCommands, CtrlDigitOpensTheHighestReleasedPort)
{
    const PortCase cases[] = {
        {"2 and 5 released together", {{2, Released}, {5, Released}}, true, {0, 1, 4}, false, 4,
         "COM5 Opened Successfully", StatusMessageKindSuccess},
        {"pressed, not yet released", {{3, Pressed}}, true, {2}, false, -1, nullptr, 0},
        {"held", {{3, Held}}, true, {2}, false, -1, nullptr, 0},
        {"down and up within the frame", {{3, Tapped}}, true, {2}, false, 2,
         "COM3 Opened Successfully", StatusMessageKindSuccess},
        {"COM3 absent", {{3, Released}}, true, {0, 4}, false, -1, "COM3 not Available!",
         StatusMessageKindFailure},
        {"present but failing", {{3, Released}}, true, {2}, false, 2, "Couldn't open COM3 port.",
         StatusMessageKindFailure},
        {"released without Ctrl", {{3, Released}}, false, {2}, false, -1, nullptr, 0},
        {"digit 0 is not used", {{0, Released}}, true, {0}, false, -1, nullptr, 0},
        {"the menu closes, even for an absent port", {{9, Released}}, true, {}, true, -1,
         "COM9 not Available!", StatusMessageKindFailure},
    };
    for (const PortCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        for (u32 index : c.present)
            host.ports[index].exists = true;
        if (std::string(c.name) == "present but failing")
            host.ports[2].failOpen = true;
        // With COM1 open and lines received, a real open shows COM1 closed (closeCalls {0}) and
        // the console cleared. A shortcut that does nothing leaves "kept" in place.
        state->openPort.isOpen = 1;  // COM1 open, with lines received
        state->openPort.index = 0;
        SetLines({"kept", ""});
        menu->open = c.menuOpen;
        if (c.ctrl)
            Hold(InputKeyCtrl);
        for (const auto &digit : c.digits)
            input.buttons[InputKey0 + digit.first] = digit.second;

        OpenPortByShortcut(state, &input, menu);

        if (c.opened >= 0)
        {
            ASSERT_EQ(host.openCalls.size(), 1u);
            EXPECT_EQ(host.openCalls[0].index, (u32)c.opened);
            // The new port takes its settings from the port already open, which the fixture sets
            // to baud 115200.
            EXPECT_EQ(host.openCalls[0].settings.baudRate, (u32)BaudRate115200)
                << "opened with the open port's settings";
            EXPECT_EQ(host.closeCalls, std::vector<u32>{0});
            EXPECT_EQ(Texts(), std::vector<std::string>{""});
        }
        else
        {
            EXPECT_TRUE(host.openCalls.empty());
            EXPECT_TRUE(host.closeCalls.empty());
            EXPECT_EQ(Texts(), (std::vector<std::string>{"kept", ""}));
            EXPECT_EQ(state->openPort.isOpen, 1) << "the open port stays open";
            EXPECT_EQ(state->openPort.index, 0u);
        }
        if (c.status)
        {
            ExpectStatus(c.status, c.kind);
            // The port count matches the ports the host lists only if the shortcut refreshed the
            // list before looking up the port.
            EXPECT_EQ(state->portCount, (u32)c.present.size()) << "the list was refreshed";
            EXPECT_EQ(menu->open, 0);
        }
        else
        {
            EXPECT_EQ(state->statusMessage.text[0], 0);
            EXPECT_EQ(menu->open, c.menuOpen);
        }
    }
}

// Ctrl is held anew on each frame, so the only thing that changes is the digit's state. Three
// frames of pressed or held do nothing, and the fourth frame's release opens index 2.
TEST_F(FrameCommands, AHeldDigitActsOnlyWhenReleased)
{
    host.ports[2].exists = true;
    const ButtonState frames[] = {Pressed, Held, Held, Released};
    for (size_t i = 0; i < 4; i++)
    {
        NextFrame();
        Hold(InputKeyCtrl);
        input.buttons[InputKey0 + 3] = frames[i];
        OpenPortByShortcut(state, &input, menu);
        EXPECT_EQ(host.openCalls.size(), i == 3 ? 1u : 0u) << "frame " << i;
    }
    EXPECT_EQ(state->openPort.isOpen, 1);
    EXPECT_EQ(state->openPort.index, 2u);
}

// [SECTION] Ctrl+A, Ctrl+C and Ctrl+Shift+C

TEST_F(FrameCommands, CtrlASelectsEverythingThenNothing)
{
    SetLines({"ab", "cde", "fghi"});
    Shortcut(InputKeyA);
    SelectAllByShortcut(state, &input);
    EXPECT_EQ(state->selectionStart.line, 0);
    EXPECT_EQ(state->selectionStart.column, 0);
    EXPECT_EQ(state->selectionEnd.line, 2);
    EXPECT_EQ(state->selectionEnd.column, 4);
    ExpectStatus("Selected Everything", StatusMessageKindNormal);

    SelectAllByShortcut(state, &input);
    EXPECT_EQ(state->selectionEnd.line, 0);
    EXPECT_EQ(state->selectionEnd.column, 0);
    ExpectStatus("Unselected Everything", StatusMessageKindFailure);

    // Any selection, not only everything, is cleared.
    state->selectionStart = TextPosition{1, 1};
    state->selectionEnd = TextPosition{1, 2};
    SelectAllByShortcut(state, &input);
    EXPECT_EQ(state->selectionStart.line, 0);
    EXPECT_EQ(state->selectionStart.column, 0);
    ExpectStatus("Unselected Everything", StatusMessageKindFailure);

    NextFrame();
    Press(InputKeyA);
    // The message is blanked first, so an unchanged message proves that A without Ctrl did
    // nothing.
    state->statusMessage.text[0] = 0;
    SelectAllByShortcut(state, &input);
    EXPECT_EQ(state->statusMessage.text[0], 0) << "A without Ctrl";
}

// Ctrl+C copies the selection with lines joined by "\n": (0,2)-(1,1) over "abcd", "ef" gives
// "cd\ne", 5 bytes. An empty selection still calls the clipboard once, with size 0. With Shift
// held the console is cleared instead and nothing is copied. C alone does nothing.
TEST_F(FrameCommands, CtrlCCopiesAndCtrlShiftCClears)
{
    struct Case
    {
        const char *name;
        bool ctrl, shift;
        TextPosition from, to;
        u32 clipboardCalls;
        std::string clipboard;
        u32 size;
        bool cleared;
    } cases[] = {
        {"Ctrl+C", true, false, {0, 1}, {0, 3}, 1, "bc", 3, false},
        {"Ctrl+C over two lines", true, false, {0, 2}, {1, 1}, 1, "cd\ne", 5, false},
        {"Ctrl+C with nothing selected", true, false, {1, 1}, {1, 1}, 1, "", 0, false},
        {"Ctrl+Shift+C", true, true, {0, 1}, {0, 3}, 0, "", 0, true},
        {"C alone", false, false, {0, 1}, {0, 3}, 0, "", 0, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        SetLines({"abcd", "ef", ""});
        state->counter = 7;
        state->selectionStart = c.from;
        state->selectionEnd = c.to;
        if (c.ctrl)
            Hold(InputKeyCtrl);
        if (c.shift)
            Hold(InputKeyShift);
        Press(InputKeyC);

        CopyOrClearByShortcut(&input);

        EXPECT_EQ(host.clipboardCalls, c.clipboardCalls);
        EXPECT_EQ(host.clipboard, c.clipboard);
        EXPECT_EQ(host.clipboardSize, c.size);
        if (c.cleared)
        {
            EXPECT_EQ(Texts(), std::vector<std::string>{""});
            EXPECT_EQ(state->counter, 0u);
            EXPECT_EQ(state->selectionEnd.column, 0);
            EXPECT_TRUE(FakeHostHasDebugLine(&host, "Clearing Console"));
        }
        else
        {
            EXPECT_EQ(Texts().size(), 3u);
            EXPECT_EQ(state->counter, 7u);
        }
    }
}

// [SECTION] Ctrl+E and Ctrl+R

TEST_F(FrameCommands, CtrlETellsWhetherTheSelectionMatchesTheCountExpression)
{
    // The selected text is tested against the expression that the configuration's
    // GenericCountRegexName names. A match reports success and no match reports in the normal
    // kind. An unknown name leaves only a debug line, and an empty selection does nothing. Testing
    // never changes the counter.
    struct Case
    {
        const char *name;
        const char *countName;
        TextPosition from, to;
        const char *status;  // null: no message
        i32 kind;
        bool noExpressionLine;
    } cases[] = {
        {"a match", "Count", {0, 0}, {0, 5}, "Selection matches \"Count\"", StatusMessageKindSuccess,
         false},
        {"no match", "Count", {1, 0}, {1, 4}, "Selection does not match \"Count\"",
         StatusMessageKindNormal, false},
        {"a match on a later line", "Count", {1, 2}, {2, 3},
         "Selection matches \"Count\"", StatusMessageKindSuccess, false},
        {"a name that names nothing", "Missing", {0, 0}, {0, 5}, nullptr, 0, true},
        {"nothing selected", "Count", {0, 2}, {0, 2}, nullptr, 0, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        SetLines({"ERR x", "fine", "ERR"});
        // The name is copied into the arena, so the configuration points at storage that lasts as
        // long as the state. 16 bytes is enough for either name.
        char *name = (char *)ArenaAlloc(&state->arena, 16);
        strcpy(name, c.countName);
        state->configuration.GenericCountRegexName = name;
        state->selectionStart = c.from;
        state->selectionEnd = c.to;
        Shortcut(InputKeyE);

        TestSelectionByShortcut(state, &input);

        if (c.status)
            ExpectStatus(c.status, c.kind);
        else
            EXPECT_EQ(state->statusMessage.text[0], 0);
        EXPECT_EQ(FakeHostHasDebugLine(&host, "Could not get Generic Count Regular Expression"),
                  c.noExpressionLine);
        EXPECT_EQ(state->counter, 0u) << "the test counts nothing";
    }
}

// Ctrl+R replaces the expression list rather than adding to it, since "Count" is gone afterwards.
// A line that cannot be parsed is reported with zero-based number 1, while the good line before it
// still loads. Lines already received keep their text, colour and flags.
TEST_F(FrameCommands, CtrlRReadsBothFilesAgainAndKeepsTheLines)
{
    SetLines({"ERR seen", ""});
    Line *first = GetLineAt(&state->lines, 0);
    first->color = 0xFF123456;
    first->flags = LineFlagMarked;
    host.files["Resources/Configuration/GlobalConfig.json"] = R"({"LineSpacing": 7})";
    host.files["Resources/Configuration/RegularExpressions.rgx"] = "Other: x\nbroken line\n";
    Shortcut(InputKeyR);

    ReloadConfigurationByShortcut(state, &host.platform, &input);

    EXPECT_EQ(state->configuration.LineSpacing, 7);
    EXPECT_EQ(FindRegex(&state->regexList, "Count"), nullptr);
    EXPECT_STREQ(FindRegex(&state->regexList, "Other"), "x");
    ExpectStatus("Could not parse line 1 in Resources/Configuration/RegularExpressions.rgx",
                 StatusMessageKindFailure);
    EXPECT_EQ(first->color, 0xFF123456u);
    EXPECT_EQ(first->flags, LineFlagMarked);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ERR seen", ""}));
}

// [SECTION] Ctrl+O

TEST_F(FrameCommands, CtrlOTogglesTheMenu)
{
    // The menu toggles only on a press this frame, as {1,1} or {2,0}. A key held from before,
    // {0,1}, does not toggle it, and neither does O without Ctrl.
    struct Case
    {
        const char *name;
        bool ctrl;
        ButtonState o;
        u8 open;  // after one frame, from closed
    } cases[] = {
        {"Ctrl+O", true, {1, 1, {}}, 1},
        {"O down and up within the frame", true, {2, 0, {}}, 1},
        {"O held from before", true, {0, 1, {}}, 0},
        {"O without Ctrl", false, {1, 1, {}}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        menu->open = 0;
        NextFrame();
        if (c.ctrl)
            Hold(InputKeyCtrl);
        input.buttons[InputKeyO] = c.o;
        ToggleComMenuByShortcut(&input, menu);
        EXPECT_EQ(menu->open, c.open);
        if (c.open)
        {
            ToggleComMenuByShortcut(&input, menu);
            EXPECT_EQ(menu->open, 0) << "pressed again, it closes";
        }
    }
    Shortcut(InputKeyO);
    // A null menu must be tolerated, so this call only needs to return without crashing.
    ToggleComMenuByShortcut(&input, nullptr);  // no room for the window: nothing
}

// [SECTION] Buttons

TEST_F(FrameCommands, TopBarButtons)
{
    // The button rectangles: x = 10, 60, 110, 160, y = 10, 40 by 40.
    struct Case
    {
        const char *name;
        // at is where the mouse is released and from is where it was pressed. A button acts only
        // when both lie inside it.
        Vec2 at, from;
        Rect menuRect;       // an open menu there; empty: closed
        const char *status;  // the message afterwards
        bool menuOpen;       // the menu afterwards
    } cases[] = {
        {"button 2", {130, 30}, {130, 30}, {}, "Button does nothing.", false},
        {"button 2 under the open menu", {130, 30}, {130, 30}, {100, 0, 400, 300}, "", true},
        {"button 2 beside the open menu", {130, 30}, {130, 30}, {500, 100, 400, 300},
         "Button does nothing.", true},
        {"button 0 opens the menu", {30, 30}, {30, 30}, {}, "Found 0 COM ports", true},
        {"button 0 closes the open menu", {30, 30}, {30, 30}, {500, 100, 400, 300}, "", false},
        {"pressed on button 1, released on button 2", {130, 30}, {80, 30}, {}, "", false},
        {"the bar beside the buttons", {400, 30}, {400, 30}, {}, "", false},
        {"button 3, corner to corner", {200, 50}, {160, 10}, {}, "Button does nothing.", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        // A width above 0 marks the cases that start with the menu open over menuRect.
        if (c.menuRect.width > 0)
        {
            menu->rect = c.menuRect;
            menu->open = 1;
        }
        Click(c.at, c.from);
        // Layout and FindWindowUnderMouse run first, so the view knows whether the mouse lies over
        // the menu before the buttons read that.
        Layout(1);
        FindWindowUnderMouse(view(), &state->windowManager, tooltip, input.mousePosition);

        HandleTopBarButtons(state, &input, menu);

        EXPECT_EQ(std::string(state->statusMessage.text), c.status);
        if (std::string(c.status) == "Button does nothing.")
        {
            EXPECT_EQ(state->statusMessage.kind, StatusMessageKindFailure);
        }
        EXPECT_EQ(menu->open, c.menuOpen);
    }
}

// The menu's rectangle covers the Clear button's centre, as the mouseOverWindow check confirms,
// yet the console is cleared both with and without the menu over it.
TEST_F(FrameCommands, ClearButtonWorksUnderAWindowToo)
{
    for (bool underMenu : {false, true})
    {
        SCOPED_TRACE(underMenu ? "under the open menu" : "uncovered");
        Reset();
        SetLines({"one", "two", ""});
        menu->open = underMenu;
        menu->rect = MakeRect(1000, 0, 280, 100);
        Layout(1);
        Click(Centre(view()->clearButton));
        FindWindowUnderMouse(view(), &state->windowManager, tooltip, input.mousePosition);
        EXPECT_EQ(view()->mouseOverWindow, underMenu);

        HandleClearButton(state, &input);
        EXPECT_EQ(Texts(), std::vector<std::string>{""});
    }
}

// [SECTION] Save To File

TEST_F(FrameCommands, SaveWritesTheSelectionToANewFile)
{
    // The expected name comes from the fake host's clock, which the fixture leaves unchanged here.
    const std::string name = "QuillbarnSave_2024-04-9_12-30-05.txt";
    enum Trigger { CtrlS, Button, SAlone };
    struct Case
    {
        const char *name;
        Trigger trigger;
        TextPosition from, to;
        FakeWriteAnswer answer;
        std::string file;  // what the host keeps of a save that it wrote
        std::string debug; // every debug line, in order
        const char *status;
        i32 kind;
    } cases[] = {
        {"nothing selected, Ctrl+S", CtrlS, {0, 2}, {0, 2}, FakeWriteAnswersOne, "", "", nullptr,
         0},
        {"nothing selected, where the hidden button would be", Button, {0, 2}, {0, 2},
         FakeWriteAnswersOne, "", "", nullptr, 0},
        {"4 bytes by Ctrl+S, a host that answers 1", CtrlS, {0, 1}, {0, 5}, FakeWriteAnswersOne,
         "bcde", "Saving 4 bytes to " + name + "\nDone!\n[App_Update]: Saved to " + name,
         "Saved to %s", StatusMessageKindSuccess},
        {"4 bytes by the button, ends swapped, a host that answers the size", Button, {0, 5},
         {0, 1}, FakeWriteAnswersSize, "bcde",
         "Saving 4 bytes to " + name + "\nDone!\n[App_Update]: Saved to " + name,
         "Saved to %s", StatusMessageKindSuccess},
        {"two lines with CR LF", CtrlS, {0, 4}, {1, 2}, FakeWriteAnswersOne, "ef\r\ngh",
         "Saving 6 bytes to " + name + "\nDone!\n[App_Update]: Saved to " + name,
         "Saved to %s", StatusMessageKindSuccess},
        {"an empty text (both ends past the line's end), written whole", CtrlS, {1, 7}, {1, 9},
         FakeWriteAnswersOne, "",
         "Saving 0 bytes to " + name + "\nDone!\n[App_Update]: Saved to " + name,
         "Saved to %s", StatusMessageKindSuccess},
        {"a write that fails", CtrlS, {0, 1}, {0, 5}, FakeWriteFails, "",
         "Saving 4 bytes to " + name + "\nCould not save 4 bytes to " + name +
             ": the host did not write it\n[App_Update]: Could not save to " + name,
         "Could not save to %s", StatusMessageKindFailure},
        {"S without Ctrl", SAlone, {0, 1}, {0, 5}, FakeWriteAnswersOne, "", "", nullptr, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        // LineEndStyle 0 joins lines with CR LF: (0,4)-(1,2) over "abcdef", "ghij" gives
        // "ef\r\ngh", 6 bytes.
        host.platform.LineEndStyle = 0;
        // A host that answers 1 and a host that answers the byte count both count as a successful
        // write. FakeWriteFails leaves no file and produces the failure lines.
        host.writeAnswer = c.answer;
        SetLines({"abcdef", "ghij", ""});
        state->selectionStart = c.from;
        state->selectionEnd = c.to;
        Layout(1);
        if (c.trigger == Button)
            Click(Centre(view()->saveButton));
        else if (c.trigger == CtrlS)
            Shortcut(InputKeyS);
        else
            Press(InputKeyS);

        SaveSelectionToFile(state, &host.platform, &input);

        // debugStart skips the debug lines written before this case, so only the save's own lines
        // are compared.
        EXPECT_EQ(FakeHostDebugText(&host, debugStart), c.debug);
        if (c.kind != StatusMessageKindSuccess)
        {
            EXPECT_TRUE(host.writtenFiles.empty());
        }
        else
        {
            ASSERT_EQ(host.writtenFiles.count(name), 1u);
            EXPECT_EQ(host.writtenFiles[name], c.file);
        }
        if (c.status)
        {
            char expected[StatusMessageTextSize];
            // The status text carries the file name in place of %s, so the expected message is
            // built the same way.
            snprintf(expected, sizeof(expected), c.status, name.c_str());
            ExpectStatus(expected, c.kind);
        }
        else
        {
            EXPECT_EQ(state->statusMessage.text[0], 0);
            // With no message, no write was even attempted, so writeOrder stays empty.
            EXPECT_TRUE(host.writeOrder.empty());
        }
    }
}

// The time fields go into the name as stored, with no adjustment: a month or day of 0 stays 0.
// Year, month, minute and second are padded to two digits, while day and hour are not, so year 7
// gives "07" and hour 5 gives "5".
TEST_F(FrameCommands, TheSavedFileIsNamedByTheTimeAsStored)
{
    struct Case
    {
        u16 year, month, day, hour, minute, second;
        const char *name;
    } cases[] = {
        {2024, 0, 0, 0, 0, 0, "QuillbarnSave_2024-00-0_0-00-00.txt"},  // January 1st
        {2025, 11, 30, 23, 59, 59, "QuillbarnSave_2025-11-30_23-59-59.txt"},
        {7, 3, 4, 5, 6, 7, "QuillbarnSave_07-03-4_5-06-07.txt"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        FakeHostSetTime(&host, c.year, c.month, c.day, c.hour, c.minute, c.second);
        SetLines({"abc", ""});
        state->selectionEnd = TextPosition{0, 3};
        Shortcut(InputKeyS);
        SaveSelectionToFile(state, &host.platform, &input);
        EXPECT_EQ(host.writeOrder, std::vector<std::string>{c.name});
    }
}

// A selection both of whose ends lie past a shortened line's end is not empty, but its
// text is: the file is empty, written whole, and a save all the same.
TEST_F(FrameCommands, ASelectionPastTheEndSavesAnEmptyFile)
{
    SetLines({"ab", ""});
    state->selectionStart = TextPosition{0, 5};
    state->selectionEnd = TextPosition{0, 9};
    Shortcut(InputKeyS);
    // The selection's ends differ, so it counts as not empty even though its text is. The save
    // therefore goes through and writes a file of zero bytes.
    SaveSelectionToFile(state, &host.platform, &input);
    ASSERT_EQ(host.writtenFiles.size(), 1u);
    EXPECT_EQ(host.writtenFiles.begin()->second, "");
    EXPECT_EQ(state->statusMessage.kind, StatusMessageKindSuccess);
}

}  // namespace
