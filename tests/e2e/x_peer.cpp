/*
 * Implements the clipboard peer over a plain Xlib connection. OpenXPeer makes an unmapped 1x1
 * window that hears its own property changes and interns the atoms the requests use. PeerConvert
 * asks the CLIPBOARD owner for a target into the QB_PEER_INTO property, waits for SelectionNotify
 * through NextEvent and reads the value with ReadProperty; an INCR answer goes on to TakePieces,
 * which PeerFinish resumes later from the property kept in the answer. PeerConvertMultiple writes
 * a pair list into that same property before asking MULTIPLE. All calls on a peer share one
 * connection and event queue, and each wait drops the events it does not want.
 */
#include "x_peer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <string.h>
#include <time.h>

struct XPeer
{
    Display *display;
    Window window;
    // `into` is where every conversion arrives, and where MULTIPLE's pair list is written first.
    Atom clipboard, incr, multiple, atomPair, into;
};

// Monotonic, so a change of the wall clock moves no deadline.
static double PeerNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

XPeer *OpenXPeer(const std::string &display)
{
    Display *connection = XOpenDisplay(display.c_str());
    if (!connection)
        return nullptr;
    XPeer *peer = new XPeer;
    peer->display = connection;
    XSetWindowAttributes attributes = {};
    // This mask is what makes TakePieces see a PropertyNotify each time the owner writes an INCR
    // piece.
    attributes.event_mask = PropertyChangeMask;
    peer->window = XCreateWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0,
                                 InputOnly, CopyFromParent, CWEventMask, &attributes);
    peer->clipboard = XInternAtom(connection, "CLIPBOARD", False);
    peer->incr = XInternAtom(connection, "INCR", False);
    peer->multiple = XInternAtom(connection, "MULTIPLE", False);
    peer->atomPair = XInternAtom(connection, "ATOM_PAIR", False);
    peer->into = XInternAtom(connection, "QB_PEER_INTO", False);
    // Window creation is only buffered until this, so it reaches the server before the peer's
    // first request names the window.
    XSync(connection, False);
    return peer;
}

void CloseXPeer(XPeer *peer)
{
    if (!peer)
        return;
    // The window goes with the connection, so an owner in the middle of an INCR transfer loses its
    // requestor.
    XCloseDisplay(peer->display);
    delete peer;
}

// The next event `wanted` accepts, within the deadline; other events are dropped.
template <typename Wanted>
static bool NextEvent(XPeer *peer, XEvent *event, double end, Wanted wanted)
{
    // Drains what has already arrived before sleeping, because XPending may read events off the
    // socket into the queue, where poll would no longer see them; rejected events are lost.
    for (;;)
    {
        while (XPending(peer->display))
        {
            XNextEvent(peer->display, event);
            if (wanted(*event))
                return true;
        }
        double left = end - PeerNow();
        if (left <= 0)
            return false;
        struct pollfd ready = {ConnectionNumber(peer->display), POLLIN, 0};
        // The added millisecond keeps a remainder under 1 ms from becoming a zero timeout; the
        // poll result is not needed because the loop checks the queue and the deadline again.
        poll(&ready, 1, (int)(left * 1000) + 1);
    }
}

// Reads the whole property; false when it is not there.
static bool ReadProperty(XPeer *peer, Atom property, PeerAnswer *answer, bool append)
{
    // The length is counted in 32-bit units from offset 0, so one call takes the whole value;
    // delete is False, so callers remove the property themselves.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(peer->display, peer->window, property, 0, 0x1FFFFFFF, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success ||
        type == None)
        return false;
    if (!append)
    {
        answer->bytes.clear();
        answer->values.clear();
    }
    // An INCR transfer's pieces carry the type of the data.
    if (!append || (answer->type.empty() && count))
    {
        char *name = XGetAtomName(peer->display, type);
        answer->type = name ? name : "";
        XFree(name);
    }
    answer->format = format;
    // Xlib hands format 32 data over as an array of long, whatever the server's 32 bits, hence
    // unsigned long; format 16 data is kept in neither field.
    if (format == 8)
        answer->bytes.append((const char *)data, count);
    else if (format == 32)
        answer->values.insert(answer->values.end(), (unsigned long *)data,
                              (unsigned long *)data + count);
    XFree(data);
    return true;
}

