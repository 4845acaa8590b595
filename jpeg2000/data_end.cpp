#include "jpeg2000/data_end.h"

#include <algorithm>

namespace j2k {

namespace {

std::vector<tile_data_record::part>::const_iterator part_after(const tile_data_record& data,
                                                               int64_t offset) {
    return std::upper_bound(
        data.parts.begin(), data.parts.end(), offset,
        [](int64_t at, const tile_data_record::part& p) { return at < p.start; });
}

// Every length agrees with the stream and every announced tile-part came.
bool lengths_agree(const tile_data_record& data) {
    return !data.parts.empty() &&
           std::all_of(data.parts.begin(), data.parts.end(),
                       [](const tile_data_record::part& p) { return length_agrees(p.fit); }) &&
           static_cast<int64_t>(data.parts.size()) >= data.announced;
}

} // namespace

int64_t tile_data_record::part_start(int64_t offset) const {
    const auto after = part_after(*this, offset);
    return after == parts.begin() ? 0 : (after - 1)->start;
}

int64_t tile_data_record::part_end(int64_t offset) const {
    const auto after = part_after(*this, offset);
    return after == parts.end() ? size : after->start;
}

bool tile_parts_cut(const tile_data_record& data) {
    return static_cast<int64_t>(data.parts.size()) < data.announced ||
           std::any_of(data.parts.begin(), data.parts.end(), [](const tile_data_record::part& p) {
               return p.fit == tile_part_fit::past_data_end;
           });
}

bool within_tile_part(const tile_data_record& data, int64_t start, int64_t end) {
    return end <= start || end <= data.part_end(start);
}

data_end_verdict judge_data_end(const tile_data_record& data, const packets_stop& stop) {
    // Data cut short are cut however far their packets go.
    if (tile_parts_cut(data)) return data_end_verdict::cut;
    switch (stop.stop) {
        case packets_stop::how::header_inside:
            return data_end_verdict::cut;
        case packets_stop::how::data_end:
            // A packet never spans two tile-parts, so one the data end in
            // lies in the last; a truncation is only the encoder's where
            // every length agrees with the stream.
            if (stop.packet >= 0 && !within_tile_part(data, stop.packet, data.size))
                return data_end_verdict::runs_past;
            return lengths_agree(data) ? data_end_verdict::truncated : data_end_verdict::cut;
        case packets_stop::how::every_packet:
            break;
    }
    // In a tile of several tile-parts each ends with a packet: those after
    // the tile-part holding the last packet are unused whole.
    const int64_t at = stop.packet;
    const bool several = data.parts.size() >= 2;
    if (at >= data.size || (several && data.part_start(at) == at)) return data_end_verdict::whole;
    // An SOP after the last packet marks a packet the tile does not have
    // (one written twice); a tile of one tile-part may be padded.
    return stop.sop_follows || several ? data_end_verdict::left_over : data_end_verdict::whole;
}

} // namespace j2k
