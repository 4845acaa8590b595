// The JPEG XR codec against jxrlib's own decoder (JxrDecApp and the
// fixtures it decoded), our files in JxrDecApp and exiftool, and containers
// built entry by entry around a real code-stream.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "imglib/convert/converter_owner.h"
#include "imglib/memory_owner.h"
#include "imglib/pixel_type.h"
#include "support/files.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;
using Bytes = std::vector<uint8_t>;

namespace {

class Jxr : public CodecTest {
protected:
    // A lossless 8-bit B, G, R file of noise; its code-stream for the
    // containers built below.
    std::string SaveNoise(const std::string& name, uint32_t width, uint32_t height,
                          ILPixelType type = IL_BGR8) {
        ILImageOwner image;
        EXPECT_EQ(ILAllocImage(&image.image, width, height, type, nullptr), IL_OK);
        std::mt19937 random(width);
        for (uint32_t y = 0; y < height; ++y)
            for (int64_t i = 0; i < image.image.stride; ++i)
                image.image.data[y * image.image.stride + i] = static_cast<uint8_t>(random());
        const ILJPEGXROptions lossless{90, 0, 0, 1};
        ILSetJPEGXROptions(h, &lossless);
        const std::string path = PathOf(name);
        EXPECT_EQ(Save(path, image.image), IL_OK) << LastError();
        return path;
    }
};

fs::path Fixtures() {
    return Corpus("jxrlib-fixtures") / "jxr";
}

uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// Samples of JxrDecApp's binary PNM output (8 or 16-bit) as numbers. Unlike
// the format, it writes 16-bit samples little-endian, and for grey images a
// "P6" header over one sample a pixel: the channel count comes from the
// data's size.
std::vector<uint32_t> PnmSamples(const Bytes& bytes, uint32_t* width, uint32_t* height,
                                 uint32_t* channels) {
    const std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    unsigned w = 0, hgt = 0, max = 0;
    char kind = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "P%c %u %u %u%n", &kind, &w, &hgt, &max, &consumed) != 4)
        return {};
    *width = w;
    *height = hgt;
    const size_t sampleBytes = max > 255 ? 2 : 1;
    const size_t data = bytes.size() - static_cast<size_t>(consumed) - 1;
    *channels = static_cast<uint32_t>(data / (size_t{w} * hgt * sampleBytes));
    if (*channels != 1 && *channels != 3) return {};
    const size_t n = size_t{w} * hgt * *channels;
    const uint8_t* p = bytes.data() + consumed + 1;
    std::vector<uint32_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = max > 255 ? uint32_t{p[2 * i + 1]} << 8 | p[2 * i] : p[i];
    return out;
}

// The corpus files decode to the pictures jxrlib gives: the fixtures' own
// BMP references, and JxrDecApp's output for the microscope tiles.
TEST_F(Jxr, FixturesDecodeLikeJxrlib) {
    if (!fs::is_directory(Fixtures())) GTEST_SKIP() << "no JPEG XR fixtures at " << Fixtures();
    for (const char* name : {"green", "sample-with-alpha"}) {
        SCOPED_TRACE(name);
        ILImageOwner ours, reference;
        ILInfo info;
        ASSERT_EQ(Load(Fixtures() / (std::string(name) + ".jxr"), &ours.image, &info), IL_OK)
            << LastError();
        ASSERT_EQ(Load(Fixtures() / (std::string(name) + ".bmp"), &reference.image), IL_OK);
        EXPECT_EQ(info.formatId, 0xE0u);
        EXPECT_EQ(info.alphaKind, IL_ALPHA_STRAIGHT);
        ASSERT_EQ(ours.image.type, IL_BGRA8);
        ASSERT_EQ(reference.image.width, ours.image.width);
        const uint32_t n = reference.image.channels;
        for (uint32_t y = 0; y < ours.image.height; ++y)
            for (uint32_t x = 0; x < ours.image.width; ++x)
                for (uint32_t c = 0; c < n; ++c)
                    ASSERT_EQ(Row(ours.image, y)[4 * x + c], Row(reference.image, y)[n * x + c])
                        << x << "," << y << " sample " << c;
        // Composited onto the background while loading, the separate alpha
        // plane joins the rows before they are converted: as the loaded
        // B, G, R, A picture composited afterwards.
        const ILColor grey{.r = 0.5, .g = 0.25, .b = 0.75, .a = 1, .index = -1};
        ILSetBackgroundColor(h, &grey);
        ILSetAlphaMode(h, 2);
        ILImageOwner composited, want;
        ASSERT_EQ(Load(Fixtures() / (std::string(name) + ".jxr"), &composited.image), IL_OK);
        ASSERT_EQ(composited.image.type, IL_BGR8);
        ASSERT_EQ(ILAllocImage(&want.image, ours.image.width, ours.image.height, IL_BGR8, nullptr),
                  IL_OK);
        ILConverterOwner converter;
        ILConverterSetAlphaMode(&converter.c, 2);
        ASSERT_TRUE(ILConverterConvertImage(&converter.c, h, &ours.image, &want.image));
        for (uint32_t y = 0; y < ours.image.height; ++y)
            ASSERT_EQ(std::memcmp(Row(composited.image, y), Row(want.image, y),
                                  3 * size_t{ours.image.width}),
                      0)
                << "row " << y;
        ILSetAlphaMode(h, 1);
    }
    if (!HaveTool("JxrDecApp")) GTEST_SKIP() << "JxrDecApp (libjxr-tools) is not installed";
    int tiles = 0;
    for (const auto& entry : fs::directory_iterator(Fixtures() / "first-tiles")) {
        if (entry.path().extension() != ".jxr") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string pnm = PathOf("tile.pnm");
        ASSERT_EQ(
            Shell("JxrDecApp -i '" + entry.path().string() + "' -o '" + pnm + "' >/dev/null 2>&1"),
            0);
        uint32_t w = 0, hgt = 0, channels = 0;
        const std::vector<uint32_t> want = PnmSamples(ReadBytes(pnm), &w, &hgt, &channels);
        ILImageOwner ours;
        ASSERT_EQ(Load(entry.path(), &ours.image), IL_OK) << LastError();
        ASSERT_EQ(ours.image.width, w);
        ASSERT_EQ(ours.image.height, hgt);
        const bool deep = ours.image.bits == 16;
        const uint32_t n = ours.image.channels;
        for (uint32_t y = 0; y < hgt; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* row = Row(ours.image, y);
                // grey against the PPM's red, B, G, R against R, G, B
                const uint32_t c = n == 1 ? 0 : 2;
                const uint32_t have =
                    deep ? reinterpret_cast<const uint16_t*>(row)[n * x + c] : row[n * x + c];
                ASSERT_EQ(have, want[(size_t{y} * w + x) * channels]) << x << "," << y;
            }
        ++tiles;
    }
    EXPECT_EQ(tiles, 9);
}

