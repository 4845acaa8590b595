// The PGF codec on digiKam's sample files and on round trips of every mode
// we write, checked against libpgf's own reading of the headers.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "imglib/formats/codecs.h"
#include "imglib/pixel_type.h"
#include "imglib/memory_owner.h"
#include "support/files.h"

// After lcms2 (through the fixture): libpgf defines BufferSize as a macro.
#include <PGFimage.h>
#include <PGFstream.h>

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class Pgf : public CodecTest {};

// The header of a PGF file as libpgf reads it.
PGFHeader HeaderOf(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    CPGFFileStream stream(fileno(f));
    CPGFImage pgf;
    PGFHeader header;
    try {
        pgf.Open(&stream);
        header = *pgf.GetHeader();
    } catch (const IOException& e) {
        ADD_FAILURE() << "libpgf error " << std::hex << e.error;
    }
    std::fclose(f);
    return header;
}

void FillNoise(ILImage* image, uint32_t seed) {
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < image->height; ++y)
        for (int64_t i = 0; i < image->stride; ++i)
            image->data[y * image->stride + i] = static_cast<uint8_t>(random());
}

// The pixels of two rows, without the padding bits after the last one.
bool SameRows(const ILImage& a, const ILImage& b) {
    const uint64_t bits = uint64_t{a.width} * a.bits * a.channels;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (bits % 8 ? bits % 8 : 8));
    for (uint32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(Row(a, y), Row(b, y), bits / 8) != 0) return false;
        if (bits % 8 && ((Row(a, y)[bits / 8] ^ Row(b, y)[bits / 8]) & lastMask)) return false;
    }
    return true;
}

TEST_F(Pgf, SampleFilesLoad) {
    const fs::path samples = Corpus("pgf-samples") / "pgf";
    if (!fs::is_directory(samples)) GTEST_SKIP() << "no PGF samples at " << samples;
    for (const char* name : {"blob2.pgf", "blob3.pgf"}) {
        SCOPED_TRACE(name);
        ILImageOwner image;
        ILInfo info;
        ASSERT_EQ(Load(samples / name, &image.image, &info), IL_OK) << LastError();
        EXPECT_EQ(info.formatId, 0x130u);
        EXPECT_EQ(info.compression, uint32_t{IL_COMP_WAVELET_53});
        EXPECT_EQ(std::max(image.image.width, image.image.height), 256u);
        EXPECT_EQ(std::min(image.image.width, image.image.height), 170u);
        // A picture, not a flat field.
        uint32_t distinct = 0;
        for (uint32_t x = 1; x < image.image.width; ++x)
            distinct += Row(image.image, 85)[x * 3] != Row(image.image, 85)[x * 3 - 3];
        EXPECT_GT(distinct, 10u);
    }
}

// Every mode the saver writes reads back bit for bit at level 0 when
// lossless, and the header names the mode.
TEST_F(Pgf, EveryModeRoundTripsLossless) {
    const ILPGFOptions lossless{9, 1};
    ILSetPGFOptions(h, &lossless);
    struct Case {
        ILPixelType type;
        uint8_t mode;
    };
    const Case cases[] = {{IL_GREY1, ImageModeBitmap},  {IL_GREY8, ImageModeGrayScale},
                          {IL_GREY16, ImageModeGray16}, {IL_INDEX8, ImageModeIndexedColor},
                          {IL_BGR8, ImageModeRGBColor}, {IL_BGRA8, ImageModeRGBA},
                          {IL_BGR16, ImageModeRGB48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.type);
        ILImageOwner image;
        ASSERT_EQ(ILAllocImage(&image.image, 301, 67, c.type, nullptr), IL_OK);
        FillNoise(&image.image, c.type);
        if (c.type == IL_INDEX8) {
            image.image.palette = new ILPalette(256);
            for (uint32_t i = 0; i < 256; ++i)
                image.image.palette->entries[i] = {uint16_t(i * 257), uint16_t((255 - i) * 257),
                                                   uint16_t((i * 7 & 255) * 257), 0xFFFF};
        }
        const std::string path = PathOf("mode.pgf");
        ASSERT_EQ(Save(path, image.image), IL_OK) << LastError();
        const PGFHeader header = HeaderOf(path);
        EXPECT_EQ(header.mode, c.mode);
        EXPECT_EQ(header.quality, 0);
        ILImageOwner back;
        ASSERT_EQ(Load(path, &back.image), IL_OK) << LastError();
        ASSERT_EQ(back.image.type, c.type) << LastError();
        EXPECT_TRUE(SameRows(image.image, back.image));
        if (c.type == IL_INDEX8) {
            EXPECT_EQ(std::memcmp(back.image.palette->entries, image.image.palette->entries,
                                  256 * sizeof(ILPaletteEntry)),
                      0);
        }
    }
}

