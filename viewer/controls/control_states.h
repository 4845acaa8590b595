// What the custom controls that light up under the mouse, show the focus
// and follow a press of the left button (the owner-drawn buttons, the point
// handle) do alike: their paint between BeginPaint and EndPaint, and those
// states, kept as bits of the control's state block. Each change of a state
// repaints the control without erasing.
#pragma once

#include <windows.h>

#include <cstdint>

// A WM_PAINT: paint(dc, erase) between BeginPaint and EndPaint, erase true
// when the background is to be erased.
template <class Paint>
void PaintWith(HWND window, Paint paint) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    paint(dc, ps.fErase != FALSE);
    EndPaint(window, &ps);
}

// Sets or clears `which`; repaints when a bit changed.
void SetStateBits(uint32_t& bits, HWND window, uint32_t which, bool on);
// A move over the control: sets `hot` and asks for WM_MOUSELEAVE when it
// was not set; true then.
bool LightUp(uint32_t& bits, HWND window, uint32_t hot);
// A left press: the focus to the control, `pressed` (its captured bit with
// any others) set, the mouse captured.
void PressLeft(uint32_t& bits, HWND window, uint32_t pressed);
// A left release: false when `captured` is not set; else clears it and
// releases the mouse.
bool ReleaseLeft(uint32_t& bits, uint32_t captured);
// WM_MOUSELEAVE (clears `hot`), WM_SETFOCUS and WM_KILLFOCUS (set and clear
// `focused`); false for any other message.
bool HoverFocusMessage(uint32_t& bits, HWND window, UINT message, uint32_t hot, uint32_t focused);