// A TIFF that JxrDecApp wrote, as numbers: 8 and 16-bit integers scaled
// to 0..1, 16 and 32-bit signed integers as jxrlib's fixed point (13 and 24
// fraction bits), half and float as they stand. Empty when unreadable.
struct Decoded {
    uint32_t width = 0, height = 0, channels = 0;
    bool associated = false; // premultiplied alpha
    std::vector<double> samples;
};

double HalfToDouble(uint16_t v) {
    const int exponent = v >> 10 & 31, mantissa = v & 1023;
    const double magnitude =
        exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return v & 0x8000 ? -magnitude : magnitude;
}

Decoded ReadPeerTiff(const std::string& path) {
    Decoded d;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return d;
    uint16_t bits = 0, spp = 0, format = SAMPLEFORMAT_UINT, extraCount = 0, config = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &config);
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount)
        d.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    d.channels = spp;
    std::vector<uint8_t> row(TIFFScanlineSize(t));
    for (uint32_t y = 0; y < d.height && config == PLANARCONFIG_CONTIG; ++y) {
        if (TIFFReadScanline(t, row.data(), y) < 0) return TIFFClose(t), Decoded{};
        for (uint32_t i = 0; i < d.width * spp; ++i) {
            const uint8_t* p = row.data() + i * bits / 8;
            uint32_t u = 0;
            std::memcpy(&u, p, bits / 8);
            double v = 0;
            if (format == SAMPLEFORMAT_IEEEFP && bits == 16)
                v = HalfToDouble(uint16_t(u));
            else if (format == SAMPLEFORMAT_IEEEFP) {
                float f;
                std::memcpy(&f, &u, 4);
                v = f;
            } else if (format == SAMPLEFORMAT_INT && bits == 16)
                v = int16_t(u) / 8192.0;
            else if (format == SAMPLEFORMAT_INT)
                v = int32_t(u) / 16777216.0;
            else
                v = bits == 8 ? u / 255.0 : u / 65535.0;
            d.samples.push_back(v);
        }
    }
    TIFFClose(t);
    return d;
}

