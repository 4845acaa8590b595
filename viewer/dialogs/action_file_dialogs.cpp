/*
 * Runs the common Open and Save dialogs for action-list files; both are built by FileDialog with a
 * hook that receives the LongNameChoice through lCustData. When the common dialog returns false, a
 * name the hook chose can still stand as the result. Export forces the list extension, asks again
 * after a refused name, and asks on its own before replacing an existing file.
 */
#include "viewer/dialogs/action_file_dialogs.h"

#include <commdlg.h>

#include <string>

#include "viewer/dialogs/long_file_names.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/logic/text_utils.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"

namespace {

// The filter is pairs of description and pattern, each NUL-ended; the literal's own terminator
// supplies the closing double NUL.
constexpr WCHAR kFilter[] = L"Vx Actions (vxa)\0*.vxa\0";

// The path buffer is both the starting name and the result, and nMaxFile is its full size in
// WCHARs. The hook keeps a pointer to longName, so longName must outlive the dialog call.
OPENFILENAMEW FileDialog(HWND owner, WCHAR (&path)[kPathUnits], const WCHAR* title, DWORD flags,
                         LongNameChoice& longName) {
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = kPathUnits;
    dialog.lpstrTitle = title;
    dialog.lpfnHook = LongNamesHookProc;
    dialog.lCustData = reinterpret_cast<LPARAM>(&longName);
    dialog.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK;
    return dialog;
}

std::u16string ListFileName(const std::u16string& chosen) {
    std::u16string named = chosen;
    SetActionListExtension(named);
    return named;
}

// A long name the dialog left to the choice becomes the path.
bool TakeChosen(const LongNameChoice& longName, WCHAR (&path)[kPathUnits]) {
    // lstrcpynW copies at most kPathUnits-1 units and always ends the string, so the buffer cannot
    // overflow.
    if (!longName.chosen) return false;
    lstrcpynW(path, longName.path, kPathUnits);
    return true;
}

} // namespace

bool ChooseActionFileToImport(Document& state, HWND owner, WCHAR (&path)[kPathUnits]) {
    LongNameChoice longName;
    longName.state = &state;
    longName.mustExist = true;
    OPENFILENAMEW dialog =
        FileDialog(owner, path, L"Import actions", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, longName);
    StartWhereTheDialogCan(dialog, longName);
    // TakeChosen is consulted only when GetOpenFileNameW returns false, so a name the hook chose
    // still counts as a success.
    return GetOpenFileNameW(&dialog) || TakeChosen(longName, path);
}

bool ChooseActionFileToExport(Document& state, HWND owner, WCHAR (&path)[kPathUnits]) {
    LongNameChoice longName;
    longName.state = &state;
    // The hook applies the list extension to a chosen name; the flags argument is ignored.
    longName.force = [](const std::u16string& chosen, DWORD) { return ListFileName(chosen); };
    // The loop repeats only after a refused name. Each pass clears chosen so that a long name from
    // an earlier pass is not taken again.
    for (;;) {
        longName.chosen = false;
        OPENFILENAMEW dialog =
            FileDialog(owner, path, L"Export actions", 0, longName);
        StartWhereTheDialogCan(dialog, longName);
        const bool asked = GetSaveFileNameW(&dialog) != FALSE;
        if (!asked && !TakeChosen(longName, path)) return false;
        // Vx alone asks before a file is replaced: the dialog's question
        // would look the name up in any letter case.
        const std::u16string typed = ToU16(path);
        const TypedNameAnswer chosen = ForcedChoice(typed, ListFileName);
        if (chosen.answer == NameAnswer::Refuse) {
            RefuseName(state, chosen, owner);
            continue;
        }
        CopyToWide(chosen.path, path);
        // When no question is needed, the path with the extension already added is the result.
        if (!AskBeforeReplacing(false, typed, chosen.path, FileExistsAsSpelled(path)))
            return true;
        const std::u16string question =
            SpelledOnDisk(path) + u" already exists.\nDo you want to replace it?";
        WCHAR text[kPathUnits + 64];
        CopyToWide(question, text);
        // Only an answer of 1 exports. Any other answer ends with false instead of showing the
        // dialog again.
        return AskConfirmation(state, text, false, owner) == 1;
    }
}
