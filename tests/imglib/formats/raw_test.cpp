// The camera RAW loader on the corpus DNG and CRW, against LibRaw's own
// dcraw_emu run with the same settings, and on the metadata it reports.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libexif/exif-data.h>

#include "codec_fixture.h"
#include "imglib/formats/codecs.h"
#include "imglib/formats/raw.h"
#include "imglib/pixel_type.h"
#include "imglib/memory_owner.h"
#include "support/files.h"
#include "tiff_files.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class Raw : public CodecTest {
protected:
    void SetUp() override {
        CodecTest::SetUp();
        if (!fs::exists(Dng())) GTEST_SKIP() << "no raw samples at " << Dng();
    }

    static fs::path Dng() { return Corpus("raw-samples") / "raw" / "colorchart.dng"; }
    static fs::path Crw() {
        return Corpus("raw-samples") / "raw" / "exiv2-canon-powershot-s40.crw";
    }

    void SetSampleKind(uint32_t kind) {
        ILRAWImportOptions options;
        ILGetRAWImportOptions(h, &options);
        options.sampleKind = kind;
        ILSetRAWImportOptions(h, &options);
    }
};

std::string ExifValue(ExifData* exif, ExifIfd ifd, uint16_t tag) {
    ExifEntry* entry = exif ? exif_content_get_entry(exif->ifd[ifd], ExifTag(tag)) : nullptr;
    if (!entry) return "";
    if (entry->format == EXIF_FORMAT_RATIONAL) {
        const ExifRational r = exif_get_rational(entry->data, exif_data_get_byte_order(exif));
        return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
    }
    if (entry->format == EXIF_FORMAT_SRATIONAL) {
        const ExifSRational r = exif_get_srational(entry->data, exif_data_get_byte_order(exif));
        return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
    }
    char text[256];
    return exif_entry_get_value(entry, text, sizeof text);
}

// The picture agrees with dcraw_emu given our settings (camera and automatic
// white balance, PPG, sRGB, the sRGB curve) within one 8-bit step for
// almost every sample: the two curves round differently.
TEST_F(Raw, DngDecodesLikeDcrawEmu) {
    if (!HaveTool("dcraw_emu")) GTEST_SKIP() << "dcraw_emu (libraw-bin) is not installed";
    const fs::path copy = dir / "chart.dng";
    fs::copy_file(Dng(), copy);
    ASSERT_EQ(Shell("dcraw_emu -w -a -q 2 -o 1 -g 2.4 12.92 '" + copy.string() + "'"), 0);
    const std::vector<uint8_t> ppm = ReadBytes(copy.string() + ".ppm");

    SetSampleKind(IL_KIND_8);
    ILImageOwner image;
    ILInfo info;
    ASSERT_EQ(Load(Dng(), &image.image, &info), IL_OK) << LastError();
    ASSERT_EQ(image.image.type, IL_BGR8);
    EXPECT_EQ(info.width, image.image.width);
    EXPECT_EQ(info.height, image.image.height);
    const std::string header = "P6\n" + std::to_string(image.image.width) + " " +
                               std::to_string(image.image.height) + "\n255\n";
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
    const uint8_t* peer = ppm.data() + header.size();
    uint64_t off = 0, far = 0;
    for (uint32_t y = 0; y < image.image.height; ++y)
        for (uint32_t x = 0; x < image.image.width; ++x, peer += 3)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(Row(image.image, y)[3 * x + 2 - c] - int{peer[c]});
                off += d > 1;
                far += d > 3;
            }
    const uint64_t samples = uint64_t{image.image.width} * image.image.height * 3;
    EXPECT_LT(off, samples / 1000);
    EXPECT_EQ(far, 0u);
}

