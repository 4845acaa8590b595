// The tool dialog's requests carried out on the main window.
#include "viewer/dialogs/named_action_dialog.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/shown_image_view.h"

Document& MainToolDialogHost::EditedDocument() {
    return state_;
}

HWND MainToolDialogHost::MainWindow() const {
    return state_.window;
}

HWND MainToolDialogHost::ToolDialogWindow() const {
    return state_.toolDialogWindow;
}

void MainToolDialogHost::SetToolDialogWindow(HWND dialog) {
    state_.toolDialogWindow = dialog;
}

// A tool dialog's result may have another pixel mode (alpha added to an
// indexed image).
void MainToolDialogHost::RefreshImageView(bool relayout) {
    ::RefreshImageView(state_, relayout);
    UpdateModeMenu(state_);
}

bool MainToolDialogHost::OpenNamedAction(HWND owner, int32_t type, Action* chosen) {
    return ::OpenNamedAction(state_, owner, type, chosen);
}

bool MainToolDialogHost::SaveNamedAction(HWND owner, const Action& action) {
    return ::SaveNamedAction(state_, owner, action);
}
