// The guard that every command changing or replacing the current image passes
// first. It reads the busy flags of the main window's state, tells refusals
// through the message boxes, and touches no other window code.
#pragma once

#include "viewer/logic/image_change_guard.h"
#include "viewer/main_window/main_window_state.h"

// Everything that holds the picture or the folder list now.
Holds CurrentHolds(const MainWindowState& state);

// True when the command may go on. A user's command that other work holds
// up is told why in an information box; the program's own are refused
// silently. Opening and a user's acquisition ask before unsaved edits are
// thrown away (and drop the undo snapshot); a user's first edit of an image
// writes the undo snapshot and stops the slideshow.
bool BeginImageChange(MainWindowState& state, ImageChange kind, ChangeAsker asker);

enum class DiscardFor {
    Open, // another image replaces the edited one
    Exit,
    Replay, // undo or a jump back starts again from the undo snapshot
};
// Asks before unsaved edits are thrown away; true when the caller may
// discard them. A replay drops only the edits that neither the history nor
// the snapshot holds.
bool ConfirmDiscardChanges(MainWindowState& state, DiscardFor reason);
