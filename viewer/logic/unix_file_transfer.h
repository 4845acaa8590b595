// Copying and moving one file between Unix paths, for the names that the
// Win32 calls cannot pass on unchanged (platform/unix_path.cpp), and
// writing a file out of another's bytes. A user's file is never replaced
// unasked, nor lost when the transfer fails.
#pragma once

#include <string>

// Copies the file with its mode and times. A file at `to` refuses the copy
// unless replace is set. The copy is written beside `to` under a temporary
// name first (ILFileReplacement) and then takes its name, so that a copy that
// fails or is cut leaves no part of a file there and a file it was to
// replace as it was. Nothing of a failed copy stays. Answers 0 or the C
// library's error.
int CopyUnixFile(const std::string& from, const std::string& to, bool replace);

// Moves the file: a rename, or on another file system a copy (as above)
// after which the source goes. Without replace a file at `to`, also one that
// comes while the move runs, refuses it. A move that fails keeps the source.
// Answers 0 or the C library's error.
int MoveUnixFile(const std::string& from, const std::string& to, bool replace);

// Writes the bytes of the file `from` as the file `to`, whole or not at all
// as a copy is, but as a file of its own: a file it replaces keeps its mode,
// and a symbolic link at `to` stays and its target takes the bytes. A file
// at `to` refuses the write unless replace is set. Answers 0 or the C
// library's error.
int WriteUnixFileFrom(const std::string& from, const std::string& to, bool replace);
