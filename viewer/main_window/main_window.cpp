// The main window (class "Vx"): its creation, close and destruction, painting,
// scrolling and panning, the mouse, dropped files and handed-over paths. The
// procedure is a table of contents; commands go through main_commands.cpp.
#include "viewer/main_window/main_window.h"

#include <shellapi.h>
#include <windowsx.h>

#include <string>

#include "viewer/windows/about_box.h"
#include "viewer/dialogs/color_chooser.h"
#include "viewer/dialogs/font_dialog.h"
#include "viewer/main_window/acquired_image.h"
#include "viewer/main_window/busy_guard.h"
#include "resources/commands.h"
#include "viewer/settings/favorites_file.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/main_window/full_screen_frame.h"
#include "viewer/windows/actions_window.h"
#include "viewer/windows/histogram_window.h"
#include "viewer/windows/info_window.h"
#include "viewer/main_window/history_commands.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/windows/list_window.h"
#include "viewer/logic/open_texts.h"
#include "viewer/logic/text_utils.h"
#include "viewer/main_window/main_commands.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/style/menus.h"
#include "viewer/main_window/open_image.h"
#include "viewer/main_window/option_setters.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/platform/settings_folder.h"
#include "viewer/platform/shell_link.h"
#include "viewer/style/style.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/main_window/twain_acquire.h"
#include "viewer/platform/unix_path.h"
#include "viewer/main_window/view.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/window_state.h"
#include "viewer/platform/owned_windows_watch.h"
#include "viewer/platform/window_utils.h"
#include "viewer/tool_dialogs/tool_dialog.h"