// Quality: the level as it stands for 8-bit samples, doubled minus one for
// deeper ones; indexed images are always lossless.
TEST_F(Pgf, HeaderQualityAndLevels) {
    const ILPGFOptions options{5, 0};
    ILSetPGFOptions(h, &options);
    struct Case {
        ILPixelType type;
        int quality;
    };
    for (const Case c :
         {Case{IL_BGR16, 9}, Case{IL_BGR8, 5}, Case{IL_INDEX8, 0}, Case{IL_GREY8, 5}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.type);
        ILImageOwner image;
        ASSERT_EQ(ILAllocImage(&image.image, 300, 200, c.type, nullptr), IL_OK);
        if (c.type == IL_INDEX8) image.image.palette = new ILPalette(256);
        const std::string path = PathOf("quality.pgf");
        ASSERT_EQ(Save(path, image.image), IL_OK) << LastError();
        const PGFHeader header = HeaderOf(path);
        EXPECT_EQ(header.quality, c.quality);
    }
}

// Thumbnails read a coarser level unless the image is indexed.
TEST_F(Pgf, ThumbnailsReadACoarserLevel) {
    struct Case {
        ILPixelType type;
        uint32_t width;
    };
    for (const Case c : {Case{IL_BGR8, 125}, Case{IL_INDEX8, 1000}}) {
        ILImageOwner image;
        ASSERT_EQ(ILAllocImage(&image.image, 1000, 800, c.type, nullptr), IL_OK);
        if (c.type == IL_INDEX8) image.image.palette = new ILPalette(256);
        const std::string path = PathOf("big.pgf");
        ASSERT_EQ(Save(path, image.image), IL_OK) << LastError();
        ILSetThumbnailSize(h, 100); // 800 / 100 = 8: level 3, an eighth
        ILImageOwner small;
        ASSERT_EQ(Load(path, &small.image), IL_OK) << LastError();
        EXPECT_EQ(small.image.width, c.width);
        ILSetThumbnailSize(h, 0);
    }
}

