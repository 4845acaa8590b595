// Tone mapping applied: lookup tables for integer codes, the float curve
// for half and float rows, the colour matrix four, eight or sixteen pixels
// at a time, and the image walked in bands of rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) && !defined(__clang__)
// GCC 12's AVX-512 shifts start from a self-initialised "undefined" vector,
// which its uninitialised-use analysis takes for a read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "imglib/convert/converter.h"
#include "imglib/half_float.h"
#include "imglib/convert/srgb.h"
#include "imglib/ops/color_ops.h"
#include "imglib/ops/op_guard.h"
#include "imglib/ops/pixel_rows.h"
#include "imglib/ops/row_split.h"
#include "imglib/ops/simd.h"
#include "imglib/ops/srgb8_encoder.h"
#include "imglib/ops/tone_map_curve.h"

namespace {

// Shared by every row of one call; each worker slot gets its own copy, which differs only in
// `planes`. `table` stays null when there is no table (float pixels and palettes), and `curve` is
// read only by the float kinds.
struct Context {
    const ILToneMap* t;
    const float* table; // curve of each code's linear value, for 8 and 16 bits and half
    const ILFloatToneCurve* curve;
    // m[i][j] is the weight of input channel i (red, green, blue) in output channel j, so column j
    // gives output j.
    float m[3][3];
    float* planes; // three rows of `padded` floats
    // For example, a width of 10 gives 12. The vector loops run over all `padded` lanes, and the
    // lanes past the width are computed but never written out.
    size_t padded; // the width rounded up to whole groups of four
};

// Per-kind linear input, curved by a table or (float) over the row's planes
// afterwards, and output.
struct Kind8 {
    // False because the table lookup in In already gives the curved value, so nothing is curved
    // afterwards.
    static constexpr bool kPlaneCurve = false;
    using T = uint8_t;
    // The code 0..255 indexes the 256-entry table directly.
    static float In(const Context& c, T v) { return c.table[v]; }
    // Only this kind uses the dithered encoder passed in; the other kinds ignore it.
    static T Out(float v, const ILSrgb8Encoder& e) { return e(v); }
};
struct Kind16 {
    // 16-bit codes index the 65536-entry table.
    static constexpr bool kPlaneCurve = false;
    using T = uint16_t;
    static float In(const Context& c, T v) { return c.table[v]; }
    static T Out(float v, const ILSrgb8Encoder&) { return ILLinearToSrgb16(v); }
};
struct KindHalf {
    // The half's 16-bit pattern is the table index, so every half value, NaN patterns included,
    // has its entry.
    static constexpr bool kPlaneCurve = false;
    using T = uint16_t;
    static float In(const Context& c, T v) { return c.table[v]; }
    static T Out(float v, const ILSrgb8Encoder&) { return ILFloatToHalf(v); }
};
struct KindFloat {
    using T = float;
    static constexpr bool kPlaneCurve = true; // In gives the sample, the curve follows
    // Only the raw sample; Apply then curves whole planes, four values at a time.
    static float In(const Context&, T v) { return v; }
    static T Out(float v, const ILSrgb8Encoder&) { return v; }
};

// The row's dithered 8-bit encoders, by x mod 4.
struct RowEncoders {
    // Sixteen encoders form a 4 by 4 pattern indexed by 4 * x + (y & 3). For example, row 6,
    // column 1 gives 4 + 2 = 6.
    const ILSrgb8Encoder* e[4];
    explicit RowEncoders(uint32_t y) {
        for (uint32_t x = 0; x < 4; ++x)
            e[x] = &ILGetDitheredSrgb8Encoder(4 * x + (y & 3));
    }
    // Any x works: only its low two bits choose the encoder.
    const ILSrgb8Encoder& operator[](uint32_t x) const { return *e[x & 3]; }
};

// A row is decoded into planes, mixed four pixels at a time, and encoded
// back.
template <typename K>
void ColourRow(const Context& c, const uint8_t* in, uint8_t* out, uint32_t width, uint32_t channels,
               bool rgbOrder, uint32_t y) {
    using T = typename K::T;
    // Red sits at sample 0 in RGB order and at sample 2 otherwise, while green is always sample 1.
    const int ri = rgbOrder ? 0 : 2, bi = rgbOrder ? 2 : 0;
    // The three planes lie end to end, `padded` floats apart, so each one starts on a whole group
    // of four.
    float* const rs = c.planes;
    float* const gs = rs + c.padded;
    float* const bs = gs + c.padded;
    // Only the first three samples of each pixel are read and written; any further channels are
    // stepped over by `channels`.
    for (uint32_t x = 0; x < width; ++x) {
        T s[3];
        // The offset is computed in 64 bits so a wide row's byte offset cannot wrap in 32 bits.
        std::memcpy(s, in + uint64_t{x} * channels * sizeof(T), sizeof s);
        rs[x] = K::In(c, s[ri]);
        gs[x] = K::In(c, s[1]);
        bs[x] = K::In(c, s[bi]);
    }
    // Whole padded planes are curved because Apply takes a multiple of four.
    if constexpr (K::kPlaneCurve) {
        c.curve->Apply(rs, c.padded);
        c.curve->Apply(gs, c.padded);
        c.curve->Apply(bs, c.padded);
    }
    const float black = c.t->black;
    const auto& m = c.m;
    // Every output channel reads the curved r, g and b of the same group, so all three loads come
    // before the stores.
    for (size_t x = 0; x < c.padded; x += 4) {
        const ILFloat4 r = ILLoad4(rs + x), g = ILLoad4(gs + x), b = ILLoad4(bs + x);
        ILStore4(rs + x, r * m[0][0] + g * m[1][0] + b * m[2][0] + black);
        ILStore4(gs + x, r * m[0][1] + g * m[1][1] + b * m[2][1] + black);
        ILStore4(bs + x, r * m[0][2] + g * m[1][2] + b * m[2][2] + black);
    }
    // The dither pattern depends on the row, so the encoders are chosen once for each row.
    const RowEncoders d(y);
    for (uint32_t x = 0; x < width; ++x) {
        // One store per sample: a small array copied out whole would be
        // read back across its separate stores, which stalls.
        uint8_t* const o = out + uint64_t{x} * channels * sizeof(T);
        const T r = K::Out(rs[x], d[x]), g = K::Out(gs[x], d[x]), b = K::Out(bs[x], d[x]);
        // Each value goes back to the sample it was read from, so BGR rows keep their order.
        std::memcpy(o + ri * sizeof(T), &r, sizeof r);
        std::memcpy(o + sizeof(T), &g, sizeof g);
        std::memcpy(o + bi * sizeof(T), &b, sizeof b);
    }
}

// Float R, G, B rows of three channels in one pass, without planes: four
// pixels at a time are taken apart into red, green and blue lanes, curved,
// mixed and put back together; a lane's arithmetic is ColourRow's.
void FloatRgbRow(const Context& c, const uint8_t* in, uint8_t* out, uint32_t width, bool rgbOrder) {
    // Reached only for float pixels of exactly three channels, so a pixel is 12 bytes and four
    // pixels are twelve floats.
    const ILFloatToneCurve& curve = *c.curve;
    const float black = c.t->black;
    const auto& m = c.m;
    const int ri = rgbOrder ? 0 : 2, bi = rgbOrder ? 2 : 0;
    // The vector loop and the tail loop share x, so the tail picks up where the groups end.
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        float v[12];
        // memcpy allows rows at any alignment. The group is read whole before its results are
        // stored, so in and out may be the same row.
        std::memcpy(v, in + uint64_t{x} * 12, sizeof v);
        const ILFloat4 a = ILLoad4(v), b = ILLoad4(v + 4), d = ILLoad4(v + 8);
        // Samples 0, 1 and 2 of the four pixels.
        const ILFloat4 s0 = {a[0], a[3], b[2], d[1]};
        // Samples 1, 4, 7 and 10: the middle sample of each pixel.
        const ILFloat4 s1 = {a[1], b[0], b[3], d[2]};
        // Samples 2, 5, 8 and 11.
        const ILFloat4 s2 = {a[2], b[1], d[0], d[3]};
        // When any lane needs the long way, the four-lane curve falls back to working one by one.
        const ILFloat4 r = curve(rgbOrder ? s0 : s2), g = curve(s1), bl = curve(rgbOrder ? s2 : s0);
        const ILFloat4 nr = r * m[0][0] + g * m[1][0] + bl * m[2][0] + black;
        const ILFloat4 ng = r * m[0][1] + g * m[1][1] + bl * m[2][1] + black;
        const ILFloat4 nb = r * m[0][2] + g * m[1][2] + bl * m[2][2] + black;
        // o0 goes back to sample 0 of each pixel: red in RGB order, blue otherwise. o2 goes to
        // sample 2.
        const ILFloat4 o0 = rgbOrder ? nr : nb, o2 = rgbOrder ? nb : nr;
        // The twelve floats are interleaved again as o0, ng, o2 for each pixel in turn.
        ILStore4(v, ILFloat4{o0[0], ng[0], o2[0], o0[1]});
        ILStore4(v + 4, ILFloat4{ng[1], o2[1], o0[2], ng[2]});
        ILStore4(v + 8, ILFloat4{o2[2], o0[3], ng[3], o2[3]});
        std::memcpy(out + uint64_t{x} * 12, v, sizeof v);
    }
    // The last zero to three pixels go one at a time through the scalar curve.
    for (; x < width; ++x) {
        float s[3];
        std::memcpy(s, in + uint64_t{x} * 12, sizeof s);
        const float r = curve(s[ri]), g = curve(s[1]), b = curve(s[bi]);
        s[ri] = r * m[0][0] + g * m[1][0] + b * m[2][0] + black;
        s[1] = r * m[0][1] + g * m[1][1] + b * m[2][1] + black;
        s[bi] = r * m[0][2] + g * m[1][2] + b * m[2][2] + black;
        std::memcpy(out + uint64_t{x} * 12, s, sizeof s);
    }
}

