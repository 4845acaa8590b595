// Progression orders (ITU-T T.800 B.12): layer-driven LRCP and RLCP walk
// counters; position-driven RPCL, PCRL and CPRL walk a grid of canvas
// positions, each (component, resolution) offering the precinct under its own
// cursor, so a precinct comes out when the grid reaches its corner.
#include "jpeg2000/progression.h"

#include <algorithm>

#include "jpeg2000/clusters.h"
#include "jpeg2000/coding_params.h"
#include "jpeg2000/codestream_state.h"
#include "jpeg2000/messages.h"

namespace j2k {

namespace {
constexpr uint16_t released_precinct = 0xFFFF;
}

progression_walker::progression_walker(tile_state& tile) : tile_(tile) {
    tile_end_ = tile.region.end();
    int64_t total = 0;
    for (tile_component_state& tc : tile.components) {
        max_levels_ = std::max(max_levels_, tc.levels);
        powers_of_two_ = powers_of_two_ && is_power_of_two(tc.subsampling.y) &&
                         is_power_of_two(tc.subsampling.x);
        for (resolution_state& r : tc.resolutions) {
            const int64_t n = r.precinct_count.y * r.precinct_count.x;
            total += n;
            if (total > max_precincts) {
                error_report e;
                e << "Tile " << tile.index << " has more precincts than the engine keeps ("
                  << max_precincts << ")";
                e.refuse();
            }
        }
    }
    // One table for the tile: thousands of components make one allocation.
    layers_count_ = static_cast<size_t>(total);
    layers_.reset(new uint16_t[layers_count_]());
    int64_t at = 0;
    for (tile_component_state& tc : tile.components)
        for (resolution_state& r : tc.resolutions) {
            r.next_layer = layers_.get() + at;
            at += r.precinct_count.y * r.precinct_count.x;
            r.cursor = {0, 0};
        }
    tile.packets = total * tile.layers;
    tile.packets_done = 0;
}

// The canvas position of a precinct's corner.
coords progression_walker::precinct_position(int c, int r, coords cell) const {
    const tile_component_state& tc = tile_.components[c];
    const resolution_state& rs = tc.resolutions[r];
    const int shift = tc.levels - r;
    const int64_t y =
        ((cell.y + rs.first_precinct.y) << (rs.precinct_exponent.y + shift)) * tc.subsampling.y +
        tile_.align.y;
    const int64_t x =
        ((cell.x + rs.first_precinct.x) << (rs.precinct_exponent.x + shift)) * tc.subsampling.x +
        tile_.align.x;
    return {y, x};
}

bool progression_walker::setup() {
    const bool writing = tile_.codestream->out != nullptr;
    param_cluster* poc = tile_.codestream->tree->cluster("POC");
    if (!started_) {
        started_ = true;
        poc_instance_ = 0;
        poc_record_ = 0;
        const j2k_params* p = poc->find(tile_.index, -1);
        if (!p) p = poc->head();
        have_changes_ = has_progression_changes(*p);
        // The main header's changes first, then the tile's own (instance -1
        // stands for the main header's object).
        if (tile_.main_progression_first && p != poc->head() && own_progression_changes(*p) > 0 &&
            has_progression_changes(*poc->head()))
            poc_instance_ = -1;
    } else if (!have_changes_) {
        return false; // the tile's single progression is done
    }
    // Only packets with SOP markers are numbered.
    if (in_change_ && tile_.sop) walk_base_ += walk_size();
    if (have_changes_) {
        progression_change change;
        auto read_record = [&](int instance, int record) {
            const j2k_params* p = instance < 0 ? poc->head() : poc->find(tile_.index, -1, instance);
            if (!p && instance == 0) p = poc->head();
            return p && read_progression_change(*p, record, instance <= 0, change);
        };
        if (!read_record(poc_instance_, poc_record_)) {
            const j2k_params* q = poc->find(tile_.index, -1, poc_instance_ + 1);
            if (!q || own_progression_changes(*q) == 0) {
                if (!writing) return false;
                error_report e;
                e << "Progression order attributes for tile " << tile_.index << " are insuffient";
                e.raise();
            }
            if (poc_instance_ + 1 >= tile_.tile_parts_read) return false;
            ++poc_instance_;
            poc_record_ = 0;
            if (!read_record(poc_instance_, 0)) return false;
        }
        ++poc_record_;
        in_change_ = true;
        first_res_ = change.first_resolution;
        first_comp_ = change.first_component;
        layer_end_ = change.layer_end;
        res_end_ = change.resolution_end;
        comp_end_ = change.component_end;
        order_ = change.order;
    } else {
        order_ = tile_.order;
        first_res_ = 0;
        first_comp_ = 0;
        layer_end_ = tile_.layers;
        comp_end_ = static_cast<int>(tile_.components.size());
        res_end_ = max_levels_ + 1;
    }
    layer_end_ = std::min(layer_end_, tile_.layers);
    comp_end_ = std::min(comp_end_, static_cast<int>(tile_.components.size()));
    res_end_ = std::min(res_end_, max_levels_ + 1);
    layer_ = 0;
    res_ = first_res_;
    comp_ = first_comp_;
    precinct_ = 0;
    if (order_ == RPCL || order_ == PCRL || order_ == CPRL) {
        // The grid of each component: the smallest canvas extent of its
        // precincts, anchored at the code-block alignment.
        if ((order_ == RPCL || order_ == PCRL) && !powers_of_two_)
            fail("Invalid sub-sampling factors");
        bool first = true;
        for (int c = 0; c < static_cast<int>(tile_.components.size()); ++c) {
            if (order_ == CPRL && c != first_comp_) continue;
            tile_component_state& tc = tile_.components[c];
            coords step = {int64_t{1} << 62, int64_t{1} << 62};
            for (resolution_state& rs : tc.resolutions) {
                const int shift = tc.levels - rs.level;
                step.y = std::min(step.y, tc.subsampling.y << (rs.precinct_exponent.y + shift));
                step.x = std::min(step.x, tc.subsampling.x << (rs.precinct_exponent.x + shift));
            }
            if (first || step.y < grid_step_.y || step.x < grid_step_.x) {
                if (first || step.y < grid_step_.y) {
                    grid_step_.y = step.y;
                    grid_start_.y = tile_.align.y +
                                    floor_div(tile_.region.pos.y - tile_.align.y, step.y) * step.y;
                }
                if (first || step.x < grid_step_.x) {
                    grid_step_.x = step.x;
                    grid_start_.x = tile_.align.x +
                                    floor_div(tile_.region.pos.x - tile_.align.x, step.x) * step.x;
                }
                first = false;
            }
            for (resolution_state& rs : tc.resolutions)
                rs.cursor = {0, 0};
        }
        if (order_ != CPRL)
            for (tile_component_state& tc : tile_.components)
                for (resolution_state& rs : tc.resolutions)
                    rs.cursor = {0, 0};
        pos_ = grid_start_;
        check_walk_size();
    }
    return true;
}

// The position-driven orders visit every grid position for every
// (component, resolution) pair of the progression; a hostile mix of one fine
// precinct grid and many components could make that endless.
void progression_walker::check_walk_size() const {
    constexpr double limit = 4294967296.0; // 2^32 visits
    double visits = 0;
    for (int c = first_comp_; c < comp_end_; ++c) {
        const tile_component_state& tc = tile_.components[c];
        coords step = grid_step_, start = grid_start_;
        if (order_ == CPRL) {
            step = {int64_t{1} << 62, int64_t{1} << 62};
            for (const resolution_state& rs : tc.resolutions) {
                const int shift = tc.levels - rs.level;
                step.y = std::min(step.y, tc.subsampling.y << (rs.precinct_exponent.y + shift));
                step.x = std::min(step.x, tc.subsampling.x << (rs.precinct_exponent.x + shift));
            }
            start = {tile_.region.pos.y - step.y, tile_.region.pos.x - step.x};
        }
        const double positions = static_cast<double>(ceil_div(tile_end_.y - start.y, step.y)) *
                                 static_cast<double>(ceil_div(tile_end_.x - start.x, step.x));
        const int pairs = std::max(0, std::min(tc.levels + 1, res_end_) - first_res_);
        visits += positions * pairs;
    }
    if (visits > limit) {
        error_report e;
        e << "The progression of tile " << tile_.index
          << " visits more precinct positions than the engine walks";
        e.refuse();
    }
}

void progression_walker::take(int c, int r, int64_t p, packet_position& out) {
    resolution_state& rs = tile_.components[c].resolutions[r];
    out.layer = rs.next_layer[p];
    out.resolution = r;
    out.component = c;
    out.precinct = p;
    ++rs.next_layer[p];
    ++tile_.packets_done;
}

bool progression_walker::next_layer_driven(packet_position& out) {
    auto visit = [&]() {
        tile_component_state& tc = tile_.components[comp_];
        if (res_ > tc.levels) return false;
        resolution_state& rs = tc.resolutions[res_];
        const int64_t n = rs.precinct_count.y * rs.precinct_count.x;
        for (; precinct_ < n; ++precinct_)
            if (rs.next_layer[precinct_] == layer_) {
                take(comp_, res_, precinct_++, out);
                return true;
            }
        return false;
    };
    if (order_ == LRCP) {
        for (; layer_ < layer_end_; ++layer_, res_ = first_res_)
            for (; res_ < res_end_; ++res_, comp_ = first_comp_)
                for (; comp_ < comp_end_; ++comp_, precinct_ = 0)
                    if (visit()) return true;
    } else {
        for (; res_ < res_end_; ++res_, layer_ = 0)
            for (; layer_ < layer_end_; ++layer_, comp_ = first_comp_)
                for (; comp_ < comp_end_; ++comp_, precinct_ = 0)
                    if (visit()) return true;
    }
    return false;
}

bool progression_walker::offer(int c, int r, packet_position& out) {
    tile_component_state& tc = tile_.components[c];
    if (r > tc.levels) return false;
    resolution_state& rs = tc.resolutions[r];
    const coords count = rs.precinct_count;
    if (count.y <= 0 || count.x <= 0 || rs.cursor.y >= count.y) return false;
    const int64_t p = rs.cursor.y * count.x + rs.cursor.x;
    const uint16_t nl = rs.next_layer[p];
    if (nl == released_precinct || nl >= layer_end_) {
        if (++rs.cursor.x == count.x) {
            rs.cursor.x = 0;
            ++rs.cursor.y;
        }
        return false;
    }
    const coords at = precinct_position(c, r, rs.cursor);
    if ((at.y == pos_.y || at.y < grid_start_.y) && (at.x == pos_.x || at.x < grid_start_.x)) {
        take(c, r, p, out);
        return true;
    }
    return false;
}

bool progression_walker::next_position_driven(packet_position& out) {
    if (order_ == RPCL) {
        for (; res_ < res_end_; ++res_, pos_ = grid_start_)
            for (; pos_.y < tile_end_.y; pos_.y += grid_step_.y, pos_.x = grid_start_.x)
                for (; pos_.x < tile_end_.x; pos_.x += grid_step_.x, comp_ = first_comp_)
                    for (; comp_ < comp_end_; ++comp_)
                        if (offer(comp_, res_, out)) return true;
    } else if (order_ == PCRL) {
        for (; pos_.y < tile_end_.y; pos_.y += grid_step_.y, pos_.x = grid_start_.x)
            for (; pos_.x < tile_end_.x; pos_.x += grid_step_.x, comp_ = first_comp_)
                for (; comp_ < comp_end_; ++comp_, res_ = first_res_)
                    for (; res_ < res_end_; ++res_)
                        if (offer(comp_, res_, out)) return true;
    } else {
        // CPRL: each component walks its own grid.
        auto enter = [&]() {
            if (comp_ >= comp_end_) return;
            tile_component_state& tc = tile_.components[comp_];
            coords step = {int64_t{1} << 62, int64_t{1} << 62};
            for (resolution_state& rs : tc.resolutions) {
                const int shift = tc.levels - rs.level;
                step.y = std::min(step.y, tc.subsampling.y << (rs.precinct_exponent.y + shift));
                step.x = std::min(step.x, tc.subsampling.x << (rs.precinct_exponent.x + shift));
                rs.cursor = {0, 0};
            }
            grid_step_ = step;
            grid_start_ = {
                tile_.align.y + floor_div(tile_.region.pos.y - tile_.align.y, step.y) * step.y,
                tile_.align.x + floor_div(tile_.region.pos.x - tile_.align.x, step.x) * step.x};
            pos_ = grid_start_;
        };
        for (; comp_ < comp_end_; ++comp_, enter())
            for (; pos_.y < tile_end_.y; pos_.y += grid_step_.y, pos_.x = grid_start_.x)
                for (; pos_.x < tile_end_.x; pos_.x += grid_step_.x, res_ = first_res_)
                    for (; res_ < res_end_; ++res_)
                        if (offer(comp_, res_, out)) return true;
    }
    return false;
}

// Counting places in walks reads every resolution of the changes' components
// and every precinct row and column of the grids it passes: a tile of many
// components and changes could make that long, so it has a budget.
bool progression_walker::count_work(int64_t n) {
    constexpr int64_t budget = int64_t{1} << 24;
    walk_work_ += n;
    return walk_work_ <= budget;
}

// The precincts of (c, r).
uint64_t progression_walker::precincts(int c, int r) const {
    const tile_component_state& tc = tile_.components[c];
    if (r > tc.levels) return 0;
    const coords n = tc.resolutions[r].precinct_count;
    return n.y > 0 && n.x > 0 ? static_cast<uint64_t>(n.y) * static_cast<uint64_t>(n.x) : 0;
}

// How the current change's walk passes the packets of component c,
// resolution r (below the change's ends). An encoder numbering packets by
// their places in the walks starts the first run of every loop at 0, not at
// the change's first resolution or component, and counts what that run
// passes: in the layer-driven orders, layer 0 of such resolutions and
// components; in the position-driven ones, their precinct at the grid's
// first position.
progression_walker::passed progression_walker::passes(int c, int r) const {
    const bool in_c = c >= first_comp_, in_r = r >= first_res_;
    switch (order_) {
    case LRCP: return in_c && in_r ? passed::all : in_c || r == 0 ? passed::first : passed::none;
    case RLCP:
    case RPCL: return in_c ? passed::all : r == 0 ? passed::first : passed::none;
    case PCRL: return in_c && in_r ? passed::all : c == 0 || in_r ? passed::first : passed::none;
    default: return in_r ? passed::all : c == 0 ? passed::first : passed::none;
    }
}

// The packets the current change's walk passes. Only counts modulo 2^16
// matter: the sums may wrap.
uint64_t progression_walker::walk_size() {
    if (!count_work(int64_t{comp_end_} * res_end_)) return 0;
    const uint64_t layers = static_cast<uint64_t>(std::max(layer_end_, 0));
    const bool by_layer = order_ == LRCP || order_ == RLCP;
    uint64_t size = 0;
    for (int c = 0; c < comp_end_; ++c)
        for (int r = 0; r < res_end_; ++r) {
            const uint64_t n = precincts(c, r);
            const passed how = n > 0 && layers > 0 ? passes(c, r) : passed::none;
            if (how == passed::all) size += n * layers;
            if (how == passed::first) size += by_layer ? n : layers;
        }
    return size;
}

// The precincts of (c, r) whose corner the current grid reaches before the
// given cell (raster order), or at it too.
uint64_t progression_walker::precincts_before(int c, int r, coords cell, bool with_cell) {
    const coords n = tile_.components[c].resolutions[r].precinct_count;
    if (!count_work(n.y + n.x)) return 0;
    const auto cell_of = [&](int64_t at, int64_t start, int64_t step) {
        return at < start ? 0 : (at - start) / step;
    };
    uint64_t rows_before = 0, rows_at = 0, columns = 0;
    for (int64_t a = 0; a < n.y; ++a) {
        const int64_t i = cell_of(precinct_position(c, r, {a, 0}).y, grid_start_.y, grid_step_.y);
        rows_before += i < cell.y;
        rows_at += i == cell.y;
    }
    for (int64_t b = 0; b < n.x; ++b) {
        const int64_t j = cell_of(precinct_position(c, r, {0, b}).x, grid_start_.x, grid_step_.x);
        columns += j < cell.x || (with_cell && j == cell.x);
    }
    return rows_before * static_cast<uint64_t>(n.x) + rows_at * columns;
}

// The packets of (c, r) the walk passes before pos, in a layer-driven order.
uint64_t progression_walker::passed_by_layer(int c, int r, uint64_t n, passed how,
                                             const packet_position& pos) const {
    const uint64_t layers = how == passed::all ? static_cast<uint64_t>(layer_end_) : 1;
    const uint64_t own = pos.layer < static_cast<int64_t>(layers) ? 1 : 0;
    // The layers below pos's, and at pos's layer those before it.
    const auto at_layers = [&](bool earlier, bool same) {
        const uint64_t below = std::min(static_cast<uint64_t>(pos.layer), layers);
        const uint64_t here = earlier ? n : same ? static_cast<uint64_t>(pos.precinct) : 0;
        return below * n + own * here;
    };
    if (order_ == LRCP) {
        const bool earlier = r < pos.resolution || (r == pos.resolution && c < pos.component);
        return at_layers(earlier, r == pos.resolution && c == pos.component);
    }
    if (r != pos.resolution) return r < pos.resolution ? layers * n : 0;
    return at_layers(c < pos.component, c == pos.component);
}

// The precinct visits of (c, r) the walk makes before pos's, in a
// position-driven order standing on pos's grid cell.
uint64_t progression_walker::visits_before(int c, int r, uint64_t n, passed how,
                                           const packet_position& pos, coords cell) {
    const bool all = how == passed::all, at_first = cell.y == 0 && cell.x == 0;
    // Where both stand on the same cell, whether (c, r) comes first there.
    bool earlier;
    if (order_ == RPCL) {
        if (r != pos.resolution) return r < pos.resolution ? (all ? n : 1) : 0;
        earlier = c < pos.component;
    } else if (order_ == PCRL) {
        earlier = c < pos.component || (c == pos.component && r < pos.resolution);
    } else {
        if (c != pos.component) return c < pos.component ? (all ? n : 1) : 0;
        earlier = r < pos.resolution;
    }
    if (!all) return !at_first || earlier ? 1 : 0;
    return precincts_before(c, r, cell, earlier);
}

int64_t progression_walker::walk_place(const packet_position& pos) {
    if (!count_work(int64_t{comp_end_} * res_end_)) return -1;
    const bool by_layer = order_ == LRCP || order_ == RLCP;
    // Position-driven orders take every layer of a precinct in turn at the
    // grid position the walk stands on.
    const coords cell = by_layer ? coords{} : coords{(pos_.y - grid_start_.y) / grid_step_.y,
                                                      (pos_.x - grid_start_.x) / grid_step_.x};
    uint64_t place = 0;
    for (int c = 0; c < comp_end_; ++c)
        for (int r = 0; r < res_end_; ++r) {
            const uint64_t n = precincts(c, r);
            const passed how = n > 0 ? passes(c, r) : passed::none;
            if (how == passed::none) continue;
            place += by_layer ? passed_by_layer(c, r, n, how, pos)
                              : visits_before(c, r, n, how, pos, cell) *
                                    static_cast<uint64_t>(layer_end_);
        }
    if (!by_layer) place += static_cast<uint64_t>(pos.layer);
    if (!count_work(0)) return -1;
    return static_cast<int64_t>((walk_base_ + place) & 0xFFFF);
}

bool progression_walker::next(packet_position& out) {
    if (tile_.packets_done >= tile_.packets) return false;
    if (!started_ && !setup()) return false;
    for (;;) {
        bool got = false;
        if (order_ == LRCP || order_ == RLCP)
            got = next_layer_driven(out);
        else if (order_ >= RPCL && order_ <= CPRL)
            got = next_position_driven(out);
        if (got) return true;
        if (!setup()) return false;
    }
}

} // namespace j2k
