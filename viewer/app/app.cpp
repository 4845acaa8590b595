// Process entry: hand-over of a path to a running instance, start-up, the
// message loop and its filters.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "resources/commands.h"
#include "viewer/windows/info_window.h"
#include "viewer/controls/control_base.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/open_texts.h"
#include "viewer/settings/favorites_file.h"
#include "viewer/main_window/main_window.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/platform/settings_folder.h"
#include "viewer/platform/shell_link.h"
#include "viewer/platform/wide_text.h"
#include "viewer/style/style.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/main_window/twain_acquire.h"

namespace {

constexpr char kCreator[] = "Vx 1.1.7 - lib version 0.7.13";
// Global atoms hold at most 255 characters.
constexpr int kAtomNameUnits = 255;

BOOL CALLBACK FindRunningInstanceCallback(HWND window, LPARAM found) {
    WCHAR name[81];
    if (GetClassNameW(window, name, 81) == 0) return TRUE;
    if (lstrcmpW(name, L"Vx") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The command-line path: a leading double quote drops the first and the last
// character. The path is made absolute, so that a running instance with
// another working folder opens the same file (an absolute one is kept as
// given). A path longer than the viewer
// keeps is taken whole, so that it can be refused by name.
std::u16string TakeCommandLinePath() {
    std::u16string path;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return path;
    if (count > 1 && args[1][0] != 0) {
        WCHAR* arg = args[1];
        if (arg[0] == L'"') {
            ++arg;
            const int length = lstrlenW(arg);
            if (length > 0) arg[length - 1] = 0;
        }
        // The system would drop a dot or a space at the end of a folder's
        // name, naming another file and another length: an absolute path
        // stays as given.
        path = AbsoluteDosPath(ToU16(arg));
        std::u16string full(kLongestPathUnits, u'\0');
        const DWORD length =
            path.empty() ? GetFullPathNameW(arg, kLongestPathUnits,
                                            reinterpret_cast<WCHAR*>(full.data()), nullptr)
                         : 0;
        if (arg[0] != 0 && length > 0 && length < kLongestPathUnits) {
            full.resize(length);
            path = std::move(full);
        }
    }
    LocalFree(args);
    return path;
}

// A block of shared memory holding the path, its handle put into the
// process of the running window; null when one step fails.
HANDLE PathBlockFor(HWND running, const std::u16string& path) {
    DWORD processId = 0;
    GetWindowThreadProcessId(running, &processId);
    const HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    if (!process) return nullptr;
    const size_t bytes = path.size() * sizeof(WCHAR);
    HANDLE remote = nullptr;
    if (const HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                static_cast<DWORD>(bytes), nullptr)) {
        if (void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, bytes)) {
            CopyMemory(view, path.data(), bytes);
            UnmapViewOfFile(view);
            if (!DuplicateHandle(GetCurrentProcess(), block, process, &remote, FILE_MAP_READ,
                                 FALSE, 0))
                remote = nullptr;
        }
        CloseHandle(block);
    }
    CloseHandle(process);
    return remote;
}

// Takes back a block handed to the running window's process whose message
// could not be posted.
void ClosePathBlock(HWND running, HANDLE remote) {
    DWORD processId = 0;
    GetWindowThreadProcessId(running, &processId);
    if (const HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId)) {
        DuplicateHandle(process, remote, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
        CloseHandle(process);
    }
}

// Hands the path to a running instance in a posted message: as a global atom
// in message 1125, or, when it is too long for an atom, in a block of shared
// memory (kMsgOpenPathBlock). A posted message arrives once, whatever the
// instance is doing; a message sent with a wait could run out while the
// instance printed or copied, and then arrive all the same after this
// instance had opened the path itself.
bool HandPathToRunningInstance(const std::u16string& path) {
    HWND running = nullptr;
    EnumWindows(FindRunningInstanceCallback, reinterpret_cast<LPARAM>(&running));
    if (!running) return false;
    if (path.size() <= kAtomNameUnits) {
        const ATOM atom = GlobalAddAtomW(reinterpret_cast<const WCHAR*>(path.c_str()));
        if (atom && PostMessageW(running, MSG_OPEN_PATH_ATOM, atom, 0)) return true;
        if (atom) GlobalDeleteAtom(atom);
    }
    if (path.size() > kLongestPathUnits) return false;
    const HANDLE block = PathBlockFor(running, path);
    if (!block) return false;
    if (PostMessageW(running, kMsgOpenPathBlock, reinterpret_cast<WPARAM>(block),
                     static_cast<LPARAM>(path.size())))
        return true;
    ClosePathBlock(running, block);
    return false;
}

bool CreateMainHandle(MainWindowState& state) {
    lstrcpynA(state.creator, kCreator, sizeof state.creator);
    state.handle = ILCreateHandle(state.creator);
    if (!state.handle) return false;
    ILSetErrorProc(state.handle, OnLibraryError);
    ILSetWarningProc(state.handle, OnLibraryWarning);
    ILSetAlphaMode(state.handle, 1); // keep alpha
    return true;
}

// F10 (with or without Shift) comes as a system key: a window that opens its
// menu by it gets it as WM_KEYDOWN, and the system's menu mode never sees it.
// True when the message was that key.
bool HandOverF10(HWND window, const MSG* msg) {
    if ((msg->message != WM_SYSKEYDOWN && msg->message != WM_SYSKEYUP) || msg->wParam != VK_F10)
        return false;
    if (msg->message == WM_SYSKEYDOWN) SendMessageW(window, WM_KEYDOWN, VK_F10, msg->lParam);
    return true;
}

// The Apps key and F10 open the Actions window's menu: handed to the window
// itself, not to its focused list (the Apps key's release is dropped, so
// that no context menu message follows).
bool HandOverMenuKey(HWND window, const MSG* msg) {
    if (HandOverF10(window, msg)) return true;
    if ((msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) || msg->wParam != VK_APPS)
        return false;
    if (msg->message == WM_KEYDOWN) SendMessageW(window, WM_KEYDOWN, VK_APPS, msg->lParam);
    return true;
}

// Gives a modeless dialog its keyboard navigation; true when it took the
// message. Ctrl, the Apps key and F10 also reach the dialog itself. Any other
// key turns the focus cues on.
bool ForwardDialogMessage(HWND window, MSG* msg) {
    if (!window || !IsWindow(window)) return false;
    const bool foreground = GetForegroundWindow() == window;
    if (foreground && HandOverF10(window, msg)) return true;
    if (foreground && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        if (msg->wParam == VK_CONTROL || msg->wParam == VK_APPS)
            SendMessageW(window, msg->message, msg->wParam, msg->lParam);
        else
            g_styleColors.ShowFocusCues = 1;
    }
    return IsDialogMessageW(window, msg);
}

// The dialog window (of the dialog class) a message goes to or into, unless
// it is the main window.
HWND ModelessDialogOf(HWND target, HWND mainWindow) {
    const HWND root = target ? GetAncestor(target, GA_ROOT) : nullptr;
    if (!root || root == mainWindow) return nullptr;
    WCHAR name[8] = {};
    if (GetClassNameW(root, name, 8) != 6 || lstrcmpW(name, L"#32770") != 0) return nullptr;
    return root;
}

int RunMessageLoop(MainWindowState& state) {
    MSG msg;
    for (;;) {
        // Handed-over paths wait for the modal windows, each of which runs a
        // loop of its own: back here, none is up.
        if (!state.handOver.Empty()) OpenWaitingHandOver(state);
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
        // An enabled TWAIN source sees every message first.
        if (TwainSourceEnabled() && ProcessTwainEvent(state, &msg)) continue;
        if (ForwardDialogMessage(state.toolDialogWindow, &msg)) continue;
        // The other modeless dialogs (the page navigator, the List's
        // exports) take their keys too: none reaches the main window's
        // accelerators.
        if (const HWND dialog = ModelessDialogOf(msg.hwnd, state.window);
            dialog && IsDialogMessageW(dialog, &msg))
            continue;
        // The Actions window's lists take their keys themselves, all but the
        // ones that open the window's menu.
        const bool actionsActive = IsActionsWindowActive(state.actionsWindow);
        if (actionsActive && HandOverMenuKey(state.actionsWindow.tool.window, &msg)) continue;
        if (state.infoWindow.editFocusCount <= 0 && !actionsActive && state.accelerators &&
            TranslateAcceleratorW(state.window, state.accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    const std::u16string startPath = TakeCommandLinePath();
    if (!startPath.empty() && HandPathToRunningInstance(startPath)) return 0;

    // Lives until the message loop has ended, after the window.
    MainWindowState state{};
    state.instance = instance;
    state.host = &state.documentHost;
    state.viewHost = &state.documentViewHost;
    state.toolWindowHost = &state.windowsHost;
    // The start-up path is the current path until it is opened (a folder
    // without images keeps it, and the Open dialog starts there).
    if (startPath.size() < kPathUnits) CopyToWide(startPath, state.currentPath);
    if (!RegisterMainWindowClass(instance) || !RegisterControlClasses(instance)) return 0;
    if (!CreateMainHandle(state)) return 0;
    LoadPreferences(state.handle);
    LoadFavorites(state.favorites);
    SetInterfaceStyle(g_preferences.interfaceStyle);

    const HWND window = CreateMainWindow(state);
    if (!window) return 0;
    CreateTooltips(state);
    if (!CreateShellLinkResolver()) return 0;
    wsprintfW(state.undoSnapshotName, L"img%u.tmp",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
    RemoveOrphanedUndoSnapshots(window);
    RemoveCutSaves(window);
    ShowScrollBar(window, SB_BOTH, FALSE);
    ShowWindow(window, showCommand);
    state.accelerators = LoadAcceleratorsW(instance, L"Vx");

    // The start-up path is opened as a handed-over path would be, but
    // directly: an atom could not carry a path of more than 255 characters.
    if (!startPath.empty()) {
        UpdateWindow(window);
        OpenHandedOverPath(state, startPath);
    }
    const int exitCode = RunMessageLoop(state);
    UnloadTwainManager(); // a source still enabled at WM_DESTROY kept it
    return exitCode;
}
