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

static b32 IsModifier(i32 index)
{
    return index == InputKeyCtrl || index == InputKeyShift;
}

static b32 IsMouseButton(i32 index)
{
    return index >= InputMouseLeft && index <= InputMouseMiddle;
}

static b32 IsArrow(i32 index)
{
    return index >= InputKeyRight && index <= InputKeyDown;
}

// The inputs whose change a frame acts on by a step of its own (the wheel aside).
static b32 IsActing(const InputTracker *tracker, i32 index)
{
    if (IsMouseButton(index) || IsArrow(index))
        return 1;
    switch (index)
    {
    case InputKeyEnter:
    case InputKeyBackspace:
    case InputKeyMenu:
    case InputKeyHome:
    case InputKeyEnd:
    case InputKeyPageUp:
    case InputKeyPageDown: return 1;
    default: break;
    }
    // Letters and digits act only as shortcuts.
    return index >= InputKeyA && index <= InputKey9 && tracker->downCount[InputKeyCtrl] > 0;
}

// Ctrl+digit acts when the digit is let go with Ctrl held: the one shortcut the rules take
// on a release, and so the one whose digit's release may go before Ctrl's.
static b32 IsDigitPressedUnderCtrl(const InputTracker *tracker, i32 index)
{
    return index >= InputKey1 && index <= InputKey9 && tracker->downUnderCtrl[index];
}

static void NoteChange(InputTracker *tracker, i32 index, b32 down)
{
    if (down)
    {
        ++tracker->frameDowns[index];
        tracker->downUnderCtrl[index] = tracker->downCount[InputKeyCtrl] > 0;
    }
    if (!IsModifier(index))
        tracker->frameOtherChanged = 1;
    if (IsActing(tracker, index))
        tracker->frameActing = index;
}

// One more or one fewer holder of an index; the button changes only when the count
// crosses zero, so releasing one Ctrl while the other is held changes nothing.
static void PressIndex(InputTracker *tracker, i32 index)
{
    if (tracker->downCount[index] == 0)
    {
        NoteChange(tracker, index, 1);
        ButtonState *button = &tracker->input.buttons[index];
        button->endedDown = 1;
        ++button->transitionCount;
    }
    ++tracker->downCount[index];
}

static void ReleaseIndex(InputTracker *tracker, i32 index)
{
    if (tracker->downCount[index] == 0)
        return;
    if (tracker->downCount[index] == 1)
    {
        NoteChange(tracker, index, 0);
        ButtonState *button = &tracker->input.buttons[index];
        button->endedDown = 0;
        ++button->transitionCount;
    }
    --tracker->downCount[index];
}

// The index a key event is about, or -1: a repeat, a second down without an up between,
// an up without a down, a key the host does not report.
static i32 KeyEventIndex(const InputTracker *tracker, const SDL_KeyboardEvent *key)
{
    i32 code = (i32)key->keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES)
        return -1;
    if (key->type == SDL_KEYDOWN)
        return key->repeat || tracker->heldIndex[code] != NoKeyIndex ? -1 : KeyIndexFor(&key->keysym);
    // Released as the index it went down as, even if the layout changed meanwhile.
    u8 index = tracker->heldIndex[code];
    return index == NoKeyIndex ? -1 : index;
}

static void HandleKey(InputTracker *tracker, const SDL_KeyboardEvent *key)
{
    i32 index = KeyEventIndex(tracker, key);
    if (index < 0)
        return;
    b32 down = key->type == SDL_KEYDOWN;
    tracker->heldIndex[key->keysym.scancode] = down ? (u8)index : (u8)NoKeyIndex;
    if (down)
        PressIndex(tracker, index);
    else
        ReleaseIndex(tracker, index);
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
        {
            input->pressDistance[i] += step;
            if (step > 0)
                tracker->frameMovedHeld[i] = 1;
        }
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
    if (wheel->x || wheel->y)
    {
        tracker->frameOtherChanged = 1;
        tracker->frameActing = WheelActing;
    }
}

// [SECTION] Typed text

// What a key gives under Ctrl is a shortcut, not text (X gives "1" for Ctrl+1, which would
// go to the open port); Ctrl with Alt stands for AltGr on some layouts.
static b32 IsShortcutText(const InputTracker *tracker)
{
    return tracker->downCount[InputKeyCtrl] && !tracker->downCount[InputKeyAlt];
}

static void QueueText(InputTracker *tracker, const char *text, u32 maximum)
{
    if (IsShortcutText(tracker))
        return;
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
    tracker->frameActing = NoActingInput;
}

