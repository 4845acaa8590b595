#include "viewer/logic/export_layout.h"

#include <gtest/gtest.h>

#include "viewer/logic/gallery_html.h"

namespace {

TEST(ExportLayout, SheetGrid) {
    ExportSettings s; // 8 columns, spacing 24, frame 1
    s.show[kLineImageSize] = false;
    SheetLayout l = ComputeSheetLayout(s, 64, 10);
    EXPECT_EQ(l.cellWidth, 90u);
    EXPECT_EQ(l.cellHeight, 119);
    EXPECT_EQ(l.rows, 2u);
    EXPECT_EQ(l.sheetWidth, 744u);
    EXPECT_EQ(l.sheetHeight, 262u);
    EXPECT_EQ(l.lineTop[kLineName], 91);
    EXPECT_EQ(l.lineTop[kLineSize], 105);

    for (bool& b : s.show)
        b = false;
    l = ComputeSheetLayout(s, 64, 10);
    EXPECT_EQ(l.cellHeight, l.cellWidth);

    // A portrait 48 x 64 thumbnail: its frame starts 8 - frame to the right.
    const FrameBox box = SheetFrameBox(l, 100, 48, 64);
    EXPECT_EQ(box.left, 100 + 8 - 1);
    EXPECT_EQ(box.top, 24 - 1);
    EXPECT_EQ(box.width, 50);
    EXPECT_EQ(box.height, 66);
}

// Texts are centred over their thumbnail's box and cut inside their cell,
// and the spans of neighbouring columns keep apart, at the narrowest
// spacing and frame too.
TEST(ExportLayout, TextSpansOfNeighbouringColumnsLeaveAGap) {
    struct Row {
        int32_t spacing, frame, thumbnail;
    };
    for (const Row& row : {Row{24, 1, 64}, Row{1, 0, 32}, Row{100, 10, 256}, Row{2, 0, 64}}) {
        SCOPED_TRACE(row.spacing);
        ExportSettings s;
        s.spacing = row.spacing;
        s.frame = row.frame;
        const SheetLayout l = ComputeSheetLayout(s, row.thumbnail, 16);
        const int64_t x = l.spacing; // the first column's box
        const TextSpan first = SheetTextSpan(l, x);
        const TextSpan second = SheetTextSpan(l, x + l.cellWidth);
        EXPECT_GE(second.left - first.right, 2 * kSheetTextInset - 1);
        EXPECT_EQ(first.left + first.right, 2 * x + l.thumbnailSize); // centred on the box
        EXPECT_GE(first.left, 0);
        EXPECT_LE(first.right - first.left, int64_t{l.cellWidth});
    }
    // 8 columns, spacing 24, frame 1, thumbnails of 64: the cell is 90 wide,
    // its texts 86, from 2 after its left edge.
    const SheetLayout l = ComputeSheetLayout(ExportSettings{}, 64, 10);
    EXPECT_EQ(SheetTextSpan(l, 24).left, 13);
    EXPECT_EQ(SheetTextSpan(l, 24).right, 99);
}

// Each date line shows its date whole: with its label and time where they
// fit, without the label where even label and date do not.
TEST(ExportLayout, DateLinesShowTheirDatesWhole) {
    struct Row {
        size_t width; // in characters
        const char16_t* want;
    };
    for (const Row& row : {Row{40, u"modified: 12/14/2026,  23:59:58"},
                           Row{20, u"modified: 12/14/2026"},
                           Row{19, u"12/14/2026"},
                           Row{10, u"12/14/2026"},
                           Row{4, u"12/14/2026"}}) {
        SCOPED_TRACE(row.width);
        const auto fits = [&](std::u16string_view line) { return line.size() <= row.width; };
        EXPECT_EQ(SheetDateLine(u"modified: ", u"12/14/2026,  23:59:58", fits), row.want);
    }
}

// Names too long for the cell lose their middle, so that the cells of one
// series keep their numbers and extensions; surrogate pairs stay whole.
TEST(ExportLayout, NamesAreShortenedInTheMiddle) {
    struct Row {
        const char16_t* name;
        size_t width; // in units
        const char16_t* want;
    };
    for (const Row& row : {
             Row{u"short.jpg", 20, u"short.jpg"},
             Row{u"Strand bei \u00C6r\u00F8 1.jpg", 16, u"Strand...\u00F8 1.jpg"},
             Row{u"Strand bei \u00C6r\u00F8 2.jpg", 16, u"Strand...\u00F8 2.jpg"},
             Row{u"Strand bei \u00C6r\u00F8 2.jpg", 15, u"Strand... 2.jpg"},
             Row{u"abcdef", 5, u"a...f"},
             Row{u"abcdef", 2, u"..."},
             // A pair at either cut stays whole or goes whole.
             Row{u"ab\U0001F600cd\U0001F600ef", 9, u"ab...\U0001F600ef"},
             Row{u"a\U0001F600bcdefgh\U0001F600", 8, u"a...h\U0001F600"},
         }) {
        SCOPED_TRACE(row.width);
        const auto fits = [&](std::u16string_view line) { return line.size() <= row.width; };
        EXPECT_EQ(SheetNameLine(row.name, fits), row.want);
    }
}

TEST(ExportLayout, ValuesFromADamagedPreferencesFileAreClamped) {
    ExportSettings s;
    s.columns = 0;
    s.spacing = -40;
    s.frame = 1 << 30;
    const SheetLayout l = ComputeSheetLayout(s, 100000, 0xFFFFFFFF);
    EXPECT_EQ(l.columns, 1u);
    EXPECT_EQ(l.spacing, 1u);
    EXPECT_EQ(l.frame, 10u);
    EXPECT_EQ(l.thumbnailSize, 192u);
    EXPECT_EQ(l.rows, 0xFFFFFFFFu);
    // A thumbnail larger than the box (the size changed meanwhile) is cut.
    EXPECT_EQ(SheetFrameBox(l, 0, 500, 500).width, 192 + 20);
}

TEST(ExportLayout, GalleryCells) {
    ExportSettings s;
    EXPECT_EQ(GalleryCellSizeFor(ComputeSheetLayout(s, 64, 1)).width, 220u);
    EXPECT_EQ(GalleryCellSizeFor(ComputeSheetLayout(s, 64, 1)).height, 72u);
    s.frame = 10;
    s.spacing = 100;
    const GalleryCellSize big = GalleryCellSizeFor(ComputeSheetLayout(s, 192, 1));
    EXPECT_EQ(big.width, 312u);
    EXPECT_EQ(big.height, 218u);
    EXPECT_EQ(ComputeSheetLayout(s, 64, 17).rows, 3u);
}

TEST(GalleryHtml, NamesAreEscapedInTextAndLinks) {
    EXPECT_EQ(EscapeHtmlText(u"a&b<c>\"d'.jpg"), "a&amp;b&lt;c&gt;&quot;d&#39;.jpg");
    EXPECT_EQ(EscapeHtmlLink(u"100% #1 & \"x\"<y>.jpg"),
              "100%25%20%231%20&amp;%20%22x%22&lt;y%3E.jpg");
    EXPECT_EQ(EscapeHtmlText(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(EscapeHtmlText(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(GalleryHtml, PageCarriesColoursCellsAndCrLf) {
    GalleryPage page;
    page.layout = ComputeSheetLayout(ExportSettings{}, 64, 2);
    page.show[kLineName] = page.show[kLineSize] = true;
    page.text[0] = page.text[1] = 255; // yellow
    page.background[2] = 128;
    page.frameColor[0] = page.frameColor[1] = page.frameColor[2] = 255;
    page.folder = u"C:\\A&B\\";
    const std::string head = GalleryPageHead(page);
    EXPECT_EQ(head.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(head.find("color: #FFFF00; background-color: #000080;\r\n"), std::string::npos);
    EXPECT_NE(head.find("border-width: 1px;\r\n color: #FFFFFF;"), std::string::npos);
    EXPECT_NE(head.find("<h2>Thumbnails for C:\\A&amp;B\\ </h2>"), std::string::npos);
    EXPECT_EQ(head.find("\n\n"), std::string::npos); // every LF follows a CR

    GalleryCell cell;
    cell.name = u"x#1.jpg";
    cell.thumbnail = u"x#1.png";
    cell.size = 5'000'000'000; // file sizes are 64-bit
    cell.thumbWidth = 64;
    cell.thumbHeight = 48;
    const std::string html = GalleryCellHtml(page, cell, 2);
    EXPECT_NE(html.find("<!-- COLUMN 2 -->"), std::string::npos);
    EXPECT_NE(
        html.find("<td width=\"220\" height=\"72\" align=center> <a href=\"Images\\x%231.jpg\">"),
        std::string::npos);
    EXPECT_NE(html.find("<img width=\"64\" height=\"48\" valign=center align=center "
                        "src=\"Thumbnails\\x%231.png\""),
              std::string::npos);
    EXPECT_NE(html.find("    x#1.jpg<br />\r\n    5000000000 byte<br />"), std::string::npos);
    EXPECT_EQ(html.find("pixel"), std::string::npos);
    EXPECT_EQ(GalleryRowStart(3), "\r\n<!-- ROW 3 -->\r\n\r\n<tr>\r\n");
    EXPECT_NE(GalleryPageFoot("12/10/26", "19:30:00").find("date/time: 12/10/26 19:30:00\r\n"),
              std::string::npos);
}

} // namespace
