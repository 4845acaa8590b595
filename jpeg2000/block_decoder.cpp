#include "jpeg2000/block_decoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "jpeg2000/block_columns.h"
#include "jpeg2000/messages.h"

namespace j2k {

int segment_pass_limit(int modes, int first) {
    if (modes & mode_restart) return 1;
    if (modes & mode_bypass) {
        if (first < 10) return 10 - first;
        return first % 3 == 1 ? 2 : 1;
    }
    // One segment holds every pass a block can have: 37 bit-planes give
    // 109. Headers that bring more (some encoders write them) go on with a
    // new segment and its own length, as other decoders read them.
    return max_block_passes;
}

namespace {

// Neither coder writes 0xFF followed by a byte above 0x8F inside a codeword
// segment: such a pair is a marker code, and the bytes around it are not
// the block's. A segment may end with 0xFF (some encoders write one), even
// where the next block's bytes begin with such a byte. The segment's bytes
// are checked joined, as they come from one packet or several.
void check_segments(const block_coding& b) {
    const uint8_t* data = b.data;
    for (const block_segment& seg : b.segments) {
        const uint8_t* end = data + seg.length;
        for (const uint8_t* p = data; end - p >= 2;) {
            p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p - 1)));
            if (!p) break;
            if (p[1] > 0x8F) fail("A code-block's codeword segment holds a marker code");
            ++p;
        }
        data = end;
    }
}

} // namespace

template <bool causal, bool raw>
void block_decoder::significance_pass(int bit_position) {
    const int width = width_, stride = stride_;
    // The coders in locals: kept in registers across the loop.
    mq_decoder mq = mq_;
    raw_decoder rawd = raw_;
    mq_context* const cx = contexts_;
    const uint8_t* const zc = zc_;
    const uint32_t one = 1u << bit_position, half = one >> 1;
    scan_columns(
        columns_.data(), samples_, width_, height_,
        [&](auto rows, uint32_t left, uint32_t& own, uint32_t right, uint32_t* col, uint32_t* s0,
            bool above, bool below) __attribute__((always_inline)) {
            significance_rows(
                rows, left, own, right, [&](int r, uint32_t n) __attribute__((always_inline)) {
                    const int bit = raw ? rawd.bit() : mq.decode(cx[zc[n]]);
                    own |= col_visited << r;
                    if (!bit) return;
                    int neg;
                    if constexpr (raw) {
                        neg = rawd.bit();
                    } else {
                        const int sc = sign_context(left, own, right, r);
                        neg = mq.decode(cx[ctx_sign + (sc >> 1)]) ^ (sc & 1);
                    }
                    s0[r * width] = one | half | (static_cast<uint32_t>(neg) << 31);
                    mark_significant<causal>(own, col, stride, r, static_cast<uint32_t>(neg), above,
                                             below);
                });
            *col = own;
        });
    mq_ = mq;
    raw_ = rawd;
}

template <bool raw>
void block_decoder::refinement_pass(int bit_position) {
    const int width = width_;
    mq_decoder mq = mq_;
    raw_decoder rawd = raw_;
    mq_context* const cx = contexts_;
    const uint32_t one = 1u << bit_position, half = one >> 1;
    scan_columns(
        columns_.data(), samples_, width_, height_,
        [&](auto, uint32_t left, uint32_t& own, uint32_t right, uint32_t* col, uint32_t* s0, bool,
            bool) __attribute__((always_inline)) {
            // Rows significant before this plane's significance pass.
            uint32_t todo = ((own >> 1) & 0xF) & ~(own >> 16);
            if (!todo) return;
            // Context 2 for rows refined before, else 1 for rows
            // with a significant neighbour: masks of the column's
            // rows (significance does not change in this pass).
            const uint32_t refined = (own >> 20) & 0xF;
            const uint32_t beside = left | right;
            const uint32_t near =
                (beside | (beside >> 1) | (beside >> 2) | own | (own >> 2)) & ~refined;
            // Row r's bit in context c.
            auto refine_in = [&](int r, mq_context& c) __attribute__((always_inline)) {
                const int bit = raw ? rawd.bit() : mq.decode(c);
                // The half step set below the previous plane becomes
                // this plane's bit; a new half step goes below it.
                uint32_t& v = s0[r * width];
                v = (v ^ (one & (static_cast<uint32_t>(bit) - 1))) | half;
            };
            auto refine = [&](int r) __attribute__((always_inline)) {
                const int ctx = static_cast<int>(((refined >> r) & 1) << 1 | ((near >> r) & 1));
                refine_in(r, cx[ctx_refine + ctx]);
            };
            own |= todo << 20;
            if (todo == 0xF && refined == 0xF) {
                // The common case in the low planes: four rows refined
                // before, one context, held in a register across them.
                mq_context c = cx[ctx_refine + 2];
                refine_in(0, c);
                refine_in(1, c);
                refine_in(2, c);
                refine_in(3, c);
                cx[ctx_refine + 2] = c;
            } else if (todo == 0xF) {
                // Four rows without a loop whose length the predictor misses.
                refine(0);
                refine(1);
                refine(2);
                refine(3);
            } else {
                do {
                    refine(__builtin_ctz(todo));
                    todo &= todo - 1;
                } while (todo);
            }
            *col = own;
        });
    mq_ = mq;
    raw_ = rawd;
}

