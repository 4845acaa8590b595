#include "jpeg2000/packet_lengths.h"

namespace j2k {

bool read_packet_lengths(const std::vector<std::vector<uint8_t>>& segments,
                         std::vector<uint32_t>& lengths) {
    uint64_t value = 0;
    bool open = false;
    for (const std::vector<uint8_t>& s : segments)
        for (const uint8_t b : s) {
            value = value << 7 | (b & 0x7F);
            open = b & 0x80;
            // A length past 32 bits is past any tile-part's.
            if (value > UINT32_MAX) return false;
            if (!open) {
                lengths.push_back(static_cast<uint32_t>(value));
                value = 0;
            }
        }
    return !open;
}

packet_ends::packet_ends(const tile_data_record& data) : data_(data) {
    on_ = !data.parts.empty() && data.parts.front().lengths_given;
}

bool packet_ends::agrees(int64_t end) {
    if (!on_) return true;
    // The next length, in this tile-part's segments or a later one's.
    while (part_ < data_.parts.size() && at_ == data_.parts[part_].packet_lengths.size()) {
        ++part_;
        at_ = 0;
    }
    if (part_ == data_.parts.size()) return false;
    end_ += data_.parts[part_].packet_lengths[at_++];
    return end == end_;
}

} // namespace j2k
