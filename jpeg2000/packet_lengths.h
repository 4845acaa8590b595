// The packet lengths of a tile-part's PLT marker segments, held against the
// packets read from the tile's data (ITU-T T.800 A.7.3):
//   PLT: Lplt, Zplt (index), then per packet Iplt: its length (SOP and EPH
//        included) in groups of 7 bits, most significant first, bit 7 set
//        on every group but the last
// PLT segments are optional in each tile-part header, and several may
// stand in one (in index order). The lengths of a tile-part's segments are
// those of the packets from its own start, in order: one tile-part's list
// may stop short of its packets or run on into the next tile-parts (one
// encoder lists them all in the tile's first tile-part), and a tile-part
// without a list says nothing. A packet that ends where no length given
// for its place ends was read from where it does not start: a tile-part was
// lost, or packets were moved or changed, however soundly the packets read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jpeg2000/data_end.h"

namespace j2k {

// The lengths of a tile-part's PLT segments, segment bytes given in index
// order; false when a length does not end in its bytes (no guide then).
bool read_packet_lengths(const std::vector<std::vector<uint8_t>>& segments,
                         std::vector<uint32_t>& lengths);

// Where the tile's packets end by its tile-parts' lengths, walked as the
// packets are read one after the other from the start of the tile's data.
class packet_ends {
public:
    explicit packet_ends(const tile_data_record& data) : data_(data) {}
    // The packet read last ended at `end` of the tile's data, the one before
    // where it began: false where a list of lengths reaching its place has
    // no packet ending there.
    bool agrees(int64_t end);
    // Packets were skipped: their ends are unknown from here.
    void stop() { on_ = false; }
    // Where the data end before the progression's last packet: the lengths
    // show packets lost when a list reaching the packets read last gives
    // more after them, or when the lists give every packet of the tile's
    // data (no tile-part without one), which are then all it has.
    bool show_packets_lost();

private:
    // A tile-part's list, from the length of the packet due next.
    struct list {
        size_t part, at;
        int64_t end; // where that packet ends by the list
    };
    // Takes up the lists of the tile-parts that start where the packet read
    // last ended.
    void reach();
    bool cover_data() const;
    const tile_data_record& data_;
    bool on_ = true;
    size_t next_part_ = 0; // the first tile-part whose list is not yet reached
    int64_t last_ = 0;     // where the packet read last ended
    std::vector<list> lists_;
};

} // namespace j2k
