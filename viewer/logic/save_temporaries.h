// The temporary files of writes that did not end. A file the viewer writes
// for the user goes to "NAME.~vxN.EXT" beside its target ("~vxN.EXT" for a
// name near the file system's limit; N up to six digits, EXT the target's
// extension) and is renamed over the target once whole: the library's saves
// pick such a name themselves, the viewer's own writers (FileReplacement)
// take the same form. A crash in between leaves the temporary. So each write
// is noted in the settings folder, in "saveN-K.tmp" after the instance's
// main window's number N (as the undo snapshots are) and a count K of the
// process, holding the target's library path: written before the write
// starts and removed after it ended. A later start finds what an ended
// instance's writes left.
// Paths are library paths (Unix, UTF-16); folders end in "/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Whether a file name has the form of the library's temporary files, which
// are never shown as pictures.
bool IsSaveTemporaryName(std::u16string_view fileName);

// The path of a temporary for target in the form above, numbered n.
std::u16string TemporaryPathBeside(const std::u16string& target, uint32_t n);

// Writes the note of a write to target in progress: its path, or empty
// when none was written. Each call writes a note of its own.
std::u16string WriteSaveNote(const std::u16string& settingsFolder, uint32_t windowNumber,
                             const std::u16string& target);

// Where this instance notes its writes: set once at start-up, before any
// writer runs. Until then nothing is noted.
void SetWriteNotes(const std::u16string& settingsFolder, uint32_t windowNumber);

// The note of one write, for its lifetime.
class WriteNote {
public:
    explicit WriteNote(const std::u16string& target);
    ~WriteNote();
    WriteNote(const WriteNote&) = delete;
    WriteNote& operator=(const WriteNote&) = delete;

private:
    std::u16string path_; // empty when none was written
};

// Removes the notes of ended instances and the temporary files their writes
// left beside their targets; the notes of running instances stay, and so
// do the temporaries a running instance's write may own. isRunningInstance
// and ownNumber as for the undo snapshots: the own number's notes are an
// ended instance's.
void RemoveCutSaves(const std::u16string& settingsFolder, uint32_t ownNumber,
                    const std::function<bool(uint32_t)>& isRunningInstance);