#if defined(__x86_64__)
// FloatRgbRow in eight lanes: the first four pixels of a group in the low
// halves of the vectors, the other four in the high halves, each half
// taken apart and put together as FloatRgbRow does; the pixels after the
// last whole group go to FloatRgbRow.
template <ILFloatToneCurve::Bend B>
__attribute__((target("avx2"))) void FloatRgbRow8(const Context& c, const uint8_t* in, uint8_t* out,
                                                  uint32_t width, bool rgbOrder) {
    const ILFloatToneCurve& curve = *c.curve;
    // The curve's constants are loaded into registers once for the row, rather than once for every
    // group.
    const ILFloatToneCurve::Lanes8 k = curve.Spread8();
    // The matrix and black in registers for the whole row.
    ILFloat8 m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = reinterpret_cast<ILFloat8>(_mm256_set1_ps(c.m[i][j]));
    const auto black = reinterpret_cast<ILFloat8>(_mm256_set1_ps(c.t->black));
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const float* p = reinterpret_cast<const float*>(in + uint64_t{x} * 12);
        // The low half comes from p, for pixels 0 to 3, and the high half from p + 12, for pixels
        // 4 to 7. Each half is then FloatRgbRow's `a`, and likewise for b and d.
        const auto a = reinterpret_cast<ILFloat8>(_mm256_loadu2_m128(p + 12, p));
        const auto b = reinterpret_cast<ILFloat8>(_mm256_loadu2_m128(p + 16, p + 4));
        const auto d = reinterpret_cast<ILFloat8>(_mm256_loadu2_m128(p + 20, p + 8));
        // The inner shuffle takes a[0], a[3] and b[2] per half, with a placeholder in lane 3 that
        // the outer shuffle fills from d[1] (d[5] in the high half). This matches FloatRgbRow's s0
        // in each half.
        const ILFloat8 s0 = __builtin_shufflevector(
            __builtin_shufflevector(a, b, 0, 3, 10, 0, 4, 7, 14, 4), d, 0, 1, 2, 9, 4, 5, 6, 13);
        const ILFloat8 s1 = __builtin_shufflevector(
            __builtin_shufflevector(a, b, 1, 8, 11, 1, 5, 12, 15, 5), d, 0, 1, 2, 10, 4, 5, 6, 14);
        // Here the placeholders are lanes 2 and 3, filled from d[0] and d[3] (d[4] and d[7] in the
        // high half).
        const ILFloat8 s2 = __builtin_shufflevector(
            __builtin_shufflevector(a, b, 2, 9, 2, 2, 6, 13, 6, 6), d, 0, 1, 8, 11, 4, 5, 12, 15);
        // B is fixed for the whole row by FloatRgbRow8Of, so Lanes skips the unused offset.
        const ILFloat8 r = curve.Lanes<B>(k, rgbOrder ? s0 : s2), g = curve.Lanes<B>(k, s1),
                       bl = curve.Lanes<B>(k, rgbOrder ? s2 : s0);
        const ILFloat8 nr = r * m[0][0] + g * m[1][0] + bl * m[2][0] + black;
        const ILFloat8 ng = r * m[0][1] + g * m[1][1] + bl * m[2][1] + black;
        const ILFloat8 nb = r * m[0][2] + g * m[1][2] + bl * m[2][2] + black;
        const ILFloat8 o0 = rgbOrder ? nr : nb, o2 = rgbOrder ? nb : nr;
        // Per half, this gives o0[0], ng[0], o2[0], o0[1]: the inner shuffle leaves lane 2 open
        // for o2. vb and vd follow the same pattern as FloatRgbRow's second and third stores.
        const ILFloat8 va = __builtin_shufflevector(
            __builtin_shufflevector(o0, ng, 0, 8, 0, 1, 4, 12, 4, 5), o2, 0, 1, 8, 3, 4, 5, 12, 7);
        const ILFloat8 vb = __builtin_shufflevector(
            __builtin_shufflevector(ng, o2, 1, 9, 1, 2, 5, 13, 5, 6), o0, 0, 1, 10, 3, 4, 5, 14, 7);
        const ILFloat8 vd =
            __builtin_shufflevector(__builtin_shufflevector(o2, o0, 2, 11, 2, 3, 6, 15, 6, 7), ng,
                                    0, 1, 11, 3, 4, 5, 15, 7);
        float* q = reinterpret_cast<float*>(out + uint64_t{x} * 12);
        // The low half goes back to q and the high half to q + 12, which reverses the split loads.
        _mm256_storeu2_m128(q + 12, q, reinterpret_cast<__m256>(va));
        _mm256_storeu2_m128(q + 16, q + 4, reinterpret_cast<__m256>(vb));
        _mm256_storeu2_m128(q + 20, q + 8, reinterpret_cast<__m256>(vd));
    }
    // The remaining zero to seven pixels: FloatRgbRow does four at a time, then one at a time.
    FloatRgbRow(c, in + uint64_t{x} * 12, out + uint64_t{x} * 12, width - x, rgbOrder);
}

