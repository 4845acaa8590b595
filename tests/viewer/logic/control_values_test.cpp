#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "viewer/logic/control_values.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(ControlValues, StoredFloatsSaturateAndNaNIsZero) {
    EXPECT_EQ(SaturatingToInt(std::nan("")), 0);
    EXPECT_EQ(SaturatingToInt(1e300), kMax);
    EXPECT_EQ(SaturatingToInt(-1e300), kMin);
    EXPECT_EQ(SaturatingToInt(std::numeric_limits<double>::infinity()), kMax);
    EXPECT_EQ(SaturatingToInt(2.5), 3);
    EXPECT_EQ(SaturatingToInt(-2.5), -3);
    EXPECT_EQ(SaturatingToInt(199.4), 199);
}

// Stored actions may carry NaN, infinities or huge floats: each reaches a
// control as a value inside its range.
TEST(ControlValues, StoredValuesEnterControlsInRange) {
    struct Row {
        double value;
        int32_t truncated, rounded;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {std::nan(""), 0, 0}, {inf, 200, 200},      {-inf, -100, -100},
        {1e300, 200, 200},    {-1e300, -100, -100}, {56.999, 56, 57},
        {-0.7, 0, -1},        {199.5, 199, 200},    {-100.5, -100, -100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ControlValueOf(row.value, -100, 200), row.truncated);
        EXPECT_EQ(ControlValueRounded(row.value, -100, 200), row.rounded);
    }
    EXPECT_EQ(SaturatingTruncate(-2.9), -2);
    EXPECT_EQ(SaturatingTruncate(3e9), kMax);
}

