// The file dialogs that choose an action-list file ("vxa") to import or to
// export the favourites to.
#pragma once

#include <windows.h>

#include "viewer/document/document.h"
#include "viewer/logic/path_units.h"

// The buffer holds the starting path and receives the chosen one; true when
// a file was chosen. An exported name always ends in ".vxa". The state shows
// the boxes that refuse a name or ask about replacing a file.
bool ChooseActionFileToImport(Document& state, HWND owner, WCHAR (&path)[kPathUnits]);
bool ChooseActionFileToExport(Document& state, HWND owner, WCHAR (&path)[kPathUnits]);
