/*
 * Reads system metrics and parameters to size windows, and works within Win32's rules on
 * activation and focus for this thread's windows. The frame helpers count the sizing frame twice
 * (once per side) and the caption once. ModalWindowUp and ActivateModalInstead both walk this
 * thread's top-level windows with EnumThreadWindows, and their callbacks report through the LPARAM
 * and stop the walk early once they find a match. FormatFontLabel measures in the context it is
 * given, so the caller's selected font decides the fit.
 */
#include "viewer/platform/window_utils.h"

#include <cstdlib>
#include <cstring>

int CaptionFitWidth(const WCHAR* caption, int minimum) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    // Without the metrics no caption font can be made, so the minimum is returned.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return minimum;
    const HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    const HDC dc = GetDC(nullptr);
    SIZE text = {};
    // If either the font or the screen context could not be had, the text counts as 0 wide.
    if (font && dc) {
        const HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, caption, lstrlenW(caption), &text);
        SelectObject(dc, old);
    }
    if (dc) ReleaseDC(nullptr, dc);
    if (font) DeleteObject(font);
    // Icon and close box, each a caption button wide, and a margin at each
    // end of the text.
    const int width = int(text.cx) + 2 * GetSystemMetrics(SM_CXSIZE) + 16;
    // Example: text 100 pixels wide and SM_CXSIZE 18 give 100 + 36 + 16 = 152; with a minimum of
    // 200 the answer is 200.
    return width > minimum ? width : minimum;
}

int WindowFrameWidth() {
    return 2 * GetSystemMetrics(SM_CXFRAME);
}

int WindowFrameHeight() {
    return 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
}

int WindowBorderWidth() {
    return GetSystemMetrics(SM_CXFRAME);
}

int WindowCaptionOffset() {
    return GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
}

ScreenRect WorkArea() {
    // Starts as the whole screen before the work-area query fills it in.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {area.left, area.top, area.right, area.bottom};
}

bool RestoreIfMinimised(HWND window) {
    if (!IsIconic(window)) return false;
    ShowWindow(window, SW_RESTORE);
    return true;
}

void BringToFront(HWND window) {
    const DWORD self = GetCurrentThreadId();
    const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // Joining the foreground thread's input lets SetForegroundWindow and SetFocus act across
    // threads; there is nothing to join when there is no foreground window (id 0) or it is this
    // thread's own, and the link is undone right after.
    const bool attach = front != 0 && front != self;
    if (attach) AttachThreadInput(self, front, TRUE);
    SetForegroundWindow(window);
    SetFocus(window);
    if (attach) AttachThreadInput(self, front, FALSE);
}

namespace {

BOOL CALLBACK FindDisabledWindow(HWND window, LPARAM found) {
    // A visible but disabled window is taken as the owner that a modal window disabled; the walk
    // stops at the first one.
    if (!IsWindowVisible(window) || IsWindowEnabled(window)) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

} // namespace

bool ModalWindowUp() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), FindDisabledWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

namespace {

// The topmost visible, enabled dialog of the thread that the owner in
// found[0] owns (through others too) goes to found[1].
BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM data) {
    HWND* found = reinterpret_cast<HWND*>(data);
    WCHAR name[8] = {};
    // Skipped are the owner itself, hidden or disabled windows, those with another root owner, and
    // any class other than "#32770", the dialog class; 8 units fit that name and its terminator.
    if (window == found[0] || !IsWindowVisible(window) || !IsWindowEnabled(window) ||
        GetAncestor(window, GA_ROOTOWNER) != found[0] || !GetClassNameW(window, name, 8) ||
        lstrcmpW(name, L"#32770") != 0)
        return TRUE;
    found[1] = window;
    return FALSE;
}

} // namespace

LRESULT ActivateModalInstead(HWND owner, WORD hitTest) {
    // An enabled owner has no modal window over it, so the usual activation applies.
    if (IsWindowEnabled(owner)) return 0;
    HWND found[2] = {owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindOwnedDialog, reinterpret_cast<LPARAM>(found));
    if (!found[1]) return 0;
    // The window may still be dragged aside by its caption.
    if (hitTest == HTCAPTION) return MA_NOACTIVATE;
    SetForegroundWindow(found[1]);
    // The click is dropped, so it does not reach the window.
    return MA_NOACTIVATEANDEAT;
}

int ToolWindowFrameWidth() {
    return 2 * GetSystemMetrics(SM_CXDLGFRAME);
}

int ToolWindowFrameHeight() {
    return 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYSMCAPTION);
}

namespace {

BOOL CALLBACK InvalidateChildCallback(HWND child, LPARAM) {
    InvalidateRect(child, nullptr, TRUE);
    return TRUE;
}

} // namespace

void InvalidateWindowTree(HWND window) {
    if (!window) return;
    InvalidateRect(window, nullptr, TRUE);
    EnumChildWindows(window, InvalidateChildCallback, 0);
}

int PixelsToPoints(int height, HDC context) {
    // Example: lfHeight -16 at 96 pixels per inch gives MulDiv(-16, 72, 96) = -12, so 12 points;
    // abs covers the negative heights that LOGFONT uses.
    return std::abs(MulDiv(height, 72, GetDeviceCaps(context, LOGPIXELSY)));
}

std::string FormatFontLabel(int width, const LOGFONTA& font, HDC context) {
    const std::string size = std::to_string(PixelsToPoints(font.lfHeight, context)) + "pt";
    std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    const auto fits = [&](const std::string& text) {
        SIZE extent = {};
        GetTextExtentPoint32A(context, text.c_str(), static_cast<int>(text.size()), &extent);
        return extent.cx <= width;
    };
    std::string label = face + " " + size;
    if (fits(label)) return label;
    // The first cut keeps all but the last two characters of the face.
    face.resize(face.size() >= 2 ? face.size() - 2 : 0);
    for (;;) {
        label = face + "... " + size;
        // An empty face ends the loop with "... <size>", whether or not that fits.
        if (face.empty() || fits(label)) return label;
        face.pop_back();
    }
}