template <bool causal>
void block_decoder::cleanup_pass(int bit_position) {
    const int width = width_, stride = stride_;
    mq_decoder mq = mq_;
    mq_context* const cx = contexts_;
    const uint8_t* const zc = zc_;
    const uint32_t one = 1u << bit_position, half = one >> 1;
    scan_columns(
        columns_.data(), samples_, width_, height_,
        [&](auto rows, uint32_t left, uint32_t& own, uint32_t right, uint32_t* col, uint32_t* s0,
            bool above, bool below) __attribute__((always_inline)) {
            auto become_significant = [&](int r) __attribute__((always_inline)) {
                const int sc = sign_context(left, own, right, r);
                const int neg = mq.decode(cx[ctx_sign + (sc >> 1)]) ^ (sc & 1);
                s0[r * width] = one | half | (static_cast<uint32_t>(neg) << 31);
                mark_significant<causal>(own, col, stride, r, static_cast<uint32_t>(neg), above,
                                         below);
            };
            int r = 0;
            if (rows == 4 && !((left | own | right) & 0x3F) && !(own & (0xFu << 16))) {
                // Run mode: four insignificant rows without a significant
                // neighbour.
                if (!mq.decode(cx[ctx_run])) return;
                r = mq.decode(cx[ctx_uniform]) << 1;
                r |= mq.decode(cx[ctx_uniform]);
                become_significant(r);
                ++r;
            }
            // The rows from r on that are neither significant nor visited.
            uint32_t todo = ~((own >> 1) | (own >> 16)) & ((1u << rows) - 1) & (~0u << r);
            for (; todo; todo &= todo - 1) {
                r = __builtin_ctz(todo);
                if (mq.decode(cx[zc[neighbourhood(left, own, right, r)]])) become_significant(r);
            }
            own &= ~(0xFu << 16);
            *col = own;
        });
    mq_ = mq;
}

void block_decoder::decode(const block_coding& b, uint32_t* samples) {
    const int64_t n = int64_t{b.width} * b.height;
    int passes = 0;
    for (const block_segment& s : b.segments)
        passes += s.passes;
    if (passes == 0 || n == 0) {
        std::fill(samples, samples + n, 0u);
        return;
    }
    // The samples hold 31 magnitude bit-planes below the sign: passes below
    // the last of them are left out.
    passes = std::min(passes, 91 - 3 * b.missing_msbs);
    if (passes <= 0) {
        std::fill(samples, samples + n, 0u);
        return;
    }
    if (b.strict) check_segments(b);
    const bool check = (b.resilient || b.strict) && (b.modes & (mode_segmark | mode_erterm));
    const int kept = decode_passes(b, samples, passes, check);
    if (kept < 0) return;
    if (b.strict) fail("Encountered incorrectly terminated codeword");
    warn(b.messages, "Corrupted block bit-stream detected.\n");
    decode_passes(b, samples, kept, false);
}

int block_decoder::decode_passes(const block_coding& b, uint32_t* samples, int passes, bool check) {
    std::fill(samples, samples + int64_t{b.width} * b.height, 0u);
    if (passes == 0) return -1;
    width_ = b.width;
    height_ = b.height;
    stride_ = width_ + 2;
    samples_ = samples;
    columns_.assign(static_cast<size_t>(stride_) * ((height_ + 3) / 4), 0u);
    zc_ = column_contexts().zc[b.orientation == 1 ? 1 : b.orientation == 3 ? 2 : 0];
    reset_block_contexts(contexts_);
    const bool causal = b.modes & mode_causal;
    // Bit position of the first pass's plane: the most significant of the k
    // planes is bit 30.
    const int top = 30 - b.missing_msbs;
    // Every pass the planes give: a segment holding all its share of them
    // is whole, and only a whole one ends in a checkable termination.
    const int all_passes = 3 * (b.planes - b.missing_msbs) - 2;
    const uint8_t* data = b.data;
    int pass = 0;
    for (const block_segment& seg : b.segments) {
        if (pass >= passes) break;
        segment_.resize(static_cast<size_t>(seg.length) + 2);
        if (seg.length) std::memcpy(segment_.data(), data, static_cast<size_t>(seg.length));
        segment_[seg.length] = 0xFF;
        segment_[seg.length + 1] = 0xFF;
        data += seg.length;
        const bool raw = (b.modes & mode_bypass) && pass >= 10 && pass % 3 != 0;
        if (raw)
            raw_.start(segment_.data());
        else
            mq_.start(segment_.data());
        const int first = pass;
        const int count = std::min(seg.passes, passes - pass);
        for (int i = 0; i < count; ++i, ++pass) {
            const int plane = top - (pass + 2) / 3;
            switch (pass % 3) {
                case 0:
                    if (causal)
                        cleanup_pass<true>(plane);
                    else
                        cleanup_pass<false>(plane);
                    if (b.modes & mode_segmark) {
                        int symbol = 0;
                        for (int m = 0; m < 4; ++m)
                            symbol = symbol << 1 | mq_.decode(contexts_[ctx_uniform]);
                        // The symbol is 1010: otherwise this pass and the
                        // two before it are suspect.
                        if (check && !seg.cut && symbol != 0xA) return std::max(pass - 2, 0);
                    }
                    break;
                case 1:
                    if (raw)
                        causal ? significance_pass<true, true>(plane)
                               : significance_pass<false, true>(plane);
                    else
                        causal ? significance_pass<true, false>(plane)
                               : significance_pass<false, false>(plane);
                    break;
                default:
                    if (raw)
                        refinement_pass<true>(plane);
                    else
                        refinement_pass<false>(plane);
                    break;
            }
            if (b.modes & mode_reset) reset_block_contexts(contexts_);
        }
        const bool whole =
            seg.passes >= std::min(segment_pass_limit(b.modes, first), all_passes - first);
        if (check && (b.modes & mode_erterm) && whole && !seg.cut && count == seg.passes) {
            const bool ended = raw ? raw_.terminated_correctly(segment_.data(), seg.length)
                                   : mq_.terminated_correctly(segment_.data(), seg.length);
            if (!ended) return first;
        }
    }
    return -1;
}

} // namespace j2k
