// The List window's file commands on the selected entries (Copy, Move and
// Delete) as decisions: which file is asked about, what each answer does,
// which entries leave the list, which stay selected, and which box names
// which file. The file system, the shell and the user's answers come
// through FileCommandPort: the viewer's folder browser implements it over
// Win32, the tests over a folder of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/logic/file_command_texts.h"
#include "viewer/logic/folder_list.h"

// What the shell answered for a file operation: its code (0 when it reports
// success) and whether the user (or the shell itself) aborted a part of it.
// Done is no promise that every file went: callers look at the files.
struct ShellAnswer {
    int code = 0;
    bool aborted = false;
    bool Done() const { return code == 0 && !aborted; }
};

// The answers to "Confirm file overwrite".
enum class OverwriteChoice { Yes, YesToAll, No, Cancel };

// What the file commands ask of the system and of the user. Paths are the
// viewer's own (a drive letter and backslashes).
class FileCommandPort {
public:
    // Whether a file of exactly that name is there (viewer/logic/spelled_names.h).
    virtual bool FileExists(const std::u16string& path) = 0;
    // The name of the file there as its folder spells it, for a question.
    virtual std::u16string NameOnDisk(const std::u16string& path) = 0;
    // Whether both paths name one file (a folder written otherwise, a link).
    virtual bool IsSameFile(const std::u16string& a, const std::u16string& b) = 0;
    // Copies or moves one file to the path `to`, replacing a file there only
    // when replace is set: 0 when done, else the system's error code.
    virtual int TransferFile(const std::u16string& from, const std::u16string& to, bool move,
                             bool replace) = 0;
    // The path by which the shell reaches exactly the file spelled (its
    // lookup folds letter case and drops trailing dots and spaces); empty
    // when it would reach another file, or none.
    virtual std::u16string ShellPath(const std::u16string& path) = 0;
    // Sends the files of the list (shell paths, each NUL-terminated, the
    // list closed by a second NUL) to the recycle bin in one operation; the
    // shell asks its own question.
    virtual ShellAnswer Recycle(const std::u16string& pathList) = 0;
    // Why the system keeps a file in its folder (an error code, 0 when none
    // is known), asked without changing anything.
    virtual int WhyFileStays(const std::u16string& path) = 0;
    // The question before a file of the same name is replaced.
    virtual OverwriteChoice AskOverwrite(const std::u16string& question) = 0;
    // The shown file is among those that go: false when the user keeps its
    // unsaved edits (or other work holds the image).
    virtual bool MayRemoveShownFile() = 0;

protected:
    ~FileCommandPort() = default;
};

// What a file command did.
struct FileCommandResult {
    // The files were looked at (false: refused before any was touched).
    bool ran = false;
    // Indices of the selected entries whose files went: they leave the
    // list (RemoveGoneEntries). The other selected entries stay selected.
    std::vector<int32_t> gone;
    // The error box naming every file that stayed, or was not copied, with
    // its reason, unless the user's answer kept it; empty when none.
    std::u16string failures;
    // The information box of a copy or move into the files' own folder.
    std::u16string note;
};

// Copies or moves the selected entries' files into folder, one at a time,
// so that each file that stays has the system's reason of its own. A file
// of the same name there is replaced only when the user says so: Yes, Yes
// to all (the rest without asking), No (this file stays where it was),
// Cancel (it and the rest stay). A file whose path in folder would not fit
// the viewer's paths is neither asked about nor tried: the box names the
// limit once.
FileCommandResult CopyOrMoveSelected(const FolderList& list, const std::u16string& folder,
                                     bool move, FileCommandPort& port);
// Sends the selected entries' files to the recycle bin. The shell answers
// once for all of them: the files are looked at, not the answer; only when
// nothing went and the operation was aborted is there no box. A file gone
// meanwhile is not handed over (its entry leaves the list); when the shell
// would reach another file for any of them, the box says so and nothing
// is done.
FileCommandResult RecycleSelected(const FolderList& list, FileCommandPort& port);

// What became of the list after entries left it.
enum class ListAfter {
    Unchanged,   // nothing left it
    Changed,     // the current entry is still there
    CurrentGone, // the current entry left: another is current now
    Emptied,     // no entry is left: the list is cleared
};
// Removes the entries (indices in ascending order) and frees their
// thumbnails; the others keep their selection.
ListAfter RemoveGoneEntries(FolderList& list, const std::vector<int32_t>& gone);

// The path that a file of the name has in folder, which may end in a
// backslash.
std::u16string PathInFolder(const std::u16string& folder, std::u16string_view name);
