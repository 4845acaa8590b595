/*
 * Decodes the PLT packet lengths and checks them against packet ends as packets are read in order.
 * Each tile-part's list is taken up when the packet read last ends where that tile-part starts,
 * and every new end is checked against every open list; one disagreement turns the checking off
 * for good.
 */
#include "jpeg2000/packet_lengths.h"

#include <algorithm>

namespace j2k {

bool read_packet_lengths(const std::vector<std::vector<uint8_t>>& segments,
                         std::vector<uint32_t>& lengths) {
    uint64_t value = 0;
    bool open = false;
    for (const std::vector<uint8_t>& s : segments)
        for (const uint8_t b : s) {
            // Groups carry across segment boundaries: 0x81 then 0x05 give 1 << 7 | 5 = 133.
            value = value << 7 | (b & 0x7F);
            open = b & 0x80;
            // A length past 32 bits is past any tile-part's.
            if (value > UINT32_MAX) return false;
            if (!open) {
                lengths.push_back(static_cast<uint32_t>(value));
                value = 0;
            }
        }
    // False when the last byte still has bit 7 set; lengths pushed before stay in the vector.
    return !open;
}

void packet_ends::reach() {
    // A packet never spans two tile-parts, so none starts inside one.
    const std::vector<tile_data_record::part>& parts = data_.parts;
    // A tile-part starting before last_ would begin inside a packet, so it gets no list.
    for (; next_part_ < parts.size() && parts[next_part_].start <= last_; ++next_part_) {
        const tile_data_record::part& p = parts[next_part_];
        if (p.lengths_given && !p.packet_lengths.empty() && p.start == last_)
            lists_.push_back({next_part_, 0, p.start + p.packet_lengths.front()});
    }
}

bool packet_ends::cover_data() const {
    int64_t covered = 0;
    for (const tile_data_record::part& p : data_.parts) {
        // A gap before this tile-part means the lists do not give every packet.
        if (p.start > covered) return false;
        if (!p.lengths_given) continue;
        int64_t end = p.start;
        for (const uint32_t length : p.packet_lengths) end += length;
        covered = std::max(covered, end);
    }
    return !data_.parts.empty() && covered >= data_.size;
}

bool packet_ends::show_packets_lost() {
    if (!on_) return false;
    reach();
    return !lists_.empty() || cover_data();
}

bool packet_ends::agrees(int64_t end) {
    if (!on_) return true;
    // reach runs before last_ moves, so lists starting at the previous packet's end check this
    // packet.
    reach();
    const std::vector<tile_data_record::part>& parts = data_.parts;
    last_ = end;
    bool agreed = true;
    for (list& l : lists_) {
        agreed = agreed && l.end == end;
        const std::vector<uint32_t>& lengths = parts[l.part].packet_lengths;
        if (++l.at < lengths.size()) l.end += lengths[l.at];
    }
    // A list that has run out says no more.
    std::erase_if(lists_, [&](const list& l) { return l.at == parts[l.part].packet_lengths.size(); });
    if (!agreed) on_ = false;
    return agreed;
}

} // namespace j2k
