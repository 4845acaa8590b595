/*
 * Encodes a code-stream tile by tile. Each tile's samples are read a row at a time, level shifted
 * and colour transformed, then pushed through split stages whose band coders quantise them and
 * hand each complete row of code-blocks to a worker pool. Rate control then gets the tile encoder
 * and drives it through its layered_tile methods, which choose the passes each block gives to each
 * layer, measure the bytes, and write the packets. Packet headers depend on per-precinct tag trees
 * and per-block Lblock and sent-pass state, and every walk over the packets changes that state, so
 * each measurement and the final write start by resetting it.
 */
#include "jpeg2000/encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "jpeg2000/block_pool.h"
#include "jpeg2000/byte_buffers.h"
#include "jpeg2000/codestream_state.h"
#include "jpeg2000/coding_params.h"
#include "jpeg2000/markers.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/progression.h"
#include "jpeg2000/rate_control.h"
#include "jpeg2000/split_stages.h"
#include "jpeg2000/tag_tree.h"

namespace j2k {

namespace {

// One code-block's coded passes plus the state the packet writer keeps for it. sent is the number
// of passes already put in packets. lblock is the length-bit state: it starts at 3 and only grows.
// reset_packet_state puts both back.
struct block_record {
    encoded_block coded;
    std::vector<int> layer_passes; // cumulative passes after each layer
    // Packet-writing state.
    int sent = 0, lblock = 3;
};

// One band's share of one precinct: the rectangle of code-blocks it covers within the band's
// raster-ordered block vector, and the two tag trees coded over those blocks.
struct precinct_band {
    // band_first_x is a whole index into the band's block vector, not an x coordinate. Block (y,
    // x) of the precinct sits at band_first_x + y * stride + x.
    int64_t band_first_x = 0, stride = 0; // block index of the first block, row pitch
    coords count;
    // These are initialised only when the precinct holds at least one block of the band.
    tag_tree inclusion, zero_planes;
};

struct resolution_record {
    // Points into the tile's state, which the records never outlive.
    const resolution_state* rs;
    std::vector<std::vector<block_record>> bands;      // per band, blocks in raster order
    std::vector<std::vector<precinct_band>> precincts; // per precinct, per band
};

// Gives the floor of the base-2 logarithm, for example 300 gives 8 and 1 gives 0. The | 1 makes an
// input of 0 give 0 instead of -1.
int floor_log2(int64_t v) {
    return 63 - std::countl_zero(static_cast<uint64_t>(v | 1));
}

// Writes the variable-length code for a count of new passes. A count of 1 is 0; 2 is 10; 3 to 5
// are 11 plus two bits; 6 to 36 are 1111 plus five bits; larger counts are nine 1s plus seven
// bits. For example, 4 is written as 11 then 01.
void put_pass_count(header_bit_writer& w, int n) {
    if (n == 1) {
        w.put_bit(0);
    } else if (n == 2) {
        w.put_bits(2, 2);
    } else if (n <= 5) {
        w.put_bits(3, 2);
        w.put_bits(static_cast<uint32_t>(n - 3), 2);
    } else if (n <= 36) {
        w.put_bits(15, 4);
        w.put_bits(static_cast<uint32_t>(n - 6), 5);
    } else {
        w.put_bits(0x1FF, 9);
        w.put_bits(static_cast<uint32_t>(n - 37), 7);
    }
}

class tile_encoder final : public layered_tile {
public:
    tile_encoder(tile_state& t, block_pool& pool) : tile_(t), pool_(pool) {}
    // Transforms, quantises and codes every code-block.
    void code(codestream_ref cs, sample_source& source);
    void choose_passes(int layer, int threshold) override;
    void choose_lowest_resolution(int layer) override;
    int64_t size_through(int layer) override;
    // Writes the tile's packets in progression order, one tile-part per
    // progression (the tile's order, or each instance of its order
    // changes): a dry walk measures the tile-parts, then the packets go
    // straight to the output after their headers.
    void write(codestream_ref cs, codestream_output_buffer& out) override;

private:
    void build_precincts(int c);
    void reset_packet_state();
    // Packets of the tile so far: the SOP markers' sequence number.
    int64_t packets_written_ = 0;
    // Writes (or, with out null, counts) one packet; its bytes.
    int64_t packet(int c, int r, int64_t p, int layer, codestream_output_buffer* out);
    // The packets of tile-part k (out null: measured only); false when it
    // holds none.
    bool walk_part(int k, codestream_output_buffer* out, int64_t& bytes);

