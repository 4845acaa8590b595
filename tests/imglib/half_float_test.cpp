#include <gtest/gtest.h>

#include <Imath/half.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <random>

#include "imglib/half_float.h"

// Programs here are built without Imath's lookup table in its header; its
// library still exports the table, which serves as the oracle.
extern "C" const imath_half_uif_t* imath_half_to_float_table;

namespace {

// Every code, NaN payloads and signalling NaNs included, gives the same
// float bits as Imath's table and as its table-free conversion.
TEST(HalfFloat, EveryCodeMatchesImath) {
    for (uint32_t code = 0; code < 65536; ++code) {
        const uint16_t h = static_cast<uint16_t>(code);
        const uint32_t ours = std::bit_cast<uint32_t>(ILHalfToFloat(h));
        ASSERT_EQ(ours, imath_half_to_float_table[h].i) << std::hex << code;
        ASSERT_EQ(ours, std::bit_cast<uint32_t>(imath_half_to_float(h))) << std::hex << code;
    }
    EXPECT_EQ(ILHalfToFloat(0x0001), 0x1p-24f); // smallest subnormal
    EXPECT_EQ(ILHalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(ILHalfToFloat(0x8000)), 0x80000000u);
}

// Float to half against Imath's conversion, bit for bit. All 2^32 floats
// take several seconds, so the sweep takes every sign and exponent with every
// value of the mantissa bits a half keeps, each with the dropped bits that
// decide rounding (none, the lowest, just under, at and over half, all, a
// random few); then every 61st float of the whole range.
TEST(HalfFloat, FloatToHalfMatchesImath) {
    uint64_t checked = 0, wrong = 0;
    uint32_t first = 0;
    auto check = [&](uint32_t bits) {
        const float f = std::bit_cast<float>(bits);
        ++checked;
        if (ILFloatToHalf(f) != half(f).bits() && wrong++ == 0) first = bits;
    };
    std::mt19937 random(7);
    for (uint32_t signExponent = 0; signExponent < 512; ++signExponent) {
        // Bits of the stored mantissa dropped: 13 for normal halves, NaN and
        // infinity; more below 2^-14, where halves are subnormal.
        const uint32_t exponent = signExponent & 0xFF;
        const uint32_t dropped =
            exponent >= 113 || exponent < 102 ? 13 : std::min(13 + (113 - exponent), 23u);
        const uint32_t low = (1u << dropped) - 1, mid = 1u << (dropped - 1);
        const uint32_t patterns[] = {0, 1, mid - 1, mid, mid + 1, low, 0, 0};
        for (uint32_t kept = 0; kept < (1u << (23 - dropped)); ++kept)
            for (uint32_t k = 0; k < std::size(patterns); ++k) {
                const uint32_t rest = k < 6 ? patterns[k] : random() & low;
                check(signExponent << 23 | kept << dropped | rest);
            }
    }
    for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 61)
        check(static_cast<uint32_t>(bits));
    EXPECT_EQ(wrong, 0u) << "of " << checked << ", first " << std::hex << first << ": have "
                         << ILFloatToHalf(std::bit_cast<float>(first)) << ", want "
                         << half(std::bit_cast<float>(first)).bits();
}

// Every half, NaNs included, comes back from its float unchanged.
TEST(HalfFloat, EveryHalfSurvivesTheRoundTrip) {
    for (uint32_t code = 0; code < 65536; ++code) {
        const uint16_t h = static_cast<uint16_t>(code);
        ASSERT_EQ(ILFloatToHalf(ILHalfToFloat(h)), h) << std::hex << code;
    }
    static_assert(ILFloatToHalf(65504.0f) == 0x7BFF && ILFloatToHalf(65520.0f) == 0x7C00);
    static_assert(ILFloatToHalf(-0x1p-25f) == 0x8000 && ILFloatToHalf(0x1.000002p-25f) == 1);
}

} // namespace
