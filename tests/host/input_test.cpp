// The event-to-input mapping, fed with hand-made SDL events (no SDL_Init).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "host/host_input.h"

namespace
{

SDL_Event Key(Uint32 type, SDL_Scancode code, SDL_Keycode sym, Uint8 repeat = 0)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = sym;
    return event;
}

SDL_Event Down(SDL_Scancode code, SDL_Keycode sym) { return Key(SDL_KEYDOWN, code, sym); }
SDL_Event Up(SDL_Scancode code, SDL_Keycode sym) { return Key(SDL_KEYUP, code, sym); }

SDL_Event Text(const char *text)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_TEXTINPUT;
    strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

SDL_Event Motion(i32 x, i32 y)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event MouseButton(Uint32 type, Uint8 button, i32 x, i32 y)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event Wheel(i32 x, i32 y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.direction = direction;
    return event;
}

struct InputTest : ::testing::Test
{
    static InputTracker tracker;  // large: the typed-text ring

    void SetUp() override { InputTrackerInit(&tracker); }

    void Frame(std::initializer_list<SDL_Event> events)
    {
        InputBeginFrame(&tracker);
        for (const SDL_Event &event : events)
            InputHandleEvent(&tracker, &event);
        InputFinishFrame(&tracker);
    }

    const ButtonState &Button(i32 index) const { return tracker.input.buttons[index]; }
    std::string Typed() const
    {
        return std::string((const char *)tracker.input.typedChars, tracker.input.typedCount);
    }
};

InputTracker InputTest::tracker;

TEST_F(InputTest, KeysLandOnTheirIndices)
{
    struct Case
    {
        SDL_Scancode code;
        SDL_Keycode sym;
        i32 index;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, InputKeyA},
        {SDL_SCANCODE_C, SDLK_c, InputKeyC},
        {SDL_SCANCODE_Z, SDLK_z, InputKeyZ},
        {SDL_SCANCODE_Q, SDLK_a, InputKeyA},           // AZERTY: the letter printed on the key
        {SDL_SCANCODE_S, (SDL_Keycode)0x44B, InputKeyS}, // Cyrillic layout: the key's place
        {SDL_SCANCODE_0, SDLK_0, InputKey0},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, InputKey1},   // AZERTY digit row
        {SDL_SCANCODE_9, SDLK_9, InputKey9},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, InputKey0},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, InputKey0 + 7},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, InputKeyEnter},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, InputKeyEnter},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, InputKeyBackspace},
        {SDL_SCANCODE_F10, SDLK_F10, InputKeyMenu},
        {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, InputKeyMenu},
        {SDL_SCANCODE_HOME, SDLK_HOME, InputKeyHome},
        {SDL_SCANCODE_END, SDLK_END, InputKeyEnd},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, InputKeyPageUp},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, InputKeyPageDown},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, InputKeyCtrl},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, InputKeyCtrl},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, InputKeyShift},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, InputKeyShift},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, InputKeyRight},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, InputKeyLeft},
        {SDL_SCANCODE_UP, SDLK_UP, InputKeyUp},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, InputKeyDown},
        {SDL_SCANCODE_F1, SDLK_F1, -1},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(SDL_GetScancodeName(c.code));
        SDL_Keysym key = {};
        key.scancode = c.code;
        key.sym = c.sym;
        EXPECT_EQ(KeyIndexFor(&key), c.index);
        if (c.index < 0)
            continue;
        InputTrackerInit(&tracker);
        Frame({Down(c.code, c.sym)});
        EXPECT_EQ(Button(c.index).endedDown, 1);
        EXPECT_EQ(Button(c.index).transitionCount, 1u);
    }
}

TEST_F(InputTest, TransitionsAreCountedPerFrameAndRepeatsAreNone)
{
    SDL_Event down = Down(SDL_SCANCODE_E, SDLK_e);
    SDL_Event repeat = Key(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e, 1);
    SDL_Event up = Up(SDL_SCANCODE_E, SDLK_e);
    struct Step
    {
        std::initializer_list<SDL_Event> events;
        u32 transitions;
        u8 endedDown;
    } steps[] = {
        {{down}, 1, 1},
        {{repeat, repeat}, 0, 1},        // held across frames: no transition
        {{}, 0, 1},
        {{up, down, up}, 3, 0},          // up, down, up in one frame
        {{down, up}, 2, 0},              // pressed and released in one frame
        {{up}, 0, 0},                    // an up without a down changes nothing
        {{down, down}, 1, 1},            // a second down without an up is not a new press
    };
    for (const Step &step : steps)
    {
        Frame(step.events);
        EXPECT_EQ(Button(InputKeyE).transitionCount, step.transitions);
        EXPECT_EQ(Button(InputKeyE).endedDown, step.endedDown);
    }
}

TEST_F(InputTest, EitherCtrlHoldsCtrlUntilBothAreUp)
{
    Frame({Down(SDL_SCANCODE_LCTRL, SDLK_LCTRL), Down(SDL_SCANCODE_RCTRL, SDLK_RCTRL)});
    EXPECT_EQ(Button(InputKeyCtrl).transitionCount, 1u);
    Frame({Up(SDL_SCANCODE_LCTRL, SDLK_LCTRL)});
    EXPECT_EQ(Button(InputKeyCtrl).transitionCount, 0u);
    EXPECT_EQ(Button(InputKeyCtrl).endedDown, 1);
    Frame({Up(SDL_SCANCODE_RCTRL, SDLK_RCTRL)});
    EXPECT_EQ(Button(InputKeyCtrl).transitionCount, 1u);
    EXPECT_EQ(Button(InputKeyCtrl).endedDown, 0);
}

TEST_F(InputTest, AKeyIsReleasedAsTheIndexItWentDownAs)
{
    // The layout changes while the key is held: the release still ends the same index.
    Frame({Down(SDL_SCANCODE_Q, SDLK_a)});
    Frame({Up(SDL_SCANCODE_Q, SDLK_q)});
    EXPECT_EQ(Button(InputKeyA).endedDown, 0);
    EXPECT_EQ(Button(InputKeyA).transitionCount, 1u);
    EXPECT_EQ(Button(InputKeyA + ('q' - 'a')).transitionCount, 0u);
}

TEST_F(InputTest, TypedTextArrivesAsBytesAndControlCharactersDoNot)
{
    Frame({Text("a"), Text("\xC3\xA9"), Text("\r"), Text("\b"), Text("\t"), Text("\x7F"),
           Down(SDL_SCANCODE_RETURN, SDLK_RETURN), Text("z")});
    EXPECT_EQ(Typed(), "a\xC3\xA9z");
    EXPECT_EQ(Button(InputKeyEnter).endedDown, 1);
    Frame({});
    EXPECT_EQ(Typed(), "");
}