// Stops at the empty piece that ends INCR or once `stopAfter` bytes are in. Stopping early leaves
// the last piece read but not deleted, so the owner waits until PeerFinish's first delete asks it
// for more.
static bool TakePieces(XPeer *peer, PeerAnswer *answer, size_t stopAfter, double end)
{
    Atom property = (Atom)answer->property;
    while (!answer->done && answer->bytes.size() < stopAfter)
    {
        // Deleting asks for the next piece; it is there once the property has a new value.
        XDeleteProperty(peer->display, peer->window, property);
        XEvent event;
        if (!NextEvent(peer, &event, end, [&](const XEvent &e) {
                return e.type == PropertyNotify && e.xproperty.atom == property &&
                       e.xproperty.state == PropertyNewValue;
            }))
            return false;
        size_t before = answer->bytes.size();
        if (!ReadProperty(peer, property, answer, true))
            return false;
        // A piece that adds no bytes is the zero-length one that closes INCR; deleting it tells
        // the owner the transfer was taken.
        if (answer->bytes.size() == before)
        {
            answer->done = true;
            XDeleteProperty(peer->display, peer->window, property);
        }
        else
            answer->pieces++;
    }
    // Flushes the closing delete, since no later request would carry it out.
    XFlush(peer->display);
    return true;
}

bool PeerConvert(XPeer *peer, const std::string &target, PeerAnswer *answer, size_t stopAfter,
                 double deadline)
{
    *answer = PeerAnswer();
    // One deadline covers the whole call, the INCR pieces included.
    double end = PeerNow() + deadline;
    Atom targetAtom = XInternAtom(peer->display, target.c_str(), False);
    XDeleteProperty(peer->display, peer->window, peer->into);
    XConvertSelection(peer->display, peer->clipboard, targetAtom, peer->into, peer->window,
                      CurrentTime);
    XEvent event;
    // Matching the target as well skips a late SelectionNotify left over from an earlier request.
    if (!NextEvent(peer, &event, end, [&](const XEvent &e) {
            return e.type == SelectionNotify && e.xselection.requestor == peer->window &&
                   e.xselection.target == targetAtom;
        }))
        return false;
    answer->property = event.xselection.property;
    // None is the owner's refusal, or there was no owner: done, with answered left false.
    if (event.xselection.property == None)
    {
        answer->done = true;
        return true;
    }
    answer->answered = true;
    if (!ReadProperty(peer, peer->into, answer, false))
        return false;
    // A plain answer arrives whole; deleting it tells the owner it was read.
    if (answer->type != "INCR")
    {
        answer->done = true;
        XDeleteProperty(peer->display, peer->window, peer->into);
        XFlush(peer->display);
        return true;
    }
    // The type is cleared so that ReadProperty, appending, takes the data's type from the first
    // piece with bytes instead of leaving "INCR".
    answer->incremental = true;
    answer->type.clear();
    // The INCR value is a lower bound of the size: room for it saves copying the text as
    // it grows.
    if (answer->values.size() == 1)
        answer->bytes.reserve(answer->values[0]);
    // Cleared so the size is not mixed with format 32 data from the pieces.
    answer->values.clear();
    return TakePieces(peer, answer, stopAfter, end);
}

// A plain answer has nothing left to take, so only `done` says whether PeerConvert got it;
// `stopAfter` counts all bytes, those already taken included.
bool PeerFinish(XPeer *peer, PeerAnswer *answer, double deadline, size_t stopAfter)
{
    if (!answer->incremental)
        return answer->done;
    return TakePieces(peer, answer, stopAfter, PeerNow() + deadline);
}

// Each answer is marked done once its property is read: no INCR pieces are taken here.
bool PeerConvertMultiple(XPeer *peer, const std::vector<std::string> &targets,
                         std::vector<PeerAnswer> *answers, double deadline)
{
    answers->assign(targets.size(), PeerAnswer());
    double end = PeerNow() + deadline;
    std::vector<long> pairs;
    std::vector<Atom> properties;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // For targets {"TARGETS", "UTF8_STRING"} the pairs become [TARGETS, QB_PEER_PAIR0,
        // UTF8_STRING, QB_PEER_PAIR1], and each property is cleared of an older value first.
        Atom property = XInternAtom(peer->display, ("QB_PEER_PAIR" + std::to_string(i)).c_str(), False);
        XDeleteProperty(peer->display, peer->window, property);
        properties.push_back(property);
        pairs.push_back((long)XInternAtom(peer->display, targets[i].c_str(), False));
        pairs.push_back((long)property);
    }
    XChangeProperty(peer->display, peer->window, peer->into, peer->atomPair, 32, PropModeReplace,
                    (const unsigned char *)pairs.data(), (int)pairs.size());
    XConvertSelection(peer->display, peer->clipboard, peer->multiple, peer->into, peer->window,
                      CurrentTime);
    XEvent event;
    if (!NextEvent(peer, &event, end, [&](const XEvent &e) {
            return e.type == SelectionNotify && e.xselection.requestor == peer->window;
        }) ||
        event.xselection.property == None)
        return false;
    PeerAnswer list;
    // The owner writes the list back with the same length, four values in the example, putting
    // None in the property slot of each pair it refused.
    if (!ReadProperty(peer, peer->into, &list, false) || list.values.size() != pairs.size())
        return false;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        PeerAnswer *answer = &(*answers)[i];
        answer->property = properties[i];
        answer->done = true;
        // Odd slots hold the properties, so pair i's result is at 2*i+1.
        if (list.values[2 * i + 1] == None)
            continue;
        answer->answered = ReadProperty(peer, properties[i], answer, false);
    }
    return true;
}

