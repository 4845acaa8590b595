/*
 * Checks how the colour filter's stored block of four floats becomes integer sliders and back,
 * when Apply is enabled, the slider labels, and the hue strip's rows. Stored values are truncated,
 * then clamped to 0..360 for hues and 0..100 for strengths.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "viewer/tool_settings/color_filter_settings.h"

namespace {

TEST(ColorFilterSettings, StoredBlocksLabelsAndTheNeutralState) {
    struct Row {
        const char* name;
        ColorFilterBlock stored; // shadow hue, light hue, shadow strength, light strength
        ColorFilterSliders want;
        bool enabled;
    };
    // NaN becomes 0 and infinity becomes the strength maximum of 100. In these rows Apply is on
    // whenever a strength is above zero and off when both are 0.
    const Row rows[] = {
        {"lights 30 / 40", {270, 30, 0, 40}, {30, 40, 270, 0}, true},
        {"fractions truncated", {10.9f, 359.9f, 0.5f, 0}, {359, 0, 10, 0}, false},
        {"out of range", {-20, 1000, 200, -3}, {360, 0, 0, 100}, true},
        {"NaN", {std::nanf(""), std::nanf(""), std::nanf(""), INFINITY}, {0, 100, 0, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ColorFilterSliders s = ColorFilterSlidersOf(row.stored);
        EXPECT_EQ(s.lightHue, row.want.lightHue);
        EXPECT_EQ(s.lightStrength, row.want.lightStrength);
        EXPECT_EQ(s.shadowHue, row.want.shadowHue);
        EXPECT_EQ(s.shadowStrength, row.want.shadowStrength);
        EXPECT_EQ(ColorFilterApplyEnabled(s), row.enabled);
    }
    const ColorFilterBlock b = ColorFilterBlockOf({30, 40, 270, 5});
    EXPECT_EQ(b.lightHue, 30);
    EXPECT_EQ(b.lightStrength, 40);
    EXPECT_EQ(b.shadowHue, 270);
    EXPECT_EQ(b.shadowStrength, 5);
    EXPECT_FALSE(ColorFilterApplyEnabled(ColorFilterSliders{}));
    // Both labels end in four spaces after the degree or percent sign.
    EXPECT_EQ(ColorFilterHueLabel(30), "30\u00B0    ");
    EXPECT_EQ(ColorFilterStrengthLabel(40), "40%    ");
}

TEST(ColorFilterSettings, HueStripRows) {
    EXPECT_DOUBLE_EQ(HueStripDegrees(0), 360);
    EXPECT_NEAR(HueStripDegrees(309), 1.16, 0.01);
    float lab[3];
    HueStripLab(0, true, lab);
    EXPECT_EQ(lab[0], 85.0f);
    EXPECT_NEAR(lab[1], 95, 1e-3);
    EXPECT_NEAR(lab[2], 0, 1e-3);
    // Row 0 gives 360 degrees with a at 95, and row 77 gives about 270 with b near -95. So a and b
    // follow the hue angle at a chroma of 95, and the flag picks lightness 85 or 57.5.
    HueStripLab(155 / 2, false, lab); // about 270 degrees
    EXPECT_EQ(lab[0], 57.5f);
    EXPECT_NEAR(lab[2], -95, 0.5);
}

} // namespace