// Our image as numbers, grey or R, G, B (and A): integer samples through
// 8 or 16 bits as loaded, floating ones as they stand (converting integers to float would
// make them linear); premultiplied samples stay premultiplied unless
// straight is asked for.
std::vector<double> OurSamples(const ILImage& image, uint32_t channels, bool straight) {
    const bool premultiplied = ILIsPremultiplied(image.type) && !straight;
    const uint32_t kind = ILSampleKind(image.type);
    const bool floating = kind == IL_KIND_HALF || kind == IL_KIND_FLOAT;
    // Floats in the image's own order (the converter swaps none), put in
    // R, G, B order below.
    const bool bgr = channels > 1 && !(image.type & IL_ORDER_RGB);
    static constexpr ILPixelType kFloat[] = {IL_GREY_FLOAT, IL_RGB_FLOAT, IL_RGBA_FLOAT,
                                             IL_RGBPA_FLOAT};
    static constexpr ILPixelType kFloatBgr[] = {IL_GREY_FLOAT, IL_BGR_FLOAT, IL_BGRA_FLOAT,
                                                IL_BGRPA_FLOAT};
    static constexpr ILPixelType kWide[] = {IL_GREY16, IL_RGB16, IL_RGBA16, IL_RGBPA16};
    static constexpr ILPixelType kByte[] = {IL_GREY8, IL_RGB8, IL_RGBA8, IL_RGBPA8};
    const int pick = channels == 1 ? 0 : channels == 3 ? 1 : premultiplied ? 3 : 2;
    const bool bytes = ILBitsPerSample(image.type) == 8;
    const ILPixelType type = floating ? (bgr ? kFloatBgr : kFloat)[pick]
                             : bytes  ? kByte[pick]
                                      : kWide[pick];
    ILConverterOwner c;
    ILConverterSetImageTarget(&c.c, &image, type);
    EXPECT_TRUE(ILConverterPrepare(&c.c)) << std::hex << image.type << " to " << type;
    std::vector<double> out;
    const size_t n = size_t{image.width} * channels;
    std::vector<float> row(n);
    for (uint32_t y = 0; y < image.height; ++y) {
        c.c.rowKernel(&c.c, Row(image, y), row.data());
        const auto* wide = reinterpret_cast<const uint16_t*>(row.data());
        const auto* narrow = reinterpret_cast<const uint8_t*>(row.data());
        for (size_t i = 0; i < n; ++i)
            out.push_back(floating ? row[i] : bytes ? narrow[i] / 255.0 : wide[i] / 65535.0);
        if (floating && bgr)
            for (size_t i = out.size() - n; i < out.size(); i += channels)
                std::swap(out[i], out[i + 2]);
    }
    return out;
}

double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 1000 : 10 * std::log10(a.size() / sum);
}