std::vector<std::string> PeerAtomNames(XPeer *peer, const PeerAnswer &answer)
{
    std::vector<std::string> names;
    // An atom the server cannot name gives an empty string, keeping names aligned with values.
    for (unsigned long atom : answer.values)
    {
        char *name = XGetAtomName(peer->display, (Atom)atom);
        names.push_back(name ? name : "");
        XFree(name);
    }
    return names;
}

unsigned long PeerClipboardOwner(XPeer *peer)
{
    return XGetSelectionOwner(peer->display, peer->clipboard);
}

// A window of the peer's own, destroyed: its id names nothing any more.
static Window GoneWindow(XPeer *peer)
{
    Window gone = XCreateWindow(peer->display, DefaultRootWindow(peer->display), 0, 0, 1, 1, 0,
                                0, InputOnly, CopyFromParent, 0, nullptr);
    // Requests go out in order on one connection, so the window is destroyed before any event that
    // names it is sent.
    XDestroyWindow(peer->display, gone);
    return gone;
}

bool PeerAskForAWindowThatIsGone(XPeer *peer, unsigned long window, const std::string &target)
{
    Window gone = GoneWindow(peer);
    XEvent request = {};
    request.xselectionrequest.type = SelectionRequest;
    request.xselectionrequest.owner = (Window)window;
    request.xselectionrequest.requestor = gone;
    request.xselectionrequest.selection = peer->clipboard;
    request.xselectionrequest.target = XInternAtom(peer->display, target.c_str(), False);
    request.xselectionrequest.property = peer->into;
    request.xselectionrequest.time = CurrentTime;
    // A nonzero Status only means Xlib could turn the event into a request; XSync waits for the
    // server to process it, not for the owner's answer.
    Status sent = XSendEvent(peer->display, (Window)window, False, NoEventMask, &request);
    XSync(peer->display, False);
    return sent != 0;
}

bool PeerDragFromAWindowThatIsGone(XPeer *peer, unsigned long window)
{
    Window gone = GoneWindow(peer);
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = (Window)window;
    message.xclient.format = 32;
    // XdndEnter of protocol version 5 whose types are in the source's XdndTypeList.
    message.xclient.message_type = XInternAtom(peer->display, "XdndEnter", False);
    message.xclient.data.l[0] = (long)gone;
    // Version 5 goes in the top byte; setting bit 0 sends the receiver to read the type list from
    // the source window, which no longer exists.
    message.xclient.data.l[1] = 5L << 24 | 1;
    Status entered = XSendEvent(peer->display, (Window)window, False, NoEventMask, &message);
    message.xclient.message_type = XInternAtom(peer->display, "XdndPosition", False);
    // XdndPosition keeps this word reserved, so the Enter flags must not stay in it.
    message.xclient.data.l[1] = 0;
    // Root x in the high 16 bits and y in the low 16: the point (10, 10).
    message.xclient.data.l[2] = 10L << 16 | 10;
    message.xclient.data.l[3] = CurrentTime;
    message.xclient.data.l[4] = (long)XInternAtom(peer->display, "XdndActionCopy", False);
    Status moved = XSendEvent(peer->display, (Window)window, False, NoEventMask, &message);
    XSync(peer->display, False);
    return entered != 0 && moved != 0;
}

bool PeerTakeClipboard(XPeer *peer)
{
    // SelectionRequests that then reach the peer are never answered; any NextEvent reads is
    // dropped.
    XSetSelectionOwner(peer->display, peer->clipboard, peer->window, CurrentTime);
    return XGetSelectionOwner(peer->display, peer->clipboard) == peer->window;
}
