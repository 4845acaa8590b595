/*
 * Implements a numeric field: a container window with a 20-pixel arrow zone at its right, and a
 * child Edit control subclassed by SpinEditProc. The container keeps the value in SpinFieldState.
 * Arrow clicks with timer repeats, keys, the middle button and the wheel change the value through
 * ClampSpinValue, and ShowSpinValue writes it into the edit. Each text change in the edit, typed
 * or written, arrives as EN_CHANGE. It is parsed back into the value and passed to the parent as
 * EN_CHANGE. The edit forwards the container's keys and the middle button upward. The container
 * answers text messages through the edit.
 */
#include "viewer/controls/spin_field.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/logic/control_values.h"
#include "viewer/style/style.h"
#include "viewer/platform/window_state.h"

namespace {

// SPIN_PRESSED and SPIN_HOT are masks of the two single bits above each. A hot bit shifted right
// by 2 gives the matching pressed bit, and ClampSpinValue's 1 and 2 equal the up and down pressed
// bits, so results are stored as bits directly.
enum SpinBit : uint16_t {
    SPIN_UP_PRESSED = 1,
    SPIN_DOWN_PRESSED = 2,
    SPIN_PRESSED = 3,
    SPIN_UPPER_HOT = 4,
    SPIN_LOWER_HOT = 8,
    SPIN_HOT = 12,
    SPIN_CAPTURED = 0x20,
};

// The arrow zone is 20 pixels wide and tall at the right end. The edit's control id is the field's
// id plus 10, truncated to a WORD.
constexpr int kArrowZone = 20;
constexpr int kEditIdOffset = 10;
// Delay of the first repeat after an arrow press. Later mouse moves re-choose the interval from
// SpinRepeatInterval.
constexpr int kFirstRepeatMs = 310;
constexpr int kTextUnits = 14;
constexpr UINT_PTR kSpinRepeatTimer = 777; // an arrow repeats

// width stores the creation width and places the arrow zone; it is not refreshed if the window is
// resized. edit is the child that shows and takes the text.
struct SpinFieldState {
    int32_t value = 0;
    int32_t maximum = 0;
    int32_t minimum = 0;
    int32_t defaultValue = 0;
    int32_t width = 0;
    int32_t id = 0;
    HWND edit = nullptr;
    uint16_t bits = 0;
    uint16_t interval = 0; // ms of the running repeat timer, 0 while none runs
};

// The "Edit" class's own procedure, saved once for all spin edits: one per
// process, as the class is.
WNDPROC g_editProc = nullptr;

void ShowSpinValue(const SpinFieldState& state) {
    WCHAR text[16];
    // Sixteen units hold any int32 in decimal. The write makes the edit send EN_CHANGE, which
    // comes back through OnEditChange and reaches the parent.
    wsprintfW(text, L"%d", state.value);
    SetWindowTextW(state.edit, text);
}

// Clamps v into the range and stores it: 1 rose, 2 fell, 0 unchanged.
int ClampSpinValue(SpinFieldState& state, int64_t v) {
    const int32_t before = state.value;
    state.value = ClampToRange(v, state.minimum, state.maximum);
    return SpinStepResult(before, state.value);
}

void RepaintArrows(HWND field, const SpinFieldState& state) {
    // Invalidates only the 20×20 arrow square, leaving the edit area alone.
    const RECT zone = {state.width - kArrowZone, 0, state.width, kArrowZone};
    InvalidateRect(field, &zone, FALSE);
}

void StopRepeat(SpinFieldState& state, HWND field) {
    if (state.interval == 0) return;
    KillTimer(field, kSpinRepeatTimer);
    state.interval = 0;
}

void StartRepeat(SpinFieldState& state, HWND field, int interval) {
    // A move that asks for the interval already running keeps the timer going instead of
    // restarting it. SetTimer with the same id replaces a timer that is already running.
    if (state.interval == interval) return;
    state.interval = static_cast<uint16_t>(interval);
    SetTimer(field, kSpinRepeatTimer, static_cast<UINT>(interval), nullptr);
}

void SetBits(SpinFieldState& state, HWND field, uint16_t bits) {
    if (state.bits == bits) return;
    state.bits = bits;
    RepaintArrows(field, state);
}

void PaintBox(HDC dc, const RECT& box, COLORREF fill) {
    SetBkColor(dc, fill);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
}

COLORREF BoxColor(uint16_t bits, uint16_t pressed, uint16_t hot) {
    if (bits & pressed) return g_styleColors.Shadow;
    if (bits & hot) return g_styleColors.Highlight;
    return g_styleColors.Face;
}

// The triangle's base runs from left+3 to left+11 with the apex at left+7. A base row below the
// apex points it up, as for the upper arrow (7 to 3); the reverse points it down (12 to 16).
void DrawTriangle(HDC dc, int left, int baseRow, int apexRow, COLORREF color) {
    const POINT points[3] = {{left + 3, baseRow}, {left + 11, baseRow}, {left + 7, apexRow}};
    const HPEN pen = CreatePen(PS_SOLID, 1, color);
    const HBRUSH brush = CreateSolidBrush(color);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, points, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void PaintSpinArrows(const SpinFieldState& state, HWND field, HDC dc) {
    const bool enabled = IsWindowEnabled(field) != FALSE;
    const HBRUSH frame = enabled ? g_styleBrushes.Text : g_styleBrushes.Shadow;
    RECT client;
    GetClientRect(field, &client);
    FrameRect(dc, &client, frame);
    const int zoneLeft = state.width - kArrowZone;
    RECT zone = {zoneLeft, 0, state.width, client.bottom};
    FrameRect(dc, &zone, frame);
    InflateRect(&zone, -1, -1);
    FillRect(dc, &zone, enabled ? g_styleBrushes.Field : g_styleBrushes.Face);
    const int boxLeft = zoneLeft + 2;
    // The boxes span rows 2 to 8 and 11 to 17. Mouse handling splits the two halves at y 10.
    const RECT upper = {boxLeft, 2, state.width - 2, 9};
    const RECT lower = {boxLeft, 11, state.width - 2, 18};
    PaintBox(dc, upper, BoxColor(state.bits, SPIN_UP_PRESSED, SPIN_UPPER_HOT));
    PaintBox(dc, lower, BoxColor(state.bits, SPIN_DOWN_PRESSED, SPIN_LOWER_HOT));
    const COLORREF ink = enabled ? g_styleColors.Text : g_styleColors.Shadow;
    DrawTriangle(dc, boxLeft, 7, 3, ink);
    DrawTriangle(dc, boxLeft, 12, 16, ink);
}

void OnPaint(const SpinFieldState& state, HWND field) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(field, &ps);
    PaintSpinArrows(state, field, dc);
    EndPaint(field, &ps);
}

void OnLeftDown(SpinFieldState& state, HWND field, int x, int y) {
    // Any click puts the focus in the edit. Only clicks right of width - 20 step the value: with
    // width 80, x 61 to 79. Clicks on the upper half add 1, others subtract 1.
    SetFocus(state.edit);
    if (x <= state.width - kArrowZone) return;
    const int result = ClampSpinValue(state, int64_t{state.value} + (y < 10 ? 1 : -1));
    // At a limit the step changes nothing. No press, capture or repeat starts, so holding the
    // arrow there does nothing.
    if (result == 0) return;
    state.bits = static_cast<uint16_t>((state.bits & SPIN_HOT) | result | SPIN_CAPTURED);
    RepaintArrows(field, state);
    ShowSpinValue(state);
    StartRepeat(state, field, kFirstRepeatMs);
    SetCapture(field);
}

void OnTimer(SpinFieldState& state, WPARAM timer) {
    if (timer != kSpinRepeatTimer || !(state.bits & SPIN_CAPTURED)) return;
    // Steps in the direction of the pressed bit. A move into the other half flips that bit, so the
    // repeat reverses without a new click.
    const int step = (state.bits & SPIN_UP_PRESSED) ? 1 : (state.bits & SPIN_DOWN_PRESSED) ? -1 : 0;
    if (step != 0 && ClampSpinValue(state, int64_t{state.value} + step) != 0) ShowSpinValue(state);
}

void OnMouseMove(SpinFieldState& state, HWND field, int x, int y) {
    const bool captured = (state.bits & SPIN_CAPTURED) != 0;
    // Without a capture only the arrow zone reacts. During a capture moves anywhere count, and y
    // picks the half.
    if (x <= state.width - kArrowZone && !captured) return;
    const uint16_t hot = y < 10 ? SPIN_UPPER_HOT : SPIN_LOWER_HOT;
    uint16_t bits = static_cast<uint16_t>((state.bits & ~SPIN_HOT) | hot);
    if (captured) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZENS));
        // Pressed follows the hot half. For example, SPIN_LOWER_HOT (8) >> 2 gives
        // SPIN_DOWN_PRESSED (2).
        bits = static_cast<uint16_t>((bits & ~SPIN_PRESSED) | (hot >> 2));
        StartRepeat(state, field, SpinRepeatInterval(y));
    }
    if (bits == state.bits) return;
    SetBits(state, field, bits);
    // WM_MOUSELEAVE is requested only when the bits changed.
    TrackMouseLeave(field);
}

