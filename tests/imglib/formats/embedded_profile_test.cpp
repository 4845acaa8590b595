// Profiles embedded in files: one that cannot be used is not
// applied, whatever the format, and the samples load as they are stored
// with a warning naming the fault; a sound one still converts the samples.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "imglib/convert/cms.h"
#include "support/files.h"
#include "support/test_profiles.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class EmbeddedProfile : public CodecTest {};

// An RGB profile with gamma 2.2 whose colorants are then overwritten where
// given (red, green, blue XYZ).
cmsHPROFILE RgbProfile(const cmsCIEXYZ* colorants = nullptr) {
    cmsHPROFILE profile = Gamma22RgbProfile();
    if (colorants) {
        cmsWriteTag(profile, cmsSigRedColorantTag, &colorants[0]);
        cmsWriteTag(profile, cmsSigGreenColorantTag, &colorants[1]);
        cmsWriteTag(profile, cmsSigBlueColorantTag, &colorants[2]);
    }
    return profile;
}

// What lcms2 reads back from the profile's bytes, as a file carries them.
cmsHPROFILE Reread(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return cmsOpenProfileFromMem(bytes.data(), size);
}

constexpr cmsCIEXYZ kZero[3] = {};

TEST_F(EmbeddedProfile, FaultsOfProfilesThatCannotDescribeColours) {
    // The colorants of relax.jp2's profile: one non-zero number in nine.
    const cmsCIEXYZ relax[3] = {{0, 0, 0}, {-32768, 0, 0}, {0, 0, 0}};
    // Independent colorants whose sum is a deep red, not a white.
    const cmsCIEXYZ red[3] = {{1.6, 0.8, 0.05}, {0.1, 0.2, 0.05}, {0.05, 0.02, 0.1}};
    cmsToneCurve* flat = cmsBuildGamma(nullptr, 1.0);
    const uint16_t half[2] = {0x8000, 0x8000};
    cmsToneCurve* constant = cmsBuildTabulatedToneCurve16(nullptr, 2, half);
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    struct Case {
        const char* name;
        cmsHPROFILE profile;
        const char* fault; // null: sound
    } cases[] = {
        {"sRGB", cmsCreate_sRGBProfile(), nullptr},
        {"wide gamut", RgbProfile(), nullptr},
        {"grey", cmsCreateGrayProfile(&d65, flat), nullptr},
        {"zero colorants", RgbProfile(kZero), "its colorant matrix is singular"},
        {"relax.jp2's colorants", RgbProfile(relax), "its colorant matrix is singular"},
        {"colorants adding up to red", RgbProfile(red),
         "its white point is far from its colorants"},
        {"grey of one level", cmsCreateGrayProfile(&d65, constant), "it maps every colour to one"},
    };
    cmsFreeToneCurve(flat);
    cmsFreeToneCurve(constant);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmsHPROFILE profile = Reread(c.profile);
        ASSERT_NE(profile, nullptr);
        const char* fault = ILProfileFault(profile);
        if (c.fault)
            EXPECT_STREQ(fault, c.fault);
        else
            EXPECT_EQ(fault, nullptr) << fault;
        cmsCloseProfile(profile);
    }
}

// A profile's bytes as a file carries them.
std::vector<uint8_t> Bytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// An RGB profile whose three curves are the given one, which it frees.
std::vector<uint8_t> WithCurve(cmsToneCurve* curve) {
    cmsHPROFILE profile = RgbProfileWithCurve(curve);
    cmsFreeToneCurve(curve);
    return Bytes(profile);
}

