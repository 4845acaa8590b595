// How encoders number the SOP markers of a tile's packets: on from the
// tile's first packet, anew at the start of each tile-part (counting again
// the packets of the tile their walk for it passes), or by each packet's
// place in the walks of the progression changes. The packet reader asks it
// whether a number running ahead of the one due is what an encoder writes
// at that place of the progression.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg2000/codestream.h"
#include "jpeg2000/progression.h"

namespace j2k {

class sop_numbering {
public:
    explicit sop_numbering(tile_ref tile);

    // The packet at pos comes next, from the tile-part whose body starts at
    // `part` in the tile's data.
    void note_packet(const packet_position& pos, int64_t part);

    // The packet noted last came with an SOP marker; numbered `found`, the
    // number due, as the first marked packet of its tile-part.
    void note_sop() { part_marked_ = true; }
    void note_in_sequence(int found);

    // How a number found where another was due is accounted for: not at
    // all, by an encoder's count, or only by the loose bound that
    // tile-parts whose count is not known get (a number at a tile-part's
    // start may run ahead by no more than the packets read before it).
    enum class restart { unsound, counted, bounded };
    // The number `found` on the packet at pos (the last noted), where `due`
    // continues the numbers before it and `read` packets of the tile were
    // read; first_of_part: no packet of its tile-part before it came with
    // an SOP marker.
    restart judge(const packet_position& pos, int found, int due, int64_t read, bool first_of_part);
    // How far `found` runs ahead of `due`, modulo 2^16 (negative: back).
    static int ahead(int found, int due);

private:
    int shared_dims(const packet_position& a, const packet_position& b) const;
    bool by_position(int k) const;
    int64_t restart_skip(const packet_position& pos, int fixed) const;
    int unseen_skip(int k) const;
    int64_t values_with_packets(int k) const;
    restart counted_by(int k, int ahead);
    int64_t position_restart_number(const packet_position& pos) const;
    int64_t division_number(const packet_position& pos, int fixed) const;

    tile_state& tile_;
    // The tile-parts met so far: where the current one starts in the data,
    // its first and latest packets, how many leading progression dims every
    // finished tile-part kept constant, and how many the current one shares
    // with the packet before it.
    int64_t part_ = -1;
    packet_position part_first_, part_last_;
    int part_fixed_ = 4, part_shared_ = 4;
    // The packets of the current tile-part before the latest; whether one
    // of them came with an SOP marker.
    int64_t part_before_ = 0;
    bool part_marked_ = false;
    // The first packets of the tile-parts without SOP markers since the
    // last marked one: what an encoder numbering them anew added at their
    // starts shows at the next marked one.
    std::vector<packet_position> unseen_;
    // Counts the numbers read so far show no encoder used here: per count
    // of leading dims, and the count at a position.
    bool ruled_out_[4] = {false, false, false, false};
    bool position_ruled_out_ = false;
    // The precinct rows and columns the position counts have read in this
    // tile.
    mutable int64_t restart_work_ = 0;
};

} // namespace j2k
