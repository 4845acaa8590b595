// Where the raw data of a TIFF-based camera file (a DNG) end, as their
// directory says. LibRaw keeps where the data start but not the byte
// counts of their strips or tiles: the directory is found by walking the
// TIFF directories (the chain from the header and their sub-directories),
// and its byte counts give each strip's or tile's end. Uncompressed strips
// are read row by row, each row starting on a byte: what the decoder reads
// of one is its rows, whatever its byte count claims.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "imglib/formats/raw.h"

namespace {

constexpr uint16_t kSubIfds = 330;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kRowsPerStrip = 278;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileOffsets = 324;
constexpr uint16_t kTileByteCounts = 325;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kIfd = 13;
// Bounds on what a damaged file may make the walk read.
constexpr size_t kMaxDirectories = 64;
constexpr uint32_t kMaxEntries = 4096;
constexpr uint32_t kMaxValues = 1u << 20;

struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    std::array<uint8_t, 4> value{}; // the value itself, or where the values lie
};

class Reader {
public:
    Reader(LibRaw_abstract_datastream* input, bool little) : input_(input), little_(little) {}

    uint32_t U16(const uint8_t* b) const { return little_ ? b[0] | b[1] << 8 : b[0] << 8 | b[1]; }
    uint32_t U32(const uint8_t* b) const {
        return little_ ? b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24
                       : uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
    }
    bool Read(int64_t at, void* out, size_t n) {
        return input_->seek(at, SEEK_SET) == 0 && input_->read(out, 1, n) == static_cast<int>(n);
    }

    // The entry's SHORT or LONG values (the first `most` of them), inline or
    // where its value points.
    bool Values(const Entry& e, std::vector<uint32_t>* out, uint32_t most = kMaxValues) {
        const size_t size = e.type == kShort ? 2 : e.type == kLong || e.type == kIfd ? 4 : 0;
        if (!size || e.count == 0 || e.count > kMaxValues) return false;
        const uint32_t count = std::min(e.count, most);
        std::vector<uint8_t> bytes(size * count);
        if (size * e.count <= 4)
            std::copy_n(e.value.begin(), bytes.size(), bytes.begin());
        else if (!Read(U32(e.value.data()), bytes.data(), bytes.size()))
            return false;
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i)
            (*out)[i] = size == 2 ? U16(&bytes[2 * i]) : U32(&bytes[4 * i]);
        return true;
    }

private:
    LibRaw_abstract_datastream* input_;
    bool little_;
};

// The ends of the strips or tiles at starts with the byte counts lengths.
// Uncompressed ones are read row by row, each row starting on a byte: what
// is read of a strip, or of a tile within the picture, is its rows, whatever
// its count claims. Such tiles of 16-bit samples are mapped for the stream,
// which hands LibRaw their rows as one raster.
ILRawDataEnds Ends(LibRaw& raw, const std::vector<uint32_t>& starts,
                   const std::vector<uint32_t>& lengths, const Entry* tiles,
                   const Entry& rowsPerStrip, Reader& r) {
    const unpacker_data_t& unpacker = raw.get_internal_data_pointer()->unpacker_data;
    const libraw_image_sizes_t& s = raw.imgdata.sizes;
    const uint64_t bits = uint64_t{std::max(unpacker.tiff_samples, 1u)} * unpacker.tiff_bps;
    const bool plain = unpacker.tiff_compress == 1 && bits;
    ILRawDataEnds ends;
    for (size_t i = 0; i < starts.size(); ++i)
        ends.claimed = std::max(ends.claimed, int64_t{starts[i]} + lengths[i]);
    ends.needed = ends.claimed;
    const uint32_t tw = unpacker.tile_width, tl = unpacker.tile_length;
    if (tiles && plain && unpacker.tiff_bps == 16 && tw && tl && tw < (1u << 24) &&
        tl < (1u << 24)) {
        const uint64_t across = (s.raw_width + uint64_t{tw} - 1) / tw;
        const uint64_t down = (s.raw_height + uint64_t{tl} - 1) / tl;
        if (across * down != starts.size()) return ends;
        ILRawTiles& map = ends.tiles;
        map.start = unpacker.data_offset;
        map.rowBytes = s.raw_width * bits / 8;
        map.rows = s.raw_height;
        map.tileRowBytes = tw * bits / 8;
        map.tileRows = tl;
        map.across = static_cast<uint32_t>(across);
        map.offsets = starts;
        ends.needed = 0;
        for (size_t i = 0; i < starts.size(); ++i) {
            const uint64_t x = i % across * tw, y = i / across * tl;
            const uint64_t rows = std::min<uint64_t>(tl, s.raw_height - y);
            const uint64_t used = std::min<uint64_t>(tw, s.raw_width - x) * bits / 8;
            ends.needed =
                std::max(ends.needed,
                         static_cast<int64_t>(starts[i] + (rows - 1) * map.tileRowBytes + used));
        }
        return ends;
    }
    const uint64_t rowBytes = (s.raw_width * bits + 7) / 8;
    std::vector<uint32_t> rows;
    uint32_t stripRows = s.raw_height;
    if (rowsPerStrip.tag && r.Values(rowsPerStrip, &rows, 1) && rows[0])
        stripRows = std::min<uint32_t>(rows[0], s.raw_height);
    if (tiles || !plain || !rowBytes || !stripRows) return ends;
    ends.needed = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t left = s.raw_height - std::min<uint64_t>(s.raw_height, i * stripRows);
        const uint64_t read = rowBytes * std::min<uint64_t>(stripRows, left);
        ends.needed = std::max(ends.needed, static_cast<int64_t>(starts[i] + read));
    }
    return ends;
}

} // namespace

