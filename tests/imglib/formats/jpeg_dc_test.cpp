// The library's own JPEG decoding at 1/8 against libjpeg's at the same
// settings: djpeg with -scale 1/8, the fast IDCT and no smoothing gives the
// samples a thumbnail must have, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imglib/format.h"
#include "imglib/formats/jpeg_fixture.h"
#include "imglib/image.h"
#include "imglib/metadata/info.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class JpegDc : public JpegTest {};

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

// Headers libjpeg refuses only as the scan starts (a quantisation table
// number past the four, an MCU of twelve blocks) are refused at 1/8 as in
// a full load, not decoded by the library's own 1/8 path.
TEST_F(JpegDc, EighthScaleRefusesWhatLibjpegRefuses) {
    REQUIRE_TOOLS("cjpeg");
    const Bytes plain = ReadBytes(Cjpeg("t.jpg", 64, 64, "-sample 1x1 -baseline"));
    const size_t sof = FindMarker(plain, 0xC0);
    ASSERT_GT(sof, 0u);
    const size_t components = sof + 10; // after length, precision, height, width, count
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"quantisation table 79", components + 2, {0x4F}},
        {"twelve blocks an MCU", components + 1, {0x22, 0, 0, 0x22, 0, 0, 0x22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = plain;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            if (i % 3 == 0) bytes[c.at + i] = c.bytes[i];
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