namespace {

constexpr WCHAR kClassName[] = L"Vx";
// Posted to itself when it was brought up, and when it was activated: the
// tool windows are lifted above it once Wine has finished restacking
// (owned_windows_watch.h).
constexpr UINT kMsgKeepToolWindowsAbove = WM_APP + 4;
constexpr UINT kMsgRaiseToolWindows = WM_APP + 5;

// Creation

void OnCreate(MainWindowState& state, HWND window) {
    state.window = window;
    state.background = g_preferences.backgroundColor;
    state.backgroundBrush = CreateSolidBrush(state.background.ToCOLORREF());
    DragAcceptFiles(window, TRUE);
    state.menuResource = LoadMenuW(state.instance, L"Vx");
    state.mainMenu = state.menuResource ? GetSubMenu(state.menuResource, 0) : nullptr;
    state.mainDC = GetDC(window);
    // The sources join the menu before it is made owner-drawn.
    if (LoadTwainManager(window)) BuildAcquireMenu(state);
    if (state.mainMenu) MakeMenuOwnerDrawn(state.mainMenu);
    ApplyStretchMode(state);

    SetUseAlpha(state, g_preferences.useAlpha);
    SetUseBackground(state, g_preferences.useBackground);
    SetDither(state, g_preferences.dither);
    SetMonochromeDither(state, g_preferences.monochromeDither);
    SetMultipageDialog(state, g_preferences.multipageDialog);

    CheckMainMenuItem(state, CMD_FULL_SCREEN, false);
    CheckMainMenuItem(state, CMD_SLIDESHOW, false);
    CheckMainMenuItem(state, CMD_AUTO_FOCUS, g_preferences.autoFocus);
    CheckMainMenuItem(state, CMD_WARNING_MESSAGES, g_preferences.warningMessages);
    CheckMainMenuItem(state, CMD_ASK_IF_CHANGED, g_preferences.askIfChanged);
    CheckMainMenuItem(state, CMD_DIALOG_TIPS, g_preferences.dialogTips);
    CheckMainMenuItem(state, CMD_HIGH_QUALITY_RESIZING, g_preferences.highQualityResizing);
    CheckMainMenuItem(state, CMD_UPSAMPLE_SMALLER, g_preferences.upsampleSmallImages);
    CheckMainMenuItem(state, CMD_STYLE_LIGHT, g_preferences.interfaceStyle == 0);
    CheckMainMenuItem(state, CMD_STYLE_DARK, g_preferences.interfaceStyle == 1);
    CheckMainMenuItem(state, CMD_WHEEL_ZOOM, g_preferences.wheelZoom != 0);
    CheckMainMenuItem(state, CMD_WHEEL_BROWSE, g_preferences.wheelZoom == 0);
    CheckMainMenuItem(state, CMD_UNIT_CM, g_preferences.resolutionUnit == 0);
    CheckMainMenuItem(state, CMD_UNIT_INCH, g_preferences.resolutionUnit == 1);
    // Off until each tool window opens (at start-up when it was open at exit).
    for (UINT id : {CMD_INFO_WINDOW, CMD_LIST_WINDOW, CMD_HISTOGRAM_WINDOW, CMD_ACTIONS_WINDOW})
        CheckMainMenuItem(state, id, false);
    SetTransitionEffect(state, g_preferences.transitionEffect);
    UpdateModeMenu(state);
    // The tool windows open at the last exit come back, in this order (the
    // last opened lies on top).
    if (g_preferences.listWindowShown) ShowListWindow(state.listWindow, state, true);
    if (g_preferences.actionsWindowShown)
        CreateActionsWindow(state.actionsWindow, state, state.actionsHost);
    if (g_preferences.histogramWindowShown) CreateHistogramWindow(state.histogramWindow, state);
    if (g_preferences.infoWindowShown) CreateInfoWindow(state.infoWindow, state);

    SCROLLINFO empty = {sizeof empty, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 1, 0, 0};
    SetScrollInfo(window, SB_HORZ, &empty, FALSE);
    SetScrollInfo(window, SB_VERT, &empty, FALSE);
    state.view.hBarShown = false;
    state.view.vBarShown = false;
    SetWindowMode(state, g_preferences.windowMode);
}

// A new display mode: the Info, Actions and Histogram windows, whose
// bitmaps and layout were made for the old one, close and open again in the
// start-up order; the other windows repaint.
void OnDisplayChange(MainWindowState& state) {
    const bool actions = state.actionsWindow.tool.window != nullptr;
    const bool histogram = state.histogramWindow.tool.window != nullptr;
    const bool info = state.infoWindow.tool.window != nullptr;
    if (info) CloseInfoWindow(state.infoWindow);
    if (actions) CloseActionsWindow(state.actionsWindow);
    if (histogram) CloseHistogramWindow(state.histogramWindow);
    CloseAboutBox(state.aboutBox, false);
    SetInterfaceStyle(g_preferences.interfaceStyle);
    RefitFullScreenFrame(state);
    if (actions) CreateActionsWindow(state.actionsWindow, state, state.actionsHost);
    if (histogram) CreateHistogramWindow(state.histogramWindow, state);
    if (info) CreateInfoWindow(state.infoWindow, state);
    ApplyStyleToListWindow(state.listWindow);
    RedrawColorChoosers();
    RedrawFontDialog();
    if (state.toolDialogWindow) InvalidateWindowTree(state.toolDialogWindow);
}

// Close and destruction

bool OnClose(MainWindowState& state, HWND window) {
    if (state.busy.Has(BUSY_SAVING) || IsToolDialogWorking()) {
        // Completes once the save thread or the tool dialog's worker has
        // posted its completion.
        PostMessageW(window, WM_CLOSE, 0, 0);
        return false;
    }
    const size_t waiting = state.handOver.Size();
    const bool discard = ConfirmDiscardChanges(state, DiscardFor::Exit);
    if (state.handOver.Size() > waiting) {
        // A second instance handed over a file while the question was up:
        // asked for after the exit, it opens here (the box's closing posted
        // its open), as a running instance opens every path handed to it.
        // A Yes has let the edits go already.
        state.discardAgreed = discard;
        return false;
    }
    if (!discard) return false;
    DragAcceptFiles(window, FALSE);
    SaveListWindowPlacement(state.listWindow);
    SavePreferences(window);
    SaveFavorites(state.favorites);
    return true;
}

// Static destructors do not run once a worker thread existed: everything is
// released here.
void OnDestroy(MainWindowState& state) {
    StopFolderScan(state.folderBrowser);
    CloseExportDialogs(state.listWindow.exports); // the list goes whatever they read
    EmptyFolderList(state.folderBrowser);
    CloseAboutBox(state.aboutBox, false);
    LeaveFullScreenFrame(state);
    state.display.Free(); // may share the image's rows: goes first
    ILClearImage(&state.image);
    ILClearInfo(&state.info);
    state.history.Clear();
    state.favorites.Clear();
    DeleteUndoSnapshot(state.undoSnapshotName);
    ILDestroyHandle(state.handle);
    state.handle = nullptr;
    if (state.mainMenu) FreeOwnerDrawnMenu(state.mainMenu);
    if (state.menuResource) DestroyMenu(state.menuResource);
    state.menuResource = state.mainMenu = nullptr;
    if (state.backgroundBrush) DeleteObject(state.backgroundBrush);
    state.backgroundBrush = nullptr;
    DestroyInterfaceStyle();
    ReleaseShellLinkResolver();
    UnloadTwainManager();
    PostQuitMessage(0);
}

// Painting

void OnPaint(const MainWindowState& state, HWND window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    if (IsFullScreenFrameShown(state.fullScreenFrame)) {
        PaintFullScreenFrame(state.fullScreenFrame, dc);
        EndPaint(window, &ps);
        return;
    }
    const ViewGeometry& view = state.view;
    if (!state.display.IsEmpty() && view.displayWidth > 0 && view.displayHeight > 0) {
        state.display.DrawScaled(dc, view.displayLeft, view.displayTop, view.displayWidth,
                                 view.displayHeight);
        ExcludeClipRect(dc, view.displayLeft, view.displayTop, view.displayLeft + view.displayWidth,
                        view.displayTop + view.displayHeight);
    }
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, state.backgroundBrush);
    SelectClipRgn(dc, nullptr);
    EndPaint(window, &ps);
}

