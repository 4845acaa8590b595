#include "viewer/windows/folder_browser.h"

#include <vector>

#include "imglib/imglib.h"
#include "imglib/io/path.h"
#include "resources/commands.h"
#include "viewer/dialogs/export_dialogs.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/document/listable_files.h"
#include "viewer/logic/file_commands.h"
#include "viewer/logic/spelled_names.h"
#include "viewer/logic/text_utils.h"
#include "viewer/logic/thumbnail_feed.h"
#include "viewer/platform/shell_link.h"
#include "viewer/platform/shell_services.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wine_reach.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/worker_thread.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/windows/shell_box_place.h"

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

const WCHAR* Wide(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

bool FileStillThere(const std::u16string& path) {
    WCHAR wide[kPathUnits];
    CopyToWide(path, wide);
    return FileExistsAsSpelled(wide);
}

// The saved file's name as its folder spells it: in a folder that folds
// case, a save over "Oma.JPG" by the name "oma.jpg" writes Oma.JPG.
std::u16string SavedNameOnDisk(const std::u16string& path) {
    WCHAR wide[kPathUnits];
    CopyToWide(path, wide);
    return NamePart(SpelledOnDisk(wide));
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
    ILPathStat status;
    if (!path.empty() && ILPathStatOf(path.c_str(), &status)) {
        entry.size = status.size;
        entry.created = status.created;
        entry.modified = status.modified;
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
        WCHAR folder[kPathUnits];
        CopyToWide(list.folder, folder);
        std::vector<SpelledEntry> found;
        if (!ListSpelledFolder(folder, found)) return;
        ILHandle* handle = CreateListHandle("File List");
        for (const SpelledEntry& file : found) {
            if (cancel) break;
            const std::u16string& name = file.name;
            // Names that do not fit a path are not listed.
            if (name.size() >= kEntryNameUnits || list.folder.size() + name.size() >= kPathUnits)
                continue;
            std::u16string target;
            if (!IsListableFile(file, list.folder, target)) continue;
            FileEntry& entry = list.entries.emplace_back();
            SetEntryName(entry, name);
            entry.isLink = !target.empty();
            ReadEntryInfo(handle, entry, target.empty() ? list.folder + name : target);
        }
        if (handle) ILDestroyHandle(handle);
        if (const int32_t at = FindEntry(list, current_); at >= 0)
            list.entries[at].isCurrent = 1;
        SortEntries(list, sortKey, DrawShuffleNumber);
    }

    HWND window_;
    std::u16string current_;
};

FolderBrowser::FolderBrowser(Document& document, ListWindowState& list, FolderBrowserHost& host)
    : document(document), list(list), host(host) {
    list.listOwner = this;
}

FolderBrowser::~FolderBrowser() {
    list.listOwner = nullptr;
}

void FolderBrowser::FolderListReleased(const WCHAR* written) {
    if (written) savedMeanwhile.push_back(ToU16(written));
    if (listingMeanwhile)
        PostMessageW(document.host->OwnerWindow(), kMsgListingMeanwhile, 0, 0);
    else
        AddFilesSavedMeanwhile(*this);
}

namespace {

HWND MainWindow(const FolderBrowser& browser) {
    return browser.document.host->OwnerWindow();
}

// The List window's boxes are its own, so that they come up over it (over
// the main window while it is closed).
HWND ListOwner(const FolderBrowser& browser) {
    return browser.list.window;
}

void AddSavedFile(FolderList& list, const std::u16string& path) {
    if (list.folder.empty() || FolderPart(path) != list.folder) return;
    bool added = false;
    const int32_t index = TakeSavedEntry(list, SavedNameOnDisk(path), added);
    if (index < 0) return;
    ILHandle* handle = CreateListHandle("File List");
    ReadEntryInfo(handle, list.entries[index], path);
    if (handle) ILDestroyHandle(handle);
    if (added) SortEntries(list, g_preferences.SortKey, DrawShuffleNumber);
}

// Opens the current entry. One whose header the folder scan could not read
// is tried all the same: its failure is reported as any file's is.
void OpenCurrentEntry(FolderBrowser& browser) {
    const FolderList& folders = browser.document.folders;
    if (folders.current < 0) return;
    WCHAR path[kPathUnits];
    CopyToWide(EntryPath(folders, folders.current), path);
    browser.host.OpenListedFile(path);
}

// Paging opens another file: the guard asks about unsaved edits, and only
// when a file will open.
bool MayOpenEntry(FolderBrowser& browser, int32_t target) {
    return target >= 0 && browser.host.MayReplaceImage(false);
}

// Moves the current entry to target and opens it; after the open, once the
// List window's title names the entry, the main window shows it.
void OpenEntry(FolderBrowser& browser, int32_t target) {
    if (!MayOpenEntry(browser, target)) return;
    SetCurrentEntry(browser.document.folders, target);
    OpenCurrentEntry(browser);
    RefreshList(browser.list, false);
}

} // namespace

void ScanFolder(FolderBrowser& browser, const WCHAR* path, bool force) {
    if (browser.scan) return;
    FolderList& folders = browser.document.folders;
    const std::u16string full = ToU16(path);
    const std::u16string folder = FolderPart(full);
    if (folder.empty()) return;
    const std::u16string name = NamePart(full);
    // A folder the system cannot reach as spelled (a name ending in a dot)
    // is not listed: the files listed would be another folder's.
    if (ToLibraryPath(Wide(folder)).empty()) {
        EmptyFolderList(browser);
        return;
    }
    // The same folder and file spelled alike need no scan; on a Linux folder
    // a name in other letters is another file.
    if (!force && !folders.folder.empty() && folder == folders.folder) {
        const int32_t at = FindEntry(folders, name);
        if (at >= 0) {
            SetCurrentEntry(folders, at);
            RefreshList(browser.list, false);
            return;
        }
    }
    if (IsListReadByExport(browser.list)) {
        browser.listingMeanwhile = ListingMeanwhile{full, force};
        return;
    }
    // The scan fills a list of its own, so it starts before the shown one
    // is emptied (retitling the List window takes Wine a while); a scan that
    // cannot start leaves the shown list as it was.
    browser.scan = std::make_unique<FolderScanThread>(MainWindow(browser), folder, name,
                                                      g_preferences.SortKey);
    NoteFolderScanStart(browser.list);
    if (!browser.scan->Start()) {
        browser.scan.reset();
        return;
    }
    browser.document.busy.Set(BUSY_FOLDER_SCAN);
    DragAcceptFiles(MainWindow(browser), FALSE);
    ResetListWindow(browser.list);
    CloseExportDialogs(browser.list.exports); // their workers read the list
    ClearFolderList(folders);
}

void OnFolderScanFinished(FolderBrowser& browser) {
    if (!browser.scan) return;
    Document& document = browser.document;
    browser.scan->Join();
    CloseExportDialogs(browser.list.exports);
    ClearFolderList(document.folders);
    document.folders = std::move(browser.scan->list);
    if (g_preferences.SortKey != browser.scan->sortKey)
        SortEntries(document.folders, g_preferences.SortKey, DrawShuffleNumber);
    browser.scan.reset();
    document.busy.Clear(BUSY_FOLDER_SCAN);
    DragAcceptFiles(MainWindow(browser), TRUE);
    // The loader was reset for the scan: the list may grow before the
    // refresh starts it again.
    if (!IsListReadByExport(browser.list)) {
        for (const std::u16string& saved : browser.savedMeanwhile)
            AddSavedFile(document.folders, saved);
        browser.savedMeanwhile.clear();
    }
    RefreshList(browser.list, true);
    // A shown file that is not in the new list stays shown with no entry
    // current; another file is opened only through the guard, so edits are
    // never dropped without the question. With nothing shown the file
    // tried last did not load: its entry stays current, not tried again.
    const int32_t c = document.folders.current;
    if (c < 0 || !document.currentPath[0]) return;
    if (EntryPath(document.folders, c) == ToU16(document.currentPath)) return;
    if (browser.host.MayReplaceImage(false)) OpenCurrentEntry(browser);
}

void AddSavedFileToList(FolderBrowser& browser, const WCHAR* path) {
    browser.savedMeanwhile.push_back(ToU16(path));
    AddFilesSavedMeanwhile(browser);
}

void AddFilesSavedMeanwhile(FolderBrowser& browser) {
    if (browser.scan || IsListReadByExport(browser.list) || browser.savedMeanwhile.empty()) return;
    // The thumbnail workers write the entries they claimed: the array
    // grows only while they are stopped.
    PauseThumbnails(browser.list);
    for (const std::u16string& saved : browser.savedMeanwhile)
        AddSavedFile(browser.document.folders, saved);
    browser.savedMeanwhile.clear();
    RefreshList(browser.list, false);
    ResumeThumbnails(browser.list);
}

void StopFolderScan(FolderBrowser& browser) {
    if (!browser.scan) return;
    InterlockedExchange(&browser.scan->cancel, 1);
    browser.scan.reset();
}

void RunListingMeanwhile(FolderBrowser& browser) {
    if (!browser.listingMeanwhile || IsListReadByExport(browser.list)) return;
    const ListingMeanwhile listing = std::move(*browser.listingMeanwhile);
    browser.listingMeanwhile.reset();
    if (listing.path.empty()) {
        EmptyFolderList(browser);
        return;
    }
    WCHAR path[kPathUnits];
    CopyToWide(listing.path, path);
    ScanFolder(browser, path, listing.force);
    AddFilesSavedMeanwhile(browser);
}

void EmptyFolderList(FolderBrowser& browser) {
    if (IsListReadByExport(browser.list)) {
        browser.listingMeanwhile = ListingMeanwhile{};
        return;
    }
    ResetListWindow(browser.list);
    CloseExportDialogs(browser.list.exports);
    ClearFolderList(browser.document.folders);
    RefreshList(browser.list, true);
}

void GoToListEntry(FolderBrowser& browser, PageStep step) {
    OpenEntry(browser, PageTarget(browser.document.folders, step));
}

void GoToListIndex(FolderBrowser& browser, int32_t index) {
    OpenEntry(browser, GoToTarget(browser.document.folders, index));
}

void ReopenCurrentEntry(FolderBrowser& browser) {
    const FolderList& folders = browser.document.folders;
    if (MayOpenEntry(browser, folders.entries.empty() ? -1 : folders.current))
        OpenCurrentEntry(browser);
}

void RescanFolder(FolderBrowser& browser) {
    if (browser.document.currentPath[0]) ScanFolder(browser, browser.document.currentPath, true);
}

void RecycleCurrentFile(FolderBrowser& browser) {
    Document& document = browser.document;
    if (document.folders.entries.empty() || document.folders.current < 0 ||
        !document.currentPath[0])
        return;
    // The entry would leave the list that the export reads: its work is not
    // cancelled for a delete.
    if (IsListReadByExport(browser.list)) {
        ShowMessageBox(document, BOX_INFORMATION,
                       L"Cannot delete the file while the thumbnail sheet or the HTML gallery "
                       L"is being created.");
        return;
    }
    // The shell looks the name up itself: it is handed only a path that
    // reaches the shown file, and nothing when that file is gone.
    const std::u16string path = ToU16(document.currentPath);
    if (!FileStillThere(path)) {
        const std::u16string text =
            FormatKeptFiles(FileCommand::Delete, {{path, ShellAnswerReason(ERROR_FILE_NOT_FOUND, false)}});
        ShowMessageBox(document, BOX_ERROR, Wide(text));
        return;
    }
    const std::u16string shellPath = WinePathAsSpelled(document.currentPath);
    if (shellPath.empty()) {
        const std::u16string text =
            FormatKeptFiles(FileCommand::Delete, {{path, ShellReachesAnotherFile()}});
        ShowMessageBox(document, BOX_ERROR, Wide(text));
        return;
    }
    bool recycled = false;
    {
        const ShellBoxesCentredOn place(MainWindow(browser));
        recycled = RecycleFile(Wide(shellPath));
    }
    if (!recycled) return;
    // The shell can answer success for a file it did not take away.
    if (FileStillThere(path)) {
        WCHAR wide[kPathUnits];
        CopyToWide(path, wide);
        const DWORD error = WhyFileStays(wide);
        const std::u16string reason =
            error ? ShellAnswerReason(static_cast<int>(error), false) : u"";
        const std::u16string text = FormatKeptFiles(FileCommand::Delete, {{path, reason}});
        ShowMessageBox(document, BOX_ERROR, Wide(text));
        return;
    }
    CloseExportDialogs(browser.list.exports);
    PauseThumbnails(browser.list);
    const bool left = RemoveCurrentEntry(document.folders);
    ResumeThumbnails(browser.list);
    RefreshList(browser.list, false);
    if (!left) {
        browser.host.DropImage();
        return;
    }
    OpenCurrentEntry(browser);
}

namespace {

// The file commands' file system, shell and questions: Win32's, the
// questions over the List window.
class ShellFilePort final : public FileCommandPort {
public:
    explicit ShellFilePort(FolderBrowser& browser) : browser_(browser) {}

    bool FileExists(const std::u16string& path) override { return FileStillThere(path); }
    std::u16string NameOnDisk(const std::u16string& path) override {
        return SavedNameOnDisk(path);
    }
    bool IsSameFile(const std::u16string& a, const std::u16string& b) override {
        WCHAR first[kPathUnits], second[kPathUnits];
        CopyToWide(a, first);
        CopyToWide(b, second);
        return ::IsSameFile(first, second);
    }
    int TransferFile(const std::u16string& from, const std::u16string& to, bool move,
                     bool replace) override {
        WCHAR fromWide[kPathUnits], toWide[kPathUnits];
        CopyToWide(from, fromWide);
        CopyToWide(to, toWide);
        return static_cast<int>(TransferByUnixPaths(fromWide, toWide, move, replace));
    }
    std::u16string ShellPath(const std::u16string& path) override {
        WCHAR wide[kPathUnits];
        CopyToWide(path, wide);
        return WinePathAsSpelled(wide);
    }
    ShellAnswer Recycle(const std::u16string& pathList) override {
        const ShellBoxesCentredOn place(ListOwner(browser_));
        return DeleteToRecycleBin(Wide(pathList));
    }
    int WhyFileStays(const std::u16string& path) override {
        WCHAR wide[kPathUnits];
        CopyToWide(path, wide);
        return static_cast<int>(::WhyFileStays(wide));
    }
    OverwriteChoice AskOverwrite(const std::u16string& question) override {
        switch (::AskOverwrite(browser_.document, Wide(question), ListOwner(browser_))) {
            case OVERWRITE_YES:
                return OverwriteChoice::Yes;
            case OVERWRITE_YES_TO_ALL:
                return OverwriteChoice::YesToAll;
            case OVERWRITE_NO:
                return OverwriteChoice::No;
            case OVERWRITE_CANCEL:
            default:
                return OverwriteChoice::Cancel;
        }
    }
    bool MayRemoveShownFile() override { return browser_.host.MayReplaceImage(true); }

private:
    FolderBrowser& browser_;
};

// After a file command: its boxes over the List window, and the entries
// whose files went leave the list; the shown image follows the current
// entry, or goes when no entry is left.
void Conclude(FolderBrowser& browser, const FileCommandResult& result) {
    if (!result.note.empty())
        ShowMessageBox(browser.document, BOX_INFORMATION, Wide(result.note), ListOwner(browser));
    if (!result.gone.empty()) {
        CloseExportDialogs(browser.list.exports);
        PauseThumbnails(browser.list);
        const ListAfter after = RemoveGoneEntries(browser.document.folders, result.gone);
        ResumeThumbnails(browser.list);
        RefreshList(browser.list, false);
        if (after == ListAfter::Emptied)
            browser.host.DropImage();
        else if (after == ListAfter::CurrentGone)
            OpenCurrentEntry(browser);
    }
    if (!result.failures.empty())
        ShowMessageBox(browser.document, BOX_ERROR, Wide(result.failures), ListOwner(browser));
}

} // namespace

void DeleteSelectedFiles(FolderBrowser& browser) {
    ShellFilePort port(browser);
    Conclude(browser, RecycleSelected(browser.document.folders, port));
}

void CopyOrMoveSelectedFiles(FolderBrowser& browser, bool move) {
    if (CountSelectedEntries(browser.document.folders) == 0) return;
    WCHAR chosen[kPathUnits] = {};
    if (!ChooseFolder(browser.list.window,
                      move ? L"Move selected items to..." : L"Copy selected items to...", chosen))
        return;
    ShellFilePort port(browser);
    Conclude(browser, CopyOrMoveSelected(browser.document.folders, ToU16(chosen), move, port));
}

void OpenFolderInShell(FolderBrowser& browser) {
    const FolderList& folders = browser.document.folders;
    if (folders.entries.empty()) return;
    WCHAR folder[kPathUnits];
    CopyToWide(folders.folder, folder);
    ShellExecuteW(MainWindow(browser), L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
}
