/*
 * Derives the names used when printing into a file, and the message shown when that file cannot be
 * written. Each name is taken after the last slash or backslash, so a dot in a folder name never
 * counts as an extension.
 */
#include "viewer/logic/print_file.h"

#include "viewer/logic/open_texts.h"

namespace {

constexpr std::u16string_view kPrinterExtension = u".prn";

size_t NameStart(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? 0 : slash + 1;
}

bool EndsInPrinterExtension(std::u16string_view name) {
    // A name of four units or fewer, ".prn" alone included, counts as not having the ending, so it
    // gets the extension added.
    if (name.size() <= kPrinterExtension.size()) return false;
    const std::u16string_view end = name.substr(name.size() - kPrinterExtension.size());
    for (size_t i = 0; i < end.size(); ++i) {
        char16_t c = end[i];
        // Only ASCII capitals are folded, which is enough to match "A.PRN" or "a.Prn" against the
        // lowercase extension.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kPrinterExtension[i]) return false;
    }
    return true;
}

} // namespace

std::u16string PrintFileStart(std::u16string_view picturePath) {
    if (picturePath.empty()) return {};
    const size_t nameStart = NameStart(picturePath);
    // For "pics.v2/cat" the last dot is at 4, before nameStart 8, so nothing is cut and the result
    // is "pics.v2/cat.prn".
    const size_t dot = picturePath.rfind(u'.');
    std::u16string start(picturePath);
    // A name that is all extension (".png") keeps it as its stem.
    if (dot != std::u16string_view::npos && dot > nameStart) start.erase(dot);
    start += kPrinterExtension;
    return start;
}

std::u16string PrintFileName(std::u16string_view chosen, uint32_t typeRow) {
    std::u16string written(chosen);
    if (typeRow != kAllFilesRow && !EndsInPrinterExtension(chosen.substr(NameStart(chosen))))
        written += kPrinterExtension;
    return written;
}

std::u16string FormatPrintFileFailure(std::u16string_view path, std::u16string_view reason) {
    std::u16string text = u"Cannot print to the file\n" + ShortenedPath(path) + u"\n\n";
    text += reason;
    return text;
}
