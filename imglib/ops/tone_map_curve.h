// Tone mapping's curve for float rows, one, four, eight or sixteen values at
// a time; its set-up is in tone_map_curve.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imglib/ops/color_ops.h"
#include "imglib/ops/simd.h"

// The curve of float samples without a power per sample. Above the toe the
// power's base v (x + a for exponents above 1, x below) is m * 2^E with m in
// [1, 2), and v^g = m^g * 2^(g E): m^g from a quartic on each eighth of
// [1, 2) (picked by the top three mantissa bits; the other twenty are the
// position in it), 2^(g E) with the curve's constant factor from one factor
// for each of sixteen exponents upwards from the smallest above the toe.
// The eight-lane form keeps both in registers and picks them by lane
// permutes. Values above those exponents, NaN and infinity go the long way,
// as does every value when the quartics would not be within about a unit
// in the last place (exponents above about 5.1, beyond the dialog's 5).
class ILFloatToneCurve {
public:
    void Build(const ILToneMap* t);

    float operator()(float x) const {
        if (t_->exponent == 1) return x;
        if (x <= t_->toeThreshold) return x * t_->toeSlope;
        const float v = x + before_;
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        const int32_t e = static_cast<int32_t>(bits >> 23) - first_;
        if (!(e < exponents_)) return ILToneMapCurve(t_, x);
        const uint32_t s = bits >> 20 & 7;
        const uint32_t mbits = (bits & 0xFFFFF) | 0x3F800000;
        float m;
        std::memcpy(&m, &mbits, sizeof m);
        const float u = m - 1.0625f;
        const float u2 = u * u;
        const float p =
            (c_[0][s] + c_[1][s] * u) + u2 * ((c_[2][s] + c_[3][s] * u) + c_[4][s] * u2);
        return p * factors_[e] - after_;
    }

