#include "jpeg2000/block_encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "jpeg2000/block_decoder.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/support.h"

namespace j2k {
namespace {

// Sign-magnitude samples with `planes` magnitude planes (the top at bit 30),
// mostly small as wavelet subbands are, with some zero runs.
std::vector<uint32_t> make_block(int w, int h, int planes, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> s(static_cast<size_t>(w) * h);
    for (uint32_t& v : s) {
        const int bits = &v == s.data() ? planes : static_cast<int>(rng() % (planes + 1));
        uint32_t m = bits ? (rng() & ((1u << bits) - 1)) | (1u << (bits - 1)) : 0;
        if (rng() % 3 == 0 && &v != s.data()) m = 0;
        v = (m << (31 - planes)) | (m && (rng() & 1) ? 0x80000000u : 0u);
    }
    return s;
}

// Decodes the first `passes` passes, cut at the encoder's truncation points,
// from `data` (the block's own by default) with the check modes given, its
// warnings to `messages`.
std::vector<uint32_t> decode(const encoded_block& e, const block_source& src, int passes,
                             const std::vector<uint8_t>* data = nullptr, bool resilient = false,
                             bool strict = false, message_sink* messages = nullptr) {
    std::vector<block_segment> segments;
    int64_t begin = 0;
    for (int first = 0; first < passes;) {
        const int n = std::min(segment_pass_limit(src.modes, first), passes - first);
        const int64_t end = e.ends[first + n - 1];
        segments.push_back({n, end - begin});
        begin = end;
        first += n;
    }
    block_coding c;
    c.width = src.width;
    c.height = src.height;
    c.orientation = src.orientation;
    c.modes = src.modes;
    c.planes = src.planes;
    c.missing_msbs = e.missing_msbs;
    c.segments = segments;
    c.data = data ? data->data() : e.data.data();
    c.resilient = resilient;
    c.strict = strict;
    c.messages = messages;
    std::vector<uint32_t> out(static_cast<size_t>(src.width) * src.height);
    block_decoder().decode(c, out.data());
    return out;
}

// Keeps the planes a decoder has after `passes` passes: the planes above the
// last one coded; values are compared above that plane only.
uint32_t above(uint32_t v, int plane) {
    const uint32_t m = v & 0x7FFFFFFF & ~((1u << plane) - 1);
    return m ? m | (v & 0x80000000u) : 0;
}

TEST(BlockEncoder, RoundTripsThroughTheDecoderAtEveryTruncationPoint) {
    struct row {
        int w, h, planes, orientation, modes;
    };
    const row rows[] = {
        {64, 64, 12, 0, 0},
        {1, 1, 5, 3, 0},
        {7, 13, 9, 1, mode_causal},
        {32, 32, 20, 2, mode_bypass},
        {32, 8, 16, 3, mode_bypass | mode_reset | mode_restart},
        {16, 17, 10, 1, mode_erterm | mode_segmark | mode_restart},
        {64, 16, 31, 3,
         mode_bypass | mode_reset | mode_restart | mode_causal | mode_erterm | mode_segmark},
        {8, 4, 3, 0, mode_bypass | mode_erterm},
    };
    block_encoder enc;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.w << "x" << r.h << " planes " << r.planes << " modes " << r.modes);
        const std::vector<uint32_t> s = make_block(r.w, r.h, r.planes, r.w * 131 + r.modes);
        block_source src{r.w, r.h, r.orientation, r.modes, r.planes, s.data(), true, 1.0};
        encoded_block e;
        enc.encode(src, e);
        ASSERT_GT(e.passes(), 0);
        EXPECT_EQ(e.ends.back(), static_cast<int64_t>(e.data.size()));
        // All passes give the samples back (the decoder adds half a step
        // below the last plane).
        const std::vector<uint32_t> full = decode(e, src, e.passes());
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_EQ(above(full[i], 31 - r.planes), s[i]) << "sample " << i;
        }
        const int top = 30 - e.missing_msbs;
        // Cut after the cleanup pass of each plane, every sample is exact
        // down to that plane.
        for (int n = 1; n < e.passes(); n += 3) {
            const int plane = top - (n - 1) / 3;
            const std::vector<uint32_t> got = decode(e, src, n);
            for (size_t i = 0; i < s.size(); ++i) {
                ASSERT_EQ(above(got[i], plane), above(s[i], plane))
                    << "pass " << n << " sample " << i;
            }
        }
    }
}

