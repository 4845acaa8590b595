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

void sot_index::scan_to(int64_t position) {
    if (size_ >= 0 || scanned_ >= position) return;
    std::vector<uint8_t> w(static_cast<size_t>(run + sot_bytes - 1));
    while (size_ < 0 && scanned_ < position) {
        const int64_t got = source_.read_at(scanned_, w.data(), static_cast<int64_t>(w.size()));
        const uint8_t* const end = w.data() + std::max<int64_t>(got - sot_bytes + 1, 0);
        for (const uint8_t* b = w.data(); b < end; ++b) {
            b = static_cast<const uint8_t*>(std::memchr(b, 0xFF, static_cast<size_t>(end - b)));
            if (!b) break;
            if (!reads_as_sot(b, tiles_)) continue;
            found_.push_back({scanned_ + (b - w.data()), psot_of(b)});
            if (static_cast<double>(found_.size()) * sizeof(candidate) >
                static_cast<double>(byte_limit_))
                refuse("The code-stream holds more tile-part markers than the image may take");
        }
        if (got < static_cast<int64_t>(w.size())) {
            size_ = scanned_ + std::max<int64_t>(got, 0);
            scanned_ = size_;
        } else {
            scanned_ += run;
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
    uint8_t m[2];
    const int64_t got = source_.read_at(at, m, 2);
    if (got == 0) {
        uint8_t b;
        return at > 0 && source_.read_at(at - 1, &b, 1) == 1 ? sot_landing::data_end
                                                             : sot_landing::past_end;
    }
    const int code = got == 2 ? m[0] << 8 | m[1] : 0;
    return code == marker::SOT   ? sot_landing::sot
           : code == marker::EOC ? sot_landing::eoc
                                 : sot_landing::other;
}

bool sot_index::leads(candidate& c) {
    if (c.leads < 0) c.leads = c.psot == 0 || landing_at(c.at + c.psot) != sot_landing::other;
    return c.leads > 0;
}

int64_t sot_index::first_leading(int64_t from, int64_t to) {
    if (to != INT64_MAX) {
        scan_to(to);
        for (size_t i = lower_bound(from); i < found_.size() && found_[i].at < to; ++i)
            if (leads(found_[i])) return found_[i].at;
        return -1;
    }
    scan_to(INT64_MAX);
    if (!suffix_built_) {
        // From the end: each candidate's first leading one at or after it.
        int64_t next = -1;
        for (size_t i = found_.size(); i-- > 0;) {
            if (leads(found_[i])) next = static_cast<int64_t>(i);
            found_[i].next_leading = next;
        }
        suffix_built_ = true;
    }
    const size_t i = lower_bound(from);
    if (i == found_.size() || found_[i].next_leading < 0) return -1;
    return found_[static_cast<size_t>(found_[i].next_leading)].at;
}

int64_t sot_index::first_candidate(int64_t from) {
    for (;;) {
        const size_t i = lower_bound(from);
        if (i < found_.size()) return found_[i].at;
        if (size_ >= 0) return -1;
        scan_to(std::max(from, scanned_) + run);
    }
}

} // namespace j2k
