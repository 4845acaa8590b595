#include "viewer/dialogs/long_file_names.h"

#include <commctrl.h>
#include <dlgs.h>

#include "imglib/io/path.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/logic/open_texts.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;
// More than any path the viewer keeps: a longer text is refused whole.
constexpr int kTypedUnits = 2 * kPathUnits;

PathKind ProbePath(const std::u16string& path) {
    if (path.size() >= kPathUnits) return PathKind::Missing;
    WCHAR wide[kPathUnits];
    CopyToWide(path, wide);
    // The file spelled so: Wine's lookup would take one in other letters.
    const std::u16string unixPath = ToLibraryPath(wide);
    ILPathStat status;
    if (unixPath.empty() || !ILPathStatOf(unixPath.c_str(), &status)) return PathKind::Missing;
    return status.isDirectory ? PathKind::Folder : PathKind::File;
}

// True when the dialog's OK was handled here: a name too long for the
// dialog was taken or refused.
bool TakeLongName(HWND dialog, LongNameChoice& choice) {
    WCHAR typed[kTypedUnits + 1] = {};
    if (GetDlgItemTextW(dialog, cmb13, typed, kTypedUnits + 1) <= 0) return false;
    WCHAR folder[kPathUnits] = {};
    if (SendMessageW(dialog, CDM_GETFOLDERPATH, kPathUnits, reinterpret_cast<LPARAM>(folder)) <= 0)
        folder[0] = 0;
    const LRESULT row = SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0);
    const DWORD filterIndex = row >= 0 ? static_cast<DWORD>(row) + 1 : 0;
    NameForcer force;
    if (choice.force)
        force = [&](const std::u16string& path) { return choice.force(path, filterIndex); };
    const TypedNameAnswer answer =
        JudgeTypedName(ToU16(folder), ToU16(typed), choice.mustExist, force, ProbePath);
    if (answer.answer == NameAnswer::Dialog) return false;
    if (answer.answer == NameAnswer::Refuse) {
        RefuseName(*choice.state, answer, dialog);
        return true;
    }
    CopyToWide(answer.path, choice.path);
    choice.filterIndex = filterIndex;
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

void StartWhereTheDialogCan(OPENFILENAMEW& record, LongNameChoice& choice) {
    choice.startFolder[0] = 0;
    choice.startName.clear();
    const std::u16string path = ToU16(record.lpstrFile);
    if (path.size() < kDialogPathUnits) return;
    const DialogStart start = FileDialogStart(path);
    if (start.name.empty()) {
        // Started with no name, the dialog would leave the user to guess
        // why Enter does nothing.
        const std::u16string text = FormatStartNameTooDeep(path, kDialogPathUnits);
        MessageBoxW(record.hwndOwner, reinterpret_cast<const WCHAR*>(text.c_str()), L"Vx Warning",
                    MB_ICONWARNING);
    }
    CopyToWide(start.folder, choice.startFolder);
    // The dialog takes a bare name as it is, but would go after a name with
    // folders in it: such a name goes into the field once the dialog is up.
    if (start.name.find(u'\\') == std::u16string::npos) {
        CopyToWide(start.name, record.lpstrFile, record.nMaxFile);
    } else {
        choice.startName = start.name;
        record.lpstrFile[0] = 0;
    }
    if (choice.startFolder[0]) record.lpstrInitialDir = choice.startFolder;
}

void ShowStartName(HWND dialog, const LongNameChoice& choice) {
    if (choice.startName.empty()) return;
    WCHAR name[kPathUnits];
    CopyToWide(choice.startName, name);
    SetDlgItemTextW(dialog, cmb13, name);
    // Selected, as the dialog shows a name it was given: typing replaces it.
    const HWND field = GetDlgItem(dialog, cmb13);
    const auto edit = reinterpret_cast<HWND>(SendMessageW(field, CBEM_GETEDITCONTROL, 0, 0));
    SendMessageW(edit ? edit : field, EM_SETSEL, 0, -1);
}

void TakeLongNames(HWND dialog, LongNameChoice& choice) {
    SetWindowSubclass(dialog, LongNamesProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&choice));
}

UINT_PTR CALLBACK LongNamesHookProc(HWND panel, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* record = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        auto* choice = reinterpret_cast<LongNameChoice*>(record->lCustData);
        SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(choice));
        TakeLongNames(GetParent(panel), *choice);
        // FALSE: the focus stays where the dialog puts it.
        return FALSE;
    }
    const auto* choice =
        reinterpret_cast<const LongNameChoice*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
    if (message == WM_NOTIFY && choice &&
        reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE)
        ShowStartName(GetParent(panel), *choice);
    return 0;
}

void RefuseName(Document& state, const TypedNameAnswer& refusal, HWND owner) {
    const std::u16string text = FormatRefusal(refusal);
    ShowMessageBox(state, BOX_ERROR, reinterpret_cast<const WCHAR*>(text.c_str()), owner);
}
