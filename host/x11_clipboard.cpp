// x11_clipboard.cpp: the CLIPBOARD owner's thread, its transfers and the X error handlers.
#include "host/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "host/host_log.h"

// [SECTION] State

// A copy the user made. The current copy counts as one user and each transfer of it as
// another, so a transfer of an older copy finishes with the bytes it began with.
struct ClipText
{
    size_t size;
    size_t mapped;  // 0: from malloc; else the length of its own mapping
    u32 users;
    char bytes[1];
};

// One INCR transfer: the requestor's property gets the next piece each time the requestor
// deletes it, and an empty piece after the last.
struct ClipTransfer
{
    Window requestor;
    Atom property;
    Atom type;
    ClipText *text;
    size_t sent;
    f64 lastProgress;  // when the requestor last took a piece (or the transfer began)
};

// What the error handler saw on the clipboard's connection, for the thread to act on.
struct ClipError
{
    XID resource;
    u8 errorCode;
    u8 requestCode;
};

enum { ClipErrorCapacity = 256 };

struct ClipAtoms
{
    Atom clipboard, targets, timestamp, multiple, atomPair, incr, utf8String, text, textPlainUtf8,
        stamp;
};

// The largest piece, and the largest text answered in one property. Readers ask for a
// bounded length of a property and some never ask for the rest: xsel takes at most
// 4,000,000 bytes, others what one request of the core protocol carries (65535 units of
// four bytes). The server deletes a property only once it was read to its end, so a
// larger piece stalls such a reader for ever. 256 KiB less one unit fits every one of
// them, and a 100 MB copy is still only a few hundred round trips.
static const size_t ClipPieceLimit = (256u << 10) - 4;

struct ClipState
{
    // Set by X11ClipboardStart before the thread runs, cleared by X11ClipboardStop after
    // it ended; the thread is the only user of the connection in between.
    Display *display;
    Window window;
    ClipAtoms atoms;
    size_t directLimit;
    size_t pieceSize;
    f64 stallSeconds;  // a transfer whose requestor takes no piece for this long ends
    int wake;  // eventfd: an offer or the stop
    b32 started;
    pthread_t thread;

    // Between the frame and the thread, under ClipLock.
    ClipText *offered;  // the newest copy, not yet taken by the thread
    b32 stopping;

    // The thread's own.
    ClipText *current;  // what CLIPBOARD holds while owned
    b32 owned;
    Time ownedSince;  // when the present spell of ownership began
    Time acquired;    // the time of the latest copy's XSetSelectionOwner (TIMESTAMP)
    ClipTransfer *transfers;
    u32 transferCount;
    u32 transferCapacity;
    ClipError errors[ClipErrorCapacity];
    u32 errorCount;
    u32 errorsLost;
    b32 lost;  // the connection to the X server is gone: the thread closes it and ends
};

static ClipState Clip;
static pthread_mutex_t ClipLock = PTHREAD_MUTEX_INITIALIZER;

// SDL's connection and window, told by X11NoteTerminalWindow before the clipboard's
// thread starts; their errors are read on the main thread.
static Display *TerminalDisplay;
static XID TerminalWindow;

// What ends the run, set by the error handlers on whichever thread met it and read by the
// frame. The first lost connection claims the description; `serverLost` follows it.
struct XEnds
{
    std::atomic<u32> lostClaimed;
    std::atomic<u32> serverLost;
    char lostDisplay[128];
    int lostError;
    std::atomic<u32> windowGone;
};

static XEnds Ends;

// Errors of the window's connection already reported, so that a request every frame
// makes (a redraw of a window that went away) says so once.
struct ReportedError
{
    XID resource;
    u8 errorCode;
    u8 requestCode;
    u8 minorCode;
};

static const u32 ReportedErrorCapacity = 64;

static ReportedError Reported[ReportedErrorCapacity];
static u32 ReportedCount;
static pthread_mutex_t ReportedLock = PTHREAD_MUTEX_INITIALIZER;

