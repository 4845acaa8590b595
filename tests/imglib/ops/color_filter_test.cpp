/*
 * Tests the colour filter, which moves each pixel's Lab a and b toward a light tint or a shadow
 * tint and blends the two by lightness, leaving L alone. A float image is checked against a
 * reference built in double on lcms2's linear-sRGB-to-Lab transform. The planar fast path is
 * checked at every lane width against the per-pixel exact path, and 8-bit output against the
 * dithered encoding of that exact result. Further tests cover zero strength, repeatability per
 * colour and dither phase, palette-only changes for indexed images, refusals and cancellation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <lcms2.h>

#include "imglib/convert/converter.h"
#include "imglib/convert/profile_owner.h"
#include "imglib/convert/srgb.h"
#include "imglib/convert/suite_handle.h"
#include "imglib/ops/color_ops.h"
#include "imglib/ops/ops_support.h"

namespace {

using vxtest::Image;

// Supplies handle_, which every filter call in these tests reports through.
class ColorFilter : public SuiteHandleTest {};

// lcms2 takes linear sRGB to Lab and back; the tint is applied here in double
// from the settings alone, and our output is compared in Lab.
TEST_F(ColorFilter, FloatImageMatchesAnLcms2Computation) {
    cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    // A gamma of 1.0 makes all three curves the identity, so the profile reads the float pixels as
    // linear values.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    ILProfilePtr rgb(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(linear);
    ILProfilePtr lab(cmsCreateLab4Profile(nullptr));
    // cmsFLAGS_NOOPTIMIZE keeps lcms2 from swapping the transform for a sampled approximation, so
    // the reference stays as exact as double allows.
    cmsHTRANSFORM toLab = cmsCreateTransform(rgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(toLab, nullptr);

    // Hue in degrees and strength in percent for the light (L) and shadow (S) tint; the cases are
    // a full light tint alone, both tints mixed, a full shadow tint alone, and none.
    struct Case {
        float hueL, strengthL, hueS, strengthS;
    } cases[] = {{90, 100, 270, 0}, {30, 40, 200, 60}, {300, 0, 120, 100}, {0, 0, 0, 0}};
    Image image(16, 8, IL_BGR_FLOAT);
    vxtest::FillSeeded(&image, 3);
    float* px = reinterpret_cast<float*>(image.data);
    // White and black pin the blend's ends: t is 1 for the first pixel and 0 for the second, so
    // each sees only one tint.
    px[0] = px[1] = px[2] = 1.0f; // white: L 100
    px[3] = px[4] = px[5] = 0.0f; // black: L 0
    // Kept to show that the two-image form reads its source without writing to it.
    const std::vector<uint8_t> original = vxtest::Packed(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.hueL << " " << c.strengthL << " " << c.hueS << " " << c.strengthS);
        ILColorFilterParams p;
        ILColorFilterInit(&p, c.hueL, c.strengthL, c.hueS, c.strengthS);
        Image target(16, 8, IL_BGR_FLOAT);
        ASSERT_EQ(ILColorFilter(&p, handle_, &image, &target), IL_OK);
        ASSERT_EQ(vxtest::Packed(image), original);
        const float* in = reinterpret_cast<const float*>(image.data);
        const float* out = reinterpret_cast<const float*>(target.data);
        for (uint32_t i = 0; i < 16 * 8; ++i) {
            // Pixels are stored blue, green, red, so index 2 is red; lcms2 takes red first.
            const double rgbIn[3] = {in[3 * i + 2], in[3 * i + 1], in[3 * i]};
            const double rgbOut[3] = {out[3 * i + 2], out[3 * i + 1], out[3 * i]};
            cmsCIELab before, after;
            cmsDoTransform(toLab, rgbIn, &before, 1);
            cmsDoTransform(toLab, rgbOut, &after, 1);
            // Strengths become fractions; each tint mixes the pixel's a and b toward a point 95
            // from the neutral axis in the hue's direction, e.g. hue 90 at strength 100 gives a 0,
            // b 95.
            const double rad = 3.14159265 / 180, sL = c.strengthL / 100, sS = c.strengthS / 100;
            // Lightness picks the mix of the two tints: L 100 gives only the light tint, L 0 only
            // the shadow tint, L 50 half of each.
            const double t = std::clamp(before.L / 100, 0.0, 1.0);
            const double a1 = (1 - sL) * before.a + std::cos(c.hueL * rad) * sL * 95;
            const double b1 = (1 - sL) * before.b + std::sin(c.hueL * rad) * sL * 95;
            const double a0 = (1 - sS) * before.a + std::cos(c.hueS * rad) * sS * 95;
            const double b0 = (1 - sS) * before.b + std::sin(c.hueS * rad) * sS * 95;
            EXPECT_NEAR(after.L, before.L, 0.3) << i;
            EXPECT_NEAR(after.a, a1 * t + a0 * (1 - t), 0.5) << i;
            EXPECT_NEAR(after.b, b1 * t + b0 * (1 - t), 0.5) << i;
        }
    }
    cmsDeleteTransform(toLab);
}

// Rows go through a division-free kernel in four or eight lanes; pixels
// (palettes) through the exact Lab round trip. The lanes must agree bit for
// bit, and both with the exact pixels to within float rounding, across
// Lab's linear segments, the gamut's edges and values beyond it; 8-bit
// images must come out as the exact pixels' dithered codes, or one off.
TEST_F(ColorFilter, FastRowsMatchTheExactPixels) {
    // Fixed values include zero, near-zero, values on both sides of Lab's linear segment, in-gamut
    // values and out-of-gamut ones (2 and 60).
    std::vector<float> values = {0.0f,  1e-6f, 0.0005f, 0.008f, 0.0089f,
                                 0.01f, 0.5f,  1.0f,    2.0f,   60.0f};
    // Fills to 4096 pixels with powers of ten: i * 7919 % 6000 runs over 0 to 5999, so the
    // exponent lies between -5 and just under 1; for i 1 it is -3.081, about 0.00083.
    for (int i = 0; values.size() < 3 * 4096; ++i)
        values.push_back(std::pow(10.0f, -5 + (i * 7919 % 6000) * 0.001f)); // to 10
    // The values are three planes of n pixels: reds, then greens, then blues.
    const size_t n = values.size() / 3;
    ILColorFilterParams p;
    ILColorFilterInit(&p, 30, 70, 200, 45);
    std::vector<float> want(values.size());
    for (size_t i = 0; i < n; ++i) {
        float r = values[i], g = values[n + i], b = values[2 * n + i];
        ILColorFilterPixel(&p, &r, &g, &b);
        want[i] = r, want[n + i] = g, want[2 * n + i] = b;
    }
    // Each lane width works in place on its own copy of the same input.
    std::vector<float> four = values, eight = values, sixteen = values;
    ILColorFilterPlanes(&p, four.data(), four.data() + n, four.data() + 2 * n, n, ILLanes::k4);
    // Allows 2e-6 plus 1e-5 of the expected value, e.g. about 0.0006 around 60.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_NEAR(four[i], want[i], 2e-6f + 1e-5f * std::fabs(want[i]))
            << i << " from " << values[i];
    // Wider lanes run only where the machine has them, and must give the four-lane floats exactly.
    if (ILWidestLanes() >= ILLanes::k8) {
        ILColorFilterPlanes(&p, eight.data(), eight.data() + n, eight.data() + 2 * n, n,
                            ILLanes::k8);
        EXPECT_EQ(eight, four);
    }
    if (ILWidestLanes() >= ILLanes::k16) {
        ILColorFilterPlanes(&p, sixteen.data(), sixteen.data() + n, sixteen.data() + 2 * n, n,
                            ILLanes::k16);
        EXPECT_EQ(sixteen, four);
    }

    // 331 pixels per row is 82 groups of four or 41 of eight, plus 3 pixels left over.
    Image image(331, 5, IL_BGR8);
    vxtest::FillPhoto(&image, 8);
    const std::vector<uint8_t> before = vxtest::Packed(image);
    ASSERT_EQ(ILColorFilterInPlace(&p, handle_, &image), IL_OK);
    int off = 0;
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 331; ++x) {
            const uint8_t* in = before.data() + (y * 331 + x) * 3;
            const uint8_t* out = image.data + y * image.stride + 3 * x;
            // Each expected value decodes the input codes to linear, runs the exact pixel path and
            // re-encodes with that pixel's dither.
            float rgb[3] = {ILSrgbTable8[in[2]], ILSrgbTable8[in[1]], ILSrgbTable8[in[0]]};
            ILColorFilterPixel(&p, &rgb[0], &rgb[1], &rgb[2]);
            // The dither phase repeats every four pixels in x and every four rows in y.
            const float d = ILOrderedDitherF[4 * (x & 3) + (y & 3)];
            for (int c = 0; c < 3; ++c) {
                // Truncating after adding the dither picks the code; codes past 255 are capped.
                const int code = static_cast<int>(ILLinearToSrgb8F(rgb[2 - c]) + d);
                ASSERT_LE(std::abs(out[c] - std::min(code, 255)), 1) << x << " " << y;
                off += out[c] != std::min(code, 255);
            }
        }
    // Under 49 of the 4965 channel codes may be one off.
    EXPECT_LT(off, 331 * 5 * 3 / 100);
}

// Strengths 0 give the input back: 8-bit through the dithered encoder, alpha
// untouched in place.
TEST_F(ColorFilter, ZeroStrengthKeepsIntegerImagesAndAlpha) {
    ILColorFilterParams p;
    ILColorFilterInitDefault(&p);
    // BGRA8 shows alpha untouched; BGR16 shows the 16-bit path returns each channel to within 40.
    for (ILPixelType type : {IL_BGRA8, IL_BGR16}) {
        SCOPED_TRACE(type);
        Image image(40, 7, type);
        vxtest::FillSeeded(&image, 9);
        const std::vector<uint8_t> before = vxtest::Packed(image);
        ASSERT_EQ(ILColorFilterInPlace(&p, handle_, &image), IL_OK);
        const std::vector<uint8_t> after = vxtest::Packed(image);
        if (type == IL_BGRA8) {
            for (size_t i = 0; i < before.size(); ++i)
                if (i % 4 == 3)
                    ASSERT_EQ(after[i], before[i]);
                else
                    ASSERT_LE(std::abs(after[i] - before[i]), 1) << i;
        } else {
            const uint16_t* a = reinterpret_cast<const uint16_t*>(before.data());
            const uint16_t* b = reinterpret_cast<const uint16_t*>(after.data());
            for (size_t i = 0; i < before.size() / 2; ++i)
                ASSERT_LE(std::abs(a[i] - b[i]), 40) << i;
        }
    }
}

// A colour's 8-bit result depends on the colour and its dither phase alone:
// a row met again (row 4 has row 0's dither phase) must come out as it did
// the first time, and a row of the same colours in another order (row 8)
// likewise pixel for pixel.
TEST_F(ColorFilter, SameColoursGiveTheSameResult) {
    // The width is a multiple of four, so reversing whole groups of four keeps every group aligned
    // to the dither phase.
    const uint32_t w = 3000;
    Image image(w, 9, IL_BGR8);
    vxtest::FillSeeded(&image, 21);
    for (uint32_t y = 1; y < 9; ++y)
        std::memcpy(image.data + y * image.stride, image.data, w * 3);
    // Row 8 reversed in groups of four, which keeps each pixel's dither phase.
    uint8_t* last = image.data + 8 * image.stride;
    for (uint32_t x = 0; x < w; ++x)
        std::memcpy(last + 3 * x, image.data + 3 * ((w - 4 - x / 4 * 4) + x % 4), 3);
    ILColorFilterParams p;
    ILColorFilterInit(&p, 30, 60, 200, 40);
    ASSERT_EQ(ILColorFilterInPlace(&p, handle_, &image), IL_OK);
    // Rows 0 and 4 share colours and dither phase; rows 1 to 3 share only colours and are not
    // compared.
    EXPECT_EQ(std::memcmp(image.data, image.data + 4 * image.stride, w * 3), 0);
    for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(std::memcmp(last + 3 * x, image.data + 3 * ((w - 4 - x / 4 * 4) + x % 4), 3), 0)
            << x;
}

TEST_F(ColorFilter, IndexedImagesChangeOnlyTheirPaletteWithoutProgress) {
    Image image(5, 5, IL_INDEX8);
    vxtest::FillSeeded(&image, 2);
    // Entry 0 is opaque white and entry 1 black with alpha 100.
    image.palette = new ILPalette(4);
    image.palette->SetEntry16(0, 65535, 65535, 65535, 65535);
    image.palette->SetEntry16(1, 0, 0, 0, 100);
    const std::vector<uint8_t> indices = vxtest::Packed(image);
    int calls = 0;
    // Counts every progress call through the void pointer and lets work go on.
    ILSetProgressProc(
        handle_, [](uint32_t, uint32_t, void* n) { return ++*static_cast<int*>(n), true; }, &calls);
    ILColorFilterParams p;
    // A full light tint at hue 90 pushes b to +95, so white turns yellow.
    ILColorFilterInit(&p, 90, 100, 270, 0);
    EXPECT_EQ(ILColorFilterInPlace(&p, handle_, &image), IL_OK);
    ILSetProgressProc(handle_, nullptr, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(vxtest::Packed(image), indices);
    // Yellow beyond the gamut: clipped to full red, near-full green, little blue.
    const ILPaletteEntry white = image.palette->GetEntry(0);
    EXPECT_EQ(white.red, 65535);
    EXPECT_GT(white.green, 60000);
    EXPECT_LT(white.blue, 10000);
    // Black has t 0, so it gets only the shadow tint, whose strength is 0 here.
    EXPECT_EQ(image.palette->GetEntry(1).red, 0); // no shadow tint
    EXPECT_EQ(image.palette->GetEntry(1).alpha, 100);
}

TEST_F(ColorFilter, RefusesMismatchesAndStopsWhenCancelled) {
    ILColorFilterParams p;
    ILColorFilterInit(&p, 10, 50, 200, 50);
    Image rgb(6, 4, IL_BGR8), small(5, 4, IL_BGR8), other(6, 4, IL_BGRA8), grey(6, 4, IL_GREY8),
        cmyk(6, 4, IL_CMYK8);
    // Targets of another size or pixel type are refused, as are grey and CMYK images in place.
    EXPECT_EQ(ILColorFilter(&p, handle_, &rgb, &small), IL_BAD_ARGUMENT);
    EXPECT_EQ(ILColorFilter(&p, handle_, &rgb, &other), IL_BAD_ARGUMENT);
    EXPECT_EQ(ILColorFilterInPlace(&p, handle_, &grey), IL_BAD_ARGUMENT);
    EXPECT_EQ(ILColorFilterInPlace(&p, handle_, &cmyk), IL_BAD_ARGUMENT);

    vxtest::FillPhoto(&rgb, 4);
    const std::vector<uint8_t> before = vxtest::Packed(rgb);
    // A progress procedure that always answers false cancels the work.
    ILSetProgressProc(
        handle_, [](uint32_t, uint32_t, void*) { return false; }, nullptr);
    EXPECT_EQ(ILColorFilterInPlace(&p, handle_, &rgb), IL_CANCELLED);
    ILSetProgressProc(handle_, nullptr, nullptr);
    const std::vector<uint8_t> after = vxtest::Packed(rgb);
    // One row of 6 pixels is 18 bytes; only the first row is rewritten before the stop.
    const size_t row = 6 * 3;
    EXPECT_NE(std::vector<uint8_t>(after.begin(), after.begin() + row),
              std::vector<uint8_t>(before.begin(), before.begin() + row));
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + row, after.end()),
              std::vector<uint8_t>(before.begin() + row, before.end()));
}

} // namespace