ILRawDataEnds ILRawDataEnd(LibRaw& raw) {
    libraw_internal_data_t* internal = raw.get_internal_data_pointer();
    LibRaw_abstract_datastream* input = internal->internal_data.input;
    const unpacker_data_t& unpacker = internal->unpacker_data;
    if (!input) return {};
    const bool little = unpacker.order == 0x4949;
    Reader r(input, little);
    uint8_t head[8];
    if (!r.Read(0, head, sizeof head) || head[0] != head[1] || head[0] != (little ? 'I' : 'M'))
        return {};
    std::vector<uint32_t> pending = {r.U32(head + 4)}, seen;
    while (!pending.empty() && seen.size() < kMaxDirectories) {
        const uint32_t at = pending.back();
        pending.pop_back();
        if (at == 0 || std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        seen.push_back(at);
        uint8_t countBytes[2];
        if (!r.Read(at, countBytes, 2)) continue;
        const uint32_t n = r.U16(countBytes);
        if (n > kMaxEntries) continue;
        std::vector<uint8_t> bytes(12 * size_t{n} + 4);
        if (!r.Read(int64_t{at} + 2, bytes.data(), bytes.size())) continue;
        Entry strips, stripCounts, tiles, tileCounts, rowsPerStrip;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* b = &bytes[12 * size_t{i}];
            Entry e{static_cast<uint16_t>(r.U16(b)),
                    static_cast<uint16_t>(r.U16(b + 2)),
                    r.U32(b + 4),
                    {b[8], b[9], b[10], b[11]}};
            if (e.tag == kStripOffsets) strips = e;
            if (e.tag == kStripByteCounts) stripCounts = e;
            if (e.tag == kRowsPerStrip) rowsPerStrip = e;
            if (e.tag == kTileOffsets) tiles = e;
            if (e.tag == kTileByteCounts) tileCounts = e;
            std::vector<uint32_t> children;
            if (e.tag == kSubIfds && r.Values(e, &children))
                pending.insert(pending.end(), children.begin(), children.end());
        }
        pending.push_back(r.U32(&bytes[12 * size_t{n}]));
        // The directory of the raw data: LibRaw's offset is where its tile
        // offsets lie, or the first strip's or tile's own.
        const bool tiled = tiles.tag != 0;
        const Entry& offsets = tiled ? tiles : strips;
        const Entry& counts = tiled ? tileCounts : stripCounts;
        const int64_t start = unpacker.data_offset;
        std::vector<uint32_t> starts, lengths;
        if (!offsets.tag || (!(tiled && r.U32(offsets.value.data()) == start) &&
                             !(r.Values(offsets, &starts, 1) && starts[0] == start)))
            continue;
        if (!counts.tag || !r.Values(offsets, &starts) || !r.Values(counts, &lengths) ||
            starts.size() != lengths.size())
            return {};
        return Ends(raw, starts, lengths, tiled ? &tiles : nullptr, rowsPerStrip, r);
    }
    return {};
}