// Owner-drawn items: the main window owns only menu items.
void OnDrawItem(const DRAWITEMSTRUCT* item) {
    if (item->CtlType == ODT_MENU) DrawMenuItem(item);
}

void OnMeasureItem(HWND window, MEASUREITEMSTRUCT* item) {
    if (item->CtlType == ODT_MENU) MeasureMenuItem(window, item);
}

// Scrolling and the mouse

int NewScrollPosition(WORD code, int current, int page, int thumb) {
    switch (code) {
        case SB_LINEUP:
            return current - 1;
        case SB_LINEDOWN:
            return current + 1;
        case SB_PAGEUP:
            return current - page;
        case SB_PAGEDOWN:
            return current + page;
        case SB_THUMBTRACK:
            return thumb;
        default:
            return current;
    }
}

// The thumb's position from the bar itself: the message carries only 16
// bits of it, and a zoomed display can be wider than that.
int ThumbTrackPosition(HWND window, int bar) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    return GetScrollInfo(window, bar, &info) ? info.nTrackPos : 0;
}

void OnHScroll(MainWindowState& state, HWND window, WORD code) {
    const ViewGeometry& view = state.view;
    ScrollViewHorizontally(state, NewScrollPosition(code, view.scrollX, view.clientWidth,
                                                    ThumbTrackPosition(window, SB_HORZ)));
}

void OnVScroll(MainWindowState& state, HWND window, WORD code) {
    const ViewGeometry& view = state.view;
    ScrollViewVertically(state, NewScrollPosition(code, view.scrollY, view.clientHeight,
                                                  ThumbTrackPosition(window, SB_VERT)));
}

void OnMouseMove(MainWindowState& state, int x, int y) {
    if (state.panning) {
        ScrollViewHorizontally(state, state.view.scrollX + (state.lastMouse.x - x));
        ScrollViewVertically(state, state.view.scrollY + (state.lastMouse.y - y));
    }
    state.lastMouse = {x, y};
    ProbeMouseMove(state.histogramWindow);
}

void OnLButtonDown(MainWindowState& state, HWND window, int x, int y, WPARAM keys) {
    state.lastMouse = {x, y};
    if (keys & MK_CONTROL) {
        LockProbeAtMouse(state.histogramWindow); // picks the pixel into the Histogram window
        return;
    }
    if (state.view.hBarShown || state.view.vBarShown) {
        SetCapture(window);
        SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
        state.panning = true;
    }
}

void OnLButtonUp(MainWindowState& state) {
    if (!state.panning) return;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    ReleaseCapture();
    state.panning = false;
}

// Capture taken away mid-drag (a box, another window): the button-up never
// comes, so the image must stop following the mouse here.
void OnCaptureChanged(MainWindowState& state) {
    state.panning = false;
}

void OnRButtonDown(const MainWindowState& state, HWND window, int x, int y, WPARAM keys) {
    RECT client;
    GetClientRect(window, &client);
    const POINT point = {x, y};
    if (PtInRect(&client, point))
        ShowContextMenu(state, &point, keys & (MK_SHIFT | MK_CONTROL), false);
}

