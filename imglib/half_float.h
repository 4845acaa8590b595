// Half to float and back for the row kernels. Half to float is one table
// read per sample: every half is exactly a float, so the table holds each
// code's float bits; it is built with the library (half_float.cpp), so a
// program pays nothing for it at start and holds only the pages it reads.
// Float to half is a few integer steps, rounding to nearest even.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

extern const std::array<uint32_t, 65536> ILHalfFloatBits;

inline float ILHalfToFloat(uint16_t bits) {
    return std::bit_cast<float>(ILHalfFloatBits[bits]);
}

// The nearest half (ties to even, whatever the processor's rounding mode);
// magnitudes that round past 65504 give infinity. A NaN keeps the top ten
// bits of its payload, and gets the lowest bit when those are all zero so
// that it stays a NaN; the quiet bit is not forced.
constexpr uint16_t ILFloatToHalf(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    uint16_t half = static_cast<uint16_t>((bits >> 16) & 0x8000); // the sign, so far
    // A normal half or beyond.
    if (magnitude >= 0x38800000) {
        if (magnitude >= 0x7F800000) [[unlikely]] {
            half |= 0x7C00;
            if (magnitude == 0x7F800000) return half;
            const uint32_t payload = (magnitude & 0x7FFFFF) >> 13;
            return static_cast<uint16_t>(half | payload | (payload == 0));
        }
        if (magnitude >= 0x477FF000) [[unlikely]] // at or past 65520: infinity
            return static_cast<uint16_t>(half | 0x7C00);
        // Rebias the exponent; adding just under half a unit plus the kept
        // lowest bit rounds ties to even, and a carry out of the mantissa
        // steps the exponent as it should.
        const uint32_t rebiased = magnitude - 0x38000000;
        return static_cast<uint16_t>(half | (rebiased + 0xFFF + ((rebiased >> 13) & 1)) >> 13);
    }
    if (magnitude <= 0x33000000) return half; // at most half the smallest subnormal: zero
    // A subnormal half: the mantissa with its leading one, shifted by 14 to
    // 24 places; the bits shifted out decide the rounding.
    const uint32_t shift = 126 - (magnitude >> 23);
    const uint32_t mantissa = 0x800000 | (magnitude & 0x7FFFFF);
    const uint32_t kept = mantissa >> shift;
    const uint32_t rest = mantissa << (32 - shift);
    const uint32_t up = rest > 0x80000000u || (rest == 0x80000000u && (kept & 1));
    return static_cast<uint16_t>(half | (kept + up));
}
