/*
 * Converts the Color Filter block's float hues and strengths to the dialog's integer sliders and
 * back, formats the slider labels, and gives each row of the hue strips its hue and Lab colour.
 * Reading a block goes through ControlValueOf with the shared hue and strength ranges. Writing a
 * block back is a plain cast of each slider.
 */
#include "viewer/tool_settings/color_filter_settings.h"

#include <cmath>

#include "viewer/logic/control_values.h"
#include "viewer/logic/text_utils.h"
#include "viewer/logic/tool_ranges.h"

ColorFilterSliders ColorFilterSlidersOf(const ColorFilterBlock& b) {
    // Each block field is placed into its own range. Hues use kFilterHueRange and strengths use
    // kFilterStrengthRange.
    const auto value = [](float v, ControlRange r) {
        return ControlValueOf(v, r.minimum, r.maximum);
    };
    return {value(b.lightHue, kFilterHueRange), value(b.lightStrength, kFilterStrengthRange),
            value(b.shadowHue, kFilterHueRange), value(b.shadowStrength, kFilterStrengthRange)};
}

ColorFilterBlock ColorFilterBlockOf(const ColorFilterSliders& s) {
    ColorFilterBlock b;
    b.shadowHue = static_cast<float>(s.shadowHue);
    b.lightHue = static_cast<float>(s.lightHue);
    b.shadowStrength = static_cast<float>(s.shadowStrength);
    b.lightStrength = static_cast<float>(s.lightStrength);
    return b;
}

std::string ColorFilterHueLabel(int32_t degrees) {
    return PaddedToCharacters(std::to_string(degrees) + "\u00B0", 7);
}

std::string ColorFilterStrengthLabel(int32_t percent) {
    return PaddedToCharacters(std::to_string(percent) + "%", 7);
}

double HueStripDegrees(int32_t row) {
    // Row 0 gives 360 degrees and row 309, the last of kHueStripRows, gives 360 - 358.84 = 1.16
    // degrees, so the strip never quite reaches 0.
    return 360.0 - 1.1612903 * row;
}

void HueStripLab(int32_t row, bool light, float lab[3]) {
    // The hue becomes radians for cos and sin. The chroma stays at 95, so the rows only turn
    // around the a-b plane. For example, row 0 gives a = 95 and b about 0.
    const double h = HueStripDegrees(row) * 3.1415925 / 180.0;
    lab[0] = light ? 85.0f : 57.5f;
    lab[1] = static_cast<float>(95.0 * std::cos(h));
    lab[2] = static_cast<float>(95.0 * std::sin(h));
}