// [SECTION] Error handlers

// "BadWindow (invalid Window parameter) from X_ChangeProperty, resource 0x1200007", as
// Xlib's own handler names them.
static void DescribeXError(Display *display, u8 errorCode, u8 requestCode, XID resource, char *out,
                           size_t size)
{
    char error[128];
    XGetErrorText(display, errorCode, error, sizeof(error));
    char number[16], request[128];
    snprintf(number, sizeof(number), "%u", requestCode);
    char fallback[32];
    snprintf(fallback, sizeof(fallback), "request %u", requestCode);
    XGetErrorDatabaseText(display, "XRequest", number, fallback, request, sizeof(request));
    snprintf(out, size, "%s from %s, resource 0x%lx", error, request, (unsigned long)resource);
}

// True the first time this error is met; the oldest is forgotten once the table is full.
static b32 FirstReport(const XErrorEvent *event)
{
    ReportedError error = {event->resourceid, event->error_code, event->request_code,
                           event->minor_code};
    pthread_mutex_lock(&ReportedLock);
    b32 first = 1;
    u32 count = ReportedCount < ReportedErrorCapacity ? ReportedCount : ReportedErrorCapacity;
    for (u32 i = 0; i < count && first; ++i)
        first = !(Reported[i].resource == error.resource && Reported[i].errorCode == error.errorCode &&
                  Reported[i].requestCode == error.requestCode &&
                  Reported[i].minorCode == error.minorCode);
    if (first)
        Reported[ReportedCount++ % ReportedErrorCapacity] = error;
    pthread_mutex_unlock(&ReportedLock);
    return first;
}

static int OnXError(Display *display, XErrorEvent *event)
{
    // The clipboard's connection is read by its thread alone, so this runs there.
    if (display && display == Clip.display)
    {
        if (Clip.errorCount < ClipErrorCapacity)
            Clip.errors[Clip.errorCount++] = {event->resourceid, event->error_code,
                                              event->request_code};
        else
            Clip.errorsLost++;
        return 0;
    }
    char text[320];
    DescribeXError(display, event->error_code, event->request_code, event->resourceid, text,
                   sizeof(text));
    // The terminal's own window gone (destroyed by another program): the frame ends the
    // run and says so; what the window's requests meet until then is only a debug note.
    if (TerminalWindow && event->resourceid == TerminalWindow &&
        (event->error_code == BadWindow || event->error_code == BadDrawable))
    {
        if (!Ends.windowGone.exchange(1))
            HostPrintf("quillbarn: the terminal's window is gone: %s", text);
        return 0;
    }
    if (!FirstReport(event))
        return 0;
    // Another program's window gone while SDL answered it (a requestor that went away)
    // costs the user nothing; any other failure may have lost what the user asked for.
    if (event->error_code == BadWindow && event->resourceid != TerminalWindow)
        HostPrintf("quillbarn: a request of the window about another program's window failed: "
                   "%s",
                   text);
    else
        HostWarn("quillbarn: the X server refused a request of the window: %s; the terminal "
                 "goes on",
                 text);
    return 0;
}

// Xlib cannot go on with a lost connection, but the process can: the connections this
// host knows of stop making requests (Xlib drops them) and the frame ends the run after
// the one in progress (X11ServerLost), so a save under way finishes. Any other
// connection (one SDL keeps for itself) Xlib would end the process for, from whichever
// thread found it lost, under the other threads' feet: it ends here, after saying so.
static int OnXIOError(Display *display)
{
    int error = errno;
    if (!Ends.lostClaimed.exchange(1))
    {
        snprintf(Ends.lostDisplay, sizeof(Ends.lostDisplay), "%s",
                 display ? DisplayString(display) : "");
        Ends.lostError = error;
        Ends.serverLost.store(1);
    }
    if (display && display == Clip.display)
    {
        Clip.lost = 1;
        return 0;
    }
    if (display && display == TerminalDisplay)
        return 0;
    HostWarn("quillbarn: lost the connection to the X server \"%s\" (%s); the terminal ends",
             display ? DisplayString(display) : "", error ? strerror(error) : "closed");
    HostLogFlush();
    _exit(1);
    return 0;
}

