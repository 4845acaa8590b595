// The main window's two tooltips: the balloon over the caption's corner that
// sums up the image, and the tracking status tooltip at the client's corner.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "viewer/logic/image_summary.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/platform/window_utils.h"
#include "viewer/platform/wide_text.h"

namespace {

// How long the status tooltip stays up when ShowStatusTooltip is asked to hide it by itself; the
// kStatusTimer it starts is killed by HideStatusTooltip.
constexpr UINT kStatusHideMs = 1250;
// COLORREF values are laid out as 0x00BBGGRR; with three equal bytes each colour is a grey, so the
// byte order does not matter here.
constexpr COLORREF kTipBackground = 0xF0F0F0;
constexpr COLORREF kTipText = 0x101010;

// Each tooltip keeps its tool under the pair of main window and id, 0 for the caption tooltip and
// 1 for the status tooltip, and every message that names a tool must send the same pair, so
// callers fill in only what the message adds.
TTTOOLINFOW ToolInfo(const MainWindowState& state, UINT id) {
    TTTOOLINFOW info = {};
    info.cbSize = sizeof info;
    info.hwnd = state.window;
    info.uId = id;
    return info;
}

// Owned by the main window; TTS_ALWAYSTIP shows the tip even while the window is inactive, and
// TTS_NOPREFIX keeps an ampersand as written. Null on failure: callers store it anyway, and every
// function here checks the handle first.
HWND CreateTip(HINSTANCE instance, HWND owner, DWORD style, int maxWidth) {
    const HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | style, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                     instance, nullptr);
    if (!tip) return nullptr;
    // A maximum width makes the tooltip multiline, so it wraps long text and honours the line
    // break in the caption text.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, maxWidth);
    SendMessageW(tip, TTM_SETTIPBKCOLOR, kTipBackground, 0);
    SendMessageW(tip, TTM_SETTIPTEXTCOLOR, kTipText, 0);
    // The interface fonts must exist before the tooltips are created; FALSE asks for no redraw.
    SendMessageW(tip, WM_SETFONT, reinterpret_cast<WPARAM>(g_interfaceFonts.normalFont), FALSE);
    return tip;
}

} // namespace

