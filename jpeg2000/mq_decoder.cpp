// The probability estimation table of the MQ coder (T.800 Table C.2),
// expanded to one entry per state and MPS.
#include "jpeg2000/mq_decoder.h"

#include <array>

namespace j2k {

namespace {

struct qe_row {
    uint16_t qe;
    uint8_t nmps, nlps, switch_mps;
};

constexpr qe_row qe_table[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

constexpr std::array<mq_state_entry, 94> expand() {
    std::array<mq_state_entry, 94> t{};
    for (int s = 0; s < 47; ++s)
        for (int m = 0; m < 2; ++m) {
            const qe_row& r = qe_table[s];
            const int lps_mps = m ^ r.switch_mps;
            t[2 * s + m] = {r.qe, static_cast<uint8_t>(2 * r.nmps + m),
                            static_cast<uint8_t>(2 * r.nlps + lps_mps)};
        }
    return t;
}

} // namespace

constinit const std::array<mq_state_entry, 94> mq_states = expand();

} // namespace j2k

namespace j2k {

// The register reads ahead of the byte-at-a-time reader of Annex C: the
// check takes that reader's state at the same point of the bit stream. A
// unit is what one byte-in brings: 8 bits, 7 after a 0xFF, or 8 one bits of
// a marker (after which every unit is a marker's).
bool mq_decoder::terminated_correctly(const uint8_t* bytes, int64_t length) const {
    const int64_t taken = p_ - bytes + 1; // bytes read into the register
    auto unit_bits = [&](int64_t i) { return i > 0 && bytes[i - 1] == 0xFF ? 7 : 8; };
    int64_t loaded = int64_t{8} * markers_;
    for (int64_t i = 0; i < taken; ++i)
        loaded += unit_bits(i);
    // Bits the comparisons have consumed, and the units the byte-at-a-time
    // reader holds for them: bytes, then markers.
    const int64_t consumed = loaded - ct_;
    int64_t held = 0, bytes_read = 0;
    while (bytes_read < taken && held < consumed)
        held += unit_bits(bytes_read++);
    int64_t markers = 0;
    if (held < consumed) {
        markers = (consumed - held + 7) / 8;
        held += 8 * markers;
    }
    const int ct = static_cast<int>(held - consumed);
    if (bytes_read <= length) return false;
    // Its register: the 16 compared bits and the unread bits below them.
    uint32_t c = static_cast<uint32_t>(c_ >> 40) & 0xFFFFFF;
    c &= ~((1u << (8 - ct)) - 1);
    int left = ct;
    ++markers;
    if (left == 0) {
        ++markers;
        left = 8;
    }
    return (markers == 2 || markers == 3) && (c >> (24 - left)) == 0;
}

bool raw_decoder::terminated_correctly(const uint8_t* bytes, int64_t length) const {
    int64_t at = p_ - bytes;
    uint32_t t = t_;
    int ct = ct_;
    uint32_t padding = 0x55;
    if (at < length && t == 0xFF && ct == 0) {
        t = bytes[at++];
        ct = 8;
        padding = 0x2A;
    }
    return at == length && (t & ((1u << ct) - 1)) == (padding >> (8 - ct));
}

} // namespace j2k