// The deep kinds follow the 16-bit curve: float x 0.85 W through the sRGB
// curve is the 16-bit sample; half likewise within its precision.
TEST_F(Raw, SampleKindsShareOneWhiteLevel) {
    ILImageOwner deep, linear;
    SetSampleKind(IL_KIND_16);
    ASSERT_EQ(Load(Dng(), &deep.image), IL_OK);
    SetSampleKind(IL_KIND_FLOAT);
    ASSERT_EQ(Load(Dng(), &linear.image), IL_OK);
    ASSERT_EQ(linear.image.type, IL_BGR_FLOAT);
    for (uint32_t y = 0; y < deep.image.height; y += 97)
        for (uint32_t i = 0; i < deep.image.width * 3; i += 31) {
            const double f = reinterpret_cast<const float*>(Row(linear.image, y))[i] * 0.85;
            const double c = f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 1 / 2.4) - 0.055;
            const double want = std::min(c * 65536, 65535.0);
            EXPECT_NEAR(reinterpret_cast<const uint16_t*>(Row(deep.image, y))[i], want, 2)
                << i << "," << y;
        }
}

// Thumbnails decode at half size without demosaicing.
TEST_F(Raw, ThumbnailsDecodeAtHalfSize) {
    ILSetThumbnailSize(h, 200);
    ILImageOwner image;
    ILInfo info;
    ASSERT_EQ(Load(Dng(), &image.image, &info), IL_OK) << LastError();
    EXPECT_EQ(image.image.width, (info.width + 1) / 2);
    EXPECT_EQ(image.image.height, (info.height + 1) / 2);
}

// Camera data as EXIF, in the formats of the rules for each value.
TEST_F(Raw, CameraDataBecomesExif) {
    ILInfo info;
    // Its raw data are not in the file: the load fails, the metadata stay.
    ASSERT_EQ(Load(Crw(), nullptr, &info), IL_FAILED);
    EXPECT_EQ(info.formatId, 0x200u);
    EXPECT_EQ(info.colorType, uint32_t{IL_CT_BAYER});
    EXPECT_EQ(info.channels, 3u);
    EXPECT_EQ(ExifValue(info.exif, EXIF_IFD_0, 271), "Canon");
    EXPECT_EQ(ExifValue(info.exif, EXIF_IFD_0, 272), "PowerShot S40");
    // 1/14.997 s: 100000 over 100000 / s rounded
    EXPECT_EQ(ExifValue(info.exif, EXIF_IFD_EXIF, 33434), "100000/1499334");
    EXPECT_EQ(ExifValue(info.exif, EXIF_IFD_EXIF, 37377), "391/100"); // log2(15)
    EXPECT_FALSE(ExifValue(info.exif, EXIF_IFD_EXIF, 33437).empty());
}

// The APEX shutter speed log2(1 / t) in hundredths, rounded to nearest on
// both sides of one second.
TEST(RawExif, ShutterSpeedValueRoundsToNearest) {
    const std::pair<double, const char*> cases[] = {
        {1 / 15.0, "391/100"}, {2.0, "-100/100"}, {1.5, "-58/100"}, {30.0, "-491/100"}};
    for (const auto& [seconds, want] : cases) {
        auto raw = std::make_unique<LibRaw>();
        raw->imgdata.other.shutter = static_cast<float>(seconds);
        ExifData* exif = exif_data_new();
        ILRawAddExif(exif, *raw);
        EXPECT_EQ(ExifValue(exif, EXIF_IFD_EXIF, 37377), want) << seconds;
        exif_data_unref(exif);
    }
}

