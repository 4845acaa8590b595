#include <string>

#include <gtest/gtest.h>

#include "viewer/logic/text_wrap.h"

namespace {

// Every unit one pixel wide, "W" three.
int32_t Width(std::u16string_view text) {
    int32_t width = 0;
    for (const char16_t c : text)
        width += c == u'W' ? 3 : 1;
    return width;
}

TEST(TextWrap, LinesBreakBetweenWordsAndInsideWordsWiderThanALine) {
    struct Row {
        const char16_t* text;
        int32_t width;
        const char16_t* wrapped;
    };
    const Row rows[] = {
        {u"short", 10, u"short"},
        {u"one two three", 8, u"one two \nthree"},
        {u"one two three", 7, u"one two \nthree"},
        {u"one two three", 6, u"one \ntwo \nthree"},
        // A path fills the rest of its line, then lines, the rest on its own.
        {u"File: Z:\\abcdefghijklmnop", 8, u"File: Z:\n\\abcdefg\nhijklmno\np"},
        {u"abcdefgh ij", 4, u"abcd\nefgh \nij"},
        // The text's own breaks stay; the blank a line breaks at ends it.
        {u"first line\n\nsecond", 6, u"first \nline\n\nsecond"},
        {u"", 5, u""},
        // Wide letters fit by their width; one wider than a line still shows.
        {u"WWWW", 7, u"WW\nWW"},
        {u"W", 2, u"W"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        const std::u16string wrapped = WrapToWidth(row.text, row.width, Width);
        EXPECT_EQ(wrapped, row.wrapped);
    }
}

// Without the breaks it added (the text has one of its own), the wrapped
// text is the text again.
std::u16string WithoutAddedBreaks(const std::u16string& wrapped) {
    std::u16string out;
    for (const char16_t c : wrapped)
        if (c != u'\n' || out.ends_with(u"header-")) out += c;
    return out;
}

TEST(TextWrap, NoLineIsWiderThanTheWidthUnlessOneCharacterIs) {
    const std::u16string text =
        u"File: Z:\\work\\a-very-long-folder-name-without-blanks\\and-a  file-name.png header-\n"
        u"Module PNG: Invalid image file header";
    for (int32_t width = 1; width <= 80; ++width) {
        SCOPED_TRACE(width);
        const std::u16string wrapped = WrapToWidth(text, width, Width);
        size_t at = 0;
        for (;;) {
            const size_t end = wrapped.find(u'\n', at);
            std::u16string line = wrapped.substr(at, end - at);
            while (line.size() > 1 && line.back() == u' ')
                line.pop_back(); // the blank a line breaks at does not count
            EXPECT_TRUE(Width(line) <= width || line.size() == 1) << "line at " << at;
            if (end == std::u16string::npos) break;
            at = end + 1;
        }
        EXPECT_TRUE(WithoutAddedBreaks(wrapped) == text);
    }
}

} // namespace
