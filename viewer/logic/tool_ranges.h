// The ranges of the tool dialogs' fields and sliders that do not depend on
// the image. The dialogs offer them, the stored settings are clamped to
// them, and a stored action block with a value outside them is refused, so
// that replaying a file costs no more than what a dialog can ask for.
#pragma once

#include <cstdint>
#include <limits>

struct ControlRange {
    int32_t minimum, maximum;
    constexpr bool Holds(int64_t v) const { return v >= minimum && v <= maximum; }
    // Whether a stored quantity lies within the range's values taken as
    // value / unitsPerOne in the quantity's own type, as the controls record
    // them; false for NaN.
    template <typename T>
    constexpr bool HoldsScaled(T v, T unitsPerOne) const {
        return v >= static_cast<T>(minimum) / unitsPerOne &&
               v <= static_cast<T>(maximum) / unitsPerOne;
    }
};

// Crop: every margin field, 0 up to a side less one pixel; no image is wider
// than the largest 32-bit value.
inline constexpr ControlRange kCropMarginRange{0, std::numeric_limits<int32_t>::max()};

// Shift: each field, from one less than a side's pixels either way.
inline constexpr ControlRange kShiftRange{-std::numeric_limits<int32_t>::max(),
                                          std::numeric_limits<int32_t>::max()};

// Tonemapping sliders: the square root of the exposure in hundredths, black
// in thousandths, the reciprocal of the exponent in hundredths, chroma in
// hundredths, hue in degrees, the white point in tens of kelvin.
inline constexpr ControlRange kToneExposureRange{0, 200};
inline constexpr ControlRange kToneBlackRange{-500, 500};
inline constexpr ControlRange kToneExponentRange{20, 400};
inline constexpr ControlRange kToneChromaRange{0, 200};
inline constexpr ControlRange kToneHueRange{-180, 180};
inline constexpr ControlRange kToneWhiteRange{350, 950};

// Color Filter sliders: hues in degrees, strengths in percent.
inline constexpr ControlRange kFilterHueRange{0, 360};
inline constexpr ControlRange kFilterStrengthRange{0, 100};

// Gauss Filter sliders: amount and gain in hundredths, the radius in pixels.
inline constexpr ControlRange kGaussAmountRange{1, 100};
inline constexpr ControlRange kGaussRadiusRange{1, 100};
inline constexpr ControlRange kGaussGainRange{0, 100};

// Expand: every border field, in pixels.
inline constexpr int32_t kExpandBorderMaximum = 35000;
inline constexpr ControlRange kExpandBorderRange{0, kExpandBorderMaximum};

// Resample: the pixel fields and the percent fields.
inline constexpr int32_t kResampleSizeMaximum = 99999;
inline constexpr int32_t kResamplePercentMaximum = 10000;
inline constexpr ControlRange kResampleSizeRange{1, kResampleSizeMaximum};

// The geometry dialogs' oversampling fields (n x n samples a pixel).
inline constexpr int32_t kOversamplingMaximum = 8;
inline constexpr ControlRange kOversamplingRange{1, kOversamplingMaximum};

// Affine Projection sliders: rotation in tenths of a degree, scale in
// thousandths, translations in thousandths of the image.
inline constexpr ControlRange kAffineAngleRange{-1800, 1800};
inline constexpr ControlRange kAffineShiftRange{-800, 800};
// The scale sliders of Affine and Perspective Projection, in thousandths.
inline constexpr ControlRange kProjectionScaleRange{250, 2500};

// 3D Projection: the width and height fields, the rotation fields.
inline constexpr int32_t kProjectionSizeMaximum = 99999;
inline constexpr int32_t kProjectionAngleMaximum = 359;
inline constexpr ControlRange kProjectionSizeRange{1, kProjectionSizeMaximum};
inline constexpr ControlRange kProjectionAngleRange{0, kProjectionAngleMaximum};

// Write Text: the font (far beyond any size the font dialog offers, small
// enough for any rasteriser), the anchor offsets, the effect field in
// twentieths, its blur and its offsets.
inline constexpr ControlRange kFontHeightRange{-1000, 1000};
inline constexpr ControlRange kFontWeightRange{0, 1000};
inline constexpr ControlRange kTextOffsetRange{-99999, 99999};
inline constexpr ControlRange kTextEffectRange{-20, 20};
inline constexpr ControlRange kTextBlurRange{0, 9};
inline constexpr ControlRange kTextEffectOffsetRange{-9, 9};