TEST_F(InputTest, MoreThan255TypedBytesWaitForTheNextFrameWithoutSplittingACharacter)
{
    // 254 ASCII bytes, then a two-byte character that would straddle the limit.
    std::string sent;
    InputBeginFrame(&tracker);
    for (int i = 0; i < 254; ++i)
    {
        char one[2] = {(char)('a' + i % 26), 0};
        SDL_Event event = Text(one);
        InputHandleEvent(&tracker, &event);
        sent += one;
    }
    for (int i = 0; i < 100; ++i)
    {
        SDL_Event event = Text("\xC3\xA9");
        InputHandleEvent(&tracker, &event);
        sent += "\xC3\xA9";
    }
    InputFinishFrame(&tracker);
    std::string received = Typed();
    EXPECT_EQ(received.size(), 254u);
    Frame({Text("!")});
    EXPECT_EQ(Typed().size(), 201u);  // 100 characters of two bytes, then "!"
    received += Typed();
    EXPECT_EQ(received, sent + "!");
    EXPECT_EQ(tracker.typedDropped, 0u);
}

TEST_F(InputTest, AFullTypedQueueLosesWholeCharactersOnly)
{
    // Fill the queue to one byte short, then offer a two-byte character and a one-byte one.
    InputBeginFrame(&tracker);
    std::string chunk(31, 'a');
    u32 queued = 0;
    while (queued + chunk.size() <= TypedQueueSize - 1)
    {
        SDL_Event event = Text(chunk.c_str());
        InputHandleEvent(&tracker, &event);
        queued += (u32)chunk.size();
    }
    std::string rest(TypedQueueSize - 1 - queued, 'a');
    for (const char *text : {rest.c_str(), "\xC3\xA9", "b"})
    {
        SDL_Event event = Text(text);
        InputHandleEvent(&tracker, &event);
    }
    EXPECT_EQ(tracker.typedDropped, 2u);

    std::string received;
    for (u32 frame = 0; frame < TypedQueueSize && (frame == 0 || tracker.input.typedCount); ++frame)
    {
        if (frame)
            InputBeginFrame(&tracker);
        InputFinishFrame(&tracker);
        received += Typed();
    }
    std::string expected = std::string(TypedQueueSize - 1, 'a') + "b";
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "ends in \"" << received.substr(received.size() - 4) << "\"";
}

TEST_F(InputTest, MouseButtonsPositionsAndPressDistance)
{
    tracker.pixelScaleX = 2.0f;  // a HiDPI window: pixels, not window units
    tracker.pixelScaleY = 2.0f;
    Frame({Motion(10, 20)});
    EXPECT_FLOAT_EQ(tracker.input.mousePosition.x, 20.0f);
    EXPECT_FLOAT_EQ(tracker.input.mousePosition.y, 40.0f);

    Frame({MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), Motion(13, 24)});
    EXPECT_EQ(Button(InputMouseLeft).endedDown, 1);
    EXPECT_EQ(Button(InputMouseLeft).transitionCount, 1u);
    EXPECT_FLOAT_EQ(tracker.input.pressPosition[0].x, 20.0f);
    EXPECT_FLOAT_EQ(tracker.input.pressPosition[0].y, 40.0f);
    EXPECT_FLOAT_EQ(tracker.input.pressDistance[0], 10.0f);  // (6, 8) pixels

    // Moving back does not undo the distance travelled; the release keeps it for the frame.
    Frame({Motion(10, 20), MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20)});
    EXPECT_EQ(Button(InputMouseLeft).endedDown, 0);
    EXPECT_EQ(Button(InputMouseLeft).transitionCount, 1u);
    EXPECT_FLOAT_EQ(tracker.input.pressDistance[0], 20.0f);

    Frame({MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 60),
           MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 50, 60)});
    EXPECT_EQ(Button(InputMouseRight).transitionCount, 2u);
    EXPECT_EQ(Button(InputMouseLeft).transitionCount, 0u);
    EXPECT_FLOAT_EQ(tracker.input.pressPosition[1].x, 100.0f);
    EXPECT_FLOAT_EQ(tracker.input.pressPosition[0].x, 20.0f);  // left press kept
}

TEST_F(InputTest, WheelsSumWholeNotchesPerFrame)
{
    struct Case
    {
        std::initializer_list<SDL_Event> events;
        f32 vertical;
        f32 horizontal;
    } cases[] = {
        {{Wheel(0, 1), Wheel(0, 1)}, 2.0f, 0.0f},   // away from the user: towards the first line
        {{Wheel(0, -3)}, -3.0f, 0.0f},
        {{Wheel(0, 1, SDL_MOUSEWHEEL_FLIPPED)}, -1.0f, 0.0f},
        {{Wheel(2, 0)}, 0.0f, -2.0f},               // to the right: away from the first column
        {{Wheel(-1, 1)}, 1.0f, 1.0f},
        {{}, 0.0f, 0.0f},                           // cleared every frame
    };
    for (const Case &c : cases)
    {
        Frame(c.events);
        EXPECT_FLOAT_EQ(tracker.input.wheelVertical, c.vertical);
        EXPECT_FLOAT_EQ(tracker.input.wheelHorizontal, c.horizontal);
    }
}

// [SECTION] Frames from the queue

// What the library's rules make of one frame's input, in the order of the frame's steps:
// the bytes sent, the shortcuts, the arrows (in the frame they go down) and wheels, the
// navigation keys, the left button (a press anchors where the mouse is, a release is a
// click or the end of a drag), Ctrl+M, the menu key, Enter let go (which connects in the
// COM Menu). A press of the button whose mouse is not where it went down, a release
// without the frame of its press, or an arrow never seen held shows as such, so a test
// sees it.
struct Seen
{
    std::vector<std::string> acts;
    u32 frames = 0;
    Vec2 heldAt = {};  // the mouse in the last frame the left button was held
};

std::string At(Vec2 p)
{
    return std::to_string((int)p.x) + "," + std::to_string((int)p.y);
}

