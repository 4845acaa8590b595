// The library's own JPEG decoding at 1/8 against libjpeg's at the same
// settings: djpeg with -scale 1/8, the fast IDCT and no smoothing gives the
// samples a thumbnail must have, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imglib/format.h"
#include "imglib/formats/jpeg.h"
#include "imglib/formats/jpeg_fixture.h"
#include "imglib/image.h"
#include "imglib/metadata/info.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class JpegDc : public JpegTest {
protected:
    // The library's own 1/8 decoding of a file, set up as the loader sets it
    // up for a thumbnail: true with the pixels when it decoded the file, false
    // when the file does not fit it or it gave up (the loader then hands the
    // file to libjpeg).
    bool OwnEighth(const fs::path& p, Pixels* out) {
        FILE* file = std::fopen(p.c_str(), "rb");
        if (!file) return false;
        ILJpegErrors errs;
        jpeg_decompress_struct c{};
        c.err = ILJpegInitErrors(&errs, h);
        bool created = false;
        int64_t dataStart = -1;
        const bool read = ILJpegGuard(&errs, [&] {
            jpeg_create_decompress(&c);
            created = true;
            ILJpegFileSource(&c, file);
            jpeg_read_header(&c, TRUE);
            if (c.jpeg_color_space != JCS_GRAYSCALE) c.out_color_space = JCS_EXT_BGR;
            c.scale_num = 1;
            c.scale_denom = 8;
            c.dct_method = JDCT_IFAST;
            c.do_fancy_upsampling = FALSE;
            c.do_block_smoothing = FALSE;
            jpeg_calc_output_dimensions(&c);
            dataStart = ILJpegSourcePosition(c);
        });
        bool own = read && ILJpegDcFits(c);
        if (own) {
            out->width = c.output_width;
            out->height = c.output_height;
            out->channels = static_cast<uint32_t>(c.out_color_components);
            out->data.assign(size_t{out->width} * out->height * out->channels, 0);
            own = ILJpegDecodeDc(
                c, file, static_cast<uint64_t>(dataStart), [&](uint32_t y, const uint8_t* row) {
                    uint8_t* to = &out->data[size_t{y} * out->width * out->channels];
                    for (uint32_t x = 0; x < out->width; ++x)
                        for (uint32_t k = 0; k < out->channels; ++k)
                            to[x * out->channels + k] =
                                row[x * out->channels + out->channels - 1 - k];
                });
        }
        if (created) jpeg_destroy_decompress(&c);
        std::fclose(file);
        return own;
    }
};

// At 1/8 the library takes the blocks' samples itself for plain files: they
// must be libjpeg's at that scale for every sampling (one sample a block, or
// 2 x 2 for chroma libjpeg would otherwise up-sample), edge, restart
// interval, table and colour space. Damaged files fall back to libjpeg and
// end as djpeg's.
TEST_F(JpegDc, EighthScaleThumbnailsAreLibjpegs) {
    REQUIRE_TOOLS("cjpeg", "djpeg");
    const char* options[] = {
        "",                        // 4:2:0
        "-sample 1x1",             // 4:4:4
        "-sample 2x1",             // 4:2:2
        "-sample 1x2",             // 4:4:0
        "-sample 4x1",             // 4:1:1
        "-sample 4x2",             // 4:1:0
        "-sample 2x2,2x1,1x2",     // chroma sampled unlike each other
        "-grayscale",              //
        "-grayscale -restart 1B",  // a marker after every block
        "-rgb -sample 2x2",        // RGB stored, one component halved
        "-restart 1 -quality 100", // a marker every row, large coefficients
        "-optimize -quality 20",   // the file's own tables, few codes
        "-restart 3B -sample 4x2", // intervals across rows of MCUs
    };
    struct Size {
        uint32_t width, height;
    } sizes[] = {{256, 192}, {203, 157}, {9, 700}};
    for (const char* option : options)
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(option) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            const fs::path jpeg = Cjpeg("t.jpg", size.width, size.height, option);
            ILSetThumbnailSize(h, 1);
            ASSERT_EQ(Load(jpeg, &image, nullptr), IL_OK);
            Pixels reference;
            ASSERT_TRUE(Djpeg(jpeg, "-scale 1/8 -dct fast -nosmooth", &reference));
            EXPECT_TRUE(SamePixels(FromImage(image), reference));
        }

    const Bytes whole = ReadBytes(Cjpeg("whole.jpg", 320, 240, "-restart 2"));
    const size_t scan = MarkerOffsets(whole, 0xDA).at(0);
    const Bytes rst1{0xFF, 0xD1};
    const size_t restart =
        static_cast<size_t>(std::search(whole.begin() + static_cast<ptrdiff_t>(scan), whole.end(),
                                        rst1.begin(), rst1.end()) -
                            whole.begin());
    ASSERT_LT(restart, whole.size());
    struct Damage {
        const char* name;
        Bytes bytes;
        ILResult result;
    } damages[] = {
        {"cut in the scan", Bytes(whole.begin(), whole.begin() + (scan + whole.size()) / 2),
         IL_PARTIAL},
        {"restart marker out of order", whole, IL_PARTIAL},
        {"bytes after the scan", whole, IL_OK},
    };
    damages[1].bytes[restart + 1] = 0xD3;
    damages[2].bytes.insert(damages[2].bytes.end() - 2, {0x12, 0x34});
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const fs::path p = Path("damaged.jpg");
        WriteBytes(p, d.bytes);
        ILSetThumbnailSize(h, 8);
        EXPECT_EQ(Load(p, &image, nullptr), d.result);
        Pixels reference;
        ASSERT_TRUE(Djpeg(p, "-scale 1/8 -dct fast -nosmooth", &reference));
        EXPECT_TRUE(SamePixels(FromImage(image), reference));
    }
}

