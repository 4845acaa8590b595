// The DDS reader against ImageMagick: files it writes uncompressed and as
// DXT1, DXT3 and DXT5, and the corpus files, are read by it and by us and
// compared sample by sample; small files built byte by byte pin the mask
// rules and the block colour tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "imglib/memory_owner.h"
#include "pam_oracle.h"
#include "support/files.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

using Bytes = std::vector<uint8_t>;

// A DDS header for width x height with the pixel format's flags, FourCC or
// bit count and masks (red, green, blue, alpha), then the data.
Bytes MakeDds(uint32_t width, uint32_t height, uint32_t flags, const char* fourCC, uint32_t bits,
              std::vector<uint32_t> masks, const Bytes& data) {
    Bytes b(128, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> 8 * i);
    };
    std::memcpy(b.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007); // caps, height, width and pixel format given
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, flags);
    if (fourCC) std::memcpy(b.data() + 84, fourCC, 4);
    put(88, bits);
    for (size_t i = 0; i < masks.size(); ++i)
        put(92 + 4 * i, masks[i]);
    put(108, 0x1000); // a texture
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

class DdsTest : public CodecTest {
protected:
    void SetUp() override {
        CodecTest::SetUp();
        if (!HaveTool("convert") || !HaveTool("pamdepth"))
            GTEST_SKIP() << "ImageMagick or netpbm missing";
    }
    ILResult LoadBytes(const Bytes& bytes, ILImage* image, ILInfo* info = nullptr) {
        const fs::path p = dir / "t.dds";
        WriteBytes(p, bytes);
        return Load(p, image, info);
    }
};

TEST_F(DdsTest, DecodesAsImageMagickDoes) {
    const std::string png = (dir / "in.png").string();
    // Gradients with a varying alpha, 37 x 21 so that edge blocks are cut.
    ASSERT_EQ(
        Shell("convert -size 37x21 gradient:red-blue \\( -size 37x21 gradient:white-black \\) "
              "-alpha off -compose copy_opacity -composite '" +
              png + "' 2>/dev/null"),
        0);
    for (const char* compression : {"none", "dxt1", "dxt3", "dxt5"}) {
        const fs::path p = dir / "made.dds";
        ASSERT_EQ(Shell("convert '" + png + "' -define dds:compression=" + compression + " '" +
                        p.string() + "' 2>/dev/null"),
                  0);
        OwnedImage image;
        ASSERT_EQ(Load(p, &image), IL_OK) << compression << ": " << LastError();
        const Pam want = NetpbmPam("convert '" + p.string() + "' pam:-");
        ASSERT_GT(want.depth, 0u) << compression;
        // Decoders round the interpolated block colours differently: one
        // level of 8 bits apart.
        const int tolerance = std::string(compression) == "none" ? 0 : 257;
        EXPECT_TRUE(SamePam(OurPam(image, want.depth), want, tolerance)) << compression;
    }
}

// (dds_bgr8.dds is left out: ImageMagick reads 24-bit pixels as B, G, R
// whatever their masks say, which put red in the low byte there.)
TEST_F(DdsTest, CorpusFilesDecodeAsImageMagickDoes) {
    int seen = 0;
    for (const char* name :
         {"dds_r5g6b5.dds", "dds_bc2.dds", "dds_bc3.dds", "dds_rgb8.dds", "dds_rgba4.dds",
          "dds_rgba8.dds", "dds_npot_bc3.dds", "sample-DXT1.dds", "dds_l8.dds"}) {
        fs::path p = Corpus("oiio-images") / "dds" / name;
        if (!fs::exists(p)) continue;
        ++seen;
        OwnedImage image;
        ASSERT_EQ(Load(p, &image), IL_OK) << name << ": " << LastError();
        const Pam want = NetpbmPam("convert '" + p.string() + "' pam:-");
        ASSERT_GT(want.depth, 0u) << name;
        EXPECT_TRUE(SamePam(OurPam(image, want.depth), want, 257)) << name;
    }
    // Pillow's luminance file names its grey field 0xFF000000 in 8-bit
    // pixels: the whole byte, as its reference shows.
    const fs::path grey = Corpus("pillow-tests") / "dds" / "uncompressed_l.dds";
    if (fs::exists(grey)) {
        ++seen;
        OwnedImage image, reference;
        ASSERT_EQ(Load(grey, &image), IL_OK) << LastError();
        ASSERT_EQ(Load(grey.parent_path() / "uncompressed_l.png", &reference), IL_OK);
        EXPECT_TRUE(SamePam(OurPam(image, 3), OurPam(reference, 3)));
    }
    if (!seen) GTEST_SKIP() << "corpus missing";
}