// Instead of Xlib's exit, for the connections whose loss the frame handles.
static void OnXIOErrorExit(Display *, void *)
{
}

void X11NoteTerminalWindow(void *display, unsigned long window)
{
    TerminalDisplay = (Display *)display;
    TerminalWindow = (XID)window;
    if (TerminalDisplay)
        XSetIOErrorExitHandler(TerminalDisplay, OnXIOErrorExit, 0);
}

void X11NoteWindowDestroyed(unsigned long window)
{
    if (TerminalWindow && window == TerminalWindow && !Ends.windowGone.exchange(1))
        HostPrintf("quillbarn: the terminal's window was destroyed");
}

b32 X11ServerLost(const char **displayName, const char **why)
{
    if (!Ends.serverLost.load())
        return 0;
    *displayName = Ends.lostDisplay;
    // What errno held as Xlib met the loss; a read that found nothing says only that.
    int error = Ends.lostError;
    *why = error && error != EAGAIN && error != EINTR ? strerror(error) : "closed";
    return 1;
}

b32 X11TerminalWindowGone(void)
{
    return Ends.windowGone.load() != 0;
}

// Also starts afresh: nothing lost, gone or reported yet.
void X11InstallErrorHandlers(void)
{
    Ends.lostClaimed.store(0);
    Ends.serverLost.store(0);
    Ends.windowGone.store(0);
    pthread_mutex_lock(&ReportedLock);
    ReportedCount = 0;
    pthread_mutex_unlock(&ReportedLock);
    XInitThreads();
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
}

// [SECTION] Copies

// Large copies get a mapping of their own in huge pages where the system has them: the
// frame that copies then takes a few dozen page faults instead of one per 4 KiB, which
// costs a large copy most of its time.
static const size_t ClipMappedFrom = 4u << 20;

static ClipText *NewClipText(const char *bytes, size_t size)
{
    size_t total = offsetof(ClipText, bytes) + size + 1;
    ClipText *text = 0;
    size_t mapped = 0;
    if (total >= ClipMappedFrom)
    {
        void *map = mmap(0, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED)
        {
            madvise(map, total, MADV_HUGEPAGE);
            text = (ClipText *)map;
            mapped = total;
        }
    }
    else
        text = (ClipText *)malloc(total);
    if (!text)
        return 0;
    text->size = size;
    text->mapped = mapped;
    text->users = 0;
    if (size)
        memcpy(text->bytes, bytes, size);
    return text;
}

static void FreeText(ClipText *text)
{
    if (text && text->mapped)
        munmap(text, text->mapped);
    else
        free(text);
}

static ClipText *UseText(ClipText *text)
{
    text->users++;
    return text;
}

static void ReleaseText(ClipText *text)
{
    if (text && --text->users == 0)
        FreeText(text);
}

static f64 MonotonicSeconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (f64)now.tv_sec + (f64)now.tv_nsec * 1e-9;
}

// Server times wrap after 49 days: they compare by their difference.
static b32 TimeBefore(Time a, Time b)
{
    return (i32)(u32)(a - b) < 0;
}

// [SECTION] Transfers

static b32 HasTransferTo(Window requestor)
{
    for (u32 i = 0; i < Clip.transferCount; ++i)
        if (Clip.transfers[i].requestor == requestor)
            return 1;
    return 0;
}

static ClipTransfer *FindTransfer(Window requestor, Atom property)
{
    for (u32 i = 0; i < Clip.transferCount; ++i)
        if (Clip.transfers[i].requestor == requestor && Clip.transfers[i].property == property)
            return &Clip.transfers[i];
    return 0;
}

