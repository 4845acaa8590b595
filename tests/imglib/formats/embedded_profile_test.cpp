// Profiles embedded in files: one that cannot be used is not
// applied, whatever the format, and the samples load as they are stored
// with a warning naming the fault; a sound one still converts the samples.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "profile_files.h"
#include "imglib/convert/cms.h"
#include "support/files.h"
#include "support/test_profiles.h"
#include "tiff_files.h"

using namespace vxtest;

namespace {

struct ProfileCase;

class EmbeddedProfile : public CodecTest {
protected:
    void ExpectLoadWithProfile(const std::string& extension, const ProfileCase& c,
                               const ILImage& picture);
};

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

// An RGB profile whose three curves are the given one, which it frees.
std::vector<uint8_t> WithCurve(cmsToneCurve* curve) {
    cmsHPROFILE profile = RgbProfileWithCurve(curve);
    cmsFreeToneCurve(curve);
    return ProfileBytes(profile);
}

// An RGB input profile of version 2 whose device-to-Lab table (written as
// lut16) takes the given input curve on every channel and a grid of the
// given points, sampled from a plain RGB-to-Lab formula.
cmsHPROFILE RgbLutProfile(int grid, const cmsToneCurve* input, bool lut8 = false) {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(input), const_cast<cmsToneCurve*>(input),
                               const_cast<cmsToneCurve*>(input)};
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsStage* clut =
        cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid), 3, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
            const cmsCIELab lab = {100 * (0.3 * r + 0.59 * g + 0.11 * b), 60 * (r - g),
                                   60 * (g - b)};
            cmsFloat2LabEncodedV2(out, &lab);
            return 1;
        },
        nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* output[3] = {linear, linear, linear};
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, output));
    cmsFreeToneCurve(linear);
    if (lut8) cmsPipelineSetSaveAs8bitsFlag(lut, true);
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    return profile;
}

std::vector<uint8_t> LutBytes(int grid) {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    std::vector<uint8_t> bytes = ProfileBytes(RgbLutProfile(grid, linear));
    cmsFreeToneCurve(linear);
    return bytes;
}

// A tabulated curve of 256 entries from white down to black.
cmsToneCurve* FallingCurve() {
    uint16_t falling[256];
    for (int i = 0; i < 256; ++i)
        falling[i] = static_cast<uint16_t>((255 - i) * 257);
    return cmsBuildTabulatedToneCurve16(nullptr, 256, falling);
}

// The profile's bytes with a four-byte value changed.
std::vector<uint8_t> Patched(std::vector<uint8_t> icc, size_t at, uint32_t v) {
    SetBe32(&icc, at, v);
    return icc;
}

std::vector<uint8_t> Sig(const char* s) {
    return {static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2]),
            static_cast<uint8_t>(s[3])};
}

struct ProfileCase {
    const char* name;
    std::vector<uint8_t> icc;
    bool grey;         // a grey picture, else a colour one
    const char* fault; // null: a sound profile, applied
    bool same = false; // a sound profile that leaves sRGB samples as they are
};

// The pictures the files hold: a colour and a grey one of 8 x 6.
void MakePictures(OwnedImage& colour, OwnedImage& grey) {
    ASSERT_EQ(ILCreateImage(&colour, 8, 6, IL_BGR8, nullptr), IL_OK);
    ASSERT_EQ(ILCreateImage(&grey, 8, 6, IL_GREY8, nullptr), IL_OK);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 24; ++x)
            colour.data[y * colour.stride + x] = static_cast<uint8_t>(40 + 9 * x + 23 * y);
        for (uint32_t x = 0; x < 8; ++x)
            grey.data[y * grey.stride + x] = static_cast<uint8_t>(20 + 25 * x + 11 * y);
    }
}

