// The per-user settings folder (application data\Vx\) with the undo
// snapshot in it.
#pragma once

#include <windows.h>

#include <string>

#include "viewer/logic/path_units.h"

// The folder with a trailing backslash; made when missing. False when there
// is no application-data folder or "Vx" cannot be made: callers then skip
// their file silently.
bool GetSettingsFolder(WCHAR (&path)[kPathUnits]);
// name: the snapshot's file name in the settings folder.
bool GetUndoSnapshotPath(const WCHAR* name, WCHAR (&path)[kPathUnits]);
void DeleteUndoSnapshot(const WCHAR* name);
// Deletes the undo snapshots that ended instances left (a crash keeps its
// snapshot, which may be tens of megabytes): every one but those of the
// running instances, told by their main windows. ownWindow: this
// instance's, which has written none yet.
void RemoveOrphanedUndoSnapshots(HWND ownWindow);
// Removes the temporary files that ended instances' writes left, as the
// snapshots above, and from then on notes this instance's writes in the
// settings folder (viewer/logic/save_temporaries.h).
void RemoveCutSaves(HWND ownWindow);
bool FolderExists(const WCHAR* path);
