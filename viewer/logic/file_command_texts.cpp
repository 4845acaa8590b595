/*
 * Builds the English message texts for file commands as UTF-16 strings. This covers the list of
 * files a command left in place, the overwrite question, path-length and same-folder notes, and a
 * reason for each shell answer code. Fixed ASCII texts and snprintf output are widened byte by
 * byte through AppendAscii.
 */
#include "viewer/logic/file_command_texts.h"

#include <cstdio>

namespace {

void AppendAscii(std::u16string& out, const char* text) {
    // Each byte becomes one unit, which is right only for ASCII text.
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

// The shell answers Win32 error codes for what the file system refused, and
// codes of its own (0x71 and up) for what it refused itself.
const char* KnownReason(int code) {
    switch (code) {
        case 2: // ERROR_FILE_NOT_FOUND
            return "File not found";
        case 3: // ERROR_PATH_NOT_FOUND
            return "Folder not found";
        case 5: // ERROR_ACCESS_DENIED
            return "Access denied";
        case 32: // ERROR_SHARING_VIOLATION
            return "The file is in use";
        // Both codes name an existing target, so they share one text.
        case 80:  // ERROR_FILE_EXISTS
        case 183: // ERROR_ALREADY_EXISTS
            return "A file of that name is in the folder";
        case 112: // ERROR_DISK_FULL
            return "The disk is full";
        case 0x71: // DE_SAMEFILE
            return "The file is in that folder already";
        case 1223: // ERROR_CANCELLED
            return "Cancelled";
        default:
            return nullptr;
    }
}

} // namespace

std::u16string FormatKeptFiles(FileCommand command, const std::vector<KeptFile>& kept) {
    // Any command other than Move or Copy reads as a delete.
    std::u16string text = command == FileCommand::Move   ? u"Failed to move"
                          : command == FileCommand::Copy ? u"Failed to copy"
                                                         : u"Failed to delete";
    for (const KeptFile& file : kept) {
        text += u'\n';
        text += file.path;
        // A file without a reason is listed by its path alone.
        if (!file.reason.empty()) text += u": " + file.reason;
    }
    return text;
}

std::u16string FormatOverwriteQuestion(std::u16string_view folder, std::u16string_view name) {
    std::u16string text = u"The folder ";
    text.append(folder);
    text += u"\nalready holds a file called '";
    text.append(name);
    text += u"'.\n\nDo you want to replace it?";
    return text;
}

std::u16string ShellReachesAnotherFile() {
    return u"The system would take another file for this name; nothing was deleted";
}

std::u16string FormatTargetsTooLong(size_t limit) {
    // The text starts with two line breaks so that it is appended under another message.
    char text[160];
    std::snprintf(text, sizeof text,
                  "\n\nIn the target folder their paths would have more than the %zu characters "
                  "that Vx can take.",
                  limit - 1);
    std::u16string out;
    AppendAscii(out, text);
    return out;
}

std::u16string FormatSameFolder(std::u16string_view folder) {
    std::u16string text = u"Folder: ";
    text.append(folder);
    text += u"\n\nThe selected files are in this folder already.";
    return text;
}

std::u16string ShellAnswerReason(int code, bool aborted) {
    std::u16string out;
    // Code 0 means success, so it gets no reason unless the operation was aborted.
    if (code == 0) {
        if (aborted) AppendAscii(out, "Cancelled");
        return out;
    }
    if (const char* known = KnownReason(code)) {
        AppendAscii(out, known);
        return out;
    }
    char text[40];
    // Unknown codes are shown in decimal, e.g. 1234 gives "The shell answered error 1234".
    std::snprintf(text, sizeof text, "The shell answered error %d", code);
    AppendAscii(out, text);
    return out;
}
