/*
 * Tests small text helpers: extension checks, StripExtension, padding and trimming, fixed-point
 * formatting, numbered names, the worker-thread count for a processor count, and the mode and
 * alpha strings of the image summary. Table tests edit or format a value and compare it with the
 * expected text.
 */
#include "viewer/logic/text_utils.h"

#include <gtest/gtest.h>

#include "imglib/image.h"
#include "viewer/logic/image_summary.h"

namespace {

TEST(TextUtils, ExtensionTests) {
    // The extension check ignores letter case and looks only at the file name. A bare "lnk" or a
    // dot in a folder name does not count.
    EXPECT_TRUE(IsShellLinkFile(u"C:\\a\\photo.LNK"));
    EXPECT_FALSE(IsShellLinkFile(u"C:\\a\\lnk"));
    EXPECT_FALSE(IsShellLinkFile(u"C:\\a.lnk\\photo"));
    EXPECT_TRUE(IsActionListFile(u"list.Vxa"));
    // The whole extension must match, so ".vxa2" is not an action list.
    EXPECT_FALSE(IsActionListFile(u"list.vxa2"));
}

TEST(TextUtils, StripExtension) {
    struct Case {
        std::u16string in, want;
    } cases[] = {
        {u"C:\\my.folder\\file", u"C:\\my.folder\\file"},
        {u"C:\\a\\x.tar.gz", u"C:\\a\\x.tar"},
        {u"name.png", u"name"},
        {u"C:\\a\\noext", u"C:\\a\\noext"},
    };
    for (Case& c : cases) {
        StripExtension(c.in);
        EXPECT_EQ(c.in, c.want);
    }
}

TEST(TextUtils, PaddingAndTrimming) {
    std::string value = "100";
    // In both cases the result has one character fewer than the width given: 6 gives five
    // characters, and 4 cuts "1234567" to "123".
    PadWithSpaces(value, 6);
    EXPECT_EQ(value, "100  ");
    value = "1234567";
    PadWithSpaces(value, 4);
    EXPECT_EQ(value, "123");
    value = "  a b  ";
    TrimBlanks(value);
    EXPECT_EQ(value, "a b");
    value = "   ";
    TrimBlanks(value);
    EXPECT_EQ(value, "");
}

TEST(TextUtils, FixedPoint) {
    // A value that is not negative gets a space where the sign would be. Zero decimals still keep
    // the point.
    EXPECT_EQ(FormatFixedPoint(-0.5, 2), "-0.50");
    EXPECT_EQ(FormatFixedPoint(1.25, 1), " 1.2");
    EXPECT_EQ(FormatFixedPoint(0.3, 3), " 0.300"); // 0.3 is stored as 0.29999...
    EXPECT_EQ(FormatFixedPoint(0.0, 0), " 0.");
}

TEST(TextUtils, NumberedNameAndWorkerCount) {
    EXPECT_EQ(FormatNumberedName(u"Clipboard", 1), u"Clipboard_001");
    EXPECT_EQ(FormatNumberedName(u"Acquired", 1234), u"Acquired_1234");
    // Each row is {processors, expected threads}. Zero processors still gives one thread, and from
    // 12 processors on the count stays at 8.
    const int want[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {8, 6}, {12, 8}, {16, 8}};
    for (const auto& row : want)
        EXPECT_EQ(WorkerThreadCountFor(row[0]), row[1]) << "processors " << row[0];
}

TEST(ImageSummary, ModeNamesAndAlpha) {
    // The mode name leaves out alpha. FormatAlphaState reports alpha or premultiplied alpha on its
    // own line, with the flag choosing "enabled" or "disabled". A filler channel gives an empty
    // string.
    EXPECT_EQ(FormatModeName(IL_MODEL_GRAY | IL_KIND_1), "Monochrome");
    EXPECT_EQ(FormatModeName(IL_MODEL_INDEXED | IL_KIND_1), "Index 1 bps");
    EXPECT_EQ(FormatModeName(IL_MODEL_GRAY | IL_KIND_16), "Gray 16 bps");
    EXPECT_EQ(FormatModeName(IL_MODEL_RGB | IL_KIND_HALF | IL_EXTRA_ALPHA), "RGB half");
    EXPECT_EQ(FormatAlphaState(IL_MODEL_RGB | IL_KIND_8 | IL_EXTRA_ALPHA, true),
              "\r\nAlpha enabled");
    EXPECT_EQ(FormatAlphaState(IL_MODEL_RGB | IL_KIND_8 | IL_EXTRA_PREMULTIPLIED, false),
              "\r\nAlpha disabled");
    EXPECT_EQ(FormatAlphaState(IL_MODEL_RGB | IL_KIND_8 | IL_EXTRA_FILLER, true), "");
}

} // namespace