// FloatRgbRow in sixteen lanes: sixteen pixels are three vectors, taken
// apart into red, green and blue by two-source permutes and put back the
// same way; the pixels after the last whole group go to FloatRgbRow8.
struct Shuffles16 {
    // Taking apart: channel c from the first two vectors, then the third.
    int32_t split[3][2][16];
    // Putting together: output vector v from channels 0 and 1, then 2.
    int32_t join[3][2][16];
};
// The two-source permutes read indices 0..15 from the first vector and 16..31 from the second.
constexpr Shuffles16 MakeShuffles16() {
    Shuffles16 t{};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) {
            // at is the position of channel c of pixel i among the group's 48 floats.
            const int at = 3 * i + c;
            // Positions in a or b are taken directly. Beyond 32 a placeholder 0 is used, and the
            // second permute replaces it.
            t.split[c][0][i] = at < 32 ? at : 0;
            // The second permute keeps lane i, or takes d[at - 32] through index at - 16. For
            // example, channel 2 of pixel 10 is at 32, so the index is 16, which reads d[0].
            t.split[c][1][i] = at < 32 ? i : at - 16;
        }
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 16; ++i) {
            // Output lane i of vector v holds float 16v + i, which is `channel` of pixel `lane`.
            // For example, v = 1, i = 0 gives float 16, which is green of pixel 5.
            const int at = 16 * v + i, channel = at % 3, lane = at / 3;
            // Green comes from ng; other lanes take o0[lane], which is kept for channel 0 and a
            // placeholder for channel 2.
            t.join[v][0][i] = channel == 1 ? 16 + lane : lane;
            // Channel 2 comes from o2; every other lane keeps what the first permute gave.
            t.join[v][1][i] = channel == 2 ? 16 + lane : i;
        }
    return t;
}
// Each index row is sixteen int32s, 64 bytes, and this alignment keeps each row on a 64-byte
// boundary for the aligned loads.
alignas(64) constexpr Shuffles16 kShuffles16 = MakeShuffles16();