// `windowGone`: the requestor's window no longer exists, so nothing is asked of it.
static void EndTransfer(ClipTransfer *transfer, b32 windowGone)
{
    Window requestor = transfer->requestor;
    ReleaseText(transfer->text);
    *transfer = Clip.transfers[--Clip.transferCount];
    if (!windowGone && !HasTransferTo(requestor))
        XSelectInput(Clip.display, requestor, NoEventMask);
}

// A transfer that ends before its last piece, and why; said once the copy it held is
// given back.
static void EndTransferEarly(ClipTransfer *transfer, const char *why, b32 windowGone)
{
    unsigned long requestor = (unsigned long)transfer->requestor;
    size_t sent = transfer->sent, size = transfer->text->size;
    EndTransfer(transfer, windowGone);
    HostPrintf("quillbarn: the clipboard's transfer to window 0x%lx ends after %zu of %zu "
               "bytes: %s",
               requestor, sent, size, why);
}

static void EndTransfersTo(Window requestor, const char *why)
{
    for (u32 i = 0; i < Clip.transferCount;)
    {
        ClipTransfer *transfer = &Clip.transfers[i];
        if (transfer->requestor != requestor)
            ++i;
        else
            EndTransferEarly(transfer, why, 1);
    }
}

// A requestor that stopped taking pieces (it hangs, or forgot the transfer) would keep
// the copy it began with for as long as it lives.
static void EndStalledTransfers(f64 now)
{
    char why[64];
    snprintf(why, sizeof(why), "no piece taken for %g s", Clip.stallSeconds);
    for (u32 i = 0; i < Clip.transferCount;)
    {
        ClipTransfer *transfer = &Clip.transfers[i];
        if (now - transfer->lastProgress < Clip.stallSeconds)
            ++i;
        else
            EndTransferEarly(transfer, why, 0);
    }
}

// Until the first transfer would count as stalled, for poll (-1: no transfer).
static int MillisecondsToStall(f64 now)
{
    if (!Clip.transferCount)
        return -1;
    f64 first = Clip.transfers[0].lastProgress;
    for (u32 i = 1; i < Clip.transferCount; ++i)
        if (Clip.transfers[i].lastProgress < first)
            first = Clip.transfers[i].lastProgress;
    f64 wait = first + Clip.stallSeconds - now;
    return wait <= 0 ? 0 : (int)(wait * 1000.0) + 1;
}

static b32 StartTransfer(Window requestor, Atom property, Atom type)
{
    if (ClipTransfer *old = FindTransfer(requestor, property))
        EndTransfer(old, 0);
    if (Clip.transferCount == Clip.transferCapacity)
    {
        u32 capacity = Clip.transferCapacity ? Clip.transferCapacity * 2 : 8;
        ClipTransfer *grown =
            (ClipTransfer *)realloc(Clip.transfers, capacity * sizeof(ClipTransfer));
        if (!grown)
            return 0;
        Clip.transfers = grown;
        Clip.transferCapacity = capacity;
    }
    // Watched before the requestor hears of the transfer, so its first delete is seen; a
    // window that goes away ends its transfer.
    if (!HasTransferTo(requestor))
        XSelectInput(Clip.display, requestor, PropertyChangeMask | StructureNotifyMask);
    ClipTransfer *transfer = &Clip.transfers[Clip.transferCount++];
    transfer->requestor = requestor;
    transfer->property = property;
    transfer->type = type;
    transfer->text = UseText(Clip.current);
    transfer->sent = 0;
    transfer->lastProgress = MonotonicSeconds();
    // A lower bound of the size, as a 32-bit count.
    long size = (long)(transfer->text->size > 0xFFFFFFFFu ? 0xFFFFFFFFu : transfer->text->size);
    XChangeProperty(Clip.display, requestor, property, Clip.atoms.incr, 32, PropModeReplace,
                    (const unsigned char *)&size, 1);
    HostPrintf("quillbarn: the clipboard sends %zu bytes to window 0x%lx in pieces of %zu",
               transfer->text->size, (unsigned long)requestor, Clip.pieceSize);
    return 1;
}

