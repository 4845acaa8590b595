/*
 * Shows a modal dialog that lists the named actions of one type, stored in the actions.adb
 * database in the settings folder, so the user can pick one to open or type a name to save one
 * under. OpenNamedAction and SaveNamedAction each fill a NamedActionDialog on their own stack and
 * pass it to Run. Run refuses to start while g_running points at another dialog. The dialog
 * procedure routes messages to OnInitDialog, Paint and OnCommand. FillList keeps the list box rows
 * and box.listed in step, so a list selection indexes the copied action that Paint describes and
 * that OpenNamedAction hands back. Deleting writes the database at once; saving loads it afresh
 * after the dialog, puts the action under the typed name and writes it.
 */
#include "viewer/dialogs/named_action_dialog.h"

#include <algorithm>
#include <string>

#include "viewer/actions/action_blocks.h"
#include "viewer/actions/action_file.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/list_box.h"
#include "viewer/dialogs/action_description_painter.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/dialogs/simple_dialog.h"
#include "viewer/platform/settings_folder.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/window_state.h"
#include "viewer/style/style.h"

namespace {

// Control ids: OnCommand acts on kNameList's notifications, Accept reads kNameEdit and
// ShowSelectedName writes it.
enum NamedActionControl : int {
    kNameList = 1111,
    kNameEdit = 1112,
};

constexpr int kWidth = 348;
constexpr int kHeight = 196;
// The right-hand panel where Paint describes the selected action; RedrawDescription invalidates
// only this rectangle, so a selection change repaints the description and nothing else.
constexpr RECT kDescriptionArea = {178, 10, 348, 123};

// State of one run, reached by the dialog procedure through DialogProcOf; it lives on the caller's
// stack for the whole modal loop.
struct NamedActionDialog {
    SimpleDialog dialog;
    Document* state = nullptr;
    HWND nameList = nullptr;
    int32_t actionType = 0; // 0: every type
    ActionList listed;      // copies of the listed actions, in list order
    // The list selection that Accept records when OK is pressed; it stays -1 when the dialog is
    // cancelled.
    int32_t chosen = -1;
    // The edit field's text, taken by Accept; SaveNamedAction saves nothing when it is empty.
    std::u16string name;
    // True in open mode: the list takes the focus, a double click accepts, and OK is disabled
    // while nothing is listed.
    bool opening = false;
};

// The one named-action dialog that runs, null when none.
NamedActionDialog* g_running = nullptr;

// "actions.adb" as ImgLib opens it; empty without a settings folder.
std::u16string DatabasePath() {
    // The 12 spare units hold the 11 units of "actions.adb" plus the terminator, so lstrcatW stays
    // inside the buffer. When the name would not fit, or no settings folder is known, the path is
    // empty and both loading and saving fail.
    WCHAR path[kPathUnits];
    if (!GetSettingsFolder(path) || static_cast<size_t>(lstrlenW(path)) + 12 > kPathUnits)
        return {};
    lstrcatW(path, L"actions.adb");
    return ToLibraryPath(path);
}

bool LoadStore(ActionStore& store) {
    const std::u16string path = DatabasePath();
    // An empty path fails without touching the store, which stays as constructed.
    return !path.empty() && store.LoadFile(path.c_str());
}

// Written only when something changed; a failed write is reported.
bool SaveStore(Document& state, const ActionStore& store) {
    // An unchanged store counts as saved, so a run that changed nothing writes no file.
    if (!store.NeedsSaving()) return true;
    const std::u16string path = DatabasePath();
    if (!path.empty() && store.SaveFile(path.c_str())) return true;
    ShowMessageBox(state, BOX_ERROR, L"Cannot write the named actions (actions.adb)");
    return false;
}

int32_t Selection(const NamedActionDialog& box) {
    // LB_GETCURSEL gives LB_ERR (-1) with nothing selected; callers test for a negative index.
    return static_cast<int32_t>(SendMessageW(box.nameList, LB_GETCURSEL, 0, 0));
}

void RedrawDescription(const NamedActionDialog& box) {
    InvalidateRect(box.dialog.window, &kDescriptionArea, TRUE);
}

// The selected entry's name into the edit field (empty without one).
void ShowSelectedName(NamedActionDialog& box) {
    WCHAR name[kStoreNameUnits] = {};
    const int32_t selection = Selection(box);
    const LRESULT length = selection >= 0 ? SendMessageW(box.nameList, LB_GETTEXTLEN, selection, 0)
                                          : LB_ERR;
    // The row's text is copied only when it fits the buffer with its terminator. Otherwise, or
    // with no selection, the zeroed buffer clears the edit field.
    if (length >= 0 && length < static_cast<LRESULT>(kStoreNameUnits))
        SendMessageW(box.nameList, LB_GETTEXT, selection, reinterpret_cast<LPARAM>(name));
    SetDlgItemTextW(box.dialog.window, kNameEdit, name);
    RedrawDescription(box);
}

void FillList(NamedActionDialog& box) {
    ActionStore store;
    LoadStore(store);
    const int count = store.Count(box.actionType);
    for (int n = 0; n < count; ++n) {
        Action action;
        std::u16string name;
        // An entry that cannot be read is skipped in both the copies and the list box, and a
        // failed copy stops before its name is added. List row n and box.listed item n therefore
        // describe the same action.
        if (!store.Get(box.actionType, static_cast<uint32_t>(n), &action, &name)) continue;
        if (!box.listed.AppendCopy(action)) break;
        WCHAR wide[kStoreNameUnits];
        CopyToWide(name, wide);
        SendMessageW(box.nameList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    }
}

void CreateControls(NamedActionDialog& box, HWND window) {
    box.nameList = CreateListBox(window, kNameList, 11, 156, 112, true, false);
    CreateLineEdit(window, kNameEdit, 11, 134, 156, box.opening);
    // Typing stops at kStoreNameUnits - 1 units, leaving room for the terminator in the buffers
    // that Accept and ShowSelectedName use.
    SendDlgItemMessageW(window, kNameEdit, EM_LIMITTEXT, kStoreNameUnits - 1, 0);
    // Must come after the list box exists, since FillList adds its strings to box.nameList.
    FillList(box);
}

void OnInitDialog(NamedActionDialog& box, HWND window) {
    BeginSimpleDialog(box.dialog, window);
    CreateControls(box, window);
    EndSimpleDialogSetup(box.dialog);
    // Save mode starts with the caret in the name field and nothing selected.
    if (!box.opening) {
        SetFocus(GetDlgItem(window, kNameEdit));
        return;
    }
    // Open mode with an empty list disables OK, because there is nothing to open.
    if (box.listed.Count() == 0) {
        EnableWindow(GetDlgItem(window, IDOK), FALSE);
        return;
    }
    SetFocus(box.nameList);
    // Otherwise the first entry is selected, and its name and description are shown at once.
    SendMessageW(box.nameList, LB_SETCURSEL, 0, 0);
    ShowSelectedName(box);
}

void Paint(const NamedActionDialog& box, HDC context) {
    // Painted on WM_ERASEBKGND: background, control frames, then the description panel; the pen
    // returned here is restored at the end.
    const HGDIOBJ pen = PaintSimpleDialogBackground(box.dialog, context, true);
    FrameControl(box.nameList, context, 11);
    FrameControl(GetDlgItem(box.dialog.window, kNameEdit), context, 134);
    FillRect(context, &kDescriptionArea, g_styleBrushes.Face);
    const int32_t selection = Selection(box);
    // The bound check keeps a list row that has no copied action from indexing past box.listed.
    if (selection >= 0 && static_cast<uint32_t>(selection) < box.listed.Count())
        DescribeActionOn(context, 178, 10, box.listed.items[static_cast<size_t>(selection)], true);
    RestoreSimpleDialogPen(context, pen);
}

// After a confirmation, removes the selected entry from the database at once.
void DeleteSelected(NamedActionDialog& box) {
    const int32_t selection = Selection(box);
    if (selection < 0) return;
    // Only the answer 1 goes on; any other answer leaves the database and the list untouched.
    if (AskConfirmation(*box.state, L"Delete selected action permanently?", true) != 1) return;
    ActionStore store;
    // The store is reloaded from the file, so Remove uses the same entry order the list was filled
    // from.
    LoadStore(store);
    if (store.Remove(box.actionType, static_cast<uint32_t>(selection))) {
        SendMessageW(box.nameList, LB_DELETESTRING, selection, 0);
        box.listed.Remove(static_cast<uint32_t>(selection));
        const int32_t count = static_cast<int32_t>(box.listed.Count());
        // The selection stays on the same row, or moves to the new last row when the last one
        // went. For example, deleting row 4 of 5 leaves 4 rows and selects row 3.
        if (count > 0) SendMessageW(box.nameList, LB_SETCURSEL, std::min(selection, count - 1), 0);
        ShowSelectedName(box);
        // With the list now empty, OK is disabled and the focus moves to Cancel.
        if (count == 0) {
            EnableWindow(GetDlgItem(box.dialog.window, IDOK), FALSE);
            SetFocus(GetDlgItem(box.dialog.window, IDCANCEL));
        }
    }
    // Runs whether or not Remove succeeded; SaveStore writes nothing for an unchanged store.
    SaveStore(*box.state, store);
}

void Accept(NamedActionDialog& box) {
    // Read before CloseSimpleDialog, while the controls still exist.
    box.chosen = Selection(box);
    WCHAR name[kStoreNameUnits] = {};
    GetDlgItemTextW(box.dialog.window, kNameEdit, name, kStoreNameUnits);
    box.name = ToU16(name);
    CloseSimpleDialog(box.dialog, IDOK);
}

INT_PTR OnCommand(NamedActionDialog& box, int id, int code) {
    switch (id) {
        case IDOK:
            Accept(box);
            return TRUE;
        case IDCANCEL:
            CloseSimpleDialog(box.dialog, IDCANCEL);
            return TRUE;
        case kNameList:
            if (code == LBN_SELCHANGE) ShowSelectedName(box);
            // A double click accepts only in open mode, and only on a selected row.
            if (code == LBN_DBLCLK && box.opening && Selection(box) >= 0) Accept(box);
            // ListBoxDelete is the list box's own notification; DeleteSelected asks for
            // confirmation before removing anything.
            if (code == ListBoxDelete) DeleteSelected(box);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR NamedActionMessage(NamedActionDialog& box, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(box, window);
            return FALSE; // the focus is set already
        case WM_ERASEBKGND:
            Paint(box, reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_MEASUREITEM:
            return OnMeasureItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        case WM_DRAWITEM:
            return OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        case WM_VKEYTOITEM:
            // -1 tells the dialog manager to let the list box handle the key itself.
            return -1; // the list box's own handling of the key
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<INT_PTR>(
                OnControlColor(reinterpret_cast<HDC>(wParam), message != WM_CTLCOLORSTATIC));
        case WM_COMMAND:
            return OnCommand(box, LOWORD(wParam), HIWORD(wParam));
        default:
            return FALSE;
    }
}

// Runs the dialog; IDOK or IDCANCEL, 0 when another one runs already.
INT_PTR Run(NamedActionDialog& box, HWND owner, const WCHAR* refusal) {
    // Only one named-action dialog runs at a time. A second call shows the refusal text and
    // returns 0, which both callers treat as not accepted.
    if (g_running) {
        ShowInformation(*box.state, refusal);
        return 0;
    }
    // g_running is set for the length of the modal loop and cleared on return, whatever the
    // result.
    g_running = &box;
    SetupSimpleDialog(box.dialog, box.opening ? L"Open action" : L"Save action", kWidth, kHeight,
                      2, true, box.state->host->OwnerWindow());
    const INT_PTR result = ShowSimpleDialogModal(
        box.dialog, owner, DialogProcOf<NamedActionDialog, NamedActionMessage>, &box);
    g_running = nullptr;
    return result;
}

} // namespace

bool OpenNamedAction(Document& state, HWND owner, int32_t type, Action* chosen) {
    NamedActionDialog box;
    box.state = &state;
    box.actionType = type;
    box.opening = true;
    if (Run(box, owner,
            L"Cannot open actions while another open/save action dialog is running.") != IDOK)
        return false;
    // box.chosen indexes box.listed in list order; a null result from At opens nothing.
    const Action* action = box.chosen >= 0 ? box.listed.At(static_cast<uint32_t>(box.chosen)) : nullptr;
    if (!action) return false;
    // The copied action's block is checked before it is handed out; an invalid one is reported and
    // not returned.
    if (!BlockIsValid(action->type, action->block)) {
        ShowMessageBox(state, BOX_ERROR, L"Invalid action");
        return false;
    }
    *chosen = *action;
    return true;
}

bool SaveNamedAction(Document& state, HWND owner, const Action& action) {
    NamedActionDialog box;
    box.state = &state;
    // The list shows only stored actions of the same type as the one being saved.
    box.actionType = action.type;
    box.opening = false;
    if (Run(box, owner,
            L"Cannot save actions while another open/save action dialog is running.") != IDOK ||
        box.name.empty())
        return false;
    ActionStore store;
    // The store is reloaded after the dialog closes, and Put adds the action under the typed name.
    // The result is true only when both Put and the write succeed.
    LoadStore(store);
    return store.Put(action, box.name) && SaveStore(state, store);
}
