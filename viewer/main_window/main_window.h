// The main window (class "Vx"): its class, its creation with the state
// object, and the operations that start-up and other windows call on it.
#pragma once

#include <windows.h>

#include <string>

#include "viewer/main_window/main_window_state.h"

bool RegisterMainWindowClass(HINSTANCE instance);
// Creates the window at the remembered place and size; state becomes the
// window's state object (main_window_state.h) and must outlive it.
HWND CreateMainWindow(MainWindowState& state);

// Opens a path that came from outside (the command line of this or a second
// instance) after the guard: a folder yields its first supported file. The
// path waits in the queue while a modal window, a tool dialog, a save, a
// TWAIN transfer or the folder scan holds the image.
// A path too long for the viewer is refused with a box that names it.
void OpenHandedOverPath(MainWindowState& state, std::u16string path);
// Opens the oldest waiting path when nothing holds the image any more. The
// message loop calls it whenever paths wait: every modal window runs a loop
// of its own, so the main loop runs again only once they have all closed.
void OpenWaitingHandOver(MainWindowState& state);

// Tag of a WM_COPYDATA block that hands over a path too long for a global
// atom (UTF-16, NUL-terminated), as the viewer's second instances did
// before they posted kMsgOpenPathBlock.
inline constexpr ULONG_PTR kCopyDataOpenPath = 0x56584F50;
// Posted by a second instance with a path too long for a global atom: wParam
// is a handle, put into this process, of a block of shared memory holding
// the path's lParam UTF-16 units. A posted message arrives once, however
// long the instance is busy.
inline constexpr UINT kMsgOpenPathBlock = WM_APP + 9;
// The longest path the system takes, terminator included: what a second
// instance may hand over (the viewer refuses what it cannot keep).
inline constexpr size_t kLongestPathUnits = 32768;
// Posted to the main window when a handed-over path waits in its queue
// (MainWindowState::handOver) and may open now.
inline constexpr UINT kMsgOpenQueuedPath = WM_APP + 1;

// The wheel zooms, or browses as it does over the List window.
void OnMouseWheel(MainWindowState& state, WPARAM wParam);