// Raw data that cannot be decoded (the corpus CRW holds none) fails with
// one message and no image; the corpus DNG cut to 60 % of its length is
// partial, with one message and the picture above the cut; a file that is
// no raw file has an invalid header.
TEST_F(Raw, UndecodableDataFailsCleanly) {
    ILImageOwner image;
    EXPECT_EQ(Load(Crw(), &image.image), IL_FAILED);
    EXPECT_EQ(errors, std::vector<std::string>{"DC-RAW: Unexpected end of data"});
    EXPECT_EQ(image.image.data, nullptr);

    const std::vector<uint8_t> bytes = ReadBytes(Dng());
    const std::string truncated = PathOf("truncated.dng");
    ASSERT_TRUE(WriteBytes(truncated, {bytes.begin(), bytes.begin() + bytes.size() * 6 / 10}));
    errors.clear();
    ILImageOwner whole, part;
    ASSERT_EQ(Load(Dng(), &whole.image), IL_OK);
    EXPECT_EQ(Load(truncated, &part.image), IL_PARTIAL);
    EXPECT_EQ(errors, std::vector<std::string>{"DC-RAW: Unexpected end of data"});
    ASSERT_NE(part.image.data, nullptr);
    EXPECT_EQ(part.image.width, whole.image.width);
    EXPECT_EQ(part.image.height, whole.image.height);
    // Above the cut a picture, below it black.
    const size_t rowBytes = size_t{part.image.width} * part.image.channels * part.image.bits / 8;
    auto black = [&](uint32_t y) {
        const uint8_t* row = Row(part.image, y);
        return std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 0; });
    };
    EXPECT_FALSE(black(part.image.height / 4));
    EXPECT_TRUE(black(part.image.height - 1));

    const std::string text = PathOf("text.dng");
    ASSERT_TRUE(WriteBytes(text, std::vector<uint8_t>(200, 'x')));
    EXPECT_EQ(Load(text, &image.image), IL_INVALID_HEADER);
}

// A DNG of 4032 x 3024 photosites whose data the file does not hold: a
// strip addressed past its end, a strip running past it, tiles addressed
// past it (in a file of more bytes than the photosites' share, as a phone's
// DNG stripped of its tiles). Each is refused by full and header-only loads
// alike, before the picture is allocated (a budget of 8 MB would refuse
// that first).
TEST(RawData, MissingDataIsRefusedBeforeThePicture) {
    ILHandle* h = ILCreateHandle("Vx raw test");
    KeepMessages(h);
    const uint64_t budget = 8 << 20;
    ASSERT_TRUE(ILSetImageMemoryBudget(h, &budget));
    const fs::path dir = MakeTestFolder("vx_raw_data");
    const uint32_t width = 4032, height = 3024;
    auto dng = [&] { return tifftest::BayerDng(width, height); };
    tifftest::File lost = dng();
    lost.strips = {tifftest::Bytes(64, 1)};
    lost.Set(279, tifftest::LONG, {width * height * 2});
    lost.lostStrip = 0;
    tifftest::File cut = dng();
    cut.strips = {tifftest::Bytes(4096, 1)};
    cut.Set(279, tifftest::LONG, {width * height * 2});
    tifftest::File tiled = dng();
    tiled.strips = {tifftest::Bytes(64 << 10, 1)};
    tiled.Set(322, tifftest::LONG, {256});
    tiled.Set(323, tifftest::LONG, {256});
    const uint32_t tiles = (width / 256 + 1) * (height / 256 + 1);
    std::vector<uint32_t> offsets(tiles), counts(tiles, 65536);
    for (uint32_t i = 0; i < tiles; ++i)
        offsets[i] = 28000000 + i * 65536;
    tiled.Set(324, tifftest::LONG, offsets);
    tiled.Set(325, tifftest::LONG, counts);
    for (const auto& [name, file] :
         {std::pair{"lost.dng", &lost}, {"cut.dng", &cut}, {"tiled.dng", &tiled}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteBytes(dir / name, file->Build()));
        const std::u16string path = ILUtf8ToPath((dir / name).string());
        for (const bool full : {true, false}) {
            errors.clear();
            ILImageOwner image;
            ILInfo info;
            EXPECT_EQ(ILLoadImage(h, path.c_str(), full ? &image.image : nullptr, &info),
                      IL_FAILED);
            EXPECT_EQ(errors, std::vector<std::string>{"DC-RAW: Unexpected end of data"});
            EXPECT_EQ(image.image.data, nullptr);
        }
    }
    ILDestroyHandle(h);
    fs::remove_all(dir);
}

