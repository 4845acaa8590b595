/*
 * Tests the layer that opens image files. It covers ILOpenRead's refusals and what it stores on
 * success, the ILFileReader and ILFileWriter wrappers, and ILOpenWrite's failure on a missing
 * folder. Each test gets a fresh folder and handle from the fixture, whose error procedure appends
 * every message to the shared errors vector, so a test can require exactly one message per
 * failure. Open descriptors are counted before and after an open, to show that a failed or
 * check-only open leaves none behind.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imglib/metadata/info.h"
#include "imglib/io/path.h"
#include "imglib/io/stream.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;

namespace {

struct Message {
    std::string module, text;
};
// This is global because KeepError, the plain function given to ILSetErrorProc, receives only the
// module and the text and has nowhere else to store them.
std::vector<Message> errors;

bool KeepError(const char* module, const char* text) {
    // A null module is stored as an empty string, so no std::string is ever built from a null
    // pointer.
    errors.push_back({module ? module : "", text});
    return true;
}

// Lists /proc/self/fd, so this only works where that directory exists. Tests use it only to
// compare a count before and after a call, so any descriptor the listing itself holds cancels out.
int OpenFileCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = vxtest::MakeTestFolder("vx_stream");
        h = ILCreateHandle("test");
        ASSERT_NE(h, nullptr);
        // The procedure is set before errors is cleared, so no message left over from an earlier
        // test is counted in this one.
        ILSetErrorProc(h, KeepError);
        errors.clear();
    }
    void TearDown() override {
        ILDestroyHandle(h);
        fs::remove_all(dir);
    }
    std::u16string MakeFile(const std::string& name, const std::string& bytes) {
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return Wide(name);
    }
    // Tests pass paths through ILUtf8ToPath, so the library receives the UTF-16 form that it turns
    // back into these exact bytes.
    std::u16string Wide(const std::string& name) { return ILUtf8ToPath((dir / name).string()); }

    fs::path dir;
    ILHandle* h = nullptr;
};

TEST_F(StreamTest, OpenReadRefusesWhatIsNoImageFileAndOpensNothing) {
    MakeFile("empty.bin", "");
    MakeFile("eleven.bin", std::string(11, 'x'));
    fs::create_directory(dir / "folder.bin");
    // u'\xD800' is a lone high surrogate, so this name has no well-formed UTF-8 form. It must
    // still reach the file system and be reported as missing.
    const std::u16string loneSurrogate = Wide("bad") + u'\xD800' + u".bin";
    const struct {
        const char* name;
        std::u16string path;
        ILResult result;
        const char* text;
    } cases[] = {
        {"missing", Wide("missing.bin"), IL_FILE_NOT_FOUND, "File not found"},
        {"empty", Wide("empty.bin"), IL_EMPTY_FILE, "File size is 0 bytes"},
        {"eleven bytes", Wide("eleven.bin"), IL_INVALID_HEADER,
         "File of 11 bytes is too short to be an image"},
        {"folder", Wide("folder.bin"), IL_CANNOT_OPEN, "Unable to open file for reading"},
        // A name Windows file systems hold reaches the file system.
        {"missing, lone surrogate", loneSurrogate, IL_FILE_NOT_FOUND, "File not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        ILInfo info;
        // These are sentinels. Width 77, size 5 and a non-null file pointer made from &size (never
        // dereferenced) show which out-parameters a failed open touches: only the file pointer may
        // change, and only to null.
        info.width = 77;
        uint64_t size = 5;
        FILE* file = reinterpret_cast<FILE*>(&size);
        // A missing file, an empty one, a short one and a folder must all leave the descriptor
        // count where it was.
        const int before = OpenFileCount();
        EXPECT_EQ(ILOpenRead(h, c.path.c_str(), &file, &info, &size), c.result);
        EXPECT_EQ(OpenFileCount(), before);
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(info.width, 77u) << "info cleared although the open failed";
        EXPECT_EQ(size, 5u);
        // ASSERT rather than EXPECT, because errors[0] below must exist.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.text);
    }
}

// Since eleven bytes are refused as too short, twelve is the smallest size this test can show
// being accepted.
TEST_F(StreamTest, OpenReadOfTwelveBytesClearsInfoAndStoresFileFacts) {
    const std::u16string path = MakeFile("twelve.bin", "0123456789ab");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "twelve.bin").c_str(), &st), 0);

    ILInfo info;
    // These stale values, including a text, must all be cleared by a successful open.
    info.formatId = 0x41;
    info.width = 9;
    info.pages = 3;
    ILInfoAddText(&info.texts, IL_TEXT_COMMENT, 3, "old");
    FILE* file = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(ILOpenRead(h, path.c_str(), &file, &info, &size), IL_OK);
    ASSERT_NE(file, nullptr);
    // The buffer is zero-filled and one byte longer than the file, so a read of 13 returns 12 and
    // the text stays terminated for EXPECT_STREQ. It also shows the returned stream starts at
    // offset 0.
    char bytes[13] = {};
    EXPECT_EQ(std::fread(bytes, 1, 13, file), 12u);
    EXPECT_STREQ(bytes, "0123456789ab");
    std::fclose(file);

    EXPECT_EQ(size, 12u);
    EXPECT_EQ(info.fileSize, 12);
    EXPECT_EQ(info.modified, st.st_mtime);
    // The creation time only has to be positive and no more than one second after the modification
    // time taken from stat.
    EXPECT_GT(info.created, 0);
    EXPECT_LE(info.created, info.modified + 1);
    EXPECT_EQ(info.formatId, 0u);
    EXPECT_EQ(info.width, 0u);
    EXPECT_EQ(info.pages, 0u);
    EXPECT_EQ(info.texts.count, 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(StreamTest, OpenReadWithoutFileOutOnlyChecksAndFillsInfo) {
    const std::u16string path = MakeFile("check.bin", std::string(40, 'z'));
    ILInfo info;
    const int before = OpenFileCount();
    // With null file and size pointers the call only checks the file and fills info. It must still
    // open nothing that outlives the call.
    EXPECT_EQ(ILOpenRead(h, path.c_str(), nullptr, &info, nullptr), IL_OK);
    EXPECT_EQ(OpenFileCount(), before);
    EXPECT_EQ(info.fileSize, 40);
}

TEST_F(StreamTest, WidePathsReachTheFileSystemAsUtf8) {
    // Latin-1, a BMP character and one outside the BMP (a surrogate pair).
    const std::string name = "Bild-\xC3\xA4-\xE2\x82\xAC-\xF0\x9F\x98\x80.bin";
    MakeFile(name, std::string(12, 'q'));
    const std::u16string path = Wide("Bild-") + u"\u00E4-\u20AC-\U0001F600.bin";
    // Building the UTF-16 path from characters and converting the UTF-8 name must give the same
    // units, including the surrogate pair for the character outside the BMP.
    ASSERT_EQ(path, Wide(name));
    ILFileReader reader;
    EXPECT_EQ(reader.Open(h, path.c_str(), nullptr), IL_OK);
    EXPECT_EQ(reader.size, 12u);
}

// Seek origins 0, 1 and 2 count from the start, the current position and the end. From the end of
// 16 bytes, Seek(-3, 2) gives 13, so a read of 32 returns only the last 3 bytes, "nop", and the
// next read returns 0. Seek(2, 0) then Seek(1, 1) gives 3, and origin 3 is refused.
TEST_F(StreamTest, FileReaderReadsSeeksAndTells) {
    const std::u16string path = MakeFile("r.bin", "abcdefghijklmnop");
    ILFileReader reader;
    ASSERT_EQ(reader.Open(h, path.c_str(), nullptr), IL_OK);
    EXPECT_EQ(reader.size, 16u);
    char buf[32] = {};
    EXPECT_EQ(reader.Read(buf, 4), 4u);
    EXPECT_EQ(reader.Tell(), 4);
    EXPECT_TRUE(reader.Seek(-3, 2));
    EXPECT_EQ(reader.Tell(), 13);
    EXPECT_EQ(reader.Read(buf, 32), 3u);
    EXPECT_EQ(std::string(buf, 3), "nop");
    EXPECT_EQ(reader.Read(buf, 32), 0u);
    EXPECT_TRUE(reader.Seek(2, 0));
    EXPECT_TRUE(reader.Seek(1, 1));
    EXPECT_EQ(reader.Tell(), 3);
    EXPECT_FALSE(reader.Seek(0, 3));
    // A second Close is harmless. After closing, Read returns 0 and Seek returns false instead of
    // touching a stream.
    reader.Close();
    reader.Close();
    EXPECT_EQ(reader.Read(buf, 1), 0u);
    EXPECT_FALSE(reader.Seek(0, 0));
}

TEST_F(StreamTest, FileWriterWritesAndReportsLostBytes) {
    const std::u16string path = Wide("w.bin");
    {
        // Writing 11 bytes, seeking to 0 and writing "J" overwrites the first byte. Seeking to the
        // end then reports 11, because the overwrite did not lengthen the file.
        ILFileWriter writer;
        ASSERT_EQ(writer.Open(h, path.c_str()), IL_OK);
        EXPECT_EQ(writer.Write("hello world", 11), 11u);
        EXPECT_TRUE(writer.Seek(0, 0));
        EXPECT_EQ(writer.Write("J", 1), 1u);
        EXPECT_TRUE(writer.Seek(0, 2));
        EXPECT_EQ(writer.Tell(), 11);
        EXPECT_EQ(writer.Flush(), 0);
        EXPECT_TRUE(writer.Close());
        // As with the reader, closing again still answers true.
        EXPECT_TRUE(writer.Close());
    }
    // The writer's scope has ended here, so the file is closed before it is read back.
    std::ifstream in(dir / "w.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Jello world");

    // A device that takes no bytes: the loss shows at flush and close, where
    // the buffered writes already answered success.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The writes answer 3 because they only fill a buffer. The lost bytes surface as
    // IL_WRITE_FAILED at Flush and as false at Close.
    ILFileWriter full;
    ASSERT_EQ(full.Open(h, u"/dev/full"), IL_OK);
    EXPECT_EQ(full.Write("abc", 3), 3u);
    EXPECT_EQ(full.Flush(), IL_WRITE_FAILED);
    EXPECT_EQ(full.Write("abc", 3), 3u);
    EXPECT_FALSE(full.Close());
}

TEST_F(StreamTest, OpenWriteIntoMissingFolderFails) {
    FILE* file = nullptr;
    // The missing parent folder is reported with the same code and text as a missing file, and the
    // file pointer stays null.
    EXPECT_EQ(ILOpenWrite(h, Wide("no/such/folder.bin").c_str(), &file), IL_FILE_NOT_FOUND);
    EXPECT_EQ(file, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "File not found");
}

} // namespace
