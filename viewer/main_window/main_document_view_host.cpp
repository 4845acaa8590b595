// The main window's texts, menu checks, folder list and mouse following the
// dialogs and windows below it.
#include "resources/commands.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/open_image.h"
#include "viewer/main_window/view.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/windows/info_window.h"

void MainDocumentViewHost::InfoTextsChanged() {
    UpdateInfoTexts(state_.infoWindow);
}

void MainDocumentViewHost::ResolutionChanged() {
    RefreshImageTexts(state_);
}

void MainDocumentViewHost::CheckMenuItem(UINT id, bool on) {
    CheckMainMenuItem(state_, id, on);
}

void MainDocumentViewHost::MouseImagePoint(int* x, int* y) const {
    ViewToImagePoint(state_, x, y);
}

// A turn towards the user pages on, one away from the user back.
void MainDocumentViewHost::BrowseByWheel(WPARAM wParam) {
    const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (delta == 0) return;
    PostMessageW(state_.window, WM_COMMAND, delta < 0 ? CMD_NEXT_IMAGE : CMD_PREVIOUS_IMAGE, 0);
}

void MainDocumentViewHost::FolderListReleased(const WCHAR* written) {
    if (written)
        AddSavedFileToList(state_.folderBrowser, written);
    else
        AddFilesSavedMeanwhile(state_.folderBrowser);
}
