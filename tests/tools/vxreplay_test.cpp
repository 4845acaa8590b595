// The vxreplay program replaying action-list files: settings that no dialog
// or command gives are refused before they cost anything, the dialogs' limits
// replay, and a refusal of the library's names its reason; pictures with a
// palette replay without leaks (in the sanitizer build a leak ends the
// program with a failure status).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "imglib/format.h"
#include "imglib/image.h"
#include "imglib/io/path.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/tools.h"
#include "viewer/actions/action_file.h"
#include "viewer/actions/history_push.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class VxReplay : public ::testing::Test {
protected:
    fs::path tool = fs::path(VX_BUILD_DIR) / "tools" / "vxreplay";
    fs::path dir;
    std::string err;

    void SetUp() override {
        if (!fs::exists(tool)) GTEST_SKIP() << "vxreplay is not built at " << tool;
        dir = MakeTestFolder("vx_vxreplay");
        // A 64 x 64 colour picture.
        ILImage image;
        ASSERT_EQ(ILCreateImage(&image, 64, 64, IL_BGR8, nullptr), IL_OK);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 3 * 64; ++x)
                image.data[y * image.stride + x] = static_cast<uint8_t>(x * 3 + y * 5);
        ILHandle* h = ILCreateHandle("test");
        ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "in.ppm").string()).c_str(), &image, nullptr),
                  IL_OK);
        ILDestroyHandle(h);
        ILFreeImage(&image);
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::string& arguments) {
        const int status = Shell("cd '" + dir.string() + "' && '" + tool.string() + "' " +
                                 arguments + " >/dev/null 2>stderr.txt");
        err = ReadText(dir / "stderr.txt");
        return status;
    }

    // Replays the one action of `list` on the picture; the exit status.
    int Replay(const ActionList& list) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(EncodeActionList(list, bytes));
        EXPECT_TRUE(ReplaceFile(ILUtf8ToPath((dir / "list.vxa").string()).c_str(), bytes));
        const int status = Shell("cd '" + dir.string() + "' && '" + tool.string() +
                                 "' apply in.ppm list.vxa out.ppm 2>stderr.txt");
        err = ReadText(dir / "stderr.txt");
        return status;
    }
};

ILAffineParams Affine(uint8_t oversampling) {
    ILAffineParams p{};
    p.angle = 30;
    p.scaleX = p.scaleY = 1;
    p.oversampling = oversampling;
    p.fitCanvas = 1;
    return p;
}

ILProjectionParams Projection(int32_t width, int32_t height, uint8_t oversampling) {
    ILProjectionParams p{};
    p.oversampling = oversampling;
    p.targetProjection = 2;
    p.width = width;
    p.height = height;
    return p;
}

GaussBlock Gauss(int32_t radius) {
    GaussBlock b;
    b.radius = radius;
    return b;
}

// Each hostile action (from the files that once ran for seconds or took
// gigabytes, or gave an all-black picture) is refused as invalid; the same
// action at the dialog's or command's limit replays.
TEST_F(VxReplay, SettingsBeyondTheDialogsAreRefused) {
    struct Case {
        const char* what;
        bool (*push)(ActionList&, bool beyond);
    };
    const Case cases[] = {
        {"affine oversampling",
         [](ActionList& l, bool beyond) { return PushHistoryAffine(l, Affine(beyond ? 255 : 8)); }},
        {"gauss radius",
         [](ActionList& l, bool beyond) {
             return PushHistoryGaussFilter(l, Gauss(beyond ? 100000 : 100));
         }},
        {"expand border",
         [](ActionList& l, bool beyond) {
             return PushHistoryExpand(l, ExpandBlock{{beyond ? 40000 : 35000, 0, 0, 0}, {}});
         }},
        {"resample size",
         [](ActionList& l, bool beyond) {
             return PushHistoryResample(l, ResampleBlock{beyond ? 100000 : 99999, 1, 4});
         }},
        {"3D projection size",
         [](ActionList& l, bool beyond) {
             return PushHistory3DProjection(l, Projection(beyond ? 100000 : 99999, 1, 1), 64, 64);
         }},
        {"3D projection oversampling",
         [](ActionList& l, bool beyond) {
             return PushHistory3DProjection(l, Projection(64, 64, beyond ? 9 : 8), 64, 64);
         }},
        {"crop margin",
         [](ActionList& l, bool beyond) {
             return PushHistoryCrop(l, MarginsBlock{beyond ? -1 : 63, 0, 0, 0});
         }},
        {"shift",
         [](ActionList& l, bool beyond) {
             return PushHistoryShift(l, ShiftBlock{beyond ? INT32_MIN : -INT32_MAX, 0});
         }},
        {"rotate",
         [](ActionList& l, bool beyond) { return PushHistoryRotate(l, beyond ? 45 : 270); }},
        {"tone mapping exponent",
         [](ActionList& l, bool beyond) {
             return PushHistoryToneMapping(l, ToneMapBlock{.exponent = beyond ? 100.0f : 5.0f});
         }},
        {"colour filter strength",
         [](ActionList& l, bool beyond) {
             return PushHistoryColorFilter(l, ColorFilterBlock{.lightStrength = beyond ? 1e6f : 100});
         }},
    };
    for (const Case& c : cases) {
        for (bool beyond : {true, false}) {
            ActionList list;
            ASSERT_TRUE(c.push(list, beyond)) << c.what;
            if (beyond) {
                EXPECT_EQ(Replay(list), 1) << c.what;
                EXPECT_NE(err.find("Invalid action"), std::string::npos) << c.what << ": " << err;
                EXPECT_FALSE(fs::exists(dir / "out.ppm")) << c.what;
            } else {
                EXPECT_EQ(Replay(list), 0) << c.what << ": " << err;
                fs::remove(dir / "out.ppm");
            }
        }
    }
}

