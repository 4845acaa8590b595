// The main window's menu checks, wheel browsing and mouse point for the
// windows beside it.
#include "resources/commands.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/view.h"

void MainToolWindowHost::CheckMenuItem(UINT id, bool on) {
    CheckMainMenuItem(state_, id, on);
}

void MainToolWindowHost::MouseImagePoint(int* x, int* y) const {
    ViewToImagePoint(state_, x, y);
}

// A turn towards the user pages on, one away from the user back.
void MainToolWindowHost::BrowseByWheel(WPARAM wParam) {
    const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (delta == 0) return;
    PostMessageW(state_.window, WM_COMMAND, delta < 0 ? CMD_NEXT_IMAGE : CMD_PREVIOUS_IMAGE, 0);
}
