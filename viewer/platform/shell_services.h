// Services of the Windows shell that the viewer uses: the recycle bin, the
// folder chooser and the help file.
#pragma once

#include <windows.h>

#include "viewer/platform/paths.h"

// What the shell answered for a file operation: its code (0 when it reports
// success) and whether the user (or the shell itself) aborted a part of it.
// Done is no promise that every file went: callers look at the files.
struct ShellAnswer {
    int code = 0;
    bool aborted = false;
    bool Done() const { return code == 0 && !aborted; }
};

// paths: NUL-terminated paths, the list ended by an empty one. Shows the
// shell's own confirmation, no progress.
ShellAnswer DeleteToRecycleBin(const WCHAR* paths);
bool RecycleFile(const WCHAR* path);
// paths as above, into the folder; the shell shows its own confirmations and
// progress.
ShellAnswer CopyOrMoveFiles(const WCHAR* paths, const WCHAR* folder, bool move);
// The folder chooser (the List window owns it); false when cancelled.
bool ChooseFolder(HWND owner, const WCHAR* title, WCHAR (&path)[kPathUnits]);
// "Doc\Vx.htm" beside the program file; false when the path does not fit.
bool HelpPagePath(WCHAR (&path)[kPathUnits]);
// Opens "Doc\Vx.htm" beside the program file; path receives that path (for
// the message when the shell cannot open it). Answers the shell's answer:
// above 32 when it handed the file over, else an SE_ERR_ code. The program
// it started may still fail (Wine's browser launcher when it finds no
// browser): when that program ends with a failure within a few seconds,
// failedMessage is posted to owner.
INT_PTR ShowHelp(HWND owner, WCHAR (&path)[kPathUnits], UINT failedMessage);
