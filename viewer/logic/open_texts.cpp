/*
 * Builds the user-facing texts for load time, open and save failures, and too-long or too-deep
 * paths, from library result codes and paths. ASCII pieces are widened into UTF-16 by AppendAscii.
 * Long paths are shortened by ShortenedPath in the open, too-long and too-deep texts, while the
 * save text shows the full path. HasUnreachableName refines the file-not-found reason.
 */
#include "viewer/logic/open_texts.h"

#include <cstdio>

#include "imglib/handle.h"

namespace {

// Each byte becomes one code unit, which is right for ASCII text only.
void AppendAscii(std::u16string& out, const char* text) {
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

// Any code not listed falls back to a generic reason.
const char* FailureReason(int32_t result) {
    switch (result) {
        case IL_READ_FAILED:
            return "File read failed";
        case IL_CANNOT_OPEN:
            return "Unable to open file";
        case IL_FILE_NOT_FOUND:
            return "File not found";
        case IL_UNSUPPORTED_FORMAT:
            return "Unsupported file format";
        default:
            return "Unexpected internal error";
    }
}

const char* SaveFailureReason(int32_t result) {
    switch (result) {
        case IL_FILE_NOT_FOUND:
            return "File not found";
        case IL_CANNOT_OPEN:
            return "Unable to open file for writing";
        case IL_WRITE_FAILED:
            return "File write failed";
        case IL_UNSUPPORTED_FORMAT:
        case IL_UNSUPPORTED_PIXEL_TYPE:
            return "The format cannot store this image";
        case IL_OUT_OF_MEMORY:
            return "Out of memory";
        default:
            return "Unexpected internal error";
    }
}

} // namespace

std::u16string FormatLoadTime(int64_t milliseconds) {
    // A negative time is shown as zero.
    if (milliseconds < 0) milliseconds = 0;
    char text[40];
    // The milliseconds are padded to three digits: 1234 gives "(time: 1.234 sec)" and 5 gives
    // "(time: 0.005 sec)".
    std::snprintf(text, sizeof text, "(time: %lld.%.3lld sec)",
                  static_cast<long long>(milliseconds / 1000),
                  static_cast<long long>(milliseconds % 1000));
    std::u16string out;
    AppendAscii(out, text);
    return out;
}

std::u16string_view DisplayNameOf(std::u16string_view path) {
    // Only a backslash separates names here; a path without one is returned whole, and a trailing
    // backslash gives an empty name.
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string FormatOpenFailure(std::u16string_view path, int32_t result) {
    std::u16string text = u"File: " + ShortenedPath(path);
    AppendAscii(text, "  \n\n");
    // The special reason replaces the plain one only when the path really has such a name.
    if (result == IL_FILE_NOT_FOUND && HasUnreachableName(path))
        AppendAscii(text, "File not found: a name in the path ends in a dot or a space, "
                          "which the system cannot reach");
    else
        AppendAscii(text, FailureReason(result));
    AppendAscii(text, ".  ");
    return text;
}

bool HasUnreachableName(std::u16string_view path) {
    size_t start = 0;
    // Using <= lets the last name be checked even when the path ends in a separator, where that
    // last name is empty and skipped. For example "C:\docs.\a.jpg" returns true for "docs.", while
    // "." and ".." are exempt.
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view name = path.substr(start, end - start);
        if (!name.empty() && name != u"." && name != u".." &&
            (name.back() == u'.' || name.back() == u' '))
            return true;
        start = end + 1;
    }
    return false;
}

std::u16string AbsoluteDosPath(std::u16string_view path) {
    const auto slash = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // A drive form is a letter, a colon and a separator; a share form is two separators followed
    // by anything else. Any other path returns empty, and forward slashes become backslashes.
    const bool drive = path.size() >= 3 && path[1] == u':' && slash(path[2]) &&
                       ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    const bool share = path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
    if (!drive && !share) return {};
    std::u16string kept(path);
    for (char16_t& c : kept)
        if (c == u'/') c = u'\\';
    return kept;
}

std::u16string ShortenedPath(std::u16string_view path) {
    constexpr size_t kHead = 60, kTail = 120;
    // Paths up to 185 units (60 + 120 + 5) stay whole. Longer ones become 60 head units, " ... "
    // and 120 tail units; the head drops to 59 if its last unit is a high half, and the tail to
    // 119 if its first unit is a low half.
    if (path.size() <= kHead + kTail + 5) return std::u16string(path);
    // Neither cut falls between the halves of a surrogate pair: the head
    // ends before a high half, the tail starts after a low one.
    const auto isHigh = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
    const auto isLow = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
    const size_t head = isHigh(path[kHead - 1]) ? kHead - 1 : kHead;
    const size_t tail = isLow(path[path.size() - kTail]) ? kTail - 1 : kTail;
    std::u16string text(path.substr(0, head));
    text += u" ... ";
    text.append(path.substr(path.size() - tail));
    return text;
}

std::u16string FormatPathTooLong(std::u16string_view path, size_t limit) {
    std::u16string text = u"Cannot open\n" + ShortenedPath(path);
    char reason[120];
    std::snprintf(reason, sizeof reason,
                  "\n\nThe path has %zu characters, more than the %zu that Vx can take.",
                  path.size(), limit - 1);
    AppendAscii(text, reason);
    return text;
}

std::u16string FormatStartNameTooDeep(std::u16string_view path, size_t fieldUnits) {
    std::u16string text = u"The dialog cannot show the name\n" + ShortenedPath(path);
    char reason[200];
    std::snprintf(reason, sizeof reason,
                  "\n\nIt lies too deep below the folders the dialog can show: its name field "
                  "takes %zu characters. Choose or type the name in the dialog.",
                  fieldUnits - 1);
    AppendAscii(text, reason);
    return text;
}

std::u16string FormatSaveFailure(std::u16string_view path, int32_t result, bool folderMissing) {
    std::u16string text = u"Error saving the image file\n\nFile: ";
    text.append(path);
    AppendAscii(text, "\n\n");
    // A missing folder overrides whatever the result code says.
    AppendAscii(text, folderMissing ? "Folder not found" : SaveFailureReason(result));
    text += u'.';
    return text;
}

std::u16string_view DroppedActionListError(bool hasImage) {
    // Whether an image is open chooses between a bad list and the lack of an image.
    return hasImage ? u"Invalid action list" : u"No image file to apply actions";
}
