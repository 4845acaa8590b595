// Every layout of samples a format writes (grey, grey and alpha, RGB, RGBA,
// CMYK; 8 and 16 bits) under a profile of every colour space (grey, RGB,
// CMYK, Lab, six channels), in JP2, PNG, JPEG, TIFF and JPEG XR: a profile
// of the samples' own space is applied without a word, any other is not
// applied, and the samples load as stored with one warning. The files are
// our savers' with the profile put into their containers here; under the
// sanitizers this also shows that no row is read past its buffer.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "profile_files.h"
#include "support/files.h"
#include "support/test_profiles.h"
#include "support/tools.h"

using namespace vxtest;

namespace {

// A CMYK input profile whose table darkens with every ink.
cmsHPROFILE CmykProfile() {
    return SampledLabProfile(
        cmsSigInputClass, cmsSigCmykData, 5,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0,
                         k = in[3] / 65535.0;
            const double r = (1 - c) * (1 - k), g = (1 - m) * (1 - k), b = (1 - y) * (1 - k);
            const cmsCIELab lab = {100 * (0.3 * r + 0.59 * g + 0.11 * b), 60 * (r - g),
                                   60 * (g - b)};
            cmsFloat2LabEncodedV2(out, &lab);
            return 1;
        });
}

struct Layout {
    const char* name;
    ILPixelType type;
    const char* space; // as a warning names the samples' colours
};

constexpr Layout kGrey8{"grey 8", IL_GREY8, "grey"}, kGreyA8{"grey+alpha 8", IL_GREY_A8, "grey"},
    kRgb8{"RGB 8", IL_BGR8, "RGB"}, kRgba8{"RGBA 8", IL_BGRA8, "RGB"},
    kCmyk8{"CMYK 8", IL_CMYK8, "CMYK"}, kGrey16{"grey 16", IL_GREY16, "grey"},
    kGreyA16{"grey+alpha 16", IL_GREY_A16, "grey"}, kRgb16{"RGB 16", IL_BGR16, "RGB"},
    kRgba16{"RGBA 16", IL_BGRA16, "RGB"}, kCmyk16{"CMYK 16", IL_CMYK16, "CMYK"};

struct Format {
    const char* extension;
    std::vector<Layout> layouts; // the layouts its saver writes as they are
};

class ProfileSweep : public CodecTest {};

