// Services of the Windows shell and file system that the viewer uses: the
// recycle bin, copying and moving files, the folder chooser and the help
// file.
#pragma once

#include <windows.h>

#include "viewer/logic/file_commands.h"
#include "viewer/logic/path_units.h"

// paths: NUL-terminated paths, the list ended by an empty one. Shows the
// shell's own confirmation, no progress.
ShellAnswer DeleteToRecycleBin(const WCHAR* paths);
bool RecycleFile(const WCHAR* path);
// Whether both paths name one file (the same folder reached twice, a link).
bool IsSameFile(const WCHAR* a, const WCHAR* b);
// Why the system keeps the file in its folder, asked without changing
// anything: the error of opening the file for writing or of making a file
// beside it; 0 when neither is refused.
DWORD WhyFileStays(const WCHAR* path);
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