// Sound profiles first, then one of each fault.
void ProfileCases(std::vector<ProfileCase>& cases) {
    const std::vector<uint8_t> wide = ProfileBytes(Gamma22RgbProfile());
    std::vector<uint8_t> cut = wide;
    cut.resize(100);
    // The tag count of a bit-damaged profile: far more tags than it holds.
    const std::vector<uint8_t> tags = Patched(wide, 128, 0x00000777);
    // Curves a file can carry (parameters of 16.16 fixed point) that send
    // every level but black to white.
    const cmsFloat64Number extreme[5] = {2.4, 32767, 0, 1, 0};
    const cmsFloat64Number tiny[1] = {1.0 / 65536};
    // The curve of broadcast video, as a v4 parametric function.
    const cmsFloat64Number video[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    // Curves lcms2 does not read: a table of 65,535 entries, a parametric
    // function of type 9.
    std::vector<uint8_t> table = Sig("curv");
    table.resize(8);
    table.insert(table.end(), {0x00, 0x00, 0xFF, 0xFF});
    for (uint32_t i = 0; i < 65535; ++i)
        table.insert(table.end(), {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
    std::vector<uint8_t> type9 = Sig("para");
    type9.insert(type9.end(), {0, 0, 0, 0, 0, 9, 0, 0});
    type9.resize(type9.size() + 7 * 4, 0x01);
    const std::vector<std::string> trcs = {"rTRC", "gTRC", "bTRC"};
    // A v2 LUT profile (lut16: grid at byte 10 of its table, input entries
    // at 48) and a v4 one (lutAtoB: the colour table's offset at 24).
    const std::vector<uint8_t> lut = LutBytes(9);
    const size_t mft2 = TagData(lut, "A2B0");
    ASSERT_NE(mft2, 0u);
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE v4 = RgbLutProfile(9, linear);
    cmsSetProfileVersion(v4, 4.3);
    const std::vector<uint8_t> lut4 = ProfileBytes(v4);
    ASSERT_NE(TagData(lut4, "A2B0"), 0u);
    cmsToneCurve* falling = FallingCurve();
    const std::vector<uint8_t> fallingLut = ProfileBytes(RgbLutProfile(9, falling));
    cmsFreeToneCurve(linear);
    std::vector<uint8_t> grid1 = lut;
    grid1[mft2 + 10] = 1;
    // A localised description claiming 65,536 records in a tag of a few.
    const size_t desc = TagData(wide, "desc");
    ASSERT_NE(desc, 0u);
    cases = {
        {"wide gamut", wide, false, nullptr},
        {"sRGB", ProfileBytes(cmsCreate_sRGBProfile()), false, nullptr, true},
        {"v4 parametric curve", WithCurve(cmsBuildParametricToneCurve(nullptr, 4, video)), false,
         nullptr},
        {"LUT of grid 2", LutBytes(2), false, nullptr},
        {"LUT of grid 33", LutBytes(33), false, nullptr},
        {"LUT of grid 100", LutBytes(100), false, nullptr},
        {"v4 LUT", lut4, false, nullptr},
        {"zero colorants", ProfileBytes(RgbProfile(kZero)), false,
         "its colorant matrix is singular"},
        {"cut to 100 bytes", cut, false, "it is cut short"},
        {"size field of 2 GB", Patched(wide, 0, 0x80000000), false, "it is cut short"},
        {"tag count damaged", tags, false, "it cannot be read"},
        {"tag past the end", Patched(wide, TagEntry(wide, "gXYZ") + 4, 0x00100000), false,
         "it cannot be read"},
        {"65,535-entry curves", WithTag(wide, trcs, table), false, "it cannot be read"},
        {"parametric curve of type 9", WithTag(wide, trcs, type9), false, "it cannot be read"},
        {"lut16 of grid 1", grid1, false, "it cannot be read"},
        {"text records past their tag", Patched(wide, desc + 8, 0x00010000), false,
         "its text tags are damaged"},
        {"lut16 of one-entry input tables", Patched(lut, mft2 + 48, 0x00010100), false,
         "it cannot be read"},
        {"lutAtoB table past its tag", Patched(lut4, TagData(lut4, "A2B0") + 24, 0x7FFFFFF0), false,
         "it cannot be read"},
        {"device link", Patched(wide, 12, cmsSigLinkClass), false, "it is a device link"},
        {"device link of 3-channel colours",
         Patched(Patched(wide, 12, cmsSigLinkClass), 16, cmsSig3colorData), false,
         "it is a device link"},
        {"named colours", Patched(wide, 12, cmsSigNamedColorClass), false,
         "it is a named-colour profile"},
        {"class zzzz", Patched(wide, 12, 0x7A7A7A7A), false, "its class is unknown"},
        {"CMYK", ProfileBytes(DeviceSpaceProfile(cmsSigCmykData)), false,
         "it describes CMYK colours, the samples are RGB"},
        {"Lab", ProfileBytes(cmsCreateLab4Profile(nullptr)), false,
         "it describes Lab colours, the samples are RGB"},
        {"15 channels", ProfileBytes(DeviceSpaceProfile(cmsSig15colorData)), false,
         "it describes 15-channel colours, the samples are RGB"},
        {"RGB over grey", wide, true, "it describes RGB colours, the samples are grey"},
        {"extreme parametric curve", WithCurve(cmsBuildParametricToneCurve(nullptr, 4, extreme)),
         false, "it maps a ramp of colours to a handful"},
        {"gamma -2.2", WithCurve(cmsBuildGamma(nullptr, -2.2)), false,
         "its tone curves do not rise"},
        {"falling tabulated curves", WithCurve(cmsDupToneCurve(falling)), false,
         "its tone curves do not rise"},
        {"lut16 of falling input tables", fallingLut, false, "its tone curves do not rise"},
        {"gamma 1/65536", WithCurve(cmsBuildParametricToneCurve(nullptr, 1, tiny)), false,
         "it maps a ramp of colours to a handful"},
    };
    cmsFreeToneCurve(falling);
}

// Saves the picture as a plain file and again with the case's profile, and
// compares the two loads and what was said.
void EmbeddedProfile::ExpectLoadWithProfile(const std::string& extension, const ProfileCase& c,
                                            const ILImage& picture) {
    ASSERT_FALSE(c.icc.empty());
    const std::string plain = PathOf("plain." + extension);
    ASSERT_EQ(Save(plain, picture), IL_OK) << LastError();
    OwnedImage stored;
    ASSERT_EQ(Load(plain, &stored), IL_OK) << LastError();
    const size_t bytes = static_cast<size_t>(stored.stride) * stored.height;
    const std::string file = PathOf("embedded." + extension);
    const std::vector<uint8_t> with = WithProfile(extension, ReadBytes(plain), c.icc);
    ASSERT_FALSE(with.empty());
    ASSERT_TRUE(WriteBytes(file, with));
    errors.clear();
    warnings.clear();
    OwnedImage loaded;
    ASSERT_EQ(Load(file, &loaded), IL_OK) << LastError();
    EXPECT_TRUE(errors.empty()) << errors[0];
    ASSERT_EQ(loaded.type, stored.type);
    const bool same = std::memcmp(loaded.data, stored.data, bytes) == 0;
    if (c.fault) {
        EXPECT_TRUE(same);
        ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings[0]);
        EXPECT_NE(
            warnings[0].find(std::string("The embedded colour profile is not applied: ") + c.fault),
            std::string::npos)
            << warnings[0];
    } else {
        // JPEG XR applies only the profiles of CMYK samples.
        if (!c.same && extension != "jxr") {
            EXPECT_FALSE(same);
        }
        EXPECT_TRUE(warnings.empty()) << warnings[0];
    }
}

// Each format's file with a profile that cannot be used (it does not open,
// does not fit the samples, or cannot describe colours) loads as the same
// file without it, with one warning naming the fault; with a sound profile
// the samples change and nothing is said.
TEST_F(EmbeddedProfile, UnusableProfilesLoadTheSamplesAsStored) {
    OwnedImage colour, grey;
    ASSERT_NO_FATAL_FAILURE(MakePictures(colour, grey));
    std::vector<ProfileCase> cases;
    ASSERT_NO_FATAL_FAILURE(ProfileCases(cases));

    // The PNG without the sRGB chunk, which an added profile would contradict.
    ILPNGOptions png;
    ASSERT_TRUE(ILGetPNGOptions(h, &png));
    png.gamma = 0;
    ASSERT_TRUE(ILSetPNGOptions(h, &png));
    for (const std::string extension : {"png", "jpg", "tif", "jp2", "jxr"}) {
        for (const ProfileCase& c : cases) {
            SCOPED_TRACE(extension + ": " + c.name);
            ASSERT_NO_FATAL_FAILURE(ExpectLoadWithProfile(extension, c, c.grey ? grey : colour));
        }
    }
}

// Sound profiles in TIFF files of every layout that can take them: 16-bit
// and float grey under grey profiles (gamma 2.2 in v2 and v4, a v2 LUT),
// palettes under RGB ones (matrix and curves, lut8, lut16), and six inks
// under a six-channel profile, each applied without a word: grey and
// palettes as the same profile in a PNG of the same samples is; a profile
// of another space leaves six inks as stored with one warning naming them.
TEST_F(EmbeddedProfile, TiffAppliesSoundProfilesOfEveryLayout) {
    h->loadMode = 1; // 8-bit B, G, R: one type to compare
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE greyV2 = cmsCreateGrayProfile(&d65, gamma);
    cmsSetProfileVersion(greyV2, 2.1);
    cmsHPROFILE greyV4 = cmsCreateGrayProfile(&d65, gamma);
    cmsSetProfileVersion(greyV4, 4.3);
    cmsFreeToneCurve(gamma);
    // A grey LUT profile: lightness from the grey level, squared.
    cmsHPROFILE greyLut = SampledLabProfile(
        cmsSigInputClass, cmsSigGrayData, 17,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            const double g = in[0] / 65535.0;
            const cmsCIELab lab = {100 * g * g, 0, 0};
            cmsFloat2LabEncodedV2(out, &lab);
            return 1;
        });
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const std::vector<uint8_t> lut8 = ProfileBytes(RgbLutProfile(9, linear, true));
    cmsFreeToneCurve(linear);
    ASSERT_EQ(
        std::string(lut8.begin() + TagData(lut8, "A2B0"), lut8.begin() + TagData(lut8, "A2B0") + 4),
        "mft1");
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> greyProfiles = {
        {"grey gamma 2.2 v2", ProfileBytes(greyV2)},
        {"grey gamma 2.2 v4", ProfileBytes(greyV4)},
        {"grey lut16", ProfileBytes(greyLut)}};
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> rgbProfiles = {
        {"matrix and curves", ProfileBytes(Gamma22RgbProfile())},
        {"lut8", lut8},
        {"lut16", LutBytes(9)}};

    // PNG without the sRGB chunk, which an added profile would contradict.
    ILPNGOptions png;
    ASSERT_TRUE(ILGetPNGOptions(h, &png));
    png.gamma = 0;
    ASSERT_TRUE(ILSetPNGOptions(h, &png));
    constexpr uint32_t kWidth = 16, kHeight = 8;
    OwnedImage grey16, greyFloat, indexed;
    ASSERT_EQ(ILCreateImage(&grey16, kWidth, kHeight, IL_GREY16, nullptr), IL_OK);
    ASSERT_EQ(ILCreateImage(&greyFloat, kWidth, kHeight, IL_GREY_FLOAT, nullptr), IL_OK);
    ASSERT_EQ(ILCreateImage(&indexed, kWidth, kHeight, IL_INDEX8, nullptr), IL_OK);
    indexed.palette = new ILPalette(256);
    for (uint32_t i = 0; i < indexed.palette->count; ++i)
        indexed.palette->SetEntryBGR8(i, uint8_t(255 - i), uint8_t(i * 7), uint8_t(i));
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t v = (x * kHeight + y) * 65535 / (kWidth * kHeight - 1);
            reinterpret_cast<uint16_t*>(grey16.data + y * grey16.stride)[x] = uint16_t(v);
            reinterpret_cast<float*>(greyFloat.data + y * greyFloat.stride)[x] = float(v / 65535.0);
            indexed.data[y * indexed.stride + x] = uint8_t(x * kHeight + y);
        }

    // Loads the file with the profile; false when it is not loaded silently.
    auto load = [&](const std::string& extension, const ILImage& image,
                    const std::vector<uint8_t>& icc, OwnedImage* out) {
        const std::string plain = PathOf("plain." + extension);
        EXPECT_EQ(Save(plain, image), IL_OK) << LastError();
        const std::string file = PathOf("embedded." + extension);
        EXPECT_TRUE(WriteBytes(
            file, icc.empty() ? ReadBytes(plain) : WithProfile(extension, ReadBytes(plain), icc)));
        errors.clear();
        warnings.clear();
        EXPECT_EQ(Load(file, out), IL_OK) << LastError();
        EXPECT_TRUE(warnings.empty()) << warnings[0];
        EXPECT_TRUE(errors.empty()) << errors[0];
        EXPECT_EQ(out->type, IL_BGR8);
    };
    auto worst = [](const ILImage& a, const ILImage& b) {
        int most = 0;
        for (uint32_t y = 0; y < a.height; ++y)
            for (uint32_t x = 0; x < a.width * 3; ++x)
                most = std::max(most, std::abs(Row(a, y)[x] - int{Row(b, y)[x]}));
        return most;
    };
    const std::vector<uint8_t> none;
    struct Layout {
        const char* name;
        const ILImage* image;
        const std::vector<std::pair<const char*, std::vector<uint8_t>>>* profiles;
        const ILImage* pngImage; // the same samples as PNG writes them
    } const layouts[] = {{"grey 16", &grey16, &greyProfiles, &grey16},
                         {"grey float", &greyFloat, &greyProfiles, &grey16},
                         {"palette", &indexed, &rgbProfiles, &indexed}};
    for (const Layout& l : layouts)
        for (const auto& [name, icc] : *l.profiles) {
            SCOPED_TRACE(std::string(l.name) + ", " + name);
            OwnedImage stored, tiff, png;
            load("tif", *l.image, none, &stored);
            load("tif", *l.image, icc, &tiff);
            load("png", *l.pngImage, icc, &png);
            EXPECT_GT(worst(tiff, stored), 8);
            EXPECT_LE(worst(tiff, png), 1);
        }
    // Packed grey samples take no transform: said, not dropped silently.
    OwnedImage grey4;
    ASSERT_EQ(ILCreateImage(&grey4, kWidth, kHeight, IL_GREY4, nullptr), IL_OK);
    const std::string plain = PathOf("grey4.tif");
    ASSERT_EQ(Save(plain, grey4), IL_OK) << LastError();
    ASSERT_TRUE(WriteBytes(PathOf("grey4p.tif"),
                           WithProfile("tif", ReadBytes(plain), greyProfiles[0].second)));
    warnings.clear();
    OwnedImage loaded;
    EXPECT_EQ(Load(PathOf("grey4p.tif"), &loaded), IL_OK) << LastError();
    EXPECT_EQ(warnings,
              std::vector<std::string>{"TIFF: The embedded colour profile is not applied: "
                                       "samples of 4 bits take none"});
}

