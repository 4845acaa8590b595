// The main window's texts and folder list following the dialogs and windows
// below it.
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/shown_image_view.h"
#include "viewer/windows/folder_browser.h"

void MainDocumentViewHost::InfoTextsChanged() {
    state_.NotifyInfoChanged();
}

void MainDocumentViewHost::ResolutionChanged() {
    RefreshImageTexts(state_);
}

void MainDocumentViewHost::FolderListReleased(const WCHAR* written) {
    if (written)
        AddSavedFileToList(state_.folderBrowser, written);
    else
        AddFilesSavedMeanwhile(state_.folderBrowser);
}
