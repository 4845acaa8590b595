/*
 * Places, creates, shows, paints and destroys the small popup tool windows of class "VxTool" that
 * the main window owns, and gives them their shared message handling. CreateToolWindow records the
 * document and pointers to the two stored coordinates, gets the rectangle from PlacedRect, then
 * puts the caller's state into GWLP_USERDATA and swaps in the caller's window procedure. The
 * stored coordinates are shared state: PlacedRect may write them when it moves a first-made window
 * clear of others, and every WM_MOVE writes them again. ShowToolWindow sets the alpha before
 * showing, and the paint helpers must bracket any painting.
 */
#include "viewer/windows/tool_window.h"

#include <vector>

#include "viewer/controls/control_drawing.h"
#include "viewer/controls/list_box.h"
#include "viewer/document/document.h"
#include "viewer/logic/preferences.h"
#include "viewer/logic/window_placement.h"
#include "viewer/style/style.h"
#include "viewer/platform/window_utils.h"

namespace {

// A window's frame and the bottom of its top band (caption and menu bar).
OpenWindow OpenWindowOf(HWND window, bool under) {
    RECT frame = {};
    GetWindowRect(window, &frame);
    // The client origin in screen coordinates marks where the top band ends: a frame top of 100
    // with a 30-pixel caption and menu gives 130.
    POINT client = {0, 0};
    ClientToScreen(window, &client);
    return {{frame.left, frame.top, frame.right, frame.bottom}, client.y, under};
}

// Adds a visible List or tool window to the list in data.
BOOL CALLBACK AddOpenWindow(HWND window, LPARAM data) {
    WCHAR name[8] = {};
    // Hidden windows, and those whose class name cannot be read, are skipped; returning TRUE keeps
    // the enumeration going.
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 8)) return TRUE;
    if (lstrcmpW(name, L"VxTool") != 0 && lstrcmpW(name, L"VxDcTl") != 0) return TRUE;
    reinterpret_cast<std::vector<OpenWindow>*>(data)->push_back(OpenWindowOf(window, false));
    return TRUE;
}

// The stored position kept on the screen; a window never placed yet opens
// beside the main window, not over the image, and never over its caption
// buttons. The first time in a run it keeps clear of the List and the tool
// windows open already (KeepClearOfOpenWindows);
// made again (after a change of display mode) it comes back where it was.
RECT PlacedRect(const ToolWindow& tool, int clientHeight) {
    const int width = kToolWindowWidth + ToolWindowFrameWidth();
    const int height = clientHeight + ToolWindowFrameHeight();
    const ScreenRect work = WorkArea();
    ScreenRect placed;
    // Either coordinate holding the default marker counts as never placed, so both are replaced
    // together.
    if (*tool.xPosition == kDefaultWindowPosition || *tool.yPosition == kDefaultWindowPosition) {
        RECT owner = {};
        GetWindowRect(tool.document->host->OwnerWindow(), &owner);
        placed = PlaceBeside({owner.left, owner.top, owner.right, owner.bottom}, width, height,
                             work, WindowCaptionOffset());
    } else {
        // A stored position is only pulled back so the whole window fits on the screen; its size
        // comes from the fixed width and the given client height.
        const int x = FitToScreenX(*tool.xPosition, width);
        const int y = FitToScreenY(*tool.yPosition, height);
        placed = {x, y, x + width, y + height};
    }
    RECT rect = {placed.left, placed.top, placed.right, placed.bottom};
    // CreateToolWindow sets madeBefore only after a successful creation, so every later placement
    // in the run, including each resize, skips this step.
    if (!tool.madeBefore) {
        const RECT clear =
            KeepClearOfOpenWindows(rect, ToolWindowFrameHeight() - GetSystemMetrics(SM_CYDLGFRAME),
                                   tool.document->host->OwnerWindow());
        // Moved, the window keeps its new place as one the user gave it.
        if (clear.left != rect.left || clear.top != rect.top) {
            *tool.xPosition = clear.left;
            *tool.yPosition = clear.top;
        }
        rect = clear;
    }
    return rect;
}

void OnMove(const ToolWindow& tool, HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    *tool.xPosition = rect.left;
    *tool.yPosition = rect.top;
}

} // namespace