    tile_state& tile_;
    // Holds, per component and per resolution level 0..levels, the records that code() builds.
    std::vector<std::vector<resolution_record>> comps_;
    block_pool& pool_;
};

// Quantises the rows of one subband and codes its code-blocks a row of
// blocks at a time, as soon as the row is complete.
template <typename T>
class band_coder final : public row_sink<T> {
public:
    // With k magnitude planes, shift_ = 31 - k places the top magnitude bit at bit 30, and limit_
    // = 2^k - 1 caps magnitudes. For example, k = 10 gives a shift of 21 and a limit of 1023.
    band_coder(const tile_component_state& tc, const subband_state& sb,
               std::vector<block_record>& blocks, block_pool& pool, roi_node* mask)
        : sb_(sb), blocks_(blocks), pool_(pool), mask_(mask) {
        const int k = sb.magnitude_bits;
        if (k > 31) fail("Too many magnitude bit-planes for the code-block encoder");
        // The up-shift is the number of planes the region coding adds. With a mask, an up-shift
        // between 1 and k - 1 is refused.
        up_shift_ = sb.roi_magnitude_bits - k;
        if (mask_ && up_shift_ > 0 && up_shift_ < k) fail("Value for ROI up-shift too small");
        // The gain is a power of two that scales the step below: 0 for orientation 0, 2 for
        // orientation 3, and 1 for the others.
        const int gain = sb.orientation == 0 ? 0 : sb.orientation == 3 ? 2 : 1;
        // The absolute step: 9/7 steps are relative to the nominal range of
        // the normalised bands, whose high-pass coefficients are half the
        // transform's.
        inv_step_ = tc.reversible ? 1.0 : 1 / (sb.step * std::ldexp(1.0, tc.precision + gain));
        shift_ = 31 - k;
        limit_ = k >= 31 ? 0x7FFFFFFFu : (1u << k) - 1;
        block_.orientation = sb.orientation;
        block_.modes = tc.modes;
        block_.planes = k;
        block_.reversible = tc.reversible;
        // The squared error of magnitude bit 30 relative to the nominal
        // range, through the synthesis energy gain of the band's
        // normalisation (the 5/3 bands are their own) and the band's weight.
        const double msb =
            std::ldexp(tc.reversible ? std::ldexp(1.0, -tc.precision) : sb.step, k - 1);
        weight_ = msb * msb * sb.energy_gain * sb.weight * sb.weight * std::ldexp(1.0, 16);
        // The buffer holds one row of blocks: block_size.y rows of the band's width. masks_
        // matches it sample for sample.
        buffer_.resize(static_cast<size_t>(sb.block_size.y * sb.region.size.x));
        if (mask_) masks_.resize(buffer_.size());
        // Sets rows_ for the first row of blocks before any accept.
        start_row();
    }

    // Called once per band row, top to bottom. Each mask row is pulled together with its sample
    // row so the two stay aligned. Once rows_ rows are in, the row of blocks is coded and the
    // height of the next row is set.
    void accept(T* row) override {
        const int64_t w = sb_.region.size.x;
        std::copy(row, row + w, buffer_.data() + filled_ * w);
        if (mask_) mask_->pull(masks_.data() + filled_ * w, w);
        if (++filled_ == rows_) {
            code_row();
            ++block_row_;
            start_row();
        }
    }

private:
    // The rows of the next row of blocks.
    void start_row() {
        filled_ = 0;
        // Computes rows_ as the block row clipped to the band region. For example, with origin 0,
        // block height 64 and region rows 10..200, the first block row gives 54 rows, the middle
        // ones 64, and the last (192..256) 8.
        const int64_t top =
            sb_.block_origin.y + (sb_.first_block.y + block_row_) * sb_.block_size.y;
        rows_ =
            std::min(top + sb_.block_size.y, sb_.region.end().y) - std::max(top, sb_.region.pos.y);
    }

    void code_row() {
        const int64_t w = sb_.region.size.x;
        // Each block's columns are its span clipped to the region; blocks left with no columns are
        // skipped. The result lands in the block's record at block_row_ * block_count.x + bx.
        // Coding may still be under way after this returns, until the pool's finish or cancel.
        for (int64_t bx = 0; bx < sb_.block_count.x; ++bx) {
            const int64_t left = sb_.block_origin.x + (sb_.first_block.x + bx) * sb_.block_size.x;
            const int64_t x0 = std::max(left, sb_.region.pos.x);
            const int64_t x1 = std::min(left + sb_.block_size.x, sb_.region.end().x);
            if (x1 <= x0) continue;
            const int64_t bw = x1 - x0;
            std::vector<uint32_t> samples = pool_.buffer();
            samples.resize(static_cast<size_t>(bw * rows_));
            for (int64_t y = 0; y < rows_; ++y) {
                const T* src = buffer_.data() + y * w + x0 - sb_.region.pos.x;
                uint32_t* dst = samples.data() + y * bw;
                for (int64_t x = 0; x < bw; ++x)
                    dst[x] = quantise(src[x]);
            }
            block_.width = static_cast<int>(bw);
            block_.height = static_cast<int>(rows_);
            // The plane count and weight are reset for every block, because apply_region may have
            // raised them for the block before.
            block_.planes = sb_.magnitude_bits;
            block_.weight = weight_;
            if (mask_) apply_region(samples, x0 - sb_.region.pos.x, bw);
            pool_.submit(block_, std::move(samples),
                         &blocks_[block_row_ * sb_.block_count.x + bx].coded);
        }
    }