// Every pixel format JxrEncApp writes, and the premultiplied and red-first
// formats made from them by their identifier alone (the code-stream is the
// same), decoded by JxrDecApp and by us: equal where lossless, and the
// premultiplied ones un-premultiplied as the straight pictures they came
// from. The formats the library has no pixel type for answer -3. (Not
// here: 5-6-5, whose TIFF from JxrDecApp libtiff cannot read and whose
// widening there goes wrong on rows of odd width.)
TEST_F(Jxr, EveryPixelFormatDecodesAsJxrDecApp) {
    if (!HaveTool("JxrEncApp") || !HaveTool("JxrDecApp")) GTEST_SKIP() << "libjxr-tools missing";
    constexpr uint32_t kWidth = 37, kHeight = 29;
    // The source picture, with alpha from 0 to 1 and colours at or below
    // it, so that it is a premultiplied picture as well.
    // The source picture, a 16-bit PAM with alpha from 0 to 1 (colours at
    // or below it when premultiplied), made by ImageMagick into the TIFF
    // each format is encoded from.
    auto source = [&](const char* convertArguments, bool premultiplied) {
        std::string pam = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " +
                          std::to_string(kHeight) +
                          "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const double a = (x + 3 * y) / double(kWidth + 3 * kHeight - 4);
                const double straight[3] = {x / double(kWidth - 1), y / double(kHeight - 1),
                                            (x * y % 17) / 16.0};
                for (int k = 0; k < 4; ++k) {
                    const double v = k == 3 ? a : premultiplied ? straight[k] * a : straight[k];
                    const long n = std::lround(v * 65535);
                    pam += static_cast<char>(n >> 8);
                    pam += static_cast<char>(n & 255);
                }
            }
        WriteBytes(PathOf("src.pam"), Bytes(pam.begin(), pam.end()));
        const std::string path = PathOf("in.tif");
        // (Writing floats, it warns of a tag it does not know and exits 1.)
        fs::remove(path);
        Shell("convert '" + PathOf("src.pam") + "' " + convertArguments + " -compress none '" +
              path + "' 2>/dev/null");
        EXPECT_TRUE(fs::exists(path));
        return path;
    };
    struct Case {
        int format;         // JxrEncApp -c
        const char* input;  // ImageMagick's arguments for the TIFF it reads
        const char* id;     // another identifier for the file, in hex, or none
        bool premultiplied; // the picture is premultiplied
    };
    constexpr const char* kRgb8 = "-alpha off -depth 8";
    constexpr const char* kRgba8 = "-depth 8";
    constexpr const char* kGrey8 = "-alpha off -colorspace gray -depth 8";
    constexpr const char* kGrey16 = "-alpha off -colorspace gray -depth 16";
    constexpr const char* kGreyFloat =
        "-alpha off -colorspace gray -define quantum:format=floating-point -depth 32";
    constexpr const char* kRgb16 = "-alpha off -depth 16";
    constexpr const char* kRgba16 = "-depth 16";
    constexpr const char* kRgbFloat = "-alpha off -define quantum:format=floating-point -depth 32";
    constexpr const char* kRgbaFloat = "-define quantum:format=floating-point -depth 32";
    constexpr const char* kPBGRA = "24c3dd6f034efe4bb1853d77768dc910";
    constexpr const char* kPRGBA64 = "24c3dd6f034efe4bb1853d77768dc917";
    constexpr const char* kPRGBAFloat = "24c3dd6f034efe4bb1853d77768dc91a";
    constexpr const char* kRGBA = "2dadc7f58d6add43a7a8a29935261ae9";
    constexpr const char* kPRGBA = "50a6c43c27a5374da9163142c7ebedba";
    const Case cases[] = {
        {0, kRgb8, nullptr, false},          {2, kGrey8, nullptr, false},
        {3, kGrey16, nullptr, false},        {4, kGreyFloat, nullptr, false},
        {5, kGreyFloat, nullptr, false},     {7, kGreyFloat, nullptr, false},
        {8, kGreyFloat, nullptr, false},     {9, kRgb8, nullptr, false},
        {10, kRgb16, nullptr, false},        {11, kRgbFloat, nullptr, false},
        {12, kRgbFloat, nullptr, false},     {14, kRgbFloat, nullptr, false},
        {15, kRgbFloat, nullptr, false},     {22, kRgba8, nullptr, false},
        {23, kRgba16, nullptr, false},       {24, kRgbaFloat, nullptr, false},
        {25, kRgbaFloat, nullptr, false},    {27, kRgbaFloat, nullptr, false},
        {28, kRgbaFloat, nullptr, false},    {34, kRgb8, nullptr, false},
        {22, kRgba8, kRGBA, false},          {22, kRgba8, kPBGRA, true},
        {22, kRgba8, kPRGBA, true},          {23, kRgba16, kPRGBA64, true},
        {28, kRgbaFloat, kPRGBAFloat, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "-c " << k.format << " " << (k.id ? k.id : ""));
        const std::string in = source(k.input, k.premultiplied);
        const std::string file = PathOf("f.jxr"), decoded = PathOf("dec.tif");
        ASSERT_EQ(Shell("JxrEncApp -i '" + in + "' -o '" + file + "' -c " +
                        std::to_string(k.format) + " -a 2 >/dev/null 2>&1"),
                  0);
        if (k.id) {
            Bytes bytes = ReadBytes(file);
            const uint32_t ifd = Le32(bytes, 4), count = bytes[ifd] | bytes[ifd + 1] << 8;
            for (uint32_t i = 0; i < count; ++i) {
                const size_t e = ifd + 2 + 12 * i;
                if ((bytes[e] | bytes[e + 1] << 8) != 0xBC01) continue;
                for (size_t b = 0; b < 16; ++b)
                    bytes[Le32(bytes, e + 8) + b] =
                        static_cast<uint8_t>(std::stoul(std::string(k.id + 2 * b, 2), nullptr, 16));
            }
            ASSERT_TRUE(WriteBytes(file, bytes));
        }
        ASSERT_EQ(Shell("JxrDecApp -i '" + file + "' -o '" + decoded + "' >/dev/null 2>&1"), 0);
        const Decoded want = ReadPeerTiff(decoded);
        ASSERT_FALSE(want.samples.empty());
        EXPECT_EQ(want.associated, k.premultiplied);
        ILImageOwner ours;
        ILInfo info;
        ASSERT_EQ(Load(file, &ours.image, &info), IL_OK) << LastError();
        EXPECT_EQ(info.alphaKind, want.channels != 4 ? IL_ALPHA_NONE
                                  : k.premultiplied  ? IL_ALPHA_PREMULTIPLIED
                                                     : IL_ALPHA_STRAIGHT);
        const std::vector<double> have = OurSamples(ours.image, want.channels, false);
        ASSERT_EQ(have.size(), want.samples.size());
        // Lossless: equal but for the last bit of 16-bit and float samples
        // passing through our half or float load types.
        for (size_t i = 0; i < have.size(); ++i)
            ASSERT_NEAR(have[i], want.samples[i], 1e-3 * std::max(1.0, std::fabs(want.samples[i])))
                << "sample " << i;
        if (!k.premultiplied) continue;
        // Un-premultiplied, the picture is the straight one it was made of.
        std::vector<double> straight = OurSamples(ours.image, 4, true), expected;
        for (size_t i = 0; i < want.samples.size(); i += 4) {
            const double a = want.samples[i + 3];
            for (int c = 0; c < 3; ++c)
                expected.push_back(a > 0 ? std::min(1.0, want.samples[i + c] / a) : 0);
            expected.push_back(a);
        }
        // Pixels of alpha 0 have no colour.
        for (size_t i = 0; i < expected.size(); i += 4)
            if (expected[i + 3] == 0) std::fill_n(straight.begin() + i, 3, 0.0);
        EXPECT_GE(Psnr(straight, expected), 45);
    }
    // Layouts the library has no pixel type for (n channels, YCC, direct
    // CMYK): -3 in both loads, never a damaged header.
    const std::string in = source(kRgba8, false);
    const std::string file = PathOf("f.jxr");
    ASSERT_EQ(Shell("JxrEncApp -i '" + in + "' -o '" + file + "' -c 22 -a 2 >/dev/null 2>&1"), 0);
    Bytes bytes = ReadBytes(file);
    const size_t at = 8 + 15; // the identifier's number: JxrEncApp writes it at 8
    ASSERT_EQ(bytes[at], 0x0F);
    for (const uint8_t nn : {0x20, 0x2E, 0x39, 0x43, 0x44, 0x53, 0x56}) {
        SCOPED_TRACE(int{nn});
        bytes[at] = nn;
        ASSERT_TRUE(WriteBytes(file, bytes));
        ILImageOwner image;
        ILInfo info;
        errors.clear();
        EXPECT_EQ(Load(file, &image.image), IL_UNSUPPORTED_FORMAT);
        EXPECT_EQ(Load(file, nullptr, &info), IL_UNSUPPORTED_FORMAT);
        EXPECT_EQ(LastError(), "JXR: Unsupported data format");
    }
}