void SeeFrame(const AppInput &in, Seen *seen)
{
    auto pressed = [&](i32 i) {
        const ButtonState &b = in.buttons[i];
        return (b.endedDown && b.transitionCount >= 1) || b.transitionCount >= 2;
    };
    auto released = [&](i32 i) {
        const ButtonState &b = in.buttons[i];
        return (!b.endedDown && b.transitionCount >= 1) || b.transitionCount >= 2;
    };
    auto held = [&](i32 i) { return in.buttons[i].endedDown == 1; };
    std::vector<std::string> &acts = seen->acts;
    const bool ctrl = held(InputKeyCtrl), shift = held(InputKeyShift);
    const std::string plus = shift ? "+" : "";
    for (u32 i = 0; i < in.typedCount; ++i)
        acts.push_back(std::string("t:") + (char)in.typedChars[i]);
    if (pressed(InputKeyEnter))
        acts.push_back("LF");
    if (pressed(InputKeyBackspace))
        acts.push_back("BS");
    const char shortcuts[] = "OCRA";
    for (const char *k = shortcuts; *k; ++k)
        if (ctrl && pressed(InputKeyA + (*k - 'A')))
            acts.push_back("^" + (*k == 'C' ? plus : "") + *k);
    int digit = 0;
    for (int d = 1; d <= 9; ++d)
        if (ctrl && released(InputKey0 + d))
            digit = d;
    if (digit)
        acts.push_back("^" + std::to_string(digit));
    const char *arrows[] = {"Right", "Left", "Up", "Down"};
    for (int a = 0; a < 4; ++a)
    {
        const ButtonState &arrow = in.buttons[InputKeyRight + a];
        if (arrow.transitionCount >= 1 && arrow.endedDown)
            acts.push_back(plus + arrows[a]);
        else if (arrow.transitionCount >= 2)
            acts.push_back(plus + arrows[a] + " never held");
    }
    if (in.wheelVertical != 0 || in.wheelHorizontal != 0)
        acts.push_back(plus + "wheel:" + std::to_string((int)in.wheelVertical) + "," +
                       std::to_string((int)in.wheelHorizontal));
    const struct { i32 index; const char *name; } keys[] = {
        {InputKeyEnd, "End"}, {InputKeyHome, "Home"}, {InputKeyPageUp, "PgUp"}, {InputKeyPageDown, "PgDn"}};
    for (const auto &key : keys)
        if (pressed(key.index))
            acts.push_back(key.name);
    if (ctrl && pressed(InputKeyE))
        acts.push_back("^E");
    if (ctrl && pressed(InputKeyS))
        acts.push_back("^S");
    const ButtonState &left = in.buttons[InputMouseLeft];
    if (left.endedDown && left.transitionCount >= 1)
    {
        bool anchored = in.mousePosition.x == in.pressPosition[0].x && in.mousePosition.y == in.pressPosition[0].y;
        acts.push_back("press:" + At(in.pressPosition[0]) + (anchored ? "" : " mouse at " + At(in.mousePosition)));
    }
    if (left.endedDown)
        seen->heldAt = in.mousePosition;
    if (released(InputMouseLeft))
        acts.push_back(plus + "release:" + At(in.pressPosition[0]) + ">" + At(seen->heldAt) +
                       (left.transitionCount >= 2 ? " pressed and released in one frame" : "") +
                       (in.mousePosition.x == seen->heldAt.x && in.mousePosition.y == seen->heldAt.y
                            ? ""
                            : " let go at " + At(in.mousePosition)));
    if (ctrl && pressed(InputKeyM))
        acts.push_back("^" + plus + "M");
    if (pressed(InputKeyMenu))
        acts.push_back("Menu");
    if (released(InputKeyEnter))
        acts.push_back("EnterUp");
}

// Adjacent wheel notches with the same Shift as one, and none where they cancel: the
// frame adds a frame's notches up.
std::vector<std::string> FoldWheels(const std::vector<std::string> &acts)
{
    std::vector<std::string> folded;
    int v = 0, h = 0;
    for (const std::string &act : acts)
    {
        size_t at = act.find("wheel:");
        if (at != std::string::npos && !folded.empty() && folded.back().find("wheel:") == at &&
            folded.back().compare(0, at, act, 0, at) == 0)
        {
            int v2 = 0, h2 = 0;
            sscanf(folded.back().c_str() + at + 6, "%d,%d", &v, &h);
            sscanf(act.c_str() + at + 6, "%d,%d", &v2, &h2);
            folded.back() = act.substr(0, at) + "wheel:" + std::to_string(v + v2) + "," + std::to_string(h + h2);
        }
        else
            folded.push_back(act);
        if (folded.back().find("wheel:0,0") != std::string::npos)
            folded.pop_back();
    }
    return folded;
}

std::string Joined(const std::vector<std::string> &acts)
{
    std::string text;
    for (const std::string &act : acts)
        text += (text.empty() ? "" : " ") + act;
    return text;
}

// Frames as the host runs them, until the queue and the typed text are all handed on.
// Frames 16 ms apart, from the events' own time, or from `startMs` after it.
Seen RunFrames(InputTracker *tracker, InputQueue *queue, u32 frameLimit = 1000, u32 startMs = 0)
{
    Seen seen;
    while (queue->count || tracker->typedPending)
    {
        EXPECT_FALSE(InputTakeFrame(tracker, queue, startMs + seen.frames * 16));
        SeeFrame(tracker->input, &seen);
        if (++seen.frames >= frameLimit)
        {
            ADD_FAILURE() << "still " << queue->count << " events queued after " << seen.frames << " frames";
            break;
        }
    }
    return seen;
}

// The bytes a device would get.
std::string Sent(const Seen &seen)
{
    std::string sent;
    for (const std::string &act : seen.acts)
        sent += act == "LF" ? "\n" : act == "BS" ? "\b" : act.rfind("t:", 0) == 0 ? act.substr(2) : "";
    return sent;
}

SDL_Event Mouse(Uint32 type, i32 x, i32 y) { return MouseButton(type, SDL_BUTTON_LEFT, x, y); }

SDL_Event Focus(Uint8 change)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_WINDOWEVENT;
    event.window.event = change;
    return event;
}

SDL_Event Quit()
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_QUIT;
    return event;
}

struct QueueTest : InputTest
{
    static InputQueue queue;

    void SetUp() override
    {
        InputTest::SetUp();
        InputQueueInit(&queue);
    }

    Seen Run(const std::vector<SDL_Event> &events)
    {
        InputTrackerInit(&tracker);
        InputQueueInit(&queue);
        for (const SDL_Event &event : events)
            EXPECT_TRUE(InputQueuePush(&queue, &event));
        return RunFrames(&tracker, &queue);
    }
};

InputQueue QueueTest::queue;