    // The curve of four values, each lane as operator() gives it: the toe's
    // line or the quartic when every lane has one of them, otherwise one by
    // one.
    __attribute__((always_inline)) ILFloat4 operator()(ILFloat4 x) const {
        if (t_->exponent == 1) return x;
        const ILFloat4 v = x + before_;
        ILUint4 bits;
        std::memcpy(&bits, &v, sizeof bits);
        const ILInt4 e = reinterpret_cast<ILInt4>(bits >> 23) - first_;
        const ILInt4 toe = x <= t_->toeThreshold; // false for NaN
        const ILInt4 known = toe | (e < exponents_);
        if (!(known[0] & known[1] & known[2] & known[3])) {
            OneByOne(&x);
            return x;
        }
        const ILUint4 s = bits >> 20 & 7;
        const ILInt4 at = e & 15; // any place for the toe's lanes
        const ILUint4 mbits = (bits & 0xFFFFF) | 0x3F800000;
        ILFloat4 m;
        std::memcpy(&m, &mbits, sizeof m);
        const ILFloat4 u = m - 1.0625f;
        const auto c = [&](int j) {
            return ILFloat4{c_[j][s[0]], c_[j][s[1]], c_[j][s[2]], c_[j][s[3]]};
        };
        const ILFloat4 u2 = u * u;
        const ILFloat4 p = (c(0) + c(1) * u) + u2 * ((c(2) + c(3) * u) + c(4) * u2);
        const ILFloat4 f = {factors_[at[0]], factors_[at[1]], factors_[at[2]], factors_[at[3]]};
        return toe ? x * t_->toeSlope : p * f - after_;
    }

#if defined(__x86_64__)
    // The same for eight values, in functions compiled for AVX2, each lane
    // as the four-lane form gives it: the coefficients of the eight quartics
    // and the sixteen factors are picked from registers. The curve's
    // numbers are spread over the lanes once a row (read through the curve
    // itself they would be loaded again after every store of the row).
    struct Lanes8 {
        __m256 c[5], f[2], before, after, threshold, slope;
        __m256i first, exponents;
    };
    __attribute__((target("avx2"))) Lanes8 Spread8() const {
        Lanes8 k;
        for (int j = 0; j < 5; ++j)
            k.c[j] = _mm256_load_ps(c_[j]);
        k.f[0] = _mm256_load_ps(factors_);
        k.f[1] = _mm256_load_ps(factors_ + 8);
        k.before = _mm256_set1_ps(before_);
        k.after = _mm256_set1_ps(after_);
        k.threshold = _mm256_set1_ps(t_->toeThreshold);
        k.slope = _mm256_set1_ps(t_->toeSlope);
        k.first = _mm256_set1_epi32(first_);
        k.exponents = _mm256_set1_epi32(exponents_);
        return k;
    }
    // Which way the curve bends, for callers that pick their loop by it:
    // the offset before the power and the one after it are each zero on one
    // side, where adding them would change no value above the toe.
    enum class Bend { kNone, kRising, kFalling };
    Bend Way() const {
        return t_->exponent == 1 ? Bend::kNone : t_->exponent > 1 ? Bend::kRising : Bend::kFalling;
    }
    template <Bend B>
    __attribute__((target("avx2"), always_inline)) ILFloat8 Lanes(const Lanes8& k,
                                                                  ILFloat8 x) const {
        if constexpr (B == Bend::kNone) return x;
        const __m256 xs = reinterpret_cast<__m256>(x);
        const __m256i bits =
            _mm256_castps_si256(B == Bend::kRising ? _mm256_add_ps(xs, k.before) : xs);
        const __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), k.first);
        const __m256 toe = _mm256_cmp_ps(xs, k.threshold, _CMP_LE_OQ); // false for NaN
        const __m256 known =
            _mm256_or_ps(toe, _mm256_castsi256_ps(_mm256_cmpgt_epi32(k.exponents, e)));
        if (_mm256_movemask_ps(known) != 0xFF) {
            OneByOne(&x);
            return x;
        }
        // The permutes read the low three bits of each index.
        const __m256i s = _mm256_srli_epi32(bits, 20);
        const __m256 m = _mm256_castsi256_ps(_mm256_or_si256(
            _mm256_and_si256(bits, _mm256_set1_epi32(0xFFFFF)), _mm256_set1_epi32(0x3F800000)));
        const __m256 u = _mm256_sub_ps(m, _mm256_set1_ps(1.0625f));
        // The quartic in two halves (a shorter chain than Horner's), as
        // the four-lane form has it.
        const __m256 u2 = _mm256_mul_ps(u, u);
        const __m256 low = _mm256_add_ps(_mm256_permutevar8x32_ps(k.c[0], s),
                                         _mm256_mul_ps(_mm256_permutevar8x32_ps(k.c[1], s), u));
        const __m256 mid = _mm256_add_ps(_mm256_permutevar8x32_ps(k.c[2], s),
                                         _mm256_mul_ps(_mm256_permutevar8x32_ps(k.c[3], s), u));
        const __m256 high =
            _mm256_add_ps(mid, _mm256_mul_ps(_mm256_permutevar8x32_ps(k.c[4], s), u2));
        const __m256 p = _mm256_add_ps(low, _mm256_mul_ps(u2, high));
        const __m256 f = _mm256_blendv_ps(_mm256_permutevar8x32_ps(k.f[0], e),
                                          _mm256_permutevar8x32_ps(k.f[1], e),
                                          _mm256_castsi256_ps(_mm256_slli_epi32(e, 28)));
        const __m256 pf = _mm256_mul_ps(p, f);
        const __m256 r = B == Bend::kFalling ? _mm256_sub_ps(pf, k.after) : pf;
        return reinterpret_cast<ILFloat8>(_mm256_blendv_ps(r, _mm256_mul_ps(xs, k.slope), toe));
    }

    // The same for sixteen values, in functions compiled for AVX-512: the
    // eight quartics' coefficients twice over (the permutes read four bits
    // of each index, the fourth of which is the exponent's lowest) and the
    // sixteen factors in one register each.
    struct Lanes16 {
        __m512 c[5], f, before, after, threshold, slope;
        __m512i first, exponents;
    };
    __attribute__((target("avx512f"))) Lanes16 Spread16() const {
        Lanes16 k;
        for (int j = 0; j < 5; ++j) {
            alignas(64) float twice[16];
            std::memcpy(twice, c_[j], sizeof c_[j]);
            std::memcpy(twice + 8, c_[j], sizeof c_[j]);
            k.c[j] = _mm512_load_ps(twice);
        }
        k.f = _mm512_loadu_ps(factors_);
        k.before = _mm512_set1_ps(before_);
        k.after = _mm512_set1_ps(after_);
        k.threshold = _mm512_set1_ps(t_->toeThreshold);
        k.slope = _mm512_set1_ps(t_->toeSlope);
        k.first = _mm512_set1_epi32(first_);
        k.exponents = _mm512_set1_epi32(exponents_);
        return k;
    }
    template <Bend B>
    __attribute__((target("avx512f"), always_inline)) __m512 Lanes(const Lanes16& k,
                                                                   __m512 x) const {
        if constexpr (B == Bend::kNone) return x;
        const __m512i bits =
            _mm512_castps_si512(B == Bend::kRising ? _mm512_add_ps(x, k.before) : x);
        const __m512i e = _mm512_sub_epi32(_mm512_srli_epi32(bits, 23), k.first);
        const __mmask16 toe = _mm512_cmp_ps_mask(x, k.threshold, _CMP_LE_OQ); // not NaN
        const __mmask16 known = toe | _mm512_cmpgt_epi32_mask(k.exponents, e);
        if (known != 0xFFFF) {
            OneByOne(&x);
            return x;
        }
        const __m512i s = _mm512_srli_epi32(bits, 20);
        const __m512 m = _mm512_castsi512_ps(_mm512_or_si512(
            _mm512_and_si512(bits, _mm512_set1_epi32(0xFFFFF)), _mm512_set1_epi32(0x3F800000)));
        const __m512 u = _mm512_sub_ps(m, _mm512_set1_ps(1.0625f));
        const __m512 u2 = _mm512_mul_ps(u, u);
        const __m512 low = _mm512_add_ps(_mm512_permutexvar_ps(s, k.c[0]),
                                         _mm512_mul_ps(_mm512_permutexvar_ps(s, k.c[1]), u));
        const __m512 mid = _mm512_add_ps(_mm512_permutexvar_ps(s, k.c[2]),
                                         _mm512_mul_ps(_mm512_permutexvar_ps(s, k.c[3]), u));
        const __m512 high = _mm512_add_ps(mid, _mm512_mul_ps(_mm512_permutexvar_ps(s, k.c[4]), u2));
        const __m512 p = _mm512_add_ps(low, _mm512_mul_ps(u2, high));
        const __m512 pf = _mm512_mul_ps(p, _mm512_permutexvar_ps(e, k.f));
        const __m512 r = B == Bend::kFalling ? _mm512_sub_ps(pf, k.after) : pf;
        return _mm512_mask_blend_ps(toe, r, _mm512_mul_ps(x, k.slope));
    }
