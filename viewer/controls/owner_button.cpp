/*
 * Draws and drives owner-painted buttons: push, small, square, colour-swatch, radio and check box,
 * each keeping a ButtonState attached to its window. ButtonMessage turns mouse, key and focus
 * messages into state bits and calls the paint function stored in the state. A click comes from a
 * left release after a capture, a Space release, or BM_CLICK. Click clears the pressed bit, flips
 * the checked bit only for toggling buttons, queues a repaint and sends ControlChanged to the
 * parent. Radio groups are kept by the parent over a contiguous id range through GetCheckedRadio
 * and SelectRadio, since radio buttons never uncheck each other.
 */
#include "viewer/controls/owner_button.h"

#include <algorithm>

#include "viewer/controls/control_base.h"
#include "viewer/controls/control_states.h"
#include "viewer/style/style.h"
#include "viewer/platform/window_state.h"

namespace {

// Text buffer limits in UTF-16 units. GetWindowTextW cuts longer titles to these counts: 30 for
// push and colour buttons, 38 for radio buttons and check boxes.
constexpr int kPushTextUnits = 30;
constexpr int kChoiceTextUnits = 38;

struct ButtonColors {
    COLORREF background;
    COLORREF text;
};

// Order of precedence: disabled first, then pressed or checked (when pressedShows is set), then
// hot, then the plain face. A checked square button therefore keeps the shadow fill until it is
// unchecked.
ButtonColors ColorsOf(uint32_t bits, bool enabled, bool pressedShows) {
    if (!enabled) return {g_styleColors.Face, g_styleColors.Shadow};
    if (pressedShows && (bits & (BUTTON_CHECKED | BUTTON_PRESSED)))
        return {g_styleColors.Shadow, g_styleColors.HotText};
    if (bits & BUTTON_HOT) return {g_styleColors.Highlight, g_styleColors.HotText};
    return {g_styleColors.Face, g_styleColors.Text};
}

// The focus rectangle needs both the global focus-cue flag and this button's focus bit. OnKeyDown
// sets the global flag on the first key press.
bool ShowsFocus(uint32_t bits) {
    return g_styleColors.ShowFocusCues && (bits & BUTTON_FOCUSED);
}

int ButtonText(HWND window, WCHAR* text, int units) {
    return GetWindowTextW(window, text, units);
}

void FillWith(HDC dc, const RECT& rect, COLORREF color) {
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

// extra selects the font size: CreateSmallButton passes 1 for the small fonts, the other push
// buttons pass 0. BUTTON_BOLD picks the bold variant of either size. With full set, a two-pixel
// frame is drawn first; everything inside that frame is then filled and redrawn.
void PaintPushButton(HWND window, HDC dc, const ButtonState& state, bool full) {
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const bool bold = (state.bits & BUTTON_BOLD) != 0;
    const HFONT font = state.extra
                           ? (bold ? g_interfaceFonts.smallBoldFont : g_interfaceFonts.smallFont)
                           : (bold ? g_interfaceFonts.boldFont : g_interfaceFonts.normalFont);
    RECT client;
    GetClientRect(window, &client);
    if (full) {
        // Outer ring in the text colour and inner ring in the field colour. When the button is
        // disabled they use shadow and face instead.
        FrameRect(dc, &client, enabled ? g_styleBrushes.Text : g_styleBrushes.Shadow);
        RECT inner = client;
        InflateRect(&inner, -1, -1);
        FrameRect(dc, &inner, enabled ? g_styleBrushes.Field : g_styleBrushes.Face);
    }
    RECT inside = client;
    InflateRect(&inside, -2, -2);
    const ButtonColors colors = ColorsOf(state.bits, enabled, true);
    FillWith(dc, inside, colors.background);
    WCHAR text[kPushTextUnits + 1];
    const int length = ButtonText(window, text, kPushTextUnits + 1);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, length, &size);
    SetTextColor(dc, colors.text);
    SetBkMode(dc, TRANSPARENT);
    // Centres the text across the whole client width. For example, width 80 and a text 41 pixels
    // wide give x = (80 - 41 + 1) / 2 = 20. ETO_CLIPPED keeps overlong text inside the frame.
    ExtTextOutW(dc, (client.right - size.cx + 1) / 2, 2, ETO_CLIPPED, &inside, text,
                static_cast<UINT>(length), nullptr);
    SelectObject(dc, oldFont);
    if (ShowsFocus(state.bits)) {
        RECT focus = inside;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dc, &focus);
    }
}