void CreateTooltips(MainWindowState& state) {
    // The tooltip class must be registered before CreateTip names TOOLTIPS_CLASSW.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    state.captionTooltip = CreateTip(state.instance, state.window, TTS_BALLOON, 360);
    if (state.captionTooltip) {
        // The tool's text points at this buffer in the state, so UpdateTitleAndTooltip rewrites
        // the buffer and then sends TTM_UPDATETIPTEXTW.
        lstrcpyW(state.captionTooltipText, L"No image");
        TTTOOLINFOW info = ToolInfo(state, 0);
        // TTF_SUBCLASS lets the tooltip watch the main window's mouse messages itself, so no
        // message needs to be relayed to it.
        info.uFlags = TTF_SUBCLASS;
        info.lpszText = state.captionTooltipText;
        SendMessageW(state.captionTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        // With TTDT_AUTOMATIC the initial delay becomes 250 ms, and the pop-up and reshow delays
        // are derived from it.
        SendMessageW(state.captionTooltip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 250);
        PlaceCaptionTooltip(state);
    }

    state.statusTooltip = CreateTip(state.instance, state.window, 0, 200);
    if (state.statusTooltip) {
        TTTOOLINFOW info = ToolInfo(state, 1);
        // A tracking tool appears only through TTM_TRACKACTIVATE, at the screen point given by
        // TTM_TRACKPOSITION (TTF_ABSOLUTE), not next to the cursor; TTF_TRANSPARENT lets mouse
        // messages pass through to the window below.
        info.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
        info.lpszText = const_cast<WCHAR*>(L"");
        SendMessageW(state.statusTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

// The hover rectangle is in client coordinates: a caption-high square at the top-left corner. In a
// window the caption lies above the client area, so a caption of 23 gives {0,-23,23,0}; full
// screen has no caption, so the square moves inside the client area.
void PlaceCaptionTooltip(const MainWindowState& state) {
    if (!state.captionTooltip) return;
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    TTTOOLINFOW info = ToolInfo(state, 0);
    info.rect = state.fullScreen ? RECT{0, 0, caption, caption} : RECT{0, -caption, caption, 0};
    SendMessageW(state.captionTooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
}

void UpdateTitleAndTooltip(MainWindowState& state) {
    const bool hasImage = state.image.data != nullptr;
    if (hasImage) {
        SetWindowTextW(state.window, state.windowTitle);
        const std::string mode = FormatModeName(state.image.type);
        const std::string alpha = FormatAlphaState(state.image.type, g_preferences.useAlpha != 0);
        char text[200];
        // For a 640 x 480 image the first line reads "Size: 640 x 480 pixel"; WidenText writes the
        // result into the buffer that the tool's text points at.
        wsprintfA(text, "Size: %i x %i pixel \n\rMode: %s  %s", static_cast<int>(state.image.width),
                  static_cast<int>(state.image.height), mode.c_str(), alpha.c_str());
        WidenText(text, state.captionTooltipText);
    } else {
        SetWindowTextW(state.window, L"Vx - Version 1.1.7");
        lstrcpyW(state.captionTooltipText, L"no image");
    }
    // The title and buffer are set even without a tooltip; only the tooltip messages depend on it.
    if (!state.captionTooltip) return;
    // TTI_INFO shows an info icon with the window title as the balloon's heading; TTI_NONE with an
    // empty string removes both.
    SendMessageW(state.captionTooltip, TTM_SETTITLEW, hasImage ? TTI_INFO : TTI_NONE,
                 reinterpret_cast<LPARAM>(hasImage ? state.windowTitle : L""));
    TTTOOLINFOW info = ToolInfo(state, 0);
    info.lpszText = state.captionTooltipText;
    SendMessageW(state.captionTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

// The tip goes at the top-left corner of the client area. In a window that corner lies past the
// border and caption, so the window corner is moved by both; full screen has no frame, so the
// window corner is used as it is.
void ShowStatusTooltip(const MainWindowState& state, const char* text, bool autoHide) {
    if (!state.statusTooltip) return;
    RECT window;
    GetWindowRect(state.window, &window);
    int x = window.left;
    int y = window.top;
    if (!state.fullScreen) {
        x += WindowBorderWidth();
        y += WindowCaptionOffset();
    }
    WCHAR wide[200];
    WidenText(text, wide);
    TTTOOLINFOW info = ToolInfo(state, 1);
    info.lpszText = wide;
    SendMessageW(state.statusTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    MoveStatusTooltip(state, x, y);
    // Activated only after the text and position are set, so it never shows old text at the old
    // place.
    SendMessageW(state.statusTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    // SetTimer with an id already running replaces that timer, so each new message restarts the
    // hide countdown.
    if (autoHide) SetTimer(state.window, kStatusTimer, kStatusHideMs, nullptr);
}

void HideStatusTooltip(const MainWindowState& state) {
    if (state.statusTooltip) {
        TTTOOLINFOW info = ToolInfo(state, 1);
        SendMessageW(state.statusTooltip, TTM_TRACKACTIVATE, FALSE,
                     reinterpret_cast<LPARAM>(&info));
    }
    // Runs even without a tooltip, so a pending hide timer is always stopped.
    KillTimer(state.window, kStatusTimer);
}

void MoveStatusTooltip(const MainWindowState& state, int x, int y) {
    if (state.statusTooltip)
        SendMessageW(state.statusTooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
}

void ShowOptionToggled(const MainWindowState& state, const char* name, bool on) {
    char text[200];
    // For example "Alpha", on gives "Alpha turned on", which hides itself after the timer.
    wsprintfA(text, "%s turned %s", name, on ? "on" : "off");
    ShowStatusTooltip(state, text, true);
}
