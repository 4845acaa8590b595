/*
 * Implements a 15-pixel-thick slider, horizontal or vertical, whose value is clamped to the range
 * in SliderGeometry. The geometry also maps a value to the thumb pixel and a pointer position to a
 * value. Left-drag, keys, the middle button (back to the default) and the wheel all go through
 * SetSliderPosition, and NotifySliderChange then repaints and sends ControlChanged with the value.
 * Hovering takes the focus so the wheel works on the slider under the mouse, and leaving hands it
 * back unless the slider was used meanwhile. The exported setters change the value without
 * notifying.
 */
#include "viewer/controls/slider.h"

#include "viewer/controls/control_base.h"
#include "viewer/logic/control_values.h"
#include "viewer/style/style.h"
#include "viewer/platform/window_state.h"

namespace {

enum SliderBit : uint32_t {
    SLIDER_HOT = 4,
    SLIDER_PRESSED = 8,
    SLIDER_FOCUSED = 0x10,
    SLIDER_CAPTURED = 0x20,
};

constexpr int kThickness = 15;

// thumb caches geometry.ThumbOf(value) and must be updated with every value change. CreateSlider
// stores the unclamped initial value in defaultValue; it is clamped when applied. previousFocus
// becomes the slider itself once a click, key or wheel has changed it, which keeps the focus here
// on leave.
struct SliderState {
    int32_t value = 0;
    int32_t defaultValue = 0;
    int32_t thumb = 0;
    int32_t id = 0;
    SliderGeometry geometry = {};
    int32_t grabOffset = 0; // the pointer's offset from the thumb during a drag
    uint32_t bits = 0;
    HWND previousFocus = nullptr; // had the focus before the mouse came
};

// Stores v, clamped: 0 unchanged, 3 the thumb pixel moved, 1 it did not.
int SetSliderPosition(SliderState& state, int64_t v) {
    const int32_t value = ClampToRange(v, state.geometry.minimum, state.geometry.maximum);
    // An unchanged value also leaves the thumb in place, so nothing is notified.
    if (value == state.value) return 0;
    state.value = value;
    const int32_t thumb = state.geometry.ThumbOf(value);
    const bool moved = thumb != state.thumb;
    state.thumb = thumb;
    return moved ? 3 : 1;
}

int32_t AlongTrack(const SliderState& state, int x, int y) {
    return state.geometry.vertical ? y : x;
}

// Gives DragValue the current value, the thumb pixel, the grab offset and the pointer's coordinate
// along the track, then stores the result clamped.
int SetSliderFromPoint(SliderState& state, int x, int y) {
    return SetSliderPosition(state,
                             state.geometry.DragValue(state.value, state.thumb, state.grabOffset,
                                                      AlongTrack(state, x, y)));
}

// Result 3 (thumb moved) always repaints. Result 1 (value changed, same pixel) only notifies
// unless a repaint is forced. Result 0 sends no notification but still repaints when forced, for
// example to show the pressed look.
void NotifySliderChange(const SliderState& state, HWND slider, int result, bool forceRepaint) {
    if (result != 0) {
        if (result == 3 || forceRepaint) InvalidateRect(slider, nullptr, FALSE);
        NotifyParent(slider, state.id, ControlChanged, state.value);
    } else if (forceRepaint) {
        InvalidateRect(slider, nullptr, FALSE);
    }
}

struct ThumbLook {
    COLORREF pen;
    COLORREF fill;
    HBRUSH outer;
    HBRUSH inner;
};

// Precedence: disabled, then pressed, then hot, then normal. The pressed look differs from the hot
// one only in the fill.
ThumbLook LookOf(uint32_t bits, bool enabled) {
    if (!enabled)
        return {g_styleColors.Shadow, g_styleColors.Face, g_styleBrushes.Shadow,
                g_styleBrushes.Face};
    if (bits & SLIDER_PRESSED)
        return {g_styleColors.HotText, g_styleColors.Shadow, g_styleBrushes.Text,
                g_styleBrushes.Field};
    if (bits & SLIDER_HOT)
        return {g_styleColors.HotText, g_styleColors.Highlight, g_styleBrushes.Text,
                g_styleBrushes.Field};
    return {g_styleColors.Text, g_styleColors.Face, g_styleBrushes.Text, g_styleBrushes.Field};
}

void PaintSlider(const SliderState& state, HWND slider, HDC dc) {
    const bool enabled = IsWindowEnabled(slider) != FALSE;
    const bool vertical = state.geometry.vertical;
    RECT client;
    GetClientRect(slider, &client);
    FrameRect(dc, &client, enabled ? g_styleBrushes.Text : g_styleBrushes.Shadow);
    RECT inside = client;
    InflateRect(&inside, -1, -1);

    const ThumbLook look = LookOf(state.bits, enabled);
    // The thumb covers nine pixels, from thumb - 4 to thumb + 4, across the inner width. It is
    // drawn as two rings and a fill with a centre line on the value's pixel.
    RECT thumb = vertical ? RECT{inside.left, state.thumb - 4, inside.right, state.thumb + 5}
                          : RECT{state.thumb - 4, inside.top, state.thumb + 5, inside.bottom};
    FrameRect(dc, &thumb, look.outer);
    RECT ring = thumb;
    InflateRect(&ring, -1, -1);
    FrameRect(dc, &ring, look.inner);
    RECT fill = ring;
    InflateRect(&fill, -1, -1);
    SetBkColor(dc, look.fill);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr);
    if (enabled && (state.bits & SLIDER_FOCUSED) && g_styleColors.ShowFocusCues)
        DrawFocusRect(dc, &fill);
    // The pen is created and deleted on each paint, so no GDI object outlives the call.
    const HPEN pen = CreatePen(PS_SOLID, 1, look.pen);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    if (vertical) {
        MoveToEx(dc, fill.left + 1, state.thumb, nullptr);
        LineTo(dc, fill.right - 1, state.thumb);
    } else {
        MoveToEx(dc, state.thumb, fill.top + 1, nullptr);
        LineTo(dc, state.thumb, fill.bottom - 1);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    // The track is filled last with the thumb cut out of the clip region, so the thumb is never
    // painted over. RestoreDC removes that clip again. WM_ERASEBKGND returns 1, so nothing else
    // clears the client area.
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, thumb.left, thumb.top, thumb.right, thumb.bottom);
    FillRect(dc, &inside, enabled ? g_styleBrushes.Field : g_styleBrushes.Face);
    RestoreDC(dc, saved);
}