const SDL_Event enter = Down(SDL_SCANCODE_RETURN, SDLK_RETURN);
const SDL_Event enterUp = Up(SDL_SCANCODE_RETURN, SDLK_RETURN);
const SDL_Event back = Down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
const SDL_Event backUp = Up(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
const SDL_Event ctrl = Down(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
const SDL_Event ctrlUp = Up(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
const SDL_Event shift = Down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
const SDL_Event shiftUp = Up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);

SDL_Event Letter(Uint32 type, char letter)
{
    return Key(type, (SDL_Scancode)(SDL_SCANCODE_A + (letter - 'a')), SDLK_a + (letter - 'a'));
}

SDL_Event Digit(Uint32 type, int digit)
{
    return Key(type, (SDL_Scancode)(SDL_SCANCODE_1 + (digit - 1)), SDLK_1 + (digit - 1));
}

TEST_F(QueueTest, KeysReachThePortInTheOrderTheyWereTyped)
{
    std::string many, more;
    std::vector<SDL_Event> longLine, longerLine;
    for (int i = 0; i < 600; ++i)
    {
        char one[2] = {(char)('a' + i % 26), 0};
        if (i < 300)
        {
            many += one;
            longLine.push_back(Text(one));
        }
        more += one;
        longerLine.push_back(Text(one));
    }
    longLine.push_back(enter);
    longerLine.push_back(enter);
    struct Case
    {
        std::vector<SDL_Event> queue;
        std::string sent;
        u32 frames;
    } cases[] = {
        {{Text("ls"), enter, enterUp, Text("pwd"), enter}, "ls\npwd\n", 2},
        {{enter, enterUp, enter, enterUp}, "\n\n", 2},
        {{back, backUp, enter}, "\b\n", 2},
        {{Text("x"), back, backUp, Text("y"), Text("z")}, "x\byz", 2},
        {{Text("ab"), enter, enterUp, Letter(SDL_KEYDOWN, 'q'), Motion(3, 4)}, "ab\n", 1},  // nothing to keep apart
        {{Text("ab"), enter, enterUp, ctrl, Motion(3, 4)}, "ab\n", 2},  // Enter is no Ctrl+Enter
        {{Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 1), Text("q")}, "q", 1},  // a repeat
        {longLine, many + "\n", 2},  // 255 bytes, then the rest and Enter
        {longerLine, more + "\n", 3},  // more than two frames' worth, then Enter
    };
    for (const Case &c : cases)
    {
        Seen seen = Run(c.queue);
        EXPECT_EQ(Sent(seen), c.sent);
        EXPECT_EQ(seen.frames, c.frames) << c.sent;
    }
}

// Each sent at once, as xdotool sends a command: every input acts once, as when held over
// frames, in as few frames as the rules allow.
TEST_F(QueueTest, ChordsClicksAndDragsSentAtOnceActOnce)
{
    struct Case
    {
        const char *what;
        std::vector<SDL_Event> queue;
        const char *acts;
        u32 frames;
    } cases[] = {
        {"Ctrl+O", {ctrl, Letter(SDL_KEYDOWN, 'o'), Letter(SDL_KEYUP, 'o'), ctrlUp}, "^O", 2},
        {"Ctrl+1 acts on the release", {ctrl, Digit(SDL_KEYDOWN, 1), Digit(SDL_KEYUP, 1), ctrlUp}, "^1", 2},
        {"Ctrl+1 let go as xdotool does, Ctrl first, and its text is no typing",
         {ctrl, Digit(SDL_KEYDOWN, 1), Text("1"), ctrlUp, Digit(SDL_KEYUP, 1)}, "^1", 2},
        {"Ctrl+A let go Ctrl first", {ctrl, Letter(SDL_KEYDOWN, 'a'), ctrlUp, Letter(SDL_KEYUP, 'a')}, "^A", 2},
        {"a 1 let go after Ctrl, not at once", {ctrl, Digit(SDL_KEYDOWN, 1), ctrlUp, Motion(1, 1), Digit(SDL_KEYUP, 1)},
         "", 2},
        {"Ctrl with Alt, AltGr on some layouts, types",
         {ctrl, Down(SDL_SCANCODE_LALT, SDLK_LALT), Text("@"), Up(SDL_SCANCODE_LALT, SDLK_LALT), ctrlUp}, "t:@", 2},
        {"a 1 pressed before Ctrl", {Digit(SDL_KEYDOWN, 1), Text("1"), ctrl, ctrlUp, Digit(SDL_KEYUP, 1)}, "t:1", 2},
        {"Ctrl+Shift+C",
         {ctrl, shift, Letter(SDL_KEYDOWN, 'c'), Letter(SDL_KEYUP, 'c'), shiftUp, ctrlUp}, "^+C", 2},
        {"Ctrl+A, Ctrl+C with Ctrl held: in that order",
         {ctrl, Letter(SDL_KEYDOWN, 'a'), Letter(SDL_KEYUP, 'a'), Letter(SDL_KEYDOWN, 'c'),
          Letter(SDL_KEYUP, 'c'), ctrlUp},
         "^A ^C", 3},
        {"Ctrl+A twice", {ctrl, Letter(SDL_KEYDOWN, 'a'), Letter(SDL_KEYUP, 'a'), Letter(SDL_KEYDOWN, 'a'),
                          Letter(SDL_KEYUP, 'a'), ctrlUp},
         "^A ^A", 3},
        {"a typed, then Ctrl+C: no Ctrl+A",
         {Letter(SDL_KEYDOWN, 'a'), Text("a"), Letter(SDL_KEYUP, 'a'), ctrl, Letter(SDL_KEYDOWN, 'c'),
          Letter(SDL_KEYUP, 'c'), ctrlUp},
         "t:a ^C", 3},
        {"Ctrl+1 then typed text goes to the port it opened",
         {ctrl, Digit(SDL_KEYDOWN, 1), Digit(SDL_KEYUP, 1), ctrlUp, Letter(SDL_KEYDOWN, 'x'), Text("x"),
          Letter(SDL_KEYUP, 'x')},
         "^1 t:x", 2},
        {"a capital", {shift, Letter(SDL_KEYDOWN, 'h'), Text("H"), Letter(SDL_KEYUP, 'h'), shiftUp,
                       Letter(SDL_KEYDOWN, 'i'), Text("i"), Letter(SDL_KEYUP, 'i')},
         "t:H t:i", 2},
        {"typing in one frame", {Letter(SDL_KEYDOWN, 'h'), Text("h"), Letter(SDL_KEYDOWN, 'e'), Text("e"),
                                 Letter(SDL_KEYUP, 'h'), Letter(SDL_KEYUP, 'e'), Text("llo"), enter, enterUp},
         "t:h t:e t:l t:l t:o LF EnterUp", 1},
        {"a click", {Motion(5, 6), Mouse(SDL_MOUSEBUTTONDOWN, 5, 6), Mouse(SDL_MOUSEBUTTONUP, 5, 6)},
         "press:5,6 release:5,6>5,6", 2},
        {"a double click at two places",
         {Mouse(SDL_MOUSEBUTTONDOWN, 5, 6), Mouse(SDL_MOUSEBUTTONUP, 5, 6), Mouse(SDL_MOUSEBUTTONDOWN, 9, 9),
          Mouse(SDL_MOUSEBUTTONUP, 9, 9)},
         "press:5,6 release:5,6>5,6 press:9,9 release:9,9>9,9", 4},
        {"Enter let go and pressed again in the frame after its press (in the COM Menu the release connects, then the press types)",
         {enter, Text("x"), enterUp, enter, enterUp}, "LF t:x EnterUp LF EnterUp", 3},
        {"a press, then a release of a button never pressed carries the mouse away",
         {Mouse(SDL_MOUSEBUTTONDOWN, 5, 6), MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 9, 9),
          Mouse(SDL_MOUSEBUTTONUP, 9, 9)},
         "press:5,6 release:5,6>9,9", 3},
        {"press, drag and release",
         {Motion(10, 20), Mouse(SDL_MOUSEBUTTONDOWN, 10, 20), Motion(30, 20), Motion(60, 80),
          Mouse(SDL_MOUSEBUTTONUP, 60, 80)},
         "press:10,20 release:10,20>60,80", 3},
        {"Shift+click", {shift, Mouse(SDL_MOUSEBUTTONDOWN, 5, 6), Mouse(SDL_MOUSEBUTTONUP, 5, 6), shiftUp},
         "press:5,6 +release:5,6>5,6", 3},
        {"Shift+wheel", {shift, Wheel(0, 1), shiftUp, Wheel(0, 1)}, "+wheel:1,0 wheel:1,0", 2},
        {"a tapped arrow is seen held", {Down(SDL_SCANCODE_DOWN, SDLK_DOWN), Up(SDL_SCANCODE_DOWN, SDLK_DOWN)},
         "Down", 2},
        {"Page Down, then Home", {Down(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), Up(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN),
                                  Down(SDL_SCANCODE_HOME, SDLK_HOME), Up(SDL_SCANCODE_HOME, SDLK_HOME)},
         "PgDn Home", 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Seen seen = Run(c.queue);
        EXPECT_EQ(Joined(seen.acts), c.acts);
        EXPECT_EQ(seen.frames, c.frames);
    }
}

// SDL's X11 driver makes a key let go and pressed again within its repeat window into a
// repeat; the X server's events say whether it was let go.
// xdotool lets go of Ctrl a few milliseconds before the 1, and a busy machine can put a
// frame between the two: a digit let go after Ctrl within ChordReleaseMs is still let go
// with the chord; held on longer, it is let go after Ctrl, and does nothing. Only a
// digit's release is waited for: a letter acts when pressed, and a click let go after
// Shift is a plain one.
TEST_F(QueueTest, AChordsKeyLetGoJustAfterItsModifierStillActs)
{
    struct Case
    {
        SDL_Event modifier, press, release;
        i32 index;
        Uint32 keyUpAt;  // ms after the modifier was let go
        const char *acts;
        bool modifierFirst;  // the modifier seen let go while the key is held
    } cases[] = {
        {ctrl, Digit(SDL_KEYDOWN, 1), Digit(SDL_KEYUP, 1), InputKey1, 20, "^1", false},
        {ctrl, Digit(SDL_KEYDOWN, 1), Digit(SDL_KEYUP, 1), InputKey1, ChordReleaseMs - 10, "^1", false},
        {ctrl, Digit(SDL_KEYDOWN, 1), Digit(SDL_KEYUP, 1), InputKey1, ChordReleaseMs + 50, "", true},
        {ctrl, Letter(SDL_KEYDOWN, 'a'), Letter(SDL_KEYUP, 'a'), InputKeyA, 100, "^A", true},
        {shift, Mouse(SDL_MOUSEBUTTONDOWN, 5, 6), Mouse(SDL_MOUSEBUTTONUP, 5, 6), InputMouseLeft, 20,
         "press:5,6 release:5,6>5,6", true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.keyUpAt);
        InputTrackerInit(&tracker);
        InputQueueInit(&queue);
        const SDL_Event modifierUp = Key(SDL_KEYUP, c.modifier.key.keysym.scancode, c.modifier.key.keysym.sym);
        for (const SDL_Event &event : {c.modifier, c.press, modifierUp})
            ASSERT_TRUE(InputQueuePush(&queue, &event));
        Seen seen;
        bool keyUp = false, modifierFirst = false;
        for (Uint32 now = 0; (queue.count || !keyUp) && now < 10 * ChordReleaseMs; now += 16)
        {
            if (!keyUp && now >= c.keyUpAt)
            {
                SDL_Event release = c.release;
                release.common.timestamp = c.keyUpAt;
                ASSERT_TRUE(InputQueuePush(&queue, &release));
                keyUp = true;
            }
            EXPECT_FALSE(InputTakeFrame(&tracker, &queue, now));
            SeeFrame(tracker.input, &seen);
            const ButtonState *buttons = tracker.input.buttons;
            modifierFirst |= !buttons[InputKeyCtrl].endedDown && !buttons[InputKeyShift].endedDown &&
                             buttons[c.index].endedDown;
        }
        EXPECT_EQ(Joined(seen.acts), c.acts);
        EXPECT_EQ(modifierFirst, c.modifierFirst);
        EXPECT_EQ(queue.count, 0u);
    }
}

TEST_F(QueueTest, AQuickSecondPressIsToldFromTheKeyboardsRepeat)
{
    const u32 returnCode = 36;
    struct Step
    {
        int x;  // 1 an X press, 2 an X release, 0 none
        SDL_Event event;
    };
    const SDL_Event repeat = Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 1);
    struct Case
    {
        std::vector<Step> steps;
        const char *sent;
    } cases[] = {
        {{{1, enter}, {2, {}}, {1, repeat}, {2, enterUp}}, "\n\n"},            // pressed twice at once
        {{{1, enter}, {1, repeat}, {1, repeat}, {2, enterUp}}, "\n"},          // held: the server repeats
        {{{1, enter}, {2, enterUp}, {1, enter}, {2, enterUp}}, "\n\n"},        // SDL saw both
        {{{2, {}}, {1, repeat}, {2, enterUp}}, "\n"},  // a release before the first press we saw
    };
    for (const Case &c : cases)
    {
        InputTrackerInit(&tracker);
        InputQueueInit(&queue);
        for (const Step &step : c.steps)
        {
            if (step.x)
                InputQueueNoteXKey(&queue, returnCode, step.x == 1);
            if (step.event.type)
            {
                EXPECT_TRUE(InputQueuePush(&queue, &step.event));
            }
        }
        EXPECT_EQ(Sent(RunFrames(&tracker, &queue)), c.sent);
    }
}

