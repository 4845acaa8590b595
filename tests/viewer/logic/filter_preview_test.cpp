/*
 * Tests the filter previews. Tone-map and colour-filter previews are drawn from a float linear BGR
 * source into an 8-bit BGR preview of the same size. An indexed image is previewed by filtering a
 * copy of its own palette. BuildIndexedPreview scales an image of any index width down to an
 * INDEX8 preview that keeps the image's indices and palette. Each test gets a library handle,
 * which SetUp creates and TearDown destroys.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "imglib/convert/srgb.h"
#include "imglib/pixel_type.h"
#include "viewer/logic/filter_preview.h"

namespace {

// Allocates an image of the given size and type and zeroes stride times height bytes, so pixels
// the test never writes have a known value. The destructor frees the image.
struct PreviewImage {
    ILImage image;
    PreviewImage(uint32_t w, uint32_t h, ILPixelType type) {
        ILInitImage(&image);
        EXPECT_EQ(ILReallocImage(&image, w, h, type, nullptr), IL_OK);
        std::memset(image.data, 0, image.stride * image.height);
    }
    ~PreviewImage() { ILFreeImage(&image); }
};

class FilterPreview : public testing::Test {
protected:
    void SetUp() override { handle_ = ILCreateHandle("preview test"); }
    void TearDown() override { ILDestroyHandle(handle_); }
    ILHandle* handle_ = nullptr;
};

// A float preview source of 5 x 3 pixels, linear B, G, R ramps.
void FillRamp(ILImage* source) {
    // Each value is ((i + 5y) mod 11) / 10, so each row starts 5 steps further along the same
    // ramp. In row 1, i = 0 gives 5/10 = 0.5 and i = 7 gives 12 mod 11 = 1, so 0.1.
    for (uint32_t y = 0; y < source->height; ++y) {
        auto* row = reinterpret_cast<float*>(source->data + y * source->stride);
        for (uint32_t i = 0; i < 3 * source->width; ++i)
            row[i] = static_cast<float>((i + 5 * y) % 11) / 10.0f;
    }
}

// The expected byte is the source channel c scaled in linear light and then encoded with the
// library's own sRGB conversion. Callers allow a difference of 1 for rounding.
uint8_t Encoded(const ILImage& source, uint32_t x, uint32_t y, int c, float scale) {
    const auto* row = reinterpret_cast<const float*>(source.data + y * source.stride);
    return ILLinearToSrgb8(row[3 * x + c] * scale);
}

TEST_F(FilterPreview, ToneMapDrawsThePreviewOnly) {
    struct Row {
        const char* name;
        float exposure, scale; // the exposure scales linear light
    };
    // Each exposure should multiply linear light by the same factor, so "exposure 4" expects every
    // source value times 4, encoded.
    const Row rows[] = {{"neutral", 1, 1}, {"exposure 4", 4, 4}, {"exposure 1/4", 0.25f, 0.25f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PreviewImage source(5, 3, IL_BGR_FLOAT), preview(5, 3, IL_BGR8);
        FillRamp(&source.image);
        ILToneMap t;
        ILToneMapInit(&t);
        ILToneMapSetExposure(&t, row.exposure, true);
        // No palette is passed because the source is a float image.
        ASSERT_TRUE(RenderToneMapPreview(t, handle_, source.image, nullptr, &preview.image));
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int want = Encoded(source.image, x, y, c, row.scale);
                    EXPECT_NEAR(preview.image.data[y * preview.image.stride + 3 * x + c], want, 1)
                        << x << ", " << y << ", " << c;
                }
    }
    // A preview of another size than its source is refused.
    PreviewImage source(5, 3, IL_BGR_FLOAT), preview(4, 3, IL_BGR8);
    ILToneMap t;
    ILToneMapInit(&t);
    // The default tone map and a preview that is 4 pixels wide against a 5-pixel source must fail.
    EXPECT_FALSE(RenderToneMapPreview(t, handle_, source.image, nullptr, &preview.image));
}

TEST_F(FilterPreview, ColorFilterWithoutStrengthLeavesColours) {
    PreviewImage source(5, 3, IL_BGR_FLOAT), preview(5, 3, IL_BGR8);
    FillRamp(&source.image);
    ILColorFilterParams p;
    ILColorFilterInitDefault(&p);
    // Default parameters have no strength, so the green channel of row 1 should match the plain
    // encoding.
    ASSERT_TRUE(RenderColorFilterPreview(p, handle_, source.image, nullptr, &preview.image));
    for (uint32_t x = 0; x < 5; ++x)
        EXPECT_NEAR(preview.image.data[preview.image.stride + 3 * x + 1],
                    Encoded(source.image, x, 1, 1, 1), 1);
    // With strength the preview changes.
    ILColorFilterSetLightStrength(&p, 80);
    ASSERT_TRUE(RenderColorFilterPreview(p, handle_, source.image, nullptr, &preview.image));
    int changed = 0;
    // Row 2 has 15 bytes: 5 pixels of 3 channels, with pixel i / 3 and channel i % 3. At least one
    // of them must differ.
    for (uint32_t i = 0; i < 15; ++i)
        changed += preview.image.data[2 * preview.image.stride + i] !=
                   Encoded(source.image, i / 3, 2, static_cast<int>(i % 3), 1);
    EXPECT_GT(changed, 0);
}

// Indexed images change only the preview's palette, from the image's own.
TEST_F(FilterPreview, IndexedPreviewsFilterTheirPalette) {
    ILPalette own(3);
    own.SetEntryBGR8(0, 0, 0, 0);
    own.SetEntryBGR8(1, 40, 80, 120);
    own.SetEntryBGR8(2, 250, 250, 250);
    PreviewImage preview(4, 4, IL_INDEX8);
    // The preview holds its own copy of the palette, which the render rewrites, while own stays
    // the source.
    preview.image.palette = new ILPalette(own);
    ILToneMap t;
    ILToneMapInit(&t);
    ILToneMapSetExposure(&t, 0.25f, true);
    // An empty source image is passed because only the palette own is filtered.
    ASSERT_TRUE(RenderToneMapPreview(t, handle_, ILImage{}, &own, &preview.image));
    uint8_t darker[3], before[3];
    preview.image.palette->ReadBGR8(1, darker);
    own.ReadBGR8(1, before);
    // Index 2 is red in BGR order, and an exposure of 1/4 must lower it.
    EXPECT_LT(darker[2], before[2]);
    // Twice gives the same: the source is always the image's own palette.
    ASSERT_TRUE(RenderToneMapPreview(t, handle_, ILImage{}, &own, &preview.image));
    uint8_t again[3];
    preview.image.palette->ReadBGR8(1, again);
    EXPECT_EQ(std::memcmp(again, darker, 3), 0);

    ILColorFilterParams p;
    ILColorFilterInitDefault(&p);
    ASSERT_TRUE(RenderColorFilterPreview(p, handle_, ILImage{}, &own, &preview.image));
    preview.image.palette->ReadBGR8(1, again);
    EXPECT_NEAR(again[2], before[2], 1);
    // An indexed preview without the image's palette is refused.
    EXPECT_FALSE(RenderColorFilterPreview(p, handle_, ILImage{}, nullptr, &preview.image));
}

// Every indexed pixel type gives an 8-bit indexed preview whose indices are
// the image's own at the nearest positions, with the image's palette. (The
// types with alpha keep it in their palette; their pixels are indices alone.)
TEST_F(FilterPreview, IndexedPreviewOfEveryIndexWidth) {
    const ILPixelType types[] = {IL_INDEX1,   IL_INDEX2,   IL_INDEX4,   IL_INDEX8,
                                 IL_INDEX_A1, IL_INDEX_A2, IL_INDEX_A4, IL_INDEX_A8};
    constexpr uint32_t kWidth = 800, kHeight = 600, kPreviewWidth = 380, kPreviewHeight = 285;
    for (ILPixelType type : types) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << type);
        // There are 2 to the power of the bits per sample entries, at most 256. INDEX4, for
        // example, gives 16.
        const uint32_t entries = 1u << std::min<uint32_t>(8, ILBitsPerSample(type));
        PreviewImage image(kWidth, kHeight, type);
        image.image.palette = new ILPalette(entries);
        for (uint32_t i = 0; i < entries; ++i)
            image.image.palette->SetEntry(i, {0, 0, static_cast<uint16_t>(i * 257), 32768});
        ILSetPixelProc set;
        ILGetPixelProc get;
        ASSERT_TRUE(ILGetPixelAccessors(&image.image, &set, &get));
        const auto index = [&](uint32_t x, uint32_t y) {
            // Diagonal bands of 37 x 29 pixel blocks. At (100, 60), 2 + 2 = 4, taken modulo
            // entries.
            return static_cast<uint8_t>((x / 37 + y / 29) % entries);
        };
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                // Only the first byte holds the index; the rest of the 16-byte buffer is zero.
                const uint8_t value[16] = {index(x, y)};
                set(&image.image, static_cast<int32_t>(x), static_cast<int32_t>(y), value);
            }

        // A 1 x 1 BGR8 image, so the checks below show that the build sets type, size and palette
        // itself.
        PreviewImage preview(1, 1, IL_BGR8);
        ASSERT_EQ(BuildIndexedPreview(handle_, &image.image, kPreviewWidth, kPreviewHeight,
                                      &preview.image),
                  IL_OK);
        ASSERT_EQ(preview.image.type, IL_INDEX8);
        ASSERT_EQ(preview.image.width, kPreviewWidth);
        ASSERT_EQ(preview.image.height, kPreviewHeight);
        ASSERT_TRUE(preview.image.palette);
        ASSERT_EQ(preview.image.palette->count, entries);
        EXPECT_EQ(preview.image.palette->GetEntry(entries - 1).red, (entries - 1) * 257);
        int wrong = 0;
        for (uint32_t y = 0; y < kPreviewHeight; ++y)
            for (uint32_t x = 0; x < kPreviewWidth; ++x) {
                // Nearest source pixel by integer scaling: x = 190 gives 190 * 800 / 380 = 400.
                const uint32_t sx = x * kWidth / kPreviewWidth, sy = y * kHeight / kPreviewHeight;
                const uint8_t have = preview.image.data[y * preview.image.stride + x];
                // A position on a block edge may round to either side.
                if (have != index(sx, sy) &&
                    have != index(std::min(sx + 1, kWidth - 1), std::min(sy + 1, kHeight - 1)))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
