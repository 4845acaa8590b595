/*
 * Turns text typed into a file dialog into a full Windows path and judges paths too long for the
 * dialog to handle itself. TypedPath joins the text to the dialog's folder, and Resolved collapses
 * slashes, "." and "..", and trailing dots under a kept drive or share root. JudgeTypedName runs
 * its refusals in a fixed order and hands a surviving path to ForcedChoice, which applies the
 * forcer and checks the length again. FileDialogStart splits a long starting path into a folder
 * and a name the dialog can hold.
 */
#include "viewer/logic/dialog_names.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool HasDrive(std::u16string_view path) {
    return path.size() >= 2 && path[1] == u':';
}

bool IsShare(std::u16string_view path) {
    return path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1]);
}

// Either slash splits, and empty pieces are dropped, so "a//b/" gives a and b; the loop runs up to
// start == size so that the last piece is taken.
std::vector<std::u16string> Segments(std::u16string_view text) {
    std::vector<std::u16string> segments;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSlash(text[end]))
            ++end;
        if (end > start) segments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// The root a path keeps through "..": "X:\", "\\server\share\", or none; the
// rest follows it.
size_t RootLength(std::u16string_view path) {
    // A drive gives 3 for "C:\..." and 2 for "C:x". A share counts the server and share names with
    // the slash after each, so "\\srv\sh\x" gives 9.
    if (HasDrive(path)) return IsSlash(path.size() > 2 ? path[2] : u'x') ? 3 : 2;
    if (!IsShare(path)) return 0;
    size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
        while (at < path.size() && !IsSlash(path[at]))
            ++at;
        if (at < path.size()) ++at;
    }
    return at;
}

std::u16string Resolved(std::u16string_view joined) {
    const size_t rootLength = RootLength(joined);
    std::u16string root(joined.substr(0, rootLength));
    for (char16_t& c : root)
        if (c == u'/') c = u'\\';
    // A bare drive gets its backslash, so "C:x" resolves from the drive's root as "C:\x".
    if (root.size() == 2 && HasDrive(root)) root += u'\\';
    if (IsShare(root) && root.back() != u'\\') root += u'\\';
    const std::u16string_view rest = joined.substr(rootLength);
    const bool endsInSlash = !rest.empty() && IsSlash(rest.back());
    std::vector<std::u16string> kept;
    for (std::u16string& segment : Segments(rest)) {
        if (segment == u".") continue;
        if (segment == u"..") {
            // A ".." at the root is dropped, so no path climbs above its root.
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        // "a." is "a"; three dots or more stay a name.
        if (segment.size() >= 2 && segment.back() == u'.' && segment[segment.size() - 2] != u'.')
            segment.pop_back();
        kept.push_back(std::move(segment));
    }
    // Unless the path ends in a slash, trailing dots and spaces leave the last name. "C:\a\b. "
    // becomes "C:\a\b", and a last name made only of dots or spaces disappears.
    if (!endsInSlash && !kept.empty()) {
        std::u16string& name = kept.back();
        while (!name.empty() && (name.back() == u'.' || name.back() == u' '))
            name.pop_back();
        if (name.empty()) kept.pop_back();
    }
    std::u16string path = root;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) path += u'\\';
        path += kept[i];
    }
    if (endsInSlash && !kept.empty()) path += u'\\';
    return path;
}

bool IsAbsolute(std::u16string_view typed) {
    return HasDrive(typed) || (!typed.empty() && IsSlash(typed[0]));
}

std::u16string_view Unquoted(std::u16string_view typed) {
    if (typed.size() >= 2 && typed.front() == u'"' && typed.back() == u'"')
        return typed.substr(1, typed.size() - 2);
    return typed;
}

TypedNameAnswer Refusal(std::u16string name, std::u16string reason) {
    return {NameAnswer::Refuse, std::move(name), std::move(reason)};
}

// "<lead> longer than the N characters Vx takes.", N the longest path kept.
std::u16string PathLimitReason(std::u16string_view lead) {
    const std::string units = std::to_string(kPathUnits - 1);
    std::u16string text(lead);
    text += u" longer than the ";
    text.append(units.begin(), units.end());
    text += u" characters Vx takes.";
    return text;
}

bool HasLongSegment(std::u16string_view path) {
    for (const std::u16string& segment : Segments(path))
        if (segment.size() > kNameUnits) return true;
    return false;
}

} // namespace