// Column j of the matrix over the three channels, in ColourRow's order.
__attribute__((target("avx512f"), always_inline)) inline __m512 Mix16(__m512 r, __m512 g, __m512 b,
                                                                      const __m512 (&m)[3][3],
                                                                      int j, __m512 black) {
    // The sums are taken in the same order as the four- and eight-lane expressions: r and g first,
    // then b, then black.
    return _mm512_add_ps(
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r, m[0][j]), _mm512_mul_ps(g, m[1][j])),
                      _mm512_mul_ps(b, m[2][j])),
        black);
}

template <ILFloatToneCurve::Bend B>
__attribute__((target("avx512f"))) void FloatRgbRow16(const Context& c, const uint8_t* in,
                                                      uint8_t* out, uint32_t width, bool rgbOrder) {
    const ILFloatToneCurve& curve = *c.curve;
    // As with the eight lanes, the constants and the index vectors are set up once for each row.
    const ILFloatToneCurve::Lanes16 k = curve.Spread16();
    __m512 m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = _mm512_set1_ps(c.m[i][j]);
    const __m512 black = _mm512_set1_ps(c.t->black);
    __m512i split[3][2], join[3][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            split[i][j] = _mm512_load_si512(kShuffles16.split[i][j]);
            join[i][j] = _mm512_load_si512(kShuffles16.join[i][j]);
        }
    uint32_t x = 0;
    // Sixteen pixels are 48 floats, which is exactly three 512-bit vectors.
    for (; x + 16 <= width; x += 16) {
        const float* p = reinterpret_cast<const float*>(in + uint64_t{x} * 12);
        const __m512 a = _mm512_loadu_ps(p), b = _mm512_loadu_ps(p + 16),
                     d = _mm512_loadu_ps(p + 32);
        __m512 s[3];
        for (int ch = 0; ch < 3; ++ch)
            s[ch] =
                _mm512_permutex2var_ps(_mm512_permutex2var_ps(a, split[ch][0], b), split[ch][1], d);
        const __m512 r = curve.Lanes<B>(k, s[rgbOrder ? 0 : 2]), g = curve.Lanes<B>(k, s[1]),
                     bl = curve.Lanes<B>(k, s[rgbOrder ? 2 : 0]);
        const __m512 nr = Mix16(r, g, bl, m, 0, black), ng = Mix16(r, g, bl, m, 1, black),
                     nb = Mix16(r, g, bl, m, 2, black);
        const __m512 o0 = rgbOrder ? nr : nb, o2 = rgbOrder ? nb : nr;
        float* q = reinterpret_cast<float*>(out + uint64_t{x} * 12);
        for (int v = 0; v < 3; ++v)
            _mm512_storeu_ps(
                q + 16 * v,
                _mm512_permutex2var_ps(_mm512_permutex2var_ps(o0, join[v][0], ng), join[v][1], o2));
    }
    // The remaining zero to fifteen pixels go to FloatRgbRow8 with the same B, which hands its own
    // remainder to FloatRgbRow.
    FloatRgbRow8<B>(c, in + uint64_t{x} * 12, out + uint64_t{x} * 12, width - x, rgbOrder);
}
#endif

