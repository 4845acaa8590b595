/*
 * Converts between the tone map block's floats and the dialog's integer sliders. Each slider is a
 * transform of a block field: a square root for exposure, a reciprocal for the exponent, a factor
 * for the others. ToneMapBlockOf inverts the transforms. The file also builds the imglib ILToneMap
 * model from a block, tests the sliders for the neutral setting, and formats each slider's label.
 */
#include "viewer/tool_settings/tone_map_settings.h"

#include <cmath>

#include "viewer/logic/control_values.h"
#include "viewer/logic/text_utils.h"

namespace {

// Rounded, so that a block made from slider values opens at the same
// values (sqrt(1.9881) x 100 is just below 141).
int32_t Slider(ToneMapSlider s, double value) {
    return ControlValueRounded(value, kToneMapRanges[s].minimum, kToneMapRanges[s].maximum);
}

} // namespace

ToneMapSliders ToneMapSlidersOf(const ToneMapBlock& b) {
    ToneMapSliders s;
    // Exposure is stored as (slider / 100)². For example, slider 141 is stored as 1.9881, and
    // reading it back gives 140.99999, which rounds to 141.
    s.v[TONE_EXPOSURE] = Slider(TONE_EXPOSURE, std::sqrt(double{b.exposure}) * 100.0);
    s.v[TONE_BLACK] = Slider(TONE_BLACK, double{b.black} * 1000.0);
    // The slider is 100 / exponent. For example, slider 250 is stored as 0.4 and read back as 250.
    s.v[TONE_EXPONENT] = Slider(TONE_EXPONENT, 1.0 / b.exponent * 100.0);
    s.v[TONE_CHROMA] = Slider(TONE_CHROMA, double{b.chroma} * 100.0);
    s.v[TONE_HUE] = Slider(TONE_HUE, b.hue);
    // The white slider counts tens of the stored white point, so slider 650 stands for 6500.
    s.v[TONE_WHITE] = Slider(TONE_WHITE, b.whitePoint / 10);
    return s;
}

ToneMapBlock ToneMapBlockOf(const ToneMapSliders& s) {
    ToneMapBlock b;
    const float exposure = static_cast<float>(s.v[TONE_EXPOSURE]) / 100.0f;
    b.exposure = exposure * exposure;
    b.black = static_cast<float>(s.v[TONE_BLACK]) / 1000.0f;
    b.exponent = 1.0f / (static_cast<float>(s.v[TONE_EXPONENT]) / 100.0f);
    b.chroma = static_cast<float>(s.v[TONE_CHROMA]) / 100.0f;
    b.hue = static_cast<float>(s.v[TONE_HUE]);
    b.whitePoint = s.v[TONE_WHITE] * 10;
    return b;
}

bool ToneMapModelOf(const ToneMapBlock& b, ILToneMap* t) {
    // The model is reset first and then each setter runs in turn. Only a rejected exponent makes
    // this return false; the other setters' results are not checked.
    ILToneMapInit(t);
    ILToneMapSetExposure(t, b.exposure, true);
    ILToneMapSetBlack(t, b.black, true);
    if (!ILToneMapSetExponent(t, b.exponent, true)) return false;
    ILToneMapSetChroma(t, b.chroma, true);
    ILToneMapSetHue(t, b.hue, true);
    ILToneMapSetWhitePoint(t, b.whitePoint, true);
    return true;
}

bool ToneMapIsNeutral(const ToneMapSliders& s) {
    // Default-constructed sliders hold the neutral values, so any difference from them counts as a
    // change.
    const ToneMapSliders neutral;
    for (int i = 0; i < kToneMapSliderCount; ++i)
        if (s.v[i] != neutral.v[i]) return false;
    return true;
}

std::string ToneMapLabel(ToneMapSlider slider, int32_t v) {
    switch (slider) {
        case TONE_EXPOSURE:
        case TONE_EXPONENT:
            return FormatFixedPoint(v / 100.0, 2);
        case TONE_BLACK:
            return FormatFixedPoint(v / 1000.0, 3);
        case TONE_CHROMA:
            return PaddedToCharacters(std::to_string(v) + "%", 6);
        case TONE_HUE:
            return PaddedToCharacters(std::to_string(v) + "\u00B0", 7);
        case TONE_WHITE:
            // Unlike the hue and chroma labels, the white label is not padded.
            return std::to_string(v * 10) + "\u00B0";
    }
    // This is reached only for a value outside the listed sliders, which gets an empty label.
    return {};
}
