// The one conversion of the viewer's DOS paths (Z:\tmp\a.png) to the Unix
// paths of the files they spell (viewer/logic/spelled_names.h): every file
// the viewer opens, lists, tests, copies, moves or writes is reached by
// that Unix path, never by Wine's lookup, which may take another file for
// the name. The viewer keeps the DOS path for what it shows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// UTF-16 of the Unix path (ImgLib turns it back into the same bytes for
// fopen); empty when the path spells no file the system can reach (no
// drive, a name ending in a dot or a space).
std::u16string ToLibraryPath(const WCHAR* dosPath);

// An entry of a folder's listing: its name as the library's UTF-16 of the
// Unix name's bytes (a DOS path made of it spells that file again), and
// whether it is a folder (a link counts as what it leads to).
struct SpelledEntry {
    std::u16string name;
    bool isFolder = false;
};

// The entries of the folder spelled so, "." and ".." left out, in the
// order the file system gives them; false when it cannot be read.
bool ListSpelledFolder(const WCHAR* dosFolder, std::vector<SpelledEntry>& entries);

// Whether a file (or folder) of exactly the name spelled is there (or, in
// a folder that folds letter case itself, one the folder takes for it).
bool FileExistsAsSpelled(const WCHAR* dosPath);

// The path with its file's name as the folder spells it, for a question
// about the file it names.
std::u16string SpelledOnDisk(const WCHAR* dosPath);

// Copies or moves a file by the Unix paths of both ends (the transfer of
// viewer/logic/unix_file_transfer.h): Wine's own copy writes straight into
// the target, so that one cut short would leave a part of a file under the
// target's name, or in place of the file it replaces. A file already at the
// target is replaced only when replace is set: one that came meanwhile is
// refused. Answers 0 when done or a Win32 error code.
DWORD TransferByUnixPaths(const WCHAR* from, const WCHAR* to, bool move, bool replace);
