// The OpenEXR codec against the library's own RGBA reading of the OpenEXR
// sample images, and on small files written here through the library.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <Imath/half.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTiledRgbaFile.h>
#include <OpenEXR/ImfVersion.h>

#include "codec_fixture.h"
#include "imglib/formats/exr.h"
#include "imglib/pixel_type.h"
#include "imglib/memory_owner.h"
#include "support/files.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class Exr : public CodecTest {
protected:
    // A file of the given pixels (row-major over the data window) written
    // with the library's RGBA interface.
    std::string Write(const std::string& name, Imf::Header header, Imf::RgbaChannels channels,
                      const std::vector<Imf::Rgba>& pixels) {
        const std::string path = PathOf(name);
        const Imath::Box2i w = header.dataWindow();
        const int width = w.max.x - w.min.x + 1;
        Imf::RgbaOutputFile out(path.c_str(), header, channels);
        out.setFrameBuffer(ILExrFrameBase(pixels.data(), w.min.x, w.min.y, width), 1, width);
        out.writePixels(w.max.y - w.min.y + 1);
        return path;
    }
};

fs::path Samples() {
    return Corpus("openexr-images") / "exr";
}

half Sample(const ILImage& image, uint32_t x, uint32_t y, uint32_t i) {
    return reinterpret_cast<const half*>(Row(image, y))[x * image.channels + i];
}

// Every sample image loads with the values the RGBA interface reads (files
// with a chromaticities attribute are converted and checked on their own
// below); the damaged ones are refused with the library's text.
TEST_F(Exr, SampleImagesLoadLikeTheLibrarysRgbaReading) {
    if (!fs::is_directory(Samples())) GTEST_SKIP() << "no OpenEXR samples at " << Samples();
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Samples())) {
        if (entry.path().extension() != ".exr") continue;
        SCOPED_TRACE(entry.path().string());
        Imf::RgbaInputFile reference(entry.path().c_str());
        if (Imf::hasChromaticities(reference.header())) continue;
        const Imath::Box2i w = reference.dataWindow();
        const int width = w.max.x - w.min.x + 1, height = w.max.y - w.min.y + 1;
        std::vector<Imf::Rgba> pixels(size_t(width) * height);
        reference.setFrameBuffer(pixels.data() - w.min.x - int64_t{w.min.y} * width, 1, width);
        reference.readPixels(w.min.y, w.max.y);

        ILImageOwner image;
        ILInfo info;
        ASSERT_EQ(Load(entry.path(), &image.image, &info), IL_OK) << LastError();
        ASSERT_EQ(image.image.width, uint32_t(width));
        ASSERT_EQ(image.image.height, uint32_t(height));
        const Imf::RgbaChannels mask = reference.channels();
        const bool grey = (mask & ~Imf::WRITE_A) == Imf::WRITE_Y;
        const bool alpha = mask & Imf::WRITE_A;
        EXPECT_EQ(image.image.type,
                  (grey ? IL_GREY_HALF : IL_BGR_HALF) | (alpha ? IL_EXTRA_PREMULTIPLIED : 0u));
        EXPECT_EQ(info.formatId, Imf::isTiled(reference.version()) ? 0x111u : 0x110u);
        int failures = 0;
        for (int y = 0; y < height && failures < 3; ++y)
            for (int x = 0; x < width && failures < 3; ++x) {
                const Imf::Rgba& p = pixels[size_t(y) * width + x];
                std::vector<half> want;
                if (grey)
                    want = {p.g};
                else
                    want = {p.b, p.g, p.r};
                if (alpha) want.push_back(half(std::clamp(float(p.a), 0.0f, 1.0f)));
                for (uint32_t i = 0; i < want.size(); ++i) {
                    const half have = Sample(image.image, x, y, i);
                    if (have.bits() != want[i].bits() && !(have.isNan() && want[i].isNan())) {
                        ADD_FAILURE() << x << "," << y << " sample " << i << ": " << have
                                      << " != " << want[i];
                        ++failures;
                    }
                }
            }
        ++files;
    }
    EXPECT_GE(files, 20);

    for (const auto& entry : fs::directory_iterator(Samples() / "Damaged")) {
        SCOPED_TRACE(entry.path().string());
        fs::path copy = PathOf(entry.path().filename().string() + ".exr");
        fs::copy_file(entry.path(), copy);
        errors.clear();
        ILImageOwner image;
        EXPECT_LE(Load(copy, &image.image), IL_FAILED);
        EXPECT_FALSE(errors.empty());
    }
}