// Each format's file with a profile that cannot be used (it does not open,
// does not fit the samples, or cannot describe colours) loads as the same
// file without it, with one warning naming the fault; with a sound profile
// the samples change and nothing is said.
TEST_F(EmbeddedProfile, UnusableProfilesLoadTheSamplesAsStored) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "no exiftool";
    OwnedImage colour, grey;
    ASSERT_EQ(ILCreateImage(&colour, 8, 6, IL_BGR8, nullptr), IL_OK);
    ASSERT_EQ(ILCreateImage(&grey, 8, 6, IL_GREY8, nullptr), IL_OK);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 24; ++x)
            colour.data[y * colour.stride + x] = static_cast<uint8_t>(40 + 9 * x + 23 * y);
        for (uint32_t x = 0; x < 8; ++x)
            grey.data[y * grey.stride + x] = static_cast<uint8_t>(20 + 25 * x + 11 * y);
    }

    std::vector<uint8_t> cut = Bytes(Gamma22RgbProfile());
    cut.resize(100);
    // The tag count of a bit-damaged profile: far more tags than it holds.
    std::vector<uint8_t> tags = Bytes(Gamma22RgbProfile());
    tags[128] = 0, tags[129] = 0, tags[130] = 0x07, tags[131] = 0x77;
    // Curves a file can carry (parameters of 16.16 fixed point) that send
    // every level but black to white.
    const cmsFloat64Number extreme[5] = {2.4, 32767, 0, 1, 0};
    const cmsFloat64Number tiny[1] = {1.0 / 65536};
    struct Case {
        const char* name;
        std::vector<uint8_t> icc;
        bool grey;         // a grey picture, else a colour one
        const char* fault; // null: a sound profile, applied
    } cases[] = {
        {"wide gamut", Bytes(Gamma22RgbProfile()), false, nullptr},
        {"zero colorants", Bytes(RgbProfile(kZero)), false, "its colorant matrix is singular"},
        {"cut to 100 bytes", cut, false, "it is cut short"},
        {"tag count damaged", tags, false, "it cannot be read"},
        {"CMYK", Bytes(DeviceSpaceProfile(cmsSigCmykData)), false,
         "it describes CMYK colours, the samples are RGB"},
        {"Lab", Bytes(cmsCreateLab4Profile(nullptr)), false,
         "it describes Lab colours, the samples are RGB"},
        {"15 channels", Bytes(DeviceSpaceProfile(cmsSig15colorData)), false,
         "it describes 15-channel colours, the samples are RGB"},
        {"RGB over grey", Bytes(Gamma22RgbProfile()), true,
         "it describes RGB colours, the samples are grey"},
        {"extreme parametric curve", WithCurve(cmsBuildParametricToneCurve(nullptr, 4, extreme)),
         false, "it maps a ramp of colours to a handful"},
        {"gamma -2.2", WithCurve(cmsBuildGamma(nullptr, -2.2)), false,
         "its tone curves do not rise"},
        {"gamma 1/65536", WithCurve(cmsBuildParametricToneCurve(nullptr, 1, tiny)), false,
         "it maps a ramp of colours to a handful"},
    };

    // The PNG without the sRGB chunk, which an added profile would contradict.
    ILPNGOptions png;
    ASSERT_TRUE(ILGetPNGOptions(h, &png));
    png.gamma = 0;
    ASSERT_TRUE(ILSetPNGOptions(h, &png));
    for (const char* extension : {"png", "jpg", "tif", "jp2"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(extension) + ": " + c.name);
            const std::string plain = PathOf(std::string("plain.") + extension);
            ASSERT_EQ(Save(plain, c.grey ? grey : colour), IL_OK) << LastError();
            OwnedImage stored;
            ASSERT_EQ(Load(plain, &stored), IL_OK) << LastError();
            const size_t bytes = static_cast<size_t>(stored.stride) * stored.height;
            const std::string icc = PathOf("embedded.icc");
            WriteBytes(icc, c.icc);
            const std::string file = PathOf(std::string("embedded.") + extension);
            fs::copy_file(plain, file, fs::copy_options::overwrite_existing);
            ASSERT_EQ(Shell("exiftool -q -q -overwrite_original '-ICC_Profile<=" + icc + "' '" +
                            file + "'"),
                      0);
            errors.clear();
            warnings.clear();
            OwnedImage loaded;
            ASSERT_EQ(Load(file, &loaded), IL_OK) << LastError();
            EXPECT_TRUE(errors.empty()) << errors[0];
            ASSERT_EQ(loaded.type, stored.type);
            const bool same = std::memcmp(loaded.data, stored.data, bytes) == 0;
            if (c.fault) {
                EXPECT_TRUE(same);
                ASSERT_EQ(warnings.size(), 1u);
                // libpng refuses some profiles itself, in its own words.
                const bool png = std::string(extension) == "png" &&
                                 warnings[0].find("PNG: iCCP: ") == 0;
                EXPECT_TRUE(png || warnings[0].find(std::string("The embedded colour profile is "
                                                                "not applied: ") +
                                                    c.fault) != std::string::npos)
                    << warnings[0];
            } else {
                EXPECT_FALSE(same);
                EXPECT_TRUE(warnings.empty()) << warnings[0];
            }
        }
    }
}

} // namespace
