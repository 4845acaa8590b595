/*
 * Checks the message layer. fail throws a failure whose text is unchanged. report hands a failure
 * to a sink as a list of lines, and warn gives the sink one string with a newline after each line.
 * Every line starts with a blank and wraps at the lesser of the sink's line_width and 80, and a
 * leading tab indents its paragraph. A null sink drops reports and warnings, but fail still
 * throws.
 */
#include "jpeg2000/messages.h"

#include <gtest/gtest.h>

#include "support.h"

using namespace j2k;
using j2ktest::kept_messages;

TEST(Messages, ErrorsThrowTheirTextAndReachTheSinkLineByLine) {
    struct row {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // Ten nine-letter words and blanks, 99 characters. The leading blank, eight words and seven
    // blanks fill exactly 80 columns, so the break falls before the ninth word.
    const std::string hundred =
        "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg hhhhhhhhh "
        "iiiiiiiii jjjjjjjjj";
    // With no blank to break at, 79 x's fill the first line after its blank and the other 21 go to
    // the next.
    const std::string long_word(100, 'x');
    const row rows[] = {
        {"one line", "Illegal box length field", {" Illegal box length field"}},
        {"wrapped at the last blank before column 80",
         hundred,
         {" aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg hhhhhhhhh",
          " iiiiiiiii jjjjjjjjj"}},
        {"a word longer than the line is broken hard",
         long_word,
         {" " + long_word.substr(0, 79), " " + long_word.substr(79)}},
        {"blanks only make no break", std::string(90, ' '), {" " + std::string(90, ' ')}},
        {"a tab indents its paragraph and its continuation",
         "first\n\t" + hundred,
         {" first", "     aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff ggggggggg",
          "     hhhhhhhhh iiiiiiiii jjjjjjjjj"}},
        {"a tab inside a line is a blank", "a\tb", {" a b"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        kept_messages sink;
        try {
            fail(r.text);
        } catch (const failure& f) {
            EXPECT_EQ(f.what(), r.text);
            report(&sink, f);
        }
        EXPECT_EQ(sink.errors, r.lines);
    }
}

TEST(Messages, WarningArrivesAsOneTextAndReturns) {
    kept_messages sink;
    warn(&sink, "first line\nsecond line");
    warn(&sink, "\n"); // a lone newline is no message
    ASSERT_EQ(sink.warnings.size(), 1u);
    EXPECT_EQ(sink.warnings[0], " first line\n second line\n");
}

// A sink of width 0 takes each line of the text unwrapped.
TEST(Messages, WidthIsTheSinksAtMost80) {
    // Overrides the width the wrapper asks for. At 160 the cut still comes at 80 columns, at 20 it
    // comes at 20, and at 0 nothing wraps though the tab line is still indented.
    struct narrow : kept_messages {
        int width;
        explicit narrow(int w) : width(w) {}
        int line_width() const override { return width; }
    } wide(160), slim(20), unwrapped(0);
    warn(&slim, "aaaa bbbb cccc dddd eeee");
    warn(&wide, std::string(85, 'y'));
    warn(&unwrapped, std::string(85, 'y') + " z\n\tw");
    EXPECT_EQ(slim.warnings.at(0), " aaaa bbbb cccc dddd\n eeee\n");
    EXPECT_EQ(wide.warnings.at(0), " " + std::string(79, 'y') + "\n " + std::string(6, 'y') + "\n");
    EXPECT_EQ(unwrapped.warnings.at(0), " " + std::string(85, 'y') + " z\n     w\n");
    try {
        fail("aaaa bbbb cccc dddd eeee");
    } catch (const failure& f) {
        report(&slim, f);
    }
    EXPECT_EQ(slim.errors, (std::vector<std::string>{" aaaa bbbb cccc dddd", " eeee"}));
}

TEST(Messages, WithoutASinkErrorsStillEndTheOperation) {
    EXPECT_THROW(fail("nobody listens"), failure);
    warn(nullptr, "dropped"); // returns
    report(nullptr, failure("dropped"));
}