// Raw bypass bytes of noise take every value, 0xFF among them. No cut may
// end on one (a packet body would end on it, or run into the next block's
// first byte as a marker code), every cut decodes as the whole segment does,
// and whole blocks pass the termination checks.
TEST(BlockEncoder, BypassCutsNeverEndOn0xFFAndDecodeAsTheWholeSegment) {
    const int modes[] = {
        mode_bypass,
        mode_bypass | mode_erterm,
        mode_bypass | mode_reset | mode_causal | mode_erterm,
        mode_bypass | mode_restart,
        mode_bypass | mode_restart | mode_erterm | mode_segmark,
    };
    block_encoder enc;
    for (int m : modes)
        for (unsigned seed = 0; seed < 100; ++seed) {
            SCOPED_TRACE(testing::Message() << "modes " << m << " seed " << seed);
            std::mt19937 rng(seed);
            std::vector<uint32_t> s(32 * 32);
            for (uint32_t& v : s)
                v = (rng() & 0xFFF) << 19 | (rng() & 1) << 31;
            block_source src{32, 32, 2, m, 12, s.data(), true, 1.0};
            encoded_block e;
            enc.encode(src, e);
            for (int n = 0; n < e.passes(); ++n) {
                const int64_t end = e.ends[static_cast<size_t>(n)];
                ASSERT_FALSE(end > 0 && e.data[static_cast<size_t>(end - 1)] == 0xFF)
                    << "pass " << n;
                // The same passes from the uncut segment.
                int first = 0;
                while (first + segment_pass_limit(m, first) <= n)
                    first += segment_pass_limit(m, first);
                encoded_block uncut = e;
                uncut.ends[static_cast<size_t>(n)] = e.ends[static_cast<size_t>(
                    std::min(first + segment_pass_limit(m, first), e.passes()) - 1)];
                ASSERT_EQ(decode(e, src, n + 1), decode(uncut, src, n + 1)) << "pass " << n;
            }
            EXPECT_EQ(
                j2ktest::failure_of([&] { decode(e, src, e.passes(), nullptr, false, true); }), "");
        }
}

TEST(BlockEncoder, ZeroBlockCodesNothing) {
    const std::vector<uint32_t> s(16 * 16, 0x80000000u);
    block_source src{16, 16, 0, 0, 8, s.data(), false, 1.0};
    encoded_block e;
    block_encoder().encode(src, e);
    EXPECT_EQ(e.missing_msbs, 8);
    EXPECT_EQ(e.passes(), 0);
    EXPECT_TRUE(e.data.empty());
}

TEST(BlockEncoder, SlopesDecreaseOnTheHullAndLosslessEndsOnOne) {
    const std::vector<uint32_t> s = make_block(32, 32, 14, 5);
    for (bool reversible : {false, true}) {
        block_source src{32, 32, 3, 0, 14, s.data(), reversible, 1e6};
        encoded_block e;
        block_encoder().encode(src, e);
        int last = 0x10000, kept = 0;
        for (uint16_t v : e.slopes)
            if (v) {
                EXPECT_LT(v, last);
                last = v;
                ++kept;
            }
        EXPECT_GT(kept, 3);
        if (reversible) {
            EXPECT_NE(e.slopes.back(), 0);
        }
    }
}

TEST(BlockEncoder, ConvexHullDropsPassesBelowALaterSlope) {
    // The second pass buys little for its bytes, the third much: the second
    // is no truncation point.
    const int64_t lengths[] = {10, 10, 10, 0};
    const double reductions[] = {1e9, 1e6, 5e8, 0};
    uint16_t slopes[4];
    convex_hull_slopes(lengths, reductions, slopes, 4);
    EXPECT_GT(slopes[0], slopes[2]);
    EXPECT_EQ(slopes[1], 0);
    EXPECT_NE(slopes[2], 0);
    EXPECT_EQ(slopes[3], 0);
    EXPECT_EQ(slope_to_log(4294967296.0), 0xFFFF);
    EXPECT_EQ(slope_to_log(1e-300), 2);
    EXPECT_NEAR(log_to_slope(slope_to_log(1e6)), 1e6, 1e6 * 0.003);
}