// Six inks under a six-channel profile (either name of the space) are
// applied; a profile of any other space is not, with one warning that
// names the samples' six channels.
TEST_F(EmbeddedProfile, SixInksTakeOnlySixChannelProfiles) {
    h->loadMode = 1;
    auto sixInks = [](cmsColorSpaceSignature space) {
        return ProfileBytes(SampledLabProfile(
            cmsSigOutputClass, space, 3,
            [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
                double ink = 0;
                for (int c = 0; c < 6; ++c)
                    ink += in[c] / 65535.0 / 6;
                const cmsCIELab lab = {100 * (1 - ink), 80 * (in[0] - in[1]) / 65535.0,
                                       80 * (in[2] - in[3]) / 65535.0};
                cmsFloat2LabEncodedV2(out, &lab);
                return 1;
            }));
    };
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const struct {
        const char* space; // null: applied
        std::vector<uint8_t> icc;
    } cases[] = {
        {nullptr, sixInks(cmsSigMCH6Data)},
        {nullptr, sixInks(cmsSig6colorData)},
        {"grey", ProfileBytes(cmsCreateGrayProfile(&d65, gamma))},
        {"RGB", ProfileBytes(Gamma22RgbProfile())},
        {"CMYK", ProfileBytes(DeviceSpaceProfile(cmsSigCmykData))},
        {"Lab", ProfileBytes(cmsCreateLab4Profile(nullptr))},
        {"5-channel", ProfileBytes(DeviceSpaceProfile(cmsSigMCH5Data))},
    };
    cmsFreeToneCurve(gamma);
    constexpr uint32_t kWidth = 9, kHeight = 5;
    tifftest::File six = tifftest::Basic(kWidth, kHeight, 8, 6, 5);
    six.Set(332, tifftest::SHORT, {2}); // InkSet: not CMYK
    six.Set(334, tifftest::SHORT, {6});
    tifftest::Bytes samples(size_t{kWidth} * kHeight * 6);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 37 % 251);
    six.strips = {samples};
    const std::vector<uint8_t> plain = six.Build();
    ASSERT_TRUE(WriteBytes(PathOf("plain.tif"), plain));
    OwnedImage stored;
    errors.clear();
    ASSERT_EQ(Load(PathOf("plain.tif"), &stored), IL_OK) << LastError();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space ? c.space : "six channels");
        ASSERT_TRUE(WriteBytes(PathOf("inks.tif"), WithIfdProfile(plain, c.icc)));
        errors.clear();
        warnings.clear();
        OwnedImage loaded;
        ASSERT_EQ(Load(PathOf("inks.tif"), &loaded), IL_OK) << LastError();
        ASSERT_EQ(loaded.type, stored.type);
        bool same = true;
        for (uint32_t y = 0; y < kHeight; ++y)
            same = same && std::memcmp(Row(loaded, y), Row(stored, y), kWidth * 3) == 0;
        if (!c.space) {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
            EXPECT_FALSE(same);
            continue;
        }
        EXPECT_TRUE(same);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], std::string("TIFF: The embedded colour profile is not applied: "
                                           "it describes ") +
                                   c.space + " colours, the samples are 6-channel");
    }
}

} // namespace
