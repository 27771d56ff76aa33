// state_layout.cpp: the field lists of the state's records, the signature made from them,
// and the ELF note that carries it.
#include "app/state_layout.h"

#include "app/app_state.h"

// [SECTION] Records

// Embedded records come before the records that hold them.
StateRecord(StateLayoutSignature, stateSize, hashLow, hashHigh)
StateRecord(RealTime, year, month, day, hour, minute, second, millisecond)
StateRecord(ComSettings, baudRate, parity, stopBits, dataBits, extraSetting, reserved)
StateRecord(ComPort, isOpen, reserved, index, settings, hostData)
StateRecord(MemoryArena, kind, base, size, used, index, indexBytes)
StateRecord(ArenaBlockHeader, inUse, blockSize)
StateRecord(ListNode, prev, next)
StateRecord(LinkedList, count, first, last)
StateRecord(Vec2, x, y)
StateRecord(Vec4, x, y, z, w)
StateRecord(Rect, x, y, width, height)
StateRecord(Mat4, e)
StateRecord(Texture, id, width, height)
StateRecord(VertexBuffer, id, count)
StateRecord(FrameBuffer, id, depth, color)
StateRecord(Shader, vertexShader, fragmentShader, program, vertexArray, inPosition, inColor,
            inTexCoord, WorldMatrix, ViewMatrix, ProjectionMatrix, DiffuseTexture, AlphaTexture,
            DiffuseColor, SecondaryColor, DoGrayscaleGradient, UseAlphaTexture, SourceRectangle,
            TextureSize)
StateRecord(Glyph, x, y, width, height, xOffset, yOffset, xAdvance)
StateRecord(Font, atlas, pixelHeight, maxAdvance, maxGlyphHeight, ascent, descent, lineHeight,
            firstCharacter, characterCount, glyphs)
StateRecord(ProgramState, program, known, attributes, world, view, projection, diffuseColor,
            secondaryColor, sourceRectangle, textureSize, diffuseTexture, alphaTexture,
            useAlphaTexture, doGrayscaleGradient)
StateRecord(RenderStateCache, off, known, program, activeUnit, textures, vertexArray, arrayBuffer,
            frameBuffer, viewport, blending, current, nextSlot, programs)
StateRecord(Renderer, viewport, shader, font, texture, alphaTexture, vertexBuffer, frameBuffer,
            world, view, projection, quad, whiteTexture, gradientTexture, circleTexture, cache)
StateRecord(Window, node, name, active, open, draggable, rect, titleHeight, backgroundColor,
            borderColor, titleBarColor, userValue, update, render, titleRect, clientRect)
StateRecord(WindowManager, arena, windows, closeTexture, dragging, dragOffset, dragIndex)
StateRecord(GlobalConfiguration, arena, FontSize, LineSpacing, TabWidth, ElapsedBannerEnabled,
            ElapsedBannerTime, ElapsedBannerHeight, MarkHeight, ThickMarkHeight,
            StatusMessageTime, MouseClickTolerance, MenuBorderThickness, ScrollbarWidth,
            ScrollbarPadding, MinScrollbarHeight, MinGutterWidth, ScrollMultiplier,
            ViewSpeedDivider, ShowTextCursor, ShowComNameInStatusBar, ShowLineNumbers,
            ShowHoverCursor, HighlightHoverLine, RxTxLedDelay, GenericCountRegexName,
            MarkLineRegexName, Highlight1RegexName, Highlight2RegexName, Highlight3RegexName,
            Highlight4RegexName, Highlight5RegexName, Background, Foreground, Selection1,
            Selection2, UiGray1, UiGray2, UiGray3, UiGray4, UiLightGray1, ReceiveLed,
            TransmitLed, WindowTitleBar, WindowBackground, WindowBorder, HoverLine, MarkColor1,
            MarkColor2, BannerColor1, BannerColor2, Highlight1, Highlight2, Highlight3,
            Highlight4, Highlight5, Button, ButtonText, ButtonBorder, ButtonHover,
            ButtonHoverText, ButtonHoverBorder, ButtonPress, ButtonPressText, ButtonPressBorder,
            ButtonSelected, ButtonSelectedText, ButtonSelectedBorder, ButtonReady,
            ButtonReadyText, ButtonReadyBorder)
StateRecord(Line, node, length, capacity, text, bannerAnimation, height, timestamp, flags, color)
StateRecord(LineList, lineCount, list, arena, changedFrom, shortenedLine, shortenedTo)
StateRecord(LineIndexSettings, fontLineHeight, lineSpacing, tabWidth, bannerEnabled, bannerTime,
            bannerHeight, thickMarkHeight)
StateRecord(LinePen, width, pen)
StateRecord(LineMeasure, line, index, measured, sums, zeroAt, zeroWidth, marks, markCount,
            markCapacity)
StateRecord(LineIndex, blocks, blockCapacity, opening, openingCount, openingCapacity,
            measuredCount, clock, settings, stale, walks, exactHeight, height, width, longest,
            measures, measureCount, measureCapacity, advances, penOrigin, advancesKnown,
            penOnlyMovesRight)
StateRecord(TextPosition, line, column)
StateRecord(View, screenSize, mouse, markSlot, scrollbarDragOffset, lineHeight, firstVisibleLine,
            firstVisibleOffset, hoveredPosition, hoveredOffset, contentSize, scroll, scrollTarget,
            maxScroll, scrollFraction, followEnd, draggingScrollbar, mouseOverWindow, topBar,
            statusBar, scrollbar, gutter, textArea, scrollbarHandle, topBarButtons, receiveLight,
            transmitLight, clearButton, saveButton, followButton, tooltipText, buttonBase,
            buttonDarken, buttonLighten, buttonIcons)
