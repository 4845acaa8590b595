// What holds the current picture or the folder list while the user-interface
// thread goes on, as the busy guard (image_change_guard.h) and the queue of
// handed-over paths (hand_over_queue.h) read it. The record is taken from
// the document's busy bits (busy_guard.cpp): the List window and the folder
// scan, which set and clear those bits, test them directly.
#pragma once

struct Holds {
    // A modal window of the system is up (a file, print or folder dialog) or
    // a modal option dialog (busy bit 2): what it was opened for must finish
    // with this picture.
    bool modalWindowUp = false;
    bool toolDialogOpen = false;
    bool saving = false; // the save thread writes the picture (busy bit 8)
    bool twainActive = false;
    bool boxUp = false;         // a message or question box (busy bit 1)
    bool folderScan = false;    // the scan fills the folder list (busy bit 4)
    bool exportRunning = false; // a sheet or gallery worker reads the list (busy bit 32)
};

// The folder list may not be rebuilt, emptied or cut now: the scan fills it
// or an export reads it. A change waits for their end.
bool ListHeld(const Holds& holds);
