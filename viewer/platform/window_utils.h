// Window metrics and small drawing helpers shared by the viewer's windows.
#pragma once

#include <windows.h>

#include <string>

#include "viewer/logic/window_placement.h"

// What a sizing window with caption adds to its client size, and the client
// area's offset inside such a window.
int WindowFrameWidth();
int WindowFrameHeight();
int WindowBorderWidth();
int WindowCaptionOffset();
// What a tool window (dialog frame, small caption) adds to its client size.
int ToolWindowFrameWidth();
int ToolWindowFrameHeight();

// The client width, at least minimum, at which a dialog's caption shows
// whole beside its icon and close box.
int CaptionFitWidth(const WCHAR* caption, int minimum);

// The screen less the task bar.
ScreenRect WorkArea();

// Restores a minimised window; true when it was minimised.
bool RestoreIfMinimised(HWND window);
// Makes the window the foreground window with the focus, also when another
// thread's window is in front.
void BringToFront(HWND window);
// Whether a modal window of this thread is up: every modal window (a dialog
// box, a file, print or folder dialog) disables its owner while it runs.
bool ModalWindowUp();
// The answer to WM_MOUSEACTIVATE (hitTest from its lParam) for a window that
// the owner's modal window leaves enabled (the List, a tool window): while a
// dialog or box is up over the owner, a click there brings that dialog to
// the front and is dropped, so that the keyboard stays with the dialog (a
// second click on the List's row, whose first click asked a question, took
// it); one on the caption moves the window without activating it. 0
// otherwise, for the usual activation.
LRESULT ActivateModalInstead(HWND owner, WORD hitTest);

// Invalidates the window (with erase) and all its children.
void InvalidateWindowTree(HWND window);
int PixelsToPoints(int height, HDC context);
// "<face> <points>pt", the face shortened with "... " until it fits width.
std::string FormatFontLabel(int width, const LOGFONTA& font, HDC context);