// Alpha is clamped to 0..1 on the half's bits: every one of the 65536 codes
// lands where a clamp in float puts it (NaN stays NaN).
TEST_F(Exr, EveryAlphaCodeIsClampedAsInFloat) {
    std::vector<Imf::Rgba> pixels(65536);
    for (uint32_t code = 0; code < 65536; ++code) {
        half a;
        a.setBits(static_cast<uint16_t>(code));
        pixels[code] = Imf::Rgba(0.25f, 0.5f, 0.75f, a);
    }
    const std::string path = Write("alpha.exr", Imf::Header(256, 256), Imf::WRITE_RGBA, pixels);
    ILImageOwner image;
    ASSERT_EQ(Load(path, &image.image), IL_OK) << LastError();
    int failures = 0;
    for (uint32_t code = 0; code < 65536 && failures < 5; ++code) {
        const half want = half(std::clamp(float(pixels[code].a), 0.0f, 1.0f));
        const half have = Sample(image.image, code % 256, code / 256, 3);
        if (have.bits() != want.bits() && !(have.isNan() && want.isNan())) {
            ADD_FAILURE() << "code " << std::hex << code << ": " << have << " != " << want;
            ++failures;
        }
    }
}

// Colours on other primaries arrive on scRGB's (Rec. 709): a pure red of a
// wide-gamut file becomes the colour that Rec. 709 needs for the same XYZ.
TEST_F(Exr, ChromaticitiesConvertToTheLibrarysPrimaries) {
    Imf::Chromaticities wide(Imath::V2f(0.708f, 0.292f), Imath::V2f(0.170f, 0.797f),
                             Imath::V2f(0.131f, 0.046f), Imath::V2f(0.3127f, 0.3290f));
    Imf::Header header(3, 1);
    Imf::addChromaticities(header, wide);
    const std::vector<Imf::Rgba> pixels = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.2f, 0.4f, 0.6f, 1}};
    const std::string path = Write("wide.exr", header, Imf::WRITE_RGB, pixels);
    ILImageOwner image;
    ASSERT_EQ(Load(path, &image.image), IL_OK) << LastError();

    const Imath::M44f toRec709 = Imf::RGBtoXYZ(wide, 1) * Imf::XYZtoRGB(Imf::Chromaticities(), 1);
    for (uint32_t x = 0; x < 3; ++x) {
        const Imath::V3f want = Imath::V3f(pixels[x].r, pixels[x].g, pixels[x].b) * toRec709;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(float(Sample(image.image, x, 0, 2 - c)), want[c],
                        2e-3 + 2e-3 * std::fabs(want[c]))
                << "pixel " << x << " channel " << c;
    }
}