// Every written format reads back exactly when lossless, and JxrDecApp
// decodes it; 8-bit colour files decode there to our pixels. The height
// takes the rows that are converted after decoding through several bands
// and a short last one.
TEST_F(Jxr, SavedFormatsRoundTripAndDecodeInJxrDecApp) {
    const bool peer = HaveTool("JxrDecApp");
    constexpr uint32_t kWidth = 37, kHeight = 150;
    // An odd width: rows of 16-bit B, G, R samples converted into the
    // file's order must still be stored aligned.
    const ILPixelType types[] = {IL_BGR8,   IL_BGRA8,      IL_GREY8,     IL_GREY16,   IL_RGB16,
                                 IL_RGBA16, IL_BGR16,      IL_BGRA16,    IL_RGB_HALF, IL_RGB_FLOAT,
                                 IL_GREY1,  IL_GREY_FLOAT, IL_RGBA_FLOAT};
    for (const ILPixelType type : types) {
        SCOPED_TRACE(::testing::Message() << std::hex << type);
        ILImageOwner image;
        ASSERT_EQ(ILAllocImage(&image.image, kWidth, kHeight, type, nullptr), IL_OK);
        const uint32_t kind = ILSampleKind(type);
        const bool floating = kind == IL_KIND_HALF || kind == IL_KIND_FLOAT;
        const int64_t width = floating ? ILBitsPerSample(type) / 8 : 1;
        std::mt19937 random(type);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (int64_t i = 0; i < image.image.stride; ++i)
                // Floating samples: powers of two around 1 (the top byte
                // alone), which the float coding keeps exactly.
                image.image.data[y * image.image.stride + i] =
                    !floating                ? static_cast<uint8_t>(random())
                    : i % width == width - 1 ? static_cast<uint8_t>(0x3A + random() % 5)
                                             : 0;
        const ILJPEGXROptions lossless{90, 0, 0, 1};
        ILSetJPEGXROptions(h, &lossless);
        const std::string path = PathOf("saved.jxr");
        ASSERT_EQ(Save(path, image.image), IL_OK) << LastError();

        ILImageOwner back;
        ASSERT_EQ(Load(path, &back.image), IL_OK) << LastError();
        // What loads is the B, G, R form of R, G, B files: swap back.
        ASSERT_EQ(back.image.type & ~IL_ORDER_RGB, type & ~IL_ORDER_RGB);
        const bool swap = back.image.type != type;
        const size_t sample = image.image.bits / 8, pixel = sample * image.image.channels;
        const size_t bytes = (size_t{kWidth} * back.image.bits * back.image.channels + 7) / 8;
        for (uint32_t y = 0; y < kHeight; ++y) {
            Bytes want(Row(image.image, y), Row(image.image, y) + bytes);
            if (swap)
                for (size_t at = 0; at < bytes; at += pixel)
                    std::swap_ranges(want.begin() + at, want.begin() + at + sample,
                                     want.begin() + at + 2 * sample);
            // 1-bit rows: the padding bits after the last pixel do not count
            if (image.image.bits == 1) {
                const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (kWidth % 8));
                Bytes have(Row(back.image, y), Row(back.image, y) + bytes);
                for (Bytes* row : {&want, &have})
                    if (!row->empty()) row->back() &= mask;
                ASSERT_EQ(have, want) << "row " << y;
                continue;
            }
            ASSERT_EQ(std::memcmp(Row(back.image, y), want.data(), bytes), 0) << "row " << y;
        }

        if (!peer) continue;
        const std::string decoded =
            PathOf(type == IL_BGR8 || type == IL_BGRA8 ? "peer.bmp" : "peer.tif");
        ASSERT_EQ(Shell("JxrDecApp -i '" + path + "' -o '" + decoded + "' >/dev/null 2>&1"), 0);
        if (type == IL_BGR8 || type == IL_BGRA8) {
            ILImageOwner theirs;
            ASSERT_EQ(Load(decoded, &theirs.image), IL_OK);
            const uint32_t n = theirs.image.channels, m = image.image.channels;
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x)
                    for (uint32_t c = 0; c < std::min(n, m); ++c)
                        ASSERT_EQ(Row(theirs.image, y)[n * x + c], Row(image.image, y)[m * x + c]);
        }
    }
}

