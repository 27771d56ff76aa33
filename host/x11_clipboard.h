// x11_clipboard.h: the CLIPBOARD selection on X, served by the host itself, and the
// host's handlers for X errors.
//
// SDL's X11 clipboard writes a text in one request and cuts it at its first zero byte: a
// copy larger than the server's largest request fails, and Xlib's default error handler
// then ends the process. Here the host keeps its own copy of every byte and answers for
// CLIPBOARD as the ICCCM describes, from a window of its own on an X connection of its
// own, which a thread serves: TARGETS, TIMESTAMP, MULTIPLE and the text targets
// (UTF8_STRING, STRING, TEXT, text/plain;charset=utf-8, all the same bytes), and the INCR
// transfer, one piece each time the requestor deletes the property, for anything larger
// than one request. The frame never waits for a transfer; a requestor that goes away ends
// only its own transfer, and a new copy leaves a transfer of the old one to finish.
//
//     X11InstallErrorHandlers();            // before SDL opens its connection
//     X11ClipboardStart(":0");              // once SDL's window is open
//     X11ClipboardOffer(bytes, size);       // Ctrl+C: the bytes are copied at once
//     X11ClipboardStop();
//
// The error handlers serve every X connection of the process (Xlib has one for all): a
// failed request is reported once, on standard error when it lost what the user asked for
// (the copy, or a paste of it), else in the debug log, and the run goes on; only a lost
// connection to the X server ends the process, after saying so.
//
// Apart from the other host files because Xlib's macros (CurrentTime, None, Status) clash
// with the boundary records' names; needs neither SDL nor the library, so the
// ThreadSanitizer build makes it with its tests.
#pragma once

#include "foundation/types.h"

void X11InstallErrorHandlers(void);
// The terminal's own window (SDL's): a request about any other window that is gone (a
// program that asked and went away) lost nothing of the user's.
void X11NoteTerminalWindow(unsigned long window);

// Opens the display (null: DISPLAY) and starts serving; false, with a message, when the
// display cannot be opened or the thread cannot start.
b32 X11ClipboardStart(const char *displayName);
b32 X11ClipboardRunning(void);
// Makes the terminal the owner of CLIPBOARD with a copy of `size` bytes; false (with a
// message) when no copy could be made. The thread takes ownership in the background.
b32 X11ClipboardOffer(const char *bytes, size_t size);
// Gives up the selection, ends every transfer and closes the connection.
void X11ClipboardStop(void);

// The largest text answered in one property; anything larger goes by INCR.
size_t X11ClipboardDirectLimit(void);