// Data window, alpha options, resolution and texts of one file each.
TEST_F(Exr, HeaderAndAlphaOptions) {
    const Imath::Box2i window({-10, -20}, {-9, -19});
    Imf::Header header(window, window);
    header.pixelAspectRatio() = 2;
    header.insert("xDensity", Imf::FloatAttribute(72));
    header.insert("title", Imf::StringAttribute("Two by two"));
    header.insert("owner", Imf::StringAttribute("Ann"));
    const std::vector<Imf::Rgba> pixels = {
        {0.5f, 0.25f, 0.125f, 1.5f}, {1, 1, 1, -0.5f}, {0, 0, 0, 0.5f}, {2, 3, 4, 1}};
    const std::string path = Write("window.exr", header, Imf::WRITE_RGBA, pixels);

    ILImageOwner image;
    ILInfo info;
    ASSERT_EQ(Load(path, &image.image, &info), IL_OK) << LastError();
    EXPECT_EQ(image.image.type, IL_BGRPA_HALF);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.ppiX, 72u);
    EXPECT_EQ(info.ppiY, 144u);
    EXPECT_EQ(info.alphaKind, IL_ALPHA_PREMULTIPLIED);
    EXPECT_STREQ(ILFindText(&info.texts, IL_TEXT_TITLE), "Two by two");
    EXPECT_STREQ(ILFindText(&info.texts, IL_TEXT_COPYRIGHT), "Ann");
    // The first row is y = -20; alpha is clamped to 0..1.
    EXPECT_EQ(float(Sample(image.image, 0, 0, 2)), 0.5f);
    EXPECT_EQ(float(Sample(image.image, 0, 0, 3)), 1.0f);
    EXPECT_EQ(float(Sample(image.image, 1, 0, 3)), 0.0f);
    EXPECT_EQ(float(Sample(image.image, 1, 1, 0)), 4.0f);

    const uint8_t straight = 0;
    ILSetEXRImportOptions(h, &straight);
    ASSERT_EQ(Load(path, &image.image), IL_OK);
    EXPECT_EQ(image.image.type, IL_BGRA_HALF);
    EXPECT_EQ(float(Sample(image.image, 1, 1, 0)), 4.0f);

    // Without alpha in the target it is dropped, not composited.
    ILSetAlphaMode(h, 0);
    ASSERT_EQ(Load(path, &image.image), IL_OK);
    EXPECT_EQ(image.image.type, IL_BGR_HALF);
    EXPECT_EQ(float(Sample(image.image, 0, 1, 2)), 0.0f);
    EXPECT_EQ(float(Sample(image.image, 1, 1, 2)), 2.0f);
}

// A data window whose rows lie near 2^30, of a wide image: the row lands
// where it belongs (the frame buffer's base then lies far outside the
// buffer, which pointer arithmetic may not reach).
TEST_F(Exr, DataWindowFarFromTheOrigin) {
    const int width = 65536, y = INT_MAX / 2 - 2;
    const Imath::Box2i window({1000, y}, {1000 + width - 1, y});
    std::vector<Imf::Rgba> pixels(width, Imf::Rgba(0.25f, 0.5f, 1, 1));
    pixels.back() = Imf::Rgba(2, 2, 2, 1);
    const std::string path = Write("far.exr", Imf::Header(window, window), Imf::WRITE_RGB, pixels);
    ILImageOwner image;
    ASSERT_EQ(Load(path, &image.image), IL_OK) << LastError();
    ASSERT_EQ(image.image.width, uint32_t(width));
    EXPECT_EQ(float(Sample(image.image, 0, 0, 0)), 1.0f);
    EXPECT_EQ(float(Sample(image.image, 0, 0, 2)), 0.25f);
    EXPECT_EQ(float(Sample(image.image, width - 1, 0, 0)), 2.0f);
}

// The rows read at once count against the image budget, and are no more
// than the image has: a wide image of one row reads one row at a time (a
// 355-byte file of 16,775,944 x 1 pixels asked for 4 GiB that way).
TEST_F(Exr, RowsReadAtOnceAreBudgeted) {
    const Imf::Rgba grey(0.5f, 0.5f, 0.5f, 1);
    const auto header = [](int width, int height) {
        Imf::Header h(width, height);
        h.compression() = Imf::NO_COMPRESSION;
        return h;
    };
    // 1024 x 1: the image 6 KiB, one row of the library's pixels 8 KiB, its
    // block buffer 6 KiB.
    const std::string wide = Write("wide.exr", header(1024, 1), Imf::WRITE_RGB,
                                   std::vector<Imf::Rgba>(1024, grey));
    // 64 x 32: the image 12 KiB, its 32 rows of the library's pixels 16 KiB.
    const std::string tall = Write("tall.exr", header(64, 32), Imf::WRITE_RGB,
                                   std::vector<Imf::Rgba>(64 * 32, grey));
    const uint64_t budget = 24000;
    ILSetImageMemoryBudget(h, &budget);
    ILImageOwner image;
    EXPECT_EQ(Load(wide, &image.image), IL_OK) << LastError();
    EXPECT_EQ(Load(tall, &image.image), IL_OUT_OF_MEMORY);
}

