/*
 * Checks palette sorting. CountPaletteIndices counts how often each index occurs.
 * SortPaletteByCount ranks entries by falling count and returns order (old index at each new
 * position) and rank (new position of each old index). ReorderPalette, RemapPaletteIndices and
 * ReorderCounts all take that one result and must be applied together, so that palette and pixels
 * still match. The last test covers the palette dialog's grid geometry and the conversions between
 * slider, transparency and alpha.
 */
#include <gtest/gtest.h>

#include "imglib/pixel_type.h"
#include "viewer/logic/palette_sort.h"

namespace {

// Owns an ILImage for one test: it is initialised, sized to the given type, and freed in the
// destructor. The allocation is checked with EXPECT, so a failure is reported but does not stop
// the test.
struct SortImage {
    ILImage image;
    SortImage(uint32_t w, uint32_t h, ILPixelType type) {
        ILInitImage(&image);
        EXPECT_EQ(ILReallocImage(&image, w, h, type, nullptr), 1);
    }
    ~SortImage() { ILFreeImage(&image); }
};

uint8_t IndexAt(const ILImage& image, int32_t x, int32_t y) {
    ILGetPixelProc get = nullptr;
    ILGetPixelAccessors(&image, nullptr, &get);
    // The 16-byte buffer leaves room for whatever the accessor writes; for an indexed image only
    // the first byte, the index, is used.
    uint8_t v[16] = {};
    get(&image, x, y, v);
    return v[0];
}

// Writes one index through the image's own setter, so the same helper serves 8, 4 and 2-bit
// indexed types.
void SetIndex(ILImage* image, int32_t x, int32_t y, uint8_t index) {
    ILSetPixelProc set = nullptr;
    ILGetPixelAccessors(image, &set, nullptr);
    const uint8_t v[16] = {index};
    set(image, x, y, v);
}

TEST(PaletteSort, RanksByCountAndKeepsIndicesBeyondThePalette) {
    struct Row {
        const char* name;
        PaletteCounts counts;
        uint32_t entries;
        std::vector<uint8_t> order;
        bool sorted;
    };
    // In the ties row, counts {2,7,2,7} put indices 1 and 3 first in their original order, then 0
    // and 2. The last row is unsorted because 1 comes before 2 and 3.
    const Row rows[] = {
        {"falling already", {9, 5, 1}, 3, {0, 1, 2}, true},
        {"most used last", {1, 5, 9}, 3, {2, 1, 0}, false},
        {"ties keep their order", {2, 7, 2, 7}, 4, {1, 3, 0, 2}, false},
        // Index 3 lies beyond a 3-entry palette: it is not ranked.
        {"pixels beyond the palette", {1, 2, 3, 50}, 3, {2, 1, 0, 3}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PaletteCountsSorted(row.counts, row.entries), row.sorted);
        const PaletteOrder o = SortPaletteByCount(row.counts, row.entries);
        for (size_t k = 0; k < row.order.size(); ++k) {
            EXPECT_EQ(o.order[k], row.order[k]) << k;
            EXPECT_EQ(o.rank[o.order[k]], k) << k;
        }
        // Indices that no palette entry reaches keep their own value as rank.
        EXPECT_EQ(o.rank[200], 200);
        EXPECT_EQ(o.rank[255], 255);
    }
}

// After a sort the image looks the same: each pixel's new index names its
// old colour in the reordered palette; an index beyond the palette stays.
TEST(PaletteSort, SortedImageKeepsItsColours) {
    for (ILPixelType type : {IL_INDEX8, IL_INDEX4, IL_INDEX2}) {
        SCOPED_TRACE(type);
        SortImage img(7, 3, type);
        ILPalette palette(3);
        for (uint32_t i = 0; i < 3; ++i)
            palette.SetEntryBGR8(i, static_cast<uint8_t>(10 * i), 0, static_cast<uint8_t>(200 - i));
        // Index 3 appears twice but lies beyond the 3-entry palette, so it is counted yet left as
        // it is. For IL_INDEX2, 3 is also the largest index the type holds.
        const uint8_t pixels[3][7] = {
            {0, 1, 2, 2, 2, 3, 1}, {2, 2, 1, 0, 2, 1, 2}, {2, 1, 3, 2, 0, 2, 2}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                SetIndex(&img.image, x, y, pixels[y][x]);
        PaletteCounts counts;
        ASSERT_TRUE(CountPaletteIndices(img.image, &counts));
        EXPECT_EQ(counts[0], 3u);
        EXPECT_EQ(counts[1], 5u);
        EXPECT_EQ(counts[2], 11u);
        EXPECT_EQ(counts[3], 2u);
        const PaletteOrder o = SortPaletteByCount(counts, palette.count);
        ILPalette sorted = palette;
        ReorderPalette(&sorted, o);
        ASSERT_TRUE(RemapPaletteIndices(&img.image, o));
        ReorderCounts(&counts, o);
        EXPECT_TRUE(PaletteCountsSorted(counts, 3));
        EXPECT_EQ(counts[0], 11u);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint8_t old = pixels[y][x], now = IndexAt(img.image, x, y);
                if (old >= 3) {
                    EXPECT_EQ(now, old);
                    continue;
                }
                // Only red and blue are compared, since every entry was given a green of 0.
                const ILPaletteEntry a = palette.GetEntry(old), b = sorted.GetEntry(now);
                EXPECT_EQ(a.red, b.red);
                EXPECT_EQ(a.blue, b.blue);
            }
    }
}

TEST(PaletteSort, GridCellsAndSliders) {
    struct Row {
        int32_t x, y, cell;
    };
    // Cells are 22 units apart both ways and 16 to a row. At y 8, x 261 is still cell 0 and x 262
    // is cell 1; y 30 begins the second row with cell 16. Points left of, right of or below the
    // grid give -1.
    const Row rows[] = {{240, 8, 0},     {261, 8, 0},    {262, 8, 1},    {240, 30, 16},
                        {591, 359, 255}, {238, 100, -1}, {592, 100, -1}, {300, 360, -1}};
    for (const Row& row : rows)
        EXPECT_EQ(PaletteCellAt(row.x, row.y), row.cell) << row.x << ", " << row.y;
    EXPECT_EQ(PaletteCellSquare(17).left, 262);
    EXPECT_EQ(PaletteCellSquare(17).top, 30);

    // The slider runs 0 to 1000 for transparency 0 to 1. Alpha runs the other way: a full slider
    // is alpha 0 and an empty one is 65535. The last line checks that slider 250 survives a round
    // trip through alpha.
    EXPECT_EQ(PaletteSliderOf(1), 1000);
    EXPECT_EQ(PaletteSliderOf(0.5), 500);
    EXPECT_EQ(PaletteSliderOf(0), 0);
    EXPECT_EQ(PaletteAlphaOf(1000), 0);
    EXPECT_EQ(PaletteAlphaOf(0), 65535);
    EXPECT_EQ(PaletteSliderOf(PaletteTransparencyOf(PaletteAlphaOf(250))), 250);
}

} // namespace