void OnPaint(const SliderState& state, HWND slider) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(slider, &ps);
    PaintSlider(state, slider, dc);
    EndPaint(slider, &ps);
}

// Hover and leave are handled only while the slider's top-level window is in the foreground. This
// stops a background window from taking the focus.
bool ParentIsForeground(HWND slider) {
    return GetAncestor(slider, GA_ROOT) == GetForegroundWindow();
}

void SetCursorOf(const SliderState& state) {
    SetCursor(LoadCursorA(nullptr, state.geometry.vertical ? IDC_SIZENS : IDC_SIZEWE));
}

// The first move of a hover sets the hot bit and asks for WM_MOUSELEAVE. It repaints only when not
// dragging, because a drag already shows the pressed look. It remembers and takes the focus.
// During a drag, each move sets the value from the pointer.
void OnMouseMove(SliderState& state, HWND slider, int x, int y) {
    if (!ParentIsForeground(slider)) return;
    if (!(state.bits & SLIDER_HOT)) {
        state.bits |= SLIDER_HOT;
        TrackMouseLeave(slider);
        if (!(state.bits & SLIDER_CAPTURED)) InvalidateRect(slider, nullptr, FALSE);
        // The wheel acts on the slider under the mouse.
        state.previousFocus = GetFocus();
        SetFocus(slider);
    }
    if (state.bits & SLIDER_CAPTURED)
        NotifySliderChange(state, slider, SetSliderFromPoint(state, x, y), false);
}

