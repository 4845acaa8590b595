// What the operations refuse, whoever calls them (the viewer's dialogs, its
// action replay, the command-line tool): settings that are not numbers,
// pixel types they do not serve, and results past the handle's memory
// budget. Each refusal has its code and one message, and leaves the image as
// it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "imglib/imglib.h"
#include "imglib/ops/ops_support.h"
#include "support/messages.h"

namespace {

using vxtest::Image;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Operation = std::function<ILResult(ILHandle*, ILImage*)>;

struct Case {
    const char* name;
    ILPixelType type;
    Operation run;
    ILResult want;
};

class Refusals : public ::testing::Test {
protected:
    void SetUp() override {
        h = ILCreateHandle("refusal test");
        ASSERT_NE(h, nullptr);
        vxtest::KeepMessages(h);
    }
    void TearDown() override { ILDestroyHandle(h); }

    // Runs each case on a seeded 48 x 32 image: the wanted code, one
    // message, and the pixels unchanged.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Image image(48, 32, c.type);
            vxtest::FillSeeded(&image, 5);
            const std::vector<uint8_t> before = vxtest::Packed(image);
            vxtest::errors.clear();
            EXPECT_EQ(c.run(h, &image), c.want);
            EXPECT_EQ(vxtest::errors.size(), 1u);
            EXPECT_EQ(image.type, c.type);
            EXPECT_TRUE(vxtest::Packed(image) == before);
        }
    }

    ILHandle* h = nullptr;
};

Operation ToneMap(float exposure, float black, float hue) {
    return [=](ILHandle* h, ILImage* image) {
        ILToneMap map;
        ILToneMapInit(&map);
        ILToneMapSetExposure(&map, exposure, false);
        ILToneMapSetBlack(&map, black, false);
        ILToneMapSetHue(&map, hue, false);
        ILToneMapUpdate(&map);
        return ILToneMapApplyInPlace(&map, h, image);
    };
}

Operation ColorFilter(float hueLights, float strengthLights, float strengthShadows) {
    return [=](ILHandle* h, ILImage* image) {
        ILColorFilterParams p;
        ILColorFilterInit(&p, hueLights, strengthLights, 270, strengthShadows);
        return ILColorFilterInPlace(&p, h, image);
    };
}

Operation Gauss(int32_t operation, float amount, float gain) {
    return [=](ILHandle* h, ILImage* image) {
        ILGaussParams p;
        ILGaussParamsInit(&p, operation, amount, 3, gain);
        return ILGaussFilterInPlace(&p, h, image);
    };
}

// NaN passes every comparison with a range: each of these once gave an
// all-black or fully transparent picture and success.
TEST_F(Refusals, SettingsThatAreNotFiniteNumbers) {
    Check({
        {"tone map NaN black", IL_BGR8, ToneMap(1, kNaN, 0), IL_BAD_ARGUMENT},
        {"tone map NaN hue", IL_BGR8, ToneMap(1, 0, kNaN), IL_BAD_ARGUMENT},
        {"tone map infinite exposure, grey", IL_GREY8, ToneMap(kInf, 0, 0), IL_BAD_ARGUMENT},
        {"tone map NaN black, float", IL_BGR_FLOAT, ToneMap(1, kNaN, 0), IL_BAD_ARGUMENT},
        {"color filter NaN light strength", IL_BGR8, ColorFilter(90, kNaN, 0), IL_BAD_ARGUMENT},
        {"color filter infinite shadow strength", IL_BGR8, ColorFilter(90, 0, kInf),
         IL_BAD_ARGUMENT},
        {"color filter NaN hue", IL_BGR8, ColorFilter(kNaN, 50, 0), IL_BAD_ARGUMENT},
        {"blur NaN amount", IL_BGR8, Gauss(2, kNaN, 0), IL_BAD_ARGUMENT},
        {"sharpen infinite amount", IL_BGR8, Gauss(1, kInf, 0), IL_BAD_ARGUMENT},
        {"blur NaN gain", IL_BGR8, Gauss(2, 1, kNaN), IL_BAD_ARGUMENT},
        {"bloom infinite threshold", IL_BGR8, Gauss(3, 1, -kInf), IL_BAD_ARGUMENT},
        {"add alpha NaN opacity", IL_BGRA8,
         [](ILHandle* h, ILImage* image) { return ILAddAlpha(h, image, kNaN, 3, 1); },
         IL_BAD_ARGUMENT},
        {"add alpha to an image without, NaN opacity", IL_BGR8,
         [](ILHandle* h, ILImage* image) { return ILAddAlpha(h, image, kNaN, 0, 2); },
         IL_BAD_ARGUMENT},
        {"add alpha opacity past 1", IL_BGRA8,
         [](ILHandle* h, ILImage* image) { return ILAddAlpha(h, image, 2, 0, 1); },
         IL_BAD_ARGUMENT},
        {"add alpha preview NaN opacity", IL_BGR8,
         [](ILHandle* h, ILImage* image) {
             Image preview;
             return ILAddAlphaPreview(h, image, &preview, kNaN, 3, 1);
         },
         IL_BAD_ARGUMENT},
    });
}

