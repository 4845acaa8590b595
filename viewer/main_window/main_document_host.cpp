// What the dialogs and windows below the main window ask it about their
// owner, answered from the main window's state.
#include "viewer/main_window/main_window.h"
#include "viewer/main_window/main_window_state.h"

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

bool MainDocumentHost::InFullScreen() const {
    return state_.fullScreen;
}

void MainDocumentHost::AcceptFileDrops(bool on) {
    DragAcceptFiles(state_.window, on ? TRUE : FALSE);
    if (on) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

