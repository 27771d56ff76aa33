#include "host/host_input.h"

#include <math.h>
#include <string.h>

// [SECTION] Key indices

i32 KeyIndexFor(const SDL_Keysym *key)
{
    SDL_Keycode sym = key->sym;
    SDL_Scancode code = key->scancode;
    // Letters follow the layout, so Ctrl+C is where the C is printed.
    if (sym >= SDLK_a && sym <= SDLK_z)
        return InputKeyA + (i32)(sym - SDLK_a);
    // Layouts without Latin letters fall back to the key's place.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z && !(sym >= SDLK_SPACE && sym < SDLK_a))
        return InputKeyA + (i32)(code - SDL_SCANCODE_A);
    // Digits by place: layouts that need Shift for digits still give Ctrl+1.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return InputKey1 + (i32)(code - SDL_SCANCODE_1);
    if (code == SDL_SCANCODE_0)
        return InputKey0;
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return InputKey1 + (i32)(code - SDL_SCANCODE_KP_1);
    if (code == SDL_SCANCODE_KP_0)
        return InputKey0;

    switch (code)
    {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return InputKeyEnter;
    case SDL_SCANCODE_BACKSPACE: return InputKeyBackspace;
    case SDL_SCANCODE_F10:
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU: return InputKeyMenu;
    case SDL_SCANCODE_HOME: return InputKeyHome;
    case SDL_SCANCODE_END: return InputKeyEnd;
    case SDL_SCANCODE_PAGEUP: return InputKeyPageUp;
    case SDL_SCANCODE_PAGEDOWN: return InputKeyPageDown;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return InputKeyCtrl;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return InputKeyShift;
    case SDL_SCANCODE_RIGHT: return InputKeyRight;
    case SDL_SCANCODE_LEFT: return InputKeyLeft;
    case SDL_SCANCODE_UP: return InputKeyUp;
    case SDL_SCANCODE_DOWN: return InputKeyDown;
    case SDL_SCANCODE_ESCAPE: return InputKeyEscape;
    case SDL_SCANCODE_TAB: return InputKeyTab;
    case SDL_SCANCODE_INSERT: return InputKeyInsert;
    case SDL_SCANCODE_DELETE: return InputKeyDelete;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return InputKeyAlt;
    case SDL_SCANCODE_SPACE: return InputKeySpace;
    default: return -1;
    }
}

static i32 MouseIndexFor(u8 button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT: return InputMouseLeft;
    case SDL_BUTTON_RIGHT: return InputMouseRight;
    case SDL_BUTTON_MIDDLE: return InputMouseMiddle;
    default: return -1;
    }
}

// [SECTION] Buttons

// One more or one fewer holder of an index; the button changes only when the count
// crosses zero, so releasing one Ctrl while the other is held changes nothing.
static void PressIndex(InputTracker *tracker, i32 index)
{
    if (tracker->downCount[index]++ == 0)
    {
        ButtonState *button = &tracker->input.buttons[index];
        button->endedDown = 1;
        ++button->transitionCount;
    }
}

static void ReleaseIndex(InputTracker *tracker, i32 index)
{
    if (tracker->downCount[index] == 0)
        return;
    if (--tracker->downCount[index] == 0)
    {
        ButtonState *button = &tracker->input.buttons[index];
        button->endedDown = 0;
        ++button->transitionCount;
    }
}

static void HandleKey(InputTracker *tracker, const SDL_KeyboardEvent *key)
{
    i32 code = (i32)key->keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES)
        return;
    if (key->type == SDL_KEYDOWN)
    {
        // A repeat, or a second down without an up in between, is no transition.
        if (key->repeat || tracker->heldIndex[code] != NoKeyIndex)
            return;
        i32 index = KeyIndexFor(&key->keysym);
        if (index < 0)
            return;
        tracker->heldIndex[code] = (u8)index;
        PressIndex(tracker, index);
    }
    else
    {
        // Released as the index it went down as, even if the layout changed meanwhile.
        u8 index = tracker->heldIndex[code];
        if (index == NoKeyIndex)
            return;
        tracker->heldIndex[code] = NoKeyIndex;
        ReleaseIndex(tracker, index);
    }
}

// [SECTION] Mouse

static void MoveMouse(InputTracker *tracker, i32 x, i32 y)
{
    AppInput *input = &tracker->input;
    Vec2 position = {(f32)x * tracker->pixelScaleX, (f32)y * tracker->pixelScaleY};
    f32 dx = position.x - input->mousePosition.x;
    f32 dy = position.y - input->mousePosition.y;
    f32 step = sqrtf(dx * dx + dy * dy);
    // The distance travelled while a button is held, not just the straight line back.
    for (i32 i = 0; i < 3; ++i)
        if (tracker->downCount[i])
            input->pressDistance[i] += step;
    input->mousePosition = position;
}