#endif

    // The curve over count values (a multiple of four) in place.
    void Apply(float* v, size_t count) const {
        if (t_->exponent == 1) return;
        for (size_t i = 0; i < count; i += 4)
            ILStore4(v + i, (*this)(ILLoad4(v + i)));
    }

private:
    // The quartic in u = m - (1 + (s + 0.5) / 8) through m^g at the
    // Chebyshev points of eighth s of [1, 2), into c_[.][s]; its largest
    // relative error with the coefficients as floats.
    double Fit(double g, uint32_t s);

    // By address: the eight- and sixteen-lane vectors are called with from
    // AVX2 and AVX-512 code, whose registers this function (compiled without
    // them) would not expect.
    template <typename V>
    __attribute__((noinline)) void OneByOne(V* x) const {
        for (size_t k = 0; k < sizeof(V) / sizeof(float); ++k)
            (*x)[k] = (*this)((*x)[k]);
    }

    const ILToneMap* t_ = nullptr;
    float before_ = 0, after_ = 0; // added to x before the power, taken off after
    int32_t first_ = 0;            // the biased exponent of factors_[0]
    int32_t exponents_ = 0;        // how many factors there are (none: every value the long way)
    alignas(32) float c_[5][8] = {};
    alignas(32) float factors_[16] = {};
};
