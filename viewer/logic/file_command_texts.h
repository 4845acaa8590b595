// The texts of the List window's file commands when files stay where they
// were: which ones, and why when the shell said.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A file that a delete or a move left in place, and the reason (empty when
// none is known).
struct KeptFile {
    std::u16string path;
    std::u16string reason;
};

// "Failed to delete" or "Failed to move", then one line per file: its path,
// and ": " with the reason when there is one.
std::u16string FormatKeptFiles(bool move, const std::vector<KeptFile>& kept);

// Why a shell file operation left a file: the text for its answer code, or
// for an operation aborted with code 0 ("Cancelled"); empty for a plain
// success (code 0, nothing aborted), whose file stayed all the same.
std::u16string ShellAnswerReason(int code, bool aborted);
