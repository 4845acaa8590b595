// Where the tile-parts of a code-stream may begin: the SOT segments found
// in its bytes, collected once per reading from a source that reads at any
// position. A tile-part length that does not lead to the next tile-part (or
// a length of 0 with more data after it) is mended by looking here rather
// than by scanning the data again, so a stream of thousands of bad lengths
// costs one pass over its bytes.
#pragma once

#include <cstdint>
#include <deque>

#include "jpeg2000/sources.h"

namespace j2k {

// What lies at a position of the data.
enum class sot_landing : uint8_t { data_end, past_end, eoc, sot, other };

// By the marker code there: an SOT whose segment is corrupt is the
// reader's to skip.
sot_landing landing_at(codestream_source& source, int64_t at);

class sot_index {
public:
    // `byte_limit`: what the index may take while it is made and kept;
    // beyond it the stream is refused (a hostile stream can hold an SOT
    // every few bytes).
    sot_index(codestream_source& source, int tiles, int64_t byte_limit)
        : source_(source), tiles_(tiles), byte_limit_(byte_limit) {}

    // The first SOT segment at or after `from` that reads as a tile-part
    // header and whose length leads on (to another SOT, the EOC or the
    // data's end or past it, or a length of 0); -1 when none.
    int64_t first_leading(int64_t from);
    // The first SOT segment at or after `from` that reads as a tile-part
    // header; -1 when none.
    int64_t first_candidate(int64_t from);
    // The first EOC marker at or after `from`; -1 when none.
    int64_t first_eoc(int64_t from);
    // The memory the index holds.
    int64_t bytes() const;
    // Whether 12 bytes are an SOT segment that can head a tile-part of a
    // stream of `tiles` tiles.
    static bool reads_as_sot(const uint8_t* b, int tiles);

private:
    void collect();

    codestream_source& source_;
    int tiles_;
    int64_t byte_limit_;
    bool collected_ = false;
    // In order: the position of every SOT segment that reads as a header,
    // the indices of those whose lengths lead on, and every EOC's position.
    // Held in blocks: growing them copies nothing (fresh memory is what a
    // hostile run of SOT segments costs).
    std::deque<int64_t> candidates_, eocs_;
    std::deque<uint32_t> leading_;
    // Where the last questions' answers lay in each.
    size_t candidate_hint_ = 0, leading_hint_ = 0, eoc_hint_ = 0;
};

} // namespace j2k
