// view.h: the console view: its rectangles, scroll position and what lies under the mouse.
//
//     InitView(&state->view);                    // once, at start-up: zeroed, sprites loaded
//     LayoutView(input, &state->view, 1);        // three times a frame; first = 1 only once
//     UpdateScroll(&state->view);                // once a frame, eases scroll to scrollTarget
//
// The screen is one fixed arrangement: a 60-pixel top bar, a one-line status bar, and
// between them the line-number gutter, the text area and the scrollbar, with the
// follow-the-end button under the track. Content coordinates put the top of line 0 at
// y = 0; each line takes its height (GetLineHeight) plus LineSpacing, and content x = 0
// lies LineSpacing pixels inside the text area.
//
// LayoutView rebuilds every rectangle and the hover from the window, the configuration and
// the lines on each pass, and clamps the scroll offsets. Only scroll, scrollTarget,
// followEnd, draggingScrollbar, scrollbarDragOffset and tooltipText carry over between
// frames. LayoutLines and LayoutView act on the application state's view, its lines and its
// font, reached through GlobalAppState. LayoutLines gives what a walk measuring every line
// gives, but measures only what changed since the last pass (line_index.h).
#pragma once

#include "app/app_interface.h"
#include "console/line_list.h"
#include "foundation/types.h"
#include "foundation/vec.h"
#include "render/font.h"
#include "render/gpu_resources.h"

enum
{
    TopBarButtonCount = 4,
    TooltipTextSize = 256
};

struct View
{
    Vec2 screenSize;               // the host's window size
    Vec2 mouse;                    // this frame's mouse position
    i32 markSlot;                  // line whose lower edge is nearest the mouse; -1: over none
    f32 scrollbarDragOffset;       // mouse y minus the handle's y when a press on the bar began
    f32 lineHeight;                // the font's line height plus LineSpacing
    i32 firstVisibleLine;          // line whose band holds scroll.y
    f32 firstVisibleOffset;        // scroll.y minus that line's top
    TextPosition hoveredPosition;  // line and caret column under the mouse
    Vec2 hoveredOffset;            // mouse relative to the hovered line's top-left corner
    Vec2 contentSize;              // widest measured line plus 10; height of all lines
    Vec2 scroll;                   // current content offset
    Vec2 scrollTarget;             // what scroll moves towards
    Vec2 maxScroll;                // content size minus text-area size
    Vec2 scrollFraction;           // scrollTarget / maxScroll per axis; 0 where max <= 0
    u8 followEnd;                  // keep the last line in view
    u8 draggingScrollbar;          // the handle is being dragged
    u8 mouseOverWindow;            // a window other than the line-time tooltip is under the mouse
    Rect topBar;
    Rect statusBar;
    Rect scrollbar;                // the track
    Rect gutter;                   // line numbers; its width is the gutter width
    Rect textArea;
    Rect scrollbarHandle;
    Rect topBarButtons[TopBarButtonCount];
    Rect receiveLight;
    Rect transmitLight;
    Rect clearButton;
    Rect saveButton;               // "Save To File"
    Rect followButton;             // under the track, as high as the status bar
    char tooltipText[TooltipTextSize];
    Texture buttonBase;            // face of the top-bar buttons
    Texture buttonDarken;          // loaded with the others; nothing draws it
    Texture buttonLighten;         // overlay of a top-bar button under the mouse
    Texture buttonIcons[TopBarButtonCount];
};

// Zeroes the record and loads the seven top-bar button sprites.
void InitView(View *view);

// Lays the view out for this moment; `view` is the application state's view. Only the
// frame's first pass (first = 1) decides followEnd.
void LayoutView(const AppInput *input, View *view, b32 first);

// LayoutView with another walk of the lines in LayoutLines' place (the tests' reference).
typedef Vec2 LinesLayoutFunction(LineList *lines, const Font *font);
void LayoutViewWith(const AppInput *input, View *view, b32 first, LinesLayoutFunction *layoutLines);

// Walks every line once: the first visible line, the hovered position and offset, and the
// mark slot of the application state's view. Returns (width of the widest measured line,
// height of all lines with their spacing). Each line's height comes from GetLineHeight,
// which advances its banner animation.
Vec2 LayoutLines(LineList *lines, const Font *font);

// Moves scroll towards scrollTarget by 1 / ViewSpeedDivider of the distance per axis,
// taking the target exactly once less than a pixel is left.
void UpdateScroll(View *view);
