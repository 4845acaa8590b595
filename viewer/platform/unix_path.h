// The one conversion of the viewer's DOS paths (Z:\tmp\a.png) to the Unix
// paths that ImgLib opens with the C library. Every path handed to ImgLib
// goes through it; the viewer keeps the DOS path for what it shows.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// UTF-16 of the Unix path (ImgLib turns it back into the same bytes for
// fopen); empty when Wine cannot map the path.
std::u16string ToLibraryPath(const WCHAR* dosPath);

// Copies or moves a file whose Unix name Wine does not write back as it
// reads it (a byte that is no UTF-8 reads as U+FFFD) by the Unix paths of
// both ends, so that the target's name keeps the source's bytes. A file
// already at the target is replaced only when replace is set: one that
// came meanwhile is refused. Answers 0 when done or a Win32 error code;
// nothing when the name comes back as it is or the target takes another
// name: the Win32 calls name such a target rightly.
std::optional<DWORD> TransferByUnixName(const WCHAR* from, const WCHAR* to, bool move,
                                        bool replace);
