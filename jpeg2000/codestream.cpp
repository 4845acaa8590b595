// The code-stream object: parameter tree, canvas and tile partition, and the
// tiles with their components, resolutions and subbands (ITU-T T.800 Annex B).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "jpeg2000/clusters.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/codestream_state.h"
#include "jpeg2000/coding_params.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/progression.h"
#include "jpeg2000/wavelet_kernel.h"

namespace j2k {

namespace {

// A band or lower resolution of a region, for band bits (by, bx) (B.15).
rect halve(const rect& r, int by, int bx) {
    // Computes the band or lower-resolution region by rounding each edge up after halving: (p - b
    // + 1) >> 1 gives ceil((p - b) / 2). For example, rows 5 to 10 with by = 1 give rows 2 to 5
    // (size 3), and with by = 0 give rows 3 to 5 (size 2).
    rect out;
    out.pos = {(r.pos.y - by + 1) >> 1, (r.pos.x - bx + 1) >> 1};
    coords end = {(r.end().y - by + 1) >> 1, (r.end().x - bx + 1) >> 1};
    out.size = {end.y - out.pos.y, end.x - out.pos.x};
    return out;
}

// The cells of a partition (origin o, cell size 2^e) meeting a region.
void cells(const rect& r, coords origin, coords exponent, coords& first, coords& count) {
    // An empty region meets no cells, so first and count are both zero.
    if (r.empty()) {
        first = {0, 0};
        count = {0, 0};
        return;
    }
    // The cell size is widened to 64 bits before the divisions below.
    const int64_t ny = int64_t{1} << exponent.y, nx = int64_t{1} << exponent.x;
    // first is floor((pos - origin) / 2^e), and count is ceil((end - origin) / 2^e) - first. For
    // example, rows 5 to 20 with origin 0 and e = 3 give first 0 and count 3, which are the cells
    // [0,8), [8,16) and [16,24).
    first = {floor_div(r.pos.y - origin.y, ny), floor_div(r.pos.x - origin.x, nx)};
    count = {ceil_div(r.end().y - origin.y, ny) - first.y,
             ceil_div(r.end().x - origin.x, nx) - first.x};
}

// Maps a canvas region onto a component's grid by ceil-dividing both edges. For example, rows 3 to
// 10 with factor 2 give rows 2 to 5, size 3.
rect scaled(const rect& r, coords factor) {
    rect out;
    out.pos = {ceil_div(r.pos.y, factor.y), ceil_div(r.pos.x, factor.x)};
    coords end = {ceil_div(r.end().y, factor.y), ceil_div(r.end().x, factor.x)};
    out.size = {end.y - out.pos.y, end.x - out.pos.x};
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and geometry

// The canvas must not be empty and its origin must lie in the first tile.
void codestream_state::check_canvas(const image_geometry& g) {
    // Checked on each axis: the end must lie past the origin, the tile size must be positive, and
    // the tile origin must not lie past the canvas origin. The first tile must also reach past the
    // canvas origin; that sum is done in 64 bits, so large values cannot wrap.
    for (int a = 0; a < 2; ++a)
        if (g.end[a] <= g.origin[a] || g.tile_size[a] <= 0 || g.tile_origin[a] > g.origin[a] ||
            static_cast<int64_t>(g.tile_origin[a]) + g.tile_size[a] <= g.origin[a])
            fail("Illegal canvas coordinates");
}

codestream_ref codestream_ref::create_input(codestream_source* source, message_sink* messages) {
    // The state stays in this unique_ptr until every check has passed. A fail() throw on the way
    // frees it, and after release() the handle owns it until dispose().
    auto s = std::make_unique<codestream_state>();
    s->messages = messages;
    // Damage is an error until the caller asks for recovery or no checks.
    s->strict = true;
    s->in = std::make_unique<codestream_input_buffer>(source);
    s->markers = std::make_unique<marker_reader>(s->in.get(), messages);
    // SOC must be the first marker and SIZ the second. SIZ is dispatched to the root as a
    // main-header segment (tile -1).
    if (!s->markers->next(false, false) || s->markers->code() != marker::SOC)
        fail("Missing SOC marker");
    s->tree = make_codestream_tree();
    s->tree->messages = messages;
    if (!s->markers->next(false, false) || s->markers->code() != marker::SIZ ||
        !s->tree->root()->dispatch_marker_segment(marker::SIZ, s->markers->length(),
                                                  s->markers->bytes(), -1, 0))
        fail("Missing SIZ marker segment");
    // The geometry is built from SIZ, then the rest of the main header is read, and its
    // quantisation is checked before any tile is fetched.
    s->build_geometry();
    s->read_main_header();
    s->check_main_quantisation();
    return codestream_ref(s.release());
}

codestream_ref codestream_ref::create_output(const j2k_params& siz, codestream_sink* sink,
                                             message_sink* messages) {
    auto s = std::make_unique<codestream_state>();
    s->messages = messages;
    s->out = std::make_unique<codestream_output_buffer>(sink);
    s->tree = make_codestream_tree();
    s->tree->messages = messages;
    // The caller's SIZ values are copied into this tree's root untransformed: no component offset,
    // no discarded levels, and no transpose or flips.
    s->tree->root()->copy_all_from(siz, 0, 0, false, false, false);
    s->build_geometry();
    // Writers set per-component attributes on the main header objects.
    for (int c = 0; c < static_cast<int>(s->components.size()); ++c)
        s->tree->ensure(-1, c);
    return codestream_ref(s.release());
}

void codestream_state::build_geometry() {
    j2k_params* siz = tree->root();
    // A read SIZ holds every value: its canvas is checked before completion.
    if (in) check_canvas(read_image_geometry(*siz));
    siz->complete();
    const image_geometry g = read_image_geometry(*siz);
    check_canvas(g);
    canvas.pos = {g.origin[0], g.origin[1]};
    // The size is computed in 64 bits, so end - origin cannot overflow int.
    canvas.size = {static_cast<int64_t>(g.end[0]) - g.origin[0],
                   static_cast<int64_t>(g.end[1]) - g.origin[1]};
    tile_size = {g.tile_size[0], g.tile_size[1]};
    tile_origin = {g.tile_origin[0], g.tile_origin[1]};
    const int count = g.components;
    components.resize(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c)
        components[c] = read_component_info(*siz, c);
    // Tiles per axis are ceil((canvas end - tile origin) / tile size). For example, an end of 1000
    // with origin 0 and size 256 gives 4 tiles.
    tiles = {ceil_div(canvas.end().y - tile_origin.y, tile_size.y),
             ceil_div(canvas.end().x - tile_origin.x, tile_size.x)};
    if (tiles.y * tiles.x > 65535) fail("Maximum number of allowable tiles is 65535");
    // Each per-tile table is indexed by y * tiles.x + x and starts with no live tile, none
    // released and no tile-parts seen.
    tiles_live.resize(static_cast<size_t>(tile_count()));
    released.assign(static_cast<size_t>(tile_count()), 0);
    tile_parts_seen.assign(static_cast<size_t>(tile_count()), 0);
    // The decoding restrictions start at their widest: every component, no discarded levels,
    // 0xFFFF layers and the whole canvas.
    first_component = 0;
    visible_components = count;
    discard_levels = 0;
    max_layers = 0xFFFF;
    region = canvas;
}

void codestream_ref::dispose() {
    // Calling this on a handle already disposed, or never created, does nothing.
    if (!s_) return;
    // The live tiles are dropped before the rest of the state is deleted.
    s_->tiles_live.clear();
    // Buffers still taken from the pool at this point are reported as a warning, not an error.
    if (s_->pool.in_use() > 0) warn(s_->messages, "Data buffer destroyed");
    delete s_; // the output buffer flushes what it still holds
    s_ = nullptr;
}

j2k_params& codestream_ref::root_siz() const {
    return *s_->tree->root();
}

j2k_params& codestream_ref::access_params(const char* cluster, int tile, int component) const {
    // An unknown cluster name, or an object that still cannot be found after ensure() has made the
    // tile and component objects, fails with "Invalid argument".
    param_cluster* c = s_->tree->cluster(cluster);
    if (!c) fail("Invalid argument");
    s_->tree->ensure(tile, component);
    j2k_params* p = c->find(tile, component);
    if (!p) fail("Invalid argument");
    return *p;
}

int codestream_ref::component_count() const {
    return s_->visible_components;
}

int codestream_ref::sample_precision(int c) const {
    // The caller's component index is relative to first_component; at() throws on an index outside
    // the table.
    return s_->components.at(static_cast<size_t>(c + s_->first_component)).precision;
}

bool codestream_ref::sample_signed(int c) const {
    return s_->components.at(static_cast<size_t>(c + s_->first_component)).is_signed;
}

coords codestream_ref::component_subsampling(int c) const {
    coords s = s_->components.at(static_cast<size_t>(c + s_->first_component)).subsampling;
    // Each discarded level doubles the sub-sampling. For example, a factor of 2 with 1 level
    // discarded answers 4.
    return {s.y << s_->discard_levels, s.x << s_->discard_levels};
}

bool codestream_ref::uses_colour_transform() const {
    return read_tile_coding_style(*s_->tree, -1).ycc;
}

rect codestream_ref::component_extent(int c) const {
    // A negative index answers the region on the canvas itself, unscaled.
    if (c < 0) return s_->region;
    return scaled(s_->region, component_subsampling(c));
}

rect codestream_ref::canvas() const {
    return s_->canvas;
}
coords codestream_ref::tile_size() const {
    return s_->tile_size;
}
coords codestream_ref::tile_origin() const {
    return s_->tile_origin;
}

void codestream_ref::tile_index_range(coords& first, coords& count) const {
    const rect& r = s_->region;
    if (r.empty()) {
        first = count = {0, 0};
        return;
    }
    // The same floor and ceil division as the cells helper, but with any tile size. For example,
    // rows 300 to 700, tile origin 0 and size 256 give first 1 and count ceil(700 / 256) - 1 = 2.
    first = {floor_div(r.pos.y - s_->tile_origin.y, s_->tile_size.y),
             floor_div(r.pos.x - s_->tile_origin.x, s_->tile_size.x)};
    count = {ceil_div(r.end().y - s_->tile_origin.y, s_->tile_size.y) - first.y,
             ceil_div(r.end().x - s_->tile_origin.x, s_->tile_size.x) - first.x};
}

void codestream_ref::limit_components(int n) {
    const int all = static_cast<int>(s_->components.size());
    s_->first_component = 0;
    // n of zero or less means every component, and a larger n is cut to the component count. The
    // other restrictions are reset to their widest as well.
    s_->visible_components = n <= 0 ? all : std::min(n, all);
    s_->discard_levels = 0;
    s_->max_layers = 0xFFFF;
    s_->region = s_->canvas;
}

void codestream_ref::set_comments(std::vector<std::string> comments) {
    s_->comments = std::move(comments);
}

const std::vector<std::string>& codestream_ref::comments() const {
    return s_->comments;
}

void codestream_ref::set_recovery_mode() {
    // Recovery turns resilience on, stops expecting SOP markers, and turns strict mode off.
    s_->resilient = true;
    s_->expect_sop = false;
    s_->strict = false;
}

message_sink* codestream_ref::messages() const {
    return s_->messages;
}

int64_t codestream_ref::tile_record_bytes(int y, int x) const {
    // Rejects indices outside the tile grid, then uses the row-major index y * tiles.x + x.
    if (y < 0 || x < 0 || y >= s_->tiles.y || x >= s_->tiles.x) fail("Invalid argument");
    return static_cast<int64_t>(s_->tile_record_bytes(static_cast<int>(y * s_->tiles.x + x)));
}

void codestream_ref::set_memory_limit(int64_t bytes) {
    s_->structure_limit = bytes;
}

bool codestream_ref::colour_transform_refused() const {
    // Without the transform there is nothing to refuse, and a single component is the ignored case
    // rather than a refusal.
    if (!read_tile_coding_style(*s_->tree, -1).ycc || s_->components.size() == 1) return false;
    if (s_->components.size() < 3) return true;
    // Components 1 and 2 must match component 0 in sub-sampling and in reversibility, both read
    // from the main header (tile -1).
    const bool reversible = read_component_params(*s_->tree, -1, 0).reversible;
    for (size_t c = 1; c < 3; ++c)
        if (s_->components[c].subsampling != s_->components[0].subsampling ||
            read_component_params(*s_->tree, -1, static_cast<int>(c)).reversible != reversible)
            return true;
    return false;
}

bool codestream_ref::colour_transform_ignored() const {
    return s_->components.size() == 1 && read_tile_coding_style(*s_->tree, -1).ycc;
}

void codestream_ref::clear_check_modes() {
    // Unlike set_recovery_mode, this leaves expect_sop unchanged.
    s_->resilient = false;
    s_->strict = false;
}

// ---------------------------------------------------------------------------
// Tiles

rect codestream_state::tile_region(int index) const {
    // Splits the row-major index into a row and a column. For example, index 5 with 4 tiles across
    // is row 1, column 1. The nominal cell is then cut to the canvas, so edge tiles may be smaller
    // than tile_size.
    const int64_t ty = index / tiles.x, tx = index % tiles.x;
    rect cell{{tile_origin.y + ty * tile_size.y, tile_origin.x + tx * tile_size.x}, tile_size};
    return rect_intersect(cell, canvas);
}

bool codestream_state::tile_has_samples(int index) const {
    const rect r = tile_region(index);
    return std::any_of(components.begin(), components.end(), [&](const component_info& c) {
        // A component has samples only if ceil(end / s) > ceil(pos / s) on both axes. For example,
        // rows 3 to 4 with s = 2 give 2 and 2, so there are no samples.
        return ceil_div(r.end().y, c.subsampling.y) > ceil_div(r.pos.y, c.subsampling.y) &&
               ceil_div(r.end().x, c.subsampling.x) > ceil_div(r.pos.x, c.subsampling.x);
    });
}

tile_state& codestream_state::make_tile(int index) {
    auto t = std::make_unique<tile_state>();
    t->codestream = this;
    t->index = index;
    t->region = tile_region(index);
    // tiles_live owns the new tile; callers get a reference to it.
    tiles_live[index] = std::move(t);
    return *tiles_live[index];
}

void codestream_state::destroy_tile(int index) {
    tiles_live[index].reset();
    // The released flag makes any later fetch of this index fail. Erasing the tile from the tree
    // drops its tile-specific parameter objects.
    released[index] = 1;
    tree->erase_tile(index);
}

tile_ref codestream_ref::fetch_tile(int y, int x, bool records) {
    if (y < 0 || x < 0 || y >= s_->tiles.y || x >= s_->tiles.x) fail("Invalid argument");
    const int index = static_cast<int>(y * s_->tiles.x + x);
    // Refused in this order: a tile already released, a tile still open, then a tile closed but
    // kept.
    if (s_->released[index])
        fail("Attempting to access a tile which has already been discarded or closed!");
    tile_state* t = s_->tiles_live[index].get();
    if (t && t->open) fail("You must close a tile before you can re-open it.");
    if (t && t->closed)
        fail("Attempting to access a tile which has already been discarded or closed!");
    if (!t) t = &s_->make_tile(index);
    if (s_->in) {
        // Read tile-parts until this tile's first one (its main parameters).
        while (t->tile_parts_read == 0 && !t->tile_parts_lost && !s_->at_end &&
               s_->read_tile_part_header()) {}
    }
    // The records are built only on the first fetch; a tile closed after that cannot be fetched
    // again.
    if (!t->built) s_->build_tile(*t, records);
    t->open = true;
    return tile_ref(t);
}

void tile_ref::release() {
    tile_state* t = t_;
    // A written tile stays in tiles_live, marked closed, so a second fetch of it fails on closed
    // rather than on released.
    t->open = false;
    t->closed = true;
    codestream_state* s = t->codestream;
    // A read tile goes at once; its remaining tile-parts are skipped.
    if (s->in) s->destroy_tile(t->index);
    t_ = nullptr;
}

namespace {

// The tile's coding style: layers (within the decoding restriction), order,
// colour transform, SOP and EPH markers, code-block alignment.
void apply_coding_style(const tile_coding_style& style, int max_layers, tile_state& t) {
    // The layer count is capped by the decoding restriction. For example, 10 coded layers with
    // max_layers 3 give 3.
    t.layers = std::min(style.layers, max_layers);
    t.order = style.order;
    t.ycc = style.ycc;
    t.sop = style.sop;
    t.eph = style.eph;
    // Each alignment flag becomes a 0 or 1 offset and is later used as the code-block partition
    // origin.
    t.align = {style.align[0] ? 1 : 0, style.align[1] ? 1 : 0};
}

// A component whose parameters, sampling and precision are those of an
// earlier one: its records are copies of the model's.
void clone_component(const tile_component_state& model, int c, resolution_state* resolutions,
                     tile_component_state& tcs) {
    // The copy still points at the model's resolutions, so they are re-placed in this component's
    // own slice of the table and copied there. Their back-pointers are then redirected to this
    // component and its resolutions.
    tcs = model;
    tcs.index = c;
    tcs.resolutions.place(resolutions, model.resolutions.size());
    std::copy(model.resolutions.begin(), model.resolutions.end(), tcs.resolutions.begin());
    for (resolution_state& res : tcs.resolutions) {
        res.component = &tcs;
        for (subband_state& sb : res.bands)
            sb.resolution = &res;
    }
}

// The bands of resolution r of a tile-component: quantisation, weights,
// energy gains and the code-block partition.
void build_bands(const component_coding_params& q, const wavelet_kernel_desc& kernel,
                 const tile_state& t, const tile_component_state& tcs, int r,
                 resolution_state& res) {
    const int c = tcs.index, levels = tcs.levels;
    // Resolution 0 holds only the LL band (b = 0); each higher resolution holds HL (1), LH (2) and
    // HH (3).
    const int first_band = r == 0 ? 0 : 1, last_band = r == 0 ? 0 : 3;
    for (int b = first_band; b <= last_band; ++b) {
        subband_state sb;
        sb.resolution = &res;
        sb.orientation = b;
        // by is 1 for LH and HH, which are high-pass vertically; bx is 1 for HL and HH, which are
        // high-pass horizontally.
        const int by = b >= 2 ? 1 : 0, bx = (b & 1) ? 1 : 0;
        sb.region = r == 0 ? res.region : halve(res.region, by, bx);
        // Band record: LL, then per level from the coarsest HL, LH, HH.
        const int record = r == 0 ? 0 : 3 * (r - 1) + b;
        if (tcs.reversible) {
            sb.exponent = q.ranges[record];
        } else {
            // Derived quantisation starts every band from record 0's step.
            step_code code = encode_step(q.steps[q.derived ? 0 : record]);
            if (q.derived) {
                // The exponent is shifted by depth - levels and kept at 0 or more. For example,
                // with levels 5, resolution 5 has depth 1, so its bands take record 0's exponent
                // minus 4.
                code.exponent += (r == 0 ? 0 : res.depth - levels);
                code.exponent = std::max(code.exponent, 0);
            }
            sb.exponent = code.exponent;
            sb.step = decode_step(code);
        }
        // For example, guard 2 and exponent 9 give 10 magnitude bit-planes, and an ROI shift of 5
        // raises that to 15. More than 31 with the shift, or fewer than 0 without it, is an
        // invalid QCD segment.
        sb.magnitude_bits = q.guard + sb.exponent - 1;
        sb.roi_magnitude_bits = sb.magnitude_bits + q.rshift;
        if (sb.roi_magnitude_bits > 31 || sb.magnitude_bits < 0)
            invalid_segment(marker::QCD, std::to_string(sb.roi_magnitude_bits) +
                                             " magnitude bit-planes, above 31");
        // The ROI weight is stored squared, and only when a weight is present and not negative.
        if (q.has_weight && q.rweight >= 0) sb.roi_weight = q.rweight * q.rweight;
        float lw = 1, bw = 1;
        if (b != 0) {
            // LL keeps weight 1. Level weights are indexed by levels - r, and band weights by 3 *
            // (depth - 1) + (3 - b), so at depth 1 HH is entry 0, LH entry 1 and HL entry 2.
            lw = q.level_weights[levels - r];
            bw = q.band_weights[3 * (res.depth - 1) + (3 - b)];
        }
        sb.weight = lw * bw;
        const int d = res.depth;
        const double gl = kernel.synthesis_energy_gain(2, d),
                     gh = kernel.synthesis_energy_gain(3, d);
        // The 2-D gain is the product of a per-axis gain at this depth: gl on a low-pass axis and
        // gh on a high-pass axis, as by and bx choose.
        sb.energy_gain = (by ? gh : gl) * (bx ? gh : gl);
        if (t.ycc && c < 3) {
            static const double rev[3] = {3, 0.6875, 0.6875}, irr[3] = {3, 3.2584138, 2.4755945};
            // Under the colour transform, each of the first three components' gains is multiplied
            // by a per-component factor, taken from one table on the reversible path and another
            // on the irreversible path.
            sb.energy_gain *= tcs.reversible ? rev[c] : irr[c];
        }
        // Code-blocks: Cblk limited to the precinct (half of it in the bands
        // of resolutions above 0).
        const int shrink = r == 0 ? 0 : 1;
        // The block exponent is capped by the precinct exponent less shrink. For example,
        // 64-sample blocks (2^6) in 32-sample precincts (2^5) at r > 0 become min(6, 4) = 4, which
        // is 16 samples.
        const coords blk_exp = {
            std::min<int64_t>(log2_exact(tcs.block.y), res.precinct_exponent.y - shrink),
            std::min<int64_t>(log2_exact(tcs.block.x), res.precinct_exponent.x - shrink)};
        sb.block_size = {int64_t{1} << blk_exp.y, int64_t{1} << blk_exp.x};
        sb.block_origin = t.align;
        cells(sb.region, sb.block_origin, blk_exp, sb.first_block, sb.block_count);
        res.bands.push_back(sb);
    }
}

} // namespace

// Thousands of components of up to 33 resolutions each: their records are
// counted before they are made. Answers where each component's resolutions
// start in the tile's table (and, last, the table's size).
std::vector<size_t> codestream_state::count_tile_records(const tile_state& t,
                                                         bool records_kept) const {
    const int n = static_cast<int>(components.size());
    // Holds prefix sums of levels + 1 per component. For example, levels 5 and 3 give {0, 6, 10},
    // and the last entry is the table size.
    std::vector<size_t> first_resolution(static_cast<size_t>(n) + 1, 0);
    for (int c = 0; c < n; ++c) {
        // Levels are clamped to 0..max_levels so the count stays bounded. A component whose coded
        // value is out of range fails later in build_component.
        const int levels = std::clamp(read_levels(*tree, t.index, c), 0, max_levels);
        first_resolution[static_cast<size_t>(c) + 1] =
            first_resolution[static_cast<size_t>(c)] + static_cast<size_t>(levels) + 1;
    }
    const double records = tile_record_bytes(t.index);
    // The memory limit applies only when records will be kept; refuse() stops the fetch before any
    // table is allocated.
    if (records_kept && records > static_cast<double>(structure_limit)) {
        error_report e;
        e << "Tile " << t.index << " needs " << static_cast<int64_t>(records / 1048576)
          << " MB for the records of its components, more than the image may take";
        e.refuse();
    }
    return first_resolution;
}

double codestream_state::tile_record_bytes(int index) const {
    // Summed in double, so thousands of components cannot overflow the estimate.
    double records = 0;
    for (int c = 0; c < static_cast<int>(components.size()); ++c) {
        const int levels = std::clamp(read_levels(*tree, index, c), 0, max_levels);
        records += sizeof(tile_component_state) + (levels + 1.0) * sizeof(resolution_state);
    }
    return records;
}

// A fault of the main header is the stream's, whatever its tiles hold: found
// here, before any tile's records are counted or built, by a header-only
// load as by a decoding. The components without segments of their own share
// one answer.
void codestream_state::check_main_quantisation() const {
    const param_cluster& cod = *tree->cluster("COD");
    const param_cluster& qcd = *tree->cluster("QCD");
    const int n = static_cast<int>(components.size());
    bool shared_checked = false;
    for (int c = 0; c < n; ++c) {
        // A component with its own main-header COD or QCD object is checked on its own; the others
        // are read through inheritance and all share the first answer.
        const bool own = cod.find(-1, c) || qcd.find(-1, c);
        if (!own && shared_checked) continue;
        shared_checked = shared_checked || !own;
        int levels = 0, last = 0;
        bool reversible = false, derived = false;
        cod.read_int(-1, c, "Clevels", 0, 0, levels);
        cod.read_bool(-1, c, "Creversible", 0, 0, reversible);
        qcd.read_bool(-1, c, "Qderived", 0, 0, derived);
        // Levels out of range are left to the later fetch, where the resolution count no longer
        // matches.
        if (levels < 0 || levels > max_levels) continue;
        float step;
        // Only the last record is probed, or record 0 when quantisation is derived; a read that
        // finds it lets the component pass. For example, 5 levels probe record 15 of 16 bands.
        const int record = derived ? 0 : 3 * levels;
        if (reversible ? qcd.read_int(-1, c, "Qabs_ranges", record, 0, last)
                       : qcd.read_float(-1, c, "Qabs_steps", record, 0, step))
            continue;
        invalid_segment(marker::QCD, "no quantisation record for every one of the " +
                                         std::to_string(3 * levels + 1) + " bands of component " +
                                         std::to_string(c));
    }
}

// Component c of the tile from its parameters: coding style, quantisation,
// region of interest, then its resolutions and their bands.
void codestream_state::build_component(tile_state& t, int c, resolution_state* resolutions,
                                       size_t resolution_count) {
    const component_coding_params q = read_component_params(*tree, t.index, c);
    tile_component_state& tcs = t.components[c];
    tcs.tile = &t;
    tcs.index = c;
    tcs.subsampling = components[c].subsampling;
    tcs.precision = components[c].precision;
    tcs.is_signed = components[c].is_signed;
    // The component's tile region is on its own grid: the tile's canvas region ceil-divided by the
    // sub-sampling.
    tcs.region = scaled(t.region, tcs.subsampling);
    tcs.levels = q.levels;
    tcs.reversible = q.reversible;
    tcs.kernels = q.kernels;
    tcs.modes = q.modes;
    tcs.block = {q.block[0], q.block[1]};
    // Discarding more levels than the component has would leave no resolution to decode.
    if (tcs.levels - discard_levels < 0)
        fail(
            "Attempting to discard more DWT levels than are available in one or more tile "
            "components!");
    const int levels = tcs.levels;
    // Levels beyond 32 are refused with the coding style; a caller may still
    // set them after completion.
    if (static_cast<size_t>(levels) + 1 != resolution_count)
        fail("Invalid number of decomposition levels");
    // Quantisation: every band the coding style has needs its record.
    const int bands = 3 * levels + 1;
    if (!q.every_band_quantised)
        invalid_segment(marker::QCD, "no quantisation record for every one of the " +
                                         std::to_string(bands) + " bands of tile " +
                                         std::to_string(t.index) + " component " +
                                         std::to_string(c));
    const wavelet_kernel_desc& kernel =
        wavelet_kernel_desc::standard(tcs.kernels, tcs.reversible && tcs.kernels == W5X3);
    tcs.resolutions.place(resolutions, resolution_count);
    for (int r = 0; r <= levels; ++r) {
        resolution_state& res = tcs.resolutions[r];
        res.component = &tcs;
        res.level = r;
        // For example, with levels 3 the depths are 3, 3, 2 and 1 for resolutions 0 to 3:
        // resolution 0 shares the coarsest depth with resolution 1.
        res.depth = r == 0 ? levels : levels - r + 1;
        // ROI scaling applies only with a positive shift, and only to resolutions no deeper than
        // Rlevels.
        res.roi = q.rshift > 0 && res.depth <= q.rlevels;
        // The resolution region is the component region halved levels - r times with low-pass
        // rounding.
        rect reg = tcs.region;
        for (int k = 0; k < levels - r; ++k)
            reg = halve(reg, 0, 0);
        res.region = reg;
        // Precinct sizes are stored from the top resolution down, so entry 0 belongs to resolution
        // levels.
        const std::array<int, 2>& pp = q.precincts[levels - r];
        if (!is_power_of_two(pp[0]) || !is_power_of_two(pp[1]))
            fail(
                "Coding partitions (namely, code-block and precinct partitions) must have "
                "exact power-of-2 dimensions!");
        if (r > 0 && (pp[0] < 2 || pp[1] < 2))
            fail(
                "Precinct partition dimensions must be >= 2 in all but the lowest "
                "resolution level!");
        res.precinct_exponent = {log2_exact(pp[0]), log2_exact(pp[1])};
        // The precinct partition is anchored at 0 on the resolution's own grid.
        cells(reg, {0, 0}, res.precinct_exponent, res.first_precinct, res.precinct_count);
        build_bands(q, kernel, t, tcs, r, res);
    }
}

void codestream_state::build_tile(tile_state& t, bool records) {
    const int n = static_cast<int>(components.size());
    const param_cluster* cod = tree->cluster("COD");
    const param_cluster* qcd = tree->cluster("QCD");
    const param_cluster* rgn = tree->cluster("RGN");
    // The tile's parameter objects are ensured before anything is read through them.
    tree->ensure(t.index, -1);
    apply_coding_style(read_tile_coding_style(*tree, t.index), max_layers, t);
    // Records are counted, and the memory limit enforced, before any table is allocated.
    const std::vector<size_t> first_resolution = count_tile_records(t, records);
    t.components.resize(static_cast<size_t>(n));
    // Without records, each component is built in a scratch table and
    // keeps no resolutions.
    std::vector<resolution_state> scratch;
    if (records)
        t.resolution_table.assign(first_resolution.back(), resolution_state{});
    else
        scratch.resize(static_cast<size_t>(max_levels) + 1);
    // The last component built from the tile's and the main header's
    // parameters alone: thousands of components alike are copies of it.
    int like = -1;
    // Without records the precincts are counted as they are built: the
    // tile's packets are known without a walk.
    std::vector<int64_t> precincts(static_cast<size_t>(n), 0);
    t.packets = 0;
    for (int c = 0; c < n; ++c) {
        resolution_state* resolutions =
            records ? t.resolution_table.data() + first_resolution[c] : nullptr;
        // Read through inheritance: no object is made per tile-component.
        const bool own_params = cod->find(t.index, c) || cod->find(-1, c) ||
                                qcd->find(t.index, c) || qcd->find(-1, c) ||
                                rgn->find(t.index, c) || rgn->find(-1, c);
        // The colour transform weighs the first three components' bands.
        if (!own_params && like >= 0 && !(t.ycc && c < 3) &&
            components[c].subsampling == components[like].subsampling &&
            components[c].precision == components[like].precision &&
            components[c].is_signed == components[like].is_signed) {
            // A clone takes the model's precinct count along with its records and adds the same
            // number of packets.
            clone_component(t.components[like], c, resolutions, t.components[c]);
            precincts[static_cast<size_t>(c)] = precincts[static_cast<size_t>(like)];
            t.packets += precincts[static_cast<size_t>(c)] * t.layers;
            continue;
        }
        // Only a component built from inherited values alone can serve as a model.
        if (!own_params && !(t.ycc && c < 3)) like = c;
        // The scratch table is cleared so that one component's resolutions and bands never carry
        // into the next.
        if (!records) std::fill(scratch.begin(), scratch.end(), resolution_state{});
        build_component(t, c, records ? resolutions : scratch.data(),
                        first_resolution[c + 1] - first_resolution[c]);
        if (records) continue;
        // Without records the precincts are summed from the scratch resolutions, and packets are
        // precincts times layers. For example, 6 precincts and 3 layers give 18 packets.
        for (size_t r = 0; r < first_resolution[c + 1] - first_resolution[c]; ++r)
            precincts[static_cast<size_t>(c)] +=
                scratch[r].precinct_count.y * scratch[r].precinct_count.x;
        t.packets += precincts[static_cast<size_t>(c)] * t.layers;
        // The resolutions are detached because the scratch table is reused for the next component.
        t.components[c].resolutions.place(nullptr, 0);
    }
    // Under a tile's own coding style the transform is dropped for the tile, and ycc_refused is
    // set, when fewer than three components exist or components 1 and 2 differ from component 0.
    if (t.ycc && (n < 3 || t.components[1].subsampling != t.components[0].subsampling ||
                  t.components[2].subsampling != t.components[0].subsampling ||
                  t.components[1].reversible != t.components[0].reversible ||
                  t.components[2].reversible != t.components[0].reversible)) {
        t.ycc = false;
        t.ycc_refused = true;
    }
    t.built = true;
}

// ---------------------------------------------------------------------------
// Handle accessors

int tile_ref::index() const {
    return t_->index;
}
rect tile_ref::extent() const {
    return t_->region;
}
int tile_ref::component_count() const {
    return t_->codestream->visible_components;
}
bool tile_ref::uses_colour_transform() const {
    // The transform is reported only if components 0 to 2 are all visible.
    return t_->ycc && t_->codestream->first_component == 0 &&
           t_->codestream->visible_components >= 3;
}
tile_component_ref tile_ref::component_at(int i) const {
    // The index is offset by first_component, and at() throws when it lies out of range.
    return tile_component_ref(&t_->components.at(i + t_->codestream->first_component));
}
int tile_ref::layers() const {
    return t_->layers;
}
int tile_ref::order() const {
    return t_->order;
}
bool tile_ref::uses_sop() const {
    return t_->sop;
}
bool tile_ref::uses_eph() const {
    return t_->eph;
}
int tile_ref::tile_parts_read() const {
    return t_->tile_parts_read;
}
progression_walker& tile_ref::walker() const {
    // The walker is made lazily on first use and kept with the tile.
    if (!t_->walker) t_->walker = std::make_unique<progression_walker>(*t_);
    return *t_->walker;
}
int64_t tile_ref::packet_count() const {
    // A tile fetched without records counted its packets as it was built.
    if (t_->resolution_table.empty()) return t_->packets;
    walker();
    return t_->packets;
}

int tile_component_ref::component_index() const {
    return c_->index;
}
int tile_component_ref::sample_precision(bool with_headroom) const {
    if (!with_headroom) return c_->precision;
    // Headroom bits: 7 on the irreversible path, 5 for a reversible component 0 to 2 under the
    // transform, otherwise 4. For example, reversible 8-bit component 0 under the transform
    // answers 13.
    const int extra = !c_->reversible ? 7 : (c_->tile->ycc && c_->index < 3 ? 5 : 4);
    return c_->precision + extra;
}
bool tile_component_ref::is_reversible() const {
    return c_->reversible;
}
resolution_ref tile_component_ref::top_resolution() const {
    // The top kept resolution is levels - discard_levels. For example, 5 levels with 2 discarded
    // give resolution 3.
    const int kept = c_->levels - c_->tile->codestream->discard_levels;
    return resolution_ref(&c_->resolutions[static_cast<size_t>(kept)]);
}
coords tile_component_ref::subsampling() const {
    const int d = c_->tile->codestream->discard_levels;
    // Like the code-stream's answer, the tile component's sub-sampling doubles for each discarded
    // level.
    return {c_->subsampling.y << d, c_->subsampling.x << d};
}
rect tile_component_ref::extent() const {
    return c_->region;
}
int tile_component_ref::levels() const {
    return c_->levels;
}
coords tile_component_ref::block_size() const {
    return c_->block;
}
int tile_component_ref::modes() const {
    return c_->modes;
}

int resolution_ref::level_index() const {
    return r_->level;
}
resolution_ref resolution_ref::next_lower() const {
    // A component's resolutions lie contiguously by level, so the lower one is the preceding
    // entry; level 0 has none.
    return resolution_ref(r_->level == 0 ? nullptr : r_ - 1);
}
subband_ref resolution_ref::band_at(int band) const {
    // Level 0 stores LL at bands[0]; higher levels store HL, LH and HH at 0 to 2, hence band - 1.
    // Any other band gives an empty handle.
    if (r_->level == 0) return subband_ref(band == 0 ? &r_->bands[0] : nullptr);
    return subband_ref(band >= 1 && band <= 3 ? &r_->bands[band - 1] : nullptr);
}
rect resolution_ref::extent() const {
    return r_->region;
}
int resolution_ref::decomposition_depth() const {
    return r_->depth;
}
int resolution_ref::kernel_id() const {
    return r_->component->kernels;
}
bool resolution_ref::is_reversible() const {
    return r_->component->reversible;
}
bool resolution_ref::roi_levels_reached() const {
    return r_->roi;
}
coords resolution_ref::precinct_exponents() const {
    return r_->precinct_exponent;
}
void resolution_ref::precinct_indices(coords& first, coords& count) const {
    first = r_->first_precinct;
    count = r_->precinct_count;
}

int subband_ref::orientation() const {
    return s_->orientation;
}
rect subband_ref::extent() const {
    return s_->region;
}
void subband_ref::valid_blocks(coords& first, coords& count) const {
    first = s_->first_block;
    count = s_->block_count;
}
void subband_ref::block_partition(coords& nominal, coords& first_size) const {
    nominal = s_->block_size;
    // The first code-block runs from the band's origin to the next boundary.
    const int64_t y0 = s_->block_origin.y + s_->first_block.y * s_->block_size.y;
    const int64_t x0 = s_->block_origin.x + s_->first_block.x * s_->block_size.x;
    first_size = {std::min(y0 + s_->block_size.y, s_->region.end().y) - s_->region.pos.y,
                  std::min(x0 + s_->block_size.x, s_->region.end().x) - s_->region.pos.x};
}
float subband_ref::step_size() const {
    return s_->step;
}
bool subband_ref::is_reversible() const {
    return s_->resolution->component->reversible;
}
int subband_ref::magnitude_bits() const {
    return s_->magnitude_bits;
}
int subband_ref::roi_magnitude_bits() const {
    return s_->roi_magnitude_bits;
}
float subband_ref::roi_weight() const {
    return s_->roi_weight;
}
double subband_ref::energy_gain() const {
    return s_->energy_gain;
}
float subband_ref::weight() const {
    return s_->weight;
}

} // namespace j2k

namespace j2k {

void tile_ref::read_remaining_tile_parts() {
    codestream_state* s = t_->codestream;
    // A written code-stream has no tile-parts to read.
    if (!s->in) return;
    // Headers are read while the tile's tile-part count is unknown (tnsot 0), while fewer than
    // announced have been read, or while the current tile-part is this tile's. The loop stops when
    // no further header is read.
    while ((t_->tnsot == 0 || t_->tile_parts_read < t_->tnsot || s->current_tile == t_->index) &&
           s->read_tile_part_header()) {}
}

} // namespace j2k

namespace j2k {

codestream_input_buffer* tile_ref::packed_headers() const {
    return t_->packed_headers.get();
}

} // namespace j2k