// extra holds the swatch COLORREF, which SetColorButtonColor replaces. The swatch takes columns 0
// to 21, the label is drawn from x 25, and the text is left-aligned, not centred.
void PaintColorButton(HWND window, HDC dc, const ButtonState& state, bool full) {
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const HBRUSH frame = enabled ? g_styleBrushes.Text : g_styleBrushes.Shadow;
    RECT client;
    GetClientRect(window, &client);
    if (full) {
        FrameRect(dc, &client, frame);
        const RECT textArea = {21, 1, client.right - 1, client.bottom - 1};
        FrameRect(dc, &textArea, enabled ? g_styleBrushes.Field : g_styleBrushes.Face);
    }
    // The swatch frame is drawn after the text-area frame. It overwrites column 21, which both
    // frames share, in the frame colour.
    RECT swatch = {0, 0, 22, client.bottom};
    FrameRect(dc, &swatch, frame);
    InflateRect(&swatch, -1, -1);
    FillWith(dc, swatch, static_cast<COLORREF>(state.extra));
    const RECT inside = {22, 2, client.right - 2, client.bottom - 2};
    const ButtonColors colors = ColorsOf(state.bits, enabled, true);
    FillWith(dc, inside, colors.background);
    WCHAR text[kPushTextUnits + 1];
    const int length = ButtonText(window, text, kPushTextUnits + 1);
    const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.normalFont);
    SetTextColor(dc, colors.text);
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, 25, 2, ETO_CLIPPED, &inside, text, static_cast<UINT>(length), nullptr);
    SelectObject(dc, oldFont);
    if (ShowsFocus(state.bits)) {
        RECT focus = inside;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dc, &focus);
    }
}

// The glyph index is 2 while pressed (always drawn as enabled), 1 when checked and 0 when
// unchecked. The text area starts at x 17, two pixels before the text at 19. The focus rectangle
// runs from 17 to two pixels past the measured text, capped at the client width.
void PaintChoice(HWND window, HDC dc, const ButtonState& state, bool full,
                 void (*glyph)(HDC, int, bool)) {
    const bool enabled = IsWindowEnabled(window) != FALSE;
    RECT client;
    GetClientRect(window, &client);
    if (full) FillRect(dc, &client, g_styleBrushes.Face);
    if (state.bits & BUTTON_PRESSED)
        glyph(dc, 2, true);
    else
        glyph(dc, (state.bits & BUTTON_CHECKED) ? 1 : 0, enabled);
    const bool hot = enabled && (state.bits & BUTTON_HOT);
    const RECT textArea = {17, 0, client.right, client.bottom};
    FillWith(dc, textArea, hot ? g_styleColors.Highlight : g_styleColors.Face);
    WCHAR text[kChoiceTextUnits + 1];
    const int length = ButtonText(window, text, kChoiceTextUnits + 1);
    const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.smallFont);
    SetTextColor(dc, !enabled ? g_styleColors.Shadow
                     : hot    ? g_styleColors.HotText
                              : g_styleColors.Text);
    SetBkMode(dc, TRANSPARENT);
    // "&" marks the access key, underlined once the keyboard is in use.
    const UINT format = DT_SINGLELINE | (g_styleColors.ShowFocusCues ? 0 : DT_HIDEPREFIX);
    RECT label = {19, 0, client.right, client.bottom};
    DrawTextW(dc, text, length, &label, format);
    RECT extent = label;
    // A second pass with DT_CALCRECT only measures. It moves extent.right to the end of the drawn
    // text, and that end sizes the focus rectangle.
    DrawTextW(dc, text, length, &extent, format | DT_CALCRECT);
    SelectObject(dc, oldFont);
    if (ShowsFocus(state.bits)) {
        RECT focus = {17, 0, std::min<LONG>(client.right, extent.right + 2), client.bottom};
        DrawFocusRect(dc, &focus);
    }
}

void PaintRadioButton(HWND window, HDC dc, const ButtonState& state, bool full) {
    PaintChoice(window, dc, state, full, DrawRadioGlyph);
}

void PaintCheckBox(HWND window, HDC dc, const ButtonState& state, bool full) {
    PaintChoice(window, dc, state, full, DrawCheckGlyph);
}