// Tiled and Y-only files.
TEST_F(Exr, TiledAndLuminanceFiles) {
    const std::string tiled = PathOf("tiled.exr");
    {
        Imf::TiledRgbaOutputFile out(tiled.c_str(), 40, 20, 16, 16, Imf::ONE_LEVEL, Imf::ROUND_DOWN,
                                     Imf::WRITE_Y);
        std::vector<Imf::Rgba> pixels(40 * 20, Imf::Rgba(0.5f, 0.5f, 0.5f, 1));
        out.setFrameBuffer(pixels.data(), 1, 40);
        out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
    }
    ILImageOwner image;
    ILInfo info;
    ASSERT_EQ(Load(tiled, &image.image, &info), IL_OK) << LastError();
    EXPECT_EQ(info.formatId, 0x111u);
    EXPECT_EQ(info.tilesX, 3u);
    EXPECT_EQ(info.tilesY, 2u);
    EXPECT_EQ(info.colorType, uint32_t{IL_CT_GRAY});
    EXPECT_EQ(image.image.type, IL_GREY_HALF);
    EXPECT_NEAR(float(Sample(image.image, 39, 19, 0)), 0.5f, 1e-3);
}

// What we write reads back exactly, in half and from float samples that
// half holds; every compression option gives a file, unknown ones none.
TEST_F(Exr, SaveRoundTripsExactly) {
    struct Case {
        ILPixelType type;
        uint32_t compression;
        uint32_t infoCompression;
    };
    const Case cases[] = {{IL_BGR_HALF, 0, IL_COMP_NONE},        {IL_BGRPA_HALF, 1, IL_COMP_RLE},
                          {IL_GREY_HALF, 2, IL_COMP_DEFLATE},    {IL_BGR_FLOAT, 3, IL_COMP_DEFLATE},
                          {IL_GREY_PA_HALF, 4, IL_COMP_WAVELET}, {IL_BGR_HALF, 7, IL_COMP_NONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.type << " option " << c.compression);
        ILSetEXROptions(h, &c.compression);
        ILImageOwner image;
        ASSERT_EQ(ILAllocImage(&image.image, 37, 5, c.type, nullptr), IL_OK);
        const bool isFloat = ILSampleKind(c.type) == IL_KIND_FLOAT;
        const uint32_t samples = image.image.channels;
        const bool alpha = c.type & IL_EXTRA_MASK;
        // The RGBA interface keeps luminance at 0 or above.
        const float low = ILPixelModel(c.type) == IL_MODEL_GRAY ? 0.0f : -0.3f;
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t i = 0; i < 37 * samples; ++i) {
                float v = float(half(0.01f * (i + 37 * y) + low));
                if (alpha && i % samples == samples - 1) v = float(half((i % 11) / 10.0f));
                if (isFloat)
                    reinterpret_cast<float*>(image.image.data + y * image.image.stride)[i] = v;
                else
                    reinterpret_cast<half*>(image.image.data + y * image.image.stride)[i] = v;
            }
        const std::string path = PathOf("saved.exr");
        ASSERT_EQ(Save(path, image.image), IL_OK) << LastError();
        ILImageOwner back;
        ILInfo info;
        ASSERT_EQ(Load(path, &back.image, &info), IL_OK) << LastError();
        EXPECT_EQ(info.compression, c.infoCompression);
        ASSERT_EQ(back.image.channels, samples);
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t i = 0; i < 37 * samples; ++i) {
                const float want =
                    isFloat ? reinterpret_cast<float*>(image.image.data + y * image.image.stride)[i]
                            : float(reinterpret_cast<half*>(image.image.data +
                                                            y * image.image.stride)[i]);
                ASSERT_EQ(float(Sample(back.image, i / samples, y, i % samples)), want)
                    << i << "," << y;
            }
    }
}

