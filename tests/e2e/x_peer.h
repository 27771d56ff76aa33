// x_peer.h: another program on the X display, as the clipboard tests need one.
//
// A peer has an X connection and a window of its own and asks for the CLIPBOARD the way
// a pasting program does: it converts a target, reads the answer, and takes an INCR
// transfer piece by piece, deleting the property for each. Unlike xclip it can stop
// half-way and go away (CloseXPeer: its window goes with its connection), ask MULTIPLE,
// send the owner a request, or a window a drag, from a window that does not exist, or
// copy something itself.
//
//     XPeer *peer = OpenXPeer(display);
//     PeerAnswer answer;
//     PeerConvert(peer, "UTF8_STRING", &answer, 1 << 20);  // stops after 1 MiB
//     PeerFinish(peer, &answer);                           // takes the rest
//     CloseXPeer(peer);
//
// No Xlib type shows here, so its macros stay out of the tests.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

struct XPeer;

XPeer *OpenXPeer(const std::string &display);
void CloseXPeer(XPeer *peer);

struct PeerAnswer
{
    bool answered = false;        // a property came back (false: the owner refused)
    std::string type;             // the answer's type ("UTF8_STRING", "ATOM", ...)
    int format = 0;               // 8, 16 or 32
    std::string bytes;            // format 8: the text; whole once `done`
    std::vector<unsigned long> values;  // format 32
    bool incremental = false;     // it came by INCR
    size_t pieces = 0;            // INCR pieces taken
    bool done = false;            // nothing more to take
    unsigned long property = 0;   // the property it arrives in (for PeerFinish)
};

// Converts `target` of CLIPBOARD into a property of the peer's window and reads the
// answer; an INCR transfer is taken until `stopAfter` bytes have come or it ends. False
// when no answer came within `deadline` seconds.
bool PeerConvert(XPeer *peer, const std::string &target, PeerAnswer *answer,
                 size_t stopAfter = (size_t)-1, double deadline = 120);
// Takes the rest of a transfer that PeerConvert stopped (until `stopAfter` bytes in all
// have come, when given).
bool PeerFinish(XPeer *peer, PeerAnswer *answer, double deadline = 120,
                size_t stopAfter = (size_t)-1);

// MULTIPLE with these targets: one answer each (answered false: that pair was refused).
bool PeerConvertMultiple(XPeer *peer, const std::vector<std::string> &targets,
                         std::vector<PeerAnswer> *answers, double deadline = 120);

// The atom names of an ATOM answer, such as TARGETS.
std::vector<std::string> PeerAtomNames(XPeer *peer, const PeerAnswer &answer);

// The window that owns CLIPBOARD (0: none).
unsigned long PeerClipboardOwner(XPeer *peer);

// Sends `window` a SelectionRequest for CLIPBOARD's `target` whose requestor window does
// not exist, as a program that went away right after asking; true once sent.
bool PeerAskForAWindowThatIsGone(XPeer *peer, unsigned long window, const std::string &target);

// Sends `window` the start of a drag (XdndEnter with a type list, then XdndPosition) from a
// window that does not exist, as a program that went away mid-drag; true once sent.
bool PeerDragFromAWindowThatIsGone(XPeer *peer, unsigned long window);

// The peer copies: it becomes CLIPBOARD's owner (answering nobody).
bool PeerTakeClipboard(XPeer *peer);
