/*
 * Checks the app's click and button-state queries against tables of frame states. Each case zeroes
 * an AppInput and sets only the left button's transition count, its final state and the two mouse
 * positions. A click needs the left button to have been released during the frame, with both the
 * press position and the current position inside the rectangle. The held, pressed and released
 * answers depend only on the transition count and whether the button ended down.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "app/input.h"

namespace {

struct ClickCase
{
    const char *what;
    u32 transitions;
    u8 endedDown;
    Vec2 mouse;
    Vec2 press;
    b32 clicked;
};

TEST(Input, RectangleClicked)
{
    // Read as x, y, width and height, the far corner (110, 30) still counts as inside, while x 5
    // and y 31 fall outside.
    const Rect button = MakeRect(10, 10, 100, 20);
    const ClickCase cases[] = {
        {"released inside", 1, 0, {50, 20}, {40, 15}, 1},
        {"down and up in one frame", 2, 0, {50, 20}, {50, 20}, 1},
        {"up, down and up again", 3, 0, {50, 20}, {50, 20}, 1},
        {"up and down again in one frame", 2, 1, {50, 20}, {50, 20}, 1},
        {"on the far corner", 1, 0, {110, 30}, {10, 10}, 1},
        {"pressed but not released", 1, 1, {50, 20}, {50, 20}, 0},
        {"held", 0, 1, {50, 20}, {50, 20}, 0},
        {"up all along", 0, 0, {50, 20}, {50, 20}, 0},
        {"pressed outside, released inside", 1, 0, {50, 20}, {5, 20}, 0},
        {"pressed inside, released outside", 1, 0, {50, 31}, {50, 20}, 0},
    };
    for (const ClickCase &c : cases)
    {
        AppInput input;
        // Zeroing every button and press position means that only the fields set below can affect
        // the result.
        memset(&input, 0, sizeof(input));
        input.buttons[InputMouseLeft].transitionCount = c.transitions;
        input.buttons[InputMouseLeft].endedDown = c.endedDown;
        input.mousePosition = c.mouse;
        input.pressPosition[0] = c.press;
        input.pressPosition[1] = MakeVec2(-100, -100);  // other buttons' entries are not read
        EXPECT_EQ(IsRectClicked(&input, button), c.clicked) << c.what;
    }
}

TEST(Input, OnlyTheLeftButtonClicks)
{
    AppInput input;
    memset(&input, 0, sizeof(input));
    input.mousePosition = MakeVec2(50, 20);
    input.pressPosition[0] = MakeVec2(50, 20);
    // A release of button 1 is not a click, even though the left entry's press position lies
    // inside the rectangle.
    input.buttons[1].transitionCount = 1;
    input.buttons[1].endedDown = 0;
    EXPECT_EQ(IsRectClicked(&input, MakeRect(10, 10, 100, 20)), 0);
}

TEST(Input, KeyThatWentDownAndUpIsPressedAndReleased)
{
    // {2, 0} went down and up within one frame, so it is pressed and released but not held. {1, 1}
    // is pressed and held. {0, 1} is only held.
    const struct { u32 transitions; u8 endedDown; b32 held, pressed, released; } cases[] = {
        {2, 0, 0, 1, 1}, {1, 1, 1, 1, 0}, {1, 0, 0, 0, 1}, {0, 1, 1, 0, 0}, {0, 0, 0, 0, 0},
    };
    for (auto c : cases)
    {
        ButtonState button = {c.transitions, c.endedDown, {0, 0, 0}};
        EXPECT_EQ(IsButtonHeld(&button), c.held) << c.transitions << "/" << (int)c.endedDown;
        EXPECT_EQ(IsButtonPressed(&button), c.pressed) << c.transitions << "/" << (int)c.endedDown;
        EXPECT_EQ(IsButtonReleased(&button), c.released) << c.transitions << "/" << (int)c.endedDown;
    }
}

}  // namespace