// An attribute whose size field reaches past the file is refused before the
// library reads it (a 53 KB file made it ask for 900 MB; found by fuzzing).
TEST_F(Exr, AttributeSizesBeyondTheFileAreRefused) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 8, 4, IL_BGR_HALF, nullptr), IL_OK);
    const std::string path = PathOf("whole.exr");
    ASSERT_EQ(Save(path, image.image), IL_OK) << LastError();
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The first attribute: its name and type after the 8-byte preamble.
    size_t at = 8;
    for (int text = 0; text < 2; ++text)
        while (bytes.at(at++) != 0) {}
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = k == 3 ? 0x30 : 0; // 805 MB
    const std::string damaged = PathOf("damaged.exr");
    ASSERT_TRUE(WriteBytes(damaged, bytes));
    ILImageOwner back;
    EXPECT_EQ(Load(damaged, &back.image), IL_INVALID_HEADER) << LastError();
    EXPECT_EQ(back.image.data, nullptr);

    // A box of 5 bytes: OpenEXR reads 16 whatever the field says, and the
    // rest of the header goes out of step (found by fuzzing: 1.8 GB asked).
    bytes = ReadBytes(path);
    const std::string box = std::string("displayWindow") + '\0' + "box2i" + '\0';
    const auto found = std::search(bytes.begin(), bytes.end(), box.begin(), box.end());
    ASSERT_NE(found, bytes.end());
    *(found + box.size()) = 5;
    ASSERT_TRUE(WriteBytes(damaged, bytes));
    EXPECT_EQ(Load(damaged, &back.image), IL_INVALID_HEADER) << LastError();
    // A channel list whose size field ends it before its empty name: read on
    // past it, the same.
    bytes = ReadBytes(path);
    const std::string list = std::string("channels") + '\0' + "chlist" + '\0';
    const auto channels = std::search(bytes.begin(), bytes.end(), list.begin(), list.end());
    ASSERT_NE(channels, bytes.end());
    *(channels + list.size()) -= 1;
    ASSERT_TRUE(WriteBytes(damaged, bytes));
    EXPECT_EQ(Load(damaged, &back.image), IL_INVALID_HEADER) << LastError();
}

// A header made by hand: magic, version 2, the attributes, the end byte.
std::vector<uint8_t> HandHeader(int32_t x0, int32_t width, int32_t height, const char* channels,
                                int compression) {
    std::vector<uint8_t> b = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
    const auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    const auto attribute = [&](const std::string& name, const std::string& type,
                               const std::vector<uint8_t>& value) {
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
        b.insert(b.end(), type.begin(), type.end());
        b.push_back(0);
        put32(b, static_cast<uint32_t>(value.size()));
        b.insert(b.end(), value.begin(), value.end());
    };
    std::vector<uint8_t> list;
    for (const char* c = channels; *c; ++c) {
        list.push_back(static_cast<uint8_t>(*c));
        list.push_back(0);
        for (const uint32_t field : {1u, 0u, 1u, 1u}) // half, flags, sampling 1 x 1
            put32(list, field);
    }
    list.push_back(0);
    attribute("channels", "chlist", list);
    if (compression >= 0) attribute("compression", "compression", {uint8_t(compression)});
    std::vector<uint8_t> box;
    for (const int32_t v : {x0, 0, x0 + width - 1, height - 1})
        put32(box, static_cast<uint32_t>(v));
    attribute("dataWindow", "box2i", box);
    attribute("displayWindow", "box2i", box);
    attribute("lineOrder", "lineOrder", {0});
    attribute("pixelAspectRatio", "float", {0, 0, 0x80, 0x3F});
    attribute("screenWindowCenter", "v2f", std::vector<uint8_t>(8, 0));
    attribute("screenWindowWidth", "float", {0, 0, 0x80, 0x3F});
    b.push_back(0);
    return b;
}