template <typename K>
void GreyRow(const Context& c, const uint8_t* in, uint8_t* out, uint32_t width, uint32_t channels,
             uint32_t y) {
    using T = typename K::T;
    // Only the first plane is used. Grey reads the first sample of each pixel and leaves the rest
    // alone.
    float* const vs = c.planes;
    for (uint32_t x = 0; x < width; ++x) {
        T s;
        std::memcpy(&s, in + uint64_t{x} * channels * sizeof(T), sizeof s);
        vs[x] = K::In(c, s);
    }
    if constexpr (K::kPlaneCurve) c.curve->Apply(vs, c.padded);
    const float exposure = c.t->exposure, black = c.t->black;
    // Grey has no matrix: exposure scales the curved value and black is added, for the padded
    // lanes as well.
    for (size_t x = 0; x < c.padded; x += 4) {
        ILStore4(vs + x, ILLoad4(vs + x) * exposure + black);
    }
    const RowEncoders d(y);
    for (uint32_t x = 0; x < width; ++x) {
        const T s = K::Out(vs[x], d[x]);
        std::memcpy(out + uint64_t{x} * channels * sizeof(T), &s, sizeof s);
    }
}

// 2- and 4-bit grey through the 8-bit table at the codes' 8-bit spacing.
template <uint32_t Bits>
void PackedGreyRow(const Context& c, const ILImage* source, ILImage* target, uint32_t y) {
    // The codes are spaced evenly over 0..255. 2-bit codes 0..3 are 0, 85, 170 and 255, and 4-bit
    // codes step by 17.
    constexpr uint32_t step = Bits == 2 ? 85 : 17;
    const auto get = Bits == 2 ? ILGetPixel2 : ILGetPixel4;
    const auto set = Bits == 2 ? ILSetPixel2 : ILSetPixel4;
    const float exposure = c.t->exposure, black = c.t->black;
    for (uint32_t x = 0; x < source->width; ++x) {
        uint8_t v = 0;
        get(source, static_cast<int32_t>(x), static_cast<int32_t>(y), &v);
        // This uses the 256-entry table at the code's 8-bit position, with no dithering.
        const uint32_t code = ILLinearToSrgb8(c.table[step * v] * exposure + black);
        // Rounds to the nearest packed code. For example, 200 at step 85 gives (200 + 42) / 85 =
        // 2, and 255 gives 3.
        v = static_cast<uint8_t>((code + step / 2) / step);
        set(target, static_cast<int32_t>(x), static_cast<int32_t>(y), &v);
    }
}

