#include "jpeg2000/sot_index.h"

#include <algorithm>
#include <cstring>

#include "jpeg2000/marker_codes.h"
#include "jpeg2000/messages.h"

namespace j2k {

namespace {

constexpr int sot_bytes = 12;
constexpr int64_t run = 1 << 16;

uint32_t psot_of(const uint8_t* b) {
    return static_cast<uint32_t>(b[6]) << 24 | b[7] << 16 | b[8] << 8 | b[9];
}

} // namespace

// SOT, Lsot 10, a tile of the stream, a length of 0 or one that holds the
// segment and its SOD, and a tile-part index below a non-zero count.
bool sot_index::reads_as_sot(const uint8_t* b, int tiles) {
    if ((b[0] << 8 | b[1]) != marker::SOT || (b[2] << 8 | b[3]) != marker::sot_length) return false;
    const uint32_t psot = psot_of(b);
    return (b[4] << 8 | b[5]) < tiles && (psot == 0 || psot >= 14) && (b[11] == 0 || b[10] < b[11]);
}

// One pass over the data, in runs that overlap by a segment's bytes.
void sot_index::scan() {
    std::vector<uint8_t> w(static_cast<size_t>(run + sot_bytes - 1));
    for (int64_t scanned = 0;; scanned += run) {
        const int64_t got = source_.read_at(scanned, w.data(), static_cast<int64_t>(w.size()));
        const uint8_t* const end = w.data() + std::max<int64_t>(got - sot_bytes + 1, 0);
        for (const uint8_t* b = w.data(); b < end; ++b) {
            b = static_cast<const uint8_t*>(std::memchr(b, 0xFF, static_cast<size_t>(end - b)));
            if (!b) break;
            const int64_t at = scanned + (b - w.data());
            if ((b[0] << 8 | b[1]) == marker::EOC)
                eocs_.push_back(at);
            else if (reads_as_sot(b, tiles_))
                found_.push_back({at, psot_of(b)});
            else
                continue;
            if (static_cast<double>(found_.size()) * sizeof(candidate) +
                    static_cast<double>(eocs_.size()) * sizeof(int64_t) >
                static_cast<double>(byte_limit_))
                refuse("The code-stream holds more tile-part markers than the image may take");
        }
        if (got < static_cast<int64_t>(w.size())) {
            size_ = scanned + std::max<int64_t>(got, 0);
            return;
        }
    }
}

size_t sot_index::lower_bound(int64_t at) const {
    return static_cast<size_t>(
        std::lower_bound(found_.begin(), found_.end(), at,
                         [](const candidate& c, int64_t v) { return c.at < v; }) -
        found_.begin());
}

// By the marker code there, as the reading goes on: an SOT whose segment
// is corrupt is the reader's to skip.
sot_landing sot_index::landing_at(int64_t at) {
    if (size_ < 0) collect();
    if (at >= size_) return at == size_ ? sot_landing::data_end : sot_landing::past_end;
    if (const size_t i = lower_bound(at); i < found_.size() && found_[i].at == at)
        return sot_landing::sot;
    uint8_t m[2];
    const int code = source_.read_at(at, m, 2) == 2 ? m[0] << 8 | m[1] : 0;
    return code == marker::SOT   ? sot_landing::sot
           : code == marker::EOC ? sot_landing::eoc
                                 : sot_landing::other;
}

bool sot_index::leads(candidate& c) {
    if (c.leads < 0) c.leads = c.psot == 0 || landing_at(c.at + c.psot) != sot_landing::other;
    return c.leads > 0;
}

// Every SOT of the data is collected at the first question, and each one's
// first leading successor found from the end: any question then costs a
// search, however many wrong lengths ask it.
void sot_index::collect() {
    scan();
    int64_t next = -1;
    for (size_t i = found_.size(); i-- > 0;) {
        if (leads(found_[i])) next = static_cast<int64_t>(i);
        found_[i].next_leading = next;
    }
}

int64_t sot_index::first_leading(int64_t from, int64_t to) {
    if (size_ < 0) collect();
    const size_t i = lower_bound(from);
    if (i == found_.size() || found_[i].next_leading < 0) return -1;
    const int64_t at = found_[static_cast<size_t>(found_[i].next_leading)].at;
    return at < to ? at : -1;
}

int64_t sot_index::first_eoc(int64_t from) {
    if (size_ < 0) collect();
    const auto i = std::lower_bound(eocs_.begin(), eocs_.end(), from);
    return i == eocs_.end() ? -1 : *i;
}

int64_t sot_index::first_candidate(int64_t from) {
    if (size_ < 0) collect();
    const size_t i = lower_bound(from);
    return i < found_.size() ? found_[i].at : -1;
}

} // namespace j2k