// The restart interval a file's header sets for a sequential Huffman scan
// (baseline or extended) of grey or colour in three components, or 0.
uint32_t SequentialRestartInterval(const Bytes& jpeg) {
    const size_t sof = std::max(FindMarker(jpeg, 0xC0), FindMarker(jpeg, 0xC1));
    const size_t dri = FindMarker(jpeg, 0xDD);
    if (!sof || sof + 10 > jpeg.size() || (jpeg[sof + 9] != 1 && jpeg[sof + 9] != 3) || !dri ||
        dri + 6 > jpeg.size())
        return 0;
    return uint32_t{jpeg[dri + 4]} << 8 | jpeg[dri + 5];
}

// A 4:2:0 file of width x height (multiples of 16) written from its
// coefficients with libjpeg's transcoding interface, which takes tables
// and values no encoder would make: the luma and chroma quantisers, and
// each coefficient (natural order) from value(component, index).
bool WriteCoefficients(const fs::path& p, uint32_t width, uint32_t height,
                       const unsigned (&quant)[2][64],
                       const std::function<int(int component, int index)>& value) {
    FILE* file = std::fopen(p.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_add_quant_table(&c, 0, quant[0], 100, FALSE);
    jpeg_add_quant_table(&c, 1, quant[1], 100, FALSE);
    const auto common = reinterpret_cast<j_common_ptr>(&c);
    jvirt_barray_ptr arrays[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t scale = i == 0 ? 8 : 16;
        arrays[i] = c.mem->request_virt_barray(common, JPOOL_IMAGE, TRUE, width / scale,
                                               height / scale, i == 0 ? 2 : 1);
    }
    jpeg_write_coefficients(&c, arrays);
    for (int i = 0; i < 3; ++i) {
        const uint32_t scale = i == 0 ? 8 : 16;
        for (uint32_t y = 0; y < height / scale; ++y) {
            JBLOCKARRAY row = c.mem->access_virt_barray(common, arrays[i], y, 1, TRUE);
            for (uint32_t x = 0; x < width / scale; ++x)
                for (int k = 0; k < 64; ++k)
                    row[0][x][k] = static_cast<JCOEF>(value(i, k));
        }
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(file) == 0;
}

// Files with restart intervals, made by cjpeg and by the cameras and editors
// of the corpus, are decoded by the library's own path (it stops at each
// marker and goes on after it), with libjpeg's samples. Files djpeg warns
// about are left to the damaged-file tests.
TEST_F(JpegDc, RestartIntervalsTakeTheOwnPath) {
    REQUIRE_TOOLS("cjpeg", "djpeg");
    std::vector<fs::path> files;
    const char* options[] = {"-restart 1",
                             "-restart 1B -sample 1x1",
                             "-restart 5B -sample 2x1",
                             "-restart 3B -sample 4x2",
                             "-restart 2 -grayscale -quality 100",
                             "-restart 7B -optimize -quality 30",
                             "-restart 4B -quality 100"};
    for (const char* option : options)
        files.push_back(Cjpeg("r" + std::to_string(files.size()) + ".jpg", 203, 157, option));
    if (fs::is_directory(CorpusDir()))
        for (const auto& e : fs::recursive_directory_iterator(CorpusDir())) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".jpg" || ext == ".jpeg") &&
                SequentialRestartInterval(ReadBytes(e.path())) &&
                Shell("djpeg -scale 1/8 '" + e.path().string() + "' >/dev/null 2>&1") == 0)
                files.push_back(e.path());
        }
    EXPECT_GE(files.size(), std::size(options) + 8);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        Pixels own, reference;
        EXPECT_TRUE(OwnEighth(file, &own));
        ASSERT_TRUE(Djpeg(file, "-scale 1/8 -dct fast -nosmooth", &reference));
        EXPECT_TRUE(SamePixels(own, reference));
    }
}