using RowProc = void (*)(const Context&, const ILImage*, ILImage*, uint32_t y);

void FloatRgbRowOf(const Context& c, const ILImage* s, ILImage* t, uint32_t y) {
    FloatRgbRow(c, ILRowOf(s, y), ILRowOf(t, y), s->width, (s->type & IL_ORDER_RGB) != 0);
}
#if defined(__x86_64__)
void FloatRgbRow8Of(const Context& c, const ILImage* s, ILImage* t, uint32_t y) {
    using Bend = ILFloatToneCurve::Bend;
    // The bend is chosen once per row here, so the vector code carries no runtime test for it.
    const auto row = c.curve->Way() == Bend::kNone     ? FloatRgbRow8<Bend::kNone>
                     : c.curve->Way() == Bend::kRising ? FloatRgbRow8<Bend::kRising>
                                                       : FloatRgbRow8<Bend::kFalling>;
    row(c, ILRowOf(s, y), ILRowOf(t, y), s->width, (s->type & IL_ORDER_RGB) != 0);
}
void FloatRgbRow16Of(const Context& c, const ILImage* s, ILImage* t, uint32_t y) {
    using Bend = ILFloatToneCurve::Bend;
    const auto row = c.curve->Way() == Bend::kNone     ? FloatRgbRow16<Bend::kNone>
                     : c.curve->Way() == Bend::kRising ? FloatRgbRow16<Bend::kRising>
                                                       : FloatRgbRow16<Bend::kFalling>;
    row(c, ILRowOf(s, y), ILRowOf(t, y), s->width, (s->type & IL_ORDER_RGB) != 0);
}
#endif

template <typename K>
void ColourRowOf(const Context& c, const ILImage* s, ILImage* t, uint32_t y) {
    ColourRow<K>(c, ILRowOf(s, y), ILRowOf(t, y), s->width, s->channels,
                 (s->type & IL_ORDER_RGB) != 0, y);
}
template <typename K>
void GreyRowOf(const Context& c, const ILImage* s, ILImage* t, uint32_t y) {
    GreyRow<K>(c, ILRowOf(s, y), ILRowOf(t, y), s->width, s->channels, y);
}

