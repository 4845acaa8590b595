// The progression walker: yields, one at a time, the precinct whose next
// packet comes next in a tile, for the five orders of ITU-T T.800 B.12.1 and
// the order changes of POC. The packet writer, rate control's simulation and
// the packet reader all walk a tile through it.
#pragma once

#include <cstdint>
#include <memory>

#include "jpeg2000/util.h"

namespace j2k {

struct tile_state;
struct resolution_state;

struct packet_position {
    int layer = 0, resolution = 0, component = 0;
    int64_t precinct = 0; // raster index within the resolution's precincts
};

class progression_walker {
public:
    // Limit on the precincts of one tile the walker keeps layer counts for.
    static constexpr int64_t max_precincts = int64_t{1} << 24;

    explicit progression_walker(tile_state& tile);
    // The next packet: false when the tile has none left or its progressions
    // are exhausted. The packet counts as done.
    bool next(packet_position& out);
    // The tile follows progression changes (POC), not its single order.
    bool changes_progression() const { return have_changes_; }
    // The canvas position of a precinct's corner (`cell` within the
    // resolution's precincts).
    coords precinct_position(int c, int r, coords cell) const;
    // Where the packet `next` gave last stands (modulo 2^16) in the walks of
    // the tile's progression changes so far: the packets every earlier
    // change's walk passes, then its place in its own change's walk, the
    // packets that walk skips (written by an earlier change) counted too,
    // as some encoders number packets. -1 where the count is past its work
    // budget.
    int64_t walk_place(const packet_position& pos);

private:
    bool setup();
    bool next_layer_driven(packet_position& out);
    bool next_position_driven(packet_position& out);
    bool offer(int c, int r, packet_position& out);
    void check_walk_size() const;
    void take(int c, int r, int64_t p, packet_position& out);
    bool count_work(int64_t n);
    enum class passed { none, all, first };
    uint64_t precincts(int c, int r) const;
    passed passes(int c, int r) const;
    uint64_t walk_size();
    uint64_t precincts_before(int c, int r, coords cell, bool with_cell);
    uint64_t passed_by_layer(int c, int r, uint64_t n, passed how,
                             const packet_position& pos) const;
    uint64_t visits_before(int c, int r, uint64_t n, passed how, const packet_position& pos,
                           coords cell);

    tile_state& tile_;
    // The current progression (ends exclusive).
    int order_ = 0, first_res_ = 0, first_comp_ = 0, layer_end_ = 0, res_end_ = 0, comp_end_ = 0;
    // Loop counters.
    int layer_ = 0, res_ = 0, comp_ = 0;
    int64_t precinct_ = 0;
    coords pos_;
    // The position grid.
    coords grid_start_, grid_step_, tile_end_;
    int max_levels_ = 0;
    bool powers_of_two_ = true;
    bool started_ = false, have_changes_ = false, exhausted_ = false;
    int poc_instance_ = 0, poc_record_ = 0;
    // The packets the walks of the changes before the current one pass, and
    // the work counting them and places in walks has taken.
    bool in_change_ = false;
    uint64_t walk_base_ = 0;
    int64_t walk_work_ = 0;
    // Every precinct's next layer, the resolutions' in turn.
    std::unique_ptr<uint16_t[]> layers_;
    size_t layers_count_ = 0;
};

} // namespace j2k