void OnLeftUp(SpinFieldState& state, HWND field) {
    if (!(state.bits & SPIN_CAPTURED)) return;
    StopRepeat(state, field);
    // Keeps only the hot bits, so the arrow under the pointer stays highlighted after the release.
    SetBits(state, field, state.bits & SPIN_HOT);
    ReleaseCapture();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void OnMouseLeave(SpinFieldState& state, HWND field) {
    if (!(state.bits & SPIN_HOT)) return;
    // During a capture every bit is cleared, the captured bit too. Otherwise only a key-held
    // pressed look survives.
    SetBits(state, field, (state.bits & SPIN_CAPTURED) ? 0 : state.bits & SPIN_PRESSED);
    StopRepeat(state, field);
}

// A value chosen by a key or the middle button: shown pressed until the key
// comes up.
void TakeKeyValue(SpinFieldState& state, HWND field, int64_t value) {
    const int result = ClampSpinValue(state, value);
    if (result == 0) return;
    // The direction the value moved replaces the pressed bits. For example, Page Up from below the
    // maximum shows the upper arrow pressed until key up.
    SetBits(state, field, static_cast<uint16_t>((state.bits & ~SPIN_PRESSED) | result));
    ShowSpinValue(state);
}

bool OnKeyDown(SpinFieldState& state, HWND field, WPARAM key) {
    // Keys are swallowed while an arrow is held with the mouse. These keys reach the container
    // from the edit through SpinEditProc.
    if (state.bits & SPIN_CAPTURED) return true;
    switch (key) {
        case VK_SPACE:
            TakeKeyValue(state, field, state.defaultValue);
            return true;
        case VK_PRIOR:
            TakeKeyValue(state, field, state.maximum);
            return true;
        case VK_NEXT:
            TakeKeyValue(state, field, state.minimum);
            return true;
        case VK_UP:
            TakeKeyValue(state, field, int64_t{state.value} + 1);
            return true;
        case VK_DOWN:
            TakeKeyValue(state, field, int64_t{state.value} - 1);
            return true;
        case VK_TAB:
            g_styleColors.ShowFocusCues = 1;
            return false;
        default:
            return false;
    }
}

// Also handles WM_MBUTTONUP, so releasing the middle button ends the pressed look that
// OnMiddleDown's reset left.
void OnKeyUp(SpinFieldState& state, HWND field) {
    if (!(state.bits & SPIN_CAPTURED)) SetBits(state, field, state.bits & ~SPIN_PRESSED);
}

void OnMiddleDown(SpinFieldState& state, HWND field) {
    if (!(state.bits & SPIN_CAPTURED)) TakeKeyValue(state, field, state.defaultValue);
}

void OnWheel(SpinFieldState& state, WPARAM wParam) {
    // The wheel is ignored while an arrow or key press is showing.
    if (state.bits & SPIN_PRESSED) return;
    const WORD keys = GET_KEYSTATE_WPARAM(wParam);
    const int step =
        WheelStep(GET_WHEEL_DELTA_WPARAM(wParam), (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0);
    if (ClampSpinValue(state, int64_t{state.value} + step) != 0) ShowSpinValue(state);
}

// The edit's text as ASCII (anything else becomes '?'); at most kTextUnits.
std::string_view ReadEditText(HWND edit, char (&text)[kTextUnits + 1]) {
    WCHAR wide[kTextUnits + 1];
    const int length = GetWindowTextW(edit, wide, kTextUnits + 1);
    // The loop runs to length inclusive, so the terminating null is copied as well.
    for (int i = 0; i <= length; ++i)
        text[i] = wide[i] < 128 ? static_cast<char>(wide[i]) : '?';
    return std::string_view(text, static_cast<size_t>(length));
}

// The edit's text changed: take the number it stands for, clamped, and tell
// the parent. The text is left as typed (a rewrite would move the caret and
// a digit below the minimum would be replaced before the next one came);
// OnEditFocusLost shows the clamped value.
void OnEditChange(SpinFieldState& state, HWND field) {
    char text[kTextUnits + 1];
    const int32_t number =
        SpinValueOfText(ReadEditText(state.edit, text), state.minimum, state.maximum);
    // The parsed number is stored through ClampSpinValue. The parent is told of every text change,
    // even when the number stays the same. The edit's handle is passed as lParam.
    if (number != state.value) ClampSpinValue(state, number);
    NotifyParent(field, state.id, EN_CHANGE, reinterpret_cast<LPARAM>(state.edit));
}

// Typing is over: the field shows the value it holds. Not while its dialog
// is being taken down (hidden first), when nobody is to hear of it.
void OnEditFocusLost(const SpinFieldState& state, HWND field) {
    // Does nothing while the field is hidden.
    if (!IsWindowVisible(field)) return;
    char text[kTextUnits + 1];
    if (SpinTextDiffers(ReadEditText(state.edit, text), state.value)) ShowSpinValue(state);
}

LRESULT OnSetText(SpinFieldState& state, LPARAM lParam) {
    const auto* wide = reinterpret_cast<const WCHAR*>(lParam);
    char text[kTextUnits + 1] = {};
    int length = 0;
    // Reads at most 14 units, so longer text is cut before parsing. A null lParam parses as empty
    // text.
    for (; wide && wide[length] && length < kTextUnits; ++length)
        text[length] = wide[length] < 128 ? static_cast<char>(wide[length]) : '?';
    // Clamped here only to int32. The EN_CHANGE raised when the edit takes the text brings the
    // value into the field's range through OnEditChange.
    state.value =
        ClampToRange(ParseLeadingNumber(std::string_view(text, length)), INT32_MIN, INT32_MAX);
    return SendMessageW(state.edit, WM_SETTEXT, 0, lParam);
}

void OnKillFocus(SpinFieldState& state, HWND field) {
    // The field passes its focus straight on to the edit, so this also runs on every such
    // hand-off. It stops repeats, clears the arrow looks and drops a capture.
    StopRepeat(state, field);
    SetBits(state, field, 0);
    if (GetCapture() == field) ReleaseCapture();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

LRESULT SpinFieldMessage(SpinFieldState& state, HWND field, UINT message, WPARAM wParam,
                         LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaint(state, field);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            OnLeftDown(state, field, static_cast<short>(LOWORD(lParam)),
                       static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_LBUTTONUP:
            OnLeftUp(state, field);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(state, field, static_cast<short>(LOWORD(lParam)),
                        static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave(state, field);
            return 0;
        case WM_TIMER:
            OnTimer(state, wParam);
            return 0;
        case WM_KEYDOWN:
            return OnKeyDown(state, field, wParam) ? 0
                                                   : DefWindowProcW(field, message, wParam, lParam);
        case WM_KEYUP:
        case WM_MBUTTONUP:
            OnKeyUp(state, field);
            return 0;
        case WM_MBUTTONDOWN:
            OnMiddleDown(state, field);
            return 0;
        case WM_MOUSEWHEEL:
            OnWheel(state, wParam);
            return 0;
        case WM_COMMAND:
            // Both notifications are taken from any child; the edit is the only one.
            if (HIWORD(wParam) == EN_CHANGE) OnEditChange(state, field);
            if (HIWORD(wParam) == EN_KILLFOCUS) OnEditFocusLost(state, field);
            return 0;
        case WM_SETTEXT:
            return OnSetText(state, lParam);
        case WM_GETTEXT:
            return SendMessageW(state.edit, WM_GETTEXT, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return SendMessageW(state.edit, WM_GETTEXTLENGTH, 0, 0);
        case WM_SETFOCUS:
            SetFocus(state.edit);
            return 0;
        case WM_KILLFOCUS:
            OnKillFocus(state, field);
            return 0;
        case WM_ENABLE:
            // The edit is enabled and disabled along with the field. Erasing is requested so the
            // frame and arrows redraw in the new colours.
            EnableWindow(state.edit, static_cast<BOOL>(wParam));
            InvalidateRect(field, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            // A disabled or read-only edit asks for its colours with WM_CTLCOLORSTATIC, so both
            // messages go to OnControlColor.
            return reinterpret_cast<LRESULT>(
                OnControlColor(reinterpret_cast<HDC>(wParam), message == WM_CTLCOLOREDIT));
        case WM_NCDESTROY:
            // The repeat timer is killed before the state that records it is freed.
            StopRepeat(state, field);
            DeleteControlState<SpinFieldState>(field);
            return 0;
        default:
            return DefWindowProcW(field, message, wParam, lParam);
    }
}

// These keys belong to the container. The edit forwards them on both key down and key up.
bool IsContainerKey(WPARAM key) {
    return key == VK_SPACE || key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN;
}

SpinFieldState* SpinOf(HWND field) {
    return ControlStateOf<SpinFieldState>(field);
}

// Digits, and a leading minus where the range is signed (ES_NUMBER would
// refuse it); the Space character never.
bool AcceptsChar(HWND edit, WPARAM unit) {
    // An edit whose parent has no spin state accepts every character.
    const SpinFieldState* state = SpinOf(GetParent(edit));
    if (!state) return true;
    char text[kTextUnits + 1];
    const std::string_view shown = ReadEditText(edit, text);
    DWORD start = 0, end = 0;
    // The selection is passed along so that text that typing will replace is accounted for.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return SpinAcceptsChar(static_cast<unsigned>(unit), shown, start, end, state->minimum);
}

// Narrows the edit's margins when the longest value of the range would not
// fit between them: a typed value would otherwise scroll its first
// characters (a minus sign) out of view. Again after every WM_SETFONT, which
// gives the edit the font's own margins back.
void FitEditMargins(HWND edit) {
    const SpinFieldState* state = SpinOf(GetParent(edit));
    if (!state) return;
    RECT client = {};
    GetClientRect(edit, &client);
    const HDC dc = GetDC(edit);
    if (!dc) return;
    const HGDIOBJ old = SelectObject(dc, g_interfaceFonts.normalFont);
    int widest = 0;
    for (const int32_t limit : {state->minimum, state->maximum}) {
        WCHAR text[16];
        const int length = wsprintfW(text, L"%d", limit);
        SIZE size = {};
        if (GetTextExtentPoint32W(dc, text, length, &size)) widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    const DWORD margins = static_cast<DWORD>(SendMessageW(edit, EM_GETMARGINS, 0, 0));
    const int room = client.right - widest;
    if (LOWORD(margins) + HIWORD(margins) <= room) return;
    // The caret takes a pixel beside the text.
    const int side = std::max(0, (room - 1) / 2);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(side, side));
}

// The edit hands the field's keys and the middle button to the field, and
// swallows the Space character and the right button (no context menu).
LRESULT CALLBACK SpinEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            // Only a font given back needs setting: WM_SETFONT resets the
            // margins, and the edit repaints (erases again) when they are
            // fitted anew, which would go on for ever.
            const auto font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
            if (font != g_interfaceFonts.normalFont)
                SendMessageW(edit, WM_SETFONT,
                             reinterpret_cast<WPARAM>(g_interfaceFonts.normalFont), FALSE);
            // Margins are fitted again on every erase. Paint only finds WM_SETFONT's reset by
            // repairing it afterwards.
            FitEditMargins(edit);
            break;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            // The container's answer is returned and the edit never sees these keys.
            if (IsContainerKey(wParam))
                return SendMessageW(GetParent(edit), message, wParam, lParam);
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return SendMessageW(GetParent(edit), message, wParam, lParam);
        case WM_CHAR:
            if (!AcceptsChar(edit, wParam)) return 0;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            // Both right-button messages are swallowed, so the edit shows no context menu.
            return 0;
        default:
            break;
    }
    // All other messages go to the saved Edit procedure, which is the same for every edit of the
    // class.
    return CallWindowProcW(g_editProc, edit, message, wParam, lParam);
}

} // namespace

HWND CreateSpinField(HWND parent, int id, int x, int y, int width, int32_t minimum, int32_t maximum,
                     int32_t value) {
    SpinFieldState initial;
    // Neither value nor default is clamped to the range at creation.
    initial.value = initial.defaultValue = value;
    initial.minimum = minimum;
    initial.maximum = maximum;
    initial.width = width;
    initial.id = static_cast<WORD>(id);
    // WS_CLIPCHILDREN keeps the frame and arrow painting off the edit. The container is 20 pixels
    // tall; the edit sits inside its frame at (1, 1), 18 pixels tall, and spans the width left of
    // the arrow zone.
    const HWND field = CreateControl(parent, id, L"", WS_CLIPCHILDREN | WS_TABSTOP, x, y, width, 20,
                                     initial, WindowProcOf<SpinFieldState, SpinFieldMessage>);
    if (!field) return nullptr;
    SpinFieldState& state = *SpinOf(field);
    WCHAR text[16];
    wsprintfW(text, L"%d", value);
    const DWORD align = SpinDigitsCentred(minimum, maximum) ? ES_CENTER : ES_RIGHT;
    // A signed range takes a minus, which ES_NUMBER refuses: SpinEditProc
    // filters the characters instead.
    const DWORD digits = minimum >= 0 ? ES_NUMBER : 0;
    // Made with its text, so that creating it notifies nobody.
    state.edit = CreateWindowExW(
        0, L"Edit", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | digits | ES_AUTOHSCROLL | align, 1,
        1, width - kArrowZone, 18, field,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(static_cast<WORD>(id + kEditIdOffset))),
        GetModuleHandleW(nullptr), nullptr);
    if (!state.edit) {
        // Without an edit the container is destroyed and creation fails as a whole.
        DestroyWindow(field);
        return nullptr;
    }
    SendMessageW(state.edit, WM_SETFONT, reinterpret_cast<WPARAM>(g_interfaceFonts.normalFont),
                 FALSE);
    // EM_LIMITTEXT caps typing at 6 characters; text set by WM_SETTEXT is not limited by it.
    SendMessageW(state.edit, EM_LIMITTEXT, 6, 0);
    FitEditMargins(state.edit);
    // Subclassing comes last, so the WM_SETFONT above went straight to the original procedure.
    const auto original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(state.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpinEditProc)));
    if (!g_editProc) g_editProc = original;
    return field;
}

