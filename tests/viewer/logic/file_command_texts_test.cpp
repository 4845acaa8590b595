/*
 * Checks the message texts for failed file commands. FormatKeptFiles starts with a line naming the
 * failed action and adds one line per kept path, with ": " and the reason only when a reason is
 * given. ShellAnswerReason turns a shell result code and an aborted flag into the reason shown, or
 * an empty text when the shell reports success.
 */
#include <string>

#include <gtest/gtest.h>

#include "viewer/logic/file_command_texts.h"

namespace {

TEST(FileCommandTexts, KeptFilesOneLineEach) {
    EXPECT_EQ(FormatKeptFiles(FileCommand::Delete, {{u"Z:\\a\\c.png", {}}}),
              u"Failed to delete\nZ:\\a\\c.png");
    EXPECT_EQ(FormatKeptFiles(FileCommand::Copy, {{u"Z:\\a\\c.png", u"Access denied"}}),
              u"Failed to copy\nZ:\\a\\c.png: Access denied");
    EXPECT_EQ(FormatKeptFiles(FileCommand::Move,
                              {{u"Z:\\a\\c.png", u"Access denied"}, {u"Z:\\a\\d.png", {}}}),
              u"Failed to move\nZ:\\a\\c.png: Access denied\nZ:\\a\\d.png");
}

TEST(FileCommandTexts, ShellAnswerReasons) {
    struct Row {
        int code;
        bool aborted;
        const char16_t* reason;
    };
    // An aborted answer gives "Cancelled" even with code 0. Known codes map to fixed texts, and an
    // unknown code is reported by its decimal number: 0x7C gives 124.
    const Row rows[] = {
        {0, false, u""}, // reported done: no reason to give
        {0, true, u"Cancelled"},
        {1223, true, u"Cancelled"},
        {5, false, u"Access denied"},
        {183, false, u"A file of that name is in the folder"},
        {0x71, false, u"The file is in that folder already"},
        {0x7C, false, u"The shell answered error 124"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ShellAnswerReason(row.code, row.aborted), row.reason) << row.code;
}

} // namespace