// The value of a first-IFD entry of a container.
uint32_t EntryValue(const Bytes& bytes, uint16_t tag) {
    const uint32_t ifd = Le32(bytes, 4);
    for (uint32_t i = 0, n = bytes[ifd] | bytes[ifd + 1] << 8; i < n; ++i) {
        const size_t at = ifd + 2 + 12 * size_t{i};
        if ((bytes[at] | bytes[at + 1] << 8) == tag) return Le32(bytes, at + 8);
    }
    return 0;
}

// A file cut short loads what its data give and says where they end: cut
// in the image plane, the data's end (the upper rows kept); cut before or
// inside a separate alpha plane, the alpha channel missing (the image
// loads, opaque) or corrupt.
TEST_F(Jxr, CutFilesLoadPartially) {
    if (!HaveTool("JxrEncApp")) GTEST_SKIP() << "JxrEncApp is not installed";
    // jxrlib's encoder writes alpha as a plane of its own (ours interleaves);
    // in spatial order the macroblock rows follow each other in the data.
    ILImageOwner noise;
    ASSERT_EQ(ILAllocImage(&noise.image, 37, 64, IL_BGRA8, nullptr), IL_OK);
    std::mt19937 random(37);
    for (uint32_t y = 0; y < 64; ++y)
        for (int64_t i = 0; i < noise.image.stride; ++i)
            noise.image.data[y * noise.image.stride + i] = static_cast<uint8_t>(random());
    const ILTIFFOptions uncompressed{0, 0, 0, 0}; // all JxrEncApp reads
    ILSetTIFFOptions(h, &uncompressed);
    ASSERT_EQ(Save(PathOf("alpha.tif"), noise.image), IL_OK) << LastError();
    const std::string path = PathOf("alpha.jxr");
    ASSERT_EQ(Shell("JxrEncApp -i '" + PathOf("alpha.tif") + "' -o '" + path +
                    "' -a 2 -q 1 -f >/dev/null 2>&1"),
              0);
    ILImageOwner whole;
    ASSERT_EQ(Load(path, &whole.image), IL_OK) << LastError();
    ASSERT_EQ(whole.image.type, IL_BGRA8);
    const Bytes bytes = ReadBytes(path);
    const uint32_t imageOffset = EntryValue(bytes, 0xBCC0);
    const uint32_t imageBytes = EntryValue(bytes, 0xBCC1);
    const uint32_t alphaOffset = EntryValue(bytes, 0xBCC2);
    ASSERT_GT(alphaOffset, 0u);
    ASSERT_EQ(imageOffset + imageBytes, alphaOffset);

    struct Case {
        const char* name;
        size_t size;
        const char* message;
        uint32_t rowsKept; // rows equal to the whole file's
        bool alpha;        // loaded with an alpha channel
    } cases[] = {
        {"in the image plane", imageOffset + imageBytes * 3 / 4, "JXR: Unexpected end of data", 16,
         false},
        {"before the alpha plane", alphaOffset, "JXR: Missing alpha channel", 64, false},
        {"in the alpha plane", (alphaOffset + bytes.size()) / 2, "JXR: Corrupt alpha channel", 64,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cut = PathOf("cut.jxr");
        ASSERT_TRUE(
            WriteBytes(cut, Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(c.size))));
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        ASSERT_EQ(Load(cut, &image.image), IL_PARTIAL) << LastError();
        EXPECT_EQ(errors, std::vector<std::string>{c.message});
        EXPECT_TRUE(warnings.empty()) << warnings[0];
        ASSERT_EQ(image.image.type, c.alpha ? IL_BGRA8 : IL_BGR8);
        const uint32_t size = c.alpha ? 4 : 3;
        // The colour of the rows kept (alpha of a cut plane is not compared).
        for (uint32_t y = 0; y < c.rowsKept; ++y)
            for (uint32_t x = 0; x < 37; ++x)
                for (uint32_t k = 0; k < 3; ++k)
                    ASSERT_EQ(Row(image.image, y)[size * x + k], Row(whole.image, y)[4 * x + k])
                        << x << ", " << y;
    }
}

