/*
 * Keeps a control's hover, focus and press states as bits in a word the caller owns. Each helper
 * sets or clears its bits, and a repaint follows without erasing.
 */
#include "viewer/controls/control_states.h"

#include "viewer/controls/control_base.h"

void SetStateBits(uint32_t& bits, HWND window, uint32_t which, bool on) {
    const uint32_t before = bits;
    bits = on ? bits | which : bits & ~which;
    // Repaints only when some bit really changed, so an already-set bit costs nothing.
    if (bits != before) InvalidateRect(window, nullptr, FALSE);
}

bool LightUp(uint32_t& bits, HWND window, uint32_t hot) {
    if (bits & hot) return false;
    SetStateBits(bits, window, hot, true);
    // Leave tracking is requested only on the move that lights the control, not on every move.
    TrackMouseLeave(window);
    return true;
}

void PressLeft(uint32_t& bits, HWND window, uint32_t pressed) {
    SetFocus(window);
    // Always repaints, even when the bits were already set.
    bits |= pressed;
    SetCapture(window);
    InvalidateRect(window, nullptr, FALSE);
}

bool ReleaseLeft(uint32_t& bits, uint32_t captured) {
    // A release with no captured press, such as one begun outside, leaves the capture alone.
    if (!(bits & captured)) return false;
    bits &= ~captured;
    ReleaseCapture();
    return true;
}

bool HoverFocusMessage(uint32_t& bits, HWND window, UINT message, uint32_t hot, uint32_t focused) {
    switch (message) {
        case WM_MOUSELEAVE:
            SetStateBits(bits, window, hot, false);
            return true;
        case WM_SETFOCUS:
            SetStateBits(bits, window, focused, true);
            return true;
        case WM_KILLFOCUS:
            SetStateBits(bits, window, focused, false);
            return true;
        default:
            return false;
    }
}