void Repaint(HWND window, bool erase) {
    InvalidateRect(window, nullptr, erase);
}


// Does nothing unless the pressed bit is still set. A release after the pointer has left the
// button, which cleared that bit, is therefore not a click. Only BUTTON_TOGGLES buttons (check
// boxes) flip checked and report 1 or 0; the others report 0.
void Click(ButtonState& state, HWND window) {
    if (!(state.bits & BUTTON_PRESSED)) return;
    state.bits &= ~BUTTON_PRESSED;
    LPARAM reported = 0;
    if (state.bits & BUTTON_TOGGLES) {
        state.bits ^= BUTTON_CHECKED;
        reported = (state.bits & BUTTON_CHECKED) ? 1 : 0;
    }
    Repaint(window, false);
    NotifyParent(window, state.id, ControlChanged, reported);
}

// While LightUp returns true, the move goes no further. Otherwise, during a left-button capture
// the pressed bit follows whether the pointer is over the client area, so the button pops up when
// dragged off and presses again on return.
void OnMouseMove(ButtonState& state, HWND window, int x, int y, WPARAM keys) {
    if (LightUp(state.bits, window, BUTTON_HOT)) return;
    if (!(keys & MK_LBUTTON) || !(state.bits & BUTTON_CAPTURED)) return;
    RECT client;
    GetClientRect(window, &client);
    // The bounds are inclusive. The pixel just past the right or bottom edge still counts as
    // inside.
    const bool inside = x >= 0 && x <= client.right && y >= 0 && y <= client.bottom;
    SetStateBits(state.bits, window, BUTTON_PRESSED, inside);
}

// Any key turns focus cues on for every control. Space presses the button unless the mouse holds
// it; Click happens on the matching key up. Every other key goes to the parent as its own
// WM_KEYDOWN.
void OnKeyDown(ButtonState& state, HWND window, WPARAM key, LPARAM lParam) {
    g_styleColors.ShowFocusCues = 1;
    if (key == VK_SPACE && !(state.bits & BUTTON_CAPTURED)) {
        state.bits |= BUTTON_PRESSED;
        Repaint(window, false);
        return;
    }
    SendMessageW(GetParent(window), WM_KEYDOWN, key, lParam);
}

void OnKeyUp(ButtonState& state, HWND window, WPARAM key) {
    if (key == VK_SPACE && !(state.bits & BUTTON_CAPTURED)) Click(state, window);
}

LRESULT ButtonMessage(ButtonState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            // Cast to short so that positions left of or above the button keep their sign during a
            // capture.
            OnMouseMove(state, window, static_cast<short>(LOWORD(lParam)),
                        static_cast<short>(HIWORD(lParam)), wParam);
            return 0;
        case WM_LBUTTONDOWN:
            PressLeft(state.bits, window, BUTTON_PRESSED | BUTTON_CAPTURED);
            return 0;
        case WM_LBUTTONUP:
            if (ReleaseLeft(state.bits, BUTTON_CAPTURED)) Click(state, window);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(state, window, wParam, lParam);
            return 0;
        case WM_KEYUP:
            OnKeyUp(state, window, wParam);
            return 0;
        case WM_ENABLE:
            Repaint(window, true);
            return 0;
        case WM_PAINT:
            // Both painting paths draw the full button, frame included. WM_ERASEBKGND returns 1 so
            // that no default erase paints over it.
            PaintWith(window, [&](HDC dc, bool) { state.paint(window, dc, state, true); });
            return 0;
        case WM_ERASEBKGND:
            state.paint(window, reinterpret_cast<HDC>(wParam), state, true);
            return 1;
        case WM_GETDLGCODE:
            return DLGC_BUTTON;
        case BM_CLICK: // its access key in a dialog
            SetFocus(window);
            // Sets the pressed bit first, because Click ignores a button that is not pressed.
            state.bits |= BUTTON_PRESSED;
            Click(state, window);
            return 0;
        case WM_NCDESTROY:
            // WM_NCDESTROY is the last message a window gets, so the state is freed only after all
            // other handling.
            DeleteControlState<ButtonState>(window);
            return 0;
        default:
            if (HoverFocusMessage(state.bits, window, message, BUTTON_HOT, BUTTON_FOCUSED)) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Callers treat a null result as "not a button" and then do nothing or report unchecked.
ButtonState* ButtonOf(HWND button) {
    return ControlStateOf<ButtonState>(button);
}

} // namespace