TEST_F(ProfileSweep, AProfileOfAnotherSpaceLeavesTheSamplesAsStored) {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    struct Profile {
        const char* space;
        std::vector<uint8_t> icc;
    } const profiles[] = {
        {"grey", ProfileBytes(cmsCreateGrayProfile(&d65, gamma))},
        {"RGB", ProfileBytes(Gamma22RgbProfile())},
        {"CMYK", ProfileBytes(CmykProfile())},
        {"Lab", ProfileBytes(cmsCreateLab4Profile(nullptr))},
        {"6-channel", ProfileBytes(DeviceSpaceProfile(cmsSigMCH6Data))},
    };
    cmsFreeToneCurve(gamma);
    const Format formats[] = {
        {"jp2", {kGrey8, kGreyA8, kRgb8, kRgba8, kGrey16, kGreyA16, kRgb16, kRgba16}},
        {"png", {kGrey8, kGreyA8, kRgb8, kRgba8, kGrey16, kGreyA16, kRgb16, kRgba16}},
        {"jpg", {kGrey8, kRgb8, kCmyk8}},
        {"tif",
         {kGrey8, kGreyA8, kRgb8, kRgba8, kCmyk8, kGrey16, kGreyA16, kRgb16, kRgba16, kCmyk16}},
        {"jxr", {kGrey8, kRgb8, kRgba8, kGrey16, kRgb16, kRgba16}},
    };
    // PNG files without the sRGB chunk, which a profile would contradict.
    ILPNGOptions png;
    ASSERT_TRUE(ILGetPNGOptions(h, &png));
    png.gamma = 0;
    ASSERT_TRUE(ILSetPNGOptions(h, &png));

    constexpr uint32_t kWidth = 13, kHeight = 7;
    for (const Format& f : formats) {
        for (const Layout& l : f.layouts) {
            OwnedImage source;
            ASSERT_EQ(ILCreateImage(&source, kWidth, kHeight, l.type, nullptr), IL_OK);
            for (uint32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < source.stride; ++x)
                    source.data[y * source.stride + x] = static_cast<uint8_t>(31 * x + 57 * y + 3);
            const std::string plain = PathOf(std::string("plain.") + f.extension);
            SCOPED_TRACE(std::string(f.extension) + ", " + l.name);
            if (ILPixelModel(l.type) == IL_MODEL_CMYK && std::string(f.extension) != "jxr") {
                // Our JPEG and TIFF savers write no CMYK: ImageMagick's from
                // the raw samples.
                if (!HaveTool("convert")) continue;
                const std::string raw = PathOf("samples.cmyk");
                std::vector<uint8_t> samples;
                const size_t row = size_t{kWidth} * 4 * ILBitsPerSample(l.type) / 8;
                for (uint32_t y = 0; y < kHeight; ++y)
                    samples.insert(samples.end(), Row(source, y), Row(source, y) + row);
                ASSERT_TRUE(WriteBytes(raw, samples));
                ASSERT_EQ(Shell("convert -size " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -depth " +
                                std::to_string(ILBitsPerSample(l.type)) + " 'cmyk:" + raw + "' '" +
                                plain + "'"),
                          0);
            } else {
                ASSERT_EQ(Save(plain, source), IL_OK) << LastError();
            }
            OwnedImage stored;
            errors.clear();
            warnings.clear();
            ASSERT_EQ(Load(plain, &stored), IL_OK) << LastError();
            ASSERT_TRUE(warnings.empty()) << warnings[0];
            // The file holds the layout as it is (CMYK may load as RGB).
            if (ILPixelModel(l.type) != IL_MODEL_CMYK) {
                ASSERT_EQ(ILPixelModel(stored.type), ILPixelModel(l.type));
                ASSERT_EQ(ILBitsPerSample(stored.type), ILBitsPerSample(l.type));
            }
            ASSERT_EQ(stored.type & IL_EXTRA_ALPHA, l.type & IL_EXTRA_ALPHA);
            const std::vector<uint8_t> file = ReadBytes(plain);
            for (const Profile& p : profiles) {
                SCOPED_TRACE(std::string(p.space) + " profile");
                const std::string embedded = PathOf(std::string("embedded.") + f.extension);
                const std::vector<uint8_t> with = WithProfile(f.extension, file, p.icc);
                ASSERT_FALSE(with.empty());
                ASSERT_TRUE(WriteBytes(embedded, with));
                errors.clear();
                warnings.clear();
                OwnedImage loaded;
                ASSERT_EQ(Load(embedded, &loaded), IL_OK) << LastError();
                EXPECT_TRUE(errors.empty()) << errors[0];
                if (std::string(p.space) == l.space) {
                    EXPECT_TRUE(warnings.empty()) << warnings[0];
                    continue;
                }
                ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings[0]);
                EXPECT_NE(warnings[0].find(std::string("The embedded colour profile is not "
                                                       "applied: it describes ") +
                                           p.space + " colours, the samples are " + l.space),
                          std::string::npos)
                    << warnings[0];
                ASSERT_EQ(loaded.type, stored.type);
                // Row by row: the padding of a row is no sample.
                const size_t row =
                    size_t{kWidth} * ILChannelCount(stored.type) * ILBitsPerSample(stored.type) / 8;
                for (uint32_t y = 0; y < kHeight; ++y)
                    EXPECT_EQ(std::memcmp(Row(loaded, y), Row(stored, y), row), 0) << "row " << y;
            }
        }
    }
}

} // namespace
