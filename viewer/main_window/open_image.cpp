// Opening files into the current image and showing whatever image arrives.
#include "viewer/main_window/open_image.h"

#include <string>
#include <vector>

#include "viewer/dialogs/page_navigator.h"
#include "viewer/main_window/full_screen_frame.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/actions/action_list.h"
#include "viewer/document/listable_files.h"
#include "imglib/io/path.h"
#include "viewer/logic/folder_list.h"
#include "viewer/logic/open_texts.h"
#include "viewer/logic/text_utils.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/option_setters.h"
#include "viewer/main_window/shown_image_view.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/platform/settings_folder.h"
#include "viewer/platform/shell_link.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"

namespace {

// ILInfo keeps the viewer's marks for images without a file in its
// unsigned format id.

ILResult LoadInto(MainWindowState& state, const WCHAR* dosPath) {
    const std::u16string path = ToLibraryPath(dosPath);
    if (path.empty()) return IL_FILE_NOT_FOUND;
    return ILLoadImage(state.handle, path.c_str(), &state.image, &state.info);
}

// Milliseconds of a monotonic clock; the tick count is too coarse under Wine
// to time a small file.
int64_t NowMilliseconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<int64_t>(count.QuadPart * 1000.0 / frequency.QuadPart);
}

void SetArrowCursor() {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// Another image, or none, becomes current: the last one's snapshot goes.
void ForgetUndoSnapshot(MainWindowState& state) {
    if (state.undoSnapshotTaken) DeleteUndoSnapshot(state.undoSnapshotName);
    state.undoSnapshotTaken = false;
    state.undoUnavailable = false;
}

} // namespace

bool OpenImageFile(MainWindowState& state, const WCHAR* path, int page) {
    const int64_t start = NowMilliseconds();
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // The path may be the current path itself, which success overwrites.
    WCHAR opened[kPathUnits];
    lstrcpynW(opened, path, kPathUnits);
    state.info.page = static_cast<uint16_t>(page);
    // The load replaces the pixels that the display bitmap may share.
    state.display.Free();

    WCHAR target[kPathUnits] = {};
    bool throughLink = false;
    ILResult result;
    // The system would find another file, or none, for such a path: it is
    // not looked for, and the box says why.
    if (HasUnreachableName(ToU16(opened))) {
        result = IL_FILE_NOT_FOUND;
    } else if (IsShellLinkFile(ToU16(opened))) {
        if (ResolveShellLink(opened, target)) {
            result = LoadInto(state, target);
            throughLink = result >= IL_OK;
        } else {
            result = IL_UNSUPPORTED_FORMAT;
        }
    } else {
        result = LoadInto(state, opened);
    }

    if (result > 0 && state.image.data) {
        lstrcpynW(state.currentPath, opened, kPathUnits);
        // Kept in the preferences: the Open dialog starts there next time.
        CopyToU16(opened, g_preferences.lastImagePath);
        lstrcpynW(state.linkTarget, target, kPathUnits);
        state.openedThroughLink = throughLink;
        SetDisplayPath(state, throughLink ? state.linkTarget : state.currentPath);
        CopyToWide(FormatLoadTime(NowMilliseconds() - start), state.loadTimeText);
        ILApplyExifResolution(&state.info);
        ShowNewImage(state, IMAGE_FROM_FILE);
        if (g_preferences.multipageDialog)
            ShowMultipageDialog(state.pageNavigator, state.window, state.info.pages,
                                state.info.page);
        SetArrowCursor();
        // A partial image's errors, or the loader's warnings: a warning
        // either way, the picture is shown.
        if (ShowLoadWarnings(state, opened)) ClearLibraryMessages();
        return true;
    }

    if (state.image.data)
        RefreshImageView(state, true); // the library kept the previous image
    else
        ClearImage(state);
    SetArrowCursor();
    if (!ShowLibraryMessages(state, opened)) {
        WCHAR text[300];
        CopyToWide(FormatOpenFailure(ToU16(opened), result), text);
        ShowError(state, text);
    }
    ClearLibraryMessages();
    return false;
}

void SetDisplayPath(MainWindowState& state, const WCHAR* path) {
    state.displayPath = path;
    const std::u16string full = ToU16(path);
    CopyToWide(DisplayNameOf(full), state.displayName);
}

