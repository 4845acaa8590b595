// Blocks from action files reach the tool dialogs' settings through the
// blocks' bounds checks and the settings' conversions: NaN, infinities and
// huge values come out as control values in range, or the block is refused.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/actions/action_blocks.h"
#include "viewer/logic/affine_settings.h"
#include "viewer/tool_settings/alpha_settings.h"
#include "viewer/tool_settings/color_filter_settings.h"
#include "viewer/tool_settings/gauss_settings.h"
#include "viewer/logic/perspective_settings.h"
#include "viewer/logic/projection_3d_settings.h"
#include "viewer/tool_settings/tone_map_settings.h"
#include "viewer/tool_settings/write_text_settings.h"

namespace {

// These are values no slider range can hold; the tests write them straight into block fields.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The block as a file holds it, decoded again.
template <typename Block>
bool FromFile(const Block& written, uint32_t bytes, Block* read) {
    // Encodes into a buffer of exactly the given byte count and decodes it back. read may be the
    // written block itself, as the tests pass it, since encoding finishes before decoding starts.
    // The result is only the decoder's verdict.
    std::vector<uint8_t> file(bytes);
    EncodeBlock(written, file.data());
    return DecodeBlock(file.data(), read);
}

bool Finite(double v) {
    return std::isfinite(v);
}

// Settings beyond a dialog's ranges are refused with their block; what the
// conversions make of them is still in range.
TEST(StoredSettings, HostileNumbersBecomeControlValuesInRange) {
    ToneMapBlock tone{kNaN, kInf, 0, -kInf, kNaN, std::numeric_limits<int32_t>::min()};
    // The refusal is expected, yet the conversions below are still given the hostile block, so
    // they must bound NaN, infinities and INT32_MIN themselves.
    EXPECT_FALSE(FromFile(tone, kToneMapBytes, &tone));
    const ToneMapSliders sliders = ToneMapSlidersOf(tone);
    for (int i = 0; i < kToneMapSliderCount; ++i) {
        EXPECT_GE(sliders.v[i], kToneMapRanges[i].minimum) << i;
        EXPECT_LE(sliders.v[i], kToneMapRanges[i].maximum) << i;
    }
    // Besides the sliders, the stored block quantised again must hold no NaN or infinity in any
    // float field.
    const ToneMapBlock quantised = ToneMapFromStored(tone);
    EXPECT_TRUE(Finite(quantised.exposure) && Finite(quantised.exponent) &&
                Finite(quantised.black) && Finite(quantised.hue) && Finite(quantised.chroma));

    ColorFilterBlock filter{kNaN, kInf, -kInf, 1e30f};
    EXPECT_FALSE(FromFile(filter, kColorFilterBytes, &filter));
    // NaN falls to 0, and each infinity or 1e30 goes to the nearer end of its slider: hues 0 and
    // 360, strengths 0 and 100.
    const ColorFilterSliders f = ColorFilterSlidersOf(filter);
    EXPECT_EQ(f.shadowHue, 0);
    EXPECT_EQ(f.lightHue, 360);
    EXPECT_EQ(f.shadowStrength, 0);
    EXPECT_EQ(f.lightStrength, 100);

    GaussBlock gauss;
    gauss.amount = kNaN;
    gauss.gain = kInf;
    gauss.radius = std::numeric_limits<int32_t>::max();
    EXPECT_FALSE(FromFile(gauss, kGaussBytes, &gauss));
    // The test expects the NaN amount to become 0.01, the infinite gain 1 and the INT32_MAX radius
    // 100.
    const GaussBlock g = GaussFromStored(gauss, GaussDefaults());
    EXPECT_FLOAT_EQ(g.amount, 0.01f);
    EXPECT_FLOAT_EQ(g.gain, 1);
    EXPECT_EQ(g.radius, 100);

    WriteTextBlock text;
    text.effect = kNaN;
    text.anchorX = std::numeric_limits<int32_t>::min();
    EXPECT_FALSE(FromFile(text, kWriteTextBytes, &text));
    // The INT32_MIN anchor comes out as offset -99999 and the NaN effect as 0.
    const WriteTextSettings t = WriteTextFromStored(text);
    EXPECT_EQ(t.effect, 0);
    EXPECT_EQ(t.offsetX, -99999);

    ILAffineParams affine = DefaultAffine(ILColor{});
    affine.angle = kNaN;
    affine.scaleX = kInf;
    affine.shiftY = -1e300;
    affine.oversampling = 255;
    EXPECT_FALSE(FromFile(affine, kAffineBytes, &affine));
    // Through AffineFromStored, the NaN angle gives slider 0, the infinite scale slider 2500 and
    // the -1e300 shift slider -800, while oversampling 255 comes down to 8.
    const ILAffineParams a = AffineFromStored(affine);
    EXPECT_EQ(AffineSlidersOf(a).angle, 0);
    EXPECT_EQ(AffineSlidersOf(a).scale, 2500);
    EXPECT_EQ(AffineSlidersOf(a).shiftY, -800);
    EXPECT_EQ(a.oversampling, 8);

    ILPerspectiveParams perspective = DefaultPerspective(ILColor{});
    perspective.corners[5] = kNaN;
    perspective.scaleX = -kInf;
    EXPECT_FALSE(FromFile(perspective, kPerspectiveBytes, &perspective));
    // A NaN corner becomes 0 and the -infinity scale becomes 0.25.
    const ILPerspectiveParams p = PerspectiveFromStored(perspective, true);
    EXPECT_EQ(p.corners[5], 0);
    EXPECT_EQ(p.scaleX, 0.25);

    ILProjectionParams projection{};
    projection.angleX = kNaN;
    projection.angleY = -kInf;
    projection.width = std::numeric_limits<int32_t>::max();
    projection.height = 1;
    EXPECT_FALSE(FromFile(projection, kProjectionBytes, &projection));
    // The INT32_MAX width is held at kProjectionSizeMaximum; the NaN and -infinity angles both
    // give 0.
    const ILProjectionParams r = Projection3DFromStored(projection, 400, 200);
    EXPECT_EQ(r.angleX, 0);
    EXPECT_EQ(r.angleY, 0);
    EXPECT_EQ(r.width, kProjectionSizeMaximum);
}

// Out-of-range values the blocks' checks refuse never reach a dialog.
TEST(StoredSettings, RefusedBlocksReachNoDialog) {
    // Each block here breaks a single rule and must be refused: NaN or 1.5 opacity, width 0, a
    // negative margin, operation 9.
    AlphaBlock alpha;
    alpha.opacity = kNaN;
    EXPECT_FALSE(FromFile(alpha, kAlphaBytes, &alpha));
    alpha.opacity = 1.5f;
    EXPECT_FALSE(FromFile(alpha, kAlphaBytes, &alpha));
    ResampleBlock resample{0, 10, 1};
    EXPECT_FALSE(FromFile(resample, kResampleBytes, &resample));
    ExpandBlock expand;
    expand.margins.left = -1;
    EXPECT_FALSE(FromFile(expand, kExpandBytes, &expand));
    GaussBlock gauss;
    gauss.operation = 9;
    EXPECT_FALSE(FromFile(gauss, kGaussBytes, &gauss));
}

} // namespace