// A null result means the pixel type is refused by the caller.
RowProc RowProcFor(const ILImage& image, ILLanes lanes) {
    const uint32_t kind = image.type & IL_KIND_MASK;
    const uint32_t model = image.type & IL_MODEL_MASK;
    if (model == IL_MODEL_GRAY) {
        switch (kind) {
            case IL_KIND_2:
                // Packed grey is read and written pixel by pixel through the getters, so only
                // single-channel images are handled.
                return image.channels == 1 ? PackedGreyRow<2> : nullptr;
            case IL_KIND_4:
                return image.channels == 1 ? PackedGreyRow<4> : nullptr;
            case IL_KIND_8:
                return GreyRowOf<Kind8>;
            case IL_KIND_16:
                return GreyRowOf<Kind16>;
            case IL_KIND_HALF:
                return GreyRowOf<KindHalf>;
            case IL_KIND_FLOAT:
                return GreyRowOf<KindFloat>;
            default:
                return nullptr;
        }
    }
    // The matrix speaks of R, G, B: other models are left as they are.
    if (model != IL_MODEL_RGB || image.channels < 3) return nullptr;
    switch (kind) {
        case IL_KIND_8:
            return ColourRowOf<Kind8>;
        case IL_KIND_16:
            return ColourRowOf<Kind16>;
        case IL_KIND_HALF:
            return ColourRowOf<KindHalf>;
        case IL_KIND_FLOAT:
            // Float pixels with more than three channels take the plane path, because the
            // interleaved paths assume 12-byte pixels.
            if (image.channels != 3) return ColourRowOf<KindFloat>;
#if defined(__x86_64__)
            // The widest lanes are tried first; each of them still ends its row through the
            // narrower forms.
            if (lanes == ILLanes::k16) return FloatRgbRow16Of;
            if (lanes == ILLanes::k8) return FloatRgbRow8Of;
#endif
            return FloatRgbRowOf;
        default:
            return nullptr;
    }
}

// What the rows read of the map: a NaN black level or hue (through the
// matrix) would blacken every pixel. The toe is read only off the identity
// curve.
bool FiniteMap(const ILToneMap& t) {
    // These three are read for every pixel type.
    if (!ILAllFinite(t.exposure, t.exponent, t.black)) return false;
    // When the exponent is 1, the toe fields are never read, so they may hold anything.
    if (t.exponent != 1 && !ILAllFinite(t.toeOffset, t.toeSlope, t.toeThreshold)) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(t.result.m[i][j])) return false;
    return true;
}