DialogStart FileDialogStart(std::u16string_view path) {
    // A short enough path is passed whole as the name with an empty folder. A longer one is cut at
    // ever earlier slashes until the folder fits with a backslash after it.
    if (path.size() < kDialogPathUnits) return {{}, std::u16string(path)};
    const size_t rootLength = RootLength(path);
    size_t cut = path.find_last_of(u"\\/");
    while (cut != std::u16string_view::npos && cut + 1 >= rootLength) {
        // A folder and the backslash after it fit.
        std::u16string folder(path.substr(0, std::max(cut, rootLength)));
        if (folder.size() + 1 < kDialogPathUnits) {
            std::u16string name(path.substr(cut + 1));
            if (name.size() >= kDialogPathUnits) name.clear();
            return {std::move(folder), std::move(name)};
        }
        // At cut 0, cut - 1 would wrap to npos and search the whole path again, so the walk stops.
        if (cut == 0) break;
        cut = path.find_last_of(u"\\/", cut - 1);
    }
    return {};
}

std::u16string TypedPath(std::u16string_view folder, std::u16string_view typed) {
    const std::u16string_view text = Unquoted(typed);
    std::u16string joined;
    // A drive or share path stands alone. One starting with a slash takes the folder's first two
    // units (its drive, for "D:\x"), and anything else is appended to the folder.
    if (HasDrive(text) || IsShare(text))
        joined = text;
    else if (!text.empty() && IsSlash(text[0]))
        joined = std::u16string(folder.substr(0, RootLength(folder) >= 2 ? 2 : 0)) +
                 std::u16string(text);
    else if (folder.empty())
        joined = text;
    else
        joined =
            std::u16string(folder) + (IsSlash(folder.back()) ? u"" : u"\\") + std::u16string(text);
    return Resolved(joined);
}

TypedNameAnswer JudgeTypedName(std::u16string_view folder, std::u16string_view typed,
                               bool mustExist, const NameForcer& force, const PathProbe& probe) {
    const std::u16string_view text = Unquoted(typed);
    if (text.empty()) return {};
    const std::u16string full = TypedPath(folder, text);
    // Empty text and paths within the dialog's limit get the default answer; only longer paths are
    // judged below.
    if (full.size() < kDialogPathUnits) return {};
    // Inside a folder longer than it holds the dialog reads out a cut one.
    if (!IsAbsolute(text) && !folder.empty() && probe(std::u16string(folder)) != PathKind::Folder)
        return Refusal(std::u16string(text),
                       u"This folder's path is too long for the dialog to find the name in it: "
                       u"type the whole path, from the drive on.");
    // The refusals run in this order, and the first that applies wins: a wildcard, the whole
    // path's length, one over-long name, then what the probe finds.
    if (text.find_first_of(u"*?") != std::u16string_view::npos)
        return Refusal(full, u"A name cannot hold * or ?.");
    if (full.size() >= kPathUnits)
        return Refusal(full, PathLimitReason(u"The path is"));
    if (HasLongSegment(full))
        return Refusal(full, u"A file or folder name is longer than 255 characters.");
    const PathKind kind = probe(full);
    if (kind == PathKind::Folder)
        return Refusal(full,
                       u"This folder's path is too long for the dialog to show it: "
                       u"type the whole path of a file in it.");
    // A missing file is refused only when mustExist is set; otherwise a new name passes on to the
    // forcer.
    if (mustExist && kind == PathKind::Missing) return Refusal(full, u"The file does not exist.");
    return ForcedChoice(full, force);
}

TypedNameAnswer ForcedChoice(const std::u16string& chosen, const NameForcer& force) {
    // The forcer may lengthen the name, so the length is checked again on what would be written.
    std::u16string written = force ? force(chosen) : chosen;
    if (written.size() >= kPathUnits)
        return Refusal(std::move(written), PathLimitReason(u"With its extension the path is"));
    return {NameAnswer::Take, std::move(written), {}};
}

bool AskBeforeReplacing(bool dialogAsked, std::u16string_view dialogName,
                        std::u16string_view written, bool exists) {
    // Ask whenever the file exists, unless the dialog already asked about exactly this name. A
    // dialog that asked about "a" while the forcer wrote "a.png" still leads to a question.
    return exists && !(dialogAsked && dialogName == written);
}

std::u16string FormatRefusal(const TypedNameAnswer& refusal) {
    return refusal.path + u"\n" + refusal.reason;
}

// Maps an errno value to the sentence shown after a failed write; any code not listed gets a
// general sentence.
std::u16string WriteErrorReason(int error) {
    switch (error) {
        case ENAMETOOLONG:
            return u"The name is too long for the file system.";
        case EACCES:
        case EPERM:
            return u"Access is denied.";
        case ENOSPC:
        case EDQUOT:
            return u"The disk is full.";
        case EFBIG:
            return u"The file is larger than the file system allows.";
        case EROFS:
            return u"The disk is read-only.";
        case ENOENT:
        case ENOTDIR:
            return u"The folder does not exist.";
        case EISDIR:
            return u"A folder has that name.";
        default:
            return u"The system refused to write it.";
    }
}
