// What the dialogs and windows below the main window ask of it about its
// document, carried out on the main window.
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/main_window.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/open_image.h"
#include "viewer/main_window/view.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/windows/info_window.h"

HWND MainDocumentHost::OwnerWindow() const {
    return state_.window;
}

HWND MainDocumentHost::ToolOwnerWindow() const {
    return state_.toolDialogWindow ? state_.toolDialogWindow : state_.window;
}

HINSTANCE MainDocumentHost::Instance() const {
    return state_.instance;
}

bool MainDocumentHost::ShowsMessages() const {
    return !state_.slideshow;
}

void MainDocumentHost::InfoTextsChanged() {
    UpdateInfoTexts(state_.infoWindow);
}

void MainDocumentHost::ResolutionChanged() {
    RefreshImageTexts(state_);
}

void MainDocumentHost::CheckMenuItem(UINT id, bool on) {
    CheckMainMenuItem(state_, id, on);
}

bool MainDocumentHost::InFullScreen() const {
    return state_.fullScreen;
}

void MainDocumentHost::MouseImagePoint(int* x, int* y) const {
    ViewToImagePoint(state_, x, y);
}

void MainDocumentHost::BrowseByWheel(WPARAM wParam) {
    OnMouseWheel(state_, wParam, true);
}

void MainDocumentHost::AcceptFileDrops(bool on) {
    DragAcceptFiles(state_.window, on ? TRUE : FALSE);
    if (on) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void MainDocumentHost::FolderListReleased() {
    AddFilesSavedMeanwhile(state_.folderBrowser);
}
