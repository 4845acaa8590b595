// The one conversion of the viewer's DOS paths (Z:\tmp\a.png) to the Unix
// paths that ImgLib opens with the C library. Every path handed to ImgLib
// goes through it; the viewer keeps the DOS path for what it shows.
#pragma once

#include <windows.h>

#include <string>

// UTF-16 of the Unix path (ImgLib turns it back into the same bytes for
// fopen); empty when Wine cannot map the path. The file's name is the one
// spelled, never one that differs from it only in letter case.
std::u16string ToLibraryPath(const WCHAR* dosPath);

// Whether a file of exactly the name spelled is there (or, in a folder that
// folds letter case itself, one the folder takes for it). The system's own
// tests fold case also where names differing in case are two files.
bool FileExistsAsSpelled(const WCHAR* dosPath);

// The path with its file's name as the folder spells it, for a question
// about the file it names (viewer/logic/spelled_names.h).
std::u16string SpelledOnDisk(const WCHAR* dosPath);

// Copies or moves a file by the Unix paths of both ends (the transfer of
// viewer/logic/unix_file_transfer.h): Wine's own copy writes straight into
// the target, so that one cut short would leave a part of a file under the
// target's name, or in place of the file it replaces. A file already at the
// target is replaced only when replace is set: one that came meanwhile is
// refused. A target of the source's name keeps the source's Unix name
// bytes, which Wine does not write back as it reads them when they are no
// UTF-8. Answers 0 when done or a Win32 error code.
DWORD TransferByUnixPaths(const WCHAR* from, const WCHAR* to, bool move, bool replace);
