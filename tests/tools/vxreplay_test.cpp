// The vxreplay program replaying action-list files: settings that no dialog
// gives are refused before they cost anything, the dialogs' limits replay;
// pictures with a palette replay without leaks (in the sanitizer build a leak
// ends the program with a failure status); the operations refuse stored
// settings that are not numbers themselves.
#include <gtest/gtest.h>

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
// gigabytes) is refused as invalid; the same action at the dialog's limit
// replays.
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

// Tone mapping and colour filter blocks have no range of their own: the
// operations refuse what is not a number, where NaN once gave an all-black
// or untinted picture with success.
TEST_F(VxReplay, SettingsThatAreNotNumbersAreRefusedByTheOperations) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        bool (*push)(ActionList&, float value);
        float value;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        ActionList list;
        ASSERT_TRUE(c.push(list, c.value)) << c.what;
        EXPECT_EQ(Replay(list), 1) << c.what;
        EXPECT_NE(err.find("must be finite numbers"), std::string::npos) << c.what << ": " << err;
        EXPECT_FALSE(fs::exists(dir / "out.ppm")) << c.what;
    }
}

} // namespace
