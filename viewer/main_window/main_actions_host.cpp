// The Actions window's requests carried out on the main window's document.
#include "viewer/actions/action_kinds.h"
#include "viewer/main_window/busy_guard.h"
#include "viewer/main_window/history_commands.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/tool_dialogs/tool_dialog_commands.h"

void MainActionsHost::ApplyActionList(const ActionList& list) {
    ::ApplyActionList(state_, list, true);
}

void MainActionsHost::ApplyFavorite(const Action& action) {
    ApplyFavoriteAction(state_, action);
}

void MainActionsHost::GoToHistoryEntry(uint32_t target) {
    JumpInHistory(state_, target);
}

// The tool dialogs that take a stored action open here by the dialog
// command of the action's kind, after the busy guard; the other kinds open
// nothing.
void MainActionsHost::OpenDialogForAction(const Action& action) {
    if (!state_.image.data || !BeginImageChange(state_, ImageChange::Apply, ChangeAsker::User))
        return;
    const ActionKind* kind = FindActionKind(action.type);
    if (kind && kind->dialogCommand)
        ShowToolDialogByCommand(state_.toolDialogHost, kind->dialogCommand, &action);
}