// A minimised window keeps its view (and the zoom in its title) for when it
// comes back: laid out for no client area it would read 0%.
void OnSize(MainWindowState& state, WPARAM kind, int width, int height) {
    if (kind == SIZE_MINIMIZED) return;
    state.view.clientWidth = width;
    state.view.clientHeight = height;
    LayoutView(state, state.view.zoomLevel, false);
}

void OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = 2 * GetSystemMetrics(SM_CXFRAME) + 32;
    info->ptMinTrackSize.y = 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + 32;
}

// The slideshow keeps the screen awake.
bool SwallowsSystemCommand(const MainWindowState& state, WPARAM command) {
    const WPARAM kind = command & 0xFFF0;
    return state.slideshow && (kind == SC_SCREENSAVE || kind == SC_MONITORPOWER);
}

// False for timers that are not the main window's own.
bool OnTimer(MainWindowState& state, HWND window, UINT_PTR timer) {
    if (state.ownedWindowsWatch.OnTimer(window, timer)) return true;
    switch (timer) {
        case kSlideshowTimer:
            PostMessageW(window, WM_COMMAND, CMD_NEXT_IMAGE, 0);
            return true;
        case kStatusTimer:
            HideStatusTooltip(state);
            return true;
        default:
            return false;
    }
}

// Paths from outside: dropped files and paths of a second instance

// The one road of every path from outside after the guard: a folder is
// replaced by its first supported file, then the file is opened. False when
// the guard refused.
bool OpenPathFromOutside(MainWindowState& state, const WCHAR* path) {
    if (!BeginImageChange(state, ImageChange::Open, ChangeAsker::User)) return false;
    WCHAR opened[kPathUnits];
    lstrcpynW(opened, path, kPathUnits);
    if (FindFirstImageInFolder(opened) == 0)
        ShowNoImagesInFolder(state, opened);
    else if (opened[0]) {
        // The folder position follows the file tried, whether it loaded or
        // not.
        OpenImageFile(state, opened, 0);
        ScanFolder(state.folderBrowser, opened, false);
    }
    return true;
}

void FocusAfterHandOver(const MainWindowState& state) {
    if (!g_preferences.autoFocus || state.fullScreen) return;
    if (!RestoreIfMinimised(state.window)) BringToFront(state.window);
}

// A dropped action-list file is applied to the current image.
void OnDroppedActionList(MainWindowState& state, const WCHAR* path) {
    if (!state.image.data) {
        WCHAR text[64];
        CopyToWide(DroppedActionListError(false), text);
        ShowError(state, text);
        return;
    }
    ApplyActionListFile(state, ToLibraryPath(path).c_str());
}

// A path the viewer cannot keep is refused with a box that names it, never
// cut into another file's name.
void RefuseLongPath(MainWindowState& state, std::u16string_view path) {
    std::u16string text = FormatPathTooLong(path, kPathUnits);
    ShowError(state, reinterpret_cast<const WCHAR*>(text.c_str()));
}

void OnDropFiles(MainWindowState& state, HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length >= kPathUnits) {
        std::u16string whole(length + 1, u'\0');
        DragQueryFileW(drop, 0, reinterpret_cast<WCHAR*>(whole.data()), length + 1);
        DragFinish(drop);
        whole.resize(length);
        RefuseLongPath(state, whole);
        return;
    }
    WCHAR path[kPathUnits] = {};
    if (length > 0) DragQueryFileW(drop, 0, path, kPathUnits);
    DragFinish(drop);
    if (!path[0]) return;
    if (IsActionListFile(ToU16(path))) {
        OnDroppedActionList(state, path);
        return;
    }
    OpenPathFromOutside(state, path);
    if (g_preferences.autoFocus) BringToFront(state.window);
}

void OnOpenPathAtom(MainWindowState& state, ATOM atom) {
    WCHAR path[kPathUnits] = {};
    GlobalGetAtomNameW(atom, path, kPathUnits);
    GlobalDeleteAtom(atom);
    OpenHandedOverPath(state, ToU16(path));
}