// The requestor deleted the property: the next piece, or the empty one that ends it.
static void ContinueTransfer(Window requestor, Atom property)
{
    ClipTransfer *transfer = FindTransfer(requestor, property);
    if (!transfer)
        return;
    size_t left = transfer->text->size - transfer->sent;
    size_t piece = left < Clip.pieceSize ? left : Clip.pieceSize;
    XChangeProperty(Clip.display, requestor, property, transfer->type, 8, PropModeReplace,
                    (const unsigned char *)transfer->text->bytes + transfer->sent, (int)piece);
    transfer->sent += piece;
    transfer->lastProgress = MonotonicSeconds();
    if (piece == 0)
    {
        HostPrintf("quillbarn: the clipboard sent %zu bytes to window 0x%lx",
                   transfer->text->size, (unsigned long)requestor);
        EndTransfer(transfer, 0);
    }
}

// [SECTION] Answering requests

static b32 IsTextTarget(Atom target)
{
    const ClipAtoms *a = &Clip.atoms;
    return target == a->utf8String || target == XA_STRING || target == a->text ||
           target == a->textPlainUtf8;
}

// Puts `target` of the current copy into the requestor's property; false when the
// target is not served (or could not be).
static b32 Convert(Window requestor, Atom target, Atom property)
{
    const ClipAtoms *a = &Clip.atoms;
    if (target == a->targets)
    {
        long targets[] = {(long)a->targets, (long)a->timestamp, (long)a->multiple,
                          (long)a->utf8String, (long)XA_STRING, (long)a->text,
                          (long)a->textPlainUtf8};
        XChangeProperty(Clip.display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char *)targets, (int)ArrayCount(targets));
        return 1;
    }
    if (target == a->timestamp)
    {
        long time = (long)Clip.acquired;
        XChangeProperty(Clip.display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        (const unsigned char *)&time, 1);
        return 1;
    }
    if (!IsTextTarget(target))
        return 0;
    // TEXT lets the owner name the encoding; the bytes are the same for all four.
    Atom type = target == a->text ? a->utf8String : target;
    if (Clip.current->size > Clip.directLimit)
        return StartTransfer(requestor, property, type);
    XChangeProperty(Clip.display, requestor, property, type, 8, PropModeReplace,
                    (const unsigned char *)Clip.current->bytes, (int)Clip.current->size);
    return 1;
}

static const long MultiplePairsLimit = 1 << 16;

// MULTIPLE: the property holds (target, property) pairs; each is converted, and a pair
// that fails gets None for its property.
static b32 ConvertMultiple(Window requestor, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = 0;
    if (property == None ||
        XGetWindowProperty(Clip.display, requestor, property, 0, MultiplePairsLimit, False,
                           Clip.atoms.atomPair, &type, &format, &count, &after, &data) != Success)
        return 0;
    b32 answered = type == Clip.atoms.atomPair && format == 32 && count % 2 == 0;
    if (answered)
    {
        long *pairs = (long *)data;  // format 32 comes as longs
        b32 changed = 0;
        for (unsigned long i = 0; i + 1 < count; i += 2)
        {
            Atom target = (Atom)pairs[i];
            Atom into = (Atom)pairs[i + 1];
            if (into == None || target == Clip.atoms.multiple || !Convert(requestor, target, into))
            {
                pairs[i + 1] = (long)None;
                changed = 1;
            }
        }
        if (changed)
            XChangeProperty(Clip.display, requestor, property, Clip.atoms.atomPair, 32,
                            PropModeReplace, data, (int)count);
    }
    if (data)
        XFree(data);
    return answered;
}

