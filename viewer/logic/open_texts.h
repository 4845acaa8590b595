// The texts that opening an image produces: the load time shown in the
// title, the display name, and the report of a failed load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "(time: s.mmm sec)" of an elapsed time in milliseconds.
std::u16string FormatLoadTime(int64_t milliseconds);

// The part of a DOS path after its last backslash (all of it without one).
std::u16string_view DisplayNameOf(std::u16string_view path);

// "File: <path>  \n\n<reason>.  " for a load that failed with `result` and
// left no library messages, under 300 units: a long path shortened in its
// middle, keeping the file name. A file not found in a path that the system
// cannot reach says why.
std::u16string FormatOpenFailure(std::u16string_view path, int32_t result);

// Whether a folder or file name of the DOS path ends in a dot or a space:
// the system drops those from every name it is given, so it finds another
// file or none. "." and ".." are no such names.
bool HasUnreachableName(std::u16string_view path);

// An absolute path (a drive, a share) as it was given, with "/" read as
// "\\", for a command line or a typed folder: the system's own completion
// would drop a folder's final dot. Empty for a relative path.
std::u16string AbsoluteDosPath(std::u16string_view path);

// "Error saving the image file\n\nFile: <path>\n\n<reason>." for a save that
// failed with `result` and left no library messages; the reason is "Folder
// not found" when the target's folder does not exist.
std::u16string FormatSaveFailure(std::u16string_view path, int32_t result, bool folderMissing);

// The path as a box names it: one of more than three lines is shortened in
// its middle, keeping its start and the name at its end.
std::u16string ShortenedPath(std::u16string_view path);

// A path too long for the viewer's path buffers (limit units, its terminator
// included), refused rather than cut into another file's name: "Cannot open
// <path>\n\nThe path has N characters, more than the M that Vx can take."
std::u16string FormatPathTooLong(std::u16string_view path, size_t limit);

// A file dialog's start file that its name field cannot take, even below the
// deepest folder the dialog can show (fieldUnits with the terminator): named,
// and the user asked to choose the name in the dialog.
std::u16string FormatStartNameTooDeep(std::u16string_view path, size_t fieldUnits);

// The error that a dropped action-list file gives while action lists cannot
// be applied: one text without a current image, another with one.
std::u16string_view DroppedActionListError(bool hasImage);