// A second instance's path that did not fit into an atom. One too long for
// the viewer is taken too: its turn in the queue refuses it with a box (a
// box here would hold the second instance until its wait ran out).
bool OnCopyData(MainWindowState& state, HWND window, const COPYDATASTRUCT* data) {
    if (!data || data->dwData != kCopyDataOpenPath || !data->lpData) return false;
    const size_t units = data->cbData / sizeof(WCHAR);
    if (units == 0 || units > kLongestPathUnits) return false;
    const auto* text = static_cast<const WCHAR*>(data->lpData);
    std::u16string path;
    for (size_t i = 0; i < units && text[i]; ++i)
        path.push_back(static_cast<char16_t>(text[i]));
    if (path.empty()) return false;
    state.handOver.Add(std::move(path));
    PostMessageW(window, kMsgOpenQueuedPath, 0, 0);
    return true;
}

// A second instance's path in a block of shared memory (kMsgOpenPathBlock),
// whose handle this process now owns. One too long for the viewer is taken
// too: its turn in the queue refuses it with a box.
void OnOpenPathBlock(MainWindowState& state, HANDLE block, size_t units) {
    std::u16string path;
    if (units > 0 && units <= kLongestPathUnits) {
        if (const void* view = MapViewOfFile(block, FILE_MAP_READ, 0, 0, units * sizeof(WCHAR))) {
            const auto* text = static_cast<const WCHAR*>(view);
            for (size_t i = 0; i < units && text[i]; ++i)
                path.push_back(static_cast<char16_t>(text[i]));
            UnmapViewOfFile(view);
        }
    }
    CloseHandle(block);
    if (!path.empty()) OpenHandedOverPath(state, std::move(path));
}

// Creation asks for the size limits before the state is attached.
LRESULT MainWindowEarlyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_GETMINMAXINFO) return DefWindowProcW(window, message, wParam, lParam);
    OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
    return 0;
}