// Bayer DNGs of 64 x 48 photosites cut short inside their data: in 12
// strips of four rows, and in six 32 x 16 tiles. Every cut answers 2
// "Unexpected end of data" in full and header-only loads alike, and the
// picture is the one of the whole file with the lost bytes zero: what the
// file still holds is kept. Whole, each loads silently.
TEST(RawData, DataCutShortArePartial) {
    ILHandle* h = ILCreateHandle("Vx raw test");
    KeepMessages(h);
    const fs::path dir = MakeTestFolder("vx_raw_cut");
    const uint32_t width = 64, height = 48;
    auto samples = [&](uint32_t w, uint32_t rows, uint32_t seed) {
        tifftest::Bytes data(size_t{w} * rows * 2);
        for (size_t i = 0; i < data.size(); i += 2) {
            const uint32_t v = (i / 2 % w * 97 + i / 2 / w * 31 + seed * 577) % 4096 * 16;
            data[i] = uint8_t(v);
            data[i + 1] = uint8_t(v >> 8);
        }
        return data;
    };
    tifftest::File strips = tifftest::BayerDng(width, height);
    strips.Set(278, tifftest::LONG, {4});
    for (uint32_t i = 0; i < 12; ++i)
        strips.strips.push_back(samples(width, 4, i));
    tifftest::File tiles = tifftest::BayerDng(width, height);
    tiles.tiled = true;
    for (uint32_t i = 0; i < 6; ++i)
        tiles.strips.push_back(samples(32, 16, i));
    tiles.Set(322, tifftest::LONG, {32});
    tiles.Set(323, tifftest::LONG, {16});

    // Decoded: cuts inside a row, at and around rows' ends (a strip's row
    // is 128 bytes, a tile's 64), into the strip or tile before the last,
    // past several, all but a few bytes of the first. The header-only load
    // also for every cut of 1 to 100 bytes.
    const std::vector<size_t> cuts = {1,   2,   3,   4,   50,   63,   64,   65,
                                      100, 128, 129, 513, 2049, 2500, 4000, 6000};
    auto load = [&](const tifftest::Bytes& bytes, ILImageOwner* image) {
        const fs::path file = dir / "cut.dng";
        EXPECT_TRUE(WriteBytes(file, bytes));
        const std::u16string path = ILUtf8ToPath(file.string());
        errors.clear();
        ILInfo info;
        return ILLoadImage(h, path.c_str(), image ? &image->image : nullptr, &info);
    };
    const std::vector<std::string> cutShort = {"DC-RAW: Unexpected end of data"};
    for (const auto& [name, dng] : {std::pair{"strips", &strips}, {"tiles", &tiles}}) {
        const tifftest::Bytes whole = dng->Build();
        ILImageOwner wholeImage;
        ASSERT_EQ(load(whole, &wholeImage), IL_OK) << name;
        EXPECT_EQ(errors, std::vector<std::string>{}) << name;
        EXPECT_EQ(load(whole, nullptr), IL_OK) << name;
        for (size_t cut = 1; cut <= 100; ++cut) {
            EXPECT_EQ(load({whole.begin(), whole.end() - cut}, nullptr), IL_PARTIAL) << cut;
            EXPECT_EQ(errors, cutShort) << cut;
        }
        for (const size_t cut : cuts) {
            SCOPED_TRACE(::testing::Message() << name << ", cut " << cut);
            const tifftest::Bytes part(whole.begin(), whole.end() - cut);
            tifftest::Bytes zeroed = whole;
            std::fill(zeroed.end() - cut, zeroed.end(), 0);
            EXPECT_EQ(load(part, nullptr), IL_PARTIAL);
            EXPECT_EQ(errors, cutShort);
            ILImageOwner image, kept;
            ASSERT_EQ(load(part, &image), IL_PARTIAL);
            EXPECT_EQ(errors, cutShort);
            ASSERT_EQ(load(zeroed, &kept), IL_OK);
            ASSERT_EQ(image.image.width, kept.image.width);
            ASSERT_EQ(image.image.height, kept.image.height);
            for (uint32_t y = 0; y < image.image.height; ++y)
                ASSERT_EQ(std::memcmp(Row(image.image, y), Row(kept.image, y),
                                      size_t{image.image.width} * image.image.channels *
                                          image.image.bits / 8),
                          0)
                    << "row " << y;
        }
    }
    ILDestroyHandle(h);
    fs::remove_all(dir);
}