int32_t GetSpinValue(HWND field) {
    const SpinFieldState* state = SpinOf(field);
    return state ? state->value : 0;
}

int32_t SetSpinValue(HWND field, int32_t value) {
    SpinFieldState* state = SpinOf(field);
    if (!state) return 0;
    // The value is stored unclamped and written out. The resulting EN_CHANGE passes through
    // OnEditChange, and tells the parent, before the value is returned.
    state->value = value;
    ShowSpinValue(*state);
    return state->value;
}

void CorrectSpinValue(HWND field, int32_t value) {
    SpinFieldState* state = SpinOf(field);
    if (!state) return;
    state->value = value;
    // While the edit has the focus, the typed text is left alone. OnEditFocusLost shows the value
    // once typing ends.
    if (GetFocus() != state->edit) ShowSpinValue(*state);
}

int32_t SetSpinMaximum(HWND field, int32_t maximum) {
    SpinFieldState* state = SpinOf(field);
    if (!state) return 0;
    // Only the maximum moves. The minimum and the default are not checked against it, and the
    // margins are refitted for the new limit.
    state->maximum = maximum;
    FitEditMargins(state->edit);
    if (state->value > maximum) {
        state->value = maximum;
        ShowSpinValue(*state);
    }
    return state->value;
}

void SetSpinDefault(HWND field, int32_t value) {
    if (SpinFieldState* state = SpinOf(field))
        state->defaultValue = ClampToRange(value, state->minimum, state->maximum);
}