// The mouse and the scroll bars over the picture. False for other messages.
bool OnPointerMessage(MainWindowState& state, HWND window, UINT message, WPARAM wParam,
                      LPARAM lParam) {
    switch (message) {
        case WM_HSCROLL:
            OnHScroll(state, window, LOWORD(wParam));
            return true;
        case WM_VSCROLL:
            OnVScroll(state, window, LOWORD(wParam));
            return true;
        case WM_MOUSEMOVE:
            OnMouseMove(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return true;
        case WM_LBUTTONDOWN:
            OnLButtonDown(state, window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam);
            return true;
        case WM_LBUTTONUP:
            OnLButtonUp(state);
            return true;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(state);
            return true;
        case WM_LBUTTONDBLCLK:
            PostMessageW(window, WM_COMMAND, CMD_FULL_SCREEN, 0);
            return true;
        case WM_RBUTTONDOWN:
            OnRButtonDown(state, window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam);
            return true;
        case WM_MBUTTONDOWN:
            SetWheelMode(state, g_preferences.wheelZoom ? 0 : 1);
            return true;
        case WM_MOUSELEAVE:
            ProbeMouseLeave(state.histogramWindow);
            return true;
        case WM_MOUSEWHEEL:
            OnMouseWheel(state, wParam);
            return true;
        default:
            return false;
    }
}

// Paths handed over by a second instance and the messages the viewer posts
// to itself. False for other messages; result is what the window answers.
bool OnOwnMessage(MainWindowState& state, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_COPYDATA:
            *result = OnCopyData(state, window, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return true;
        case MSG_OPEN_PATH_ATOM:
            OnOpenPathAtom(state, static_cast<ATOM>(wParam));
            return true;
        case kMsgOpenPathBlock:
            OnOpenPathBlock(state, reinterpret_cast<HANDLE>(wParam), static_cast<size_t>(lParam));
            return true;
        case kMsgOpenQueuedPath:
            OpenWaitingHandOver(state);
            return true;
        case kMsgListingMeanwhile:
            RunListingMeanwhile(state.folderBrowser);
            return true;
        case kMsgKeepToolWindowsAbove:
            KeepOwnedWindowsAbove(window);
            return true;
        case kMsgRaiseToolWindows:
            RaiseOwnedWindows(window);
            return true;
        case kMsgHelpProgramFailed:
            OnHelpProgramFailed(state);
            return true;
        case kMsgHistoryEntry:
            OnHistoryEntry(state, reinterpret_cast<Action*>(lParam));
            return true;
        default:
            return false;
    }
}

LRESULT MainWindowMessage(MainWindowState& state, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam) {
    if (OnPointerMessage(state, window, message, wParam, lParam)) return 0;
    LRESULT result = 0;
    if (OnOwnMessage(state, window, message, wParam, lParam, &result)) return result;
    switch (message) {
        case WM_CREATE:
            OnCreate(state, window);
            return 0;
        case WM_CLOSE:
            if (OnClose(state, window)) break;
            return 0;
        case WM_DESTROY:
            OnDestroy(state);
            return 0;
        case WM_MOVE:
            MoveStatusTooltip(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_SIZE:
            OnSize(state, wParam, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_PAINT:
            OnPaint(state, window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            return 0;
        case WM_WINDOWPOSCHANGED:
            // The tool windows stay above the main window whenever it comes
            // up (Wine's activation may raise it with SWP_NOZORDER set).
            PostMessageW(window, kMsgKeepToolWindowsAbove, 0, 0);
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                PostMessageW(window, kMsgRaiseToolWindows, 0, 0);
                state.ownedWindowsWatch.Start(window);
            }
            break;
        case WM_DRAWITEM:
            OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return 1;
        case WM_MEASUREITEM:
            OnMeasureItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return 1;
        case WM_DISPLAYCHANGE:
            OnDisplayChange(state);
            break;
        case WM_SYSCOMMAND:
            if (SwallowsSystemCommand(state, wParam)) return 0;
            break;
        case WM_TIMER:
            if (OnTimer(state, window, wParam)) return 0;
            break;
        case WM_INITMENUPOPUP:
            UpdateMainMenuStates(state, IsCommandBuilt);
            return 0;
        case WM_DROPFILES:
            OnDropFiles(state, reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_COMMAND:
            if (!DispatchCommand(state, LOWORD(wParam), lParam)) break;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Whether another main window (of a running instance) has its top left
// corner at the point.
bool MainWindowAt(HWND self, LONG x, LONG y) {
    for (HWND other = FindWindowExW(nullptr, nullptr, kClassName, nullptr); other;
         other = FindWindowExW(nullptr, other, kClassName, nullptr)) {
        RECT rect = {};
        if (other != self && IsWindowVisible(other) && GetWindowRect(other, &rect) &&
            rect.left == x && rect.top == y)
            return true;
    }
    return false;
}

// A second instance takes the stored place (or the system's first place)
// of the running one: it moves down and right by a caption's height, as far
// as another instance is there, so that it does not hide the first.
void KeepClearOfRunningInstances(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    LONG x = rect.left, y = rect.top;
    for (int moves = 0; moves < 16 && MainWindowAt(window, x, y); ++moves) {
        x += step;
        y += step;
    }
    if (x != rect.left)
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = WindowProcOf<MainWindowState, MainWindowMessage, MainWindowEarlyMessage>;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"Vx");
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

HWND CreateMainWindow(MainWindowState& state) {
    const HWND window = CreateWindowExW(
        0, kClassName, L"Vx - Version 1.1.7", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
        g_preferences.mainWindowX, g_preferences.mainWindowY, g_preferences.mainWindowWidth,
        g_preferences.mainWindowHeight, nullptr, nullptr, state.instance, &state);
    if (window) KeepClearOfRunningInstances(window);
    return window;
}

void OpenHandedOverPath(MainWindowState& state, std::u16string path) {
    // Opened at once, the path would replace the picture that an open
    // dialog, a save or a tool dialog works on, or be refused by the guard
    // and lost: it waits its turn in the queue.
    state.handOver.Add(std::move(path));
    OpenWaitingHandOver(state);
}

void OpenWaitingHandOver(MainWindowState& state) {
    const std::u16string next = state.handOver.TakeReady(CurrentHolds(state));
    if (next.empty()) return;
    if (next.size() >= kPathUnits) {
        RefuseLongPath(state, next);
    } else {
        WCHAR path[kPathUnits];
        CopyToWide(next, path);
        if (OpenPathFromOutside(state, path)) FocusAfterHandOver(state);
    }
    state.discardAgreed = false;
    if (!state.handOver.Empty()) PostMessageW(state.window, kMsgOpenQueuedPath, 0, 0);
}

void OnMouseWheel(MainWindowState& state, WPARAM wParam) {
    const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (delta == 0) return;
    if (!g_preferences.wheelZoom) {
        state.windowsHost.BrowseByWheel(wParam);
        return;
    }
    ZoomView(state, delta > 0 ? 1 : -1, (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) != 0);
}
