// The packet lengths of a tile-part's PLT marker segments, held against the
// packets read from the tile's data (ITU-T T.800 A.7.3):
//   PLT: Lplt, Zplt (index), then per packet Iplt: its length (SOP and EPH
//        included) in groups of 7 bits, most significant first, bit 7 set
//        on every group but the last
// The lengths of a tile's tile-parts, in order, are those of its packets in
// its data (one encoder lists them all in the tile's first tile-part). A
// packet that ends where no length ends was read from where it does not
// start: a tile-part was lost, or packets were moved or changed, however
// soundly the packets read.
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
// packets are read. It checks where the tile's first tile-part gives them.
class packet_ends {
public:
    explicit packet_ends(const tile_data_record& data);
    // The packet read last ended at `end` of the tile's data: false where
    // no packet ends by the lengths.
    bool agrees(int64_t end);
    // Packets were skipped: their ends are unknown from here.
    void stop() { on_ = false; }
    // The lengths are checked: they give all of the tile's packets, so
    // data that end before its last packet lost some.
    bool checking() const { return on_; }

private:
    const tile_data_record& data_;
    bool on_ = false;
    size_t part_ = 0, at_ = 0;
    int64_t end_ = 0; // where the packet read last ended by the lengths
};

} // namespace j2k
