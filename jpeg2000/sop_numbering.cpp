#include "jpeg2000/sop_numbering.h"

#include <algorithm>

#include "jpeg2000/cod.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/codestream_state.h"

namespace j2k {

sop_numbering::sop_numbering(tile_ref tile) : tile_(*tile.t_) {}

namespace {

// The progression dims of each order, outermost first.
constexpr char order_dims[5][4] = {
    {'L', 'R', 'C', 'P'}, {'R', 'L', 'C', 'P'}, {'R', 'P', 'C', 'L'},
    {'P', 'C', 'R', 'L'}, {'C', 'P', 'R', 'L'},
};

int dim_value(char dim, const packet_position& pos) {
    return dim == 'L' ? pos.layer : dim == 'R' ? pos.resolution : pos.component;
}

} // namespace

// How many leading progression dims two packets share; precincts compare by
// where they start within the tile, as the position-driven orders walk them.
int sop_numbering::shared_dims(const packet_position& a, const packet_position& b) const {
    const char* dims = order_dims[tile_.order];
    const auto corner = [&](const packet_position& q) {
        const resolution_state& rs = tile_.components[q.component].resolutions[q.resolution];
        const coords at = tile_ref(&tile_).walker().precinct_position(
            q.component, q.resolution,
            {q.precinct / rs.precinct_count.x, q.precinct % rs.precinct_count.x});
        return coords{std::max(at.y, tile_.region.pos.y), std::max(at.x, tile_.region.pos.x)};
    };
    int n = 0;
    for (; n < 4; ++n) {
        const char d = dims[n];
        if (d == 'P') {
            const coords ca = corner(a), cb = corner(b);
            if (ca.y != cb.y || ca.x != cb.x) break;
        } else if (dim_value(d, a) != dim_value(d, b)) {
            break;
        }
    }
    return n;
}

// Whether a division by the first k dims of the order parts the tile by
// precinct position. Where every precinct of the tile starts at its corner
// (one per resolution), the walk has one position and the division counts
// as one by the other dims.
bool sop_numbering::by_position(int k) const {
    const char* dims = order_dims[tile_.order];
    if (std::find(dims, dims + k, 'P') == dims + k) return false;
    for (const tile_component_state& tc : tile_.components)
        for (const resolution_state& rs : tc.resolutions)
            if (rs.precinct_count.y > 1 || rs.precinct_count.x > 1) return true;
    return false;
}

// Keeps track of the tile-parts as their packets come: which dims every
// finished tile-part held constant (the dims the encoder divided the tile
// by), and where the current one parts from the one before.
void sop_numbering::note_packet(const packet_position& pos, int64_t part) {
    if (part != part_) {
        if (part_ >= 0) {
            part_fixed_ = std::min(part_fixed_, shared_dims(part_first_, part_last_));
            part_shared_ = shared_dims(part_last_, pos);
            // A tile-part without SOP markers hides what an encoder
            // numbering it anew added at its start: the next marked one
            // shows that too.
            if (part_marked_)
                unseen_.clear();
            else if (tile_.sop)
                unseen_.push_back(part_first_);
        }
        part_ = part;
        part_first_ = pos;
        part_before_ = -1;
        part_marked_ = false;
    }
    ++part_before_;
    part_last_ = pos;
}

// What an encoder that numbers each tile-part anew adds at the start of the
// tile-part whose first packet is at pos, when it divides the tile by the
// first `fixed` dims of the order: walking each of those dims from 0 to its
// value here (the dims outside it at 0, the ones inside at their values
// here), it counts every packet it passes. A position dim among them has
// one value (see by_position): its walk passes nothing.
int64_t sop_numbering::restart_skip(const packet_position& pos, int fixed) const {
    const char* dims = order_dims[tile_.order];
    const int components = static_cast<int>(tile_.components.size());
    // The packets of the tile whose dims take the given values (-1: any).
    const auto count = [&](int layer, int resolution, int component) {
        int64_t n = 0;
        const int c0 = component < 0 ? 0 : component, c1 = component < 0 ? components : c0 + 1;
        for (int c = c0; c < c1; ++c) {
            const auto& resolutions = tile_.components[c].resolutions;
            const int levels = static_cast<int>(resolutions.size());
            const int r0 = resolution < 0 ? 0 : resolution,
                      r1 = resolution < 0 ? levels : std::min(resolution + 1, levels);
            for (int r = r0; r < r1; ++r)
                n += resolutions[r].precinct_count.y * resolutions[r].precinct_count.x;
        }
        return n * (layer < 0 ? tile_.layers : layer < tile_.layers ? 1 : 0);
    };
    int64_t skip = 0;
    for (int i = 0; i < fixed; ++i) {
        if (dims[i] == 'P') continue;
        int values[3] = {-1, -1, -1}; // layer, resolution, component
        const auto slot = [](char d) { return d == 'L' ? 0 : d == 'R' ? 1 : 2; };
        for (int j = 0; j < fixed; ++j)
            if (j != i && dims[j] != 'P')
                values[slot(dims[j])] = j < i ? 0 : dim_value(dims[j], pos);
        const int end = dim_value(dims[i], pos);
        if (dims[i] == 'L') {
            // Every layer has the same packets.
            skip += end * count(0, values[1], values[2]);
            continue;
        }
        for (int v = 0; v < end; ++v) {
            values[slot(dims[i])] = v;
            skip += count(values[0], values[1], values[2]);
        }
    }
    return skip;
}

namespace {

// The smallest canvas extent of a component's precincts.
coords finest_precincts(const tile_component_state& tc) {
    coords step = {int64_t{1} << 62, int64_t{1} << 62};
    for (const resolution_state& rs : tc.resolutions) {
        const int shift = tc.levels - rs.level;
        step.y = std::min(step.y, tc.subsampling.y << (rs.precinct_exponent.y + shift));
        step.x = std::min(step.x, tc.subsampling.x << (rs.precinct_exponent.x + shift));
    }
    return step;
}

// The grid of positions a position-driven walk of the tile visits: the
// smallest canvas extent of any precinct, anchored at the code-block
// alignment.
struct position_grid {
    coords start, step;
    int64_t rows = 0, columns = 0;
    coords cell_of(const coords& at) const {
        return coords{at.y < start.y ? 0 : (at.y - start.y) / step.y,
                      at.x < start.x ? 0 : (at.x - start.x) / step.x};
    }
};

// The tile's grid, or false where the count is not known: components of
// different sub-sampling, or CPRL, where each component walks a grid of its
// own, with grids that differ.
bool tile_grid(const tile_state& tile, position_grid& g) {
    g.step = {int64_t{1} << 62, int64_t{1} << 62};
    for (const tile_component_state& tc : tile.components) {
        if (tc.subsampling.y != tile.components[0].subsampling.y ||
            tc.subsampling.x != tile.components[0].subsampling.x)
            return false;
        const coords own = finest_precincts(tc);
        g.step = {std::min(g.step.y, own.y), std::min(g.step.x, own.x)};
    }
    if (tile.order == progression_order::CPRL)
        for (const tile_component_state& tc : tile.components) {
            const coords own = finest_precincts(tc);
            if (own.y != g.step.y || own.x != g.step.x) return false;
        }
    g.start = {tile.align.y + floor_div(tile.region.pos.y - tile.align.y, g.step.y) * g.step.y,
               tile.align.x + floor_div(tile.region.pos.x - tile.align.x, g.step.x) * g.step.x};
    const coords end = tile.region.end();
    g.rows = ceil_div(end.y - g.start.y, g.step.y);
    g.columns = ceil_div(end.x - g.start.x, g.step.x);
    return true;
}

// Sums over one precinct grid (component, resolution) as the walk for a
// tile-part at grid cell `here` passes it. Only the count modulo 2^16
// matters: the sums may wrap.
struct grid_sums {
    uint64_t all = 0;      // its precincts
    uint64_t before = 0;   // those walked before the position
    uint64_t at = 0;       // those starting at it
    uint64_t l_all = 0;    // first pass: visits over every position's walk
    uint64_t l_before = 0; // ... over the walks of the positions before
    uint64_t l_here = 0;   // ... in this position's walk
};

// The sums of the precincts of (c, r), n of them, whose rows start in grid
// rows i(a) and columns in grid columns j(b); `work` counts the rows and
// columns read.
grid_sums measure(const progression_walker& walker, const position_grid& g, coords here, int c,
                  int r, coords n, int64_t& work) {
    grid_sums m;
    ++work;
    if (n.y <= 0 || n.x <= 0) return m;
    work += n.y + n.x;
    const int64_t py = here.y, px = here.x;
    const uint64_t across = static_cast<uint64_t>(n.x), down = static_cast<uint64_t>(g.rows),
                   wide = static_cast<uint64_t>(g.columns);
    uint64_t first_row = 0, columns_before = 0, columns_at = 0, columns_upto = 0, width_left = 0,
             right_of_columns = 0;
    for (int64_t b = 0; b < n.x; ++b) {
        const int64_t j = g.cell_of(walker.precinct_position(c, r, {0, b})).x;
        columns_before += j < px;
        columns_at += j == px;
        columns_upto += j <= px;
        width_left += wide - static_cast<uint64_t>(j);
        right_of_columns += static_cast<uint64_t>(py) * (wide - static_cast<uint64_t>(j)) +
                            static_cast<uint64_t>(std::max<int64_t>(0, px - j));
    }
    uint64_t rows_before = 0, rows_at = 0;
    for (int64_t a = 0; a < n.y; ++a) {
        const int64_t i = g.cell_of(walker.precinct_position(c, r, {a, 0})).y;
        rows_before += i < py;
        rows_at += i == py;
        if (i == 0) {
            ++first_row;
            continue;
        }
        m.l_all += across * (down - static_cast<uint64_t>(i));
        m.l_before += across * static_cast<uint64_t>(std::max<int64_t>(0, py - i)) +
                      (i <= py ? columns_before : 0);
        m.l_here += i <= py ? columns_at : 0;
    }
    m.all = static_cast<uint64_t>(n.y) * across;
    m.before = rows_before * across + rows_at * columns_before;
    m.at = rows_at * columns_at;
    m.l_all += first_row * down * width_left;
    m.l_before += first_row * right_of_columns;
    m.l_here += first_row * columns_upto;
    return m;
}

// Each precinct grid (component, resolution, precinct counts) a pass of the
// walk visits for value v of the order's outer dim.
template <class Visit>
void for_pass(const tile_state& tile, int v, const Visit& visit) {
    const int order = tile.order;
    if (order == progression_order::CPRL) {
        const auto& resolutions = tile.components[v].resolutions;
        for (int r = 0; r < static_cast<int>(resolutions.size()); ++r)
            visit(v, r, resolutions[r].precinct_count);
        return;
    }
    for (int c = 0; c < static_cast<int>(tile.components.size()); ++c) {
        const auto& resolutions = tile.components[c].resolutions;
        if (order == progression_order::RPCL) {
            if (v < static_cast<int>(resolutions.size()))
                visit(c, v, resolutions[v].precinct_count);
            continue;
        }
        for (int r = 0; r < static_cast<int>(resolutions.size()); ++r)
            visit(c, r, resolutions[r].precinct_count);
    }
}

} // namespace

// The number (modulo 2^16) an encoder numbering tile-parts anew writes on
// the first packet (at pos) of a tile-part of a position-driven order that
// holds the packets at one position of the grid (for one resolution in RPCL,
// one component in CPRL), or -1 where that count is not known (components
// of different sub-sampling, or CPRL grids that differ). Such an encoder
// numbers every packet its walk for a tile-part passes, written or not. That
// walk runs the outer dim (resolution or component) from 0 to the
// tile-part's; its first pass visits the grid's first row up to the
// tile-part's column, then that column down to its row; later passes the
// tile-part's position alone; at each position, every precinct of the inner
// dims that starts there, in all its layers. The tile-parts go through the
// grid for each value of the outer dim, empty ones included, and their
// numbers run on.
int64_t sop_numbering::position_restart_number(const packet_position& pos) const {
    // Each count reads every precinct row and column of the grids it
    // passes; a tile of many components and tile-parts could make that a
    // long walk, so past a budget the tile keeps the bound.
    constexpr int64_t budget = int64_t{1} << 24;
    if (restart_work_ > budget) return -1;
    position_grid g;
    if (!tile_grid(tile_, g)) return -1;
    const progression_walker& walker = tile_ref(&tile_).walker();
    const resolution_state& mine = tile_.components[pos.component].resolutions[pos.resolution];
    const coords here = g.cell_of(walker.precinct_position(
        pos.component, pos.resolution,
        {pos.precinct / mine.precinct_count.x, pos.precinct % mine.precinct_count.x}));
    // The tile-part's value of the outer dim.
    const int outer = tile_.order == progression_order::RPCL   ? pos.resolution
                      : tile_.order == progression_order::CPRL ? pos.component
                                                               : 0;
    const auto sums_of = [&](int c, int r, coords n) {
        return measure(walker, g, here, c, r, n, restart_work_);
    };
    uint64_t first_all = 0, first_before = 0, first_here = 0;
    for_pass(tile_, 0, [&](int c, int r, coords n) {
        const grid_sums m = sums_of(c, r, n);
        first_all += m.l_all;
        first_before += m.l_before;
        first_here += m.l_here;
    });
    // Earlier values of the outer dim, then the positions before this one,
    // then this tile-part's walk up to its own packets.
    uint64_t visits = 0, passes_all = 0, passes_before = 0, passes_here = 0, own = 0;
    for (int v = 0; v <= outer; ++v) {
        if (v > 0)
            for_pass(tile_, v, [&](int c, int r, coords n) {
                const grid_sums m = sums_of(c, r, n);
                passes_all += m.all;
                passes_before += m.before;
                passes_here += m.at;
                if (v == outer) own += m.at;
            });
        if (v < outer) visits += first_all + passes_all;
    }
    visits += first_before + passes_before + first_here + passes_here;
    if (outer == 0) {
        // The first pass ends at this position: its own packets are the
        // walk's last.
        for_pass(tile_, 0, [&](int c, int r, coords n) { own += sums_of(c, r, n).at; });
    }
    if (restart_work_ > budget) return -1;
    return static_cast<int64_t>((visits - own) * static_cast<uint64_t>(tile_.layers) & 0xFFFF);
}

// The number (modulo 2^16) an encoder numbering tile-parts anew writes on
// the first packet (at pos) of a tile-part of a division by the first
// `fixed` dims of a position-driven order, past the position, or -1 where
// that count is not known (see tile_grid; more tile-parts than the format
// allows). Such an encoder writes a tile-part for every value of those
// dims, empty ones included, positions running over the grid by rows; at
// each it adds what restart_skip tells, the position walked as its first
// pass walks it (the grid's first row up to the column, then the column
// down to the row), a position outside the dim walked at the grid's first
// cell or at its value.
int64_t sop_numbering::division_number(const packet_position& pos, int fixed) const {
    constexpr int64_t budget = int64_t{1} << 24;
    if (restart_work_ > budget) return -1;
    position_grid g;
    if (!tile_grid(tile_, g)) return -1;
    const progression_walker& walker = tile_ref(&tile_).walker();
    const char* dims = order_dims[tile_.order];
    const int components = static_cast<int>(tile_.components.size());
    int resolutions = 0;
    for (const tile_component_state& tc : tile_.components)
        resolutions = std::max(resolutions, static_cast<int>(tc.resolutions.size()));
    // The grid rows and columns each precinct grid's rows and columns start
    // in.
    struct starts {
        std::vector<int64_t> rows, columns;
    };
    std::vector<std::vector<starts>> cells(static_cast<size_t>(components));
    for (int c = 0; c < components; ++c)
        for (int r = 0; r < static_cast<int>(tile_.components[c].resolutions.size()); ++r) {
            const coords n = tile_.components[c].resolutions[r].precinct_count;
            starts s;
            for (int64_t a = 0; a < n.y; ++a)
                s.rows.push_back(g.cell_of(walker.precinct_position(c, r, {a, 0})).y);
            for (int64_t b = 0; b < n.x; ++b)
                s.columns.push_back(g.cell_of(walker.precinct_position(c, r, {0, b})).x);
            restart_work_ += 1 + n.y + n.x;
            cells[static_cast<size_t>(c)].push_back(std::move(s));
        }
    if (restart_work_ > budget) return -1;
    const auto in = [](const std::vector<int64_t>& v, int64_t from, int64_t to) {
        return static_cast<int64_t>(
            std::count_if(v.begin(), v.end(), [&](int64_t x) { return x >= from && x < to; }));
    };
    // A tile-part's values: layer, resolution, component, grid cell.
    struct values {
        int64_t v[5] = {0, 0, 0, 0, 0};
    };
    const auto slot = [](char d) { return d == 'L' ? 0 : d == 'R' ? 1 : d == 'C' ? 2 : 3; };
    // The packets whose dims i < fixed take `at` (for dim `walked`, any
    // value below its own; the position: the walk's cells before it), the
    // others any value.
    const auto count = [&](const values& at, int walked) {
        bool set[4] = {false, false, false, false};
        for (int i = 0; i < fixed; ++i)
            set[slot(dims[i])] = true;
        int64_t n = 0;
        for (int c = 0; c < components; ++c) {
            if (set[2] && (walked == 2 ? c >= at.v[2] : c != at.v[2])) continue;
            const auto& own = cells[static_cast<size_t>(c)];
            for (int r = 0; r < static_cast<int>(own.size()); ++r) {
                if (set[1] && (walked == 1 ? r >= at.v[1] : r != at.v[1])) continue;
                const starts& s = own[static_cast<size_t>(r)];
                const int64_t y = at.v[3], x = at.v[4];
                if (!set[3])
                    n += static_cast<int64_t>(s.rows.size() * s.columns.size());
                else if (walked != 3)
                    n += in(s.rows, y, y + 1) * in(s.columns, x, x + 1);
                else if (y == 0)
                    n += in(s.rows, 0, 1) * in(s.columns, 0, x);
                else
                    n += in(s.rows, 0, 1) * in(s.columns, 0, x + 1) +
                         in(s.rows, 1, y) * in(s.columns, x, x + 1);
            }
        }
        return n * (!set[0] ? tile_.layers : walked == 0 ? at.v[0] : 1);
    };
    const auto skip = [&](const values& here) {
        int64_t n = 0;
        for (int i = 0; i < fixed; ++i) {
            values at = here;
            for (int j = 0; j < i; ++j) {
                const int k = slot(dims[j]);
                at.v[k] = 0;
                if (k == 3) at.v[4] = 0;
            }
            n += count(at, slot(dims[i]));
        }
        return n;
    };
    const resolution_state& mine = tile_.components[pos.component].resolutions[pos.resolution];
    const coords cell = g.cell_of(walker.precinct_position(
        pos.component, pos.resolution,
        {pos.precinct / mine.precinct_count.x, pos.precinct % mine.precinct_count.x}));
    values target;
    target.v[0] = pos.layer, target.v[1] = pos.resolution, target.v[2] = pos.component;
    target.v[3] = cell.y, target.v[4] = cell.x;
    // The tile-parts in the encoder's order, up to this one.
    const int64_t ends[4] = {tile_.layers, resolutions, components, g.rows * g.columns};
    int64_t parts = 1;
    for (int i = 0; i < fixed; ++i)
        parts *= ends[slot(dims[i])];
    if (parts > 255) return -1;
    uint64_t number = 0;
    for (int64_t t = 0; t < parts; ++t) {
        values here;
        bool found = true;
        for (int i = fixed - 1, rest = static_cast<int>(t); i >= 0; --i) {
            const int k = slot(dims[i]);
            const int64_t value = rest % ends[k];
            rest /= static_cast<int>(ends[k]);
            if (k == 3) {
                here.v[3] = value / g.columns, here.v[4] = value % g.columns;
                found = found && here.v[3] == target.v[3] && here.v[4] == target.v[4];
            } else {
                here.v[k] = value;
                found = found && value == target.v[k];
            }
        }
        number += static_cast<uint64_t>(skip(here));
        if (found) return static_cast<int64_t>(number & 0xFFFF);
        values own = here;
        number += static_cast<uint64_t>(count(own, -1));
    }
    return -1;
}

// The first marked packet of a tile-part came numbered in sequence: an
// encoder that would have added to its number at the tile-part's start is
// not the one that wrote the tile.
void sop_numbering::note_in_sequence(int found) {
    for (int k = 1; k <= 4; ++k) {
        if (ruled_out_[k - 1]) continue;
        if (!by_position(k)) {
            ruled_out_[k - 1] = unseen_skip(k) != 0;
        } else if (tile_.order >= progression_order::RPCL && !position_ruled_out_) {
            const int64_t n = position_restart_number(part_first_);
            position_ruled_out_ = n >= 0 && ((found - n - part_before_) & 0xFFFF) != 0;
        }
    }
}

// What an encoder dividing the tile by its first k dims adds at the start
// of the current tile-part and of the unmarked ones before it (modulo 2^16).
int sop_numbering::unseen_skip(int k) const {
    int64_t skip = restart_skip(part_first_, k);
    for (const packet_position& first : unseen_)
        skip += restart_skip(first, k);
    return static_cast<int>(skip & 0xFFFF);
}

int sop_numbering::ahead(int found, int due) {
    const int ahead = (found - due) & 0xFFFF;
    return ahead > 32768 ? ahead - 65536 : ahead;
}

// A number that goes back or repeats stands for packets swapped, written
// twice or lost; one that runs ahead, on the first marked packet of a
// tile-part or under progression changes, may be an encoder's count. The
// packets of the tile-part before it came without SOP markers, so what an
// encoder numbering the tile-part anew adds is counted at the tile-part's
// first packet: the number runs on from there.
sop_numbering::restart sop_numbering::judge(const packet_position& pos, int found, int due,
                                            int64_t read, bool first_of_part) {
    progression_walker& walker = tile_ref(&tile_).walker();
    const int ahead = sop_numbering::ahead(found, due);
    if (ahead <= 0 || !(first_of_part || walker.changes_progression())) return restart::unsound;
    // Where the tile-parts divide the tile in a way not counted below, the
    // number at a tile-part's start may run ahead by no more than the
    // packets read before it.
    const auto bound = [&] {
        return first_of_part && ahead <= read ? restart::bounded : restart::unsound;
    };
    if (walker.changes_progression()) {
        // Under progression changes an encoder may number each packet by
        // its place in the walks of the changes, written there or not.
        const int64_t n = walker.walk_place(pos);
        if (n >= 0 && ((found - n) & 0xFFFF) == 0) return restart::counted;
        return bound();
    }
    const char* dims = order_dims[tile_.order];
    // An encoder numbering tile-parts anew divides the tile by its first
    // dims, at least those in which this tile-part and the one before it
    // part, and writes a tile-part for each of their values that has
    // packets. A tile with fewer tile-parts, read or announced (a stream cut
    // short announces those it lost), lost one: the number runs ahead over
    // its packets, as the format counts them.
    const int parts = std::max(tile_.tile_parts_read, tile_.tnsot);
    if (parts < values_with_packets(std::min(part_shared_ + 1, 4))) return restart::unsound;
    // Tile-parts of one packet each are divided by the inner dims, not by
    // the precinct where that comes last.
    const int most = std::min(part_fixed_, dims[3] == 'P' ? 3 : 4);
    bool loose = false;
    for (int k = part_shared_ + 1; k <= most; ++k) {
        if (tile_.order >= progression_order::RPCL && dims[k - 1] == 'P' && by_position(k)) {
            // Where the tile-parts show the division at the position, the
            // count decides (unless the numbers before ruled it out);
            // tile-parts of one packet may also be divided further in.
            const int64_t n = position_ruled_out_ ? -2 : position_restart_number(part_first_);
            if (n >= 0 && ((found - n - part_before_) & 0xFFFF) == 0) return counted_by(0, ahead);
            if (n != -1 && most == k) return restart::unsound;
        }
        if (by_position(k)) {
            // Divided past the position: the count of the whole division.
            if (dims[k - 1] != 'P') {
                const int64_t n = division_number(part_first_, k);
                if (n >= 0 && ((found - n - part_before_) & 0xFFFF) == 0)
                    return counted_by(0, ahead);
            }
            loose = true;
        } else if (!ruled_out_[k - 1] && unseen_skip(k) == ahead) {
            return counted_by(k, ahead);
        }
    }
    return loose ? bound() : restart::unsound;
}

// How many values the first k dims of the order take together on the
// tile's packets, precincts left out (each value of the others has a
// position at least): fewer than the tile-parts of a division by them.
int64_t sop_numbering::values_with_packets(int k) const {
    const char* dims = order_dims[tile_.order];
    const bool by_layer = std::find(dims, dims + k, 'L') != dims + k;
    const bool by_resolution = std::find(dims, dims + k, 'R') != dims + k;
    const bool by_component = std::find(dims, dims + k, 'C') != dims + k;
    std::vector<std::pair<int, int>> values; // (resolution, component), -1: any
    for (int c = 0; c < static_cast<int>(tile_.components.size()); ++c) {
        const auto& resolutions = tile_.components[c].resolutions;
        for (int r = 0; r < static_cast<int>(resolutions.size()); ++r)
            if (resolutions[r].precinct_count.y * resolutions[r].precinct_count.x > 0)
                values.emplace_back(by_resolution ? r : -1, by_component ? c : -1);
    }
    std::sort(values.begin(), values.end());
    const auto distinct = std::unique(values.begin(), values.end()) - values.begin();
    return distinct * (by_layer ? tile_.layers : 1);
}

// A number counted by the division of the first k dims (0: at the
// position): the other counts that do not give it are not the encoder's.
sop_numbering::restart sop_numbering::counted_by(int k, int ahead) {
    for (int j = 1; j <= 4; ++j)
        if (j != k && !ruled_out_[j - 1] && !by_position(j))
            ruled_out_[j - 1] = unseen_skip(j) != ahead;
    if (k != 0) position_ruled_out_ = true;
    return restart::counted;
}

} // namespace j2k
