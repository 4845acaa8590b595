// The temporary files of saves that did not end. The library writes a
// picture to "NAME.~vxN.EXT" beside its target ("~vxN.EXT" for a name near
// the file system's limit; N up to six digits, EXT the target's extension)
// and renames it over the target once whole: a crash in between leaves it.
// So each save is noted in the settings folder, in "saveN.tmp" after the
// instance's main window's number (as the undo snapshots are), holding the
// target's library path: written before the save starts and removed after
// it ended. A later start finds what an ended instance's save left.
// Paths are library paths (Unix, UTF-16); folders end in "/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Whether a file name has the form of the library's temporary files, which
// are never shown as pictures.
bool IsSaveTemporaryName(std::u16string_view fileName);

// The note of a save in progress: true when it was written.
bool WriteSaveNote(const std::u16string& settingsFolder, uint32_t windowNumber,
                   const std::u16string& target);
void RemoveSaveNote(const std::u16string& settingsFolder, uint32_t windowNumber);

// Removes the notes of ended instances and the temporary files their saves
// left beside their targets; the notes of running instances stay, and so
// do the temporaries a running instance's save may own. isRunningInstance
// and ownNumber as for the undo snapshots: the own number's note is an
// ended instance's.
void RemoveCutSaves(const std::u16string& settingsFolder, uint32_t ownNumber,
                    const std::function<bool(uint32_t)>& isRunningInstance);