TEST_F(DdsTest, MasksAndBlockTables) {
    OwnedImage image;
    ILInfo info;
    // 32-bit with alpha: straight B, G, R, A.
    ASSERT_EQ(LoadBytes(MakeDds(1, 1, 0x41, nullptr, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                {1, 2, 3, 4}),
                        &image, &info),
              IL_OK);
    EXPECT_EQ(image.type, IL_BGRA8);
    EXPECT_EQ(Bytes(image.data, image.data + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(info.alphaKind, IL_ALPHA_STRAIGHT);
    // Without an alpha mask: B, G, R and 3 channels.
    ASSERT_EQ(LoadBytes(MakeDds(1, 1, 0x40, nullptr, 32, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 4}),
                        &image, &info),
              IL_OK);
    EXPECT_EQ(image.type, IL_BGR8);
    EXPECT_EQ(info.channels, 3u);
    // 10-bit channels (and a 2-bit alpha) are scaled to 8 bits.
    ASSERT_EQ(LoadBytes(MakeDds(1, 1, 0x41, nullptr, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
                                {0x14, 0xC0, 0x83, 0xC0}),
                        &image),
              IL_OK);
    // Red 20, green 240, blue 8 of 1023; alpha 3 of 3.
    EXPECT_EQ(Bytes(image.data, image.data + 4), (Bytes{2, 60, 5, 255}));
    // 5-6-5 white is 255, 255, 255 uncompressed and in a DXT1 block (it
    // once read 248, 252, 248 there).
    ASSERT_EQ(
        LoadBytes(MakeDds(1, 1, 0x40, nullptr, 16, {0xF800, 0x7E0, 0x1F, 0}, {0xFF, 0xFF}), &image),
        IL_OK);
    EXPECT_EQ(Bytes(image.data, image.data + 3), (Bytes{255, 255, 255}));
    // Colour 0 below colour 1: three colours, index 2 the mean and 3
    // transparent black, so the image has alpha. Pixels: 0, 1, 2, 3.
    const Bytes block = {0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
    ASSERT_EQ(LoadBytes(MakeDds(4, 1, 0x4, "DXT1", 0, {}, block), &image, &info), IL_OK);
    EXPECT_EQ(image.type, IL_BGRA8);
    EXPECT_EQ(info.alphaKind, IL_ALPHA_STRAIGHT);
    EXPECT_EQ(Bytes(image.data, image.data + 16),
              (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 127, 127, 127, 255, 0, 0, 0, 0}));
    // The same colours without index 3: no texel is transparent, no alpha.
    const Bytes opaque = {0x00, 0x00, 0xFF, 0xFF, 0b10100100, 0, 0, 0};
    ASSERT_EQ(LoadBytes(MakeDds(4, 1, 0x4, "DXT1", 0, {}, opaque), &image, &info), IL_OK);
    EXPECT_EQ(image.type, IL_BGR8);
    EXPECT_EQ(info.alphaKind, IL_ALPHA_NONE);
    // 6 x 6: only its 36 pixels are stored; the second block row is short.
    EXPECT_EQ(LoadBytes(MakeDds(6, 6, 0x4, "DXT1", 0, {}, Bytes(16 + 8, 0)), &image), IL_PARTIAL);
    // DXT5 alpha: a0 255, a1 0 interpolates eight values; a0 0, a1 255 six
    // with 0 and 255 as indices 6 and 7.
    const Bytes dxt5 = {255, 0,   0b10001000, 0,          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0,   255, 0b10111110, 0b11111111, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(LoadBytes(MakeDds(8, 1, 0x4, "DXT5", 0, {}, dxt5), &image), IL_OK);
    const uint8_t* p = image.data;
    // Block 1: pixel 0 index 0 (255), pixel 1 index 1 (0), pixel 2 index 2 (219).
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[7], 0);
    EXPECT_EQ(p[11], 219);
    // Block 2: pixel 0 index 6 (0), pixel 1 index 7 (255).
    EXPECT_EQ(p[16 + 3], 0);
    EXPECT_EQ(p[20 + 3], 255);
    // Unsupported: another FourCC, neither flag; bad magic.
    EXPECT_EQ(LoadBytes(MakeDds(4, 4, 0x4, "DX10", 0, {}, Bytes(64)), &image),
              IL_UNSUPPORTED_FORMAT);
    EXPECT_EQ(LoadBytes(MakeDds(4, 4, 0, nullptr, 0, {}, Bytes(64)), &image),
              IL_UNSUPPORTED_FORMAT);
    Bytes bad = MakeDds(4, 4, 0x4, "DXT1", 0, {}, Bytes(8));
    bad[4] = 100;
    EXPECT_EQ(LoadBytes(bad, &image), IL_INVALID_HEADER);
    // 10^10 pixels cannot come from a few bytes.
    EXPECT_EQ(LoadBytes(MakeDds(100000, 100000, 0x4, "DXT1", 0, {}, Bytes(8)), &image),
              IL_INVALID_HEADER);
}

// Luminance layouts (the luminance flag with or without the RGB flag, with
// or without alpha, fields of 1 to 16 bits): grey, never a colour with the
// missing channels at full. Each pixel's field values are known, so the
// expected grey is the field scaled to 16 bits; ImageMagick, which reads the
// 8-bit layouts, must agree as well.
TEST_F(DdsTest, LuminanceLayoutsReadAsGrey) {
    struct Layout {
        const char* name;
        uint32_t bits, luminance, alpha;
    };
    static constexpr Layout kLayouts[] = {
        {"L8", 8, 0xFF, 0},
        {"L16", 16, 0xFFFF, 0},
        {"mono", 8, 0x1, 0},
        {"A4L4", 8, 0xF, 0xF0},
        {"A8L8", 16, 0xFF, 0xFF00},
        {"L8 in 32", 32, 0xFF, 0},
        {"A16L16", 32, 0xFFFF, 0xFFFF0000},
    };
    constexpr uint32_t kWidth = 7, kHeight = 3;
    for (const Layout& l : kLayouts) {
        for (const uint32_t rgbFlag : {0u, 0x40u}) {
            SCOPED_TRACE(std::string(l.name) + (rgbFlag ? " with the RGB flag" : ""));
            const uint32_t lumMax = l.luminance >> __builtin_ctz(l.luminance);
            const uint32_t alphaMax = l.alpha ? l.alpha >> __builtin_ctz(l.alpha) : 0;
            Bytes data;
            Pam want{kWidth, kHeight, l.alpha ? 2u : 1u, 65535, {}};
            for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
                const uint32_t v = (i * 2654435761u >> 7) % (lumMax + 1);
                const uint32_t a = alphaMax ? (i * 40503u >> 3) % (alphaMax + 1) : 0;
                const uint32_t pixel =
                    v << __builtin_ctz(l.luminance) | (l.alpha ? a << __builtin_ctz(l.alpha) : 0);
                for (uint32_t k = 0; k < l.bits / 8; ++k)
                    data.push_back(uint8_t(pixel >> 8 * k));
                want.samples.push_back(uint16_t((uint64_t{v} * 65535 + lumMax / 2) / lumMax));
                if (l.alpha)
                    want.samples.push_back(
                        uint16_t((uint64_t{a} * 65535 + alphaMax / 2) / alphaMax));
            }
            // Grey in the red mask; green and blue 0.
            const Bytes file = MakeDds(kWidth, kHeight, 0x20000 | rgbFlag | (l.alpha ? 1 : 0),
                                       nullptr, l.bits, {l.luminance, 0, 0, l.alpha}, data);
            OwnedImage image;
            ILInfo info;
            ASSERT_EQ(LoadBytes(file, &image, &info), IL_OK) << LastError();
            EXPECT_EQ(info.colorType, uint32_t{IL_CT_GRAY});
            EXPECT_EQ(info.channels, want.depth);
            EXPECT_EQ(info.alphaKind, l.alpha ? IL_ALPHA_STRAIGHT : IL_ALPHA_NONE);
            // 8-bit grey is exact to its 8 bits, 16-bit grey to its 16.
            const int tolerance = __builtin_popcount(l.luminance) > 8 ? 0 : 128;
            EXPECT_TRUE(SamePam(OurPam(image, want.depth), want, tolerance));
            if (l.bits == 8 && l.luminance == 0xFF) {
                const fs::path p = dir / "t.dds";
                EXPECT_TRUE(
                    SamePam(OurPam(image, 1), NetpbmPam("convert '" + p.string() + "' pam:-")));
            }
        }
    }
    // Colour surfaces: a mask of 0 is a channel the file lacks, not one at
    // full; 24-bit pixels have no byte for a fourth mask.
    OwnedImage image;
    ASSERT_EQ(LoadBytes(MakeDds(1, 1, 0x40, nullptr, 16, {0xFF, 0xFF00, 0, 0}, {10, 20}), &image),
              IL_OK);
    EXPECT_EQ(Bytes(image.data, image.data + 3), (Bytes{0, 20, 10}));
    ILInfo info;
    ASSERT_EQ(
        LoadBytes(MakeDds(1, 1, 0x41, nullptr, 24, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3}),
                  &image, &info),
        IL_OK);
    EXPECT_EQ(image.type, IL_BGR8);
    EXPECT_EQ(info.channels, 3u);
}