// Rows whose scan-line blocks the file does not hold (cut off, no offset,
// a data size of 0) are missing data: the rows before them load, the rest
// are black, "Unexpected end of data", 2. A table of empty offsets before
// whole blocks is rebuilt as the library does, and the file stays whole.
TEST_F(Exr, RowsWithoutDataLoadPartially) {
    const int width = 8, height = 40;
    std::vector<Imf::Rgba> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.emplace_back(half(float(y)), half(float(x)), half(1.0f), half(1.0f));
    const auto file = [&](const char* name, Imf::Compression compression) {
        Imf::Header header(width, height);
        header.compression() = compression;
        return ReadBytes(Write(name, header, Imf::WRITE_RGB, pixels));
    };
    const std::vector<uint8_t> plain = file("plain.exr", Imf::NO_COMPRESSION);
    const std::vector<uint8_t> zip = file("zip.exr", Imf::ZIP_COMPRESSION);
    // The chunk table follows the header: one offset per block.
    const auto tableAt = [](const std::vector<uint8_t>& b) {
        const std::string end = std::string("screenWindowWidth") + '\0' + "float" + '\0';
        const auto at = std::search(b.begin(), b.end(), end.begin(), end.end());
        return static_cast<size_t>(at - b.begin()) + end.size() + 4 + 4 + 1;
    };
    const auto offset = [&](const std::vector<uint8_t>& b, size_t block) {
        uint64_t o = 0;
        for (int i = 7; i >= 0; --i)
            o = o << 8 | b.at(tableAt(b) + 8 * block + i);
        return static_cast<size_t>(o);
    };
    const auto cut = [](std::vector<uint8_t> b, size_t size) {
        b.resize(size);
        return b;
    };
    std::vector<uint8_t> emptyTable = plain;
    std::fill_n(emptyTable.begin() + static_cast<ptrdiff_t>(tableAt(plain)), 8 * height, 0);
    std::vector<uint8_t> noOffset = plain;
    std::fill_n(noOffset.begin() + static_cast<ptrdiff_t>(tableAt(plain) + 8 * 25), 8, 0);
    std::vector<uint8_t> emptyBlock = plain;
    std::fill_n(emptyBlock.begin() + static_cast<ptrdiff_t>(offset(plain, 25) + 4), 4, 0);

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t rows; // whole rows; all of them: a whole load
    } cases[] = {
        {"uncompressed, cut in row 25", cut(plain, offset(plain, 25) + 20), 25},
        {"zip, cut in its third block", cut(zip, offset(zip, 2) + 12), 32},
        {"zip, cut in its first block", cut(zip, offset(zip, 0) + 12), 0},
        {"no offset for row 25, its block in place", noOffset, height},
        {"row 25 of 0 bytes", emptyBlock, 25},
        {"an empty table before whole blocks", emptyTable, height},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("damaged.exr");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        errors.clear();
        ILImageOwner image;
        const bool whole = c.rows == uint32_t(height);
        ASSERT_EQ(Load(path, &image.image), whole ? IL_OK : IL_PARTIAL) << LastError();
        EXPECT_EQ(errors, whole ? std::vector<std::string>{}
                                : std::vector<std::string>{"OpenEXR: Unexpected end of data"});
        for (uint32_t y = 0; y < uint32_t(height); ++y) {
            const float red = y < c.rows ? float(y) : 0.0f;
            ASSERT_EQ(float(Sample(image.image, 5, y, 2)), red) << "row " << y;
            ASSERT_EQ(float(Sample(image.image, 5, y, 1)), y < c.rows ? 5.0f : 0.0f);
        }
    }

    // 16,777,216 x 1 pixels claimed in 345 bytes, its offset 0 and no block
    // behind it: nothing is decoded.
    std::vector<uint8_t> claim = HandHeader(0, 1 << 24, 1, "BGR", 0);
    claim.resize(claim.size() + 32, 0);
    const std::string path = PathOf("claim.exr");
    ASSERT_TRUE(WriteBytes(path, claim));
    errors.clear();
    ILImageOwner image;
    ASSERT_EQ(Load(path, &image.image), IL_PARTIAL);
    EXPECT_EQ(errors, std::vector<std::string>{"OpenEXR: Unexpected end of data"});
    EXPECT_EQ(image.image.width, 1u << 24);
}