TEST_F(Pgf, DamagedFilesAreRefused) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 200, 100, IL_BGR8, nullptr), IL_OK);
    FillNoise(&image.image, 7);
    const std::string path = PathOf("whole.pgf");
    ASSERT_EQ(Save(path, image.image), IL_OK);
    std::vector<uint8_t> bytes = ReadBytes(path);

    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    std::vector<uint8_t> huge = bytes; // claims 2^30 x 2^30 pixels
    huge[8] = huge[12] = 0;
    huge[11] = huge[15] = 0x40;
    // A header size (16 bits: no version-6 flag) past the end of a 27-byte
    // file made libpgf ask for 11 GB (found by fuzzing).
    const std::vector<uint8_t> longHeader = {'P',  'G',  'F',  0x9D, 0xFF, 0xFF, 0xFF, 0,    0,
                                             0x2C, 0,    0,    0xB0, 0,    0,    0,    0x02, 0x04,
                                             0x20, 0x04, 0x6A, 0x0E, 0x02, 0,    0x60, 0x60, 0};
    // CMYK declared with two channels: libpgf filled the bitmap from
    // channels it never made (found by fuzzing).
    const std::vector<uint8_t> fewChannels = {
        0x50, 0x47, 0x46, 0x76, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xAA,
        0x00, 0x00, 0x00, 0x02, 0x04, 0x20, 0x02, 0x04, 0x20, 0x04, 0x11, 0x08, 0x37,
        0x50, 0x47, 0x46, 0x76, 0x10, 0x00, 0x00, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x08,
        0x01, 0xFF, 0xFF, 0x06, 0x70, 0x40, 0x13, 0x38, 0xE0, 0x01, 0x29, 0x4D, 0xA2,
        0x0A, 0x20, 0xF9, 0x0D, 0xAF, 0xEC, 0xDF, 0xA4, 0xC0, 0x39,
    };
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        ILResult result;
    };
    std::vector<uint8_t> longHeader6 = longHeader; // the size read as 32 bits
    longHeader6[3] = 0x76;
    for (const Case& c :
         {Case{"truncated", truncated, -1000}, Case{"huge", huge, IL_INVALID_HEADER},
          Case{"header past the end (old layout)", longHeader, IL_UNSUPPORTED_FORMAT},
          Case{"header past the end", longHeader6, IL_INVALID_HEADER},
          Case{"too few channels for the mode", fewChannels, IL_UNSUPPORTED_FORMAT}}) {
        SCOPED_TRACE(c.name);
        const std::string damaged = PathOf(std::string(c.name) + ".pgf");
        ASSERT_TRUE(WriteBytes(damaged, c.bytes));
        ILImageOwner back;
        EXPECT_EQ(Load(damaged, &back.image), c.result) << LastError();
        EXPECT_EQ(back.image.data, nullptr);
    }
}

// An image of at most 8 x 8 pixels is stored without levels, its samples
// straight after the header; libpgf allocates its channels before reading
// them and never frees them. Loaded many times, whole or cut, nothing stays
// behind; a claim the file cannot hold is refused before libpgf allocates.
TEST_F(Pgf, ImagesWithoutLevelsLeaveNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books (its leak check covers this)";
#else
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 5, 4, IL_BGR8, nullptr), IL_OK);
    FillNoise(&image.image, 3);
    const std::string whole = PathOf("small.pgf");
    ASSERT_EQ(Save(whole, image.image), IL_OK);
    std::vector<uint8_t> bytes = ReadBytes(whole);
    ASSERT_EQ(bytes[16], 0) << "levels";
    const std::string cut = PathOf("cut.pgf");
    ASSERT_TRUE(WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 40)));
    std::vector<uint8_t> claim = bytes; // 4096 x 4096 pixels in 152 bytes
    claim[8] = claim[12] = 0;
    claim[9] = claim[13] = 0x10;
    const std::string huge = PathOf("huge.pgf");
    ASSERT_TRUE(WriteBytes(huge, claim));
    ILImageOwner back;
    EXPECT_EQ(Load(huge, &back.image), IL_INVALID_HEADER) << LastError();
    EXPECT_EQ(Load(cut, &back.image), IL_INVALID_HEADER) << LastError();

    const auto loads = [&] {
        for (int i = 0; i < 100; ++i) {
            ILImageOwner again;
            EXPECT_EQ(Load(whole, &again.image), IL_OK);
        }
    };
    loads(); // whatever is set up once
    const size_t before = mallinfo2().uordblks;
    loads();
    EXPECT_LT(mallinfo2().uordblks, before + 1000);
#endif
}

// A full disk gives the savers' message, not libpgf's internal error.
TEST_F(Pgf, SaveOnAFullDiskSaysSo) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 64, 64, IL_BGR8, nullptr), IL_OK);
    FillNoise(&image.image, 3);
    EXPECT_EQ(ILSavePGF(h, u"/dev/full", &image.image, nullptr), IL_WRITE_FAILED);
    EXPECT_EQ(LastError(), "PGF: File write failed, disk full?");
}

