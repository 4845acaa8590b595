/*
 * Pure arithmetic behind the spin fields, sliders and label rows. It converts stored doubles to
 * clamped control integers, parses and filters typed spin text, and maps slider pixels to values
 * and back. It also computes key and wheel steps and places labels in a row. ClampToRange works in
 * 64 bits, so parsed numbers and key steps beyond int32 clamp instead of wrapping.
 */
#include "viewer/logic/control_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

// NaN is tested first because it fails both limit comparisons; values at or past the limits
// saturate before the cast. lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t SaturatingToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lround(value));
}

int32_t SaturatingTruncate(double value) {
    return SaturatingToInt(std::trunc(value));
}

int32_t ControlValueOf(double value, int32_t minimum, int32_t maximum) {
    return ClampToRange(SaturatingTruncate(value), minimum, maximum);
}

// Half up rather than away from zero: -2.5 becomes floor(-2.0) = -2, where SaturatingToInt alone
// would give -3.
int32_t ControlValueRounded(double value, int32_t minimum, int32_t maximum) {
    return ControlValueOf(std::floor(value + 0.5), minimum, maximum);
}

// A non-finite component returns the default ILColor{} at once, dropping the clamps already made
// to earlier components; an index below -1 becomes -1.
ILColor ControlColorOf(const ILColor& stored) {
    ILColor c = stored;
    for (float* v : {&c.r, &c.g, &c.b, &c.a}) {
        if (!std::isfinite(*v)) return ILColor{};
        *v = std::clamp(*v, 0.0f, 1.0f);
    }
    if (c.index < -1) c.index = -1;
    return c;
}

int32_t ClampToRange(int64_t value, int32_t minimum, int32_t maximum) {
    if (minimum > maximum) std::swap(minimum, maximum);
    return static_cast<int32_t>(std::clamp<int64_t>(value, minimum, maximum));
}

int SpinStepResult(int32_t before, int32_t after) {
    return after > before ? 1 : after < before ? 2 : 0;
}

