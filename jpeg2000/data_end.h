// Where a tile's coded data may end, and what may lie after its packets.
// A code-stream is embedded: an encoder meeting a rate truncates a tile's
// last tile-part anywhere, between packets or inside one, and mends its
// length, so data that end early in tile-parts whose lengths agree with the
// stream are the stream as written. Data whose structure disagrees (a
// length past the data's end, no EOC or next SOT after the last tile-part, a
// tile-part header inside the data) were cut or damaged. After the last
// packet, whole tile-parts are data the header does not use; bytes left
// inside the tile-part that holds the last packet of a tile of several
// tile-parts show that packets were read from the wrong places.
#pragma once

#include <cstdint>
#include <span>

namespace j2k {

// A tile's data as their tile-parts lay them out: the bodies joined, where
// each begins, and whether every length agrees with the stream.
struct tile_data_layout {
    int64_t size = 0;
    std::span<const int64_t> part_starts;
    bool whole = true;
};

// How the reading of a tile's packets stopped, and where.
struct packets_stop {
    enum class how {
        every_packet, // the progression's last packet was read
        data_end,     // the tile's data ran out
        header_inside // an SOT or EOC stood inside the tile's data
    } stop = how::every_packet;
    // data_end: where the packet the data ended in began, -1 when they ended
    // between two packets. every_packet: where the last packet ended.
    int64_t packet = -1;
    // every_packet: an SOP marker stands right after the last packet.
    bool sop_follows = false;
};

enum class data_end_verdict {
    whole,        // every packet, nothing left over but whole tile-parts or padding
    truncated,    // ended early as an encoder truncates: decoded as far as it goes
    cut,          // the data were cut or their structure disagrees
    runs_past,    // the packet the data ended in began in an earlier tile-part
    left_over     // bytes after the last packet that no packet can have left
};

data_end_verdict judge_data_end(const tile_data_layout& data, const packets_stop& stop);

// A packet read from `start` to `end` lies within one tile-part.
bool within_tile_part(const tile_data_layout& data, int64_t start, int64_t end);

} // namespace j2k
