// The Unix file a DOS path names, by its text alone. Wine's own lookup
// folds letter case over all of Unicode and drops a name's trailing dots
// and spaces, so on a Linux folder it can reach another file than the one
// spelled ("oma.jpg" for "Oma.JPG" that another program removed, "Urlaub
// 2025" for "Urlaub 2025."). Every file the viewer reads, writes, lists or
// asks about is the one these functions spell. Paths are library paths
// (Unix, UTF-16 in the library's mapping of bytes).
#pragma once

#include <string>
#include <string_view>

// The Unix folder that a drive stands for in the Wine prefix: the target
// of its link under dosdevices when that is absolute, as Wine itself names
// it, else the link's own path. Empty when the drive has no link.
std::string DriveFolder(const std::string& winePrefix, char16_t letter);

// The Unix path the DOS path spells: the drive's folder, then each name
// exactly as written. Empty for a path that starts with no drive letter, a
// drive without a folder, or a name the system cannot reach: one ending in
// a dot or a space ("." and ".." too).
std::u16string SpelledUnixPath(std::u16string_view dosPath, const std::string& winePrefix);

// The name of the file at path as its folder spells it: the path's own name
// when the folder holds it so, else the name of the entry that is the same
// file (a folder that folds case itself takes "oma.jpg" for its
// "Oma.JPG"), else the path's own name.
std::u16string NameOnDisk(const std::u16string& path);