// An end-of-image marker written over two bytes near the end of the scan,
// one line per file that once gave a whole, wrong thumbnail: the bytes after
// the marker were taken as data, the zeros supplied at it landed amid the
// bits and reading into them went unseen. libjpeg warns that the data
// segment ended early, so the thumbnail answers as a full load does, with
// libjpeg's samples.
TEST_F(JpegDc, MarkerInTheScanAnswersAsAFullLoad) {
    REQUIRE_TOOLS("cjpeg", "djpeg");
    struct Case {
        const char* options;
        size_t fromEnd; // where FF D9 is written, counted back from the file's end
    } cases[] = {
        {"", 5},
        {"-sample 1x1", 7},
        {"-sample 1x1", 5},
        {"-quality 95", 24},
        {"-quality 95", 23},
        {"-quality 95", 11},
        {"-quality 95", 5},
        {"-optimize", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " at " + std::to_string(c.fromEnd) + " from the end");
        Bytes bytes = ReadBytes(Cjpeg("whole.jpg", 160, 120, c.options));
        bytes[bytes.size() - c.fromEnd] = 0xFF;
        bytes[bytes.size() - c.fromEnd + 1] = 0xD9;
        const fs::path p = Path("damaged.jpg");
        WriteBytes(p, bytes);
        ILSetThumbnailSize(h, 0);
        const ILResult full = Load(p, &image, nullptr);
        EXPECT_EQ(full, IL_PARTIAL);
        ILSetThumbnailSize(h, 1);
        EXPECT_EQ(Load(p, &image, nullptr), full);
        Pixels reference;
        ASSERT_TRUE(Djpeg(p, "-scale 1/8 -dct fast -nosmooth", &reference));
        EXPECT_TRUE(SamePixels(FromImage(image), reference));
    }
}

