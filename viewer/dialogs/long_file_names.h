// Long names in the common file dialogs. The dialogs build the chosen path
// in a buffer of MAX_PATH units of their own: a typed or double-clicked
// name whose path is longer overruns it, and the dialog's thread dies. Such
// a name is taken here before the dialog sees it: the dialog closes as if
// cancelled, and the caller finds the path in the choice.
#pragma once

#include <windows.h>

#include "viewer/document/document.h"
#include "viewer/platform/paths.h"

struct LongNameChoice {
    Document* state = nullptr; // shows the boxes that refuse a name
    bool mustExist = false;    // an open dialog's file must be there
    // Set when a long name was taken: its full path and the dialog's type
    // row (1-based) at that moment.
    bool chosen = false;
    WCHAR path[kPathUnits] = {};
    DWORD filterIndex = 0;
};

// A starting path too long for the dialog (it would start elsewhere) is
// split: the buffer keeps the name, folder receives the folder. True when
// it was split; the dialog's initial folder is then the folder.
bool SplitLongStartPath(WCHAR (&path)[kPathUnits], WCHAR (&folder)[kPathUnits]);

// From the dialog hook's WM_INITDIALOG: the dialog (the hook panel's
// parent) hands its OK to the choice first.
void TakeLongNames(HWND dialog, LongNameChoice& choice);

// A hook for the dialogs that need no other: its record's lCustData is the
// LongNameChoice.
UINT_PTR CALLBACK LongNamesHookProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
