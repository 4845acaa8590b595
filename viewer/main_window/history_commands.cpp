/*
 * Runs undo, redo, history jumps, favourite actions and action lists on the current image, and
 * takes actions posted to the main window into the history. Undo, redo and jumps go through
 * Replay: a plan decides whether the undo snapshot is reloaded, then CarryOutReplay applies
 * recorded actions through ApplyToCurrentImage, which hands the viewer's mode change and text
 * writing to the library through ViewerActionHost. Each command first passes BeginImageChange,
 * calls NotifyHistoryChanged after touching the history, and shows and then clears the library's
 * messages at its end.
 */
#include "viewer/main_window/history_commands.h"

#include <new>
#include <string>

#include "imglib/memory_budget.h"

#include "viewer/actions/action_apply.h"
#include "viewer/actions/action_file.h"
#include "viewer/actions/replay_plan.h"
#include "viewer/main_window/busy_guard.h"
#include "viewer/main_window/image_commands.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/shown_image_view.h"
#include "viewer/platform/settings_folder.h"
#include "viewer/platform/unix_path.h"

namespace {

// What the viewer provides to actions.
class ViewerActionHost : public ActionHost {
public:
    explicit ViewerActionHost(MainWindowState& state) : state_(state) {}
    // interactive is false: nothing is asked or recorded, and ChangeImageMode puts back the alpha
    // mode it found.
    bool ChangeMode(const ModeBlock& block) override {
        return ChangeImageMode(state_, static_cast<uint32_t>(block.command), block.dither,
                               block.alphaMode, false);
    }
    bool WriteText(const WriteTextBlock& block, const char16_t* text) override {
        return ApplyWriteText(block, text, state_.handle, &state_.image);
    }
    // Recorded paths are the viewer's DOS paths.
    std::u16string LibraryPath(const std::u16string& recorded) override {
        // char16_t and WCHAR are both 16-bit units on Windows, so the recorded text is read as a
        // DOS path in place.
        return ToLibraryPath(reinterpret_cast<const WCHAR*>(recorded.c_str()));
    }

private:
    MainWindowState& state_;
};

// The messages gathered during a command appear in one box and are then cleared, so the next
// command starts with none.
void ShowAndClearLibraryMessages(MainWindowState& state) {
    ShowLibraryMessages(state, nullptr);
    ClearLibraryMessages();
}

// The snapshot is loaded beside the current image: its size (the file holds
// the rows as they are) asks the memory budget first.
bool SnapshotFitsBudget(MainWindowState& state, const WCHAR* path) {
    // If the attributes cannot be read, the check passes and the load itself reports the problem;
    // a refusal by the budget is reported here and stops the replay.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return true; // fails on load
    const uint64_t bytes = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    if (ILCheckImageBudget(state.handle, bytes) == IL_OK) return true;
    ReportOperationFailure(state);
    return false;
}

// The order matters: a plan that does not run does nothing, a snapshot reload is impossible while
// undo is unavailable, and the discard question is asked only for snapshot reloads and only after
// the change guard passed.
void Replay(MainWindowState& state, const ReplayPlan& plan) {
    if (!plan.run) return;
    if (plan.reloadSnapshot && state.undoUnavailable) return;
    if (!BeginImageChange(state, ImageChange::Apply, ChangeAsker::User)) return;
    if (plan.reloadSnapshot && !ConfirmDiscardChanges(state, DiscardFor::Replay)) return;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    std::u16string snapshot;
    WCHAR path[kPathUnits];
    if (plan.reloadSnapshot && GetUndoSnapshotPath(state.undoSnapshotName, path)) {
        if (!SnapshotFitsBudget(state, path)) {
            // The wait cursor was already set, so this early return must restore the arrow.
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return;
        }
        snapshot = ToLibraryPath(path);
    }
    // When no snapshot path is obtained, the string stays empty and nullptr is passed instead.
    const bool done = CarryOutReplay(
        plan, state.history, &state.image, snapshot.empty() ? nullptr : snapshot.c_str(),
        [&state](const Action& action) { return ApplyToCurrentImage(state, action); });
    if (done) {
        // The reloaded snapshot drops the changes that were never recorded, and its mode may
        // differ, so the mode menu is updated.
        if (plan.reloadSnapshot) {
            state.DropUnrecordedSinceSnapshot();
            UpdateModeMenu(state);
        }
        RefreshImageView(state, true);
    }
    // Runs even when the replay failed, since CarryOutReplay may have changed the history or the
    // image part of the way.
    state.NotifyHistoryChanged();
    ShowAndClearLibraryMessages(state);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace

// The heap copy belongs to the message once posted and OnHistoryEntry deletes it; if posting fails
// it is deleted here and false returned, as on allocation failure.
bool PostHistoryEntry(HWND mainWindow, const Action& action) {
    auto* copy = new (std::nothrow) Action(action);
    if (!copy) return false;
    if (PostMessageW(mainWindow, kMsgHistoryEntry, 0, reinterpret_cast<LPARAM>(copy))) return true;
    delete copy;
    return false;
}

void OnHistoryEntry(MainWindowState& state, Action* action) {
    // The history keeps a copy of its own, so the posted action is deleted whether the append
    // worked or not.
    if (!state.history.AppendCopy(*action)) ShowOutOfMemory(state);
    delete action;
    state.NotifyHistoryChanged();
}

bool ApplyToCurrentImage(MainWindowState& state, const Action& action) {
    ViewerActionHost host(state);
    return ApplyAction(action, state.handle, &state.image, host);
}

void UndoAction(MainWindowState& state) {
    Replay(state, PlanUndo(state.history, state.unrecordedStep));
}

void RedoAction(MainWindowState& state) {
    Replay(state, PlanRedo(state.history));
}

void JumpInHistory(MainWindowState& state, uint32_t target) {
    Replay(state, PlanJump(state.history, target));
}

// Only an action that applied is recorded; if recording runs out of memory, the image keeps the
// change and the user is told.
void ApplyFavoriteAction(MainWindowState& state, const Action& action) {
    if (!BeginImageChange(state, ImageChange::Apply, ChangeAsker::User)) return;
    if (!BlockIsValid(action.type, action.block)) {
        ShowError(state, L"Invalid action");
        return;
    }
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    if (ApplyToCurrentImage(state, action)) {
        RefreshImageView(state, true);
        if (!state.history.AppendCopy(action)) ShowOutOfMemory(state);
        state.NotifyHistoryChanged();
    }
    ShowAndClearLibraryMessages(state);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void ApplyActionList(MainWindowState& state, const ActionList& list, bool refresh) {
    if (!BeginImageChange(state, ImageChange::Apply, ChangeAsker::User)) return;
    if (refresh) SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // Settings no dialog gives are refused, once for the whole list.
    bool refused = false;
    // Each valid action is appended before it is applied and the last entry removed when it fails,
    // so the history holds only applied actions; a failed append stops the rest of the list.
    for (const Action& action : list.items) {
        if (!BlockIsValid(action.type, action.block)) {
            refused = true;
            continue;
        }
        if (!state.history.AppendCopy(action)) {
            ShowOutOfMemory(state);
            break;
        }
        if (!ApplyToCurrentImage(state, action)) state.history.Remove(state.history.Count() - 1);
        state.NotifyHistoryChanged();
    }
    // With refresh false, neither cursor nor view is touched.
    if (refresh) {
        RefreshImageView(state, true);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    ShowAndClearLibraryMessages(state);
    if (refused) ShowError(state, L"Invalid action");
}

void ApplyActionListFile(MainWindowState& state, const char16_t* libraryPath) {
    ActionList list;
    // A file that cannot be loaded applies nothing.
    if (!LoadActionListFile(libraryPath, &list)) {
        ShowError(state, L"Invalid action list");
        return;
    }
    ApplyActionList(state, list, true);
}

// Applies the favourite actions to a newly opened image without cursor or view refresh; an empty
// list does nothing. The leading :: picks the free function over a member of the same name.
void MainWindowState::ApplyFavoritesToNewImage() {
    // A copy: a box shown meanwhile could let the list change.
    const ActionList list = favorites;
    if (list.Count() > 0) ::ApplyActionList(*this, list, false);
}
