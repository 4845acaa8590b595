#include "viewer/logic/text_wrap.h"

namespace {

// How many units of word fit after line within width; at least one on an
// empty line (the widths of longer pieces never shrink, so the most that
// fit is found by halving).
size_t FittingUnits(const std::u16string& line, std::u16string_view word, int32_t width,
                    const TextWidth& widthOf) {
    size_t low = line.empty() ? 1 : 0, high = word.size();
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (widthOf(line + std::u16string(word.substr(0, middle))) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void WrapParagraph(std::u16string_view paragraph, int32_t width, const TextWidth& widthOf,
                   std::u16string& out) {
    std::u16string line; // ends with the blank after its last word, if any
    size_t at = 0;
    while (at < paragraph.size()) {
        const size_t blank = paragraph.find(u' ', at);
        const size_t end = blank == std::u16string_view::npos ? paragraph.size() : blank;
        std::u16string_view word = paragraph.substr(at, end - at);
        const std::u16string_view after = paragraph.substr(end, end < paragraph.size() ? 1 : 0);
        at = end + after.size();
        if (widthOf(line + std::u16string(word)) > width) {
            if (widthOf(word) <= width) {
                out += line + u"\n"; // the word starts the next line
                line.clear();
            } else {
                // A word wider than a line (a path) fills the rest of this
                // one and goes on in pieces that fill lines.
                for (;;) {
                    const size_t units = FittingUnits(line, word, width, widthOf);
                    if (units == word.size()) break; // the rest fits (or is one character)
                    out.append(line).append(word.substr(0, units)).append(u"\n");
                    line.clear();
                    word.remove_prefix(units);
                    if (widthOf(word) <= width) break;
                }
            }
        }
        line.append(word).append(after);
    }
    out += line;
}

} // namespace

std::u16string WrapToWidth(std::u16string_view text, int32_t width, const TextWidth& widthOf) {
    std::u16string out;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(u'\n', at);
        WrapParagraph(text.substr(at, end == std::u16string_view::npos ? text.npos : end - at),
                      width, widthOf, out);
        if (end == std::u16string_view::npos) return out;
        out += u"\n";
        at = end + 1;
    }
}
