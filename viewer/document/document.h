// The document: the current image with its source info, its recorded
// history and its paths, and the busy flags that guard it. The main window
// shows one document; dialogs and windows are handed the document (and its
// host) without the main window's own objects.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imglib/imglib.h"
#include "viewer/actions/action_list.h"
#include "viewer/document/document_host.h"
#include "viewer/document/document_view_host.h"
#include "viewer/document/tool_window_host.h"
#include "viewer/logic/folder_list.h"
#include "viewer/logic/path_units.h"

// What holds the current image besides the user interface thread's commands.
enum BusyBit : uint32_t {
    BUSY_MESSAGE_BOX = 1,     // a message or question box is up
    BUSY_OPTION_DIALOG = 2,   // a modal option dialog is up
    BUSY_FOLDER_SCAN = 4,     // the folder scan runs
    BUSY_SAVING = 8,          // the save thread runs
    BUSY_TWAIN_TRANSFER = 16, // a TWAIN source hands over an image
    BUSY_EXPORT = 32,         // a sheet or gallery worker reads the folder list
};

class BusyFlags {
public:
    bool Has(uint32_t bits) const { return (bits_ & bits) == bits; } // all bits set
    // False when the bit was set already.
    bool Set(uint32_t bit) {
        if (bits_ & bit) return false;
        bits_ |= bit;
        return true;
    }
    // False when the bit was clear.
    bool Clear(uint32_t bit) {
        if (!(bits_ & bit)) return false;
        bits_ &= ~bit;
        return true;
    }

private:
    uint32_t bits_ = 0;
};

struct Document {
    // The window that shows the document, handed down at its creation: the
    // owner of the dialogs, what follows their changes, and what the windows
    // beside it ask for themselves.
    DocumentHost* host = nullptr;
    DocumentViewHost* viewHost = nullptr;
    ToolWindowHost* toolWindowHost = nullptr;

    // Library and image.
    ILHandle* handle = nullptr; // main handle, start-up until WM_DESTROY
    ILImage image;              // current image
    ILInfo info;                // its source info
    ILColor background;         // effective background colour
    char creator[64] = {};      // "Software" text of saved files
    WCHAR currentPath[kPathUnits] = {};
    WCHAR undoSnapshotName[18] = {}; // "img", up to 10 digits, ".tmp"
    // The snapshot of this image was written (or tried): once per image,
    // before its first change, so that it holds the image as it arrived.
    bool undoSnapshotTaken = false;
    bool undoUnavailable = false; // the snapshot of this image could not be written
    BusyFlags busy;
    ActionList history; // actions of the current image, "Open" first
    // Edits that no action records (the Palette dialog's): they count as
    // unsaved changes all the same. Cleared when another image arrives.
    bool unrecordedChanges = false;
    // Such an edit since the image was last the snapshot's: a replay from
    // the snapshot (undo, a jump back) drops it, and undo takes it back even
    // with no recorded edit to undo.
    bool unrecordedAfterSnapshot = false;
    // The history entry the last such edit was made on, -1 for none: while
    // that entry is current the edit lies on top of it, and undo takes back
    // the edit alone.
    int32_t unrecordedStep = -1;
    // An edit no action records was made to the current image; the snapshot
    // was written before it.
    void NoteUnrecordedChange() {
        unrecordedChanges = true;
        unrecordedAfterSnapshot = true;
        unrecordedStep = GetHistoryCursor(history);
    }
    // The image was replayed from its snapshot: the edits on top are gone.
    void DropUnrecordedSinceSnapshot() {
        unrecordedAfterSnapshot = false;
        unrecordedStep = -1;
    }
    // Another image arrived: it has no such edits.
    void ForgetUnrecordedChanges() {
        unrecordedChanges = false;
        DropUnrecordedSinceSnapshot();
    }
    // The user's list, kept in "fa.up"; applied to every image that arrives
    // while the Actions window's check box says so (not kept).
    ActionList favorites;
    bool applyFavoritesOnOpen = false;
    // The listed folder of the current image; empty for an image without a
    // folder (pasted, acquired). Belongs to the user-interface thread; a scan
    // builds its own list and hands it over with CMD_FOLDER_SCAN_FINISHED.
    FolderList folders;

    // Paths and names.
    WCHAR linkTarget[kPathUnits] = {}; // target of an opened shell link
    bool openedThroughLink = false;
    const WCHAR* displayPath = L"NONE"; // link target or current path
    WCHAR displayName[kPathUnits] = {}; // displayPath after its last backslash
    WCHAR loadTimeText[30] = {};        // "(time: ...)" of the last load
    int viewResolutionX = 0;            // pixels per inch, 0 when none
    int viewResolutionY = 0;
    int pastedImageCounter = 0; // numbered names of images without a file
    int acquiredImageCounter = 0;
};
