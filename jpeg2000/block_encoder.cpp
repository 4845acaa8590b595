/*
 * Codes one code-block's quantised sign-magnitude samples into MQ-coded or raw coding passes, and
 * rates each pass for truncation. encode finds the top plane holding a 1, then runs cleanup,
 * significance and refinement passes from that plane down. The passes share the column words in
 * columns_ and the coder state. Each pass returns its distortion gain from the tables below, and
 * encode scales that gain by the plane. At each segment's end encode terminates the coder and
 * turns the positions saved after earlier passes into byte cut points. Finally convex_hull_slopes
 * turns the per-pass lengths and reductions into log slopes.
 */
#include "jpeg2000/block_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include "jpeg2000/block_columns.h"

namespace j2k {

namespace {

// Distortion removed by coding one bit, in units of the plane's step
// squared times 2^16, indexed by the magnitude bits below the plane. The
// lossless tables serve the last plane of a reversible block, which the
// decoder reconstructs exactly.
struct distortion_tables {
    // Indexed by bits p-1..p-5, the sample is x = 1 + i/32 steps. Lossy coding moves its
    // reconstruction from 0 to 1.5 steps, removing x² − (x − 1.5)², while lossless coding removes
    // all of x². For i = 16, x = 1.5, so the lossy gain is 2.25 steps², stored as 147456.
    int32_t significance[2][32]; // [lossless]
    // Indexed by bits p..p-5, x = i/32 lies in [0, 2) steps and was reconstructed at 1. The
    // refined bit moves the reconstruction to 0.5 or 1.5 (xr − 0.5 is what remains), or to x
    // itself when lossless.
    int32_t refinement[2][64];