// Kinds the colour edits do not serve were left unchanged with success.
TEST_F(Refusals, PixelTypesTheColourEditsDoNotServe) {
    const ILPixelType rgb32 = IL_MODEL_RGB | IL_KIND_32;
    Check({
        {"tone map 1-bit grey", IL_GREY1, ToneMap(2, 0, 0), IL_BAD_ARGUMENT},
        {"tone map 32-bit RGB", rgb32, ToneMap(2, 0, 0), IL_BAD_ARGUMENT},
        {"color filter grey", IL_GREY8, ColorFilter(90, 50, 0), IL_BAD_ARGUMENT},
        {"color filter 32-bit RGB", rgb32, ColorFilter(90, 50, 0), IL_BAD_ARGUMENT},
    });
}

// Sizes from stored actions: the result and the working buffers are asked of
// the handle's budget before anything is taken.
TEST_F(Refusals, ResultsAndBuffersPastTheBudget) {
    const uint64_t budget = uint64_t{1} << 20;
    ASSERT_TRUE(ILSetImageMemoryBudget(h, &budget));
    Check({
        {"expand", IL_BGRA8,
         [](ILHandle* h, ILImage* image) {
             const ILColor red{1, 0, 0, 1, -1};
             return ILCropImage(h, image, nullptr, -2000, -2000, 4048, 4032, &red);
         },
         IL_OUT_OF_MEMORY},
        {"expand into a target", IL_BGR8,
         [](ILHandle* h, ILImage* image) {
             Image target;
             return ILCropImage(h, image, &target, 0, 0, 40000, 40000, nullptr);
         },
         IL_OUT_OF_MEMORY},
        {"affine scale", IL_BGR8,
         [](ILHandle* h, ILImage* image) {
             ILAffineParams p{};
             p.angle = 10;
             p.scaleX = p.scaleY = 100;
             p.fitCanvas = 1;
             return ILAffineTransform(h, image, nullptr, &p);
         },
         IL_OUT_OF_MEMORY},
        {"perspective scale", IL_BGR8,
         [](ILHandle* h, ILImage* image) {
             ILPerspectiveParams p{};
             const double corners[8] = {0, 1, 1, 1, 1, 0, 0, 0};
             std::copy(corners, corners + 8, p.corners);
             p.scaleX = p.scaleY = 100;
             return ILPerspectiveTransform(h, image, nullptr, &p);
         },
         IL_OUT_OF_MEMORY},
        {"resample", IL_BGR8,
         [](ILHandle* h, ILImage* image) { return ILResampleImage(h, image, 4000, 3000, 5); },
         IL_OUT_OF_MEMORY},
    });
    // A Gauss ring of 2r + 1 float rows of a wide image (14 MB at radius
    // 200), not its few rows at radius 3.
    const uint64_t rings = uint64_t{8} << 20;
    ASSERT_TRUE(ILSetImageMemoryBudget(h, &rings));
    Image wide(4000, 300, IL_BGR8);
    vxtest::FillSeeded(&wide, 6);
    EXPECT_EQ(Gauss(2, 1, 0)(h, &wide), IL_OK);
    const std::vector<uint8_t> before = vxtest::Packed(wide);
    vxtest::errors.clear();
    ILGaussParams p;
    ILGaussParamsInit(&p, 2, 1, 200, 0);
    EXPECT_EQ(ILGaussFilterInPlace(&p, h, &wide), IL_OUT_OF_MEMORY);
    EXPECT_EQ(vxtest::errors.size(), 1u);
    EXPECT_TRUE(vxtest::Packed(wide) == before);
}

} // namespace
