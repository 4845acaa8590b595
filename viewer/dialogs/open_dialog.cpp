/*
 * Runs the common Open dialog with the image library's read filters; LongNamesHookProc, through
 * longName, can still take a name after the dialog itself returns nothing. The path buffer gives
 * the starting path and receives the chosen one.
 */
#include "viewer/dialogs/open_dialog.h"

#include <commdlg.h>

#include <vector>

#include "imglib/imglib.h"
#include "viewer/dialogs/long_file_names.h"

bool ChooseImageToOpen(Document& state, HWND owner, WCHAR (&path)[kPathUnits],
                       int32_t& filterIndex) {
    const uint32_t units = ILBuildFilterString(false, nullptr);
    // The first call, with null, returns the unit count. The buffer starts zeroed with two spare
    // units, so the filter list ends in the double null the dialog reads.
    std::vector<char16_t> filter(units + 2, u'\0');
    ILBuildFilterString(false, filter.data());
    // The dialog takes WCHAR; the library writes char16_t of the same units.
    std::vector<WCHAR> wideFilter(filter.begin(), filter.end());

    LongNameChoice longName;
    longName.state = &state;
    longName.mustExist = true;
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = wideFilter.data();
    dialog.nFilterIndex = static_cast<DWORD>(filterIndex);
    dialog.lpstrFile = path;
    dialog.nMaxFile = kPathUnits;
    StartWhereTheDialogCan(dialog, longName);
    dialog.lpstrTitle = L"Open image file";
    dialog.lpfnHook = LongNamesHookProc;
    dialog.lCustData = reinterpret_cast<LPARAM>(&longName);
    dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS | OFN_EXPLORER |
                   OFN_ENABLESIZING | OFN_ENABLEHOOK;
    if (GetOpenFileNameW(&dialog)) {
        filterIndex = static_cast<int32_t>(dialog.nFilterIndex);
        return true;
    }
    // When the dialog returns nothing, the hook may still have chosen a name. Its path is used,
    // and its filter index too when non-zero; 0 keeps the caller's index.
    if (!longName.chosen) return false;
    lstrcpynW(path, longName.path, kPathUnits);
    if (longName.filterIndex) filterIndex = static_cast<int32_t>(longName.filterIndex);
    return true;
}