void OnMouseLeave(SliderState& state, HWND slider) {
    if (!ParentIsForeground(slider)) return;
    // A drag goes on outside the slider (the pointer rarely stays within
    // its 15 pixels): it keeps its capture until the button comes up.
    if (state.bits & SLIDER_CAPTURED) {
        state.bits &= ~SLIDER_HOT;
        return;
    }
    // Clears every bit except SLIDER_FOCUSED, the hot and pressed looks included.
    state.bits &= SLIDER_FOCUSED;
    InvalidateRect(slider, nullptr, FALSE);
    // Focus goes back only to a window other than this slider that still exists. After a click,
    // key or wheel change, previousFocus is the slider and the focus stays.
    if (state.previousFocus && state.previousFocus != slider && IsWindow(state.previousFocus))
        SetFocus(state.previousFocus);
}

// Takes the focus and capture and marks the slider hot, pressed and captured. previousFocus is set
// to the slider so that leaving later keeps the focus here. The grab offset is measured before the
// first SetSliderFromPoint, and the repaint is forced so the pressed look shows even when the
// value does not change.
void OnLeftDown(SliderState& state, HWND slider, int x, int y) {
    SetFocus(slider);
    if (!(state.bits & SLIDER_HOT)) TrackMouseLeave(slider);
    state.bits |= SLIDER_HOT | SLIDER_PRESSED | SLIDER_CAPTURED;
    SetCursorOf(state);
    SetCapture(slider);
    state.previousFocus = slider;
    state.grabOffset = SliderGeometry::GrabOffset(state.thumb, AlongTrack(state, x, y));
    NotifySliderChange(state, slider, SetSliderFromPoint(state, x, y), true);
}

void OnLeftUp(SliderState& state, HWND slider) {
    // ReleaseCapture sends WM_CAPTURECHANGED, which calls this function again before the bits
    // below are cleared. The nested call clears them, and this one then returns at the captured
    // test.
    if (GetCapture() == slider) ReleaseCapture();
    if (!(state.bits & SLIDER_CAPTURED)) return;
    state.bits &= ~(SLIDER_CAPTURED | SLIDER_PRESSED);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    InvalidateRect(slider, nullptr, FALSE);
}

// A value from a key, the middle button or the wheel; true when it changed.
bool TakeValue(SliderState& state, HWND slider, int64_t value, bool showPressed) {
    const int result = SetSliderPosition(state, value);
    if (result == 0) return false;
    // Only key presses ask for the pressed look, which OnKeyUp removes. The repaint is forced
    // either way.
    if (showPressed) state.bits |= SLIDER_PRESSED;
    NotifySliderChange(state, slider, result, true);
    state.previousFocus = slider;
    return true;
}

// Keys do nothing during a drag. A key SliderKeyValue does not map, or one that leaves the value
// unchanged, goes to DefWindowProcW.
LRESULT OnKeyDown(SliderState& state, HWND slider, WPARAM key, LPARAM lParam) {
    if (key == VK_TAB) g_styleColors.ShowFocusCues = 1;
    int32_t value = 0;
    if (!(state.bits & SLIDER_CAPTURED) &&
        SliderKeyValue(static_cast<unsigned>(key), state.value, state.geometry.minimum,
                       state.geometry.maximum, state.defaultValue, &value) &&
        TakeValue(state, slider, value, true))
        return 0;
    return DefWindowProcW(slider, WM_KEYDOWN, key, lParam);
}

void OnKeyUp(SliderState& state, HWND slider) {
    // Ends only a key press. The pressed look of a mouse drag is left to OnLeftUp.
    if (state.bits & SLIDER_CAPTURED || !(state.bits & SLIDER_PRESSED)) return;
    state.bits &= ~SLIDER_PRESSED;
    InvalidateRect(slider, nullptr, FALSE);
}

// Resets to the default unless a drag or key press is showing pressed. It keeps the focus on the
// slider even when the value was already the default.
void OnMiddleDown(SliderState& state, HWND slider) {
    if (!(state.bits & SLIDER_PRESSED)) TakeValue(state, slider, state.defaultValue, false);
    state.previousFocus = slider;
}