void ShowNewImage(MainWindowState& state, ImageSource source, const char* acquiredFrom) {
    OpenBlock block;
    switch (source) {
        case IMAGE_FROM_FILE:
            block = MakeOpenBlock(OPEN_FROM_FILE, ToU16(state.displayPath), {});
            break;
        case IMAGE_FROM_CLIPBOARD:
            block = MakeOpenBlock(OPEN_FROM_CLIPBOARD, {}, {});
            state.info.formatId = IL_FORMAT_PASTED;
            break;
        case IMAGE_ACQUIRED: {
            const char* name = acquiredFrom ? acquiredFrom : "";
            block = MakeOpenBlock(OPEN_ACQUIRED, {}, name);
            state.info.formatId = IL_FORMAT_ACQUIRED;
            state.linkTarget[0] = 0;
            MultiByteToWideChar(CP_ACP, 0, name, -1, state.linkTarget, kPathUnits);
            state.linkTarget[kPathUnits - 1] = 0;
            break;
        }
    }
    UpdateBackgroundBrush(state);

    ForgetUndoSnapshot(state);
    state.history.Clear();
    state.ForgetUnrecordedChanges();
    PushHistoryOpen(state.history, block);
    SetHistoryCursor(state.history, 0);
    state.NotifyHistoryChanged();
    UpdateModeMenu(state);
    // Before the display is made; the guard writes the snapshot of the image
    // as it arrived first.
    if (state.applyFavoritesOnOpen) state.ApplyFavoritesToNewImage();

    RenderDisplay(state);

    if (state.info.ppiX != 0) {
        state.viewResolutionX = static_cast<int>(state.info.ppiX);
        state.viewResolutionY = static_cast<int>(state.info.ppiY);
    } else {
        state.viewResolutionX = GetDeviceCaps(state.mainDC, LOGPIXELSX);
        state.viewResolutionY = GetDeviceCaps(state.mainDC, LOGPIXELSY);
    }
    LayOutNewImage(state);
    state.NotifyInfoChanged();
    state.NotifyPixelsChanged();
    ShowFullScreenImage(state, true);
    if (state.fullScreen) InvalidateRect(state.window, nullptr, FALSE);
}

void ClearImage(MainWindowState& state) {
    state.displayPath = L"NONE";
    lstrcpynW(state.displayName, L"NONE", kPathUnits);
    state.loadTimeText[0] = 0;

    state.display.Free(); // may share the image's rows: goes first
    ILClearImage(&state.image);
    ILClearInfo(&state.info);

    ViewGeometry& view = state.view;
    view.displayWidth = view.displayHeight = 0;
    view.displayLeft = view.displayTop = 0;
    view.scale = 0;
    state.viewResolutionX = state.viewResolutionY = 0;

    ForgetUndoSnapshot(state);
    state.history.Clear();
    state.ForgetUnrecordedChanges();
    state.NotifyHistoryChanged();
    UpdateTitleAndTooltip(state);
    InvalidateRect(state.window, nullptr, FALSE);
    state.currentPath[0] = 0;
    state.NotifyInfoChanged();
    state.NotifyPixelsChanged();
    ShowFullScreenImage(state, false);
}

int FindFirstImageInFolder(WCHAR (&path)[kPathUnits]) {
    const std::u16string unixPath = ToLibraryPath(path);
    ILPathStat status;
    if (unixPath.empty() || !ILPathStatOf(unixPath.c_str(), &status) || !status.isDirectory)
        return -1;
    std::u16string folder = ToU16(path);
    if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
    std::vector<SpelledEntry> entries;
    if (!ListSpelledFolder(path, entries)) return 0;
    // The first by name, as the folder list shows it by default; enumeration
    // order differs between file systems.
    const std::u16string* best = nullptr;
    for (const SpelledEntry& entry : entries) {
        if (folder.size() + entry.name.size() >= kPathUnits) continue;
        if (best && CompareNamesNoCase(entry.name, *best) >= 0) continue;
        std::u16string target;
        if (IsListableFile(entry, folder, target)) best = &entry.name;
    }
    if (!best) return 0;
    CopyToWide(folder + *best, path);
    return 1;
}
