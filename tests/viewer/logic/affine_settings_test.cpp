/*
 * Checks the affine settings logic against tables of expected results. Slider values go through
 * AffineFromSliders into the parameters, and the text, size and enable helpers then read those
 * parameters; AffineSlidersOf must give back the angle, scale and horizontal shift sliders. Stored
 * records pass through AffineFromStored, and the tests check that it rounds and clamps
 * out-of-range or non-finite values. The preview tests check the fitted size and centering, and
 * how AffinePreviewParams adapts the parameters.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "viewer/logic/affine_settings.h"

namespace {

// Initializes an image record through ILInitImage, then sets only its dimensions, which are all
// these tests vary.
ILImage ImageOfSize(uint32_t w, uint32_t h) {
    ILImage image;
    ILInitImage(&image);
    image.width = w;
    image.height = h;
    return image;
}

// The slider values read as tenths of a degree for the angle and thousandths for scale and shift:
// 900 shows as 90.0°, 2500 as 250.0% and 125 as 0.125.
TEST(AffineSettings, LabelsSizesAndTheNeutralState) {
    struct Row {
        const char* name;
        AffineSliders sliders;
        uint8_t fitCanvas;
        const char *angle, *scale, *shift, *size; // of a 200 x 100 image
        bool enabled;
    };
    // Apply stays disabled for the neutral state and for shifts alone while fitCanvas is set. The
    // size changes only when the canvas is adapted, so a quarter turn swaps 200 x 100 to 100 x
    // 200.
    const Row rows[] = {
        {"neutral",
         {0, 1000, 0, 0},
         1,
         "0.0\u00B0",
         "100.0%",
         "0.000, 0.000",
         "200 x 100 pixel",
         false},
        {"shifts with the canvas adapted",
         {0, 1000, 125, -500},
         1,
         "0.0\u00B0",
         "100.0%",
         "0.125, -0.500",
         "200 x 100 pixel",
         false},
        {"shifts",
         {0, 1000, 125, 0},
         0,
         "0.0\u00B0",
         "100.0%",
         "0.125, 0.000",
         "200 x 100 pixel",
         true},
        {"quarter turn",
         {900, 1000, 0, 0},
         1,
         "90.0\u00B0",
         "100.0%",
         "0.000, 0.000",
         "100 x 200 pixel",
         true},
        {"scale 2.5",
         {0, 2500, 0, 0},
         1,
         "0.0\u00B0",
         "250.0%",
         "0.000, 0.000",
         "500 x 250 pixel",
         true},
        {"turn without adapting",
         {-455, 1000, 0, 0},
         0,
         "-45.5\u00B0",
         "100.0%",
         "0.000, 0.000",
         "200 x 100 pixel",
         true},
    };
    const ILImage image = ImageOfSize(200, 100);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the defaults, so fitCanvas is the only setting carried in besides
        // the sliders.
        ILAffineParams p = DefaultAffine(ILColor{});
        p.fitCanvas = row.fitCanvas;
        AffineFromSliders(row.sliders, &p);
        EXPECT_EQ(AffineAngleText(p), row.angle);
        EXPECT_EQ(AffineScaleText(p), row.scale);
        EXPECT_EQ(AffineShiftText(p), row.shift);
        EXPECT_EQ(AffineSizeText(image, p), row.size);
        EXPECT_EQ(AffineApplyEnabled(p), row.enabled);
        const AffineSliders back = AffineSlidersOf(p);
        EXPECT_EQ(back.angle, row.sliders.angle);
        EXPECT_EQ(back.scale, row.sliders.scale);
        EXPECT_EQ(back.shiftX, row.sliders.shiftX);
    }
}

TEST(AffineSettings, StoredRecordsEnterTheSliders) {
    ILAffineParams stored = DefaultAffine(ILColor{});
    stored.scaleX = 2;
    stored.scaleY = 1.5;
    stored.angle = 12.34;
    stored.oversampling = 0;
    stored.fitCanvas = 7;
    // A scaleY of 1.5 comes back as 2, matching scaleX. The angle 12.34 is rounded to 12.3, and
    // oversampling 0 and fitCanvas 7 both become 1.
    ILAffineParams p = AffineFromStored(stored);
    EXPECT_DOUBLE_EQ(p.scaleX, 2);
    EXPECT_DOUBLE_EQ(p.scaleY, 2);
    EXPECT_DOUBLE_EQ(p.angle, 12.3);
    EXPECT_EQ(p.oversampling, 1);
    EXPECT_EQ(p.fitCanvas, 1);
    // Non-finite and huge values are replaced: a NaN angle gives 0, an infinite scale gives 2.5, a
    // shift of -1e300 gives -0.8, and oversampling 200 is capped at 8.
    stored.angle = std::nan("");
    stored.scaleX = INFINITY;
    stored.shiftX = -1e300;
    stored.oversampling = 200;
    p = AffineFromStored(stored);
    EXPECT_EQ(p.angle, 0);
    EXPECT_DOUBLE_EQ(p.scaleX, 2.5);
    EXPECT_DOUBLE_EQ(p.shiftX, -0.8);
    EXPECT_EQ(p.oversampling, 8);
    EXPECT_FALSE(AffineSizeText(ImageOfSize(200, 100), p).empty());
}

TEST(AffineSettings, PreviewKeepsItsDiagonalWithin380) {
    struct Row {
        uint32_t w, h;
        int32_t width, height;
    };
    // For 1000 x 1000, a side of 268 gives a diagonal of about 379.0, while 269 would give about
    // 380.4, above the limit. A 200 x 100 image keeps its size.
    const Row rows[] = {{200, 100, 200, 100},
                        {1000, 1000, 268, 268},
                        {1000, 500, 339, 169},
                        {10000, 1, 379, 1},
                        {300, 300, 268, 268}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
        const PreviewPlacement p = AffinePreviewFit(row.w, row.h);
        EXPECT_EQ(p.width, row.width);
        EXPECT_EQ(p.height, row.height);
        EXPECT_LE(std::hypot(p.width, p.height), 380.0);
        // The preview must be centered horizontally within the preview area.
        EXPECT_EQ(p.x, kPreviewAreaLeft + (kPreviewAreaSize - p.width) / 2);
    }
    ILAffineParams p = DefaultAffine(ILColor{});
    p.scaleX = p.scaleY = 2;
    p.oversampling = 4;
    // With fitCanvas set, the preview resets the scale and oversampling to 1. Once fitCanvas is
    // cleared, the scale of 2 is kept.
    const ILAffineParams adapted = AffinePreviewParams(p);
    EXPECT_EQ(adapted.scaleX, 1);
    EXPECT_EQ(adapted.oversampling, 1);
    p.fitCanvas = 0;
    EXPECT_EQ(AffinePreviewParams(p).scaleX, 2);
}

} // namespace