// Byte counts that claim more than the rows take, past the file's end,
// while the rows are all there: the last strip of the uncompressed file
// above raised by 1, 2 and 100 bytes, and the corpus DNG's one strip by 1.
// Full and header-only loads answer 1 silently with the whole file's
// picture; the same claims over a file one byte short are partial.
TEST(RawData, ClaimsPastTheEndWithWholeRowsAreWhole) {
    ILHandle* h = ILCreateHandle("Vx raw test");
    KeepMessages(h);
    const fs::path dir = MakeTestFolder("vx_raw_claim");
    auto load = [&](const tifftest::Bytes& bytes, ILImageOwner* image) {
        const fs::path file = dir / "claim.dng";
        EXPECT_TRUE(WriteBytes(file, bytes));
        const std::u16string path = ILUtf8ToPath(file.string());
        errors.clear();
        ILInfo info;
        return ILLoadImage(h, path.c_str(), image ? &image->image : nullptr, &info);
    };
    auto same = [](const ILImage& a, const ILImage& b) {
        if (a.width != b.width || a.height != b.height || a.type != b.type) return false;
        for (uint32_t y = 0; y < a.height; ++y)
            if (std::memcmp(Row(a, y), Row(b, y), size_t{a.width} * a.channels * a.bits / 8))
                return false;
        return true;
    };
    const std::vector<std::string> cutShort = {"DC-RAW: Unexpected end of data"};
    const uint32_t width = 64, height = 48, stripBytes = width * 4 * 2;
    tifftest::File dng = tifftest::BayerDng(width, height);
    dng.Set(278, tifftest::LONG, {4});
    for (uint32_t i = 0; i < 12; ++i)
        dng.strips.push_back(tifftest::Bytes(stripBytes, uint8_t(i * 20)));
    dng.Set(279, tifftest::LONG, std::vector<uint32_t>(12, stripBytes));
    ILImageOwner whole;
    ASSERT_EQ(load(dng.Build(), &whole), IL_OK);
    for (const uint32_t more : {1u, 2u, 100u}) {
        SCOPED_TRACE(::testing::Message() << more << " more");
        std::vector<uint32_t> counts(12, stripBytes);
        counts.back() += more;
        dng.Set(279, tifftest::LONG, counts);
        const tifftest::Bytes claimed = dng.Build();
        EXPECT_EQ(load(claimed, nullptr), IL_OK);
        EXPECT_EQ(errors, std::vector<std::string>{});
        ILImageOwner image;
        EXPECT_EQ(load(claimed, &image), IL_OK);
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_TRUE(same(image.image, whole.image));
        const tifftest::Bytes cut(claimed.begin(), claimed.end() - 1);
        EXPECT_EQ(load(cut, nullptr), IL_PARTIAL);
        EXPECT_EQ(errors, cutShort);
        EXPECT_EQ(load(cut, &image), IL_PARTIAL);
        EXPECT_EQ(errors, cutShort);
    }

    const fs::path chart = Corpus("raw-samples") / "raw" / "colorchart.dng";
    if (fs::exists(chart)) {
        tifftest::Bytes bytes = ReadBytes(chart);
        ILImageOwner whole, image;
        ASSERT_EQ(load(bytes, &whole), IL_OK);
        // Its one directory's StripByteCounts, a LONG held in the entry.
        const uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t{bytes[7]} << 24;
        const uint32_t entries = bytes[ifd] | bytes[ifd + 1] << 8;
        bool raised = false;
        for (uint32_t i = 0; i < entries && !raised; ++i) {
            uint8_t* e = &bytes[ifd + 2 + 12 * i];
            if ((e[0] | e[1] << 8) != 279) continue;
            uint32_t v = e[8] | e[9] << 8 | e[10] << 16 | uint32_t{e[11]} << 24;
            ASSERT_EQ(ifd < bytes.size() && v + 1536u == bytes.size(), true);
            ++v;
            for (int b = 0; b < 4; ++b)
                e[8 + b] = uint8_t(v >> (8 * b));
            raised = true;
        }
        ASSERT_TRUE(raised);
        EXPECT_EQ(load(bytes, nullptr), IL_OK);
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(load(bytes, &image), IL_OK);
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_TRUE(same(image.image, whole.image));
    }
    ILDestroyHandle(h);
    fs::remove_all(dir);
}

