// host_input.h: turns SDL events into the library's AppInput, one frame at a time.
//
// A pure mapping over SDL_Event values (no SDL call), so tests feed hand-made events. The
// host keeps what SDL hands over in an InputQueue, in order; each frame takes events from
// its front up to the first one the library's rules could not see in that frame (a chord's
// modifier let go with its key, a second press, a click's release with its press), which
// waits for the next frame. Nothing is dropped, and nothing reordered but a Ctrl+digit let
// go at once, whose digit goes before Ctrl (xdotool lets go of Ctrl first; the shortcut
// acts on the digit's release). Text typed while Ctrl is held is a shortcut's, not typing.
//     InputQueuePush(&queue, &event);         // every event SDL hands over, in order
//     if (InputTakeFrame(&tracker, &queue, SDL_GetTicks()))   // this frame's events
//         quit;
//     App_Update(..., &tracker.input, ...);
// Keys count transitions per frame (repeats are not transitions); a key index shared by
// two keys (left and right Ctrl) is down while either is. Typed text queues as UTF-8
// bytes; what does not fit in one frame waits for the next.
#pragma once

#include <SDL.h>

#include "app/app_interface.h"

enum
{
    NoKeyIndex = 0xFF,
    TypedQueueSize = 64 * 1024,
    InputQueueSize = 16 * 1024,
    ChordReleaseMs = 200,
    NoActingInput = -1,
    WheelActing = InputButtonCount,  // the wheel, as the input that acts in a frame
};

struct InputTracker
{
    AppInput input;
    f32 pixelScaleX;                      // drawable pixels per window unit
    f32 pixelScaleY;
    u8 heldIndex[SDL_NUM_SCANCODES];      // index each held key went down as
    u8 downCount[InputButtonCount];       // held keys or buttons per index
    u8 downUnderCtrl[InputButtonCount];   // 1: Ctrl was held when the index went down
    u32 typedStart;                       // ring of typed bytes not yet handed over
    u32 typedPending;
    u32 typedDropped;                     // bytes lost to a full ring (caller reports)
    u8 typedQueue[TypedQueueSize];
    // What this frame has taken so far, which decides whether the next event waits.
    u32 frameTaken;
    u8 frameDowns[InputButtonCount];      // presses per index
    i32 frameActing;                      // the index (or WheelActing) that acts, or none
    b32 frameOtherChanged;                // a key but Ctrl and Shift, a button or the wheel
    u8 frameMovedHeld[3];                 // the mouse moved with the button held
};

// SDL's events in the order they came, not yet taken into a frame.
struct InputQueue
{
    u32 start;
    u32 count;
    // SDL's X11 driver takes a key let go and pressed again within a few milliseconds (a
    // macro tool, a remote desktop) for the keyboard's repeat and drops the release; the
    // X server's own events (InputQueueNoteXKey) tell the two apart.
    u8 xReleased[256];                    // per X key code: let go since its last press
    b32 xPressedAgain;                    // the last X key press followed its release
    SDL_Event events[InputQueueSize];
};

void InputTrackerInit(InputTracker *tracker);
void InputBeginFrame(InputTracker *tracker);
void InputHandleEvent(InputTracker *tracker, const SDL_Event *event);
void InputFinishFrame(InputTracker *tracker);

void InputQueueInit(InputQueue *queue);
// Room for one more event from SDL (which may become two).
b32 InputQueueHasRoom(const InputQueue *queue);
// False, keeping nothing, when the queue has no room for it: the caller leaves it with SDL.
// A key repeat that the X server's events show was a second press goes in as a release
// and a press.
b32 InputQueuePush(InputQueue *queue, const SDL_Event *event);
// The X server's key press or release behind the SDL event that comes next.
void InputQueueNoteXKey(InputQueue *queue, u32 keycode, b32 pressed);
// Begins a frame, takes the events that belong to it from the front of the queue (the
// rules are beside InputEndsFrameBefore) and finishes the frame. `now` is SDL's clock, as
// the events' timestamps: Ctrl let go before the digit of a Ctrl+digit waits for the
// digit's release ChordReleaseMs at most. True when it took a quit: then the run ends.
b32 InputTakeFrame(InputTracker *tracker, InputQueue *queue, u32 now);

// The key index of a key, or -1 for keys the host does not report.
i32 KeyIndexFor(const SDL_Keysym *key);
