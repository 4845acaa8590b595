// The texts of the List window's file commands when files stay where they
// were: which ones, and why when the shell said.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The List window's file commands on the selected entries.
enum class FileCommand { Delete, Copy, Move };

// A file that a delete, copy or move left in place, and the reason (empty when
// none is known).
struct KeptFile {
    std::u16string path;
    std::u16string reason;
};

// "Failed to delete", "Failed to copy" or "Failed to move", then one line
// per file: its path, and ": " with the reason when there is one.
std::u16string FormatKeptFiles(FileCommand command, const std::vector<KeptFile>& kept);

// The question before a copy or move replaces a file of the same name in
// the target folder.
std::u16string FormatOverwriteQuestion(std::u16string_view folder, std::u16string_view name);

// The reason a file stays when the system's lookup of its name would reach
// another file (one in other letters, or a name's trailing dot dropped).
std::u16string ShellReachesAnotherFile();

// What follows the list of files whose paths in the target folder would
// have more than limit - 1 characters: the limit, once for all of them.
std::u16string FormatTargetsTooLong(size_t limit);

// The note for a copy or move into the folder the files are in.
std::u16string FormatSameFolder(std::u16string_view folder);

// Why a shell file operation or the system left a file (the shell answers
// the system's error codes too): the text for its answer code, or
// for an operation aborted with code 0 ("Cancelled"); empty for a plain
// success (code 0, nothing aborted), whose file stayed all the same.
std::u16string ShellAnswerReason(int code, bool aborted);