// Uncompressed tiles are read row by row, as strips are: what the decoder
// reads of a tile is its rows, whatever its byte count says. A Bayer DNG of
// six 32 x 16 tiles shows the picture of the same samples in one strip
// (LibRaw alone reads the tiles as one strip starting at their offsets'
// array); with one tile's count set to 0 or raised (by 1 and by 4,096, the
// first, a middle and the last tile) it loads 1 silently with the same
// picture, as the same changes to strips do.
TEST(RawData, TileByteCountsDoNotChangeThePicture) {
    ILHandle* h = ILCreateHandle("Vx raw test");
    KeepMessages(h);
    const fs::path dir = MakeTestFolder("vx_raw_tile_counts");
    auto load = [&](const tifftest::Bytes& bytes, ILImageOwner* image) {
        const fs::path file = dir / "tiles.dng";
        EXPECT_TRUE(WriteBytes(file, bytes));
        const std::u16string path = ILUtf8ToPath(file.string());
        errors.clear();
        warnings.clear();
        ILInfo info;
        return ILLoadImage(h, path.c_str(), image ? &image->image : nullptr, &info);
    };
    const uint32_t width = 64, height = 48, tw = 32, tl = 16, count = 6, tileBytes = tw * tl * 2;
    tifftest::File dng = tifftest::BayerDng(width, height);
    dng.tiled = true;
    for (uint32_t i = 0; i < count; ++i) {
        tifftest::Bytes tile(tileBytes);
        for (size_t k = 0; k < tile.size(); k += 2) {
            const uint32_t v = (k / 2 % tw * 97 + k / 2 / tw * 31 + i * 577) % 4096 * 16;
            tile[k] = uint8_t(v);
            tile[k + 1] = uint8_t(v >> 8);
        }
        dng.strips.push_back(tile);
    }
    dng.Set(322, tifftest::LONG, {tw});
    dng.Set(323, tifftest::LONG, {tl});
    ILImageOwner whole;
    ASSERT_EQ(load(dng.Build(), &whole), IL_OK);
    const size_t rowBytes = size_t{whole.image.width} * whole.image.channels * whole.image.bits / 8;
    // The tiles' picture is the one of their samples in one strip.
    tifftest::File strip = tifftest::BayerDng(width, height);
    strip.strips.emplace_back();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; x += tw) {
            const tifftest::Bytes& t = dng.strips[y / tl * (width / tw) + x / tw];
            const auto from = t.begin() + y % tl * tw * 2;
            strip.strips[0].insert(strip.strips[0].end(), from, from + tw * 2);
        }
    ILImageOwner stripped;
    ASSERT_EQ(load(strip.Build(), &stripped), IL_OK);
    for (uint32_t y = 0; y < whole.image.height; ++y)
        ASSERT_EQ(std::memcmp(Row(whole.image, y), Row(stripped.image, y), rowBytes), 0)
            << "row " << y;
    for (const uint32_t tile : {0u, 2u, count - 1}) {
        for (const int64_t change : {-int64_t{tileBytes}, int64_t{1}, int64_t{4096}}) {
            SCOPED_TRACE(::testing::Message() << "tile " << tile << ", count " << change);
            std::vector<uint32_t> counts(count, tileBytes);
            counts[tile] = uint32_t(tileBytes + change);
            dng.Set(325, tifftest::LONG, counts);
            const tifftest::Bytes bytes = dng.Build();
            EXPECT_EQ(load(bytes, nullptr), IL_OK);
            ILImageOwner image;
            ASSERT_EQ(load(bytes, &image), IL_OK) << (errors.empty() ? "" : errors[0]);
            EXPECT_EQ(errors, std::vector<std::string>{});
            EXPECT_EQ(warnings, std::vector<std::string>{});
            ASSERT_EQ(image.image.height, whole.image.height);
            for (uint32_t y = 0; y < image.image.height; ++y)
                ASSERT_EQ(std::memcmp(Row(image.image, y), Row(whole.image, y), rowBytes), 0)
                    << "row " << y;
        }
    }
    ILDestroyHandle(h);
    fs::remove_all(dir);
}

