// The event-to-input mapping, fed with hand-made SDL events (no SDL_Init).
#include <gtest/gtest.h>

#include <string.h>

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

// The host's loop over a queue of events, frame by frame, and what the library sends for
// each frame: the typed text, then a line feed for Enter, then byte 8 for Backspace.
TEST_F(InputTest, KeysReachThePortInTheOrderTheyWereTyped)
{
    const SDL_Event enter = Down(SDL_SCANCODE_RETURN, SDLK_RETURN);
    const SDL_Event enterUp = Up(SDL_SCANCODE_RETURN, SDLK_RETURN);
    const SDL_Event back = Down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    const SDL_Event backUp = Up(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    const SDL_Event ctrl = Down(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    std::string many;
    std::vector<SDL_Event> longLine;
    for (int i = 0; i < 300; ++i)
    {
        many += (char)('a' + i % 26);
        char one[2] = {(char)('a' + i % 26), 0};
        longLine.push_back(Text(one));
    }
    longLine.push_back(enter);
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
        {{Text("ab"), enter, enterUp, ctrl, Motion(3, 4)}, "ab\n", 1},  // nothing to keep apart
        {{Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 1), Text("q")}, "q", 1},  // a repeat
        {longLine, many + "\n", 2},  // 255 bytes, then the rest and Enter
    };
    for (const Case &c : cases)
    {
        InputTrackerInit(&tracker);
        std::string sent;
        u32 frames = 0;
        size_t next = 0;
        while (next < c.queue.size() || tracker.typedPending)
        {
            InputBeginFrame(&tracker);
            while (next < c.queue.size() && !InputEndsFrameBefore(&tracker, &c.queue[next]))
                InputHandleEvent(&tracker, &c.queue[next++]);
            InputFinishFrame(&tracker);
            sent += Typed();
            auto pressed = [&](i32 index) {
                const ButtonState &b = Button(index);
                return (b.endedDown && b.transitionCount >= 1) || b.transitionCount >= 2;
            };
            if (pressed(InputKeyEnter))
                sent += "\n";
            if (pressed(InputKeyBackspace))
                sent += "\b";
            ASSERT_LT(++frames, 10u);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(frames, c.frames) << c.sent;
    }
}

}  // namespace