    // The max-shift method: samples outside the region go down by the
    // up-shift, below every sample inside it, and the block is coded over
    // the extra planes when it has any; a block touching the region takes
    // the region's weight.
    void apply_region(std::vector<uint32_t>& samples, int64_t x0, int64_t bw) {
        const int64_t w = sb_.region.size.x;
        // inside and outside record whether the block has any masked sample and any shifted
        // sample. The plane count grows only when something was shifted.
        bool inside = false, outside = false;
        for (int64_t y = 0; y < rows_; ++y) {
            const uint8_t* m = masks_.data() + y * w + x0;
            uint32_t* v = samples.data() + y * bw;
            for (int64_t x = 0; x < bw; ++x) {
                if (m[x]) {
                    inside = true;
                    continue;
                }
                if (up_shift_ <= 0) continue;
                outside = true;
                // Only the 31 magnitude bits shift. A magnitude that shifts to zero also loses its
                // sign, so no negative zero reaches the coder. For example, an up-shift of 5 turns
                // 0x40000000 into 0x02000000.
                const uint32_t magnitude = (v[x] & 0x7FFFFFFF) >> up_shift_;
                v[x] = magnitude ? (v[x] & 0x80000000u) | magnitude : 0;
            }
        }
        if (outside) block_.planes = std::min(sb_.roi_magnitude_bits, 31);
        if (inside && sb_.roi_weight >= 0) block_.weight = weight_ * sb_.roi_weight;
    }

    // Sign-magnitude with the subband's top magnitude bit at bit 30.
    uint32_t quantise(T v) const {
        // Worked example: with k = 8 (shift 23), v = -5 gives m = 5 and returns 0x80000000 | 5 <<
        // 23; a zero magnitude returns 0 whatever the sign.
        uint32_t m, neg;
        if constexpr (std::is_integral_v<T>) {
            neg = v < 0;
            // The negation is done in 64 bits, so the most negative 32-bit sample does not
            // overflow.
            const int64_t a = v < 0 ? -int64_t{v} : v;
            m = static_cast<uint32_t>(std::min<int64_t>(a, limit_));
        } else {
            neg = v < 0;
            // Truncation is the floor here: the value is not negative.
            const double q = std::fabs(v) * inv_step_;
            // The comparison with limit_ comes before the cast, so quotients beyond 32 bits never
            // reach the conversion.
            m = q >= limit_ ? limit_ : static_cast<uint32_t>(q);
        }
        return m ? (m << shift_) | (neg << 31) : 0;
    }

