/*
 * Pins the byte layout of action blocks and the checks made on them. EncodeBlock writes a block
 * struct into bytes at fixed offsets, DecodeBlock reads it back, and BlockIsValid takes an action
 * type and its bytes and refuses fields outside the ranges the tool dialogs offer, including NaN
 * and unterminated strings. SettingCases pairs each setting at a dialog's limit with a value just
 * past it, encoded into the same buffer in turn. The slider test feeds every slider position
 * through AffineFromSliders to show the checks accept what the dialogs make, and the last test
 * covers the name lookups for types and settings.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/actions/action_blocks.h"
#include "viewer/actions/action_list.h"
#include "viewer/actions/action_names.h"
#include "viewer/logic/affine_settings.h"
#include "viewer/logic/tool_ranges.h"

namespace {

ILColor SomeColor() {
    ILColor c;
    // Non-default channels, alpha and index 7, so an offset or round trip that dropped a colour
    // field would show.
    c.Set(0.25f, 0.5f, 0.75f);
    c.a = 0.5f;
    c.index = 7;
    return c;
}

// The bytes at offsets are the file format: pin the fields where peers
// and stored files expect them.
TEST(ActionBlocks, FieldsSitAtTheirOffsets) {
    uint8_t b[kWriteTextBytes];

    // Byte 0 holds the operation and bytes 16 to 19 the four channel flags.
    GaussBlock gauss{3, 0.5f, 9, 2.0f, {1, 0, 1, 0}};
    EncodeBlock(gauss, b);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[8], 9); // the radius before the gain
    EXPECT_EQ(std::vector<uint8_t>(b + 16, b + 20), (std::vector<uint8_t>{1, 0, 1, 0}));

    ILProjectionParams p{};
    p.angleX = 1;
    p.background = SomeColor();
    p.oversampling = 3;
    p.sourceProjection = 2;
    p.targetProjection = 1;
    p.width = 0x01020304;
    p.sizeMode = 2;
    // Filled with 0xEE so bytes the encoder must write as zero, such as offset 47, show when left
    // unwritten.
    std::memset(b, 0xEE, sizeof b);
    EncodeBlock(p, b);
    EXPECT_EQ(b[7], 0x3F); // 1.0 little-endian
    EXPECT_EQ(b[40], 7);   // colour index
    // Oversampling at 44, source projection at 45, target at 46, then a zero byte at 47.
    EXPECT_EQ(b[44], 3);
    EXPECT_EQ(b[45], 2);
    EXPECT_EQ(b[46], 1);
    EXPECT_EQ(b[47], 0);
    // Width 0x01020304 is stored little-endian from offset 48: 0x04 first, 0x01 at 51.
    EXPECT_EQ(b[48], 4);
    EXPECT_EQ(b[51], 1);
    EXPECT_EQ(b[56], 2);

    WriteTextBlock w;
    w.font.height = -12;
    w.font.weight = 700;
    w.font.italic = 1;
    std::strcpy(w.font.faceName, "Face");
    w.alignment = 2 | kRightToLeftReading;
    w.anchor = 8;
    w.orientation = 3;
    w.dialogSetting = 5;
    w.effect = -0.5f;
    w.effectX = -3;
    std::memset(b, 0xEE, sizeof b);
    EncodeBlock(w, b);
    // Font height -12 is 0xFFFFFFF4, so its low byte 0xF4 comes first; weight 700 is 0x2BC and its
    // low byte sits at 16.
    EXPECT_EQ(b[0], 0xF4);
    EXPECT_EQ(b[16], 700 & 0xFF);
    EXPECT_EQ(b[20], 1);
    EXPECT_EQ(std::memcmp(b + 28, "Face", 5), 0);
    // The bytes after "Face" are written up to offset 59, not left at 0xEE.
    EXPECT_EQ(b[59], 0);
    // Alignment starts at 80 holding 2; kRightToLeftReading is bit 17, which is bit 1 of byte 82.
    EXPECT_EQ(b[82], 2); // bit 17
    EXPECT_EQ(b[92], 8);
    EXPECT_EQ(b[93], 3);
    EXPECT_EQ(b[94], 5);
    EXPECT_EQ(b[95], 0);
    // effectX is kept in one byte: -3 becomes 0xFD at 101; byte 103 is written as zero.
    EXPECT_EQ(b[101], 0xFD);
    EXPECT_EQ(b[103], 0);
    for (int i = 104; i < 112; ++i)
        EXPECT_EQ(b[i], 0) << i; // no text pointer yet
}

// Encode then decode gives the record back for every block type.
TEST(ActionBlocks, EveryBlockRoundTrips) {
    uint8_t b[kAlphaBytes];
    // Encodes, decodes, encodes again and compares the first size bytes, so every field the layout
    // carries must survive decoding.
    auto check = [&](auto in, uint32_t size) {
        std::memset(b, 0xEE, sizeof b);
        EncodeBlock(in, b);
        decltype(in) out{};
        // Decoding checks the block as well; each of these records must pass.
        EXPECT_TRUE(DecodeBlock(b, &out));
        uint8_t again[kAlphaBytes];
        EncodeBlock(out, again);
        EXPECT_EQ(std::memcmp(b, again, size), 0) << size;
    };
    check(ModeBlock{40915, 2, 1}, kModeBytes);
    check(AlphaBlock{ALPHA_ADD_MASK, 4, 0.25f, 2, 0, {}}, kAlphaBytes);
    check(AlphaBlock{ALPHA_REMOVE, 0, 0, 0, 2, {}}, kAlphaBytes);
    // A path with a non-ASCII character must survive the round trip.
    check(AlphaBlock{ALPHA_LOAD_FILE, 0, 0, 0, 0, u"/tmp/m\u00e4sk.png"}, kAlphaBytes);
    check(ToneMapBlock{2, 0.1f, 0.5f, 30, 1.5f, 5000}, kToneMapBytes);
    check(ColorFilterBlock{10, 20, 30, 40}, kColorFilterBytes);
    check(GaussBlock{1, 0.75f, 3, 0.2f, {1, 1, 0, 1}}, kGaussBytes);
    check(MarginsBlock{1, 2, 3, 4}, kCropBytes);
    check(ExpandBlock{{1, 2, 3, 4}, SomeColor()}, kExpandBytes);
    check(ShiftBlock{-5, 7}, kShiftBytes);
    check(ResampleBlock{640, 480, 6}, kResampleBytes);
    WriteTextBlock w;
    std::strcpy(w.font.faceName, "Sans");
    w.color = SomeColor();
    w.effect = 0.25f;
    check(w, kWriteTextBytes);
    check(ILAffineParams{12.5, 1.5, 0.5, 0.1, -0.1, SomeColor(), 2, 1, {0, 0}}, kAffineBytes);
    check(ILPerspectiveParams{{0, 0, 1, 0, 1, 1, 0, 1}, 1, 2, SomeColor(), 2, 3, {0, 0}},
          kPerspectiveBytes);
    ILProjectionParams p{};
    p.angleZ = 270;
    p.background = SomeColor();
    p.oversampling = 2;
    p.targetProjection = 3;
    p.width = 300;
    p.height = 200;
    check(p, kProjectionBytes);
}

// Values from a file outside their ranges never reach a dialog or the
// library.
TEST(ActionBlocks, OutOfRangeFieldsAreRefused) {
    uint8_t b[kAlphaBytes] = {};
    struct Case {
        int32_t type;
        size_t offset;
        uint8_t value;
    };
    // Each case names a type, an offset and a byte that puts one field out of range: for example
    // anchor 9 at 92, orientation 4 at 93, filter 7 at 8 of a resample, alpha kind 5 at 0.
    const Case cases[] = {
        {ACTION_MODE, 8, 4},           {ACTION_MODE, 9, 3},          {ACTION_GAUSS_FILTER, 0, 4},
        {ACTION_RESAMPLE, 8, 7},       {ACTION_WRITE_TEXT, 92, 9},   {ACTION_WRITE_TEXT, 93, 4},
        {ACTION_WRITE_TEXT, 80, 3},    {ACTION_PERSPECTIVE, 100, 3}, {ACTION_PROJECTION_3D, 45, 4},
        {ACTION_PROJECTION_3D, 56, 3}, {ACTION_ALPHA_CHANNEL, 0, 5},
    };
    // Writes a block of the type that the check accepts, so each case changes only its one byte.
    auto valid = [&](int32_t type) {
        std::memset(b, 0, sizeof b);
        switch (type) {
            case ACTION_MODE:
                EncodeBlock(ModeBlock{}, b);
                break;
            case ACTION_GAUSS_FILTER:
                EncodeBlock(GaussBlock{}, b);
                break;
            case ACTION_RESAMPLE:
                EncodeBlock(ResampleBlock{10, 10, 0}, b);
                break;
            case ACTION_WRITE_TEXT:
                EncodeBlock(WriteTextBlock{}, b);
                break;
            case ACTION_PERSPECTIVE:
                EncodeBlock(ILPerspectiveParams{{}, 1, 1, {}, 0, 1, {}}, b);
                break;
            case ACTION_PROJECTION_3D: {
                ILProjectionParams p{};
                p.oversampling = 1;
                p.width = p.height = 1;
                EncodeBlock(p, b);
                break;
            }
            case ACTION_ALPHA_CHANNEL:
                EncodeBlock(AlphaBlock{}, b);
                break;
        }
    };
    for (const Case& c : cases) {
        valid(c.type);
        EXPECT_TRUE(BlockIsValid(c.type, b)) << c.type;
        b[c.offset] = c.value;
        EXPECT_FALSE(BlockIsValid(c.type, b)) << c.type << " @" << c.offset;
    }

    // An unterminated face name or path, a type without a block, unknown types.
    valid(ACTION_WRITE_TEXT);
    // Overwrites bytes 0 to 59 with 'A', leaving the face name without a terminating zero.
    std::memset(b, 'A', 60);
    EXPECT_FALSE(BlockIsValid(ACTION_WRITE_TEXT, b));
    std::memset(b, 0, sizeof b);
    EncodeBlock(AlphaBlock{ALPHA_LOAD_FILE, 0, 0, 0, 0, u"x"}, b);
    EXPECT_TRUE(BlockIsValid(ACTION_ALPHA_CHANNEL, b));
    // Fills bytes 4 to 963 with 'A', which the check must treat as a stored path without a
    // terminating zero.
    std::memset(b + 4, 'A', 960);
    EXPECT_FALSE(BlockIsValid(ACTION_ALPHA_CHANNEL, b));
    // A type that needs a block is refused when given none, and types 20 and -1 are unknown.
    EXPECT_FALSE(BlockIsValid(ACTION_CROP, nullptr));
    EXPECT_FALSE(BlockIsValid(20, b));
    EXPECT_FALSE(BlockIsValid(-1, b));
}

// A setting at the dialog's limit, or (beyond) one it does not offer.
struct SettingCase {
    const char* what;
    int32_t type;
    // Writes the block at the dialog's limit when beyond is false, or with one setting past it
    // when true.
    std::function<void(uint8_t*, bool beyond)> encode;
};

// NaN fails every comparison, so the NaN cases require refusing anything not inside a range, not
// only values found above or below it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::function<void(uint8_t*, bool)> Gauss(int32_t radius, float amount, float gain) {
    return [=](uint8_t* b, bool beyond) {
        // Operation 2 with amount 1, radius 100 and gain 1 is the limit; each beyond case moves
        // one of them, e.g. radius 101 or gain 1.5.
        const GaussBlock limit{2, 1, 100, 1, {1, 1, 1, 1}};
        GaussBlock g = limit;
        if (beyond) g = GaussBlock{2, amount, radius, gain, {1, 1, 1, 1}};
        EncodeBlock(g, b);
    };
}

template <typename Change>
std::function<void(uint8_t*, bool)> Affine(Change change) {
    return [=](uint8_t* b, bool beyond) {
        // Angle 180, scales 2.5 and 0.25, shifts -0.8 and 0.8, oversampling 8 with a fitted
        // canvas; the beyond cases go just past each, e.g. angle 180.1 or shift 0.81.
        ILAffineParams p{180, 2.5, 0.25, -0.8, 0.8, {}, 8, 1, {}};
        if (beyond) change(p);
        EncodeBlock(p, b);
    };
}

template <typename Change>
std::function<void(uint8_t*, bool)> Perspective(Change change) {
    return [=](uint8_t* b, bool beyond) {
        // Corners at 0 and 1, scales 2.5 and 0.25, oversampling 8; beyond cases use corners 1.5,
        // -0.01 and NaN.
        ILPerspectiveParams p{{0, 1, 1, 1, 1, 0, 0, 0}, 2.5, 0.25, {}, 2, 8, {}};
        if (beyond) change(p);
        EncodeBlock(p, b);
    };
}

template <typename Change>
std::function<void(uint8_t*, bool)> Projection(Change change) {
    return [=](uint8_t* b, bool beyond) {
        ILProjectionParams p{};
        // Oversampling 8 and 99999 x 99999 are the limits; 9, 100000 and 0 are refused, as are
        // angles of 360, -1 and NaN.
        p.oversampling = 8;
        p.width = p.height = 99999;
        if (beyond) change(p);
        EncodeBlock(p, b);
    };
}

template <typename Change>
std::function<void(uint8_t*, bool)> ToneMap(Change change) {
    return [=](uint8_t* b, bool beyond) {
        // Each tone-mapping setting at an end of its range; beyond cases move one field just past
        // it, e.g. hue 181 or white point 9501.
        ToneMapBlock t{4, -0.5f, 5, 180, 2, 9500};
        if (beyond) change(t);
        EncodeBlock(t, b);
    };
}

template <typename Change>
std::function<void(uint8_t*, bool)> ColorFilter(Change change) {
    return [=](uint8_t* b, bool beyond) {
        // Hues run 0 to 360 and strengths to 100; 360.5, -1, 101 and NaN are refused.
        ColorFilterBlock f{360, 0, 100, 0};
        if (beyond) change(f);
        EncodeBlock(f, b);
    };
}

std::function<void(uint8_t*, bool)> IntBlock(int32_t limit, int32_t value) {
    // Rotation accepts 90, 180 and 270 but not 45, 360 or -90; mirror accepts 0 and 1 but not 2 or
    // -1.
    return [=](uint8_t* b, bool beyond) { EncodeInt(beyond ? value : limit, b); };
}

template <typename Change>
std::function<void(uint8_t*, bool)> Text(Change change) {
    return [=](uint8_t* b, bool beyond) {
        WriteTextBlock w;
        // Font height -1000, weight 1000, offsets of 99999 either way, effect -1, blur 9 and
        // effect offsets of 9 either way are the limits.
        w.font.height = -1000;
        w.font.weight = 1000;
        w.anchorX = -99999;
        w.anchorY = 99999;
        w.effect = -1;
        w.effectBlur = 9;
        w.effectX = -9;
        w.effectY = 9;
        if (beyond) change(w);
        EncodeBlock(w, b);
    };
}

std::vector<SettingCase> SettingCases() {
    return {
        {"gauss radius 100000", ACTION_GAUSS_FILTER, Gauss(100000, 1, 1)},
        {"gauss radius 101", ACTION_GAUSS_FILTER, Gauss(101, 1, 1)},
        {"gauss amount", ACTION_GAUSS_FILTER, Gauss(100, 1.01f, 1)},
        {"gauss amount 0", ACTION_GAUSS_FILTER, Gauss(100, 0, 1)},
        {"gauss amount NaN", ACTION_GAUSS_FILTER, Gauss(100, kNaN, 1)},
        {"gauss gain", ACTION_GAUSS_FILTER, Gauss(100, 1, 1.5f)},
        {"gauss gain below 0", ACTION_GAUSS_FILTER, Gauss(100, 1, -0.01f)},
        {"expand border", ACTION_EXPAND,
         [](uint8_t* b, bool beyond) {
             // Margins run left, right, top, bottom; a bottom of 35001 beside a top of 35000 is
             // refused, a bottom of 0 accepted.
             EncodeBlock(ExpandBlock{{35000, 0, 35000, beyond ? 35001 : 0}, {}}, b);
         }},
        {"expand to 40000", ACTION_EXPAND,
         [](uint8_t* b, bool beyond) {
             EncodeBlock(ExpandBlock{{0, beyond ? 40000 : 35000, 0, 0}, {}}, b);
         }},
        {"resample width", ACTION_RESAMPLE,
         [](uint8_t* b, bool beyond) {
             // 99999 in each direction is the largest accepted resample size.
             EncodeBlock(ResampleBlock{beyond ? 100000 : 99999, 99999, 6}, b);
         }},
        {"resample height", ACTION_RESAMPLE,
         [](uint8_t* b, bool beyond) {
             EncodeBlock(ResampleBlock{1, beyond ? INT32_MAX : 1, 6}, b);
         }},
        {"affine oversampling 255", ACTION_AFFINE,
         Affine([](ILAffineParams& p) { p.oversampling = 255; })},
        {"affine oversampling 0", ACTION_AFFINE,
         Affine([](ILAffineParams& p) { p.oversampling = 0; })},
        {"affine scale", ACTION_AFFINE, Affine([](ILAffineParams& p) { p.scaleX = 2.6; })},
        {"affine scale y", ACTION_AFFINE, Affine([](ILAffineParams& p) { p.scaleY = 0.2; })},
        {"affine scale NaN", ACTION_AFFINE, Affine([](ILAffineParams& p) { p.scaleX = kNaN; })},
        {"affine angle", ACTION_AFFINE, Affine([](ILAffineParams& p) { p.angle = 180.1; })},
        {"affine shift", ACTION_AFFINE, Affine([](ILAffineParams& p) { p.shiftY = 0.81; })},
        {"perspective oversampling", ACTION_PERSPECTIVE,
         Perspective([](ILPerspectiveParams& p) { p.oversampling = 9; })},
        {"perspective scale", ACTION_PERSPECTIVE,
         Perspective([](ILPerspectiveParams& p) { p.scaleY = 1e6; })},
        {"perspective corner", ACTION_PERSPECTIVE,
         Perspective([](ILPerspectiveParams& p) { p.corners[3] = 1.5; })},
        {"perspective corner below 0", ACTION_PERSPECTIVE,
         Perspective([](ILPerspectiveParams& p) { p.corners[4] = -0.01; })},
        {"perspective corner NaN", ACTION_PERSPECTIVE,
         Perspective([](ILPerspectiveParams& p) { p.corners[0] = kNaN; })},
        {"3D oversampling", ACTION_PROJECTION_3D,
         Projection([](ILProjectionParams& p) { p.oversampling = 9; })},
        {"3D width", ACTION_PROJECTION_3D,
         Projection([](ILProjectionParams& p) { p.width = 100000; })},
        {"3D height", ACTION_PROJECTION_3D,
         Projection([](ILProjectionParams& p) { p.height = 0; })},
        {"3D angle 360", ACTION_PROJECTION_3D,
         Projection([](ILProjectionParams& p) { p.angleY = 360; })},
        {"3D angle below 0", ACTION_PROJECTION_3D,
         Projection([](ILProjectionParams& p) { p.angleZ = -1; })},
        {"3D angle NaN", ACTION_PROJECTION_3D,
         Projection([](ILProjectionParams& p) { p.angleX = kNaN; })},
        {"crop margin below 0", ACTION_CROP,
         [](uint8_t* b, bool beyond) {
             // Margins of INT32_MAX are accepted since CropRectOf lets them give way, but a
             // negative margin, which would grow the picture, is refused.
             EncodeBlock(MarginsBlock{INT32_MAX, 0, beyond ? -20000 : 0, INT32_MAX}, b);
         }},
        {"shift", ACTION_SHIFT,
         [](uint8_t* b, bool beyond) {
             // INT32_MIN, whose negation does not fit in int32, is refused while INT32_MAX and
             // -INT32_MAX are accepted.
             EncodeBlock(ShiftBlock{-INT32_MAX, beyond ? INT32_MIN : INT32_MAX}, b);
         }},
        {"rotate 45", ACTION_ROTATE, IntBlock(90, 45)},
        {"rotate 360", ACTION_ROTATE, IntBlock(180, 360)},
        {"rotate -90", ACTION_ROTATE, IntBlock(270, -90)},
        {"mirror 2", ACTION_MIRROR, IntBlock(1, 2)},
        {"mirror -1", ACTION_MIRROR, IntBlock(0, -1)},
        {"tone exposure", ACTION_TONEMAPPING, ToneMap([](ToneMapBlock& t) { t.exposure = 4.1f; })},
        {"tone exposure below 0", ACTION_TONEMAPPING,
         ToneMap([](ToneMapBlock& t) { t.exposure = -0.01f; })},
        {"tone black", ACTION_TONEMAPPING, ToneMap([](ToneMapBlock& t) { t.black = -0.51f; })},
        {"tone exponent", ACTION_TONEMAPPING, ToneMap([](ToneMapBlock& t) { t.exponent = 0.2f; })},
        {"tone exponent 0", ACTION_TONEMAPPING, ToneMap([](ToneMapBlock& t) { t.exponent = 0; })},
        {"tone chroma NaN", ACTION_TONEMAPPING, ToneMap([](ToneMapBlock& t) { t.chroma = kNaN; })},
        {"tone hue", ACTION_TONEMAPPING, ToneMap([](ToneMapBlock& t) { t.hue = 181; })},
        {"tone white point", ACTION_TONEMAPPING,
         ToneMap([](ToneMapBlock& t) { t.whitePoint = 9501; })},
        {"filter hue", ACTION_COLOR_FILTER,
         ColorFilter([](ColorFilterBlock& f) { f.shadowHue = 360.5f; })},
        {"filter hue below 0", ACTION_COLOR_FILTER,
         ColorFilter([](ColorFilterBlock& f) { f.lightHue = -1; })},
        {"filter strength", ACTION_COLOR_FILTER,
         ColorFilter([](ColorFilterBlock& f) { f.shadowStrength = 101; })},
        {"filter strength NaN", ACTION_COLOR_FILTER,
         ColorFilter([](ColorFilterBlock& f) { f.lightStrength = kNaN; })},
        {"text font height", ACTION_WRITE_TEXT,
         Text([](WriteTextBlock& w) { w.font.height = -1001; })},
        {"text font weight", ACTION_WRITE_TEXT,
         Text([](WriteTextBlock& w) { w.font.weight = 1001; })},
        {"text offset", ACTION_WRITE_TEXT, Text([](WriteTextBlock& w) { w.anchorX = -100000; })},
        {"text effect", ACTION_WRITE_TEXT, Text([](WriteTextBlock& w) { w.effect = -1.05f; })},
        {"text effect NaN", ACTION_WRITE_TEXT, Text([](WriteTextBlock& w) { w.effect = kNaN; })},
        {"text blur", ACTION_WRITE_TEXT, Text([](WriteTextBlock& w) { w.effectBlur = 10; })},
        {"text effect offset", ACTION_WRITE_TEXT, Text([](WriteTextBlock& w) { w.effectY = 10; })},
    };
}

// A stored setting beyond what the tool dialog offers is refused, however
// a file came by it; the dialog's own limits are accepted.
TEST(ActionBlocks, SettingsBeyondTheDialogsAreRefused) {
    uint8_t b[kAlphaBytes];
    for (const SettingCase& c : SettingCases()) {
        // The limit is checked first in the same buffer, so each refusal comes from the one
        // changed setting alone.
        c.encode(b, false);
        EXPECT_TRUE(BlockIsValid(c.type, b)) << c.what << " at the limit";
        c.encode(b, true);
        EXPECT_FALSE(BlockIsValid(c.type, b)) << c.what;
    }
}

// Every position of the geometry dialogs' sliders records a block that
// replays: the check takes the quantities as the sliders make them.
TEST(ActionBlocks, EverySliderPositionIsAccepted) {
    uint8_t b[kAlphaBytes];
    ILAffineParams p = DefaultAffine({});
    // v is clamped into each slider's range, so every position from one end to the other, both
    // ends included, goes through AffineFromSliders and must pass.
    for (int32_t v = -1800; v <= 2500; ++v) {
        AffineSliders s;
        s.angle = std::clamp(v, kAffineAngleRange.minimum, kAffineAngleRange.maximum);
        s.scale = std::clamp(v, kProjectionScaleRange.minimum, kProjectionScaleRange.maximum);
        s.shiftX = s.shiftY = std::clamp(v, kAffineShiftRange.minimum, kAffineShiftRange.maximum);
        AffineFromSliders(s, &p);
        EncodeBlock(p, b);
        ASSERT_TRUE(BlockIsValid(ACTION_AFFINE, b)) << v;
    }
    for (int32_t v = kGaussAmountRange.minimum; v <= kGaussAmountRange.maximum; ++v) {
        // Amount and gain come from v / 100 in float, as the slider makes them, and the radius is
        // v itself.
        const float hundredths = static_cast<float>(v) / 100.0f;
        EncodeBlock(GaussBlock{3, hundredths, v, hundredths, {1, 1, 1, 1}}, b);
        ASSERT_TRUE(BlockIsValid(ACTION_GAUSS_FILTER, b)) << v;
    }
}

TEST(ActionNames, TableAndBoundedLookups) {
    EXPECT_STREQ(ActionTypeName(ACTION_NONE), "NONE");
    EXPECT_STREQ(ActionTypeName(ACTION_PROJECTION_3D), "3D Projection");
    EXPECT_STREQ(ActionTypeName(ACTION_SWAP_RED_BLUE), "Swap red/blue");
    EXPECT_STREQ(OrientationName(1), "90\u00B0 clockwise");
    // The right-to-left bit is ignored when naming the alignment, so 1 with it still reads
    // "center".
    EXPECT_STREQ(AlignmentName(1 | kRightToLeftReading), "center");
    EXPECT_STREQ(AnchorName(8), "bottom-right");
    EXPECT_STREQ(ResampleFilterName(6), "Blackman");
    EXPECT_STREQ(ProjectionName(3), "Mirror Ball");
    EXPECT_STREQ(MappingName(2), "Image to selection (adaptive)");
    EXPECT_STREQ(GaussOperationName(3), "bloom");
    // Lookups out of each table's range, on either side and at INT32_MIN, give kUnknownName.
    for (const char* name :
         {ActionTypeName(20), ActionTypeName(-1), AlignmentName(3), AnchorName(9),
          OrientationName(4), ResampleFilterName(7), ProjectionName(-1), MappingName(3),
          GaussOperationName(0), GaussOperationName(INT32_MIN)})
        EXPECT_STREQ(name, kUnknownName);
}

} // namespace
