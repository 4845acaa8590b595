#include "viewer/windows/shell_box_place.h"

#include <algorithm>
#include <vector>

#include "viewer/logic/window_placement.h"
#include "viewer/platform/window_utils.h"

namespace {

// The window the boxes are centred on; the user-interface thread only.
HWND g_centreOn = nullptr;
std::vector<HWND> g_centred; // the boxes centred while the guard lives

bool IsDialogBox(HWND window) {
    WCHAR name[8] = {};
    return GetClassNameW(window, name, 8) == 6 && lstrcmpW(name, L"#32770") == 0;
}

LRESULT CALLBACK CentreOnActivate(int code, WPARAM wParam, LPARAM lParam) {
    const auto box = reinterpret_cast<HWND>(wParam);
    // Each box once, when it first comes: one the user moved stays there.
    if (code == HCBT_ACTIVATE && g_centreOn && IsWindow(g_centreOn) && IsDialogBox(box) &&
        std::find(g_centred.begin(), g_centred.end(), box) == g_centred.end()) {
        g_centred.push_back(box);
        RECT owner = {}, rect = {};
        GetWindowRect(g_centreOn, &owner);
        GetWindowRect(box, &rect);
        const ScreenRect placed =
            CentreOn({owner.left, owner.top, owner.right, owner.bottom}, rect.right - rect.left,
                     rect.bottom - rect.top, WorkArea());
        SetWindowPos(box, nullptr, placed.left, placed.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

ShellBoxesCentredOn::ShellBoxesCentredOn(HWND window) : previous_(g_centreOn) {
    g_centreOn = window;
    hook_ = SetWindowsHookExW(WH_CBT, CentreOnActivate, nullptr, GetCurrentThreadId());
}

ShellBoxesCentredOn::~ShellBoxesCentredOn() {
    if (hook_) UnhookWindowsHookEx(hook_);
    g_centreOn = previous_;
    if (!previous_) g_centred.clear();
}
