// For the parts of Wine that must take a DOS path themselves (the shell's
// recycle bin, the spooler): Wine looks the names up, folding letter case
// and dropping trailing dots and spaces, so the path it is given may reach
// another file than the one the viewer spells (viewer/platform/unix_path.h).
#pragma once

#include <windows.h>

#include <string>

// The DOS path by which Wine reaches, byte for byte, the Unix path the
// viewer spells for dosPath (Wine's own spelling of that file, which may
// differ from the shown one where a Unix name is no UTF-8); empty when
// Wine would reach another file, or none.
std::u16string WinePathAsSpelled(const WCHAR* dosPath);
