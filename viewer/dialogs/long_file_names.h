// Long names in the common file dialogs. The dialogs build paths in buffers
// of MAX_PATH units of their own: started in a longer folder, or given a
// typed or double-clicked name whose path is longer, they overrun them and
// the dialog's thread dies. So a dialog starts where it can, and such a name
// is taken here before the dialog sees it: the dialog closes as if
// cancelled, and the caller finds the path in the choice. What is decided
// lies in viewer/logic/dialog_names.h.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>

#include "viewer/document/document.h"
#include "viewer/logic/dialog_names.h"
#include "viewer/logic/path_units.h"

struct LongNameChoice {
    Document* state = nullptr; // shows the boxes that refuse a name
    bool mustExist = false;    // an open dialog's file must be there
    // The name written for a chosen path at the dialog's type row
    // (1-based); none: the name as chosen.
    std::function<std::u16string(const std::u16string& path, DWORD filterIndex)> force;
    // Where the dialog starts when the path it was given is too long for it.
    WCHAR startFolder[kPathUnits] = {};
    std::u16string startName;
    // Set when a long name was taken: its full path (forced) and the
    // dialog's type row (1-based) at that moment.
    bool chosen = false;
    WCHAR path[kPathUnits] = {};
    DWORD filterIndex = 0;
};

// Before the dialog runs: a starting path in the record's buffer that the
// dialog cannot hold starts it in the longest folder it holds, with the
// rest of the path in its name field once it is up (ShowStartName).
void StartWhereTheDialogCan(OPENFILENAMEW& record, LongNameChoice& choice);

// From the dialog hook's WM_INITDIALOG: the dialog (the hook panel's
// parent) hands its OK to the choice first.
void TakeLongNames(HWND dialog, LongNameChoice& choice);

// From the dialog hook's CDN_INITDONE: the start's name into the name field,
// selected as the dialog shows a name it was given.
void ShowStartName(HWND dialog, const LongNameChoice& choice);

// A hook for the dialogs that need no other: its record's lCustData is the
// LongNameChoice.
UINT_PTR CALLBACK LongNamesHookProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);

// The box that refuses a chosen name, saying which and why.
void RefuseName(Document& state, const TypedNameAnswer& refusal, HWND owner);
