#include "viewer/platform/owned_windows_watch.h"

#include <vector>

namespace {

constexpr UINT kLookEveryMs = 100;
constexpr DWORD kWatchAtMostMs = 5000;

// The owner's visible owned windows, topmost first, and whether any of them
// lies below it in Wine's order.
struct OwnedWindows {
    HWND owner;
    bool ownerSeen = false;
    bool anyBelow = false;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM data) {
    auto& owned = *reinterpret_cast<OwnedWindows*>(data);
    if (window == owned.owner) {
        owned.ownerSeen = true;
    } else if (GetWindow(window, GW_OWNER) == owned.owner && IsWindowVisible(window) &&
               !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        owned.windows.push_back(window);
        owned.anyBelow = owned.anyBelow || owned.ownerSeen;
    }
    return TRUE;
}

// Adds a visible popup menu to the list in data.
BOOL CALLBACK CollectMenu(HWND window, LPARAM data) {
    WCHAR name[8] = {};
    if (IsWindowVisible(window) && GetClassNameW(window, name, 8) && !lstrcmpW(name, L"#32768"))
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

// Lifted the lowest first, so that their order stays. Wine raises a window
// on the X server only when no visible window lies above it in its order:
// an insertion just above the owner (which Wine makes itself when the owner
// is activated), or a lift to the top under a topmost window that is shown
// (the status tip "Saving..."), changes Wine's order but leaves the window
// below the owner on the screen. So each goes to the topmost band first,
// where nothing lies above it, and then back to the top of the ordinary
// windows.
//
// That way back is refused while the owner is the first ordinary window,
// as it is whenever they lie below it: Wine then puts an owned window just
// above its owner, still inside the topmost band, and a window left there
// is never lifted again (nor kept below other programs' windows) while the
// owner comes up over it on the screen. A hidden window of no owner put
// between the band and the owner for the time of the lift lets them out.
bool Lift(HWND owner, bool belowOnly) {
    // Lifted windows come above every other program's too: not while
    // another program is in front.
    DWORD front = GetCurrentProcessId();
    if (const HWND foreground = GetForegroundWindow())
        GetWindowThreadProcessId(foreground, &front);
    if (front != GetCurrentProcessId()) return false;
    OwnedWindows owned{owner, false, false, {}};
    EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&owned));
    // All of them go up when one must: Wine may bring the owner up over
    // some of them only (seen: those that share none of its area), and
    // lifting just those would put them over the rest.
    if (owned.windows.empty() || (belowOnly && !owned.anyBelow)) return false;
    constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    const HWND spacer = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"Static", nullptr,
                                        WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (spacer) SetWindowPos(spacer, HWND_TOP, 0, 0, 0, 0, kOrderOnly);
    for (auto it = owned.windows.rbegin(); it != owned.windows.rend(); ++it) {
        SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0, kOrderOnly);
        SetWindowPos(*it, HWND_NOTOPMOST, 0, 0, 0, 0, kOrderOnly);
    }
    if (spacer) DestroyWindow(spacer);
    // A window lifted through the topmost band comes above an open menu on
    // the screen too (the context menu came up under Info): the menus go
    // back on top, the lowest first. Each leaves the topmost band for a
    // moment, since a menu first in Wine's order already is not raised on
    // the X server again.
    std::vector<HWND> menus;
    EnumThreadWindows(GetCurrentThreadId(), CollectMenu, reinterpret_cast<LPARAM>(&menus));
    for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
        SetWindowPos(*it, HWND_NOTOPMOST, 0, 0, 0, 0, kOrderOnly);
        SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0, kOrderOnly);
    }
    return true;
}

} // namespace

bool KeepOwnedWindowsAbove(HWND owner) {
    return Lift(owner, true);
}

void RaiseOwnedWindows(HWND owner) {
    Lift(owner, false);
}

void OwnedWindowsWatch::Start(HWND owner) {
    if (running_) Stop(owner);
    started_ = GetTickCount();
    running_ = SetTimer(owner, timer_, kLookEveryMs, nullptr) != 0;
    if (running_) OutputDebugStringA("Vx: owned windows watch started\n");
}

bool OwnedWindowsWatch::OnTimer(HWND owner, UINT_PTR timer) {
    if (timer != timer_) return false;
    if (KeepOwnedWindowsAbove(owner) || GetTickCount() - started_ >= kWatchAtMostMs) Stop(owner);
    return true;
}

void OwnedWindowsWatch::Stop(HWND owner) {
    KillTimer(owner, timer_);
    running_ = false;
    // Whatever Wine did meanwhile on the screen alone.
    RaiseOwnedWindows(owner);
    OutputDebugStringA("Vx: owned windows watch ended\n");
}
