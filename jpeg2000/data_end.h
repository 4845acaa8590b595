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
#include <vector>

namespace j2k {

// How a tile-part's length agrees with the stream around it. A length that
// agrees is one the stream shows right: leading exactly to the next
// tile-part's SOT, or to the EOC (past whole marker segments standing
// before it), or a Psot of 0 running to the EOC.
enum class tile_part_fit : uint8_t {
    unknown,
    leads_to_sot,
    leads_to_eoc,
    zero_to_end,
    // The length ends where the data end, without an EOC.
    ends_at_data_end,
    // The length runs past the data's end (or the header itself does): the
    // data were cut.
    past_data_end,
    // It leads to no tile-part, or past one that lies whole inside it (or
    // is 0 before later tile-parts): the tile-part ends where the next one
    // was found.
    wrong,
};

inline bool length_agrees(tile_part_fit f) {
    return f == tile_part_fit::leads_to_sot || f == tile_part_fit::leads_to_eoc ||
           f == tile_part_fit::zero_to_end;
}

// A tile's data as its tile-parts lay them out, recorded as each is read:
// where each body begins in the tile's data (the bodies joined) and how its
// length agrees with the stream, the bodies' bytes together, and the count
// of tile-parts the tile announces.
struct tile_data_record {
    struct part {
        int64_t start = 0;
        tile_part_fit fit = tile_part_fit::unknown;
        // The lengths of its packets, where its header gives them (PLT).
        bool lengths_given = false;
        std::vector<uint32_t> packet_lengths;
    };
    std::vector<part> parts;
    int64_t size = 0;
    int announced = 0; // TNsot, 0 when not given

    // Where the body holding `offset` begins, and where the next begins (or
    // the data end).
    int64_t part_start(int64_t offset) const;
    int64_t part_end(int64_t offset) const;
};

// The tile-parts alone show the tile's data cut, whatever its packets: a
// length (or a header) running past the data's end, or tile-parts the tile
// announces that never came.
bool tile_parts_cut(const tile_data_record& data);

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

data_end_verdict judge_data_end(const tile_data_record& data, const packets_stop& stop);

// A packet read from `start` to `end` lies within one tile-part.
bool within_tile_part(const tile_data_record& data, int64_t start, int64_t end);

} // namespace j2k
