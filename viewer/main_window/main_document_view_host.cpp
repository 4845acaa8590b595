// The main window's texts following the dialogs below it.
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/shown_image_view.h"

void MainDocumentViewHost::InfoTextsChanged() {
    state_.NotifyInfoChanged();
}

void MainDocumentViewHost::ResolutionChanged() {
    RefreshImageTexts(state_);
}