// A replayed projection and a tone-mapping preview of a picture with a
// palette: the projection's target and the preview copy the palette and
// must free their copies.
TEST_F(VxReplay, IndexedPictureProjectedAndPreviewed) {
    ILHandle* h = ILCreateHandle("test");
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 16, 12, IL_INDEX8, nullptr), IL_OK);
    image.palette = new ILPalette(4);
    for (uint32_t i = 0; i < 4; ++i)
        image.palette->SetEntryBGR8(i, uint8_t(60 * i), uint8_t(200 - 40 * i), 90);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            image.data[y * image.stride + x] = uint8_t((x / 4 + y / 3) % 4);
    ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "in.bmp").string()).c_str(), &image, nullptr),
              IL_OK);

    ASSERT_EQ(Run("action list.vxa project 16 12 0 1 1"), 0) << err;
    ASSERT_EQ(Run("apply in.bmp list.vxa out.bmp"), 0) << err;
    ILImage out;
    ASSERT_EQ(ILLoadImage(h, ILUtf8ToPath((dir / "out.bmp").string()).c_str(), &out, nullptr),
              IL_OK);
    EXPECT_EQ(out.type, IL_INDEX8);
    ASSERT_NE(out.palette, nullptr);
    ASSERT_GE(out.palette->count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const ILPaletteEntry have = out.palette->GetEntry(i), want = image.palette->GetEntry(i);
        EXPECT_EQ(have.red, want.red) << i;
        EXPECT_EQ(have.green, want.green) << i;
        EXPECT_EQ(have.blue, want.blue) << i;
    }
    EXPECT_EQ(Run("preview in.bmp preview.png tonemap 0 0 1 1 0 1"), 0) << err;
    ILFreeImage(&out);
    ILFreeImage(&image);
    ILDestroyHandle(h);
}

// Stored numbers that are no numbers at all are refused with the rest.
TEST_F(VxReplay, SettingsThatAreNotNumbersAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        bool (*push)(ActionList&, float value);
        float value;
    } cases[] = {
        {"tone mapping black level",
         [](ActionList& l, float v) { return PushHistoryToneMapping(l, ToneMapBlock{.black = v}); },
         nan},
        {"tone mapping hue",
         [](ActionList& l, float v) { return PushHistoryToneMapping(l, ToneMapBlock{.hue = v}); },
         nan},
        {"colour filter light strength",
         [](ActionList& l, float v) {
             return PushHistoryColorFilter(l, ColorFilterBlock{.lightHue = 90, .lightStrength = v});
         },
         inf},
    };
    for (const auto& c : cases) {
        ActionList list;
        ASSERT_TRUE(c.push(list, c.value)) << c.what;
        EXPECT_EQ(Replay(list), 1) << c.what;
        EXPECT_NE(err.find("Invalid action"), std::string::npos) << c.what << ": " << err;
        EXPECT_FALSE(fs::exists(dir / "out.ppm")) << c.what;
    }
}

// The list of the report: 38 bytes, one Crop whose margins of -20,000 would
// grow 64 x 64 pixels into 40,064 x 40,064. Refused at once.
TEST_F(VxReplay, ACropThatWouldGrowThePictureIsRefused) {
    std::vector<uint8_t> list = {'V', 'x', 'A', 'L', 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'C', 0,
                                 8,   0,   0,   0};
    for (int margin = 0; margin < 4; ++margin)
        for (int shift = 0; shift < 32; shift += 8)
            list.push_back(static_cast<uint8_t>(uint32_t(-20000) >> shift));
    ASSERT_EQ(list.size(), 38u);
    WriteBytes(dir / "crop.vxa", list);
    EXPECT_EQ(Run("apply in.ppm crop.vxa out.ppm"), 1);
    EXPECT_NE(err.find("Invalid action of type 8"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "out.ppm"));
}

// A projection within the dialog's limits whose result the handle's budget
// refuses ends with the library's message, not only with the action's type.
TEST_F(VxReplay, ARefusedProjectionNamesItsReason) {
    // Three floats a pixel: 99,999 x 99,999 of them are 112 GB.
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 4, 4, IL_BGR_FLOAT, nullptr), IL_OK);
    std::fill(image.data, image.data + image.stride * 4, uint8_t{0});
    ILHandle* h = ILCreateHandle("test");
    ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "in.pfm").string()).c_str(), &image, nullptr),
              IL_OK);
    ILDestroyHandle(h);
    ILFreeImage(&image);
    ActionList list;
    ASSERT_TRUE(PushHistory3DProjection(list, Projection(99999, 99999, 1), 4, 4));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeActionList(list, bytes));
    WriteBytes(dir / "list.vxa", bytes);
    EXPECT_EQ(Run("apply in.pfm list.vxa out.pfm"), 1);
    EXPECT_NE(err.find("Out of memory on allocating"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "out.pfm"));
}

} // namespace
