#include "jpeg2000/data_end.h"

#include <algorithm>

namespace j2k {

namespace {

// Where the tile-part holding `offset` begins, and where the next begins
// (or the data end).
int64_t part_start(const tile_data_layout& data, int64_t offset) {
    auto after = std::upper_bound(data.part_starts.begin(), data.part_starts.end(), offset);
    return after == data.part_starts.begin() ? 0 : *(after - 1);
}
int64_t part_end(const tile_data_layout& data, int64_t offset) {
    auto after = std::upper_bound(data.part_starts.begin(), data.part_starts.end(), offset);
    return after == data.part_starts.end() ? data.size : *after;
}

} // namespace

bool within_tile_part(const tile_data_layout& data, int64_t start, int64_t end) {
    return end <= start || end <= part_end(data, start);
}

data_end_verdict judge_data_end(const tile_data_layout& data, const packets_stop& stop) {
    switch (stop.stop) {
        case packets_stop::how::header_inside:
            return data_end_verdict::cut;
        case packets_stop::how::data_end:
            // A packet never spans two tile-parts, so one the data end in
            // lies in the last; a truncation is only the encoder's where
            // every length agrees with the stream.
            if (stop.packet >= 0 && !within_tile_part(data, stop.packet, data.size))
                return data_end_verdict::runs_past;
            return data.whole ? data_end_verdict::truncated : data_end_verdict::cut;
        case packets_stop::how::every_packet:
            break;
    }
    // In a tile of several tile-parts each ends with a packet: those after
    // the tile-part holding the last packet are unused whole.
    const int64_t at = stop.packet;
    const bool several = data.part_starts.size() >= 2;
    if (at >= data.size || (several && part_start(data, at) == at)) return data_end_verdict::whole;
    // An SOP after the last packet marks a packet the tile does not have
    // (one written twice); a tile of one tile-part may be padded.
    return stop.sop_follows || several ? data_end_verdict::left_over : data_end_verdict::whole;
}

} // namespace j2k