// Gathers this thread's visible List and tool windows, plus the owner marked as lying under them
// unless it is minimised, and passes them with the work area to the ScreenRect version.
RECT KeepClearOfOpenWindows(const RECT& placed, int bandHeight, HWND owner) {
    std::vector<OpenWindow> open;
    EnumThreadWindows(GetCurrentThreadId(), AddOpenWindow, reinterpret_cast<LPARAM>(&open));
    if (!IsIconic(owner)) open.push_back(OpenWindowOf(owner, true));
    const ScreenRect clear = KeepClearOfOpenWindows(
        {placed.left, placed.top, placed.right, placed.bottom}, bandHeight, open, WorkArea());
    return {clear.left, clear.top, clear.right, clear.bottom};
}

bool CreateToolWindow(ToolWindow& tool, Document& document, const WCHAR* caption, int32_t* x,
                      int32_t* y, int clientHeight, WNDPROC procedure, void* state) {
    // A window already open is left as it is and reported as not made.
    if (tool.window) return false;
    tool.document = &document;
    tool.xPosition = x;
    tool.yPosition = y;
    const RECT rect = PlacedRect(tool, clientHeight);
    // WS_EX_LAYERED lets ApplyToolWindowAlpha set the opacity; a layered window stays invisible
    // until its attributes are set, which is why ShowToolWindow applies the alpha first.
    const HWND window =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, L"VxTool", caption,
                        WS_POPUPWINDOW | WS_DLGFRAME, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, document.host->OwnerWindow(), nullptr,
                        document.host->Instance(), nullptr);
    if (!window) return false;
    tool.window = window;
    tool.madeBefore = true;
    // The state goes in before the procedure is swapped, so the first message the new procedure
    // gets can already find it.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    return true;
}

void ApplyToolWindowAlpha(const ToolWindow& tool) {
    if (!tool.window) return;
    // In full screen the window is drawn at 220 of 255, slightly see-through over the image.
    SetLayeredWindowAttributes(tool.window, 0, tool.document->host->InFullScreen() ? 220 : 255,
                               LWA_ALPHA);
}

void ShowToolWindow(const ToolWindow& tool) {
    ApplyToolWindowAlpha(tool);
    // SW_SHOWNA shows it without activating, so the main window keeps the focus.
    ShowWindow(tool.window, SW_SHOWNA);
}

void DestroyToolWindow(ToolWindow& tool) {
    if (!tool.window) return;
    const HWND window = tool.window;
    // The handle is cleared and the state pointer removed before DestroyWindow, so messages sent
    // while it is destroyed find no state and the window already counts as closed.
    tool.window = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void ResizeToolWindow(const ToolWindow& tool, int clientHeight) {
    // PlacedRect starts from the stored position, so a resize also pulls the window back onto the
    // screen.
    const RECT rect = PlacedRect(tool, clientHeight);
    SetWindowPos(tool.window, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void RedrawToolWindow(const ToolWindow& tool) {
    if (tool.window) InvalidateWindowTree(tool.window);
}

HDC BeginToolWindowPaint(const ToolWindow& tool, PAINTSTRUCT& ps) {
    const HDC dc = BeginPaint(tool.window, &ps);
    RECT client;
    GetClientRect(tool.window, &client);
    // WM_ERASEBKGND is answered without erasing; the background is filled here instead.
    FillRect(dc, &client, g_styleBrushes.Face);
    return dc;
}

void EndToolWindowPaint(const ToolWindow& tool, PAINTSTRUCT& ps) {
    EndPaint(tool.window, &ps);
}

LRESULT ToolWindowMessage(ToolWindow& tool, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam) {
    switch (message) {
        case WM_MOVE:
            OnMove(tool, window);
            return 1;
        case WM_MOUSEACTIVATE:
            // A nonzero answer from ActivateModalInstead replaces the default activation.
            if (const LRESULT answer =
                    ActivateModalInstead(tool.document->host->OwnerWindow(), LOWORD(lParam)))
                return answer;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_ERASEBKGND:
            return 1;
        case WM_MEASUREITEM:
            OnMeasureItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return 1;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<LRESULT>(
                OnControlColor(reinterpret_cast<HDC>(wParam), message != WM_CTLCOLORSTATIC));
        case WM_MOUSEWHEEL:
            // The main window zooms or browses.
            SendMessageW(tool.document->host->OwnerWindow(), message, wParam, lParam);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}