TEST_F(QueueTest, AQuitComesInAFrameOfItsOwnAfterTheInputBeforeIt)
{
    for (const SDL_Event &event : {Text("x"), enter, enterUp, Quit(), Text("y")})
        ASSERT_TRUE(InputQueuePush(&queue, &event));
    EXPECT_FALSE(InputTakeFrame(&tracker, &queue, 0));
    EXPECT_EQ(Typed(), "x");
    EXPECT_EQ(Button(InputKeyEnter).transitionCount, 2u);
    EXPECT_TRUE(InputTakeFrame(&tracker, &queue, 0));
    EXPECT_EQ(queue.count, 1u) << "what came after the quit is left";
}

TEST_F(QueueTest, AFullQueueTakesNothingMore)
{
    SDL_Event motion = Motion(1, 1);
    u32 pushed = 0;
    while (InputQueuePush(&queue, &motion))
        ++pushed;
    EXPECT_EQ(pushed, (u32)InputQueueSize - 1);
    EXPECT_FALSE(InputQueueHasRoom(&queue));
    EXPECT_FALSE(InputTakeFrame(&tracker, &queue, 0));
    EXPECT_EQ(queue.count, 0u) << "motion never waits";
    EXPECT_TRUE(InputQueueHasRoom(&queue));
}