void OnWheel(SliderState& state, HWND slider, WPARAM wParam) {
    if (state.bits & SLIDER_PRESSED) return;
    const WORD keys = GET_KEYSTATE_WPARAM(wParam);
    const int step =
        WheelStep(GET_WHEEL_DELTA_WPARAM(wParam), (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0);
    // Adds in 64 bits so that a step at the ends of the int32 range clamps instead of overflowing.
    // For example, INT32_MAX plus a positive step still yields the maximum.
    TakeValue(state, slider, int64_t{state.value} + step, false);
}

void SetFocusBit(SliderState& state, HWND slider, bool on) {
    state.bits = on ? state.bits | SLIDER_FOCUSED : state.bits & ~SLIDER_FOCUSED;
    InvalidateRect(slider, nullptr, FALSE);
}

LRESULT SliderMessage(SliderState& state, HWND slider, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaint(state, slider);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE:
            OnMouseMove(state, slider, static_cast<short>(LOWORD(lParam)),
                        static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave(state, slider);
            return 0;
        case WM_LBUTTONDOWN:
            OnLeftDown(state, slider, static_cast<short>(LOWORD(lParam)),
                       static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_LBUTTONUP:
            OnLeftUp(state, slider);
            return 0;
        case WM_CAPTURECHANGED:
            // Taken away (a menu, a box): the drag is over.
            if (reinterpret_cast<HWND>(lParam) != slider) OnLeftUp(state, slider);
            return 0;
        case WM_KEYDOWN:
            return OnKeyDown(state, slider, wParam, lParam);
        case WM_KEYUP:
            OnKeyUp(state, slider);
            return 0;
        case WM_MBUTTONDOWN:
            OnMiddleDown(state, slider);
            return 0;
        case WM_MOUSEWHEEL:
            OnWheel(state, slider, wParam);
            return 0;
        case WM_SETFOCUS:
            SetFocusBit(state, slider, true);
            return 0;
        case WM_KILLFOCUS:
            SetFocusBit(state, slider, false);
            return 0;
        case WM_ENABLE:
            InvalidateRect(slider, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            // DLGC_WANTARROWS makes a dialog pass arrow keys here instead of moving the focus.
            return DLGC_WANTARROWS;
        case WM_NCDESTROY:
            DeleteControlState<SliderState>(slider);
            return 0;
        default:
            return DefWindowProcW(slider, message, wParam, lParam);
    }
}

SliderState* SliderOf(HWND slider) {
    return ControlStateOf<SliderState>(slider);
}

// Stores without notifying; repaints when the value changed.
int32_t StoreValue(HWND slider, int32_t value) {
    SliderState* state = SliderOf(slider);
    if (!state) return 0;
    if (SetSliderPosition(*state, value) != 0) InvalidateRect(slider, nullptr, FALSE);
    return state->value;
}

} // namespace

// The window's size swaps with orientation. For example, length 200 gives 200×15 horizontally and
// 15×200 vertically.
HWND CreateSlider(HWND parent, int id, int x, int y, int length, int32_t minimum, int32_t maximum,
                  int32_t value, bool vertical) {
    SliderState initial;
    initial.geometry = {minimum, maximum, length, vertical};
    initial.value = ClampToRange(value, minimum, maximum);
    initial.thumb = initial.geometry.ThumbOf(initial.value);
    initial.defaultValue = value;
    initial.id = static_cast<WORD>(id);
    return CreateControl(parent, id, L"", WS_TABSTOP, x, y, vertical ? kThickness : length,
                         vertical ? length : kThickness, initial,
                         WindowProcOf<SliderState, SliderMessage>);
}

int32_t GetSliderValue(HWND slider) {
    const SliderState* state = SliderOf(slider);
    return state ? state->value : 0;
}

int32_t SetSliderValue(HWND slider, int32_t value) {
    return StoreValue(slider, value);
}

// Applies the default through StoreValue: clamped, repainted, no notification.
int32_t ResetSlider(HWND slider) {
    const SliderState* state = SliderOf(slider);
    return state ? StoreValue(slider, state->defaultValue) : 0;
}

void SetSliderDefault(HWND slider, int32_t value) {
    // Unlike CreateSlider, this clamps the new default on the spot.
    if (SliderState* state = SliderOf(slider))
        state->defaultValue = ClampToRange(value, state->geometry.minimum, state->geometry.maximum);
}