static void AnswerRequest(const XSelectionRequestEvent *request)
{
    XSelectionEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.type = SelectionNotify;
    reply.display = Clip.display;
    reply.requestor = request->requestor;
    reply.selection = request->selection;
    reply.target = request->target;
    reply.property = None;
    reply.time = request->time;
    // A requestor of the old kind names no property: the target is its name.
    Atom property = request->property != None ? request->property : request->target;
    b32 current = Clip.owned && request->selection == Clip.atoms.clipboard &&
                  (request->time == CurrentTime || !TimeBefore(request->time, Clip.ownedSince));
    if (current)
    {
        b32 converted = request->target == Clip.atoms.multiple
                            ? ConvertMultiple(request->requestor, request->property)
                            : Convert(request->requestor, request->target, property);
        if (converted)
            reply.property = property;
    }
    XSendEvent(Clip.display, request->requestor, False, NoEventMask, (XEvent *)&reply);
}

// [SECTION] Ownership

static Bool IsStampNotify(Display *, XEvent *event, XPointer)
{
    return event->type == PropertyNotify && event->xproperty.window == Clip.window &&
           event->xproperty.atom == Clip.atoms.stamp;
}

// The ICCCM wants the time of the change, not CurrentTime: an empty append to a property
// of our own window brings a PropertyNotify that carries the server's time. The server
// sends it before its answer to the XSync; XIfEvent would wait on a lost connection for
// an event that never comes (false then).
static b32 ServerTime(Time *time)
{
    XChangeProperty(Clip.display, Clip.window, Clip.atoms.stamp, XA_INTEGER, 8, PropModeAppend,
                    (const unsigned char *)"", 0);
    XSync(Clip.display, False);
    XEvent event;
    if (Clip.lost || !XCheckIfEvent(Clip.display, &event, IsStampNotify, 0))
        return 0;
    *time = event.xproperty.time;
    return 1;
}

static void TakeOwnership(ClipText *text)
{
    Time time = 0;
    if (!ServerTime(&time))
    {
        FreeText(text);
        return;
    }
    XSetSelectionOwner(Clip.display, Clip.atoms.clipboard, Clip.window, time);
    if (XGetSelectionOwner(Clip.display, Clip.atoms.clipboard) != Clip.window)
    {
        HostWarn("quillbarn: the X server did not make the terminal the clipboard's owner; "
                 "the copy of %zu bytes did not reach the clipboard",
                 text->size);
        FreeText(text);
        return;
    }
    ReleaseText(Clip.current);
    Clip.current = UseText(text);
    if (!Clip.owned)
        Clip.ownedSince = time;
    Clip.acquired = time;
    Clip.owned = 1;
    HostPrintf("quillbarn: the clipboard holds %zu bytes", text->size);
}

static void LoseOwnership(void)
{
    // A clear sent before a later copy made the terminal the owner again changes nothing.
    if (!Clip.owned || XGetSelectionOwner(Clip.display, Clip.atoms.clipboard) == Clip.window)
        return;
    HostPrintf("quillbarn: another program took the clipboard");
    ReleaseText(Clip.current);
    Clip.current = 0;
    Clip.owned = 0;
}

// [SECTION] The thread

static void HandleEvent(const XEvent *event)
{
    switch (event->type)
    {
    case SelectionRequest:
        AnswerRequest(&event->xselectionrequest);
        break;
    case SelectionClear:
        if (event->xselectionclear.selection == Clip.atoms.clipboard)
            LoseOwnership();
        break;
    case PropertyNotify:
        if (event->xproperty.window != Clip.window && event->xproperty.state == PropertyDelete)
            ContinueTransfer(event->xproperty.window, event->xproperty.atom);
        break;
    case DestroyNotify:
        if (event->xdestroywindow.window == event->xdestroywindow.event)
            EndTransfersTo(event->xdestroywindow.window, "its window was destroyed");
        break;
    default:
        break;
    }
}