// [SECTION] Random input sent at once

// Gestures as a person or a tool makes them, each with what the library must see of it.
struct Script
{
    std::vector<SDL_Event> events;
    std::vector<std::string> acts;

    void Add(std::initializer_list<SDL_Event> more) { events.insert(events.end(), more); }
};

void AddGesture(Script *script, std::mt19937 *random)
{
    auto pick = [&](int n) { return (int)((*random)() % (u32)n); };
    auto letter = [&]() { return (char)('a' + pick(26)); };
    const int x = 10 + pick(400), y = 10 + pick(300);
    switch (pick(14))
    {
    case 0:  // a letter, or two rolled over
    {
        char a = letter(), b = letter();
        char ta[2] = {a, 0}, tb[2] = {b, 0};
        script->acts.push_back(std::string("t:") + a);
        if (pick(2) || a == b)
        {
            script->Add({Letter(SDL_KEYDOWN, a), Text(ta), Letter(SDL_KEYUP, a)});
            break;
        }
        script->Add({Letter(SDL_KEYDOWN, a), Text(ta), Letter(SDL_KEYDOWN, b), Text(tb),
                     Letter(SDL_KEYUP, a), Letter(SDL_KEYUP, b)});
        script->acts.push_back(std::string("t:") + b);
        break;
    }
    case 1:  // a capital
    {
        char a = letter();
        char text[2] = {(char)(a - 'a' + 'A'), 0};
        script->Add({shift, Letter(SDL_KEYDOWN, a), Text(text), Letter(SDL_KEYUP, a), shiftUp});
        script->acts.push_back(std::string("t:") + text);
        break;
    }
    case 2:
        script->Add({enter, enterUp});
        script->acts.insert(script->acts.end(), {"LF", "EnterUp"});
        break;
    case 3:
        script->Add({back, backUp});
        script->acts.push_back("BS");
        break;
    case 4:  // Ctrl held over one key or several, some of them no shortcut, some twice; the
             // last let go before Ctrl or after it (xdotool's order)
    {
        script->Add({ctrl});
        const char keys[] = "ocraesmxa";
        SDL_Event last;
        for (int n = 1 + pick(3); n > 0; --n)
        {
            if (pick(3) == 0)
            {
                // X types the 1 and the 9 under Ctrl as well.
                int d = 1 + pick(9);
                char text[2] = {(char)('0' + d), 0};
                script->Add({Digit(SDL_KEYDOWN, d)});
                if (d == 1 || d == 9)
                    script->Add({Text(text)});
                last = Digit(SDL_KEYUP, d);
                script->acts.push_back("^" + std::to_string(d));
            }
            else
            {
                char k = keys[pick(9)];
                script->Add({Letter(SDL_KEYDOWN, k)});
                last = Letter(SDL_KEYUP, k);
                if (k != 'x')
                    script->acts.push_back(std::string("^") + (char)(k - 'a' + 'A'));
            }
            if (n == 1 && pick(2))
            {
                script->Add({ctrlUp, last});
                break;
            }
            script->Add({last});
            if (n == 1)
                script->Add({ctrlUp});
        }
        break;
    }
    case 5:  // Ctrl+Shift, pressed and let go in either order
    {
        char k = pick(2) ? 'c' : 'm';
        bool ctrlFirst = pick(2), ctrlLast = pick(2);
        script->Add({ctrlFirst ? ctrl : shift, ctrlFirst ? shift : ctrl, Letter(SDL_KEYDOWN, k), Letter(SDL_KEYUP, k),
                     ctrlLast ? shiftUp : ctrlUp, ctrlLast ? ctrlUp : shiftUp});
        script->acts.push_back(std::string("^+") + (char)(k - 'a' + 'A'));
        break;
    }
    case 6:  // a navigation key, or the menu key
    {
        const struct { SDL_Scancode code; SDL_Keycode sym; const char *act; } keys[] = {
            {SDL_SCANCODE_END, SDLK_END, "End"}, {SDL_SCANCODE_HOME, SDLK_HOME, "Home"},
            {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, "PgUp"}, {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, "PgDn"},
            {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, "Menu"}};
        const auto &key = keys[pick(5)];
        script->Add({Down(key.code, key.sym), Up(key.code, key.sym)});
        script->acts.push_back(key.act);
        break;
    }
    case 7:  // an arrow, with Shift or without
    {
        const struct { SDL_Scancode code; SDL_Keycode sym; const char *act; } keys[] = {
            {SDL_SCANCODE_RIGHT, SDLK_RIGHT, "Right"}, {SDL_SCANCODE_LEFT, SDLK_LEFT, "Left"},
            {SDL_SCANCODE_UP, SDLK_UP, "Up"}, {SDL_SCANCODE_DOWN, SDLK_DOWN, "Down"}};
        const auto &key = keys[pick(4)];
        bool withShift = pick(2);
        if (withShift)
            script->Add({shift});
        script->Add({Down(key.code, key.sym), Up(key.code, key.sym)});
        if (withShift)
            script->Add({shiftUp});
        script->acts.push_back(std::string(withShift ? "+" : "") + key.act);
        break;
    }
    case 8:  // a wheel notch, with Shift or without
    {
        bool withShift = pick(2), vertical = pick(2);
        int step = pick(2) ? 1 : -1;
        if (withShift)
            script->Add({shift});
        script->Add({vertical ? Wheel(0, step) : Wheel(step, 0)});
        if (withShift)
            script->Add({shiftUp});
        script->acts.push_back(std::string(withShift ? "+" : "") + "wheel:" + (vertical ? std::to_string(step) : "0") +
                               "," + (vertical ? "0" : std::to_string(-step)));
        break;
    }
    case 9:  // a click, sometimes with Shift, sometimes a double one
    {
        bool withShift = pick(3) == 0;
        if (withShift)
            script->Add({shift});
        // The button's events carry the mouse: a move before them is not needed.
        if (pick(2))
            script->Add({Motion(x, y)});
        for (int n = 1 + pick(2); n > 0; --n)
        {
            script->Add({Mouse(SDL_MOUSEBUTTONDOWN, x, y), Mouse(SDL_MOUSEBUTTONUP, x, y)});
            script->acts.push_back("press:" + std::to_string(x) + "," + std::to_string(y));
            script->acts.push_back(std::string(withShift ? "+" : "") + "release:" + std::to_string(x) + "," +
                                   std::to_string(y) + ">" + std::to_string(x) + "," + std::to_string(y));
        }
        if (withShift)
            script->Add({shiftUp});
        break;
    }
    case 10:  // a press, a drag in steps and a release
    {
        int toX = 10 + pick(400), toY = 10 + pick(300);
        if (pick(2))
            script->Add({Motion(x, y)});
        script->Add({Mouse(SDL_MOUSEBUTTONDOWN, x, y)});
        for (int n = 1 + pick(3); n > 0; --n)
            script->Add({Motion(x + (toX - x) / (n + 1), y + (toY - y) / (n + 1))});
        script->Add({Motion(toX, toY), Mouse(SDL_MOUSEBUTTONUP, toX, toY)});
        script->acts.push_back("press:" + std::to_string(x) + "," + std::to_string(y));
        script->acts.push_back("release:" + std::to_string(x) + "," + std::to_string(y) + ">" +
                               std::to_string(toX) + "," + std::to_string(toY));
        break;
    }
    case 11:  // Enter held, the keyboard repeating it
        script->Add({enter, Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 1),
                     Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 1), enterUp});
        script->acts.insert(script->acts.end(), {"LF", "EnterUp"});
        break;
    case 12:  // nothing the library reads: a move, a key it has no index for, Alt, the focus
        script->Add({Motion(x, y), Down(SDL_SCANCODE_F1, SDLK_F1), Up(SDL_SCANCODE_F1, SDLK_F1),
                     Down(SDL_SCANCODE_LALT, SDLK_LALT), Up(SDL_SCANCODE_LALT, SDLK_LALT),
                     Focus(SDL_WINDOWEVENT_FOCUS_LOST), Focus(SDL_WINDOWEVENT_FOCUS_GAINED)});
        break;
    default:  // both Ctrl keys, one let go before the other
        script->Add({ctrl, Down(SDL_SCANCODE_RCTRL, SDLK_RCTRL), Letter(SDL_KEYDOWN, 'o'), ctrlUp,
                     Letter(SDL_KEYUP, 'o'), Up(SDL_SCANCODE_RCTRL, SDLK_RCTRL)});
        script->acts.push_back("^O");
        break;
    }
}

