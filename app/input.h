// input.h: the key rules every input test of the interface uses.
//
// pressed: ended down with a transition, or two or more transitions;
// released: ended up with a transition, or two or more transitions.
// A key that went down and up within one frame is both pressed and released.
// clicked (a rectangle): the left button was released this frame, and both the mouse
// position and the position where the left button was pressed lie inside the rectangle,
// edges included.
#pragma once

#include "app/app_interface.h"

b32 IsButtonHeld(const ButtonState *button);
b32 IsButtonPressed(const ButtonState *button);
b32 IsButtonReleased(const ButtonState *button);

inline b32 IsKeyHeld(const AppInput *input, u32 key) { return IsButtonHeld(&input->buttons[key]); }
inline b32 IsKeyPressed(const AppInput *input, u32 key) { return IsButtonPressed(&input->buttons[key]); }
inline b32 IsKeyReleased(const AppInput *input, u32 key) { return IsButtonReleased(&input->buttons[key]); }

b32 IsRectClicked(const AppInput *input, Rect rect);