// Blocks coded with ERTERM or SEGMARK: whole, they pass the checks; with a
// damaged byte, the strict mode fails and the resilient one warns and keeps
// exactly the passes of some cut before the damaged pass (the segments
// before the damaged one under ERTERM).
TEST(BlockDecoder, ChecksFindDamageAndKeepThePassesBeforeIt) {
    struct row {
        int w, h, planes, orientation, modes;
        bool cut_at_segment; // the damaged segment's first pass is the cut
    };
    const row rows[] = {
        {32, 32, 12, 0, mode_erterm | mode_restart, true},
        {16, 24, 10, 3, mode_erterm | mode_bypass, true},
        {64, 16, 14, 1, mode_erterm | mode_bypass | mode_restart | mode_reset | mode_causal, true},
        {32, 32, 12, 2, mode_segmark, false},
        {24, 20, 16, 0, mode_segmark | mode_erterm | mode_restart, false},
    };
    block_encoder enc;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "modes " << r.modes);
        const std::vector<uint32_t> s = make_block(r.w, r.h, r.planes, r.w * 17 + r.modes);
        block_source src{r.w, r.h, r.orientation, r.modes, r.planes, s.data(), true, 1.0};
        encoded_block e;
        enc.encode(src, e);
        const int passes = e.passes();
        ASSERT_GT(passes, 12);
        const std::vector<uint32_t> whole = decode(e, src, passes);
        EXPECT_EQ(decode(e, src, passes, nullptr, false, true), whole);
        // A byte in the middle of the block, in pass p's share of the data.
        std::vector<uint8_t> damaged = e.data;
        const int64_t at = static_cast<int64_t>(damaged.size() / 2);
        damaged[static_cast<size_t>(at)] ^= 0x5A;
        int p = 0;
        while (e.ends[static_cast<size_t>(p)] <= at)
            ++p;
        j2ktest::kept_messages sink;
        {
            EXPECT_EQ(
                j2ktest::failure_of([&] { decode(e, src, passes, &damaged, false, true, &sink); }),
                "Encountered incorrectly terminated codeword");
            const std::vector<uint32_t> kept = decode(e, src, passes, &damaged, true, false, &sink);
            int cut = p;
            while (cut >= 0 && decode(e, src, cut) != kept)
                --cut;
            EXPECT_GE(cut, 0) << "the samples are no cut of the undamaged block";
            if (r.cut_at_segment) {
                int first = 0;
                while (first + segment_pass_limit(r.modes, first) <= p)
                    first += segment_pass_limit(r.modes, first);
                EXPECT_EQ(cut, first);
            }
            // Without a check mode the damage decodes as it comes, silently.
            decode(e, src, passes, &damaged, false, false, &sink);
        }
        EXPECT_EQ(sink.warnings,
                  std::vector<std::string>{" Corrupted block bit-stream detected.\n"});
    }
}

// Passes below bit 0, the samples' lowest plane, are left out: a block
// coded from the top plane and read with 25 planes more missing keeps its
// first 16 passes, 25 planes lower; with 31 missing nothing is left.
TEST(BlockDecoder, PassesBelowTheLowestPlaneAreLeftOut) {
    const std::vector<uint32_t> s = make_block(16, 16, 12, 5);
    block_source src{16, 16, 0, 0, 12, s.data(), true, 1.0};
    encoded_block e;
    block_encoder().encode(src, e);
    ASSERT_EQ(e.missing_msbs, 0);
    ASSERT_EQ(e.passes(), 34);
    const std::vector<uint32_t> first = decode(e, src, 16);
    encoded_block low = e;
    low.missing_msbs = 25;
    const std::vector<uint32_t> got = decode(low, src, e.passes());
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(got[i], (first[i] & 0x80000000u) | (first[i] & 0x7FFFFFFF) >> 25) << i;
    low.missing_msbs = 31;
    EXPECT_EQ(decode(low, src, e.passes()), std::vector<uint32_t>(s.size(), 0u));
}

} // namespace
} // namespace j2k
