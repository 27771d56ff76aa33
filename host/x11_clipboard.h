// x11_clipboard.h: the CLIPBOARD selection on X, served by the host itself, and the
// host's handlers for X errors and for the ends the X server brings.
//
// SDL's X11 clipboard writes a text in one request and cuts it at its first zero byte: a
// copy larger than the server's largest request fails, and Xlib's default error handler
// then ends the process. Here the host keeps its own copy of every byte and answers for
// CLIPBOARD as the ICCCM describes, from a window of its own on an X connection of its
// own, which a thread serves: TARGETS, TIMESTAMP, MULTIPLE and the text targets
// (UTF8_STRING, STRING, TEXT, text/plain;charset=utf-8, all the same bytes), and the INCR
// transfer, one piece each time the requestor deletes the property, for anything larger
// than one piece (small enough for readers that read a bounded length only). The frame
// never waits for a transfer; a requestor that goes away, or takes no piece for
// `stallSeconds`, ends only its own transfer, and a new copy leaves a transfer of the old
// one to finish.
//
//     X11InstallErrorHandlers();                 // before SDL opens its connection
//     X11NoteTerminalWindow(display, window);    // once SDL's window is open
//     X11ClipboardStart(":0", X11ClipboardStallSeconds);
//     X11ClipboardOffer(bytes, size);            // Ctrl+C: the bytes are copied at once
//     if (X11ServerLost(&name, &why) || X11TerminalWindowGone()) ...  // every frame
//     X11ClipboardStop();
//
// The error handlers serve every X connection of the process (Xlib has one for all): a
// failed request is reported once, on standard error when it lost what the user asked for
// (the copy, or a paste of it), else in the debug log, and the run goes on. Two things
// end it, each after the frame in progress, which the frame asks about: the terminal's own
// window gone (an error about it, or its DestroyNotify), and a lost connection to the X
// server (the clipboard then stops serving; neither connection makes requests any more).
//
// Apart from the other host files because Xlib's macros (CurrentTime, None, Status) clash
// with the boundary records' names; needs neither SDL nor the library, so the
// ThreadSanitizer build makes it with its tests.
#pragma once

#include "foundation/types.h"

void X11InstallErrorHandlers(void);
// The terminal's own connection (SDL's Display) and window: a request about any other
// window that is gone (a program that asked and went away) lost nothing of the user's;
// the loss of this connection ends the run after the frame instead of in Xlib.
void X11NoteTerminalWindow(void *display, unsigned long window);
// A DestroyNotify the frame met (SDL hands it on): the terminal's window ends the run.
void X11NoteWindowDestroyed(unsigned long window);

// True once a connection to the X server was lost: the display's name and why, for the
// frame to say before it ends the run.
b32 X11ServerLost(const char **displayName, const char **why);
// True once the terminal's own window is gone (destroyed by another program).
b32 X11TerminalWindowGone(void);

// How long a requestor may take no piece of an INCR transfer before it ends.
const f64 X11ClipboardStallSeconds = 30.0;

// Opens the display (null: DISPLAY) and starts serving; false, with a message, when the
// display cannot be opened or the thread cannot start.
b32 X11ClipboardStart(const char *displayName, f64 stallSeconds);
b32 X11ClipboardRunning(void);
// Makes the terminal the owner of CLIPBOARD with a copy of `size` bytes; false (with a
// message) when no copy could be made. The thread takes ownership in the background.
b32 X11ClipboardOffer(const char *bytes, size_t size);
// Gives up the selection, ends every transfer and closes the connection.
void X11ClipboardStop(void);

// The largest text answered in one property, and the size of an INCR piece; anything
// larger goes by INCR.
size_t X11ClipboardDirectLimit(void);
