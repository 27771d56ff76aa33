// app_interface.h: the per-frame records and the six exports, as the host sees them.
//
// The host fills AppInput before each App_Update and reads AppOutput after it. The
// export typedefs are what a host resolves with dlsym. Layouts are part of the boundary.
#pragma once

#include "console/host_records.h"
#include "foundation/types.h"
#include "foundation/vec.h"

struct Version
{
    u32 major;
    u32 minor;
    u32 patch;
};

struct ButtonState
{
    u32 transitionCount;  // up/down changes during the frame
    u8 endedDown;         // 1 when the key is down at the end of the frame
    u8 padding[3];
};

// Key indices of AppInput.buttons, every one the host fills. The library reads the mouse's
// left button, the letters and digits it names here and the keys from Enter on that it
// names; the others (the right and middle buttons, Escape, Tab, Insert, Delete, Alt and
// Space) only the host fills, and nothing reads them yet.
enum InputButton
{
    InputMouseLeft = 0,
    InputMouseRight = 1,
    InputMouseMiddle = 2,
    InputKeyA = 3,        // letters A to Z are 3 to 28
    InputKeyC = 5,
    InputKeyE = 7,
    InputKeyM = 15,
    InputKeyO = 17,
    InputKeyR = 20,
    InputKeyS = 21,
    InputKeyZ = 28,
    InputKey0 = 29,       // digits 0 to 9 are 29 to 38
    InputKey1 = 30,
    InputKey9 = 38,
    InputKeyEnter = 51,
    InputKeyBackspace = 52,
    InputKeyMenu = 53,    // the host's menu key
    InputKeyEscape = 54,
    InputKeyTab = 55,
    InputKeyHome = 56,
    InputKeyEnd = 57,
    InputKeyPageUp = 58,
    InputKeyPageDown = 59,
    InputKeyInsert = 60,
    InputKeyDelete = 61,
    InputKeyCtrl = 62,
    InputKeyAlt = 63,
    InputKeyShift = 64,
    InputKeyRight = 65,
    InputKeyLeft = 66,
    InputKeyUp = 67,
    InputKeyDown = 68,
    InputKeySpace = 69,
    InputButtonCount = 81
};

struct AppInput
{
    Vec2 mousePosition;    // window pixels, origin top left, y down
    Vec2 pressPosition[3]; // where each mouse button was last pressed
    f32 pressDistance[3];          // movement since each button was pressed
    f32 wheelHorizontal;           // one unit scrolls ScrollMultiplier pixels
    f32 wheelVertical;             // positive moves towards the first line
    u8 unused[16];
    ButtonState buttons[InputButtonCount];
    u8 typedCount;
    u8 typedChars[255];
};

static_assert(sizeof(ButtonState) == 8, "ButtonState size");
static_assert(offsetof(ButtonState, endedDown) == 4, "ButtonState.endedDown");
static_assert(sizeof(Version) == 12, "Version size");
static_assert(offsetof(AppInput, pressPosition) == 0x008, "AppInput.pressPosition");
static_assert(offsetof(AppInput, pressDistance) == 0x020, "AppInput.pressDistance");
static_assert(offsetof(AppInput, wheelHorizontal) == 0x02C, "AppInput.wheelHorizontal");
static_assert(offsetof(AppInput, wheelVertical) == 0x030, "AppInput.wheelVertical");
static_assert(offsetof(AppInput, buttons) == 0x044, "AppInput.buttons");
static_assert(offsetof(AppInput, typedCount) == 0x2CC, "AppInput.typedCount");
static_assert(offsetof(AppInput, typedChars) == 0x2CD, "AppInput.typedChars");

struct AppOutput
{
    u32 hostReserved;      // never written by the library
    u32 showTextCursor;    // 1: I-beam cursor this frame
    char title[64];        // NUL-terminated window title
};

static_assert(offsetof(AppOutput, showTextCursor) == 0x04, "AppOutput.showTextCursor");
static_assert(offsetof(AppOutput, title) == 0x08, "AppOutput.title");

// [SECTION] Exports

typedef Version AppGetVersionFunction(u8 *flag);
typedef void AppInitializeFunction(PlatformServices *platform, AppMemory *memory);
typedef void AppReloadedFunction(PlatformServices *platform, AppMemory *memory);
typedef void AppUpdateFunction(PlatformServices *platform, AppMemory *memory, AppInput *input,
                               AppOutput *output);
typedef void AppGetSoundSamplesFunction(PlatformServices *platform, AppMemory *memory,
                                        void *soundRequest);
typedef void AppClosingFunction(PlatformServices *platform, AppMemory *memory);

enum
{
    AppVersionMajor = 1,
    AppVersionMinor = 4,
    AppVersionPatch = 2
};

// [SECTION] State layout signature
// How a build of the library lays out the state it keeps in the permanent storage: the
// AppState's size and a hash of every field's offset, size, alignment and type, of the
// state and of every record in it or reached from it, fixed when the library was built.
// Two builds with the same signature read each other's state; any other pair must not.
// The library carries it in an ELF note (owner StateLayoutNoteOwner, type
// StateLayoutNoteType, the record as its descriptor) that the host reads from the file
// without running it, and keeps it at the very start of the AppState, where a build of
// any layout finds it. All 32-bit words, so the note needs no 8-byte alignment.
struct StateLayoutSignature
{
    u32 stateSize;
    u32 hashLow;
    u32 hashHigh;
};

#define StateLayoutNoteOwner "Quillbarn"
enum { StateLayoutNoteType = 0x51420001 };

static_assert(sizeof(StateLayoutSignature) == 12, "StateLayoutSignature size");
