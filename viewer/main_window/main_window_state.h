// The main window's state object: the document it shows and its window
// objects, everything the main window and the code it calls keep between
// messages. WinMain makes the one object and hands it to CreateWindowExW; the
// window procedure reaches it through window_state.h and passes it on to the
// handlers, which take it as their first parameter. Dialogs and windows are
// handed the Document part; what they ask of the main window goes through
// the host objects declared below, which the state holds and hands down.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "imglib/imglib.h"
#include "imglib/memory_owner.h"
#include "viewer/actions/action_list.h"
#include "viewer/dialogs/page_navigator.h"
#include "viewer/document/document.h"
#include "viewer/logic/dib_render.h"
#include "viewer/logic/hand_over_queue.h"
#include "viewer/logic/screen_transitions.h"
#include "viewer/logic/view_geometry.h"
#include "viewer/platform/owned_windows_watch.h"
#include "viewer/logic/path_units.h"
#include "viewer/tool_dialogs/tool_dialog_host.h"
#include "viewer/windows/actions_window.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/windows/histogram_window.h"
#include "viewer/windows/info_window.h"
#include "viewer/windows/list_window.h"

// The main window's timers.
enum MainWindowTimer : UINT_PTR {
    kSlideshowTimer = 1001, // each tick shows the next image
    kStatusTimer = 1002,    // hides the status tooltip
    kRestackTimer = 1003,   // the watch that keeps the tool windows above it
};

struct AboutBox;
class SaveThread;
struct MainWindowState;

// The main window as the host of the Actions window (actions_window.h): the
// replays it asks for pass the busy guard and end with the view refreshed
// (main_actions_host.cpp).
class MainActionsHost final : public ActionsHost {
public:
    explicit MainActionsHost(MainWindowState& state) : state_(state) {}
    MainActionsHost(const MainActionsHost&) = delete;
    MainActionsHost& operator=(const MainActionsHost&) = delete;

    void ApplyActionList(const ActionList& list) override;
    void ApplyFavorite(const Action& action) override;
    void GoToHistoryEntry(uint32_t target) override;
    void OpenDialogForAction(const Action& action) override;

private:
    MainWindowState& state_;
};

// The main window as the host of the tool dialog (tool_dialog_host.h): its
// document, its window, the slot of the one open tool dialog, the view
// refreshed after an edit, and the named actions (main_tool_dialog_host.cpp).
class MainToolDialogHost final : public ToolDialogHost {
public:
    explicit MainToolDialogHost(MainWindowState& state) : state_(state) {}
    MainToolDialogHost(const MainToolDialogHost&) = delete;
    MainToolDialogHost& operator=(const MainToolDialogHost&) = delete;

    Document& EditedDocument() override;
    HWND MainWindow() const override;
    HWND ToolDialogWindow() const override;
    void SetToolDialogWindow(HWND dialog) override;
    void RefreshImageView(bool relayout) override;
    bool OpenNamedAction(HWND owner, int32_t type, Action* chosen) override;
    bool SaveNamedAction(HWND owner, const Action& action) override;

private:
    MainWindowState& state_;
};

// The main window as the host of its document (document_host.h): the owner
// of the dialogs and windows below it (main_document_host.cpp).
class MainDocumentHost final : public DocumentHost {
public:
    explicit MainDocumentHost(MainWindowState& state) : state_(state) {}
    MainDocumentHost(const MainDocumentHost&) = delete;
    MainDocumentHost& operator=(const MainDocumentHost&) = delete;

    HWND OwnerWindow() const override;
    HWND ToolOwnerWindow() const override;
    HINSTANCE Instance() const override;
    bool ShowsMessages() const override;
    bool InFullScreen() const override;
    void AcceptFileDrops(bool on) override;

private:
    MainWindowState& state_;
};

// The main window as the view of its document (document_view_host.h): its
// texts follow the dialogs below it (main_document_view_host.cpp).
class MainDocumentViewHost final : public DocumentViewHost {
public:
    explicit MainDocumentViewHost(MainWindowState& state) : state_(state) {}
    MainDocumentViewHost(const MainDocumentViewHost&) = delete;
    MainDocumentViewHost& operator=(const MainDocumentViewHost&) = delete;

    void InfoTextsChanged() override;
    void ResolutionChanged() override;

private:
    MainWindowState& state_;
};

// The main window as the host of the windows beside it (tool_window_host.h):
// their menu checks, the wheel's browsing and its mouse's image point
// (main_tool_window_host.cpp).
class MainToolWindowHost final : public ToolWindowHost {
public:
    explicit MainToolWindowHost(MainWindowState& state) : state_(state) {}
    MainToolWindowHost(const MainToolWindowHost&) = delete;
    MainToolWindowHost& operator=(const MainToolWindowHost&) = delete;