// DXT1 blocks whose first colour is not above the second, equal ones
// included, hold three colours and transparent black. Blocks of every kind
// (first colour above, equal, below; every index), decoded by ImageMagick
// and by us.
TEST_F(DdsTest, Dxt1ThreeColourBlocksAreTransparentWhereImageMagickSaysSo) {
    Bytes blocks;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    constexpr uint32_t kBlocksX = 6, kBlocksY = 4;
    for (uint32_t i = 0; i < kBlocksX * kBlocksY; ++i) {
        const uint32_t a = next() & 0xFFFF, b = (a + 1 + next() % 0xFFFF) & 0xFFFF;
        // Above, equal, below.
        const uint32_t c0 = i % 3 == 0 ? std::max(a, b) : i % 3 == 1 ? a : std::min(a, b);
        const uint32_t c1 = i % 3 == 0 ? std::min(a, b) : i % 3 == 1 ? a : std::max(a, b);
        const uint32_t indices = next() ^ next() << 16;
        for (const uint32_t v : {c0, c0 >> 8, c1, c1 >> 8})
            blocks.push_back(uint8_t(v));
        for (int k = 0; k < 4; ++k)
            blocks.push_back(uint8_t(indices >> 8 * k));
    }
    // A block of white, all transparent: what writers store for clear areas.
    std::fill(blocks.begin(), blocks.begin() + 8, 0xFF);
    OwnedImage image;
    ILInfo info;
    ASSERT_EQ(LoadBytes(MakeDds(4 * kBlocksX - 1, 4 * kBlocksY - 2, 0x4, "DXT1", 0, {}, blocks),
                        &image, &info),
              IL_OK);
    EXPECT_EQ(info.alphaKind, IL_ALPHA_STRAIGHT);
    EXPECT_EQ(image.data[3], 0) << "the white transparent block";
    const Pam want = NetpbmPam("convert '" + (dir / "t.dds").string() + "' pam:-");
    ASSERT_EQ(want.depth, 4u);
    // Interpolated colours are rounded one level apart; alpha is exact.
    const Pam have = OurPam(image, 4);
    EXPECT_TRUE(SamePam(have, want, 257));
    for (size_t i = 3; i < have.samples.size(); i += 4)
        ASSERT_EQ(have.samples[i], want.samples[i]) << "alpha of pixel " << i / 4;
}

// A header-only load answers what the full load answers: 1 for a whole
// file, 2 with "Unexpected end of data" for a cut one or a bare header.
TEST_F(DdsTest, HeaderOnlyLoadsAgreeWithFullLoads) {
    const Bytes whole = MakeDds(8, 8, 4, "DXT5", 0, {}, Bytes(4 * 16, 0x11));
    for (size_t keep : {whole.size(), whole.size() - 20, size_t{128}}) {
        SCOPED_TRACE(keep);
        const Bytes bytes(whole.begin(), whole.begin() + keep);
        ILImageOwner image;
        ILInfo info;
        errors.clear();
        const ILResult full = LoadBytes(bytes, &image.image);
        const std::vector<std::string> fullErrors = errors;
        errors.clear();
        EXPECT_EQ(LoadBytes(bytes, nullptr, &info), full);
        EXPECT_EQ(errors, fullErrors);
        EXPECT_EQ(full, keep == whole.size() ? IL_OK : IL_PARTIAL);
    }
}

} // namespace
