/*
 * Implements a 7×7 draggable square centred on a point that stays inside a bounds rectangle. The
 * point lives in the state and also decides the window's position, so every move goes through
 * MoveTo. Every WM_MOVE, whether from a drag or from SetPointHandlePosition, reports
 * ControlChanged to the parent under kPointHandleNotifyId, with the handle's own id as the value;
 * presses and releases are reported the same way.
 */
#include "viewer/controls/point_handle.h"

#include <algorithm>
#include <cstdint>

#include "viewer/controls/control_base.h"
#include "viewer/controls/control_states.h"
#include "viewer/platform/window_state.h"

namespace {

enum HandleBit : uint32_t { HANDLE_HOT = 1, HANDLE_FOCUSED = 4, HANDLE_CAPTURED = 8 };

struct PointHandleState {
    int x = 0;
    int y = 0;
    RECT bounds = {};
    uint32_t bits = 0;
    int id = 0;
};

// Centres the window on the point. For example, x 50 places the window's left edge at 47, covering
// 47 to 53.
void MoveTo(PointHandleState& state, HWND window, int x, int y) {
    state.x = x;
    state.y = y;
    MoveWindow(window, x - 3, y - 3, 7, 7, TRUE);
}

void Paint(const PointHandleState& state, HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client,
             static_cast<HBRUSH>(
                 GetStockObject((state.bits & HANDLE_HOT) ? WHITE_BRUSH : LTGRAY_BRUSH)));
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void OnMouseMove(PointHandleState& state, HWND window, int mouseX, int mouseY, WPARAM keys) {
    LightUp(state.bits, window, HANDLE_HOT);
    if (!(keys & MK_LBUTTON) || !(state.bits & HANDLE_CAPTURED)) return;
    // Mouse coordinates are client-relative and the centre pixel is 3, so state.x + mouseX - 3
    // puts the point under the pointer. For example, a point at 100 with the pointer at 5 moves to
    // 102. The clamp includes bounds.right and bounds.bottom.
    const int x = std::clamp<int>(state.x + mouseX - 3, state.bounds.left, state.bounds.right);
    const int y = std::clamp<int>(state.y + mouseY - 3, state.bounds.top, state.bounds.bottom);
    // Moves only when the clamped point changed. This avoids WM_MOVE notifications for no
    // movement.
    if (x != state.x || y != state.y) MoveTo(state, window, x, y);
}


LRESULT PointHandleMessage(PointHandleState& state, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            PaintWith(window, [&](HDC dc, bool) { Paint(state, window, dc); });
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE:
            OnMouseMove(state, window, static_cast<short>(LOWORD(lParam)),
                        static_cast<short>(HIWORD(lParam)), wParam);
            return 0;
        case WM_MOVE:
            NotifyParent(window, kPointHandleNotifyId, ControlChanged, state.id);
            return 0;
        case WM_LBUTTONDOWN:
            PressLeft(state.bits, window, HANDLE_CAPTURED);
            NotifyParent(window, kPointHandleNotifyId, HandlePressed, state.id);
            return 0;
        case WM_LBUTTONUP:
            if (ReleaseLeft(state.bits, HANDLE_CAPTURED))
                NotifyParent(window, kPointHandleNotifyId, HandleReleased, state.id);
            return 0;
        case WM_NCDESTROY:
            DeleteControlState<PointHandleState>(window);
            return 0;
        default:
            if (HoverFocusMessage(state.bits, window, message, HANDLE_HOT, HANDLE_FOCUSED)) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

HWND CreatePointHandle(HWND parent, int id, int x, int y, const RECT& bounds) {
    const PointHandleState initial = {x, y, bounds, 0, id};
    return CreateControl(parent, id, L"", 0, x - 3, y - 3, 7, 7, initial,
                         WindowProcOf<PointHandleState, PointHandleMessage>);
}

void SetPointHandlePosition(HWND handle, int x, int y) {
    if (PointHandleState* state = ControlStateOf<PointHandleState>(handle))
        MoveTo(*state, handle, x, y);
}

POINT GetPointHandlePosition(HWND handle) {
    const PointHandleState* state = ControlStateOf<PointHandleState>(handle);
    // A window without handle state yields (0, 0).
    return state ? POINT{state->x, state->y} : POINT{0, 0};
}
