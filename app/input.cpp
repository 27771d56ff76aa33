/*
 * Decides held, pressed and released from a button's final state and its transition count in the
 * frame; a rectangle click joins a left-button release with both the press and current positions.
 */
#include "app/input.h"

b32 IsButtonHeld(const ButtonState *button)
{
    return button->endedDown == 1;
}

b32 IsButtonPressed(const ButtonState *button)
{
    return (button->endedDown == 1 && button->transitionCount >= 1) || button->transitionCount >= 2;
}

b32 IsButtonReleased(const ButtonState *button)
{
    return (button->endedDown == 0 && button->transitionCount >= 1) || button->transitionCount >= 2;
}

b32 IsRectClicked(const AppInput *input, Rect rect)
{
    return IsKeyReleased(input, InputMouseLeft) && IsInsideRect(input->mousePosition, rect, 1) &&
           IsInsideRect(input->pressPosition[0], rect, 1);
}