// Errors on the clipboard's connection, as the handler saw them. A failed request of the
// owner's own lost the copy; one for a requestor lost a paste, unless its window went
// away, which ends its transfers and is only a debug note.
static void HandleErrors(void)
{
    for (u32 i = 0; i < Clip.errorCount; ++i)
    {
        const ClipError *error = &Clip.errors[i];
        char text[320];
        DescribeXError(Clip.display, error->errorCode, error->requestCode, error->resource, text,
                       sizeof(text));
        Window window = (Window)error->resource;
        if (window == Clip.window || error->requestCode == X_SetSelectionOwner)
            HostWarn("quillbarn: the X server refused a request of the clipboard: %s", text);
        else if (error->errorCode != BadWindow)
        {
            HostWarn("quillbarn: a paste from the clipboard failed: %s", text);
            EndTransfersTo(window, text);
        }
        else if (HasTransferTo(window))
            EndTransfersTo(window, text);
        else
            HostPrintf("quillbarn: a program that asked for the clipboard went away: %s", text);
    }
    if (Clip.errorsLost)
        HostWarn("quillbarn: %u more requests of the clipboard failed", Clip.errorsLost);
    Clip.errorCount = 0;
    Clip.errorsLost = 0;
}

static void *ServeClipboard(void *)
{
    int connection = ConnectionNumber(Clip.display);
    for (;;)
    {
        pthread_mutex_lock(&ClipLock);
        ClipText *offered = Clip.offered;
        Clip.offered = 0;
        b32 stopping = Clip.stopping;
        pthread_mutex_unlock(&ClipLock);
        if (stopping || Clip.lost)
        {
            FreeText(offered);
            break;
        }
        if (offered)
        {
            TakeOwnership(offered);
            HandleErrors();
        }
        while (!Clip.lost && XPending(Clip.display))
        {
            XEvent event;
            XNextEvent(Clip.display, &event);
            HandleEvent(&event);
            HandleErrors();
        }
        HandleErrors();
        EndStalledTransfers(MonotonicSeconds());
        // The flush may read errors as well as events: both are handled before the wait.
        if (Clip.lost || XEventsQueued(Clip.display, QueuedAfterFlush) || Clip.errorCount ||
            Clip.errorsLost)
            continue;
        struct pollfd ready[2] = {{connection, POLLIN, 0}, {Clip.wake, POLLIN, 0}};
        if (poll(ready, 2, MillisecondsToStall(MonotonicSeconds())) > 0 &&
            (ready[1].revents & POLLIN))
        {
            u64 count;
            if (read(Clip.wake, &count, sizeof(count)) < 0)
                continue;
        }
    }
    while (Clip.transferCount)
        EndTransfer(&Clip.transfers[Clip.transferCount - 1], 1);
    ReleaseText(Clip.current);
    Clip.current = 0;
    Clip.owned = 0;
    // A lost connection ends the serving; the frame hears of it (X11ServerLost). Xlib
    // keeps the lost display locked for the thread that found it lost, so this thread
    // closes it: any other would wait for ever.
    if (Clip.lost)
    {
        HostPrintf("quillbarn: the clipboard stops: its connection to the X server is lost");
        XCloseDisplay(Clip.display);
    }
    return 0;
}

// [SECTION] Interface

static void CloseClipboardConnection(void)
{
    if (Clip.display && !Clip.lost)
    {
        if (Clip.window)
            XDestroyWindow(Clip.display, Clip.window);
        XCloseDisplay(Clip.display);
    }
    if (Clip.wake >= 0)
        close(Clip.wake);
    free(Clip.transfers);
    Clip.display = 0;
    Clip.window = 0;
    Clip.wake = -1;
    Clip.transfers = 0;
    Clip.transferCount = 0;
    Clip.transferCapacity = 0;
    Clip.errorCount = 0;
    Clip.lost = 0;
}

