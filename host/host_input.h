// host_input.h: turns SDL events into the library's AppInput, one frame at a time.
//
// A pure mapping over SDL_Event values (no SDL call), so tests feed hand-made events:
//     InputBeginFrame(&tracker);              // transitions, wheels, typed text cleared
//     InputHandleEvent(&tracker, &event);     // for every event of the frame
//     InputFinishFrame(&tracker);             // moves up to 255 typed bytes into input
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
};

struct InputTracker
{
    AppInput input;
    f32 pixelScaleX;                      // drawable pixels per window unit
    f32 pixelScaleY;
    u8 heldIndex[SDL_NUM_SCANCODES];      // index each held key went down as
    u8 downCount[InputButtonCount];       // held keys or buttons per index
    u32 typedStart;                       // ring of typed bytes not yet handed over
    u32 typedPending;
    u32 typedDropped;                     // bytes lost to a full ring (caller reports)
    u8 typedQueue[TypedQueueSize];
};

void InputTrackerInit(InputTracker *tracker);
void InputBeginFrame(InputTracker *tracker);
void InputHandleEvent(InputTracker *tracker, const SDL_Event *event);
void InputFinishFrame(InputTracker *tracker);
// True when `next` belongs to the next frame. The library sends a frame's typed text first,
// then one line feed for Enter and one byte 8 for Backspace, so once Enter or Backspace
// went down the frame ends before more text or another Enter or Backspace, and an Enter or
// Backspace waits while typed text of earlier events is left over for later frames: the
// port gets the keys in the order they were typed.
b32 InputEndsFrameBefore(const InputTracker *tracker, const SDL_Event *next);

// The key index of a key, or -1 for keys the host does not report.
i32 KeyIndexFor(const SDL_Keysym *key);