#if !defined(__SANITIZE_ADDRESS__)
// In a child: loads the file in an address space of 1 GB with a budget that
// admits anything; 0 when the answer is "Out of memory", -100.
int LoadUnderOneGigabyte(const std::string& path) {
    alarm(60);
    const rlim_t gigabyte = rlim_t{1} << 30;
    const rlimit limit{gigabyte, gigabyte};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    ILHandle* h = ILCreateHandle("test");
    const uint64_t all = uint64_t{1} << 40;
    ILSetImageMemoryBudget(h, &all);
    static std::string last;
    ILSetErrorProc(h, [](const char* module, const char* text) {
        last = std::string(module ? module : "") + ": " + text;
        return true;
    });
    ILImage image;
    const ILResult r = ILLoadImage(h, ILUtf8ToPath(path).c_str(), &image, nullptr);
    std::fprintf(stderr, "result %d: %s\n", r, last.c_str());
    return r == IL_OUT_OF_MEMORY && last.rfind("OpenEXR: Out of memory", 0) == 0 ? 0 : 3;
}
#endif

// The fuzzer's 454-byte file: 14,876,673 x 1 RGBA half pixels at x =
// 33,554,432 with the default compression (16-row blocks), for which the
// library would set aside gigabytes. What it allocates for the header
// counts against the budget first; under an address-space limit, with a
// budget that admits it, the library's failure is "Out of memory".
TEST_F(Exr, WhatTheLibraryAllocatesIsBudgeted) {
    std::vector<uint8_t> bytes = HandHeader(33554432, 14876673, 1, "ABGR", -1);
    bytes.resize(454, 0);
    const std::string path = PathOf("wide.exr");
    ASSERT_TRUE(WriteBytes(path, bytes));
    const uint64_t budget = uint64_t{256} << 20;
    ILSetImageMemoryBudget(h, &budget);
    ILImageOwner image;
    EXPECT_EQ(Load(path, &image.image), IL_OUT_OF_MEMORY);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(LastError().rfind("OpenEXR: Out of memory", 0), 0u) << LastError();
    ILInfo info;
    EXPECT_EQ(Load(path, nullptr, &info), IL_OUT_OF_MEMORY);

#if !defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves without the fixture's tear-down: it clears its own folder.
    EXPECT_EXIT(
        {
            const int code = LoadUnderOneGigabyte(path);
            std::filesystem::remove_all(dir);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// Texts, resolution and the creator go to attributes only with an info
// record.
TEST_F(Exr, SaveWritesAttributesFromTheInfoRecord) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 4, 4, IL_BGR_HALF, nullptr), IL_OK);
    const std::string bare = PathOf("bare.exr"), described = PathOf("described.exr");
    ASSERT_EQ(Save(bare, image.image), IL_OK);
    ILInfo info;
    info.ppiX = 300;
    ILInfoAddText(&info.texts, IL_TEXT_AUTHOR, 3, "Ann");
    ILInfoAddText(&info.texts, IL_TEXT_CREATION_TIME, 10, "2026:12:10");
    ASSERT_EQ(Save(described, image.image, &info), IL_OK);

    Imf::RgbaInputFile without(bare.c_str());
    EXPECT_EQ(without.header().find("software"), without.header().end());
    Imf::RgbaInputFile with(described.c_str());
    const Imf::Header& header = with.header();
    EXPECT_EQ(header.typedAttribute<Imf::StringAttribute>("software").value(), "Vx codec test");
    EXPECT_EQ(header.typedAttribute<Imf::StringAttribute>("author").value(), "Ann");
    EXPECT_EQ(header.typedAttribute<Imf::StringAttribute>("capDate").value(), "2026:12:10");
    EXPECT_EQ(header.typedAttribute<Imf::FloatAttribute>("xDensity").value(), 300.0f);
    EXPECT_EQ(header.find("title"), header.end());
}

} // namespace