// Headers that do not fit the data after them: a size raised far beyond
// what the levels hold (zero padding then decoded as coefficients), an RGB
// stream labelled indexed, which has no colour table, and more levels than
// the smaller side can be halved.
TEST_F(Pgf, HeadersThatDoNotFitTheirDataAreRefused) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 16, 16, IL_BGR8, nullptr), IL_OK);
    std::memset(image.image.data, 90, size_t(image.image.stride) * 16);
    const std::string path = PathOf("small.pgf");
    ASSERT_EQ(Save(path, image.image), IL_OK);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes[20], ImageModeRGBColor);
    {
        ILImageOwner back;
        ASSERT_EQ(Load(path, &back.image), IL_OK) << LastError();
    }

    std::vector<uint8_t> raised = bytes;
    raised[9] = raised[13] = 2048 >> 8;
    raised.resize(raised.size() + 65536, 0);
    std::vector<uint8_t> indexed = bytes;
    indexed[18] = 8;
    indexed[19] = 1;
    indexed[20] = ImageModeIndexedColor;
    // 18 levels of 43520 x 256 pixels: libpgf's inverse transform wrote and
    // freed outside its bands (found by fuzzing).
    const std::vector<uint8_t> deep = {
        0x50, 0x47, 0x46, 0x76, 0x10, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x12, 0x04, 0x20, 0x04, 0x11, 0xCD, 0x08, 0x38, 0x0D, 0x04, 0x23, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x6C, 0x22, 0xD0, 0x50, 0x47, 0x46, 0x76, 0x10, 0x00, 0x00, 0x00, 0x00, 0xAA,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x04, 0x20, 0x04, 0x11, 0x08, 0x36, 0x0D, 0x04,
        0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x56, 0x01, 0x00, 0x60, 0x60, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x42,
        0x42, 0x42, 0x42, 0x42, 0x18, 0xD3, 0x6C, 0x22, 0xD0, 0xD3, 0x9C, 0x00, 0x00, 0x00, 0x42,
        0x42, 0x42, 0x43, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x18, 0x02, 0xEA,
        0xA4, 0x02, 0xEA, 0xA4, 0xCD, 0xCD};
    for (const auto& [name, damaged] :
         {std::pair{"raised", raised}, {"indexed", indexed}, {"levels past the height", deep}}) {
        SCOPED_TRACE(name);
        const std::string file = PathOf(std::string(name) + ".pgf");
        ASSERT_TRUE(WriteBytes(file, damaged));
        ILImageOwner back;
        EXPECT_EQ(Load(file, &back.image), IL_INVALID_HEADER);
        EXPECT_EQ(back.image.data, nullptr);
    }
}

// Layouts before version 6 and streams coded for regions of interest are
// refused: libpgf freed pointers it never set for the first (an old 25-byte
// header made it ask for 16 GB; found by fuzzing) and its whole-image read
// crashes on the second. The stream Vx writes loads with its own version.
TEST_F(Pgf, OldLayoutsAndRegionCodedStreamsAreUnsupported) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 8, 8, IL_GREY8, nullptr), IL_OK);
    std::memset(image.image.data, 90, size_t(image.image.stride) * 8);
    const std::string path = PathOf("small.pgf");
    ASSERT_EQ(Save(path, image.image), IL_OK);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes[3], 0x76);
    const std::vector<uint8_t> fuzzed = {0x50, 0x47, 0x46, 0x0A, 0x10, 0x00, 0xFF, 0xFF, 0x02,
                                         0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x02, 0x0D, 0x0A, 0x00, 0x46, 0x7E};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ILResult result;
    };
    std::vector<Case> cases = {{"as written", bytes, IL_OK},
                               {"old header", fuzzed, IL_UNSUPPORTED_FORMAT}};
    for (const auto& [name, version] :
         {std::pair{"without version 6", 0x56}, {"region coded", 0x7E}}) {
        cases.push_back({name, bytes, IL_UNSUPPORTED_FORMAT});
        cases.back().bytes[3] = static_cast<uint8_t>(version);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(PathOf("version.pgf"), c.bytes));
        ILImageOwner back;
        EXPECT_EQ(Load(PathOf("version.pgf"), &back.image), c.result) << LastError();
    }
}

} // namespace
