// The names chosen in the system's file dialogs. A dialog holds paths of
// fewer than kDialogPathUnits units: it cannot start in a longer folder, and
// a longer typed name overruns its buffers. The viewer starts it where it
// can and takes the longer names itself, up to the paths it keeps (fewer
// than kPathUnits units). Paths here are DOS paths (Z:\tmp\a.png).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "viewer/logic/path_units.h"

inline constexpr size_t kDialogPathUnits = 260;
// The longest name of one file or folder.
inline constexpr size_t kNameUnits = 255;

// Where a dialog over a path starts: in folder (none: where the path says)
// with name in its name field.
struct DialogStart {
    std::u16string folder;
    std::u16string name;
};

// A path the dialog holds stays whole. A longer one starts in its own folder
// with its file name when the dialog holds that folder, else in the longest
// ancestor it holds, the rest of the path as the name (none when the rest is
// too long for the field): a confirmed name still means the same file.
DialogStart FileDialogStart(std::u16string_view path);

// The path a typed text names inside the dialog's folder: quotes dropped,
// "/" read as "\"; a drive or a share stands alone, a leading "\" starts at
// the folder's drive, anything else lies in the folder; "." and ".." are
// resolved, a folder's final single dot dropped, and the file name loses its
// trailing dots and spaces, as the system's paths do.
std::u16string TypedPath(std::u16string_view folder, std::u16string_view typed);

enum class PathKind { Missing, File, Folder };
using PathProbe = std::function<PathKind(const std::u16string& path)>;
// The name written for a chosen path (the format's or the list's extension).
using NameForcer = std::function<std::u16string(const std::u16string& path)>;

enum class NameAnswer {
    Dialog, // the dialog handles it as usual
    Take,   // the viewer takes path in place of the dialog
    Refuse, // the viewer says why; the dialog stays
};

struct TypedNameAnswer {
    NameAnswer answer = NameAnswer::Dialog;
    std::u16string path;   // Take: the path to open or write; Refuse: the name refused
    std::u16string reason; // Refuse
};

// What the dialog's OK means for the typed text in the dialog's folder (as
// the dialog reads it out: a folder longer than the dialog holds reads cut
// short, and one that is no folder there is taken for such). mustExist: an
// open dialog's file. force, when set, makes the name to be written.
TypedNameAnswer JudgeTypedName(std::u16string_view folder, std::u16string_view typed,
                               bool mustExist, const NameForcer& force, const PathProbe& probe);

// The name to be written for a path the dialog chose: force's name, or a
// refusal when that passes the paths the viewer keeps.
TypedNameAnswer ForcedChoice(const std::u16string& chosen, const NameForcer& force);

// Whether the viewer asks before writing over a file: it is there and the
// dialog has not asked about this very name (it asks only about a name it
// handled itself, as it was typed).
bool AskBeforeReplacing(bool dialogAsked, std::u16string_view dialogName,
                        std::u16string_view written, bool exists);

// The box's text for a refused name: the name, then why.
std::u16string FormatRefusal(const TypedNameAnswer& refusal);

// Why a file could not be written, for the C library's error number.
std::u16string WriteErrorReason(int error);