// Whatever comes at once, every press the rules see acts once and in the order made, the
// typed text keeps its place, and no event waits for more than the frames before it.
TEST_F(QueueTest, RandomGesturesSentAtOnceActOnceInOrder)
{
    std::mt19937 random(21);
    for (int round = 0; round < 3000; ++round)
    {
        Script script;
        for (int n = 1 + (int)(random() % 12); n > 0; --n)
            AddGesture(&script, &random);
        Seen seen = Run(script.events);
        ASSERT_EQ(Joined(FoldWheels(seen.acts)), Joined(FoldWheels(script.acts)))
            << "round " << round << ", " << script.events.size() << " events";
        ASSERT_LE(seen.frames, script.events.size()) << "round " << round;
    }
}

// [SECTION] Random events, each as if in a frame of its own

// Whatever comes, also what no gesture makes (a release never pressed, a key pressed
// twice, a long text), the frames act as one event a frame would.
const struct RandomKey
{
    SDL_Scancode code;
    SDL_Keycode sym;
    char text;
    const char *name;
} RandomKeys[] = {
    {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, "Ctrl"}, {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, "RCtrl"},
    {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, "Shift"}, {SDL_SCANCODE_LALT, SDLK_LALT, 0, "Alt"},
    {SDL_SCANCODE_A, SDLK_a, 'a', "a"}, {SDL_SCANCODE_C, SDLK_c, 'c', "c"}, {SDL_SCANCODE_O, SDLK_o, 'o', "o"},
    {SDL_SCANCODE_M, SDLK_m, 'm', "m"}, {SDL_SCANCODE_X, SDLK_x, 'x', "x"}, {SDL_SCANCODE_E, SDLK_e, 'e', "e"},
    {SDL_SCANCODE_1, SDLK_1, '1', "1"}, {SDL_SCANCODE_2, SDLK_2, '2', "2"},
    {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, "Enter"}, {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, "Backspace"},
    {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, "Down"}, {SDL_SCANCODE_HOME, SDLK_HOME, 0, "Home"},
    {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, "PgDn"}, {SDL_SCANCODE_F1, SDLK_F1, 0, "F1"},
    {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0, "Menu"},
};