// The corpus CRW holds the metadata of a camera file but not its data: the
// header-only load fails as the full load does.
TEST_F(Raw, HeaderOnlyLoadsAgreeWithFullLoads) {
    ILInfo info;
    EXPECT_EQ(Load(Crw(), nullptr, &info), IL_FAILED);
    EXPECT_EQ(errors, std::vector<std::string>{"DC-RAW: Unexpected end of data"});
    errors.clear();
    EXPECT_EQ(Load(Dng(), nullptr, &info), IL_OK);
    EXPECT_TRUE(errors.empty());
}

// The sidecar beside the file: same name, extension XMP. A dot in a folder
// name is no extension.
TEST_F(Raw, XmpSidecar) {
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/></rdf:RDF></x:xmpmeta>";
    fs::copy_file(Dng(), dir / "IMG_0001.CR2");
    ASSERT_TRUE(WriteBytes(dir / "IMG_0001.XMP", {packet.begin(), packet.end()}));
    ILInfo info;
    ASSERT_EQ(Load(dir / "IMG_0001.CR2", nullptr, &info), IL_OK);
    EXPECT_TRUE(ILHasXMP(info.xmp));

    fs::create_directory(dir / "folder.d");
    fs::copy_file(Dng(), dir / "folder.d" / "noextension");
    ASSERT_TRUE(WriteBytes(dir / "folder.XMP", {packet.begin(), packet.end()}));
    // No extension: the format table would not choose the row, the loader can.
    ILInfo without;
    const std::u16string bare = ILUtf8ToPath((dir / "folder.d" / "noextension").string());
    ASSERT_EQ(ILLoadRAW(h, bare.c_str(), nullptr, &without), IL_OK);
    EXPECT_FALSE(ILHasXMP(without.xmp));
}

// LibRaw's loops run on its OpenMP runtime's threads. Where their stacks do
// not fit, the loading thread starts none for the load's length; the other
// threads (thumbnail workers) keep their count, and it comes back after.
TEST(RawThreads, ShortageHoldsOnlyTheLoadingThread) {
    const LibRaw linked(LIBRAW_OPTIONS_NONE); // LibRaw, and its runtime, mapped
    void* gomp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!gomp) GTEST_SKIP() << "LibRaw runs without OpenMP here";
    const auto maxThreads = reinterpret_cast<int (*)()>(dlsym(gomp, "omp_get_max_threads"));
    ASSERT_NE(maxThreads, nullptr);
    const int own = maxThreads();
    if (own < 2) GTEST_SKIP() << "the runtime starts no threads here";
    {
        const ILRawThreadLimit room(0);
        EXPECT_EQ(maxThreads(), own);
    }
    {
        const ILRawThreadLimit none(uint64_t{1} << 62);
        EXPECT_EQ(maxThreads(), 1);
        int other = 0;
        std::thread([&] { other = maxThreads(); }).join();
        EXPECT_EQ(other, own);
    }
    EXPECT_EQ(maxThreads(), own);
    dlclose(gomp);
}

} // namespace
