/*
 * Round-trips images through the raw format's save and load, checks the file layout byte by byte,
 * and checks that damaged, missing or unwritable files are refused. Each test writes one file
 * named for it by the fixture, and TearDown deletes that file, so tests never read each other's
 * files. Loads start from an image made non-empty by MakeNonEmpty, so a successful load must
 * replace that record and a failed one must leave it as IsEmpty describes. Saving under a
 * file-size limit runs in a death-test child process, so the limit and the ignored signal stay out
 * of the test runner.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imglib/dispatch/raw_file.h"
#include "imglib/io/path.h"
#include "support/files.h"
#include "support/owners.h"

namespace {

namespace fs = std::filesystem;

using vxtest::Image;

// A file name of this test in the temporary folder, removed afterwards.
class RawFile : public ::testing::Test {
protected:
    // The test name and the process id both go into the file name, so each test, and each of
    // several processes running at once, writes its own file.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::path(::testing::TempDir()) /
               (std::string("vx_raw_") + info->name() + "_" + std::to_string(getpid()) + ".raw");
        // The save and load calls take UTF-16 paths, so the UTF-8 path is converted once here for
        // every test.
        wide = ILUtf8ToPath(path.string());
    }
    void TearDown() override { fs::remove(path); }

    std::vector<uint8_t> ReadBytes() const { return vxtest::ReadBytes(path); }
    void WriteBytes(const std::vector<uint8_t>& bytes) const { vxtest::WriteBytes(path, bytes); }

    fs::path path;
    std::u16string wide;
};

void Pattern(ILImage* image, uint8_t seed) {
    // Every byte of the rows is filled, padding included, stride times height of them; byte i is
    // seed + 13·i modulo 256, so with seed 5 the bytes run 5, 18, 31 and on.
    const uint64_t size = static_cast<uint64_t>(image->stride) * image->height;
    for (uint64_t i = 0; i < size; ++i)
        image->data[i] = static_cast<uint8_t>(seed + i * 13);
}

// A loaded image starts from a record that holds something, so that a
// failed load must visibly clear it.
void MakeNonEmpty(ILImage* image) {
    ASSERT_EQ(ILReallocImage(image, 3, 3, IL_INDEX8, nullptr), IL_OK);
    image->palette = new ILPalette(2);
}

// Only the fields a failed load must reset are checked: no pixels, no palette, zero size and zero
// type.
bool IsEmpty(const ILImage& image) {
    return !image.data && !image.palette && image.width == 0 && image.height == 0 &&
           image.type == 0;
}

TEST_F(RawFile, EveryImageTypeRoundTrips) {
    const ILPixelType types[] = {
        IL_GREY1,      IL_GREY2,   IL_GREY4,    IL_GREY8,       IL_GREY16,       IL_GREY_HALF,
        IL_GREY_FLOAT, IL_GREY_A8, IL_GREY_A16, IL_GREY_A_HALF, IL_GREY_A_FLOAT, IL_INDEX1,
        IL_INDEX2,     IL_INDEX4,  IL_INDEX8,   IL_BGR8,        IL_BGR16,        IL_BGR_HALF,
        IL_BGR_FLOAT,  IL_BGRA8,   IL_BGRA16,   IL_BGRA_HALF,   IL_BGRA_FLOAT,   IL_BGRPA8,
        IL_BGRPA16,    IL_BGRX8,   IL_BGRX16,   IL_BGRPA_FLOAT,
    };
    for (ILPixelType type : types) {
        SCOPED_TRACE(::testing::Message() << std::hex << "type 0x" << type);
        Image saved, loaded;
        ASSERT_EQ(ILCreateImage(&saved, 5, 3, type, nullptr), IL_OK);
        Pattern(&saved, static_cast<uint8_t>(type));
        // Components below 0 and above 1 must come back bit for bit, because the whole colour is
        // compared with memcmp below; index -1 stays unless the type is indexed.
        saved.background = ILColor{.r = 0.25f, .g = -0.5f, .b = 2.0f, .a = 0.75f, .index = -1};
        if ((type & IL_MODEL_MASK) == IL_MODEL_INDEXED) {
            // An indexed type gets a full palette of 2 to the power of its bits, e.g. 16 entries
            // for a 4-bit type, and the background index points at the last of them.
            const uint32_t count = 1u << saved.bits;
            saved.palette = new ILPalette(count);
            for (uint32_t i = 0; i < count; ++i)
                saved.palette->entries[i] = {static_cast<uint16_t>(i),
                                             static_cast<uint16_t>(i * 257),
                                             static_cast<uint16_t>(65535 - i), 65535};
            saved.background.index = static_cast<int32_t>(count - 1);
        }
        ASSERT_TRUE(ILSaveRawImage(&saved, wide.c_str()));
        EXPECT_EQ(fs::file_size(path), 40 + static_cast<uint64_t>(saved.stride) * 3 +
                                           (saved.palette ? 8 * saved.palette->count : 0));

        // Starting from a 3x3 image with a palette means any field left over from it would show in
        // the checks below.
        MakeNonEmpty(&loaded);
        ASSERT_TRUE(ILLoadRawImage(&loaded, wide.c_str()));
        EXPECT_EQ(loaded.width, 5u);
        EXPECT_EQ(loaded.height, 3u);
        EXPECT_EQ(loaded.type, saved.type);
        EXPECT_EQ(loaded.channels, saved.channels);
        EXPECT_EQ(loaded.bits, saved.bits);
        ASSERT_EQ(loaded.stride, saved.stride);
        EXPECT_TRUE(loaded.ownsData);
        EXPECT_EQ(std::memcmp(loaded.data, saved.data, saved.stride * 3), 0);
        // The whole colour is compared, so the four float components and the palette index must
        // all come back unchanged.
        EXPECT_EQ(std::memcmp(&loaded.background, &saved.background, sizeof(ILColor)), 0);
        ASSERT_EQ(loaded.palette != nullptr, saved.palette != nullptr);
        if (saved.palette) {
            ASSERT_EQ(loaded.palette->count, saved.palette->count);
            EXPECT_EQ(std::memcmp(loaded.palette->entries, saved.palette->entries,
                                  8 * saved.palette->count),
                      0);
        }
    }
}

TEST_F(RawFile, IndexedTwoByTwoIsEightyBytes) {
    Image image;
    ASSERT_EQ(ILCreateImage(&image, 2, 2, IL_INDEX8, nullptr), IL_OK);
    // Eight bytes cover a 2x2 IL_INDEX8 image, so each row takes 4 bytes: 40 header bytes, 8 pixel
    // bytes and 4 palette entries of 8 bytes make the 80 checked below.
    std::memset(image.data, 3, 8);
    image.palette = new ILPalette(4);
    image.palette->entries[3] = {0x0102, 0x0304, 0x0506, 0x0708};
    ASSERT_TRUE(ILSaveRawImage(&image, wide.c_str()));

    const std::vector<uint8_t> bytes = ReadBytes();
    ASSERT_EQ(bytes.size(), 80u);
    const std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 16);
    // Width and height are little-endian 32-bit words at offsets 4 and 8, and the pixel type is
    // the word at offset 12.
    EXPECT_EQ(header, (std::vector<uint8_t>{0x78, 0x56, 0x4C, 0x49, 2, 0, 0, 0, 2, 0, 0, 0, 0x42, 0,
                                            0, 0}));
    // The background is four little-endian floats at offsets 16, 20, 24 and 28, then its index at
    // 32 and the palette count at 36; it was never set here, so these bytes are its defaults.
    EXPECT_EQ(bytes[28 + 3], 0x3F); // alpha 1.0f, the high byte
    EXPECT_EQ(bytes[32], 0xFF);     // index -1
    EXPECT_EQ(bytes[36], 4);
    const std::vector<uint8_t> last(bytes.end() - 8, bytes.end());
    // Each palette entry is four 16-bit words stored low byte first: the last entry, index 3,
    // holds 0x0102, 0x0304, 0x0506, 0x0708.
    EXPECT_EQ(last, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));
}

// A view's rows are spread over its parent; it is written at its own packed
// row size and reads back as an ordinary image.
TEST_F(RawFile, ViewIsWrittenWithoutItsSurroundings) {
    Image parent, loaded;
    ASSERT_EQ(ILCreateImage(&parent, 7, 5, IL_BGR8, nullptr), IL_OK);
    Pattern(&parent, 5);
    ILImage view;
    ASSERT_EQ(ILViewImageRect(&view, &parent, 4, 3, 3, 2), IL_OK);
    ASSERT_TRUE(ILSaveRawImage(&view, wide.c_str()));
    // Three BGR8 pixels make 9 bytes, rounded up to a 12-byte row, so the file is 40 header bytes
    // plus 2 rows of 12.
    EXPECT_EQ(fs::file_size(path), 40u + 12 * 2);

    ASSERT_TRUE(ILLoadRawImage(&loaded, wide.c_str()));
    ASSERT_EQ(loaded.width, 3u);
    ASSERT_EQ(loaded.stride, 12);
    // Only the 9 pixel bytes of each row are compared; the 3 padding bytes of the loaded row are
    // not checked.
    for (uint32_t y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(loaded.data + y * 12, view.data + y * view.stride, 9), 0) << y;
}

TEST_F(RawFile, DamagedFilesAreRefusedAndLeaveAnEmptyImage) {
    Image image;
    ASSERT_EQ(ILCreateImage(&image, 3, 2, IL_INDEX8, nullptr), IL_OK);
    std::memset(image.data, 1, 8);
    image.palette = new ILPalette(2);
    ASSERT_TRUE(ILSaveRawImage(&image, wide.c_str()));
    const std::vector<uint8_t> good = ReadBytes();
    // Three 8-bit pixels in 4-byte rows give 8 pixel bytes and 2 palette entries give 16, after
    // the 40-byte header.
    ASSERT_EQ(good.size(), 40u + 8 + 16);

    // The good file with some header fields (offset, value) replaced.
    auto with = [&](std::initializer_list<std::pair<size_t, uint32_t>> fields) {
        std::vector<uint8_t> bytes = good;
        // Each value is copied in host byte order, so on a little-endian host it lands as the
        // header field value written at that offset.
        for (auto [offset, value] : fields)
            std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each row is one kind of damage: a cut at several places, one byte too many, or changed
    // header fields; e.g. a width of 2^24 and a height of 2^16 at one byte per pixel claim 2^40
    // bytes from a 64-byte file.
    const Row rows[] = {
        {"empty", {}},
        {"half a header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"short palette", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"trailing byte",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"wrong magic", with({{0, 0x78564C49}})},
        {"no pixel kind", with({{12, 0x2}})},
        {"zero width", with({{4, 0}})},
        // Sizes that would ask for a huge buffer or palette before any read.
        {"terabyte of rows", with({{4, 0x01000000}, {8, 0x10000}})},
        {"4 billion palette entries", with({{36, 0xFFFFFFFF}})},
        {"row past 32 bits", with({{4, 0x80000000}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(row.bytes);
        Image loaded;
        MakeNonEmpty(&loaded);
        // Every damaged file must fail and must also clear the record set up by MakeNonEmpty.
        EXPECT_FALSE(ILLoadRawImage(&loaded, wide.c_str()));
        EXPECT_TRUE(IsEmpty(loaded));
    }

    // A file that does not exist is refused and clears the record the same way.
    fs::remove(path);
    Image loaded;
    MakeNonEmpty(&loaded);
    EXPECT_FALSE(ILLoadRawImage(&loaded, wide.c_str()));
    EXPECT_TRUE(IsEmpty(loaded));
}

TEST_F(RawFile, SaveRefusesWhatItCannotWrite) {
    Image empty, image;
    // An image with no pixels is refused before any file is created.
    EXPECT_FALSE(ILSaveRawImage(&empty, wide.c_str()));
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(ILCreateImage(&image, 2, 2, IL_GREY8, nullptr), IL_OK);
    const std::u16string noFolder =
        ILUtf8ToPath((path.parent_path() / "no such folder" / "x.raw").string());
    // A path into a folder that does not exist cannot be opened, so the save must answer false.
    EXPECT_FALSE(ILSaveRawImage(&image, noFolder.c_str()));
}

// A file-size limit makes the writes fail: a large image fails in fwrite, a
// small one only when the buffered bytes are flushed. Both must answer false
// and leave no file. Runs in a child process so the limit stays there.
TEST_F(RawFile, FailedWriteOrFlushDeletesTheFile) {
    // At 8000 pixels of 3 bytes a row is 24000 bytes, far past the 100-byte limit in one write; at
    // 20 pixels the whole file is 40 + 10·60 = 640 bytes.
    for (uint32_t width : {8000u, 20u}) {
        SCOPED_TRACE(width);
        Image image;
        ASSERT_EQ(ILCreateImage(&image, width, 10, IL_BGR8, nullptr), IL_OK);
        Pattern(&image, 1);
        auto saveUnderLimit = [&] {
            // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of ending
            // the process by the signal.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {.rlim_cur = 100, .rlim_max = 100};
            // The RLIMIT_FSIZE of 100 bytes caps every file this process writes, and it is set
            // only in the child.
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved = ILSaveRawImage(&image, wide.c_str());
            // _Exit leaves at once without destructors or atexit handlers; code 0 means the save
            // answered false and left no file behind.
            std::_Exit(!saved && !fs::exists(path) ? 0 : 1);
        };
        // EXPECT_EXIT runs the lambda in a child process and passes only on exit code 0; the empty
        // pattern accepts any stderr output.
        EXPECT_EXIT(saveUnderLimit(), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