// Options the codec cannot honour together fall back to full chroma
// instead of failing at the encoder; quality is kept inside 1..100.
// Two bytes changed in a microscope tile's macroblock data once made jxrlib's
// run decoder read far outside its tables and end the process; the load now
// fails with a message instead.
TEST_F(Jxr, DamagedMacroblockDataFailsWithoutEndingTheProcess) {
    const fs::path tile =
        Fixtures() / "first-tiles" / "FL_3channel_2scenes_Zstack_compression85pct.jxr";
    if (!fs::is_regular_file(tile)) GTEST_SKIP() << "no " << tile;
    Bytes bytes = ReadBytes(tile);
    ASSERT_EQ(bytes.size(), 279773u);
    bytes[30873] = 0x32;
    bytes[38542] = 0xB6;
    const std::string path = PathOf("damaged.jxr");
    ASSERT_TRUE(WriteBytes(path, bytes));
    ILImageOwner image;
    EXPECT_LE(Load(path, &image.image), IL_FAILED);
    EXPECT_FALSE(LastError().empty());
    // The stream stays usable: the undamaged tile still loads afterwards.
    EXPECT_EQ(Load(tile, &image.image), IL_OK) << LastError();
}

TEST_F(Jxr, ImpossibleOptionPairsFallBack) {
    struct Case {
        ILPixelType type;
        uint32_t width;
        ILJPEGXROptions options;
    };
    const Case cases[] = {{IL_RGB_HALF, 40, {90, 0, 1, 0}},
                          {IL_RGB_FLOAT, 40, {90, 1, 2, 0}},
                          {IL_BGR8, 8, {90, 2, 2, 0}},
                          {IL_BGR8, 40, {500, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.type);
        ILSetJPEGXROptions(h, &c.options);
        ILImageOwner image;
        ASSERT_EQ(ILAllocImage(&image.image, c.width, 20, c.type, nullptr), IL_OK);
        const std::string path = PathOf("options.jxr");
        ASSERT_EQ(Save(path, image.image), IL_OK) << LastError();
        ILImageOwner back;
        EXPECT_EQ(Load(path, &back.image), IL_OK) << LastError();
        EXPECT_EQ(back.image.width, c.width);
    }
}

// A target that cannot be created fails with the system's reason and
// leaves nothing of jxrlib's behind (the sanitizer build checks).
TEST_F(Jxr, SaveToAFolderThatIsMissingFails) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 8, 8, IL_BGR8, nullptr), IL_OK);
    EXPECT_NE(Save(PathOf("missing/x.jxr"), image.image), IL_OK);
    EXPECT_FALSE(LastError().empty());
}

// Thumbnails decode at 1/2, 1/4 or 1/8 of the size.
TEST_F(Jxr, ThumbnailsDecodeScaled) {
    const std::string path = SaveNoise("big.jxr", 1600, 1200);
    ILSetThumbnailSize(h, 100);
    ILImageOwner small;
    ASSERT_EQ(Load(path, &small.image), IL_OK) << LastError();
    EXPECT_EQ(small.image.width, 200u);
    EXPECT_EQ(small.image.height, 150u);
}

// Texts go out as ASCII entries (three characters inside the entry, longer
// ones in the data area) that exiftool and our reader find again.
TEST_F(Jxr, TextsRoundTripAndReachExiftool) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 16, 16, IL_BGR8, nullptr), IL_OK);
    ILInfo info;
    ILInfoAddText(&info.texts, IL_TEXT_AUTHOR, 3, "Ann");
    ILInfoAddText(&info.texts, IL_TEXT_TITLE, 11, "A long name");
    info.ppiX = 300;
    const std::string path = PathOf("texts.jxr");
    ASSERT_EQ(Save(path, image.image, &info), IL_OK) << LastError();
    ILInfo back;
    ASSERT_EQ(Load(path, nullptr, &back), IL_OK);
    EXPECT_STREQ(ILFindText(&back.texts, IL_TEXT_AUTHOR), "Ann");
    EXPECT_STREQ(ILFindText(&back.texts, IL_TEXT_TITLE), "A long name");
    EXPECT_STREQ(ILFindText(&back.texts, IL_TEXT_SOFTWARE), "Vx codec test");
    EXPECT_EQ(back.ppiX, 300u);
    EXPECT_EQ(back.ppiY, 96u);
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    const std::string dump =
        RunOutput("exiftool -s -Artist -DocumentName -Software '" + path + "'");
    EXPECT_NE(dump.find("Artist                          : Ann"), std::string::npos) << dump;
    EXPECT_NE(dump.find("A long name"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Vx codec test"), std::string::npos) << dump;
}

// Containers built entry by entry around the code-stream of a real file.
class JxrContainer : public Jxr {
protected:
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };

    void SetUp() override {
        Jxr::SetUp();
        const Bytes file = ReadBytes(SaveNoise("source.jxr", 24, 16));
        // Our writer: IFD at 32, image offset and size in entries we find.
        const uint32_t n = file[32] | file[33] << 8;
        for (uint32_t i = 0; i < n; ++i) {
            const size_t at = 34 + 12 * i;
            const uint16_t tag = file[at] | file[at + 1] << 8;
            if (tag == 0xBCC0) offset = Le32(file, at + 8);
            if (tag == 0xBCC1) size = Le32(file, at + 8);
        }
        stream.assign(file.begin() + offset, file.begin() + offset + size);
        pixelFormat.assign(file.begin() + 8, file.begin() + 24);
    }

    // The file: header (version), pixel format at 8, IFD at 32, extra data
    // at 512, the code-stream at 1024. Entries may name "extra" at 512.
    std::string Build(std::vector<Entry> entries, uint16_t version = 0x01BC,
                      const Bytes& extra = {}) {
        Bytes b(1024, 0);
        b[0] = b[1] = 'I';
        b[2] = version & 0xFF;
        b[3] = version >> 8;
        b[4] = 32;
        std::copy(pixelFormat.begin(), pixelFormat.end(), b.begin() + 8);
        b[32] = static_cast<uint8_t>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t* e = b.data() + 34 + 12 * i;
            const Entry& x = entries[i];
            const uint32_t fields[] = {x.tag | uint32_t{x.type} << 16, x.count, x.value};
            std::memcpy(e, fields, 12); // little-endian host
        }
        std::copy(extra.begin(), extra.end(), b.begin() + 512);
        b.insert(b.end(), stream.begin(), stream.end());
        const std::string path = PathOf("built.jxr");
        EXPECT_TRUE(WriteBytes(path, b));
        return path;
    }

    std::vector<Entry> Basic() const {
        return {{0xBC01, 1, 16, 8},
                {0xBC80, 4, 1, 24},
                {0xBC81, 4, 1, 16},
                {0xBCC0, 4, 1, 1024},
                {0xBCC1, 4, 1, size}};
    }

    uint32_t offset = 0, size = 0;
    Bytes stream, pixelFormat;
};