StateRecord(StatusMessage, time, kind, text)
StateRecord(Prefilter, blockOffset, testCount, conditionMask, rowSize, stateCount, tableOffset,
            itemFirstOffset, linkOffset, itemOffset, classOf)
StateRecord(RegexEntry, node, name, expression, compiled, compileFailed, checkedSearch,
            searchFailed)
StateRecord(RegexPrefilterCache, entries, entryCount, built, automaton)
StateRecord(RegexList, arena, list, compileCount, searchCount, searchFailCount, prefilter)
StateRecord(AppState, layout, arena, renderer, windowManager, configuration, simpleShader,
            outlineShader, buttonIcon3, scrollBarEndcap, font, overlayFrameBuffer, overlayTexture,
            lines, lineIndex, pendingPort, openPort, portCount, portAvailable, view, selectionStart,
            selectionEnd, ledCountdown, receiveLedBits, transmitLedBits, statusMessage, regexList,
            counter, consoleFull)

// [SECTION] Signature

// The state and every record the arena holds for it: list nodes and their payloads, the
// arena's block headers, the prefilter's header (its tables are rebuilt after a reload,
// and so are compiled expressions, which the hash does not cover). A new kind of record
// kept in the arena goes here too, and so do the line index's text measures on the C heap,
// which a new image reads once to free them.
static constexpr u64 StateLayoutHash()
{
    // The order of the mixes below is part of the signature, so moving a line changes the hash
    // just as a layout change would.
    u64 hash = LayoutSeed;
    // AppState's hash takes in its embedded records (View, LineList, the renderer and the others)
    // through LayoutTypeHash. Records it only points to are hashed by name, not by layout, so the
    // arena-held records it points to must each be mixed in on their own below.
    hash = LayoutMix(hash, StateRecordHash<AppState>());
    // The headers in front of each arena block, which a new image walks when it reuses the arena.
    hash = LayoutMix(hash, StateRecordHash<ArenaBlockHeader>());
    // Payload of each node in the line list.
    hash = LayoutMix(hash, StateRecordHash<Line>());
    // Payload of each node in the window manager's list.
    hash = LayoutMix(hash, StateRecordHash<Window>());
    // Payload of each node in the regex list; compiled expressions are left out because they are
    // rebuilt.
    hash = LayoutMix(hash, StateRecordHash<RegexEntry>());
    // Only the prefilter's header fields are covered; the tables behind its offsets are rebuilt
    // after a reload.
    hash = LayoutMix(hash, StateRecordHash<Prefilter>());
    // The text measures live on the C heap, not in the arena, but a new image still reads them
    // once to free them, so their layout must match too.
    hash = LayoutMix(hash, StateRecordHash<LineMeasure>());
    return hash;
}

// This is a macro rather than a second constant so the same braced initialiser fills both
// AppStateLayout and the note at compile time. The 64-bit hash is split into two u32 halves: a
// hash of 0x0123456789ABCDEF gives hashLow 0x89ABCDEF and hashHigh 0x01234567.
#define StateLayoutValue                                                                    \
    {                                                                                       \
        (u32)sizeof(AppState), (u32)StateLayoutHash(), (u32)(StateLayoutHash() >> 32)     \
    }

// The signature of this build, which the library writes into a new state and compares a kept state
// against.
const StateLayoutSignature AppStateLayout = StateLayoutValue;

// A kept state is usable only when all three fields equal this build's. The size is checked
// directly as well as inside the hash, so states of different sizes never pass even if the two
// hashes were to collide.
b32 SameStateLayout(const StateLayoutSignature *signature)
{
    return signature->stateSize == AppStateLayout.stateSize &&
           signature->hashLow == AppStateLayout.hashLow &&
           signature->hashHigh == AppStateLayout.hashHigh;
}

// [SECTION] Note

// An ELF note, so the host reads the signature from the file before loading it: the
// standard header, the owner's name padded to four bytes, then the signature.
struct StateLayoutNote
{
    // The owner name's size as given by sizeof, without the padding that follows it in name.
    u32 nameSize;
    // The size of the descriptor, which is the signature that follows the padded name.
    u32 descriptorSize;
    // Lets the host tell this note from other notes with the same owner.
    u32 type;
    // Twelve bytes is a multiple of four, so the descriptor that follows starts on a four-byte
    // boundary as the note format needs.
    char name[12];
    StateLayoutSignature signature;
};

// A longer owner name would not fit its field, and the name field would then have to grow, moving
// the signature's offset.
static_assert(sizeof(StateLayoutNoteOwner) <= 12, "the owner's name fits its padded field");
// Three u32 header words (12 bytes) plus the 12-byte name give 24. The host reads the signature at
// that offset, so any padding the compiler added here would make it read the wrong bytes.
static_assert(offsetof(StateLayoutNote, signature) == 24, "the descriptor follows the padded name");

// The note goes in its own note section so the host can find it in the file without loading the
// library. `used` keeps this static, otherwise unreferenced object from being dropped, and
// aligned(4) matches the four-byte alignment of note entries.
__attribute__((section(".note.quillbarn"), used, aligned(4)))
static const StateLayoutNote LayoutNote = {sizeof(StateLayoutNoteOwner),
                                           sizeof(StateLayoutSignature), StateLayoutNoteType,
                                           StateLayoutNoteOwner, StateLayoutValue};