int64_t ParseLeadingNumber(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    int64_t value = 0;
    // Capping at each step keeps value * 10 far from int64 overflow however many digits follow;
    // "12-3" gives 12 and a lone "-" gives 0.
    constexpr int64_t kLimit = int64_t{1} << 40; // far beyond any control range
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

int32_t SpinValueOfText(std::string_view text, int32_t minimum, int32_t maximum) {
    return ClampToRange(ParseLeadingNumber(text), minimum, maximum);
}

bool SpinTextDiffers(std::string_view text, int32_t value) {
    return text != std::to_string(value);
}

bool SpinAcceptsChar(unsigned unit, std::string_view text, size_t start, size_t end,
                     int32_t minimum) {
    if (unit < 0x20) return true;
    // Nothing goes in front of a minus that stays.
    const bool minusAfter = text.find('-', std::min(end, text.size())) != std::string_view::npos;
    if (unit >= '0' && unit <= '9') return !minusAfter;
    return unit == '-' && minimum < 0 && start == 0 && !minusAfter;
}

bool SpinDigitsCentred(int32_t minimum, int32_t maximum) {
    return std::llabs(minimum) <= 9 && std::llabs(maximum) <= 9;
}

int SpinRepeatInterval(int y) {
    // A pointer at y = 12 is 3 pixels from row 9, giving 310 - 20 * 2 = 270; from 16 pixels away
    // on, the interval stays at 10.
    const int distance = std::abs(y - 9);
    if (distance <= 1) return 310;
    return 310 - 20 * std::min(distance - 1, 15);
}

int WheelStep(int delta, bool shift, bool control) {
    const int sign = delta > 0 ? 1 : delta < 0 ? -1 : 0;
    if (shift) return sign * 10;
    if (control) return sign * 100;
    return sign;
}

int32_t MulDivRound(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    const int64_t product = int64_t{number} * numerator;
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    // Halves round away from zero: 7 * 1 / 2 has quotient 3 and remainder 1, and 2 >= 2 lifts it
    // to 4, while -7 / 2 goes from -3 to -4.
    if (2 * std::llabs(remainder) >= std::llabs(int64_t{denominator}))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(quotient, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t SliderGeometry::ThumbOf(int32_t value) const {
    const int32_t range = maximum - minimum;
    if (range <= 0) return vertical ? TrackEnd() : TrackStart();
    // A length of 111 gives track pixels 5 ... 105 (length 100). In a range of 0 ... 200, value 50
    // lies 25 along, at pixel 30, or at pixel 80 when vertical.
    const int32_t along = MulDivRound(value - minimum, TrackLength(), range);
    return vertical ? TrackEnd() - along : TrackStart() + along;
}

int32_t SliderGeometry::ValueAt(int32_t p) const {
    const int32_t range = maximum - minimum;
    if (p <= TrackStart()) return vertical ? maximum : minimum;
    if (p >= TrackEnd() || TrackLength() <= 0) return vertical ? minimum : maximum;
    const int32_t along = MulDivRound(p - TrackStart(), range, TrackLength());
    return ClampToRange(int64_t{vertical ? maximum : minimum} + (vertical ? -along : along),
                        minimum, maximum);
}

int32_t SliderGeometry::GrabOffset(int32_t thumb, int32_t p) {
    const int32_t offset = p - thumb;
    return offset >= -4 && offset <= 4 ? offset : 0;
}

int32_t SliderGeometry::DragValue(int32_t value, int32_t thumb, int32_t grabOffset,
                                  int32_t p) const {
    const int32_t target = p - grabOffset;
    // When the range exceeds the track, several values share a pixel. Keeping value while the
    // thumb stays put stops a press that has not moved from snapping it.
    return target == thumb ? value : ValueAt(target);
}

bool SliderKeyValue(unsigned key, int32_t value, int32_t minimum, int32_t maximum,
                    int32_t defaultValue, int32_t* result) {
    // Computed in 64 bits so that Page Up at the int32 maximum cannot wrap before the clamp.
    int64_t next = value;
    switch (key) {
        case 0x08: // Backspace
        case 0x20: // Space
            next = defaultValue;
            break;
        case 0x21: // Page Up
            next += 10;
            break;
        case 0x22: // Page Down
            next -= 10;
            break;
        case 0x23: // End
            next = minimum;
            break;
        case 0x24: // Home
            next = maximum;
            break;
        case 0x25: // Left
        case 0x28: // Down
            next -= 1;
            break;
        case 0x26: // Up
        case 0x27: // Right
            next += 1;
            break;
        default:
            return false;
    }
    *result = ClampToRange(next, minimum, maximum);
    return true;
}

int FitToScreen(int position, int size, int screen) {
    if (position < 0) return 0;
    if (position + size > screen) return std::max(0, screen - size);
    return position;
}

std::vector<int> LayoutLabelRow(std::span<const LabelSlot> slots, int left, int right, int gap,
                                int minimumGap) {
    const size_t n = slots.size();
    std::vector<int> x(n);
    if (n == 0) return x;
    // Pushed right where a label runs into the next, then pulled back left
    // from the row's end.
    for (size_t i = 0; i < n; ++i)
        x[i] = i == 0 ? std::max(slots[0].x, left)
                      : std::max(slots[i].x, x[i - 1] + slots[i - 1].width + gap);
    // With slots (10, 30) and (20, 30), gap 5, left 0 and right 50, the forward pass gives 10 and
    // 45. The backward pass then gives 20 and -15, which lies left of left, so the fallback runs.
    for (size_t i = n; i-- > 0;) {
        const int limit = i + 1 == n ? right - slots[i].width : x[i + 1] - gap - slots[i].width;
        x[i] = std::min(x[i], limit);
    }
    if (x[0] >= left) return x;
    // Too narrow: from the left edge, the gaps as wide as the room allows.
    int total = 0;
    for (const LabelSlot& slot : slots)
        total += slot.width;
    // Continuing that case, total 60 leaves room -10, so the gap becomes minimumGap (2, say). The
    // labels then stand at 0 and 32, the second running past right.
    const int room = n > 1 ? (right - left - total) / static_cast<int>(n - 1) : 0;
    const int shrunk = std::clamp(room, minimumGap, gap);
    x[0] = left;
    for (size_t i = 1; i < n; ++i)
        x[i] = x[i - 1] + slots[i - 1].width + shrunk;
    return x;
}
