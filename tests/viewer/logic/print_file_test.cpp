/*
 * Tests the helpers that name a print-to-file job. PrintFileStart turns a picture's path into the
 * name the file dialog starts with. PrintFileName adds the printer-file extension to a chosen
 * name, depending on which filter row was picked. FormatPrintFileFailure builds the error text for
 * a failed write.
 */
#include "viewer/logic/print_file.h"

#include <gtest/gtest.h>

#include <iterator>

// Only the last name's extension is replaced with ".prn". A name that is only a leading dot, like
// ".png", keeps it and gains ".prn". An empty path stays empty.
TEST(PrintFile, StartsInThePicturesFolderWithItsName) {
    struct Row {
        std::u16string_view picture, want;
    } rows[] = {
        {u"Z:\\tmp\\photo.jpg", u"Z:\\tmp\\photo.prn"},
        // Dots of the name stay; only the extension goes.
        {u"Z:\\tmp\\Strand bei Ærø. Sonnenuntergang.jpeg",
         u"Z:\\tmp\\Strand bei Ærø. Sonnenuntergang.prn"},
        // A dot in a folder is no extension of the name.
        {u"Z:\\tmp\\v1.2\\photo", u"Z:\\tmp\\v1.2\\photo.prn"},
        {u"Z:\\tmp\\.png", u"Z:\\tmp\\.png.prn"},
        {u"", u""},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(PrintFileStart(rows[i].picture), rows[i].want) << "row " << i;
}

// With kPrinterFilesRow, ".prn" is added unless the name already ends in it. A bare ".prn" name
// gets another one. With kAllFilesRow the chosen name is kept unchanged.
TEST(PrintFile, PrinterFilesEndInPrn) {
    struct Row {
        std::u16string_view chosen;
        uint32_t row;
        std::u16string_view want;
    } rows[] = {
        {u"Z:\\tmp\\print v1.2", kPrinterFilesRow, u"Z:\\tmp\\print v1.2.prn"},
        {u"Z:\\tmp\\job.prn", kPrinterFilesRow, u"Z:\\tmp\\job.prn"},
        // Spelled as typed: on a Linux folder job.PRN and job.prn are two files.
        {u"Z:\\tmp\\job.PRN", kPrinterFilesRow, u"Z:\\tmp\\job.PRN"},
        {u"Z:\\tmp\\job.ps", kPrinterFilesRow, u"Z:\\tmp\\job.ps.prn"},
        {u"Z:\\tmp\\.prn", kPrinterFilesRow, u"Z:\\tmp\\.prn.prn"},
        {u"Z:\\tmp.prn\\job", kPrinterFilesRow, u"Z:\\tmp.prn\\job.prn"},
        {u"Z:\\tmp\\print v1.2", kAllFilesRow, u"Z:\\tmp\\print v1.2"},
        {u"Z:\\tmp\\job.ps", kAllFilesRow, u"Z:\\tmp\\job.ps"},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(PrintFileName(rows[i].chosen, rows[i].row), rows[i].want) << "row " << i;
}

TEST(PrintFile, FailureNamesTheFileAndWhy) {
    // A 300-letter folder makes the full path too long, so the text must shorten it with " ... ".
    // It still has to keep the leading "Z:\tmp\" and the file name, and stay under 260 units.
    const std::u16string folder = u"Z:\\tmp\\" + std::u16string(300, u'a') + u"\\";
    const std::u16string text = FormatPrintFileFailure(folder + u"job.prn", u"Access is denied.");
    // rfind starting at position 0 only matches at the start, so this checks that the text begins
    // with the prefix.
    EXPECT_EQ(text.rfind(u"Cannot print to the file\nZ:\\tmp\\", 0), 0u);
    EXPECT_NE(text.find(u" ... "), std::u16string::npos);
    EXPECT_NE(text.find(u"\\job.prn\n\nAccess is denied."), std::u16string::npos);
    EXPECT_LT(text.size(), 260u);
}
