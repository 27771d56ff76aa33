// line_list.h: the console's lines, oldest first, in the arena.
//
// A Line keeps the bytes received for it exactly as they came (control bytes and zero
// bytes included; `length` counts, the zero byte after the text is only a convenience),
// the moment its first byte arrived, its mark bits and its colour. The LineList owns
// the lines: every node and every text comes from its MemoryArena.
//
//     InitLineList(&state->lines, &state->arena, "");   // one empty line
//     Line *last = GetLastLine(&state->lines);
//     LineAppendChar(&state->lines, last, byte);         // stamps an empty line
//     AddLineFromCString(&state->lines, "");             // a line feed starts a new one
//
// The list never removes single lines; ClearConsole empties the whole console. Every
// allocation may fail: the operation then changes nothing and writes through no null
// block. Loops over all lines walk the nodes (`node.next`) rather than GetLineAt(i).
#pragma once

#include "foundation/arena.h"
#include "foundation/color.h"
#include "foundation/list.h"
#include "foundation/types.h"

enum LineFlags : u8
{
    LineFlagMarked = 0x01,
    LineFlagThickMark = 0x02  // meaningful with LineFlagMarked
};

struct Line
{
    ListNode node;        // prev, next
    u32 length;           // bytes in text
    u32 capacity;         // bytes the text block holds, at least length + 1
    char *text;           // length bytes and a zero byte
    f32 bannerAnimation;  // written by the view
    f32 height;           // written by the view
    u64 timestamp;        // seconds since 1970 of the first byte; 0: not stamped
    u8 flags;             // LineFlags
    Color color;          // the configured Foreground when the line was made
};

struct LineList
{
    u32 lineCount;        // always list.count
    LinkedList list;      // Line nodes, oldest first; the last is being received
    MemoryArena *arena;   // null after FreeLines
    u32 changedFrom;      // lines from this index on may have changed since the view last
                          // measured them (lineCount or more: none); see NoteLinesChanged
    u32 shortenedLine;    // the first line whose text lost bytes since the view last looked
                          // at the texts' measures (LineNone: none), and the fewest bytes it
    u32 shortenedTo;      // held meanwhile; later lines may have lost any. Appending keeps
                          // every byte before it, so only losses are noted.
};

enum : u32 { LineNone = 0xFFFFFFFFu };

// A place in the console's text: the selection ends and the hovered position.
struct TextPosition
{
    i32 line;             // 0 for the oldest line
    i32 column;           // byte offset, 0 to the line's length
};

void InitLineList(LineList *lines, MemoryArena *arena, const char *text);
Line *AddLine(LineList *lines, const char *bytes, u32 length);
Line *AddLineFromCString(LineList *lines, const char *text);
void LineAppendChar(LineList *lines, Line *line, u8 byte);
// Appends `count` bytes at once, with the text, length and stamp that appending them one
// by one gives. False, with the line unchanged, when the arena cannot hold them all.
b32 LineAppendBytes(LineList *lines, Line *line, const u8 *bytes, u32 count);
// Byte 8: the line loses its last byte (an empty line stays as it is); its block keeps
// its size and the stamp stays. Noted in shortenedLine and shortenedTo.
void LineRemoveLastChar(LineList *lines, Line *line);
// Stamps the line with the host's current time when it has no stamp yet.
void StampLine(LineList *lines, Line *line);
// Sets the mark bits (LineFlags) of `line`, which is the line at `index`.
void SetLineFlags(LineList *lines, Line *line, u32 index, u8 flags);
Line *GetLastLine(LineList *lines);
// Says that the lines from `index` on changed, so what the view derived from them is
// measured again. Every function here that changes a line's text, length, stamp or marks
// says it itself, and nothing else writes those fields; this is for what changes the lines'
// measurements from outside them (new settings, a new image).
void NoteLinesChanged(LineList *lines, u32 index);
Line *GetLineAt(LineList *lines, i32 index);
// Gives every text and then every node back in one walk of the heap (ArenaBatch), which
// leaves the heap as freeing them one by one in that order does; the list is left empty
// and without an arena.
void FreeLines(LineList *lines);

// Empties the console of the application state: one empty line, the selection, the
// hovered position and the counter back at zero, received bytes taken again (a full
// console drops every byte until then) and a new fill reported anew. Ports, status,
// expressions, the configuration and the scroll position stay as they are.
void ClearConsole(void);