// Stored colours reach colour buttons and the chooser in range; a colour
// with a component that is no number at all becomes opaque black.
TEST(ControlValues, StoredColoursEnterControlsInRange) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        ILColor stored;
        ILColor want;
    };
    const Row rows[] = {
        {"in range", {0.25f, 0.5f, 1, 0.75f, 3}, {0.25f, 0.5f, 1, 0.75f, 3}},
        {"clamped", {-2, 7, 0.5f, 2, -1}, {0, 1, 0.5f, 1, -1}},
        {"bad index", {0, 0, 0, 1, -9}, {0, 0, 0, 1, -1}},
        {"NaN", {nan, 0.5f, 0.5f, 1, 2}, {0, 0, 0, 1, -1}},
        {"infinite alpha", {0.5f, 0.5f, 0.5f, inf, -1}, {0, 0, 0, 1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ILColor c = ControlColorOf(row.stored);
        EXPECT_EQ(c.r, row.want.r);
        EXPECT_EQ(c.g, row.want.g);
        EXPECT_EQ(c.b, row.want.b);
        EXPECT_EQ(c.a, row.want.a);
        EXPECT_EQ(c.index, row.want.index);
    }
}

TEST(ControlValues, ClampingTakesAnInvertedRangeTheRightWayRound) {
    EXPECT_EQ(ClampToRange(500, 0, 200), 200);
    EXPECT_EQ(ClampToRange(-5, 0, 200), 0);
    EXPECT_EQ(ClampToRange(int64_t{1} << 40, kMin, kMax), kMax);
    EXPECT_EQ(ClampToRange(500, 200, 0), 200);
}

TEST(ControlValues, TypedTextParsesLeadingDigitsWithoutOverflow) {
    EXPECT_EQ(ParseLeadingNumber("500"), 500);
    EXPECT_EQ(ParseLeadingNumber(""), 0);
    EXPECT_EQ(ParseLeadingNumber("-20x"), -20);
    EXPECT_EQ(ParseLeadingNumber("12a34"), 12);
    EXPECT_EQ(ClampToRange(ParseLeadingNumber("99999999999999999999999"), 0, 200), 200);
}

// Typed text stands for its clamped value at once; the text is rewritten only
// when typing is over, and only when it does not show that value.
TEST(ControlValues, TypedSpinTextIsClampedButKeptUntilTypingEnds) {
    struct Row {
        const char* text;
        int32_t minimum, maximum, value;
        bool rewrite;
    };
    const Row rows[] = {
        {"4", 6, 200, 6, true},       // a first digit below the minimum
        {"48", 6, 200, 48, false},    // ... then the second one
        {"", 1, 9999, 1, true},       // emptied with Backspace
        {"500", 0, 200, 200, true},   // above the maximum
        {"-", -99, 99, 0, true},      // a sign on its own
        {"-42", -99, 99, -42, false}, // a signed value
        {"-42", 0, 99, 0, true},      // a sign where none belongs (pasted)
        {"007", 0, 999, 7, true},     // leading zeros
        {"0", 0, 10, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const int32_t value = SpinValueOfText(row.text, row.minimum, row.maximum);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(SpinTextDiffers(row.text, value), row.rewrite);
    }
}

TEST(ControlValues, SpinFieldsTakeDigitsAndASignWhereTheRangeIsSigned) {
    struct Row {
        const char* name;
        unsigned unit;
        const char* text;
        size_t start, end;
        int32_t minimum;
        bool accepted;
    };
    const Row rows[] = {
        {"digit", '7', "12", 2, 2, 0, true},
        {"minus in a signed range", '-', "12", 0, 0, -10, true},
        {"minus over a selected minus", '-', "-12", 0, 1, -10, true},
        {"minus in an unsigned range", '-', "12", 0, 0, 0, false},
        {"minus after the start", '-', "12", 1, 1, -10, false},
        {"second minus", '-', "-12", 0, 0, -10, false},
        {"digit before a minus", '5', "-12", 0, 0, -10, false},
        {"digit over the minus", '5', "-12", 0, 1, -10, true},
        {"space", ' ', "12", 2, 2, 0, false},
        {"letter", 'a', "12", 2, 2, -10, false},
        {"backspace", 0x08, "12", 2, 2, 0, true},
        {"paste (Ctrl+V)", 0x16, "12", 2, 2, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpinAcceptsChar(row.unit, row.text, row.start, row.end, row.minimum),
                  row.accepted);
    }
}

TEST(ControlValues, SpinFieldAlignmentRepeatAndWheel) {
    EXPECT_TRUE(SpinDigitsCentred(0, 9));
    EXPECT_FALSE(SpinDigitsCentred(-20, 20));
    EXPECT_FALSE(SpinDigitsCentred(0, 10));
    EXPECT_TRUE(SpinDigitsCentred(-9, 9));
    // Interval by the pointer's row: 310 near row 9, 10 from 16 pixels on.
    const int rows[][2] = {{9, 310}, {8, 310}, {10, 310}, {11, 290}, {7, 290},
                           {0, 150}, {25, 10}, {-40, 10}, {19, 130}};
    for (const auto& row : rows)
        EXPECT_EQ(SpinRepeatInterval(row[0]), row[1]) << row[0];
    EXPECT_EQ(WheelStep(120, false, false), 1);
    EXPECT_EQ(WheelStep(-240, true, true), -10);
    EXPECT_EQ(WheelStep(120, false, true), 100);
    EXPECT_EQ(WheelStep(0, true, false), 0);
    EXPECT_EQ(SpinStepResult(4, 5), 1);
    EXPECT_EQ(SpinStepResult(4, 3), 2);
    EXPECT_EQ(SpinStepResult(200, 200), 0);
}

TEST(ControlValues, SliderThumbAndPointerMapBothWays) {
    const SliderGeometry h = {0, 10, 100, false};
    EXPECT_EQ(h.ThumbOf(0), 5);
    EXPECT_EQ(h.ThumbOf(10), 94);
    EXPECT_EQ(h.ValueAt(3), 0);
    EXPECT_EQ(h.ValueAt(200), 10);
    EXPECT_EQ(h.ValueAt(h.ThumbOf(7)), 7);
    // Vertical: the maximum is at the top.
    const SliderGeometry v = {-50, 50, 111, true};
    EXPECT_EQ(v.ThumbOf(50), 5);
    EXPECT_EQ(v.ThumbOf(-50), 105);
    EXPECT_EQ(v.ValueAt(0), 50);
    EXPECT_EQ(v.ValueAt(110), -50);
    EXPECT_EQ(v.ValueAt(v.ThumbOf(13)), 13);
    // A single-value range neither divides by zero nor leaves the track.
    const SliderGeometry one = {3, 3, 60, false};
    EXPECT_EQ(one.ThumbOf(3), 5);
    EXPECT_EQ(one.ValueAt(30), 3);
}

// The Rate slider of the save options: 10..100 on 120 pixels, at 90 with
// its thumb at pixel 102. A press on the thumb takes the focus and moves
// nothing (Page Down then steps from 90, not from 92); a press beside it
// brings the thumb; a drag moves the thumb with the pointer, keeping where
// it was held.
TEST(ControlValues, SliderPressOnTheThumbKeepsItsValue) {
    const SliderGeometry rate = {10, 100, 120, false};
    const int32_t thumb = rate.ThumbOf(90);
    ASSERT_EQ(thumb, 102);
    struct Row {
        const char* what;
        int32_t press, drag;
        int32_t wantPressed, wantDragged;
    };
    const Row rows[] = {
        {"on the thumb's line", 102, 102, 90, 90},
        {"at the thumb's right edge", 106, 106, 90, 90},
        {"at its left edge, then 5 pixels left", 98, 93, 90, rate.ValueAt(97)},
        {"on the thumb, dragged to the track's end", 104, 200, 90, 100},
        {"beside the thumb: it comes there", 107, 107, rate.ValueAt(107), rate.ValueAt(107)},
        {"far left of it", 20, 30, rate.ValueAt(20), rate.ValueAt(30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int32_t grab = SliderGeometry::GrabOffset(thumb, row.press);
        const int32_t pressed = rate.DragValue(90, thumb, grab, row.press);
        EXPECT_EQ(pressed, row.wantPressed);
        EXPECT_EQ(rate.DragValue(pressed, rate.ThumbOf(pressed), grab, row.drag), row.wantDragged);
    }
    EXPECT_NE(rate.ValueAt(104), 90); // the press on the thumb that used to move it
}

TEST(ControlValues, SliderKeysMoveByTheirSteps) {
    struct Row {
        unsigned key;
        int32_t value, want;
    };
    // Range 0..100, default 40.
    const Row rows[] = {
        {0x21, 50, 60}, {0x22, 5, 0},     {0x23, 50, 0},  {0x24, 50, 100}, {0x25, 50, 49},
        {0x28, 50, 49}, {0x26, 100, 100}, {0x27, 50, 51}, {0x20, 90, 40},  {0x08, 90, 40},
    };
    for (const Row& row : rows) {
        int32_t result = -1;
        ASSERT_TRUE(SliderKeyValue(row.key, row.value, 0, 100, 40, &result)) << row.key;
        EXPECT_EQ(result, row.want) << row.key;
    }
    int32_t untouched = 7;
    EXPECT_FALSE(SliderKeyValue('A', 50, 0, 100, 40, &untouched));
    EXPECT_EQ(untouched, 7);
}

// Labels of one row keep their places where they fit, make way for a wide
// neighbour and never run into each other while the row can hold them.
TEST(ControlValues, LabelRowsKeepTheirGaps) {
    struct Row {
        const char* name;
        std::vector<LabelSlot> slots;
        std::vector<int> want;
    };
    const Row rows[] = {
        {"fits", {{10, 60}, {95, 50}, {180, 60}}, {10, 95, 180}},
        {"wide first pushes", {{10, 82}, {95, 50}, {180, 60}}, {10, 102, 180}},
        {"pulled back from the end", {{10, 60}, {95, 50}, {180, 102}}, {10, 95, 166}},
        {"both ways", {{10, 70}, {95, 66}, {180, 102}}, {10, 90, 166}},
        {"too wide: gaps shrink", {{10, 88}, {95, 66}, {180, 102}}, {0, 94, 166}},
        {"too wide even so", {{10, 90}, {95, 80}, {180, 100}}, {0, 92, 174}},
        {"too wide for the least gap", {{10, 100}, {95, 100}, {180, 100}}, {0, 102, 204}},
        {"one label", {{250, 60}}, {208}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LayoutLabelRow(row.slots, 0, 268, 10, 2), row.want);
    }
}

TEST(ControlValues, WindowsArePulledOntoTheScreen) {
    EXPECT_EQ(FitToScreen(-10, 100, 1024), 0);
    EXPECT_EQ(FitToScreen(1000, 100, 1024), 924);
    EXPECT_EQ(FitToScreen(50, 100, 1024), 50);
    EXPECT_EQ(FitToScreen(50, 2000, 1024), 0);
    EXPECT_EQ(LabelHeight(1), 16);
    EXPECT_EQ(LabelHeight(3), 16);
    EXPECT_EQ(LabelHeight(2), 15);
    EXPECT_EQ(LabelHeight(0), 15);
}

TEST(ControlValues, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDivRound(5, 1, 2), 3);
    EXPECT_EQ(MulDivRound(-5, 1, 2), -3);
    EXPECT_EQ(MulDivRound(7, 89, 10), 62);
    EXPECT_EQ(MulDivRound(1, 1, 0), -1);
    EXPECT_EQ(MulDivRound(kMax, kMax, 1), kMax);
}

} // namespace