TEST_F(JxrContainer, RefusedHeadersAndEntries) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        uint16_t version;
    };
    std::vector<Entry> beyond = Basic();
    beyond[3].value = 1024 + size; // the code-stream starts at the end of the file
    std::vector<Entry> zeroWidth = Basic();
    zeroWidth[1].value = 0;
    std::vector<Entry> unknownFormat = Basic();
    unknownFormat[0].value = 40; // 16 zero bytes
    std::vector<Entry> formatOfNoBytes = Basic();
    formatOfNoBytes[0].type = 0; // a type of no size: 16 values, no bytes
    const Case cases[] = {{"version 2", Basic(), 0x02BC},
                          {"no entries", {}, 0x01BC},
                          {"beyond the file", beyond, 0x01BC},
                          {"width 0", zeroWidth, 0x01BC},
                          {"unknown pixel format", unknownFormat, 0x01BC},
                          {"pixel format of no bytes", formatOfNoBytes, 0x01BC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(Build(c.entries, c.version), &image.image), IL_INVALID_HEADER);
        EXPECT_EQ(LastError(), "JXR: Invalid image file header");
    }
    ILImageOwner image;
    ASSERT_EQ(Load(Build(Basic()), &image.image), IL_OK) << LastError();
    // Metadata entries of a type of no size hold no bytes: nothing is read
    // from them and the image still loads.
    std::vector<Entry> empty = Basic();
    for (const uint16_t tag : {700, 33723, 34675})
        empty.push_back({tag, 0, 100, 512});
    ILImageOwner again;
    ILInfo info;
    EXPECT_EQ(Load(Build(empty), &again.image, &info), IL_OK) << LastError();
}

// Resolutions by type and rounding, and the defaults when one or both are
// missing; unknown tags warn; an empty ASCII entry is skipped; a multi-value
// SHORT entry is read at its offset without harm.
TEST_F(JxrContainer, ResolutionsTextsAndUnknownTags) {
    const float dpi = 71.6f;
    uint32_t floatBits;
    std::memcpy(&floatBits, &dpi, 4);
    const Bytes rational = {0x1F, 0x1C, 0, 0, 10, 0, 0, 0}; // 7199 / 10
    struct Case {
        std::vector<Entry> extra;
        uint32_t ppiX, ppiY;
    };
    const Case cases[] = {
        {{{0xBC82, 5, 1, 512}, {0xBC83, 11, 1, floatBits}}, 720, 72},
        {{{0xBC82, 11, 1, 0x43960000}}, 300, 300}, // 300.0f
        {{}, 96, 96},
    };
    for (const Case& c : cases) {
        std::vector<Entry> entries = Basic();
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        ILInfo info;
        ASSERT_EQ(Load(Build(entries, 0x01BC, rational), nullptr, &info), IL_OK) << LastError();
        EXPECT_EQ(info.ppiX, c.ppiX);
        EXPECT_EQ(info.ppiY, c.ppiY);
    }

    std::vector<Entry> entries = Basic();
    entries.push_back({315, 2, 0, 0});      // Artist, empty
    entries.push_back({50000, 3, 1, 7});    // unknown
    entries.push_back({0xBC02, 3, 6, 512}); // six SHORTs at 512
    warnings.clear();
    ILInfo info;
    ILImageOwner image;
    ASSERT_EQ(Load(Build(entries, 0x01BC, rational), &image.image, &info), IL_OK) << LastError();
    EXPECT_EQ(ILFindText(&info.texts, IL_TEXT_AUTHOR), nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{"JXR: Unrecognized tag 50000 (0xc350)"});
}

} // namespace
