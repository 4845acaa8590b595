#include "jpeg2000/sot_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "jpeg2000/marker_codes.h"
#include "jpeg2000/messages.h"

namespace j2k {

namespace {

constexpr int sot_bytes = 12;
constexpr int64_t run = 1 << 16;

uint32_t psot_of(const uint8_t* b) {
    return static_cast<uint32_t>(b[6]) << 24 | b[7] << 16 | b[8] << 8 | b[9];
}

// The first element not below v, looked for from where the last question
// ended: the reading moves forward, so most answers lie a step or two on.
template <typename T>
size_t lower_bound_from(const std::deque<T>& c, size_t& hint, T v) {
    size_t i = std::min(hint, c.size());
    if (i > 0 && c[i - 1] >= v) {
        i = static_cast<size_t>(std::lower_bound(c.begin(), c.begin() + static_cast<long>(i), v) -
                                c.begin());
    } else {
        for (int step = 0; step < 8 && i < c.size() && c[i] < v; ++step)
            ++i;
        if (i < c.size() && c[i] < v)
            i = static_cast<size_t>(
                std::lower_bound(c.begin() + static_cast<long>(i), c.end(), v) - c.begin());
    }
    hint = i;
    return i;
}

int64_t first_at_or_after(const std::deque<int64_t>& at, size_t& hint, int64_t from) {
    const size_t i = lower_bound_from(at, hint, from);
    return i == at.size() ? -1 : at[i];
}

template <typename Container>
double held_bytes(const Container& v) {
    return static_cast<double>(v.size()) * sizeof(typename Container::value_type);
}

// Where a candidate's length leads, waiting for the scan to reach it.
struct landing_due {
    int64_t at;
    size_t candidate;
    bool operator>(const landing_due& o) const { return at > o.at; }
};

} // namespace

sot_landing landing_at(codestream_source& source, int64_t at) {
    uint8_t m[2];
    const int64_t got = source.read_at(at, m, 2);
    if (got == 2) {
        const int code = m[0] << 8 | m[1];
        return code == marker::SOT   ? sot_landing::sot
               : code == marker::EOC ? sot_landing::eoc
                                     : sot_landing::other;
    }
    if (got == 1 || at == 0) return sot_landing::other;
    return source.read_at(at - 1, m, 1) == 1 ? sot_landing::data_end : sot_landing::past_end;
}

// SOT, Lsot 10, a tile of the stream, a length of 0 or one that holds the
// segment and its SOD, and a tile-part index below a non-zero count.
bool sot_index::reads_as_sot(const uint8_t* b, int tiles) {
    if ((b[0] << 8 | b[1]) != marker::SOT || (b[2] << 8 | b[3]) != marker::sot_length) return false;
    const uint32_t psot = psot_of(b);
    return (b[4] << 8 | b[5]) < tiles && (psot == 0 || psot >= 14) && (b[11] == 0 || b[10] < b[11]);
}

// One pass over the data, in runs that overlap by a segment's bytes. Where
// each candidate's length leads is read as the pass reaches it, so that no
// byte is read twice and none out of order; a length that leads to the
// data's end or past it leads on, one that ends a byte before the end does
// not.
void sot_index::collect() {
    collected_ = true;
    std::vector<uint8_t> w(static_cast<size_t>(run + sot_bytes - 1));
    std::deque<uint8_t> leads;
    std::vector<landing_due> due; // a heap, the nearest first
    const auto check_memory = [&] {
        if (held_bytes(candidates_) + held_bytes(leading_) + held_bytes(eocs_) +
                held_bytes(leads) + held_bytes(due) >
            static_cast<double>(byte_limit_))
            refuse("The code-stream holds more tile-part markers than the image may take");
    };
    int64_t size = 0;
    for (int64_t scanned = 0;; scanned += run) {
        const int64_t got = source_.read_at(scanned, w.data(), static_cast<int64_t>(w.size()));
        const uint8_t* const end = w.data() + std::max<int64_t>(got - sot_bytes + 1, 0);
        for (const uint8_t* b = w.data(); b < end; ++b) {
            b = static_cast<const uint8_t*>(std::memchr(b, 0xFF, static_cast<size_t>(end - b)));
            if (!b) break;
            const int64_t at = scanned + (b - w.data());
            if ((b[0] << 8 | b[1]) == marker::EOC) {
                eocs_.push_back(at);
            } else if (reads_as_sot(b, tiles_) && candidates_.size() < UINT32_MAX) {
                const uint32_t psot = psot_of(b);
                leads.push_back(psot == 0);
                if (psot != 0) {
                    due.push_back({at + psot, candidates_.size()});
                    std::push_heap(due.begin(), due.end(), std::greater<>());
                }
                candidates_.push_back(at);
            } else {
                continue;
            }
            check_memory();
        }
        // The landings whose two bytes this run holds.
        const int64_t settled = scanned + std::min(got - 1, run);
        while (!due.empty() && due.front().at < settled) {
            const uint8_t* m = w.data() + (due.front().at - scanned);
            const int code = m[0] << 8 | m[1];
            leads[due.front().candidate] = code == marker::SOT || code == marker::EOC;
            std::pop_heap(due.begin(), due.end(), std::greater<>());
            due.pop_back();
        }
        if (got < static_cast<int64_t>(w.size())) {
            size = scanned + std::max<int64_t>(got, 0);
            break;
        }
    }
    for (const landing_due& d : due)
        leads[d.candidate] = d.at != size - 1;
    for (uint32_t i = 0; !leads.empty(); ++i, leads.pop_front())
        if (leads.front()) {
            leading_.push_back(i);
            if (i % run == 0) check_memory();
        }
}

int64_t sot_index::bytes() const {
    return static_cast<int64_t>(held_bytes(candidates_) + held_bytes(leading_) +
                                held_bytes(eocs_));
}

int64_t sot_index::first_leading(int64_t from) {
    if (!collected_) collect();
    const size_t first = lower_bound_from(candidates_, candidate_hint_, from);
    const size_t i = lower_bound_from(leading_, leading_hint_, static_cast<uint32_t>(first));
    return i == leading_.size() ? -1 : candidates_[leading_[i]];
}

int64_t sot_index::first_eoc(int64_t from) {
    if (!collected_) collect();
    return first_at_or_after(eocs_, eoc_hint_, from);
}

int64_t sot_index::first_candidate(int64_t from) {
    if (!collected_) collect();
    return first_at_or_after(candidates_, candidate_hint_, from);
}

} // namespace j2k