    void CheckMenuItem(UINT id, bool on) override;
    void MouseImagePoint(int* x, int* y) const override;
    void BrowseByWheel(WPARAM wParam) override;

private:
    MainWindowState& state_;
};

// The main window as the host of folder browsing (folder_browser_host.h):
// the busy guard, opening a listed file and dropping the image
// (main_folder_browser_host.cpp).
class MainFolderBrowserHost final : public FolderBrowserHost {
public:
    explicit MainFolderBrowserHost(MainWindowState& state) : state_(state) {}
    MainFolderBrowserHost(const MainFolderBrowserHost&) = delete;
    MainFolderBrowserHost& operator=(const MainFolderBrowserHost&) = delete;

    bool MayReplaceImage(bool user) override;
    void OpenListedFile(const WCHAR* path) override;
    void DropImage() override;

private:
    MainWindowState& state_;
};

// The full-screen frame of "High quality resizing" (full_screen_frame.cpp).
struct FullScreenFrame {
    ILImageOwner image; // B,G,R 8 of the screen's size
    DibBuffer bitmap;   // shares the image's rows
    int32_t width = 0;  // the monitor's size
    int32_t height = 0;
    ScreenPlacement placement = {};
    bool shown = false;
    bool backwards = false;
};

struct MainWindowState : Document {
    // WinMain sets the document's hosts to documentHost, documentViewHost and
    // windowsHost.
    MainWindowState() = default;
    MainWindowState(const MainWindowState&) = delete;
    MainWindowState& operator=(const MainWindowState&) = delete;

    // The favourites applied to an image that has just arrived, without the
    // wait cursor and the view's refresh (history_commands.cpp).
    void ApplyFavoritesToNewImage();

    // The document's changes told to the windows that follow it.
    void NotifyHistoryChanged() {
        for (DocumentObserver* observer : documentObservers) observer->HistoryChanged();
    }
    void NotifyInfoChanged() {
        for (DocumentObserver* observer : documentObservers) observer->InfoChanged();
    }
    void NotifyPixelsChanged() {
        for (DocumentObserver* observer : documentObservers) observer->PixelsChanged();
    }

    // Windows and interface objects.
    MainDocumentHost documentHost{*this};         // the owner of its dialogs
    MainDocumentViewHost documentViewHost{*this}; // follows their changes
    MainToolWindowHost windowsHost{*this};        // of the windows beside it
    HINSTANCE instance = nullptr;
    HWND window = nullptr;        // the main window itself
    HMENU menuResource = nullptr; // "Vx" as loaded
    HMENU mainMenu = nullptr;     // its first submenu, shown as the context menu
    HDC mainDC = nullptr;         // the main window's own device context
    HBRUSH backgroundBrush = nullptr;
    HACCEL accelerators = nullptr;
    HWND captionTooltip = nullptr;
    HWND statusTooltip = nullptr;
    WCHAR captionTooltipText[200] = {};
    WCHAR windowTitle[164] = {};     // title of the shown image (view layout)
    HWND toolDialogWindow = nullptr; // the one open tool dialog, null when none
    MainToolDialogHost toolDialogHost{*this}; // handed to the tool dialogs
    AboutBox* aboutBox = nullptr;    // the open About box, null when none (about_box.cpp)
    InfoWindowState infoWindow;
    HistogramWindowState histogramWindow;
    ListWindowState listWindow;
    ActionsWindowState actionsWindow;
    MainActionsHost actionsHost{*this}; // the Actions window's replays
    // The windows that follow the document (document_observer.h).
    DocumentObserver* const documentObservers[3] = {&actionsWindow, &infoWindow, &histogramWindow};
    PageNavigatorState pageNavigator;

    // Main-window state.
    bool slideshow = false;
    bool fullScreen = false;
    bool panning = false;
    OwnedWindowsWatch ownedWindowsWatch{kRestackTimer};
    POINT lastMouse = {};
    WINDOWPLACEMENT savedPlacement = {};
    int savedScrollX = 0;
    int savedScrollY = 0;
    int twainSourceCount = 0;
    // Handed over from outside and not opened yet: each waits until the
    // windows and work that hold the image are done (OpenHandedOverPath).
    HandOverQueue handOver;
    // Yes to the exit question while a path was handed over: the window
    // stays for that path, whose open asks no second time.
    bool discardAgreed = false;

    // Opening and showing images (display).
    DibBuffer display;           // the current image as Windows draws it
    ViewGeometry view;           // display rectangle, zoom and scrolling
    SCROLLINFO hScrollInfo = {}; // last values given to the scroll bars
    SCROLLINFO vScrollInfo = {};
    FullScreenFrame fullScreenFrame;
    // The document's folder list, its scan and the List window's file commands.
    MainFolderBrowserHost folderBrowserHost{*this};
    FolderBrowser folderBrowser{*this, listWindow, folderBrowserHost};

    // Saving (save_thread.cpp): the running save, null when none.
    SaveThread* saveThread = nullptr;
};