void InputBeginFrame(InputTracker *tracker)
{
    AppInput *input = &tracker->input;
    for (u32 i = 0; i < InputButtonCount; ++i)
        input->buttons[i].transitionCount = 0;
    input->wheelHorizontal = 0;
    input->wheelVertical = 0;
    input->typedCount = 0;
    tracker->frameTaken = 0;
    memset(tracker->frameDowns, 0, sizeof(tracker->frameDowns));
    tracker->frameActing = NoActingInput;
    tracker->frameOtherChanged = 0;
    memset(tracker->frameMovedHeld, 0, sizeof(tracker->frameMovedHeld));
}

void InputHandleEvent(InputTracker *tracker, const SDL_Event *event)
{
    ++tracker->frameTaken;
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

// [SECTION] Which frame an event goes into

// The index the event would change, and whether it goes down; -1 when it changes none.
static i32 ChangeOf(const InputTracker *tracker, const SDL_Event *event, b32 *down)
{
    i32 index = -1;
    switch (event->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        index = KeyEventIndex(tracker, &event->key);
        *down = event->type == SDL_KEYDOWN;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        index = MouseIndexFor(event->button.button);
        *down = event->type == SDL_MOUSEBUTTONDOWN;
        break;
    default: return -1;
    }
    if (index < 0)
        return -1;
    // A second holder of a held index, or a release that leaves one, is no change.
    u8 holders = tracker->downCount[index];
    if (*down ? holders != 0 : holders != 1)
        return -1;
    return index;
}

// Whether an input that acts must wait: another one acted in this frame.
static b32 ActingWaits(const InputTracker *tracker, i32 acting)
{
    return tracker->frameActing != NoActingInput && tracker->frameActing != acting;
}

static b32 AnyMouseButtonChanged(const InputTracker *tracker)
{
    for (i32 i = InputMouseLeft; i <= InputMouseMiddle; ++i)
        if (tracker->input.buttons[i].transitionCount)
            return 1;
    return 0;
}

// More typed text than a frame hands on: the frame sends its text before it acts, so
// nothing after that text may come into this frame.
static b32 TypedTextLeftOver(const InputTracker *tracker)
{
    return tracker->typedPending > sizeof(tracker->input.typedChars);
}

// True when `next` belongs to the next frame. The rules see a key as pressed, released or
// held once a frame, Ctrl and Shift only as held at its end, and the frame runs its steps
// in an order of its own, so an event waits when, taken now:
// - Ctrl or Shift would change after another key, a button or the wheel changed (a chord
//   sent at once keeps its modifier down for the key; a key before it is no shortcut);
// - a key or button would go down after it changed in this frame: a second press, or a
//   press after its release (the rules see a frame's press before its release, and Enter
//   types a line feed when pressed but connects in the COM Menu when let go); a mouse
//   button would change a second time (a release is tested against its own press's
//   position), or be let go after the mouse moved with it held; an arrow would be let go
//   in the frame it went down in;
// - an input that acts would change after another one did;
// - typed text would follow an input that acts;
// - the mouse would move after a button changed (the frame of a press or a release sees
//   the mouse where it happened: a selection is anchored there, a click tested there),
//   also by a button's event that changes nothing but carries the mouse elsewhere;
// - a quit would follow other events (the input before it still acts).
// The first event of a frame never waits, so each waits one frame at most for these.
// While typed text is left over for later frames (TypedTextLeftOver) nothing more is
// taken, a frame per frame's worth of text. The order of the events is kept, but for a
// chord let go at once (LetGoOfChordsModifierLast).
static b32 InputEndsFrameBefore(const InputTracker *tracker, const SDL_Event *next)
{
    if (tracker->frameTaken == 0)
        return 0;
    switch (next->type)
    {
    case SDL_QUIT: return 1;
    case SDL_TEXTINPUT: return tracker->frameActing != NoActingInput && !IsShortcutText(tracker);
    case SDL_MOUSEWHEEL:
        return (next->wheel.x || next->wheel.y) && ActingWaits(tracker, WheelActing);
    case SDL_MOUSEMOTION: return AnyMouseButtonChanged(tracker);
    default: break;
    }
    b32 down = 0;
    i32 index = ChangeOf(tracker, next, &down);
    if (index < 0)
        return (next->type == SDL_MOUSEBUTTONDOWN || next->type == SDL_MOUSEBUTTONUP) &&
               MouseIndexFor(next->button.button) >= 0 && AnyMouseButtonChanged(tracker);
    if (down && tracker->input.buttons[index].transitionCount)
        return 1;
    if (IsModifier(index))
        return tracker->frameOtherChanged;
    if (IsMouseButton(index) &&
        (tracker->input.buttons[index].transitionCount || (!down && tracker->frameMovedHeld[index])))
        return 1;
    if (IsArrow(index) && !down && tracker->frameDowns[index])
        return 1;
    return IsActing(tracker, index) && ActingWaits(tracker, index);
}

// [SECTION] The queue

void InputQueueInit(InputQueue *queue)
{
    // The events themselves are written before they are read.
    queue->start = 0;
    queue->count = 0;
    memset(queue->xReleased, 0, sizeof(queue->xReleased));
    queue->xPressedAgain = 0;
}

static void QueueAppend(InputQueue *queue, const SDL_Event *event)
{
    queue->events[(queue->start + queue->count) % InputQueueSize] = *event;
    ++queue->count;
}

b32 InputQueueHasRoom(const InputQueue *queue)
{
    return queue->count + 2 <= InputQueueSize;
}

b32 InputQueuePush(InputQueue *queue, const SDL_Event *event)
{
    if (!InputQueueHasRoom(queue))
        return 0;
    b32 pressedAgain = queue->xPressedAgain;
    queue->xPressedAgain = 0;
    if (event->type == SDL_KEYDOWN && event->key.repeat && pressedAgain)
    {
        SDL_Event release = *event;
        release.type = SDL_KEYUP;
        release.key.type = SDL_KEYUP;
        release.key.state = SDL_RELEASED;
        release.key.repeat = 0;
        QueueAppend(queue, &release);
        SDL_Event press = *event;
        press.key.repeat = 0;
        QueueAppend(queue, &press);
        return 1;
    }
    QueueAppend(queue, event);
    return 1;
}

void InputQueueNoteXKey(InputQueue *queue, u32 keycode, b32 pressed)
{
    u8 *released = &queue->xReleased[keycode % ArrayCount(queue->xReleased)];
    queue->xPressedAgain = pressed && *released;
    *released = !pressed;
}

// Whether the event lets go of Ctrl.
static b32 LetsGoOfCtrl(const InputTracker *tracker, const SDL_Event *event)
{
    b32 down = 0;
    return ChangeOf(tracker, event, &down) == InputKeyCtrl && !down;
}

// A Ctrl+digit let go at once, Ctrl first (as xdotool sends it): the digit's release,
// coming right after Ctrl's, goes first, so the rules see it let go with Ctrl held.
static void LetGoOfChordsModifierLast(const InputTracker *tracker, InputQueue *queue)
{
    if (queue->count < 2)
        return;
    SDL_Event *first = &queue->events[queue->start];
    SDL_Event *second = &queue->events[(queue->start + 1) % InputQueueSize];
    if (!LetsGoOfCtrl(tracker, first))
        return;
    b32 down = 0;
    i32 index = ChangeOf(tracker, second, &down);
    if (index < 0 || down || !IsDigitPressedUnderCtrl(tracker, index))
        return;
    SDL_Event release = *second;
    *second = *first;
    *first = release;
}

// Ctrl let go, last in the queue, while a digit pressed under it is still down: the
// digit's release may be on its way (xdotool lets go of Ctrl a few milliseconds before
// the 1, and a busy machine can put a frame between the two), so Ctrl's release waits for
// it, ChordReleaseMs at most, to be let go after it as a chord.
static b32 AwaitsChordRelease(const InputTracker *tracker, const InputQueue *queue, u32 now)
{
    if (queue->count != 1)
        return 0;
    const SDL_Event *event = &queue->events[queue->start];
    if (!LetsGoOfCtrl(tracker, event) || now - event->common.timestamp >= ChordReleaseMs)
        return 0;
    for (i32 index = InputKey1; index <= InputKey9; ++index)
    {
        if (tracker->downCount[index] && IsDigitPressedUnderCtrl(tracker, index))
            return 1;
    }
    return 0;
}

b32 InputTakeFrame(InputTracker *tracker, InputQueue *queue, u32 now)
{
    InputBeginFrame(tracker);
    b32 quit = 0;
    while (queue->count && !quit && !TypedTextLeftOver(tracker))
    {
        LetGoOfChordsModifierLast(tracker, queue);
        const SDL_Event *next = &queue->events[queue->start];
        if (InputEndsFrameBefore(tracker, next) || AwaitsChordRelease(tracker, queue, now))
            break;
        quit = next->type == SDL_QUIT;
        InputHandleEvent(tracker, next);
        queue->start = (queue->start + 1) % InputQueueSize;
        --queue->count;
    }
    InputFinishFrame(tracker);
    return quit;
}
