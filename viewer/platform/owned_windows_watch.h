// Keeps a window's owned windows (the tool windows, the List, open dialogs)
// above it after it has come up.
//
// Why a watch: when a window takes the focus (the main window as a dialog
// over it closes, or as it is clicked), Wine raises its X window, and when
// the X server's exposure of it comes back, a moment later, puts it first in
// the order of windows, above the windows it owns, with no message to any of
// them. Nothing tells the program when that happens: only a look after the
// exposure finds them below. So after each activation the owner looks every
// 100 ms until it has lifted them once (the exposure has come), for at most
// 5 s (no exposure put it above them; on a busy machine one can come more
// than 2 s late), and raises them on the screen when it ends.
#pragma once

#include <windows.h>

// When any of the owner's visible owned windows has come to lie below it in
// Wine's order, lifts all of them to the top, keeping their order; true when
// it did.
// Also wanted at once whenever the owner is shown or brought up: Wine leaves
// an owned window behind its owner when the owner comes up after it
// (start-up with the List open).
bool KeepOwnedWindowsAbove(HWND owner);
// Raises all of them on the screen, in their order, also where Wine's order
// has them above the owner already: Wine's order and the screen's differ
// after an activation (see owned_windows_watch.cpp).
void RaiseOwnedWindows(HWND owner);

class OwnedWindowsWatch {
public:
    // The watch runs on the owner's timer of this id.
    explicit OwnedWindowsWatch(UINT_PTR timer) : timer_(timer) {}

    // Starts the watch over again: the owner has been activated.
    void Start(HWND owner);
    // The owner's WM_TIMER: false when the timer is not the watch's.
    bool OnTimer(HWND owner, UINT_PTR timer);

private:
    void Stop(HWND owner);

    UINT_PTR timer_;
    DWORD started_ = 0;
    bool running_ = false;
};