std::vector<SDL_Event> RandomEvents(std::mt19937 *random)
{
    auto pick = [&](int n) { return (int)((*random)() % (u32)n); };
    const int keyCount = (int)(sizeof(RandomKeys) / sizeof(RandomKeys[0]));
    std::vector<SDL_Event> events;
    bool held[keyCount] = {};
    bool buttons[4] = {};
    int x = 100, y = 100;
    for (int n = 1 + pick(30); n > 0; --n)
    {
        int kind = pick(100);
        if (kind < 50)
        {
            int k = pick(keyCount);
            const RandomKey &key = RandomKeys[k];
            if (pick(40) == 0)  // out of step: a release of a key not held, a second press
                events.push_back(Key(pick(2) ? SDL_KEYUP : SDL_KEYDOWN, key.code, key.sym));
            else if (held[k] && pick(8) == 0)
                events.push_back(Key(SDL_KEYDOWN, key.code, key.sym, 1));
            else if (held[k])
                events.push_back(Up(key.code, key.sym));
            else
            {
                events.push_back(Down(key.code, key.sym));
                if (key.text && pick(10) < 7)
                {
                    char text[2] = {held[2] && key.text >= 'a' ? (char)(key.text - 'a' + 'A') : key.text, 0};
                    events.push_back(Text(text));
                }
            }
            held[k] = events.back().type == SDL_KEYDOWN;
        }
        else if (kind < 56)
        {
            std::string text(pick(4) ? 1 + pick(3) : 31, 0);
            for (char &c : text)
                c = (char)('f' + pick(8));
            events.push_back(Text(text.c_str()));
        }
        else if (kind < 72)
        {
            Uint8 button = pick(5) ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
            if (pick(2))
                x = pick(50), y = pick(50);
            bool down = pick(30) == 0 ? pick(2) == 0 : !buttons[button];
            events.push_back(MouseButton(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, button, x, y));
            buttons[button] = down;
        }
        else if (kind < 88)
        {
            x = pick(50), y = pick(50);
            events.push_back(Motion(x, y));
        }
        else if (kind < 96)
            events.push_back(pick(3) ? Wheel(0, pick(2) ? 1 : -1) : Wheel(pick(2) ? 1 : -1, 0));
        else
            events.push_back(Focus(SDL_WINDOWEVENT_FOCUS_GAINED));
    }
    // Mostly let go of everything at the end.
    if (pick(4))
    {
        for (int k = 0; k < keyCount; ++k)
            if (held[k])
                events.push_back(Up(RandomKeys[k].code, RandomKeys[k].sym));
        for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT})
            if (buttons[button])
                events.push_back(MouseButton(SDL_MOUSEBUTTONUP, button, x, y));
    }
    return events;
}

std::string Described(const std::vector<SDL_Event> &events)
{
    std::string text;
    for (const SDL_Event &event : events)
    {
        std::string one = "?";
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
            for (const RandomKey &key : RandomKeys)
                if (key.code == event.key.keysym.scancode)
                    one = std::string(key.name) + (event.type == SDL_KEYDOWN ? (event.key.repeat ? " repeat" : " down") : " up");
        if (event.type == SDL_TEXTINPUT)
            one = std::string("\"") + event.text.text + "\"";
        if (event.type == SDL_MOUSEMOTION)
            one = "to " + std::to_string(event.motion.x) + "," + std::to_string(event.motion.y);
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
            one = std::string(event.button.button == SDL_BUTTON_LEFT ? "left" : "right") +
                  (event.type == SDL_MOUSEBUTTONDOWN ? " down at " : " up at ") + std::to_string(event.button.x) +
                  "," + std::to_string(event.button.y);
        if (event.type == SDL_MOUSEWHEEL)
            one = "wheel " + std::to_string(event.wheel.x) + "," + std::to_string(event.wheel.y);
        if (event.type == SDL_WINDOWEVENT)
            one = "focus";
        text += (text.empty() ? "" : ", ") + one;
    }
    return text;
}

// Each event in a frame of its own, as when held over several frames, but for a Ctrl+digit
// let go at once: Ctrl let go right before a digit that went down while it was held is let
// go after it.
Seen OneEventAFrame(InputTracker *tracker, std::vector<SDL_Event> events)
{
    InputTrackerInit(tracker);
    Seen seen;
    bool underCtrl[InputButtonCount] = {};  // Ctrl held when the index went down
    auto changed = [&](const SDL_Event &event, bool *down) {
        i32 index = -1;
        if (event.type == SDL_KEYDOWN && !event.key.repeat && tracker->heldIndex[event.key.keysym.scancode] == NoKeyIndex)
            index = KeyIndexFor(&event.key.keysym);
        if (event.type == SDL_KEYUP && tracker->heldIndex[event.key.keysym.scancode] != NoKeyIndex)
            index = tracker->heldIndex[event.key.keysym.scancode];
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
            index = event.button.button == SDL_BUTTON_LEFT ? InputMouseLeft : InputMouseRight;
        *down = event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN;
        if (index < 0 || (*down ? tracker->downCount[index] != 0 : tracker->downCount[index] != 1))
            return -1;
        return index;
    };
    for (size_t i = 0; i < events.size(); ++i)
    {
        bool down = false, nextDown = false;
        i32 index = changed(events[i], &down);
        if (index == InputKeyCtrl && !down)
        {
            i32 next = i + 1 < events.size() ? changed(events[i + 1], &nextDown) : -1;
            if (next >= InputKey1 && next <= InputKey9 && !nextDown && underCtrl[next])
                std::swap(events[i], events[i + 1]);
        }
        index = changed(events[i], &down);
        if (index >= 0 && down)
            underCtrl[index] = tracker->downCount[InputKeyCtrl] != 0;
        InputBeginFrame(tracker);
        InputHandleEvent(tracker, &events[i]);
        InputFinishFrame(tracker);
        SeeFrame(tracker->input, &seen);
        ++seen.frames;
    }
    return seen;
}

TEST_F(QueueTest, RandomEventsSentAtOnceActAsOneEventAFrameWould)
{
    std::mt19937 random(2021);
    static InputTracker reference;  // large
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<SDL_Event> events = RandomEvents(&random);
        u32 typed = 0;
        for (const SDL_Event &event : events)
            if (event.type == SDL_TEXTINPUT)
                typed += (u32)strlen(event.text.text);
        InputTrackerInit(&tracker);
        InputQueueInit(&queue);
        for (const SDL_Event &event : events)
            ASSERT_TRUE(InputQueuePush(&queue, &event));
        // The events came long ago: a modifier let go last does not wait for its key.
        Seen seen = RunFrames(&tracker, &queue, 1000, ChordReleaseMs);
        ASSERT_EQ(Joined(FoldWheels(seen.acts)), Joined(FoldWheels(OneEventAFrame(&reference, events).acts)))
            << "round " << round << ": " << Described(events);
        ASSERT_LE(seen.frames, events.size() + typed / sizeof(tracker.input.typedChars)) << "round " << round;
    }
}

}  // namespace
