// The tile-part lengths of the main header's TLM marker segments, held
// against the tile-parts the stream brings (ITU-T T.800 A.7.1):
//   TLM: Ltlm, Ztlm (index), Stlm (bits 4-5 ST: bytes of each Ttlm, 0 to 2;
//        bit 6 SP: Ptlm of 2 or 4 bytes), then per tile-part in the
//        stream's order Ttlm (its tile; none when ST is 0: the tiles in
//        order, one tile-part each) and Ptlm (its Psot)
// A stream whose tile-parts disagree with them lost, gained or changed a
// tile-part, however well its own indices and lengths agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace j2k {

// A disagreement: the tile that lost or changed a tile-part, and the text.
struct tile_part_fault {
    int tile = -1;
    std::string text;
};

class tile_part_lengths {
public:
    // Takes a segment's bytes after Ltlm; false when its entries do not
    // fill it or its index came before (the segments are then no guide).
    bool add_segment(const uint8_t* bytes, int length);
    // Drops every entry: the stream is read without them.
    void disregard();
    bool empty() const { return segments_.empty(); }
    // Bytes the entries take.
    int64_t bytes() const { return count_ * static_cast<int64_t>(sizeof(entry)); }
    // The stream's next tile-part (Psot 0: of unknown length): the fault
    // naming the tile that lost or changed a tile-part, or empty. After a
    // fault nothing more is checked.
    tile_part_fault check(int tile, int64_t psot);
    // At the stream's EOC: the fault when tile-parts the segments give never
    // came, or empty.
    tile_part_fault check_end();

private:
    struct entry {
        int32_t tile;
        uint32_t length;
    };
    struct segment {
        int index;
        std::vector<entry> entries;
    };
    tile_part_fault fault(const entry& e) const;
    std::vector<segment> segments_; // by index
    int64_t count_ = 0;
    // The next entry: its segment, its place there, and its place in all.
    size_t segment_ = 0, at_ = 0;
    int64_t next_ = 0;
    bool off_ = false;
};

} // namespace j2k
