// The main window as the host of its document and of folder browsing: what
// the dialogs and windows below it ask of the main window (document_host.h,
// folder_browser_host.h).
#include "viewer/main_window/busy_guard.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/main_window.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/open_image.h"
#include "viewer/main_window/view.h"
#include "viewer/windows/info_window.h"

// Dialogs and windows below the main window put their questions and requests to MainWindowState
// through these members: which window owns them, whether boxes may show, menu checks, the mouse
// point on the image, wheel browsing, file drops and replacing the picture. Each member forwards
// to a main-window helper on this same state, so callers always see the live window, view, Info
// window and folder browser. MayReplaceImage runs the same open guard as paths from outside.
HWND MainWindowState::OwnerWindow() const {
    return window;
}

HWND MainWindowState::ToolOwnerWindow() const {
    // While a tool dialog is open it becomes the owner in place of the main window.
    return toolDialogWindow ? toolDialogWindow : window;
}

HINSTANCE MainWindowState::Instance() const {
    return instance;
}

bool MainWindowState::ShowsMessages() const {
    // During a slideshow no message boxes are shown.
    return !slideshow;
}

void MainWindowState::InfoTextsChanged() {
    UpdateInfoTexts(infoWindow);
}

void MainWindowState::ResolutionChanged() {
    RefreshImageTexts(*this);
}

void MainWindowState::CheckMenuItem(UINT id, bool on) {
    CheckMainMenuItem(*this, id, on);
}

bool MainWindowState::InFullScreen() const {
    return fullScreen;
}

void MainWindowState::MouseImagePoint(int* x, int* y) const {
    ViewToImagePoint(*this, x, y);
}

void MainWindowState::BrowseByWheel(WPARAM wParam) {
    OnMouseWheel(*this, wParam, true);
}

void MainWindowState::AcceptFileDrops(bool on) {
    DragAcceptFiles(window, on ? TRUE : FALSE);
    // Turning drops back on also resets the cursor to the arrow.
    if (on) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void MainWindowState::FolderListReleased() {
    AddFilesSavedMeanwhile(folderBrowser);
}

bool MainWindowState::MayReplaceImage(bool user) {
    // The guard is told whether the user or the program asked. False means the current picture
    // stays.
    return BeginImageChange(*this, ImageChange::Open,
                            user ? ChangeAsker::User : ChangeAsker::Program);
}

void MainWindowState::OpenListedFile(const WCHAR* path) {
    OpenImageFile(*this, path, 0);
}

void MainWindowState::DropImage() {
    ClearImage(*this);
}