    // Built by the compiler, so nothing runs at start; floor(v * 65536 + 0.5)
    // written out, as std::floor is no constant expression.
    constexpr distortion_tables() {
        // Rounds half up for negatives too: t = −0.3 truncates to 0, which is above t, so 1 is
        // taken off, giving −1. Negative entries occur: refinement at x = 1 gives −0.25.
        auto fixed = [](double v) {
            const double t = v * 65536 + 0.5;
            const auto n = static_cast<int32_t>(t);
            return n - (t < n ? 1 : 0);
        };
        for (int i = 0; i < 32; ++i) {
            const double x = 1 + i / 32.0;
            significance[0][i] = fixed(x * x - (x - 1.5) * (x - 1.5));
            significance[1][i] = fixed(x * x);
        }
        for (int i = 0; i < 64; ++i) {
            const double x = i / 32.0, xr = i < 32 ? x : x - 1;
            refinement[0][i] = fixed((x - 1) * (x - 1) - (xr - 0.5) * (xr - 0.5));
            refinement[1][i] = fixed((x - 1) * (x - 1));
        }
    }
};

// constinit makes the compiler reject the table if it cannot be built at compile time.
constinit const distortion_tables distortion;

// The magnitude bits p-1..p-5 (significance) or p..p-5 (refinement).
inline int bits_below(uint32_t magnitude, int p, int mask) {
    // Shifting left 5 and then right by p puts bit p at position 5, and the 64-bit operand keeps
    // bit 30 once it is shifted past 31. Mask 31 keeps bits p-1..p-5 and mask 63 adds bit p. Below
    // plane 5, zeros fill the low index bits.
    return static_cast<int>((uint64_t{magnitude} << 5 >> p) & mask);
}

} // namespace

// Maps a reduction-per-byte slope to 256 steps per octave, with 2^32 at 65536: slope 2^24 gives
// 65536 − 8·256 = 63488. Results are clamped to 2..65535, NaN included, so 0 and 1 stay free for
// convex_hull_slopes and encode.
uint16_t slope_to_log(double slope) {
    const double v = 65536 + (256 / std::log(2.0)) * std::log(std::min(slope / 4294967296.0, 1.0));
    if (v > 65535) return 0xFFFF;
    if (!(v >= 2)) return 2;
    return static_cast<uint16_t>(v);
}

// Inverse of slope_to_log up to its truncation: 63488 gives 2^−8 · 2^32 = 2^24.
double log_to_slope(int v) {
    return std::exp((std::log(2.0) / 256) * (v - 65536)) * 4294967296.0;
}

// For each pass, takes the smallest reduction per byte over the runs of passes ending at it,
// stopping the look-back once the summed reduction is no longer positive. Then, from the last pass
// back, any slope not above the last one kept is zeroed, so the kept slopes strictly fall. For
// example, slopes 500, 300, 400 become 500, 0, 400.
void convex_hull_slopes(const int64_t* lengths, const double* reductions, uint16_t* slopes,
                        int passes) {
    for (int i = 0; i < passes; ++i) {
        double d = 0, best = -1;
        int64_t l = 0;
        for (int j = i; j >= 0; --j) {
            d += reductions[j];
            l += lengths[j];
            if (d <= 0) break;
            // Runs without bytes give no ratio; a pass with no usable run keeps slope 0.
            if (l > 0 && (best < 0 || d / l < best)) best = d / l;
        }
        slopes[i] = best > 0 ? slope_to_log(best) : 0;
    }
    uint16_t later = 0;
    for (int i = passes - 1; i >= 0; --i) {
        if (slopes[i] <= later)
            slopes[i] = 0;
        else
            later = slopes[i];
    }
}

template <bool causal, bool raw>
int64_t block_encoder::significance_pass(int p, bool lossless) {
    const int32_t* table = distortion.significance[lossless];
    // Locals: the compiler keeps them in registers across the coding.
    const int width = width_, stride = stride_;
    const uint8_t* const zc = zc_;
    int64_t gain = 0;
    scan_columns(columns_.data(), samples_, width_, height_,
                 [&](auto rows, uint32_t left, uint32_t& own, uint32_t right, uint32_t* col,
                     const uint32_t* s0, bool above, bool below) {
                     significance_rows(rows, left, own, right, [&](int r, uint32_t n) {
                         // s0 is the column's sample in the stripe's top row, so row r lies
                         // r·width further on.
                         const uint32_t v = s0[r * width], m = v & 0x7FFFFFFF;
                         const int bit = (m >> p) & 1;
                         code<raw>(bit, zc[n]);
                         // Visited makes this plane's refinement and cleanup passes skip the
                         // sample, whether or not it became significant.
                         own |= col_visited << r;
                         if (!bit) return;
                         code_sign<raw>(v, left, own, right, r);
                         mark_significant<causal>(own, col, stride, r, v >> 31, above, below);
                         gain += table[bits_below(m, p, 31)];
                     });
                     *col = own;
                 });
    return gain;
}

template <bool raw>
int64_t block_encoder::refinement_pass(int p, bool lossless) {
    const int32_t* table = distortion.refinement[lossless];
    const int width = width_;
    int64_t gain = 0;
    scan_columns(columns_.data(), samples_, width_, height_,
                 [&](auto, uint32_t left, uint32_t& own, uint32_t right, uint32_t* col,
                     const uint32_t* s0, bool, bool) {
                     // Rows significant before this plane's significance pass.
                     uint32_t todo = ((own >> 1) & 0xF) & ~(own >> 16);
                     if (!todo) return;
                     do {
                         // Rows go lowest bit first, so the stripe is coded top to bottom.
                         const int r = std::countr_zero(todo);
                         todo &= todo - 1;
                         const uint32_t m = s0[r * width] & 0x7FFFFFFF;
                         // Context 2 applies once the sample was refined in an earlier plane.
                         // Otherwise it is 1 when the neighbourhood has any bit of the mask set,
                         // else 0.
                         const int ctx = (own & (col_refined << r))                     ? 2
                                         : (neighbourhood(left, own, right, r) & 0x1EF) ? 1
                                                                                        : 0;
                         code<raw>((m >> p) & 1, ctx_refine + ctx);
                         gain += table[bits_below(m, p, 63)];
                         // Set after coding, so the next plane sees this sample as refined.
                         own |= col_refined << r;
                     } while (todo);
                     *col = own;
                 });
    return gain;
}

template <bool causal>
int64_t block_encoder::cleanup_pass(int p, bool lossless) {
    const int32_t* table = distortion.significance[lossless];
    const int width = width_, stride = stride_;
    const uint8_t* const zc = zc_;
    int64_t gain = 0;
    scan_columns(columns_.data(), samples_, width_, height_,
                 [&](auto rows, uint32_t left, uint32_t& own, uint32_t right, uint32_t* col,
                     const uint32_t* s0, bool above, bool below) {
                     auto become_significant = [&](int r, uint32_t v) {
                         code_sign<false>(v, left, own, right, r);
                         mark_significant<causal>(own, col, stride, r, v >> 31, above, below);
                         gain += table[bits_below(v & 0x7FFFFFFF, p, 31)];
                     };
                     int r = 0;
                     // Run mode needs a full stripe of four rows and no significance from the row
                     // above to the row below, in this column or its neighbours. It also needs no
                     // row visited in this plane's significance pass.
                     if (rows == 4 && !((left | own | right) & 0x3F) && !(own & (0xFu << 16))) {
                         // Run mode: four insignificant rows without a significant
                         // neighbour.
                         while (r < 4 && !((s0[r * width] >> p) & 1))
                             ++r;
                         // One symbol tells whether any of the four rows has bit p. If none does,
                         // the column skips its write-back, as own is unchanged.
                         mq_.encode(r < 4, contexts_[ctx_run]);
                         if (r == 4) return;
                         // The first such row is sent as two bits, high first: r = 2 codes 1 then
                         // 0. The rows after it are coded one by one below.
                         mq_.encode(r >> 1, contexts_[ctx_uniform]);
                         mq_.encode(r & 1, contexts_[ctx_uniform]);
                         become_significant(r, s0[r * width]);
                         ++r;
                     }
                     for (; r < rows; ++r) {
                         // Skips rows already significant (bit r+1, as bit 0 is the row above) and
                         // rows coded in the significance pass.
                         if ((own & (1u << (r + 1))) || (own & (col_visited << r))) continue;
                         const uint32_t v = s0[r * width];
                         const int bit = (v >> p) & 1;
                         mq_.encode(bit, contexts_[zc[neighbourhood(left, own, right, r)]]);
                         if (bit) become_significant(r, v);
                     }
                     // Visited flags are cleared for the next plane.
                     own &= ~(0xFu << 16);
                     *col = own;
                 });
    return gain;
}

void block_encoder::encode(const block_source& b, encoded_block& out) {
    out.data.clear();
    out.ends.clear();
    out.slopes.clear();
    uint32_t all = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            all |= b.samples[int64_t{y} * b.width + x];
    all &= 0x7FFFFFFF;
    const int k = b.planes;
    // Planes above the block's largest magnitude are not coded.
    out.missing_msbs = all ? std::min(k, std::countl_zero(all) - 1) : k;
    const int coded_planes = k - out.missing_msbs;
    // The top coded plane has only its cleanup pass, so 4 planes give 10 passes.
    const int passes = coded_planes > 0 ? 3 * coded_planes - 2 : 0;
    if (passes == 0) return;

    width_ = b.width;
    height_ = b.height;
    stride_ = width_ + 2;
    samples_ = b.samples;
    // One word per column of each stripe of four rows, with the last stripe rounded up: height 10
    // gives 3 stripes.
    columns_.assign(static_cast<size_t>(stride_) * ((height_ + 3) / 4), 0u);
    // HL and HH each take their own zero-coding table; LL and LH share the first.
    zc_ = column_contexts().zc[b.orientation == 1 ? 1 : b.orientation == 3 ? 2 : 0];
    reset_block_contexts(contexts_);
    // bytes_ starts with one byte ahead of the first segment. That byte is left out of out.data
    // and subtracted from every offset at the end.
    bytes_.assign(1, 0);

    const bool causal = b.modes & mode_causal, erterm = b.modes & mode_erterm;
    std::vector<double> reductions(passes);
    std::vector<mq_encoder::snapshot> points(passes);
    out.ends.resize(passes);
    // p is the plane of the first cleanup pass. It drops at each significance pass, so a plane's
    // three passes share one p.
    int p = 30 - out.missing_msbs;
    // t weighs a pass's table gain by the block's weight and by plane p's squared step, falling
    // fourfold per plane.
    double t = b.weight * std::ldexp(1.0, -32) * std::pow(0.25, out.missing_msbs);
    int first = 0;        // first pass of the open segment
    size_t seg_begin = 0; // and where its bytes start
    for (int n = 0; n < passes; ++n) {
        const int type = n % 3;
        if (type == 1) {
            --p;
            t *= 0.25;
        }
        // With BYPASS, significance and refinement passes from pass 10 on (the fifth coded
        // plane's) are written raw. Cleanup passes always use the MQ coder.
        const bool raw = (b.modes & mode_bypass) && n >= 10 && type != 0;
        // A new segment starts its coder at the current end of bytes_.
        if (n == first) {
            seg_begin = bytes_.size();
            if (raw)
                raw_.start(bytes_);
            else
                mq_.start(bytes_);
        }
        // p = 31 − k is the last of the k planes, the one a reversible block's decoder
        // reconstructs exactly: k = 8 gives p = 23.
        const bool lossless = b.reversible && p == 31 - k;
        int64_t gain;
        if (type == 0) {
            gain = causal ? cleanup_pass<true>(p, lossless) : cleanup_pass<false>(p, lossless);
            // SEGMARK adds the four symbols 1 0 1 0 in the uniform context after each cleanup
            // pass.
            if (b.modes & mode_segmark)
                for (int bit : {1, 0, 1, 0})
                    mq_.encode(bit, contexts_[ctx_uniform]);
        } else if (type == 1) {
            if (raw)
                gain = causal ? significance_pass<true, true>(p, lossless)
                              : significance_pass<false, true>(p, lossless);
            else
                gain = causal ? significance_pass<true, false>(p, lossless)
                              : significance_pass<false, false>(p, lossless);
        } else {
            gain = raw ? refinement_pass<true>(p, lossless) : refinement_pass<false>(p, lossless);
        }
        reductions[n] = static_cast<double>(gain) * t;
        // RESET restores the initial context states after every pass.
        if (b.modes & mode_reset) reset_block_contexts(contexts_);

        // A segment closes at the block's last pass, or once it holds the most passes its modes
        // allow from its first pass.
        const bool last = n + 1 == passes || n + 1 - first == segment_pass_limit(b.modes, first);
        if (!last) {
            // Cuts are final once the segment's bytes are all out.
            if (raw)
                out.ends[n] = static_cast<int64_t>(raw_.position());
            else
                points[n] = mq_.save();
            continue;
        }
        // length counts the segment's bytes from seg_begin. The cut points saved after the
        // segment's earlier passes are clamped to it.
        const size_t length = raw ? raw_.terminate(erterm) : mq_.terminate(erterm);
        for (int i = first; i < n; ++i) {
            const size_t cut =
                raw ? raw_.cut(static_cast<size_t>(out.ends[i])) : mq_.truncation_point(points[i]);
            out.ends[i] = static_cast<int64_t>(seg_begin + std::min(cut, length));
        }
        out.ends[n] = static_cast<int64_t>(seg_begin + length);
        first = n + 1;
    }
    // Offsets counted the guard byte; cut points never go backwards.
    for (int n = 0; n < passes; ++n) {
        out.ends[n] -= 1;
        // Clamping to the previous end keeps every per-pass length non-negative.
        if (n) out.ends[n] = std::max(out.ends[n], out.ends[n - 1]);
    }
    out.data.assign(bytes_.begin() + 1, bytes_.end());
    out.slopes.assign(passes, 0);
    if (b.weight > 0) {
        std::vector<int64_t> lengths(passes);
        for (int n = 0; n < passes; ++n)
            lengths[n] = out.ends[n] - (n ? out.ends[n - 1] : 0);
        convex_hull_slopes(lengths.data(), reductions.data(), out.slopes.data(), passes);
        // A lossless layer can always take the whole block.
        if (b.reversible && out.slopes[passes - 1] == 0) out.slopes[passes - 1] = 1;
    }
}

} // namespace j2k
