// The temporary files of writes that did not end. Every file the viewer
// writes for the user goes through the library's temporary beside its
// target (imglib/io/replacement.h), and a crash in between leaves it. So
// each temporary is noted in the settings folder, in "saveN-K.tmp" after the
// instance's main window's number N (as the undo snapshots are) and a count
// K of the process, holding the temporary's library path: written before
// the temporary is made and removed once it is gone or in place. A later
// start removes what an ended instance's writes left, and nothing else.
// Paths are library paths (Unix, UTF-16); folders end in "/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Writes the note of a temporary in the making: the note's path, or empty
// when none was written. Each call writes a note of its own.
std::u16string WriteSaveNote(const std::u16string& settingsFolder, uint32_t windowNumber,
                             const std::u16string& temporary);

// Where this instance notes its writes: set once at start-up, before any
// writer runs. Until then nothing is noted.
void SetWriteNotes(const std::u16string& settingsFolder, uint32_t windowNumber);

// Removes the notes of ended instances and the temporaries they name; the
// notes of running instances stay. isRunningInstance and ownNumber as for
// the undo snapshots: the own number's notes are an ended instance's.
void RemoveCutSaves(const std::u16string& settingsFolder, uint32_t ownNumber,
                    const std::function<bool(uint32_t)>& isRunningInstance);
