/*
 * A self-painted text label. Its font comes from one of four styles, read from the window's user
 * data; CreateLabel hands the style to CreateControlWindow as creation data. Disabled labels are
 * drawn in the shadow colour. Painting fills the whole face only on WM_ERASEBKGND; otherwise it
 * draws just the text on an opaque background. IsLabel recognises a label by its window procedure.
 */
#include "viewer/controls/label.h"

#include "viewer/controls/control_base.h"
#include "viewer/logic/control_values.h"
#include "viewer/style/style.h"

namespace {

// Text longer than this is cut off when painted.
constexpr int kLabelTextUnits = 79;

HFONT LabelFont(LONG_PTR style) {
    // 1 is normal, 2 small bold, 3 bold; any other value, 0 included, is small.
    switch (style) {
        case 1:
            return g_interfaceFonts.normalFont;
        case 2:
            return g_interfaceFonts.smallBoldFont;
        case 3:
            return g_interfaceFonts.boldFont;
        default:
            return g_interfaceFonts.smallFont;
    }
}

void PaintLabel(HWND label, HDC dc, bool full) {
    RECT client;
    GetClientRect(label, &client);
    if (full) FillRect(dc, &client, g_styleBrushes.Face);
    WCHAR text[kLabelTextUnits + 1];
    const int length = GetWindowTextW(label, text, kLabelTextUnits + 1);
    const HGDIOBJ oldFont = SelectObject(dc, LabelFont(GetWindowLongPtrW(label, GWLP_USERDATA)));
    // WM_ENABLE invalidates with erase, so a change of state repaints in the other colour.
    SetTextColor(dc, IsWindowEnabled(label) ? g_styleColors.Text : g_styleColors.Shadow);
    SetBkColor(dc, g_styleColors.Face);
    SetBkMode(dc, OPAQUE);
    // Clipped to the client rectangle; with OPAQUE, only the text's own cells get the face colour
    // behind them.
    ExtTextOutW(dc, 0, 0, ETO_CLIPPED, &client, text, static_cast<UINT>(length), nullptr);
    // The label's font is taken back out before the device context is handed back.
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            PaintControl(label, PaintLabel);
            return 0;
        case WM_ERASEBKGND:
            PaintLabel(label, reinterpret_cast<HDC>(wParam), true);
            // Returning 1 reports the background as erased; the text is already drawn on it.
            return 1;
        case WM_ENABLE:
            InvalidateRect(label, nullptr, TRUE);
            return 0;
        default:
            return DefWindowProcW(label, message, wParam, lParam);
    }
}

} // namespace

HWND CreateLabel(HWND parent, int id, const WCHAR* text, int x, int y, int width, int style) {
    const HWND label =
        CreateControlWindow(parent, id, text, 0, x, y, width, LabelHeight(style),
                            reinterpret_cast<void*>(static_cast<INT_PTR>(style)), LabelProc);
    return label;
}

void SetLabelText(HWND label, const WCHAR* text) {
    if (!label) return;
    SetWindowTextW(label, text);
    // Erasing and updating at once shows the new text immediately, with no remains of a longer old
    // one.
    InvalidateRect(label, nullptr, TRUE);
    UpdateWindow(label);
}

bool IsLabel(HWND window) {
    return GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(LabelProc);
}