ILResult Apply(const ILToneMap* t, ILHandle* h, ILImage* source, ILImage* target) {
    if (!t || !ILIsValidImage(source)) return IL_BAD_ARGUMENT;
    // With no target, the image is changed in place.
    ILImage* image = target ? target : source;
    // The target must match the source exactly, because rows are read from one and written to the
    // other using the source's layout.
    if (image->type != source->type || image->width != source->width ||
        image->height != source->height || image->channels != source->channels ||
        !ILIsValidImage(image))
        return IL_BAD_ARGUMENT;
    if (!FiniteMap(*t)) return ILRefuseOperation(h, "Tone mapping settings must be finite numbers");
    // Rounded up to four with a mask. For example, width 10 gives (13) & ~3 = 12.
    Context c{t, nullptr, nullptr, {}, nullptr, (size_t{image->width} + 3) & ~size_t{3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c.m[i][j] = t->result.m[i][j];

    const uint32_t kind = image->type & IL_KIND_MASK;
    std::unique_ptr<float[]> table;
    // Every code of 8 and 16 bits and every half has its curved value here.
    const bool half = kind == IL_KIND_HALF && !image->palette;
    // There are 65536 entries for 16-bit or half codes and 256 for 1- to 8-bit codes. Palettes and
    // floats get no table.
    const uint32_t entries = kind == IL_KIND_16 || half                                  ? 65536
                             : kind >= IL_KIND_1 && kind <= IL_KIND_8 && !image->palette ? 256
                                                                                         : 0;
    if (entries) {
        table.reset(new (std::nothrow) float[entries]);
        if (!table) return ILReportOutOfMemory(h, entries * sizeof(float));
        for (uint32_t i = 0; i < entries; ++i) {
            // Each entry is the linear value of that code, through the half decoder or the sRGB
            // tables, and is then curved.
            const float v = half             ? ILHalfToFloat(static_cast<uint16_t>(i))
                            : entries == 256 ? ILSrgbTable8[i]
                                             : ILSrgbTable16[i];
            table[i] = ILToneMapCurve(t, v);
        }
        c.table = table.get();
    }

    // For palette images only the palette changes: each entry is curved and mixed, and pixel codes
    // stay as they are.
    if (image->palette) {
        ILPalette& out = *image->palette;
        for (uint32_t i = 0; i < out.count; ++i) {
            // Entries past the source's palette count are read as zero. In place, entry i is read
            // before it is overwritten.
            const ILPaletteEntry e = source->palette && i < source->palette->count
                                         ? source->palette->GetEntry(i)
                                         : ILPaletteEntry{0, 0, 0, 0};
            const uint16_t bgra[4] = {e.blue, e.green, e.red, e.alpha};
            ILColor color;
            color.FromBGRA16(bgra);
            const float r = ILToneMapCurve(t, color.r), g = ILToneMapCurve(t, color.g),
                        b = ILToneMapCurve(t, color.b);
            color.r = r * c.m[0][0] + g * c.m[1][0] + b * c.m[2][0] + t->black;
            color.g = r * c.m[0][1] + g * c.m[1][1] + b * c.m[2][1] + t->black;
            color.b = r * c.m[0][2] + g * c.m[1][2] + b * c.m[2][2] + t->black;
            uint16_t encoded[4];
            color.ToBGRA16(encoded);
            out.SetEntry16(i, encoded[0], encoded[1], encoded[2], encoded[3]);
        }
        return IL_OK;
    }

    // The row routine is chosen before any allocation, so an unsupported type returns without
    // allocating.
    const RowProc row = RowProcFor(*image, ILWidestLanes());
    if (!row) return ILRefuseOperation(h, "Tone mapping does not work on this pixel type");
    ILFloatToneCurve curve;
    // Only float rows read the curve. If Build leaves no factors, every value goes through
    // ILToneMapCurve.
    if (kind == IL_KIND_FLOAT) curve.Build(t);
    c.curve = &curve;
    // Each thread has its own planes.
    const ILRowPlan plan = ILPlanRows(image->width, image->height);
    const unsigned slots = plan.slots;
    // The trailing () zeroes the planes, so padded lanes start finite.
    std::unique_ptr<float[]> planes(new (std::nothrow) float[3 * c.padded * slots]());
    if (!planes) return ILReportOutOfMemory(h, 3 * c.padded * slots * sizeof(float));
    // Each slot's context is a copy of c with its own stretch of `planes`, so slots never share
    // scratch rows.
    std::vector<Context> contexts(slots, c);
    for (unsigned i = 0; i < slots; ++i)
        contexts[i].planes = planes.get() + 3 * c.padded * i;
    // The slot index picks the context for each band of rows from y0 up to y1.
    return ILSplitRows(h, image->height, plan, ILProgressAt::kRowEnd,
                       [&](unsigned slot, uint32_t y0, uint32_t y1) {
                           for (uint32_t y = y0; y < y1; ++y)
                               row(contexts[slot], source, image, y);
                       });
}

} // namespace

ILResult ILToneMapApply(const ILToneMap* t, ILHandle* h, ILImage* source, ILImage* target) {
    // Every call goes through ILGuardOperation with the same handle that Apply reports to.
    return ILGuardOperation(h, [&] { return Apply(t, h, source, target); });
}

ILResult ILToneMapApplyInPlace(const ILToneMap* t, ILHandle* h, ILImage* image) {
    // A null target makes Apply use the source as the target.
    return ILToneMapApply(t, h, image, nullptr);
}
