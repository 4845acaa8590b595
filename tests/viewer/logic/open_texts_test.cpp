#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "imglib/handle.h"
#include "viewer/logic/open_texts.h"

namespace {

TEST(OpenTexts, LoadTimeAndDisplayName) {
    EXPECT_EQ(FormatLoadTime(1234), u"(time: 1.234 sec)");
    EXPECT_EQ(FormatLoadTime(7), u"(time: 0.007 sec)");
    EXPECT_EQ(FormatLoadTime(60000), u"(time: 60.000 sec)");
    EXPECT_EQ(DisplayNameOf(u"Z:\\tmp\\a.png"), u"a.png");
    EXPECT_EQ(DisplayNameOf(u"a.png"), u"a.png");
    EXPECT_EQ(DisplayNameOf(u"Z:\\tmp\\"), u"");
}

TEST(OpenTexts, FailureReports) {
    struct Row {
        int32_t result;
        const char16_t* reason;
    };
    const Row rows[] = {
        {IL_READ_FAILED, u"File read failed"},
        {IL_CANNOT_OPEN, u"Unable to open file"},
        {IL_FILE_NOT_FOUND, u"File not found"},
        {IL_UNSUPPORTED_FORMAT, u"Unsupported file format"},
        {IL_INVALID_HEADER, u"Unexpected internal error"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatOpenFailure(u"Z:\\a.xyz", row.result),
                  u"File: Z:\\a.xyz  \n\n" + std::u16string(row.reason) + u".  ");
    // A long path loses its middle, never its file name nor the reason.
    const std::u16string longFailure = FormatOpenFailure(
        u"Z:\\" + std::u16string(470, u'p') + u"\\Ærø name.png", IL_FILE_NOT_FOUND);
    EXPECT_LT(longFailure.size(), 300u);
    EXPECT_TRUE(longFailure.starts_with(u"File: Z:\\ppp"));
    EXPECT_NE(longFailure.find(u"pp ... pp"), std::u16string::npos);
    EXPECT_TRUE(longFailure.ends_with(u"pp\\Ærø name.png  \n\nFile not found.  "));
}

// A folder or file name ending in a dot or a space is dropped by the system,
// which finds another file or none: the box says so, whatever the length.
TEST(OpenTexts, UnreachableNamesAreNamedAsTheReason) {
    struct Row {
        std::u16string_view path;
        bool unreachable;
    } rows[] = {
        {u"Z:\\tmp\\deep.\\a.png", true},
        {u"Z:\\tmp\\deep \\a.png", true},
        {u"Z:\\tmp\\a.png.", true},
        {u"Z:/tmp/v1./a.png", true},
        {u"Z:\\tmp\\.\\a.png", false},
        {u"Z:\\tmp\\..\\a.png", false},
        {u"Z:\\tmp\\.hidden\\a b.png", false},
        {u"Z:\\tmp\\Strand bei Ærø. Sonnenuntergang.png", false},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(HasUnreachableName(rows[i].path), rows[i].unreachable) << "row " << i;
    const std::u16string path =
        u"Z:\\tmp\\" + std::u16string(300, u'd') + u".\\" + std::u16string(190, u'e') + u".png";
    const std::u16string text = FormatOpenFailure(path, IL_FILE_NOT_FOUND);
    EXPECT_LT(text.size(), 300u);
    EXPECT_NE(text.find(u"eee.png  \n\nFile not found: a name in the path ends in a dot"),
              std::u16string::npos);
    EXPECT_TRUE(text.ends_with(u"which the system cannot reach.  "));
    EXPECT_TRUE(FormatOpenFailure(u"Z:\\deep.\\a.png", IL_READ_FAILED).ends_with(u"File read failed.  "));
}

// An absolute command-line path is kept as given (a folder's final dot and
// its length with it); a relative one is left to the system.
TEST(OpenTexts, AbsoluteDosPathsStayAsGiven) {
    struct Row {
        std::u16string_view given, kept;
    } rows[] = {
        {u"Z:\\tmp\\deep.\\a.png", u"Z:\\tmp\\deep.\\a.png"},
        {u"z:/tmp/a b.png", u"z:\\tmp\\a b.png"},
        {u"\\\\server\\share\\a.png", u"\\\\server\\share\\a.png"},
        {u"a.png", u""},
        {u"..\\a.png", u""},
        {u"Z:a.png", u""},
        {u"\\tmp\\a.png", u""},
        {u"", u""},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(AbsoluteDosPath(rows[i].given), rows[i].kept) << "row " << i;
}

// A dropped action list cannot be applied yet: it is reported, never
// opened as an image nor ignored.
TEST(OpenTexts, DroppedActionListErrors) {
    EXPECT_EQ(DroppedActionListError(false), u"No image file to apply actions");
    EXPECT_EQ(DroppedActionListError(true), u"Invalid action list");
}

// A path the viewer cannot keep is named, its middle left out when long,
// with its length and the limit.
TEST(OpenTexts, PathTooLongNamesPathAndLimit) {
    EXPECT_EQ(FormatPathTooLong(u"Z:\\a\\b.png", 480),
              u"Cannot open\nZ:\\a\\b.png\n\nThe path has 10 characters, more than the 479 "
              u"that Vx can take.");
    const std::u16string path = u"Z:\\" + std::u16string(530, u'd') + u"\\end name.png";
    const std::u16string text = FormatPathTooLong(path, 480);
    EXPECT_TRUE(text.starts_with(u"Cannot open\nZ:\\ddd")) << "have " << text.size();
    EXPECT_NE(text.find(u"dd ... dd"), std::u16string::npos);
    EXPECT_NE(text.find(u"d\\end name.png\n\nThe path has 546 characters, more than the 479"),
              std::u16string::npos);
    EXPECT_LT(text.size(), 300u);
    const std::u16string start = FormatStartNameTooDeep(path, 260);
    EXPECT_TRUE(start.starts_with(u"The dialog cannot show the name\nZ:\\ddd"));
    EXPECT_NE(start.find(u"d\\end name.png\n\nIt lies too deep"), std::u16string::npos);
    EXPECT_NE(start.find(u"takes 259 characters"), std::u16string::npos);
}

// A long path loses its middle between whole characters: a letter beyond
// the Basic Multilingual Plane at either cut stays whole or goes whole.
TEST(OpenTexts, ShortenedPathKeepsSurrogatePairsWhole) {
    std::u16string letters;
    for (int i = 0; i < 150; ++i)
        letters += u"\U0001F4F7";
    // Without and with one unit more at each end: the head's cut falls
    // inside a pair, then the tail's.
    for (size_t shift = 0; shift < 2; ++shift) {
        const std::u16string path = u"Z:\\" + std::u16string(shift, u'a') + letters +
                                    std::u16string(shift, u'b') + u".png";
        const std::u16string text = ShortenedPath(path);
        ASSERT_LT(text.size(), path.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c >= 0xD800 && c < 0xDC00) {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                    << "a lone high surrogate at " << i << " (shift " << shift << ")";
            }
            if (c >= 0xDC00 && c < 0xE000) {
                EXPECT_TRUE(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00)
                    << "a lone low surrogate at " << i << " (shift " << shift << ")";
            }
        }
        EXPECT_NE(text.find(u" ... "), std::u16string::npos);
    }
}

TEST(OpenTexts, SaveFailureNamesFileAndReason) {
    EXPECT_EQ(FormatSaveFailure(u"Z:\\no\\a.png", IL_FILE_NOT_FOUND, true),
              u"Error saving the image file\n\nFile: Z:\\no\\a.png\n\nFolder not found.");
    EXPECT_EQ(FormatSaveFailure(u"Z:\\a.png", IL_WRITE_FAILED, false),
              u"Error saving the image file\n\nFile: Z:\\a.png\n\nFile write failed.");
    EXPECT_EQ(
        FormatSaveFailure(u"Z:\\a.png", IL_CANNOT_OPEN, false),
        u"Error saving the image file\n\nFile: Z:\\a.png\n\nUnable to open file for writing.");
}

} // namespace
