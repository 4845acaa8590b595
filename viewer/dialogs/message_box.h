// The viewer's own message boxes ("Vx Information", "Vx Warning",
// "Vx Error") and question box ("Vx Confirmation"), owned by the main window
// or by the window they are about (owner). One box at a time: busy bit 1
// marks it while it runs.
#pragma once

#include <windows.h>

#include "viewer/document/document.h"

enum MessageBoxKind : int {
    BOX_CONFIRMATION = 0,
    BOX_INFORMATION = 1,
    BOX_WARNING = 2,
    BOX_ERROR = 3,
};

// Shows an information, warning or error box; nothing when a box is up.
// owner: the window the box is about, null for the main window.
void ShowMessageBox(Document& state, MessageBoxKind kind, const WCHAR* text, HWND owner = nullptr);
// 1 for yes, 0 for no (also when a box is already up). Escape answers no only
// when cancelAllowed is set.
int AskConfirmation(Document& state, const WCHAR* text, bool cancelAllowed);

// The answers to "Confirm file overwrite".
enum OverwriteAnswer : int {
    OVERWRITE_CANCEL = 0,
    OVERWRITE_YES = 1,
    OVERWRITE_YES_TO_ALL = 2,
    OVERWRITE_NO = 3,
};
// Asks whether a file is replaced: Yes, Yes to all, No and Cancel (also
// Escape, and the answer when a box is already up). owner as for
// ShowMessageBox.
OverwriteAnswer AskOverwrite(Document& state, const WCHAR* text, HWND owner = nullptr);