    const subband_state& sb_;
    std::vector<block_record>& blocks_;
    block_pool& pool_;
    roi_node* mask_; // region-of-interest mask rows, or null
    int up_shift_ = 0;
    double weight_ = 0;
    std::vector<uint8_t> masks_; // the mask rows of the current row of blocks
    // The block description passed to the pool with each block's samples. Its per-block fields are
    // rewritten before each submit.
    block_source block_;
    double inv_step_ = 1;
    int shift_ = 0;
    uint32_t limit_ = 0;
    std::vector<T> buffer_; // the rows of the current row of blocks
    // block_row_ counts rows of blocks from the band's first block row. filled_ is the number of
    // sample rows of the current block row received so far.
    int64_t block_row_ = 0, rows_ = 0, filled_ = 0;
};

// The region-of-interest rows of one tile-component, from the source.
class source_mask final : public roi_node {
public:
    // y and x0 are the tile-component's offsets in the component's own coordinates. Each pull
    // takes the next row, starting from y.
    source_mask(sample_source& source, int c, int64_t y, int64_t x0)
        : source_(source), c_(c), y_(y), x0_(x0) {}
    void pull(uint8_t* line, int64_t width) override {
        source_.region_row(c_, y_++, x0_, width, line);
    }

private:
    sample_source& source_;
    int c_;
    int64_t y_, x0_;
};

// Builds one tile-component's split stages, with a band_coder for every (resolution, band) pair
// writing into records[r].bands[b]. The lambda captures tc, records and pool by reference, so
// these must outlive the stages, as they do in code().
template <typename T>
std::unique_ptr<row_sink<T>> make_component_stages(const tile_component_state& tc,
                                                   std::vector<resolution_record>& records,
                                                   block_pool& pool, roi_node* mask) {
    return make_split_stages(
        tc, tc.levels, band_sink_maker<T>([&](int r, int b, roi_node* band_mask) {
            return std::unique_ptr<row_sink<T>>(new band_coder<T>(
                tc, tc.resolutions[r].bands[b], records[r].bands[b], pool, band_mask));
        }),
        mask);
}

// Reads the tile's rows, level shifts and colour transforms them, and feeds each component's
// stages row by row. It returns only once the pool has coded every submitted block.
void tile_encoder::code(codestream_ref cs, sample_source& source) {
    // Should the tile fail, blocks still being coded write into its records:
    // those are dropped or waited for first.
    struct cancel_guard {
        block_pool& pool;
        bool done = false;
        ~cancel_guard() {
            if (!done) pool.cancel();
        }
    } guard{pool_};
    const int n = static_cast<int>(tile_.components.size());
    comps_.resize(static_cast<size_t>(n));
    // The masks before the stages, which pull their rows.
    std::vector<std::unique_ptr<source_mask>> masks(static_cast<size_t>(n));
    std::vector<std::unique_ptr<row_sink<int32_t>>> int_stages(static_cast<size_t>(n));
    std::vector<std::unique_ptr<row_sink<float>>> float_stages(static_cast<size_t>(n));
    int64_t height = 0;
    for (int c = 0; c < n; ++c) {
        const tile_component_state& tc = tile_.components[c];
        // One record per resolution level, each band sized to its block count. All push_backs
        // happen before the stages take references to the band vectors, since a later push_back
        // could move them.
        for (int r = 0; r <= tc.levels; ++r) {
            const resolution_state& rs = tc.resolutions[r];
            resolution_record rec;
            rec.rs = &rs;
            for (const subband_state& sb : rs.bands)
                rec.bands.emplace_back(static_cast<size_t>(sb.block_count.y * sb.block_count.x));
            comps_[c].push_back(std::move(rec));
        }
        build_precincts(c);
        const rect ce = cs.component_extent(c);
        // Declared before the stages, the masks are destroyed after them. A mask is built for
        // every component, but it is handed to the stages only when masked is set.
        masks[c] = std::make_unique<source_mask>(source, c, tc.region.pos.y - ce.pos.y,
                                                 tc.region.pos.x - ce.pos.x);
        // A component uses the mask only if the source has a region. With no decomposition levels,
        // the single band decides; otherwise the top resolution's roi flag does.
        const bool masked =
            source.has_region() && (tc.levels == 0 ? band_uses_mask(tc.resolutions[0].bands[0])
                                                   : tc.resolutions[tc.levels].roi);
        roi_node* mask = masked ? masks[c].get() : nullptr;
        if (tc.reversible)
            int_stages[c] = make_component_stages<int32_t>(tc, comps_[c], pool_, mask);
        else
            float_stages[c] = make_component_stages<float>(tc, comps_[c], pool_, mask);
        // height is that of the tallest tile-component; shorter ones skip the rows past their own.
        height = std::max(height, tc.region.size.y);
    }
    std::vector<std::vector<int32_t>> ints(static_cast<size_t>(n));
    std::vector<std::vector<float>> floats(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        ints[c].resize(static_cast<size_t>(tile_.components[c].region.size.x));
        floats[c].resize(ints[c].size());
    }
    const bool ycc = tile_.ycc && n >= 3;
    for (int64_t y = 0; y < height; ++y) {
        for (int c = 0; c < n; ++c) {
            const tile_component_state& tc = tile_.components[c];
            if (y >= tc.region.size.y) continue;
            const rect ce = cs.component_extent(c);
            const int64_t w = tc.region.size.x;
            int32_t* row = ints[c].data();
            source.row(c, tc.region.pos.y - ce.pos.y + y, tc.region.pos.x - ce.pos.x, w, row);
            // Unsigned samples are centred on zero: at precision 8, 128 is subtracted, so 0..255
            // becomes -128..127. Signed samples are left unchanged.
            const int32_t shift = tc.is_signed ? 0 : int32_t{1} << (tc.precision - 1);
            for (int64_t x = 0; x < w; ++x)
                row[x] -= shift;
            // The irreversible path works on floats.
            if (!tc.reversible) std::copy(row, row + w, floats[c].data());
        }
        if (ycc) {
            // Only the first three components take part, over the narrowest of their widths. The
            // choice between the reversible and irreversible transform follows component 0 alone.
            const int64_t w = std::min({ints[0].size(), ints[1].size(), ints[2].size()});
            if (tile_.components[0].reversible) {
                int32_t *p0 = ints[0].data(), *p1 = ints[1].data(), *p2 = ints[2].data();
                for (int64_t i = 0; i < w; ++i) {
                    const int64_t r = p0[i], g = p1[i], b = p2[i];
                    // Exact integer arithmetic on 64-bit values, where >> floors negative sums.
                    // For example, R=10, G=20, B=30 gives 20, 10 and -10.
                    p0[i] = static_cast<int32_t>((r + 2 * g + b) >> 2);
                    p1[i] = static_cast<int32_t>(b - g);
                    p2[i] = static_cast<int32_t>(r - g);
                }
            } else {
                float *p0 = floats[0].data(), *p1 = floats[1].data(), *p2 = floats[2].data();
                for (int64_t i = 0; i < w; ++i) {
                    const float r = p0[i], g = p1[i], b = p2[i];
                    p0[i] = 0.299f * r + 0.587f * g + 0.114f * b;
                    p1[i] = -0.168736f * r - 0.331264f * g + 0.5f * b;
                    p2[i] = 0.5f * r - 0.418688f * g - 0.081312f * b;
                }
            }
        }
        // Each component's row goes to its stages only after the colour transform has rewritten
        // all three.
        for (int c = 0; c < n; ++c) {
            if (y >= tile_.components[c].region.size.y) continue;
            if (int_stages[c])
                int_stages[c]->accept(ints[c].data());
            else
                float_stages[c]->accept(floats[c].data());
        }
    }
    // Waits for every submitted block; only then are the records complete and the guard disarmed.
    pool_.finish();
    guard.done = true;
}

// For each resolution, lays the precinct grid over every band and finds the code-blocks each
// precinct covers there. Every band gets an entry in every precinct, empty or not, so precinct[b]
// lines up with rs.bands[b].
void tile_encoder::build_precincts(int c) {
    const tile_component_state& tc = tile_.components[c];
    for (int r = 0; r <= tc.levels; ++r) {
        resolution_record& rec = comps_[c][r];
        const resolution_state& rs = *rec.rs;
        const int64_t count = rs.precinct_count.y * rs.precinct_count.x;
        rec.precincts.resize(static_cast<size_t>(count));
        // Above resolution 0, the precinct exponents shrink by one in each direction, because the
        // bands are at half the resolution's scale.
        const int shrink = r == 0 ? 0 : 1;
        const coords e = {rs.precinct_exponent.y - shrink, rs.precinct_exponent.x - shrink};
        for (int64_t p = 0; p < count; ++p) {
            const coords cell = {rs.first_precinct.y + p / rs.precinct_count.x,
                                 rs.first_precinct.x + p % rs.precinct_count.x};
            for (size_t b = 0; b < rs.bands.size(); ++b) {
                const subband_state& sb = rs.bands[b];
                precinct_band pb;
                const rect area = {{cell.y << e.y, cell.x << e.x},
                                   {int64_t{1} << e.y, int64_t{1} << e.x}};
                const rect clip = rect_intersect(area, sb.region);
                coords first{0, 0};
                pb.count = {0, 0};
                if (!clip.empty()) {
                    const coords be = {log2_exact(sb.block_size.y), log2_exact(sb.block_size.x)};
                    // The block range comes from floor and ceiling division of the clipped area
                    // against the block grid. For example, 64-wide blocks from origin 0 and a clip
                    // over x 96..200 give first 1 and count ceil(200/64) - 1 = 3, which is blocks
                    // 1 to 3.
                    first = {floor_div(clip.pos.y - sb.block_origin.y, int64_t{1} << be.y),
                             floor_div(clip.pos.x - sb.block_origin.x, int64_t{1} << be.x)};
                    pb.count = {
                        ceil_div(clip.end().y - sb.block_origin.y, int64_t{1} << be.y) - first.y,
                        ceil_div(clip.end().x - sb.block_origin.x, int64_t{1} << be.x) - first.x};
                }
                pb.stride = sb.block_count.x;
                // The index is taken relative to the band's first block, within its raster-ordered
                // vector.
                pb.band_first_x =
                    (first.y - sb.first_block.y) * sb.block_count.x + first.x - sb.first_block.x;
                if (pb.count.y > 0 && pb.count.x > 0) {
                    pb.inclusion.init(pb.count.y, pb.count.x);
                    pb.zero_planes.init(pb.count.y, pb.count.x);
                }
                rec.precincts[p].push_back(std::move(pb));
            }
        }
    }
}

// Sets each block's cumulative pass count after this layer from the threshold, never below the
// layer before, so layers only ever add passes. For example, a block at 5 passes after layer 0
// that the threshold would give 3 stays at 5.
void tile_encoder::choose_passes(int layer, int threshold) {
    const int layers = tile_.layers;
    for (auto& comp : comps_)
        for (resolution_record& rec : comp)
            for (auto& band : rec.bands)
                for (block_record& b : band) {
                    b.layer_passes.resize(static_cast<size_t>(layers));
                    const int n = passes_at_threshold(b.coded, threshold);
                    const int before = layer ? b.layer_passes[layer - 1] : 0;
                    b.layer_passes[layer] = std::max(n, before);
                }
}

// Gives this layer every pass of the resolution-0 blocks. Blocks of the other resolutions add
// nothing and keep their previous counts.
void tile_encoder::choose_lowest_resolution(int layer) {
    const int layers = tile_.layers;
    for (auto& comp : comps_)
        for (size_t r = 0; r < comp.size(); ++r)
            for (auto& band : comp[r].bands)
                for (block_record& b : band) {
                    b.layer_passes.resize(static_cast<size_t>(layers));
                    const int before = layer ? b.layer_passes[layer - 1] : 0;
                    b.layer_passes[layer] = std::max(r == 0 ? b.coded.passes() : 0, before);
                }
}

// Puts back the state that writing packets changes: every block is unsent with Lblock 3, SOP
// numbering restarts at 0, and each precinct's tag trees are reloaded per block. The inclusion
// tree gets the first layer giving the block passes (tile_.layers if none does); the other gets
// its missing most significant planes. Every block's layer_passes must already be sized to all
// layers.
void tile_encoder::reset_packet_state() {
    packets_written_ = 0;
    for (auto& comp : comps_)
        for (resolution_record& rec : comp) {
            for (auto& band : rec.bands)
                for (block_record& b : band) {
                    b.sent = 0;
                    b.lblock = 3;
                }
            for (auto& precinct : rec.precincts)
                for (size_t bi = 0; bi < precinct.size(); ++bi) {
                    precinct_band& pb = precinct[bi];
                    if (pb.count.y * pb.count.x == 0) continue;
                    std::vector<int> first_layer, missing;
                    for (int64_t y = 0; y < pb.count.y; ++y)
                        for (int64_t x = 0; x < pb.count.x; ++x) {
                            const block_record& b =
                                rec.bands[bi][pb.band_first_x + y * pb.stride + x];
                            int l = 0;
                            while (l < tile_.layers && b.layer_passes[l] == 0)
                                ++l;
                            first_layer.push_back(l);
                            missing.push_back(b.coded.missing_msbs);
                        }
                    pb.inclusion.set_values(first_layer);
                    pb.zero_planes.set_values(missing);
                }
        }
}

// Emits one packet for the given component, resolution, precinct and layer, or only counts its
// bytes when out is null. It updates the blocks' sent passes and Lblock and the tag trees, and
// returns the byte count including markers and bodies.
int64_t tile_encoder::packet(int c, int r, int64_t p, int layer, codestream_output_buffer* out) {
    resolution_record& rec = comps_[c][r];
    std::vector<precinct_band>& precinct = rec.precincts[p];
    const int modes = tile_.components[c].modes;
    bool any = false;
    // First scans for any block with passes beyond those already sent; if there are none, the
    // packet is empty.
    for (size_t bi = 0; bi < precinct.size() && !any; ++bi) {
        const precinct_band& pb = precinct[bi];
        for (int64_t y = 0; y < pb.count.y && !any; ++y)
            for (int64_t x = 0; x < pb.count.x && !any; ++x) {
                const block_record& b = rec.bands[bi][pb.band_first_x + y * pb.stride + x];
                any = b.layer_passes[layer] > b.sent;
            }
    }
    // The markers the coding style asks for: SOP before the packet, with the
    // packet's number in the tile, EPH after its header.
    int64_t markers = 0;
    if (tile_.sop) {
        // Nsop holds 16 bits, so the number wraps: the 65537th packet gets 0.
        const int64_t number = packets_written_ & 0xFFFF;
        if (out) {
            out->put_word(marker::SOP);
            out->put_word(marker::sop_length);            // Lsop
            out->put_word(static_cast<uint32_t>(number)); // Nsop
        }
        markers += 6;
    }
    // Every packet is counted, empty ones included.
    ++packets_written_;
    auto put_eph = [&] {
        if (!tile_.eph) return;
        if (out) out->put_word(marker::EPH);
        markers += 2;
    };
    if (!any) {
        // An empty packet; tag trees of blocks not yet included still learn
        // nothing, as a reader of the empty packet does.
        if (out) out->put_byte(0);
        put_eph();
        // An empty packet is one zero byte plus any markers.
        return 1 + markers;
    }
    header_bit_writer w(out);
    struct piece {
        const block_record* block;
        int64_t from, to;
    };
    std::vector<piece> bodies;
    for (size_t bi = 0; bi < precinct.size(); ++bi) {
        precinct_band& pb = precinct[bi];
        for (int64_t y = 0; y < pb.count.y; ++y)
            for (int64_t x = 0; x < pb.count.x; ++x) {
                const int64_t leaf = y * pb.count.x + x;
                block_record& b = rec.bands[bi][pb.band_first_x + y * pb.stride + x];
                const int n = b.layer_passes[layer] - b.sent;
                // A block never included codes its inclusion through the tag tree against layer +
                // 1, which tells whether its first layer is this one. An already included block
                // spends one bit on whether it adds passes.
                if (b.sent == 0)
                    pb.inclusion.encode(w, leaf, layer + 1);
                else
                    w.put_bit(n > 0);
                if (n <= 0) continue;
                // The count of missing planes is sent only with a block's first inclusion.
                if (b.sent == 0) pb.zero_planes.encode(w, leaf, b.coded.missing_msbs + 1);
                put_pass_count(w, n);
                // Split the new passes at the codeword segment boundaries.
                struct cut {
                    int passes;
                    int64_t length;
                };
                std::vector<cut> cuts;
                int seg_first = 0;
                // Finds the first pass of the codeword segment that holds pass b.sent, stepping by
                // segment_pass_limit from pass 0.
                while (seg_first + segment_pass_limit(modes, seg_first) <= b.sent)
                    seg_first += segment_pass_limit(modes, seg_first);
                // Each cut runs to the end of its segment or of the new passes, whichever comes
                // first. Its length is the number of bytes between the two pass ends.
                for (int done = b.sent; done < b.sent + n;) {
                    const int seg_end = std::min<int64_t>(
                        int64_t{seg_first} + segment_pass_limit(modes, seg_first), b.sent + n);
                    const int last = seg_end - 1;
                    const int64_t from = done ? b.coded.ends[done - 1] : 0;
                    cuts.push_back({seg_end - done, b.coded.ends[last] - from});
                    done = seg_end;
                    seg_first = seg_end;
                }
                // Each cut's length takes lblock + floor_log2(passes) bits, and grow is the
                // largest increase any cut needs. For example, 300 bytes over 3 passes need 9 - 1
                // = 8, so lblock 3 grows by 5 and the length goes in 9 bits.
                int grow = 0;
                for (const cut& k : cuts) {
                    const int need = floor_log2(k.length) + 1 - floor_log2(k.passes);
                    grow = std::max(grow, need - b.lblock);
                }
                for (int i = 0; i < grow; ++i)
                    w.put_bit(1);
                w.put_bit(0);
                b.lblock += grow;
                for (const cut& k : cuts)
                    w.put_bits(static_cast<uint32_t>(k.length), b.lblock + floor_log2(k.passes));
                // A block's body runs from the end of its last sent pass to the end of its last
                // new pass.
                bodies.push_back(
                    {&b, b.sent ? b.coded.ends[b.sent - 1] : 0, b.coded.ends[b.sent + n - 1]});
                b.sent += n;
            }
    }
    // Bodies follow the header and EPH, in the same block order the header used.
    int64_t bytes = w.finish();
    put_eph();
    bytes += markers;
    for (const piece& pc : bodies) {
        if (out && pc.to > pc.from)
            out->put_block(pc.block->coded.data.data() + pc.from,
                           static_cast<int>(pc.to - pc.from));
        bytes += pc.to - pc.from;
    }
    return bytes;
}

// Sums all packets of layers 0..layer, walking precinct by precinct rather than in progression
// order. Packet state belongs to each precinct and its blocks, so only the layer order within a
// precinct affects the sizes, and that order is kept. SOP and EPH add fixed sizes.
int64_t tile_encoder::size_through(int layer) {
    reset_packet_state();
    int64_t total = 0;
    for (size_t c = 0; c < comps_.size(); ++c)
        for (size_t r = 0; r < comps_[c].size(); ++r)
            for (size_t p = 0; p < comps_[c][r].precincts.size(); ++p)
                for (int l = 0; l <= layer; ++l)
                    total += packet(static_cast<int>(c), static_cast<int>(r),
                                    static_cast<int64_t>(p), l, nullptr);
    return total;
}

bool tile_encoder::walk_part(int k, codestream_output_buffer* out, int64_t& bytes) {
    // The walker moves to the next order-change instance only once the
    // tile-part before it is complete.
    tile_.tile_parts_read = k + 1;
    progression_walker& walker = tile_ref(&tile_).walker();
    const int64_t before = tile_.packets_done;
    bytes = 0;
    packet_position pos;
    while (walker.next(pos))
        bytes += packet(pos.component, pos.resolution, pos.precinct, pos.layer, out);
    // Returns whether the part holds packets, which is true only if packets_done moved.
    return tile_.packets_done > before;
}

// Works in two passes. A measuring walk with out null finds each tile-part's length, which its
// header needs before its packets. Both passes start from reset_packet_state with the walker
// reset, so the written parts have the measured lengths.
void tile_encoder::write(codestream_ref cs, codestream_output_buffer& out) {
    reset_packet_state();
    std::vector<int64_t> lengths;
    do {
        // At most 255 tile-parts per tile.
        if (lengths.size() == 255)
            fail("Too many tile-parts for tile " + std::to_string(tile_.index));
        int64_t bytes;
        // A part that yields nothing while packets remain means no further order change reaches
        // them; without this check the loop would never end.
        if (!walk_part(static_cast<int>(lengths.size()), nullptr, bytes) &&
            tile_.packets_done < tile_.packets)
            fail("The progression order changes of tile " + std::to_string(tile_.index) +
                 " leave packets out");
        const int64_t header = tile_.codestream->tree->root()->count_marker_bytes(
                                   nullptr, tile_.index, static_cast<int>(lengths.size())) +
                               14;
        // A tile-part's length, header included, must fit in 32 bits.
        if (bytes + header > 0xFFFFFFFFll)
            fail("A tile's code-stream data exceed the 4 GB a tile-part can hold");
        lengths.push_back(bytes);
    } while (tile_.packets_done < tile_.packets);
    // Again from the start, writing.
    reset_packet_state();
    tile_.walker.reset();
    const int parts = static_cast<int>(lengths.size());
    for (int k = 0; k < parts; ++k) {
        // Each header carries the length measured in the first pass and the total part count.
        cs.write_tile_part_header(tile_.index, k, lengths[static_cast<size_t>(k)], parts);
        int64_t bytes;
        walk_part(k, &out, bytes);
    }
}

} // namespace

// Checks for exactly one image per component, each of its component's exact size, then encodes
// through a source that reads rows straight from the images.
void codestream_encoder::encode(codestream_ref cs, const std::vector<component_image>& images,
                                const std::vector<int64_t>& layer_bytes) {
    const int n = cs.component_count();
    if (static_cast<int>(images.size()) != n) fail("One image per component is needed");
    for (int c = 0; c < n; ++c) {
        const rect e = cs.component_extent(c);
        if (images[c].width != e.size.x || images[c].height != e.size.y ||
            static_cast<int64_t>(images[c].samples.size()) != e.size.x * e.size.y)
            fail("An image does not match its component's size");
    }
    struct image_source : sample_source {
        const std::vector<component_image>& images;
        explicit image_source(const std::vector<component_image>& i) : images(i) {}
        void row(int c, int64_t y, int64_t x0, int64_t n, int32_t* out) override {
            // Copies n samples of row y starting at column x0, with no conversion.
            const int32_t* src = images[c].samples.data() + y * images[c].width + x0;
            std::copy(src, src + n, out);
        }
    } source(images);
    encode(cs, source, layer_bytes);
}

void codestream_encoder::encode(codestream_ref cs, sample_source& source,
                                const std::vector<int64_t>& layer_bytes) {
    codestream_state& s = *cs.s_;
    // The caller transforms while the workers code: one worker fewer than
    // the processors, so that no more threads run than there are processors.
    block_pool pool(std::max(block_pool::default_workers() - 1, 0));
    cs.write_main_header();
    rate_control rate(cs, s, layer_bytes);
    coords first, count;
    cs.tile_index_range(first, count);
    for (int64_t ty = first.y; ty < first.y + count.y; ++ty)
        for (int64_t tx = first.x; tx < first.x + count.x; ++tx) {
            tile_ref t = cs.fetch_tile(static_cast<int>(ty), static_cast<int>(tx));
            // A fresh tile_encoder for each tile shares the single pool; code() leaves no block
            // pending when it returns.
            tile_encoder te(*t.t_, pool);
            te.code(cs, source);
            rate.write_out(*t.t_, te);
            t.release();
        }
    cs.write_eoc();
    rate.finish();
}

} // namespace j2k
