// Names that differ only in letter case. On a Linux folder "Oma.JPG" and
// "oma.jpg" are two files, while the system's name lookup under Wine folds
// case: asked for a name that is not there, it takes another spelling of
// it. Every file the viewer reads, writes, asks about or lists is the one
// spelled exactly; a folder that folds case itself (a FAT stick) holds one
// file for both spellings, and that file is the one meant.
// Paths are library paths (Unix, UTF-16).
#pragma once

#include <string>
#include <string_view>

// The Unix path the system found for a name, with its last name put back as
// spelled when the system took another spelling of it: any other
// difference (a name of the system's own mapping) stays.
std::u16string SpelledAsGiven(const std::u16string& foundPath, std::u16string_view spelledName);

// The name of the file at path as its folder spells it: the path's own name
// when the folder holds it so, else the one name there that differs from it
// only in letter case (a folder that folds case took it for the name), else
// the path's own name.
std::u16string NameOnDisk(const std::u16string& path);
