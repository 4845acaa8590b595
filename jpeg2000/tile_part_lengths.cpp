/*
 * Parses TLM marker segments into lists of entries, with the segments kept sorted by their index,
 * and then matches each tile-part that arrives against the next entry in that order. add_segment
 * runs for the segments before any check. check moves a cursor (segment_, at_) and a running count
 * next_, and check_end compares next_ with count_ at the EOC. Any mismatch, or a call to
 * disregard, sets off_. After that every check returns an empty fault, and add_segment returns
 * true without keeping the segment.
 */
#include "jpeg2000/tile_part_lengths.h"

#include <algorithm>

namespace j2k {

bool tile_part_lengths::add_segment(const uint8_t* bytes, int length) {
    if (off_) return true;
    if (length < 2) return false;
    const int index = bytes[0];
    const int st = bytes[1] >> 4 & 3, sp = bytes[1] >> 6 & 1;
    // Each entry takes ST bytes of Ttlm plus 2 or 4 bytes of Ptlm: with ST 1 and SP 0 an entry is
    // 3 bytes, so a length of 8 holds (8-2)/3 = 2 entries.
    const int size = st + (sp ? 4 : 2);
    if (st == 3 || (length - 2) % size != 0) return false;
    const auto at = std::find_if(segments_.begin(), segments_.end(),
                                 [&](const segment& s) { return s.index >= index; });
    // A repeated index returns false, and the caller then disregards every segment.
    if (at != segments_.end() && at->index == index) return false;
    segment s{index, {}};
    s.entries.reserve(static_cast<size_t>((length - 2) / size));
    for (const uint8_t* b = bytes + 2; b < bytes + length; b += size) {
        // A tile of -1 marks an entry without Ttlm; check and fault then take the running count
        // next_ as its tile.
        entry e{-1, 0};
        if (st == 1) e.tile = b[0];
        if (st == 2) e.tile = b[0] << 8 | b[1];
        const uint8_t* p = b + st;
        e.length = sp ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                      : uint32_t{p[0]} << 8 | p[1];
        s.entries.push_back(e);
    }
    count_ += static_cast<int64_t>(s.entries.size());
    segments_.insert(at, std::move(s));
    return true;
}

void tile_part_lengths::disregard() {
    segments_.clear();
    count_ = 0;
    off_ = true;
}

tile_part_fault tile_part_lengths::fault(const entry& e) const {
    const int tile = e.tile >= 0 ? e.tile : static_cast<int>(next_);
    return {tile, "Tile-part " + std::to_string(next_) +
                      " of the code-stream is not the one its TLM marker segment gives: a "
                      "tile-part of tile " +
                      std::to_string(tile) + " is lost or damaged"};
}

tile_part_fault tile_part_lengths::check(int tile, int64_t psot) {
    if (off_ || segments_.empty()) return {};
    // Steps past exhausted or empty segments, so the cursor rests on a real entry or past the last
    // segment.
    while (segment_ < segments_.size() && at_ >= segments_[segment_].entries.size()) {
        ++segment_;
        at_ = 0;
    }
    if (segment_ == segments_.size()) {
        off_ = true;
        return {tile, "The code-stream holds more tile-parts than its TLM marker segment gives: "
                      "tile " + std::to_string(tile) + " gained a tile-part"};
    }
    const entry& e = segments_[segment_].entries[at_];
    // Without Ttlm the tiles come in order, one tile-part each.
    const int want = e.tile >= 0 ? e.tile : static_cast<int>(next_);
    // A Psot of 0 gives no length, so only the tile is compared.
    if (want != tile || (psot != 0 && psot != e.length)) {
        off_ = true;
        return fault(e);
    }
    ++at_;
    ++next_;
    return {};
}

tile_part_fault tile_part_lengths::check_end() {
    if (off_ || next_ >= count_) return {};
    off_ = true;
    // next_ below count_ means an entry remains, so this loop stops on it.
    while (at_ >= segments_[segment_].entries.size()) {
        ++segment_;
        at_ = 0;
    }
    return fault(segments_[segment_].entries[at_]);
}

} // namespace j2k