HWND CreateOwnerButton(HWND parent, int id, const WCHAR* text, int x, int y, int width, int height,
                       uint32_t bits, uint32_t extra, ButtonPaint paint) {
    // The id is kept as a WORD, so ids above 65535 are truncated in the state and in
    // notifications.
    const ButtonState initial = {bits, static_cast<WORD>(id), paint, extra};
    return CreateControl(parent, id, text, WS_TABSTOP, x, y, width, height, initial,
                         WindowProcOf<ButtonState, ButtonMessage>);
}

HWND CreatePushButton(HWND parent, int id, const WCHAR* text, int x, int y, int width) {
    return CreateOwnerButton(parent, id, text, x, y, width, 20, 0, 0, PaintPushButton);
}

HWND CreateSmallButton(HWND parent, int id, const WCHAR* text, int x, int y, int width) {
    return CreateOwnerButton(parent, id, text, x, y, width, 18, 0, 1, PaintPushButton);
}

HWND CreateSquareButton(HWND parent, int id, int x, int y, bool checked) {
    // A square button gets the checked bit but not BUTTON_TOGGLES, so a click only notifies. The
    // parent must set the check itself.
    return CreateOwnerButton(parent, id, L"", x, y, 15, 15, checked ? int{BUTTON_CHECKED} : 0, 0,
                             PaintPushButton);
}

HWND CreateColorButton(HWND parent, int id, const WCHAR* text, int x, int y, int width,
                       COLORREF color) {
    return CreateOwnerButton(parent, id, text, x, y, width, 20, 0, color, PaintColorButton);
}

HWND CreateRadioButton(HWND parent, int id, const WCHAR* text, int x, int y, int width,
                       bool checked) {
    return CreateOwnerButton(parent, id, text, x, y, width, 16, checked ? int{BUTTON_CHECKED} : 0, 0,
                             PaintRadioButton);
}

HWND CreateCheckBox(HWND parent, int id, const WCHAR* text, int x, int y, int width, bool checked) {
    return CreateOwnerButton(parent, id, text, x, y, width, 16,
                             BUTTON_TOGGLES | (checked ? int{BUTTON_CHECKED} : 0), 0, PaintCheckBox);
}

// Measures with the small font, as PaintChoice does. If GetDC fails the size stays zero and the
// width is 21. For example, a text 50 pixels wide gives 71.
int ChoiceWidth(HWND parent, const WCHAR* text) {
    SIZE size = {};
    if (const HDC dc = GetDC(parent)) {
        const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.smallFont);
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
        SelectObject(dc, oldFont);
        ReleaseDC(parent, dc);
    }
    // The text starts at 19, the focus frame ends 2 past it.
    return 21 + static_cast<int>(size.cx);
}

bool IsButtonChecked(HWND button) {
    const ButtonState* state = ButtonOf(button);
    return state && (state->bits & BUTTON_CHECKED);
}

void SetButtonChecked(HWND button, bool on) {
    if (ButtonState* state = ButtonOf(button)) SetStateBits(state->bits, button, BUTTON_CHECKED, on);
}

void SetButtonBold(HWND button, bool on) {
    if (ButtonState* state = ButtonOf(button)) SetStateBits(state->bits, button, BUTTON_BOLD, on);
}

void SetColorButtonColor(HWND button, COLORREF color) {
    if (ButtonState* state = ButtonOf(button)) {
        state->extra = color;
        Repaint(button, false);
    }
}

// Returns the offset of the first checked button from firstId. It returns 0 both when the first
// button is checked and when none is.
int GetCheckedRadio(HWND parent, int firstId, int lastId) {
    for (int id = firstId; id <= lastId; ++id)
        if (IsButtonChecked(GetDlgItem(parent, id))) return id - firstId;
    return 0;
}

// Unchecks every other button in the range before checking chosenId. Returns true only when
// chosenId exists and was not already checked.
bool SelectRadio(HWND parent, int firstId, int lastId, int chosenId) {
    for (int id = firstId; id <= lastId; ++id)
        if (id != chosenId) SetButtonChecked(GetDlgItem(parent, id), false);
    const HWND chosen = GetDlgItem(parent, chosenId);
    if (!chosen || IsButtonChecked(chosen)) return false;
    SetButtonChecked(chosen, true);
    return true;
}