// Chroma that libjpeg halves takes its 2 x 2 transform, which libjpeg runs
// in vector code with 16-bit coefficients and values between the passes
// and saturated output. Files with quantisers and coefficients no encoder
// writes (random, fixed seed) reach those limits; they must give libjpeg's
// samples all the same, and files within the limits keep the library's own
// path, small coefficients and large ones alike.
TEST_F(JpegDc, ChromaBeyondSixteenBitsIsLibjpegs) {
    REQUIRE_TOOLS("djpeg");
    std::mt19937 random(3);
    const auto draw = [&](int range) {
        return static_cast<int>(random() % (2 * static_cast<unsigned>(range) + 1)) - range;
    };
    // The DC from [-dc, dc], a third of the AC from [-ac, ac], the rest 0.
    const auto drawn = [&](int dc, int ac) {
        return [&, dc, ac](int index) {
            return index == 0 ? draw(dc) : random() % 3 ? 0 : draw(ac);
        };
    };
    struct Case {
        const char* name;
        unsigned chromaDc, chromaAc;          // quantisers
        std::function<int(int index)> chroma; // coefficients, natural order
        bool own;                             // decoded by the library's own path
    } cases[] = {
        {"within the limits", 255, 255, drawn(2, 2), true},
        // 800 + 1600 + 1700 dequantised: an output of 474 at most.
        {"large within the limits", 100, 100,
         [](int index) { return index == 0   ? 8
                                : index == 1 ? 16
                                : index == 8 ? 17
                                             : 0; }, true},
        {"chroma DC quantiser 255", 255, 16, drawn(1023, 8), false},
        {"AC beyond 16 bits", 16, 255, drawn(8, 1023), false},
        {"outputs past the range table's clamp", 255, 255, drawn(8, 8), false},
        {"16-bit quantisers", 32767, 32767, drawn(64, 64), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned quant[2][64];
        std::fill_n(quant[0], 64, 16u);
        std::fill_n(quant[1], 64, c.chromaAc);
        quant[1][0] = c.chromaDc;
        const fs::path p = Path("coefficients.jpg");
        ASSERT_TRUE(WriteCoefficients(p, 128, 96, quant, [&](int component, int index) {
            return component == 0 ? draw(index ? 4 : 40) : c.chroma(index);
        }));
        Pixels own, reference;
        EXPECT_EQ(OwnEighth(p, &own), c.own);
        ASSERT_TRUE(Djpeg(p, "-scale 1/8 -dct fast -nosmooth", &reference));
        ILSetThumbnailSize(h, 1);
        ASSERT_EQ(Load(p, &image, nullptr), IL_OK);
        EXPECT_TRUE(SamePixels(FromImage(image), reference));
    }
}

// Headers libjpeg refuses only as the scan starts (a quantisation table
// number past the four, an MCU of twelve blocks, a Huffman table with more
// codes of a length than the length holds) are refused at 1/8 as in a full
// load, not decoded by the library's own 1/8 path.
TEST_F(JpegDc, EighthScaleRefusesWhatLibjpegRefuses) {
    REQUIRE_TOOLS("cjpeg");
    const Bytes plain = ReadBytes(Cjpeg("t.jpg", 64, 64, "-sample 1x1 -baseline"));
    const size_t sof = FindMarker(plain, 0xC0), dht = FindMarker(plain, 0xC4);
    ASSERT_GT(sof, 0u);
    ASSERT_GT(dht, 0u);
    const size_t components = sof + 10; // after length, precision, height, width, count
    const size_t counts = dht + 5;      // codes of length 1, 2, ... after length and class
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> bytes; // offset, value
    } cases[] = {
        {"quantisation table 79", {{components + 2, 0x4F}}},
        {"twelve blocks an MCU",
         {{components + 1, 0x22}, {components + 4, 0x22}, {components + 7, 0x22}}},
        // Three codes of one bit, as many codes in all as before.
        {"Huffman codes past their length", {{counts, 3}, {counts + 1, 0}, {counts + 2, 3}}},
    };
    ASSERT_EQ(plain[dht + 4], 0); // the luma DC table: 0, 1, 5, 1, ... codes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = plain;
        for (const auto& [at, value] : c.bytes)
            bytes[at] = value;
        const fs::path p = Path("refused.jpg");
        WriteBytes(p, bytes);
        ILSetThumbnailSize(h, 0);
        const ILResult full = Load(p, &image, nullptr);
        EXPECT_LT(full, IL_OK);
        ILSetThumbnailSize(h, 1);
        EXPECT_EQ(Load(p, &image, nullptr), full);
    }
}

// The corpus's files (many encoders, odd tables and sizes) as thumbnails
// at 1/8: djpeg's pixels wherever djpeg decodes them.
TEST_F(JpegDc, CorpusThumbnailsAreDjpegs) {
    REQUIRE_CORPUS();
    REQUIRE_TOOLS("djpeg");
    ILSetThumbnailSize(h, 1);
    int compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(CorpusDir())) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (!e.is_regular_file() || (ext != ".jpg" && ext != ".jpeg")) continue;
        SCOPED_TRACE(e.path().string());
        ILImage decoded;
        ILInfo info;
        const ILResult r = Load(e.path(), &decoded, &info);
        Pixels reference;
        // Edge 1 takes 1/8 from 9 pixels on.
        if (r >= IL_OK && std::min(info.width, info.height) > 8 && info.colorType != IL_CT_CMYK &&
            info.colorType != IL_CT_YCCK &&
            Djpeg(e.path(), "-scale 1/8 -dct fast -nosmooth", &reference)) {
            EXPECT_TRUE(SamePixels(FromImage(decoded), reference));
            ++compared;
        }
        ILFreeImage(&decoded);
    }
    EXPECT_GT(compared, 100);
}

} // namespace
