// Profiles embedded in files: one that cannot describe colours is not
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

// Each format's file with a profile whose colorants are all zero loads as
// the same file without it; with a sound profile the samples change.
TEST_F(EmbeddedProfile, ZeroColorantsLoadTheSamplesAsStored) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "no exiftool";
    OwnedImage picture;
    ASSERT_EQ(ILCreateImage(&picture, 8, 6, IL_BGR8, nullptr), IL_OK);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 24; ++x)
            picture.data[y * picture.stride + x] = static_cast<uint8_t>(40 + 9 * x + 23 * y);
    for (auto [name, colorants] : {std::pair{"zero.icc", kZero}, {"wide.icc", nullptr}}) {
        cmsHPROFILE profile = RgbProfile(colorants);
        ASSERT_TRUE(cmsSaveProfileToFile(profile, PathOf(name).c_str()));
        cmsCloseProfile(profile);
    }

    // The PNG without the sRGB chunk, which an added profile would contradict.
    ILPNGOptions png;
    ASSERT_TRUE(ILGetPNGOptions(h, &png));
    png.gamma = 0;
    ASSERT_TRUE(ILSetPNGOptions(h, &png));
    for (const char* extension : {"png", "jpg", "tif"}) {
        SCOPED_TRACE(extension);
        const std::string plain = PathOf(std::string("plain.") + extension);
        ASSERT_EQ(Save(plain, picture), IL_OK) << LastError();
        OwnedImage stored;
        ASSERT_EQ(Load(plain, &stored), IL_OK) << LastError();
        const size_t bytes = static_cast<size_t>(stored.stride) * stored.height;
        for (const char* icc : {"zero", "wide"}) {
            SCOPED_TRACE(icc);
            const std::string file = PathOf(std::string(icc) + "." + extension);
            fs::copy_file(plain, file, fs::copy_options::overwrite_existing);
            ASSERT_EQ(Shell("exiftool -q -overwrite_original '-ICC_Profile<=" +
                            PathOf(std::string(icc) + ".icc") + "' '" + file + "'"),
                      0);
            warnings.clear();
            OwnedImage loaded;
            ASSERT_EQ(Load(file, &loaded), IL_OK) << LastError();
            ASSERT_EQ(loaded.type, stored.type);
            const bool same = std::memcmp(loaded.data, stored.data, bytes) == 0;
            if (std::string(icc) == "zero") {
                EXPECT_TRUE(same);
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_NE(warnings[0].find("The embedded colour profile is not applied: its "
                                           "colorant matrix is singular"),
                          std::string::npos)
                    << warnings[0];
            } else {
                EXPECT_FALSE(same);
                EXPECT_TRUE(warnings.empty()) << warnings[0];
            }
        }
    }
}

} // namespace
