// The one message of a load names the fault the file has: data of a kind
// the library does not decode are unsupported, not damaged; damage is told
// in our words with 2; a valid header is not called invalid. Each fixture
// beside its whole or supported sibling, both loads.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "imglib/io/path.h"
#include "imglib/pixel_type.h"
#include "profile_files.h"
#include "support/files.h"
#include "support/test_profiles.h"
#include "tiff_files.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

using Bytes = std::vector<uint8_t>;

class FaultNames : public CodecTest {};

// The messages without the module that reported them.
std::vector<std::string> Texts(std::vector<std::string> messages) {
    for (std::string& m : messages)
        if (const size_t at = m.find(": "); at != std::string::npos) m.erase(0, at + 2);
    return messages;
}

// A 16 x 16 lossless JPEG (SOF3) of grey 128: one Huffman code, 0, for a
// difference of 0 from the first predictor's 128.
Bytes LosslessJpeg() {
    Bytes b = {0xFF, 0xD8,
               // SOF3: 8 bits, 16 x 16, one component, 1 x 1, table 0
               0xFF, 0xC3, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0,
               // DHT: DC table 0, one code of one bit for category 0
               0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               // SOS: predictor 1, no point transform
               0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 0, 0};
    b.insert(b.end(), 256 / 8, 0x00); // 256 codes of one bit
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A 16 x 16 grey TIFF of one tile in the JPEG scheme holding `tile`.
Bytes JpegTiledTiff(const Bytes& tile) {
    tifftest::File f = tifftest::Basic(16, 16, 8, 1, 1);
    f.tiled = true;
    f.Set(259, tifftest::SHORT, {7});
    f.Set(322, tifftest::LONG, {16});
    f.Set(323, tifftest::LONG, {16});
    f.strips = {tile};
    return f.Build();
}

// A grey 8-bit TIFF whose Compression tag holds `scheme` over plain rows.
Bytes TiffOfScheme(uint16_t scheme) {
    tifftest::File f = tifftest::Basic(8, 8, 8, 1, 1);
    f.Set(259, tifftest::SHORT, {scheme});
    f.strips = {Bytes(64, 0x80)};
    return f.Build();
}

// A saved 8 x 8 RGB JPEG with the profile in APP2 chunks of `parts` equal
// pieces, each numbered `number` of `count`.
Bytes JpegWithNumberedProfile(ILHandle* h, const fs::path& dir, size_t parts, uint8_t number,
                              uint8_t count) {
    ILImage image;
    ILInitImage(&image);
    if (ILAllocImage(&image, 8, 8, IL_BGR8, nullptr) != IL_OK) return {};
    std::fill_n(image.data, image.stride * 8, uint8_t{100});
    const fs::path plain = dir / "plain.jpg";
    const ILResult saved = ILSaveImage(h, ILUtf8ToPath(plain.string()).c_str(), &image, nullptr);
    ILClearImage(&image);
    if (saved != IL_OK) return {};
    const Bytes file = ReadBytes(plain);
    const Bytes icc = ProfileBytes(Gamma22RgbProfile());
    Bytes out(file.begin(), file.begin() + 2);
    const size_t piece = (icc.size() + parts - 1) / parts;
    for (size_t at = 0; at < icc.size(); at += piece) {
        const size_t n = std::min(piece, icc.size() - at);
        const size_t length = 2 + 14 + n;
        out.insert(out.end(), {0xFF, 0xE2, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)});
        const char tag[] = "ICC_PROFILE";
        out.insert(out.end(), tag, tag + sizeof tag);
        out.insert(out.end(), {number, count});
        out.insert(out.end(), icc.begin() + static_cast<ptrdiff_t>(at),
                   icc.begin() + static_cast<ptrdiff_t>(at + n));
    }
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

// The raw strip of a width x 8 bilevel file libtiff writes in `scheme`,
// its left half black, min-is-white.
Bytes FaxStrip(const fs::path& dir, uint32_t width, uint16_t scheme) {
    const fs::path path = dir / "fax.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, scheme);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    Bytes row((width + 7) / 8, 0);
    for (uint32_t x = 0; x < width / 2; ++x)
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    for (uint32_t y = 0; y < 8; ++y)
        TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    if (!t) return {};
    Bytes strip(static_cast<size_t>(TIFFRawStripSize(t, 0)));
    const tmsize_t n = TIFFReadRawStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(t);
    if (n <= 0) return {};
    strip.resize(static_cast<size_t>(n));
    return strip;
}

// A width x 8 bilevel TIFF in `scheme` holding the strip, with the
// Photometric tag (min-is-white) or without it.
Bytes FaxTiff(const Bytes& strip, uint32_t width, uint16_t scheme, bool photometric) {
    tifftest::File f = tifftest::Basic(width, 8, 1, 1, 0);
    f.Set(259, tifftest::SHORT, {scheme});
    if (scheme == COMPRESSION_CCITTFAX3) f.Set(292, tifftest::LONG, {0});
    if (!photometric) f.tags.erase(262);
    f.strips = {strip};
    return f.Build();
}

// An uncompressed 4 x 4 TIFF of the photometric and sample layout in one
// strip.
Bytes OneStrip(uint16_t photometric, uint16_t bits, uint16_t samples) {
    tifftest::File f = tifftest::Basic(4, 4, bits, samples, photometric);
    f.strips = {Bytes(size_t{4} * 4 * samples * bits / 8, 0x40)};
    return f.Build();
}

// A width x 2 PCX header of `bits` bits in `planes` planes and its rows.
Bytes Pcx(uint8_t bits, uint8_t planes, uint16_t width) {
    const uint16_t line = static_cast<uint16_t>((width * bits + 15) / 16 * 2);
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 0; // stored, not run-length encoded
    b[3] = bits;
    b[8] = static_cast<uint8_t>(width - 1);
    b[10] = 1; // two rows
    b[65] = planes;
    b[66] = static_cast<uint8_t>(line);
    b[68] = 1;
    b.insert(b.end(), size_t{line} * planes * 2, 0x1B);
    return b;
}

TEST_F(FaultNames, TheMessageNamesTheFileFault) {
    const Bytes g3 = FaxStrip(dir, 8, COMPRESSION_CCITTFAX3);
    const Bytes g4 = FaxStrip(dir, 16, COMPRESSION_CCITTFAX4);
    const Bytes g4Wide = FaxStrip(dir, 24, COMPRESSION_CCITTFAX4);
    ASSERT_FALSE(g3.empty());
    ASSERT_FALSE(g4.empty());
    const struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        ILResult full, header; // the answers of the full and the header-only load
        const char* error;     // the full load's one error, or null for none
        const char* warning;   // a warning both loads give, or null for none
    } cases[] = {
        {"lossless JPEG", "l.jpg", LosslessJpeg(), IL_UNSUPPORTED_FORMAT, IL_UNSUPPORTED_FORMAT,
         "Lossless JPEG files are not supported", nullptr},
        // Only decoding the tile meets its frame.
        {"TIFF tile of lossless JPEG", "l.tif", JpegTiledTiff(LosslessJpeg()),
         IL_UNSUPPORTED_FORMAT, IL_OK, "Lossless JPEG data are not supported", nullptr},
        {"TIFF of an unknown compression scheme", "u.tif", TiffOfScheme(50013),
         IL_UNSUPPORTED_FORMAT, IL_UNSUPPORTED_FORMAT, "Unsupported compression (50013)",
         nullptr},
        {"uncompressed TIFF", "n.tif", TiffOfScheme(1), IL_OK, IL_OK, nullptr, nullptr},
        {"JPEG profile in chunks numbered as they should be", "p.jpg",
         JpegWithNumberedProfile(h, dir, 1, 1, 1), IL_OK, IL_OK, nullptr, nullptr},
        {"JPEG profile in one chunk numbered 0 of 0", "z.jpg",
         JpegWithNumberedProfile(h, dir, 1, 0, 0), IL_OK, IL_OK, nullptr,
         "The embedded colour profile is not applied: its segments are numbered wrongly"},
        {"JPEG profile in three chunks each numbered 1 of 1", "o.jpg",
         JpegWithNumberedProfile(h, dir, 3, 1, 1), IL_OK, IL_OK, nullptr,
         "The embedded colour profile is not applied: its segments are numbered wrongly"},
        {"whole fax strip of 8-pixel rows", "g3.tif", FaxTiff(g3, 8, COMPRESSION_CCITTFAX3, true),
         IL_OK, IL_OK, nullptr, nullptr},
        // Every row's codes end in an end-of-line code after 8 pixels.
        {"fax strip whose rows end short", "s.tif", FaxTiff(g3, 16, COMPRESSION_CCITTFAX3, true),
         IL_PARTIAL, IL_OK,
         "The compressed data of strip 0 are damaged: a row ends after 8 of its 16 pixels",
         nullptr},
        // Every row's two-dimensional codes start with 12 black pixels.
        {"fax strip whose rows run past the width", "l.tif",
         FaxTiff(g4Wide, 8, COMPRESSION_CCITTFAX4, true), IL_PARTIAL, IL_OK,
         "The compressed data of strip 0 are damaged: a row's codes run past its width of 8 pixels",
         nullptr},
        {"separated image of one ink", "k.tif", OneStrip(PHOTOMETRIC_SEPARATED, 8, 1), IL_FAILED,
         IL_FAILED, "Separated images are read with 3 to 15 inks, not 1", nullptr},
        {"LogL samples stored uncompressed", "l.tif", OneStrip(PHOTOMETRIC_LOGL, 16, 1),
         IL_FAILED, IL_FAILED, "LogL pixels are read only in the SGI Log compression", nullptr},
        {"1-bit PCX", "m.pcx", Pcx(1, 1, 16), IL_OK, IL_OK, nullptr, nullptr},
        {"2-bit CGA PCX", "c.pcx", Pcx(2, 1, 16), IL_UNSUPPORTED_FORMAT, IL_UNSUPPORTED_FORMAT,
         "PCX files of 2 bits x 1 plane are not supported", nullptr},
        {"bilevel fax without Photometric", "w.tif", FaxTiff(g4, 16, COMPRESSION_CCITTFAX4, false),
         IL_OK, IL_OK, nullptr,
         "Missing photometric tag with 1 bilevel fax channel, min-is-white assumed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const fs::path path = dir / c.file;
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        for (const bool full : {true, false}) {
            SCOPED_TRACE(full ? "full load" : "header-only load");
            errors.clear();
            warnings.clear();
            OwnedImage image;
            ILInfo info;
            EXPECT_EQ(Load(path, full ? &image : nullptr, &info), full ? c.full : c.header);
            const char* error = full || c.header != IL_OK ? c.error : nullptr;
            EXPECT_EQ(Texts(errors), error ? std::vector<std::string>{error} : std::vector<std::string>{});
            EXPECT_EQ(Texts(warnings),
                      c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        }
    }
}

// A bilevel fax without its Photometric tag reads as the same strip with
// the tag saying min-is-white: the left half black.
TEST_F(FaultNames, FaxWithoutPhotometricIsMinIsWhite) {
    const Bytes g4 = FaxStrip(dir, 16, COMPRESSION_CCITTFAX4);
    ASSERT_FALSE(g4.empty());
    ASSERT_TRUE(WriteBytes(dir / "with.tif", FaxTiff(g4, 16, COMPRESSION_CCITTFAX4, true)));
    ASSERT_TRUE(WriteBytes(dir / "without.tif", FaxTiff(g4, 16, COMPRESSION_CCITTFAX4, false)));
    OwnedImage with, without;
    ASSERT_EQ(Load(dir / "with.tif", &with), IL_OK);
    ASSERT_EQ(Load(dir / "without.tif", &without), IL_OK);
    ASSERT_EQ(with.type, without.type);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    const size_t bytes = (size_t{with.width} * ILBitsPerSample(with.type) *
                              ILChannelCount(with.type) + 7) / 8;
    for (uint32_t y = 0; y < with.height; ++y)
        EXPECT_EQ(0, std::memcmp(Row(with, y), Row(without, y), bytes)) << "row " << y;
}

} // namespace