static void HandleMouseButton(InputTracker *tracker, const SDL_MouseButtonEvent *event)
{
    i32 index = MouseIndexFor(event->button);
    if (index < 0)
        return;
    MoveMouse(tracker, event->x, event->y);
    AppInput *input = &tracker->input;
    if (event->type == SDL_MOUSEBUTTONDOWN)
    {
        if (tracker->downCount[index])
            return;
        input->pressPosition[index] = input->mousePosition;
        input->pressDistance[index] = 0;
        PressIndex(tracker, index);
    }
    else
    {
        ReleaseIndex(tracker, index);
    }
}

static void HandleWheel(InputTracker *tracker, const SDL_MouseWheelEvent *wheel)
{
    f32 sign = wheel->direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    // SDL's positive y is away from the user: towards the first line. Its positive x is
    // to the right; the library's positive horizontal value moves towards the first column.
    tracker->input.wheelVertical += sign * (f32)wheel->y;
    tracker->input.wheelHorizontal -= sign * (f32)wheel->x;
}

// [SECTION] Typed text

static void QueueText(InputTracker *tracker, const char *text, u32 maximum)
{
    u32 i = 0;
    while (i < maximum && text[i])
    {
        u8 byte = (u8)text[i];
        // Control characters arrive as keys (Enter, Backspace, Tab), never as text.
        if (byte < 0x20 || byte == 0x7F)
        {
            ++i;
            continue;
        }
        // A character with its continuation bytes is queued whole or lost whole.
        u32 length = 1;
        while (i + length < maximum && ((u8)text[i + length] & 0xC0) == 0x80)
            ++length;
        if (TypedQueueSize - tracker->typedPending < length)
            tracker->typedDropped += length;
        else
        {
            for (u32 k = 0; k < length; ++k)
            {
                u32 at = (tracker->typedStart + tracker->typedPending) % TypedQueueSize;
                tracker->typedQueue[at] = (u8)text[i + k];
                ++tracker->typedPending;
            }
        }
        i += length;
    }
}

// [SECTION] Frame

void InputTrackerInit(InputTracker *tracker)
{
    memset(tracker, 0, sizeof(*tracker));
    memset(tracker->heldIndex, NoKeyIndex, sizeof(tracker->heldIndex));
    tracker->pixelScaleX = 1.0f;
    tracker->pixelScaleY = 1.0f;
}

void InputBeginFrame(InputTracker *tracker)
{
    AppInput *input = &tracker->input;
    for (u32 i = 0; i < InputButtonCount; ++i)
        input->buttons[i].transitionCount = 0;
    input->wheelHorizontal = 0;
    input->wheelVertical = 0;
    input->typedCount = 0;
}

void InputHandleEvent(InputTracker *tracker, const SDL_Event *event)
{
    switch (event->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(tracker, &event->key); break;
    case SDL_MOUSEMOTION: MoveMouse(tracker, event->motion.x, event->motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: HandleMouseButton(tracker, &event->button); break;
    case SDL_MOUSEWHEEL: HandleWheel(tracker, &event->wheel); break;
    case SDL_TEXTINPUT: QueueText(tracker, event->text.text, sizeof(event->text.text)); break;
    default: break;
    }
}

void InputFinishFrame(InputTracker *tracker)
{
    AppInput *input = &tracker->input;
    u32 count = tracker->typedPending;
    u32 limit = sizeof(input->typedChars);
    if (count > limit)
    {
        // Cut before a character that would not fit whole, unless nothing would be left.
        count = limit;
        u32 cut = count;
        while (cut > 0 && (tracker->typedQueue[(tracker->typedStart + cut) % TypedQueueSize] & 0xC0) == 0x80)
            --cut;
        if (cut > 0)
            count = cut;
    }
    for (u32 i = 0; i < count; ++i)
        input->typedChars[i] = tracker->typedQueue[(tracker->typedStart + i) % TypedQueueSize];
    input->typedCount = (u8)count;
    tracker->typedStart = (tracker->typedStart + count) % TypedQueueSize;
    tracker->typedPending -= count;
}

static b32 WentDownThisFrame(const ButtonState *button)
{
    return (button->endedDown && button->transitionCount >= 1) || button->transitionCount >= 2;
}

b32 InputEndsFrameBefore(const InputTracker *tracker, const SDL_Event *next)
{
    const AppInput *input = &tracker->input;
    b32 lineKey = 0;
    if (next->type == SDL_KEYDOWN && !next->key.repeat)
    {
        i32 index = KeyIndexFor(&next->key.keysym);
        lineKey = index == InputKeyEnter || index == InputKeyBackspace;
    }
    if (lineKey && tracker->typedPending > sizeof(input->typedChars))
        return 1;
    b32 lineKeyDown = WentDownThisFrame(&input->buttons[InputKeyEnter]) ||
                      WentDownThisFrame(&input->buttons[InputKeyBackspace]);
    return lineKeyDown && (lineKey || next->type == SDL_TEXTINPUT);
}
