#include "viewer/main_window/folder_list_view.h"

#include <memory>
#include <vector>

#include "imglib/imglib.h"
#include "viewer/main_window/busy_guard.h"
#include "resources/commands.h"
#include "viewer/windows/list_window.h"
#include "viewer/dialogs/export_dialogs.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/document/listable_files.h"
#include "viewer/logic/file_command_texts.h"
#include "viewer/logic/text_utils.h"
#include "viewer/logic/thumbnail_feed.h"
#include "viewer/main_window/open_image.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/platform/shell_link.h"
#include "viewer/platform/shell_services.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/worker_thread.h"

namespace {

// The folder part of a path (up to and including its last backslash) and
// the name after it.
std::u16string FolderPart(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string NamePart(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The path of a name inside a folder, which may end in a backslash.
std::u16string InFolder(const std::u16string& folder, const std::u16string& name) {
    if (!folder.empty() && folder.back() == u'\\') return folder + name;
    return folder + u'\\' + name;
}

bool FileStillThere(const std::u16string& path) {
    WCHAR wide[kPathUnits];
    CopyToWide(path, wide);
    return GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

// Why a file the shell was to take away stayed: the shell's answer, or,
// when the shell called it done, the system's reason for keeping it.
std::u16string WhyFileStayed(const std::u16string& path, const ShellAnswer& answer) {
    std::u16string reason = ShellAnswerReason(answer.code, answer.aborted);
    if (!reason.empty()) return reason;
    WCHAR wide[kPathUnits];
    CopyToWide(path, wide);
    const DWORD error = WhyFileStays(wide);
    return error ? ShellAnswerReason(static_cast<int>(error), false) : reason;
}

void ShowNotDeleted(MainWindowState& state, const std::u16string& path, const ShellAnswer& answer) {
    const std::u16string text =
        FormatKeptFiles(FileCommand::Delete, {{path, WhyFileStayed(path, answer)}});
    ShowMessageBox(state, BOX_ERROR, reinterpret_cast<const WCHAR*>(text.c_str()));
}

int64_t UnixSeconds(const FILETIME& time) {
    const int64_t ticks = (int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - 116444736000000000LL) / 10000000;
}

// Fills the entry from the file's header, or, when the library cannot read
// it, from the file system alone.
void ReadEntryInfo(ILHandle* handle, FileEntry& entry, const std::u16string& dosPath) {
    WCHAR wide[kPathUnits];
    CopyToWide(dosPath, wide);
    ILInfo info;
    const std::u16string path = ToLibraryPath(wide);
    if (handle && !path.empty() && ILLoadImage(handle, path.c_str(), nullptr, &info) >= IL_OK) {
        entry.size = static_cast<uint64_t>(info.fileSize);
        entry.created = info.created;
        entry.modified = info.modified;
        entry.width = info.width;
        entry.height = info.height;
        entry.formatId = static_cast<int32_t>(info.formatId & IL_FORMAT_ROW_MASK);
        entry.infoRead = 1;
        return;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        entry.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry.created = UnixSeconds(data.ftCreationTime);
        entry.modified = UnixSeconds(data.ftLastWriteTime);
    }
    entry.formatId = 0;
    entry.width = entry.height = 0;
    entry.infoRead = 0;
}

} // namespace

class FolderScanThread : public WorkerThread {
public:
    FolderScanThread(HWND window, std::u16string folder, std::u16string current, int32_t sortKey)
        : sortKey(sortKey), window_(window), current_(std::move(current)) {
        list.folder = std::move(folder);
    }
    ~FolderScanThread() override { Join(); }

    FolderList list; // the result, taken over by the user-interface thread
    // The order the result is in. The user may choose another while the
    // scan runs; the hand-over sorts the result again then.
    const int32_t sortKey;
    volatile LONG cancel = 0;

protected:
    void Run() override {
        CoInitialize(nullptr);
        Scan();
        CoUninitialize();
        PostMessageW(window_, WM_COMMAND, CMD_FOLDER_SCAN_FINISHED, 0);
    }

private:
    // One pass over the folder: the listable files, in the order found.
    void Scan() {
        WCHAR pattern[kPathUnits];
        CopyToWide(list.folder + u"*.*", pattern);
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(pattern, &found);
        if (find == INVALID_HANDLE_VALUE) return;
        ILHandle* handle = CreateListHandle("File List");
        do {
            const std::u16string name = ToU16(found.cFileName);
            // Names that do not fit a path are not listed.
            if (name.size() >= kEntryNameUnits || list.folder.size() + name.size() >= kPathUnits)
                continue;
            std::u16string target;
            if (!IsListableFile(found, list.folder, target)) continue;
            FileEntry& entry = list.entries.emplace_back();
            SetEntryName(entry, name);
            entry.isLink = !target.empty();
            ReadEntryInfo(handle, entry, target.empty() ? list.folder + name : target);
            entry.isCurrent = !current_.empty() && CompareNamesNoCase(name, current_) == 0;
        } while (!cancel && FindNextFileW(find, &found));
        FindClose(find);
        if (handle) ILDestroyHandle(handle);
        SortEntries(list, sortKey, DrawShuffleNumber);
    }

    HWND window_;
    std::u16string current_;
};

FolderScan::FolderScan() = default;
FolderScan::~FolderScan() = default;

namespace {

void AddSavedFile(FolderList& list, const std::u16string& path) {
    if (list.folder.empty() || CompareNamesNoCase(FolderPart(path), list.folder) != 0) return;
    bool added = false;
    const int32_t index = TakeSavedEntry(list, NamePart(path), added);
    if (index < 0) return;
    ILHandle* handle = CreateListHandle("File List");
    ReadEntryInfo(handle, list.entries[index], path);
    if (handle) ILDestroyHandle(handle);
    if (added) SortEntries(list, g_preferences.SortKey, DrawShuffleNumber);
}

// Opens the current entry. One whose header the folder scan could not read
// is tried all the same: its failure is reported as any file's is.
void OpenCurrentEntry(MainWindowState& state) {
    const int32_t c = state.folders.current;
    if (c < 0) return;
    WCHAR path[kPathUnits];
    CopyToWide(EntryPath(state.folders, c), path);
    OpenImageFile(state, path, 0);
}

} // namespace

void ScanFolder(MainWindowState& state, const WCHAR* path, bool force) {
    if (state.folderScan.thread) return;
    const std::u16string full = ToU16(path);
    const std::u16string folder = FolderPart(full);
    if (folder.empty()) return;
    const std::u16string name = NamePart(full);
    // Windows names ignore letter case: the same folder and file in other
    // letters need no scan.
    if (!force && !state.folders.folder.empty() &&
        CompareNamesNoCase(folder, state.folders.folder) == 0) {
        for (size_t i = 0; i < state.folders.entries.size(); ++i) {
            if (CompareNamesNoCase(EntryName(state.folders.entries[i]), name) != 0) continue;
            SetCurrentEntry(state.folders, static_cast<int32_t>(i));
            RefreshList(state.listWindow, false);
            return;
        }
    }
    // The scan fills a list of its own, so it starts before the shown one
    // is emptied (retitling the List window takes Wine a while); a scan that
    // cannot start leaves the shown list as it was.
    state.folderScan.thread =
        std::make_unique<FolderScanThread>(state.window, folder, name, g_preferences.SortKey);
    NoteFolderScanStart(state.listWindow);
    if (!state.folderScan.thread->Start()) {
        state.folderScan.thread.reset();
        return;
    }
    state.busy.Set(BUSY_FOLDER_SCAN);
    DragAcceptFiles(state.window, FALSE);
    ResetListWindow(state.listWindow);
    CloseExportDialogs(state.listWindow.exports); // their workers read the list
    ClearFolderList(state.folders);
}

void OnFolderScanFinished(MainWindowState& state) {
    if (!state.folderScan.thread) return;
    state.folderScan.thread->Join();
    CloseExportDialogs(state.listWindow.exports);
    ClearFolderList(state.folders);
    state.folders = std::move(state.folderScan.thread->list);
    if (g_preferences.SortKey != state.folderScan.thread->sortKey)
        SortEntries(state.folders, g_preferences.SortKey, DrawShuffleNumber);
    state.folderScan.thread.reset();
    state.busy.Clear(BUSY_FOLDER_SCAN);
    DragAcceptFiles(state.window, TRUE);
    // The loader was reset for the scan: the list may grow before the
    // refresh starts it again.
    if (!IsListReadByExport(state.listWindow)) {
        for (const std::u16string& saved : state.folderScan.savedMeanwhile)
            AddSavedFile(state.folders, saved);
        state.folderScan.savedMeanwhile.clear();
    }
    RefreshList(state.listWindow, true);
    // A shown file that is not in the new list stays shown with no entry
    // current; another file is opened only through the guard, so edits are
    // never dropped without the question. With nothing shown the file
    // tried last did not load: its entry stays current, not tried again.
    const int32_t c = state.folders.current;
    if (c < 0 || !state.currentPath[0]) return;
    WCHAR path[kPathUnits];
    CopyToWide(EntryPath(state.folders, c), path);
    if (CompareNamesNoCase(ToU16(path), ToU16(state.currentPath)) == 0) return;
    if (BeginImageChange(state, ImageChange::Open, ChangeAsker::Program)) OpenCurrentEntry(state);
}

void AddSavedFileToList(MainWindowState& state, const WCHAR* path) {
    state.folderScan.savedMeanwhile.push_back(ToU16(path));
    AddFilesSavedMeanwhile(state);
}

void AddFilesSavedMeanwhile(MainWindowState& state) {
    if (state.folderScan.thread || IsListReadByExport(state.listWindow) ||
        state.folderScan.savedMeanwhile.empty())
        return;
    // The thumbnail workers write the entries they claimed: the array
    // grows only while they are stopped.
    PauseThumbnails(state.listWindow);
    for (const std::u16string& saved : state.folderScan.savedMeanwhile)
        AddSavedFile(state.folders, saved);
    state.folderScan.savedMeanwhile.clear();
    RefreshList(state.listWindow, false);
    ResumeThumbnails(state.listWindow);
}

void StopFolderScan(MainWindowState& state) {
    if (!state.folderScan.thread) return;
    InterlockedExchange(&state.folderScan.thread->cancel, 1);
    state.folderScan.thread.reset();
}

void EmptyFolderList(MainWindowState& state) {
    ResetListWindow(state.listWindow);
    CloseExportDialogs(state.listWindow.exports);
    ClearFolderList(state.folders);
    RefreshList(state.listWindow, true);
}

// Paging opens another file: the guard asks about unsaved edits, and only
// when a file will open.
bool MayOpenEntry(MainWindowState& state, int32_t target) {
    return target >= 0 && BeginImageChange(state, ImageChange::Open, ChangeAsker::Program);
}

void GoToListEntry(MainWindowState& state, PageStep step) {
    const int32_t target = PageTarget(state.folders, step);
    if (!MayOpenEntry(state, target)) return;
    SetCurrentEntry(state.folders, target);
    OpenCurrentEntry(state);
    // After the open: once the List window's title names the entry, the
    // main window shows it.
    RefreshList(state.listWindow, false);
}

void GoToListIndex(MainWindowState& state, int32_t index) {
    const int32_t target = GoToTarget(state.folders, index);
    if (!MayOpenEntry(state, target)) return;
    SetCurrentEntry(state.folders, target);
    OpenCurrentEntry(state);
    // After the open: once the List window's title names the entry, the
    // main window shows it.
    RefreshList(state.listWindow, false);
}

void ReopenCurrentEntry(MainWindowState& state) {
    if (MayOpenEntry(state, state.folders.entries.empty() ? -1 : state.folders.current))
        OpenCurrentEntry(state);
}

void RescanFolder(MainWindowState& state) {
    if (state.currentPath[0]) ScanFolder(state, state.currentPath, true);
}

void RecycleCurrentFile(MainWindowState& state) {
    if (state.folders.entries.empty() || state.folders.current < 0 || !state.currentPath[0]) return;
    if (!RecycleFile(state.currentPath)) return;
    // The shell can answer success for a file it did not take away.
    if (FileStillThere(ToU16(state.currentPath))) {
        ShowNotDeleted(state, ToU16(state.currentPath), ShellAnswer{});
        return;
    }
    CloseExportDialogs(state.listWindow.exports);
    PauseThumbnails(state.listWindow);
    const bool left = RemoveCurrentEntry(state.folders);
    ResumeThumbnails(state.listWindow);
    RefreshList(state.listWindow, false);
    if (!left) {
        ClearImage(state);
        return;
    }
    OpenCurrentEntry(state);
}

namespace {

// After the selected entries' files went away: the shown image follows the
// current entry, or goes when no entry is left.
void RemoveSelectedFromList(MainWindowState& state) {
    CloseExportDialogs(state.listWindow.exports);
    PauseThumbnails(state.listWindow);
    const int result = RemoveSelectedEntries(state.folders);
    ResumeThumbnails(state.listWindow);
    RefreshList(state.listWindow, false);
    if (result == 0) {
        ClearImage(state);
    } else if (result < 0) {
        OpenCurrentEntry(state);
    }
}

// What became of one selected entry's file in a delete, copy or move: kept
// by the user's answer (no report), or the reason it stayed when it did
// (empty when none is known).
struct FileOutcome {
    bool declined = false;
    std::u16string reason;
};

// After a delete, copy or move of the selection, with the outcome for each
// selected entry in turn. The files are looked at, not the answers: a shell
// can report success for a file it did not take away (on a read-only volume
// a copy went to the recycle bin and the original stayed). After a delete
// or move, entries whose files are gone leave the list; the others stay,
// still selected. The box names every file that stayed or was not copied,
// with its reason, unless the user's answer kept it.
void ReportFileCommand(MainWindowState& state, FileCommand command,
                       const std::vector<FileOutcome>& outcomes) {
    std::vector<std::u16string> stayed;
    std::vector<KeptFile> kept;
    size_t k = 0;
    for (int32_t i = NextSelectedEntry(state.folders, 0); i >= 0;
         i = NextSelectedEntry(state.folders, i + 1), ++k) {
        const FileOutcome& outcome = outcomes[k];
        const std::u16string path = EntryPath(state.folders, i);
        if (command == FileCommand::Copy) {
            if (!outcome.declined && !outcome.reason.empty())
                kept.push_back({path, outcome.reason});
            continue;
        }
        if (!FileStillThere(path)) continue;
        stayed.emplace_back(EntryName(state.folders.entries[i]));
        if (!outcome.declined) kept.push_back({path, outcome.reason});
        state.folders.entries[i].isSelected = 0;
    }
    if (command != FileCommand::Copy) {
        if (CountSelectedEntries(state.folders) > 0) RemoveSelectedFromList(state);
        for (const std::u16string& name : stayed) {
            const int32_t i = FindEntry(state.folders, name);
            if (i >= 0) state.folders.entries[i].isSelected = 1;
        }
        if (!stayed.empty()) RefreshList(state.listWindow, false);
    }
    if (kept.empty()) return;
    const std::u16string text = FormatKeptFiles(command, kept);
    ShowMessageBox(state, BOX_ERROR, reinterpret_cast<const WCHAR*>(text.c_str()));
}

// The shown file goes away with the selection: its edits are asked about.
bool MayRemoveSelection(MainWindowState& state) {
    return !IsCurrentEntrySelected(state.folders) ||
           BeginImageChange(state, ImageChange::Open, ChangeAsker::User);
}

// The path that entry i's file has in the folder.
std::u16string TargetPath(const MainWindowState& state, int32_t i, const std::u16string& folder) {
    return InFolder(folder, std::u16string(EntryName(state.folders.entries[i])));
}

bool IsSameFile(const std::u16string& a, const std::u16string& b) {
    WCHAR first[kPathUnits], second[kPathUnits];
    CopyToWide(a, first);
    CopyToWide(b, second);
    return ::IsSameFile(first, second);
}

// Whether every selected file is in the folder already (it names the listed
// folder, maybe written otherwise or through a link).
bool SelectionIsInFolder(const MainWindowState& state, const std::u16string& folder) {
    for (int32_t i = NextSelectedEntry(state.folders, 0); i >= 0;
         i = NextSelectedEntry(state.folders, i + 1))
        if (!IsSameFile(EntryPath(state.folders, i), TargetPath(state, i, folder))) return false;
    return true;
}

// Copies or moves the selected entries' files into the folder, one at a
// time, so that each file that stays has the system's reason of its own. A
// file of the same name there is replaced only when the user says so: Yes,
// Yes to all, No (this file stays where it was), Cancel (it and the rest
// stay).
std::vector<FileOutcome> TransferSelectedFiles(MainWindowState& state, const std::u16string& folder,
                                               bool move) {
    std::vector<FileOutcome> outcomes;
    bool replaceAll = false, cancelled = false;
    for (int32_t i = NextSelectedEntry(state.folders, 0); i >= 0;
         i = NextSelectedEntry(state.folders, i + 1)) {
        FileOutcome& outcome = outcomes.emplace_back();
        const std::u16string from = EntryPath(state.folders, i);
        const std::u16string to = TargetPath(state, i, folder);
        if (cancelled || IsSameFile(from, to)) {
            outcome.declined = true;
            continue;
        }
        bool replace = false;
        if (FileStillThere(to)) {
            OverwriteAnswer answer = OVERWRITE_YES_TO_ALL;
            if (!replaceAll) {
                const std::u16string question =
                    FormatOverwriteQuestion(folder, EntryName(state.folders.entries[i]));
                answer = AskOverwrite(state, reinterpret_cast<const WCHAR*>(question.c_str()));
            }
            replaceAll = answer == OVERWRITE_YES_TO_ALL;
            replace = answer == OVERWRITE_YES || answer == OVERWRITE_YES_TO_ALL;
            cancelled = answer == OVERWRITE_CANCEL;
            if (!replace) {
                outcome.declined = true;
                continue;
            }
        }
        WCHAR fromWide[kPathUnits], toWide[kPathUnits];
        CopyToWide(from, fromWide);
        CopyToWide(to, toWide);
        if (const DWORD error = CopyOrMoveFile(fromWide, toWide, move, replace))
            outcome.reason = ShellAnswerReason(static_cast<int>(error), false);
    }
    return outcomes;
}

} // namespace

void DeleteSelectedFiles(MainWindowState& state) {
    const std::u16string paths = SelectedPathList(state.folders);
    if (paths.empty() || !MayRemoveSelection(state)) return;
    const ShellAnswer answer = DeleteToRecycleBin(reinterpret_cast<const WCHAR*>(paths.c_str()));
    // The shell answers once for all the files; only when nothing went and
    // the operation was aborted (the user's answer) is there no box.
    std::vector<FileOutcome> outcomes;
    bool anyGone = false;
    for (int32_t i = NextSelectedEntry(state.folders, 0); i >= 0;
         i = NextSelectedEntry(state.folders, i + 1)) {
        const std::u16string path = EntryPath(state.folders, i);
        FileOutcome& outcome = outcomes.emplace_back();
        if (FileStillThere(path))
            outcome.reason = WhyFileStayed(path, answer);
        else
            anyGone = true;
    }
    if (!anyGone && answer.aborted)
        for (FileOutcome& outcome : outcomes)
            outcome.declined = true;
    ReportFileCommand(state, FileCommand::Delete, outcomes);
}

void CopyOrMoveSelectedFiles(MainWindowState& state, bool move) {
    if (CountSelectedEntries(state.folders) == 0) return;
    WCHAR chosen[kPathUnits] = {};
    if (!ChooseFolder(state.listWindow.window,
                      move ? L"Move selected items to..." : L"Copy selected items to...", chosen))
        return;
    const std::u16string folder = ToU16(chosen);
    if (SelectionIsInFolder(state, folder)) {
        const std::u16string text = FormatSameFolder(folder);
        ShowMessageBox(state, BOX_INFORMATION, reinterpret_cast<const WCHAR*>(text.c_str()));
        return;
    }
    if (move && !MayRemoveSelection(state)) return;
    const std::vector<FileOutcome> outcomes = TransferSelectedFiles(state, folder, move);
    ReportFileCommand(state, move ? FileCommand::Move : FileCommand::Copy, outcomes);
}

void OpenFolderInShell(MainWindowState& state) {
    if (state.folders.entries.empty()) return;
    WCHAR folder[kPathUnits];
    CopyToWide(state.folders.folder, folder);
    ShellExecuteW(state.window, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
}
