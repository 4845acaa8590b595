#include "viewer/dialogs/long_file_names.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <string>

#include "viewer/dialogs/message_box.h"
#include "viewer/platform/wide_text.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;
// More than any path the viewer keeps: a longer text is refused whole.
constexpr int kTypedUnits = 2 * kPathUnits;

bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

// The typed name as a path: a drive or a share stands alone, a leading
// backslash starts at the folder's drive, anything else is in the folder.
std::u16string FullPathOf(const std::u16string& folder, std::u16string typed) {
    if (typed.size() >= 2 && typed.front() == u'"' && typed.back() == u'"')
        typed = typed.substr(1, typed.size() - 2);
    if (typed.size() >= 2 && typed[1] == u':') return typed;
    if (typed.size() >= 2 && IsSlash(typed[0]) && IsSlash(typed[1])) return typed;
    if (!typed.empty() && IsSlash(typed[0])) return folder.substr(0, 2) + typed;
    if (folder.empty()) return typed;
    return IsSlash(folder.back()) ? folder + typed : folder + u"\\" + typed;
}

const WCHAR* Wide(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

void Refuse(LongNameChoice& choice, HWND dialog, const std::u16string& path, const char16_t* why) {
    ShowMessageBox(*choice.state, BOX_ERROR, Wide(path + u"\n" + why), dialog);
}

// True when the dialog's OK was handled here: a name too long for the
// dialog was taken or refused.
bool TakeLongName(HWND dialog, LongNameChoice& choice) {
    WCHAR typed[kTypedUnits + 1] = {};
    const int length = GetDlgItemTextW(dialog, cmb13, typed, kTypedUnits + 1);
    if (length <= 0) return false;
    WCHAR folder[kPathUnits] = {};
    if (SendMessageW(dialog, CDM_GETFOLDERPATH, kPathUnits, reinterpret_cast<LPARAM>(folder)) <= 0)
        folder[0] = 0;
    const std::u16string full = FullPathOf(ToU16(folder), ToU16(typed));
    if (full.size() < MAX_PATH) return false;

    WCHAR resolved[kPathUnits];
    const DWORD units =
        full.size() < kPathUnits ? GetFullPathNameW(Wide(full), kPathUnits, resolved, nullptr) : 0;
    if (units == 0 || units >= kPathUnits || full.find_first_of(u"*?") != std::u16string::npos) {
        Refuse(choice, dialog, full, u"The name is too long.");
        return true;
    }
    const DWORD attributes = GetFileAttributesW(resolved);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Refuse(choice, dialog, ToU16(resolved), u"The folder's path is too long to be shown here.");
        return true;
    }
    if (choice.mustExist && attributes == INVALID_FILE_ATTRIBUTES) {
        Refuse(choice, dialog, ToU16(resolved), u"The file does not exist.");
        return true;
    }
    lstrcpynW(choice.path, resolved, kPathUnits);
    const LRESULT row = SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0);
    choice.filterIndex = row >= 0 ? static_cast<DWORD>(row) + 1 : 0;
    choice.chosen = true;
    // The dialog ends as on Cancel, which leaves its own buffers alone.
    DefSubclassProc(dialog, WM_COMMAND, IDCANCEL, 0);
    return true;
}

LRESULT CALLBACK LongNamesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                               DWORD_PTR data) {
    auto& choice = *reinterpret_cast<LongNameChoice*>(data);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED &&
        TakeLongName(dialog, choice))
        return 0;
    if (message == WM_NCDESTROY) RemoveWindowSubclass(dialog, LongNamesProc, id);
    return DefSubclassProc(dialog, message, wParam, lParam);
}

} // namespace

bool SplitLongStartPath(WCHAR (&path)[kPathUnits], WCHAR (&folder)[kPathUnits]) {
    if (lstrlenW(path) < MAX_PATH) return false;
    const std::u16string whole = ToU16(path);
    const size_t slash = whole.find_last_of(u"\\/");
    if (slash == std::u16string::npos || slash == 0) return false;
    CopyToWide(whole.substr(0, slash), folder);
    CopyToWide(whole.substr(slash + 1), path);
    return true;
}

void TakeLongNames(HWND dialog, LongNameChoice& choice) {
    SetWindowSubclass(dialog, LongNamesProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&choice));
}

UINT_PTR CALLBACK LongNamesHookProc(HWND panel, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return 0;
    const auto* record = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    TakeLongNames(GetParent(panel), *reinterpret_cast<LongNameChoice*>(record->lCustData));
    // FALSE: the focus stays where the dialog puts it.
    return FALSE;
}