b32 X11ClipboardStart(const char *displayName, f64 stallSeconds)
{
    if (Clip.started)
        return 1;
    Clip.wake = -1;
    Clip.stallSeconds = stallSeconds;
    XInitThreads();
    Clip.display = XOpenDisplay(displayName);
    if (!Clip.display)
    {
        HostWarn("quillbarn: cannot open the X display \"%s\" for the clipboard; copies go "
                 "to SDL's, which carries neither zero bytes nor more than one request",
                 displayName ? displayName : "");
        return 0;
    }
    XSetIOErrorExitHandler(Clip.display, OnXIOErrorExit, 0);
    // An unmapped window SDL does not know: only this thread answers for it.
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.event_mask = PropertyChangeMask;
    Clip.window = XCreateWindow(Clip.display, DefaultRootWindow(Clip.display), -10, -10, 1, 1, 0, 0,
                                InputOnly, CopyFromParent, CWEventMask, &attributes);
    const char *names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "ATOM_PAIR", "INCR",
                           "UTF8_STRING", "TEXT", "text/plain;charset=utf-8", "QUILLBARN_TIME"};
    Atom atoms[ArrayCount(names)];
    XInternAtoms(Clip.display, (char **)names, (int)ArrayCount(names), False, atoms);
    Clip.atoms = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],
                  atoms[5], atoms[6], atoms[7], atoms[8], atoms[9]};
    XStoreName(Clip.display, Clip.window, "Quillbarn clipboard");

    // A request carries a header of six units and, past the core limit, one of length.
    long units = XExtendedMaxRequestSize(Clip.display);
    if (units <= 0)
        units = XMaxRequestSize(Clip.display);
    size_t requestLimit = (size_t)(units - 7) * 4;
    Clip.pieceSize = requestLimit < ClipPieceLimit ? requestLimit : ClipPieceLimit;
    Clip.directLimit = Clip.pieceSize;

    Clip.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Clip.stopping = 0;
    // The frame's signals stay with the main thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    Clip.started = Clip.wake >= 0 && pthread_create(&Clip.thread, 0, ServeClipboard, 0) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, 0);
    if (!Clip.started)
    {
        HostWarn("quillbarn: cannot start the clipboard's thread; copies go to SDL's");
        CloseClipboardConnection();
        return 0;
    }
    HostPrintf("quillbarn: the clipboard is served on \"%s\" by window 0x%lx (larger than %zu "
               "bytes by INCR)",
               DisplayString(Clip.display), (unsigned long)Clip.window, Clip.directLimit);
    return 1;
}

b32 X11ClipboardRunning(void)
{
    return Clip.started;
}

b32 X11ClipboardOffer(const char *bytes, size_t size)
{
    ClipText *text = NewClipText(bytes, size);
    if (!text)
    {
        HostWarn("quillbarn: cannot copy %zu bytes to the clipboard: out of memory", size);
        return 0;
    }
    pthread_mutex_lock(&ClipLock);
    ClipText *unseen = Clip.offered;
    Clip.offered = text;
    pthread_mutex_unlock(&ClipLock);
    FreeText(unseen);  // never reached the thread: a later copy replaces it
    u64 one = 1;
    if (write(Clip.wake, &one, sizeof(one)) < 0 && errno != EAGAIN)
        HostWarn("quillbarn: cannot wake the clipboard's thread: %s", strerror(errno));
    return 1;
}

void X11ClipboardStop(void)
{
    if (!Clip.started)
        return;
    pthread_mutex_lock(&ClipLock);
    Clip.stopping = 1;
    pthread_mutex_unlock(&ClipLock);
    u64 one = 1;
    if (write(Clip.wake, &one, sizeof(one)) < 0 && errno != EAGAIN)
        HostWarn("quillbarn: cannot wake the clipboard's thread: %s", strerror(errno));
    pthread_join(Clip.thread, 0);
    Clip.started = 0;
    // Offered after a lost connection had ended the thread.
    FreeText(Clip.offered);
    Clip.offered = 0;
    CloseClipboardConnection();
}

size_t X11ClipboardDirectLimit(void)
{
    return Clip.directLimit;
}
