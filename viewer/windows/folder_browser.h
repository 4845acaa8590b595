// Folder browsing: the folder list of the document (the model is
// viewer/logic/folder_list.h), its scan on a worker thread, paging from the
// main window, and the List window's file commands on the selected entries
// (their decisions are viewer/logic/file_commands.h). The main window makes
// one FolderBrowser and passes its commands on to it.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/document/document.h"
#include "viewer/logic/folder_list.h"
#include "viewer/windows/folder_browser_host.h"
#include "viewer/windows/list_window.h"

class FolderScanThread;

// Posted to the main window when an export has let go of the folder list and
// a listing asked for meanwhile is to be made (RunListingMeanwhile): not
// while the export's dialog is still in its own message.
inline constexpr UINT kMsgListingMeanwhile = WM_APP + 45;

// A new listing (or the emptying) of the folder list asked for while an
// export read it: made when the export has ended, the last one asked for.
struct ListingMeanwhile {
    std::u16string path; // the file whose folder is listed; empty: the list empties
    bool force = false;
};

struct FolderBrowser final : FolderListOwner {
    FolderBrowser(Document& document, ListWindowState& list, FolderBrowserHost& host);
    ~FolderBrowser();
    FolderBrowser(const FolderBrowser&) = delete;
    FolderBrowser& operator=(const FolderBrowser&) = delete;

    Document& document;    // its folders are the list; its busy flags mark a scan
    ListWindowState& list; // the List window that shows the list
    FolderBrowserHost& host;
    std::unique_ptr<FolderScanThread> scan; // the running scan, null when none
    // Files saved while a scan ran or an export read the list: added when
    // the list is free again.
    std::vector<std::u16string> savedMeanwhile;
    std::optional<ListingMeanwhile> listingMeanwhile;

    // An export from the List window stopped reading the list.
    void FolderListReleased(const WCHAR* written) override;
};

// Lists the folder of path (a file path), unless it is the listed folder
// and the file is one of its entries: then that entry becomes current.
// force scans always. Nothing while a scan runs. While an export reads the
// list, the listing waits for the export's end: the export finishes on the
// list it was started with.
void ScanFolder(FolderBrowser& browser, const WCHAR* path, bool force);
// The listing that waited for an export (kMsgListingMeanwhile).
void RunListingMeanwhile(FolderBrowser& browser);
// Takes over the finished scan's list and, when the shown file has another
// entry now, opens it (through the busy guard).
void OnFolderScanFinished(FolderBrowser& browser);
// After a save: a file saved into the listed folder joins the list (a new
// entry sorted into place) or has its entry read again. While a scan runs
// or an export reads the list, the change waits for their end
// (AddFilesSavedMeanwhile) and then applies to the list of that time.
void AddSavedFileToList(FolderBrowser& browser, const WCHAR* path);
void AddFilesSavedMeanwhile(FolderBrowser& browser);
// Cancels a running scan and waits for it (at destruction).
void StopFolderScan(FolderBrowser& browser);
// Empties the list (the image no longer comes from a folder); after the
// export's end while one reads it.
void EmptyFolderList(FolderBrowser& browser);

// The main window's folder commands. Paging and a click on a List row pass
// the open guard once an entry will open: a click below the last row, or
// paging that does not move, asks nothing.
void GoToListEntry(FolderBrowser& browser, PageStep step);
void GoToListIndex(FolderBrowser& browser, int32_t index);
void ReopenCurrentEntry(FolderBrowser& browser);
void RescanFolder(FolderBrowser& browser);
void RecycleCurrentFile(FolderBrowser& browser);
void OpenFolderInShell(FolderBrowser& browser);
// The List window's file commands on the selected entries: to the recycle
// bin (the shell asks its own question), or copied or moved to a folder the
// user chooses (a file of the same name there is replaced only when the
// user says so). The list loses the entries whose files went; a box over
// the List window names every file that stayed, with the reason.
void DeleteSelectedFiles(FolderBrowser& browser);
void CopyOrMoveSelectedFiles(FolderBrowser& browser, bool move);
