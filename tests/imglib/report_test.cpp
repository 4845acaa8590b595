/*
 * Exercises how an ImgLib handle reports errors, warnings and progress. The fixture creates a
 * handle and points both its error and warning procedures at Record, which appends the module and
 * text to g_messages and returns g_answer. Each test then calls a reporter or entry point and
 * compares the recorded messages with the value returned. SetUp resets both globals because every
 * test shares them. Further tests cover errno mapping, module tags, cutting of long texts, paths
 * shown in messages, the default procedures printing to standard error, and the progress
 * procedure.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "imglib/handle.h"
#include "imglib/io/path.h"
#include "imglib/message_path.h"
#include "imglib/ops/op_guard.h"

namespace {

// An operation that throws what it is given, inside the operations' guard.
template <typename E>
ILResult Throwing(ILHandle* h, E e) {
    // The lambda captures e by reference and throws a copy of it; the table expects the guard to
    // turn that exception into one reported message and a result code, e.g. std::bad_alloc into
    // "Out of memory" and -100.
    return ILGuardOperation(h, [&]() -> ILResult { throw e; });
}

struct Message {
    std::string module;
    std::string text;
};
// Shared by every test in the file; SetUp and the table loops clear it before each check.
std::vector<Message> g_messages;
// What Record answers, and so what ILError and ILWarning pass back when a message is delivered;
// ResultsOfTheEntryPoints sets it false.
bool g_answer = true;

// A null module is stored as "(null)" so a missing tag shows up as a mismatch against "ImgLib"
// instead of an empty string.
bool Record(const char* module, const char* text) {
    g_messages.push_back({module ? module : "(null)", text});
    return g_answer;
}

// Last path component with its slash, so "/d/x.tif" gives "/x.tif"; with no slash rfind gives
// npos, npos + 1 wraps to 0, and the whole path gets a leading slash.
std::string LastNameOf(const std::string& path) {
    return "/" + path.substr(path.rfind('/') + 1);
}

class Report : public ::testing::Test {
protected:
    // Both kinds go to the same procedure, so errors and warnings land in g_messages in the order
    // they were sent.
    void SetUp() override {
        g_messages.clear();
        g_answer = true;
        h = ILCreateHandle("test");
        ASSERT_NE(h, nullptr);
        ILSetErrorProc(h, Record);
        ILSetWarningProc(h, Record);
    }
    void TearDown() override { ILDestroyHandle(h); }

    ILHandle* h = nullptr;
};

// Each reporter must send exactly its fixed text under the ImgLib tag and return its code, and
// must return the same code when silenced or given no handle.
TEST_F(Report, ReportersSendTheirTextAndAnswerTheirCode) {
    struct Row {
        std::function<ILResult(ILHandle*)> report;
        const char* text;
        ILResult code;
    };
    // Out-of-memory sizes are grouped in thousands with commas: 999 stays as is, 1000 becomes
    // "1,000", and 0 leaves the size out of the text.
    const Row rows[] = {
        {ILReportInternalError, "Internal error", 0},
        {ILReportWriteFailed, "File write failed, disk full?", -8},
        {ILReportUnsupportedColorFormat, "Unsupported color format", -3},
        {ILReportUnsupportedDataFormat, "Unsupported data format", -3},
        {ILReportUnexpectedEnd, "Unexpected end of data", 2},
        {ILReportDecompressionFailed, "Decompression failed", 0},
        {ILReportInvalidCompression, "Invalid compression", -11},
        {ILReportInvalidHeader, "Invalid image file header", -10},
        {ILReportReadFailed, "File read failed", -7},
        {ILReportEmptyFile, "File size is 0 bytes", -9},
        {ILReportFileNotFound, "File not found", -5},
        {[](ILHandle* h) { return ILReportOpenFailed(h, true); }, "Unable to open file for reading",
         -6},
        {[](ILHandle* h) { return ILReportOpenFailed(h, false); },
         "Unable to open file for writing", -6},
        // Sizes are exact counts of bytes, as every message gives them.
        {[](ILHandle* h) { return ILReportOutOfMemory(h, 0); }, "Out of memory", -100},
        {[](ILHandle* h) { return ILReportOutOfMemory(h, 999); },
         "Out of memory on allocating 999 bytes", -100},
        {[](ILHandle* h) { return ILReportOutOfMemory(h, 1000); },
         "Out of memory on allocating 1,000 bytes", -100},
        {[](ILHandle* h) { return ILReportOutOfMemory(h, 3000000); },
         "Out of memory on allocating 3,000,000 bytes", -100},
        {[](ILHandle* h) { return ILReportOutOfMemory(h, 1073741825); },
         "Out of memory on allocating 1,073,741,825 bytes", -100},
        {[](ILHandle* h) { return ILReportOutOfMemory(h, UINT64_MAX); },
         "Out of memory on allocating 18,446,744,073,709,551,615 bytes", -100},
        // Exceptions inside an operation; std::thread's when it cannot start one.
        {[](ILHandle* h) { return Throwing(h, std::bad_alloc()); }, "Out of memory", -100},
        {[](ILHandle* h) {
             // Only this error code gets the worker-threads text; the plain runtime_error below
             // falls through to "Internal error" with code 0.
             return Throwing(h, std::system_error(std::make_error_code(
                                    std::errc::resource_unavailable_try_again)));
         },
         "Cannot start worker threads", -100},
        {[](ILHandle* h) { return Throwing(h, std::runtime_error("x")); }, "Internal error", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        g_messages.clear();
        EXPECT_EQ(row.report(h), row.code);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].text, row.text);
        EXPECT_EQ(g_messages[0].module, "ImgLib");

        // Silenced, or without a valid handle, the code is the same.
        ILSetErrorProc(h, nullptr);
        // The returned code does not depend on a message being delivered.
        EXPECT_EQ(row.report(h), row.code);
        EXPECT_EQ(row.report(nullptr), row.code);
        // Restored so the next row's first call is recorded again.
        ILSetErrorProc(h, Record);
        // Still one: neither the silenced call nor the null-handle call reached Record, although
        // the warning procedure still points at it.
        EXPECT_EQ(g_messages.size(), 1u);
    }
}

// Each row sets errno by hand and expects ILReportErrno to pick the text by the error's meaning;
// every errno except ENOENT returns -6.
TEST_F(Report, ErrnoIsMappedByItsMeaning) {
    struct Row {
        int error;
        const char* text;
        ILResult code;
    };
    // Errors with no text of their own fall back to the open-failed text, which the second
    // argument of ILReportErrno turns to reading or writing.
    const Row rows[] = {
        {ENOENT, "File not found", -5},
        {EIO, "I/O failure", -6},
        {ENOMEM, "Not enough OS core memory", -6},
        {EACCES, "Access denied - file, directory or drive is locked", -6},
        {EPERM, "Access denied - file, directory or drive is locked", -6},
        {EMFILE, "Too many open file handles", -6},
        {ENOSPC, "Not enough disk space", -6},
        {EROFS, "Read-only file system", -6},
        {ENAMETOOLONG, "File name too long", -6},
        {EISDIR, "Unable to open file for writing", -6},
        // Unlisted errors, among them ENOSYS, whose number is the Windows C
        // library's ENAMETOOLONG.
        {ENOSYS, "Unable to open file for writing", -6},
        {EXDEV, "Unable to open file for writing", -6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        g_messages.clear();
        // Set right before the call, since the reporter reads errno as it stands when called.
        errno = row.error;
        EXPECT_EQ(ILReportErrno(h, false), row.code);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].text, row.text);
    }
    errno = EXDEV;
    // The same unlisted error with reading true gives the reading text.
    EXPECT_EQ(ILReportErrno(h, true), -6);
    EXPECT_EQ(g_messages.back().text, "Unable to open file for reading");
}

// Real opens through ILPathOpen that must fail, so the errno the system leaves, not one set by
// hand, is what gets mapped.
TEST_F(Report, ErrnoOfRealFailedOpens) {
    const std::filesystem::path dir = ::testing::TempDir();
    struct Row {
        std::string path;
        const char* mode;
        const char* text;
    };
    const Row rows[] = {
        {(dir / "no such folder" / "a.png").string(), "rb", "File not found"},
        {dir.string() + "/" + std::string(300, 'x') + ".png", "rb", "File name too long"},
        {dir.string(), "wb", "Unable to open file for writing"}, // a folder
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        g_messages.clear();
        // ILPathOpen takes a UTF-16 path, converted here from the UTF-8 row.
        std::u16string path = ILUtf8ToPath(row.path);
        FILE* f = ILPathOpen(path.c_str(), row.mode);
        ASSERT_EQ(f, nullptr);
        // Modes starting with 'r' are reported as reads and "wb" as a write; the folder opened for
        // writing has no text of its own and gets the writing fallback.
        ILReportErrno(h, row.mode[0] == 'r');
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].text, row.text);
    }
}

TEST_F(Report, MessagesAreTaggedWithTheModule) {
    ILSetModuleName(h, "PNG");
    EXPECT_TRUE(ILWarning(h, "gamma ignored"));
    // A null name clears the module; the next report then tags its message ImgLib.
    ILSetModuleName(h, nullptr);
    EXPECT_TRUE(ILError(h, "bad"));
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].module, "PNG");
    // With no module named the message is tagged ImgLib, which then stays.
    EXPECT_EQ(g_messages[1].module, "ImgLib");
    // The ImgLib tag is written back into the handle's own module field, not only into the
    // message.
    ASSERT_NE(h->module, nullptr);
    EXPECT_STREQ(h->module, "ImgLib");
}

// Texts are cut to 511 bytes whether given whole or formatted; warnings drop one trailing newline
// while errors keep theirs, and a null text is replaced by a fixed message of its kind.
TEST_F(Report, TextsAreCutAndWarningsLoseOneNewline) {
    const std::string long600(600, 'a');
    EXPECT_TRUE(ILError(h, long600.c_str()));
    // The formatted 604 bytes are cut as well, so "tail" never appears.
    EXPECT_TRUE(ILErrorF(h, "%s%s", long600.c_str(), "tail"));
    EXPECT_TRUE(ILWarning(h, "disk\n"));
    // Only one newline goes: "two\n\n" is recorded as "two\n".
    EXPECT_TRUE(ILWarning(h, "two\n\n"));
    EXPECT_TRUE(ILError(h, "error\n"));
    EXPECT_TRUE(ILWarningF(h, "%d rows", 7));
    EXPECT_TRUE(ILError(h, nullptr));
    EXPECT_TRUE(ILWarning(h, nullptr));
    ASSERT_EQ(g_messages.size(), 8u);
    EXPECT_EQ(g_messages[0].text, std::string(511, 'a'));
    EXPECT_EQ(g_messages[1].text, std::string(511, 'a'));
    EXPECT_EQ(g_messages[2].text, "disk");
    EXPECT_EQ(g_messages[3].text, "two\n");
    EXPECT_EQ(g_messages[4].text, "error\n");
    EXPECT_EQ(g_messages[5].text, "7 rows");
    EXPECT_EQ(g_messages[6].text, "Unexpected internal error");
    EXPECT_EQ(g_messages[7].text, "Unexpected internal warning");
}

// Whether a text cut or shortened is still whole UTF-8 characters.
bool WholeUtf8(const std::string& text) {
    // The lead byte gives the character's length: below 0x80 one, from 0xC0 two, from 0xE0 three,
    // from 0xF0 four; a byte from 0x80 to 0xBF cannot start one. For "\xC3\xA9", 0xC3 gives two
    // bytes and 0xA9 passes the continuation test.
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // A character cut off by the end of the text fails here.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Within a scope, messages name the file shown for the one written (a save
// writes a temporary file); a path too long for a message is shortened to
// its start and its name, so that the reason after it stays.
TEST_F(Report, PathsInMessagesAreTheShownOnesAndKeepTheirReason) {
    // Twelve folders of 250 characters make a path over 3000 bytes, far past the 511 a message may
    // hold.
    std::string folder = "/";
    for (int i = 0; i < 12; ++i)
        folder += std::string(250, 'd') + "/";
    // One slash plus 2000 bytes of two-byte characters, so a cut at the wrong byte would split a
    // character.
    std::string wide = "/";
    for (int i = 0; i < 1000; ++i)
        wide += "\xC3\xA9"; // e acute, two bytes
    // written is what the code formats, shown is what messages must name instead; a non-empty want
    // is the exact expected text.
    struct Case {
        const char* name;
        std::string written, shown, format, want; // want: "" for the checks below
    };
    // The second case has no full path in its text: the written file's last name alone is still
    // replaced by the shown one.
    const Case cases[] = {
        {"temporary file", "/d/x.~vx12.tif", "/d/x.tif", "%s: Permission denied",
         "/d/x.tif: Permission denied"},
        {"its last name", "/d/x.~vx12.tif", "/d/x.tif", "x.~vx12.tif: bad", "x.tif: bad"},
        {"long path", folder + "x.~vx1.tif", folder + "picture.tif", "%s: No such file", ""},
        {"twice", folder + "a.tif", folder + "a.tif", "Cannot copy %s to %s", ""},
        {"characters of two bytes", wide + "/b.tif", wide + "/b.tif", "%s: Bad value", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        {
            // The mapping holds only while naming exists, so the report is made inside these
            // braces; written is passed twice for the format with two %s, and formats with one
            // ignore the extra argument.
            const ILMessagePathScope naming(c.written, c.shown);
            ILErrorF(h, c.format.c_str(), c.written.c_str(), c.written.c_str());
        }
        ASSERT_EQ(g_messages.size(), 1u);
        const std::string& text = g_messages[0].text;
        if (!c.want.empty()) {
            EXPECT_EQ(text, c.want);
            continue;
        }
        EXPECT_LE(text.size(), 511u);
        EXPECT_TRUE(WholeUtf8(text)) << text;
        // The text after the last %s, e.g. ": No such file"; the message must end with the shown
        // last name and this reason, so shortening removes only the middle of the path.
        const std::string reason = c.format.substr(c.format.rfind("%s") + 2);
        EXPECT_TRUE(text.ends_with(LastNameOf(c.shown) + reason)) << text;
        // The first 100 bytes of the shown path survive, after "Cannot copy " when the format
        // starts with that.
        EXPECT_TRUE(text.starts_with(c.format.starts_with("%s")
                                         ? c.shown.substr(0, 100)
                                         : "Cannot copy " + c.shown.substr(0, 100)))
            << text;
        // An ellipsis marks where the path was shortened.
        EXPECT_NE(text.find("..."), std::string::npos);
    }
}

// An empty text sends nothing and answers false; a delivered message answers whatever the
// procedure answered.
TEST_F(Report, ResultsOfTheEntryPoints) {
    EXPECT_FALSE(ILError(h, ""));
    EXPECT_FALSE(ILWarningF(h, "%s", ""));
    EXPECT_TRUE(g_messages.empty());

    g_answer = false;
    EXPECT_FALSE(ILError(h, "x"));
    EXPECT_EQ(g_messages.size(), 1u);

    // Value-initialised rather than made by ILCreateHandle; reporting through it answers false and
    // leaves its module unset.
    ILHandle foreign{};
    EXPECT_FALSE(ILError(nullptr, "x"));
    EXPECT_FALSE(ILWarning(&foreign, "x"));
    EXPECT_EQ(foreign.module, nullptr);

    // A silenced kind drops the message, answers true, and names no module.
    ILSetModuleName(h, nullptr);
    ILSetWarningProc(h, nullptr);
    EXPECT_TRUE(ILWarning(h, "dropped"));
    // Even an empty text answers true once its kind is silenced, where above it answered false.
    EXPECT_TRUE(ILWarning(h, ""));
    EXPECT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(h->module, nullptr);
}

// The default procedures write a blank line, the kind, "ImgLib", then "module" and the tag when
// one is given, a dash and the text; the warning handler called directly with a null module leaves
// the module part out.
TEST_F(Report, DefaultProceduresPrintToStandardError) {
    ILSetErrorProc(h, ILDefaultErrorHandler);
    ::testing::internal::CaptureStderr();
    // A null text through the default error procedure still prints the internal-error message and
    // tags the handle ImgLib.
    ILError(h, nullptr);
    ILDefaultWarningHandler(nullptr, "careful");
    ILDefaultWarningHandler("TIFF", "tag");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError: ImgLib module ImgLib - Unexpected internal error\n"
              "\nWarning: ImgLib - careful\n"
              "\nWarning: ImgLib module TIFF - tag\n");
    EXPECT_STREQ(h->module, "ImgLib");
}

// Records each done count and asks to go on while another step remains: (0, 2) answers true, (1,
// 2) false.
bool CountRows(uint32_t done, uint32_t total, void* user) {
    auto* seen = static_cast<std::vector<uint32_t>*>(user);
    seen->push_back(done);
    return done + 1 < total;
}

// With no procedure set, or no handle, progress answers true; once set, the procedure's answer is
// returned and the user pointer reaches it unchanged.
TEST_F(Report, ProgressAsksTheProcedure) {
    EXPECT_TRUE(ILProgress(h, 0, 2));
    EXPECT_TRUE(ILProgress(nullptr, 0, 2));
    std::vector<uint32_t> seen;
    ILSetProgressProc(h, CountRows, &seen);
    EXPECT_TRUE(ILProgress(h, 0, 2));
    EXPECT_FALSE(ILProgress(h, 1, 2));
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1}));
}

} // namespace
