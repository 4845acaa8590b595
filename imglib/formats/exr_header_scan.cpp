// An OpenEXR file's header and chunk table read before the library opens
// it: whether every attribute fits the file, what the library allocates
// for the header, and which scan-line blocks have data.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imglib/byte_order.h"
#include "imglib/formats/exr.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr uint32_t kTiledFlag = 0x200;
constexpr uint32_t kNonImageFlags = 0x800 | 0x1000; // deep data, several parts
constexpr uint8_t kNoCompression = 0;
constexpr uint8_t kZipCompression = 3; // the header's default

// The value sizes OpenEXR reads for its fixed-size types whatever the size
// field says; 0 for other types. A field that differs puts the rest of the
// header out of step: a 1 KB file then asked for 1.8 GB.
int32_t FixedValueBytes(const std::string& type) {
    static constexpr struct {
        const char* type;
        int32_t bytes;
    } kFixed[] = {
        {"box2i", 16},    {"box2f", 16},   {"v2i", 8},   {"v2f", 8},    {"v3i", 12},
        {"v3f", 12},      {"int", 4},      {"float", 4}, {"double", 8}, {"compression", 1},
        {"lineOrder", 1}, {"tiledesc", 9}, {"m33f", 36}, {"m44f", 64},  {"chromaticities", 32}};
    for (const auto& f : kFixed)
        if (type == f.type) return f.bytes;
    return 0;
}

// OpenEXR reads a channel list up to its empty name, past its size field if
// need be: the list must end inside its value, and exactly there.
bool ReadChannelList(const std::string& value, ILExrHeaderScan* out) {
    size_t at = 0;
    while (at < value.size()) {
        const size_t end = value.find('\0', at);
        if (end == std::string::npos) return false;
        if (end == at) return end + 1 == value.size();
        const std::string name = value.substr(at, end - at);
        at = end + 1 + 16; // type, linear flag, reserved, x and y sampling
        if (at > value.size()) return false;
        const auto* fields = reinterpret_cast<const uint8_t*>(value.data()) + end + 1;
        const uint32_t type = ILGetLe32(fields);
        const int32_t xSampling = static_cast<int32_t>(ILGetLe32(fields + 8));
        const int32_t ySampling = static_cast<int32_t>(ILGetLe32(fields + 12));
        out->channels.push_back({type == 1 ? 2u : 4u, std::max(xSampling, 1),
                                 std::max(ySampling, 1)});
        if (name == "RY" || name == "BY") out->chroma = true;
    }
    return false;
}

void ReadValue(const std::string& name, const std::string& type, const std::string& value,
               ILExrHeaderScan* out) {
    const auto* v = reinterpret_cast<const uint8_t*>(value.data());
    if (name == "compression" && type == "compression") {
        out->compression = v[0];
    } else if (name == "dataWindow" && type == "box2i") {
        for (int i = 0; i < 4; ++i)
            out->window[i] = static_cast<int32_t>(ILGetLe32(v + 4 * i));
    } else if (name == "lineOrder" && type == "lineOrder") {
        out->decreasingY = v[0] == 1;
    } else if (name == "tiles" && type == "tiledesc") {
        out->tileWidth = ILGetLe32(v);
        out->tileHeight = ILGetLe32(v + 4);
        out->tileLevels = v[8] & 0x0F;
    }
}

// Lines per block of each compression; unknown ones as the largest.
uint32_t LinesPerBlock(uint8_t compression) {
    static constexpr uint32_t kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression < std::size(kLines) ? kLines[compression] : 256;
}

// Products and sums that pass 64 bits stay at the largest value, which no
// budget admits.
uint64_t Times(uint64_t a, uint64_t b) {
    uint64_t p;
    return __builtin_mul_overflow(a, b, &p) ? UINT64_MAX : p;
}
uint64_t Plus(uint64_t a, uint64_t b) {
    uint64_t p;
    return __builtin_add_overflow(a, b, &p) ? UINT64_MAX : p;
}

uint64_t BytesPerLine(const ILExrHeaderScan& s, uint64_t width) {
    uint64_t bytes = 0;
    for (const ILExrChannel& c : s.channels)
        bytes = Plus(bytes, Times(width / static_cast<uint64_t>(c.xSampling) + 1, c.sampleBytes));
    return bytes;
}

} // namespace

bool ILExrScanHeader(const char* name, uint64_t fileSize, ILExrHeaderScan* out) {
    *out = ILExrHeaderScan{};
    out->compression = kZipCompression;
    FilePtr f(std::fopen(name, "rb"), std::fclose);
    if (!f) return true; // OpenEXR reports the open failure itself
    uint8_t preamble[8];
    if (std::fread(preamble, 1, 8, f.get()) != 8) return true;
    out->version = ILGetLe32(preamble + 4);
    uint64_t at = 8;
    for (;;) {
        std::string attribute, type;
        for (std::string* text : {&attribute, &type}) {
            int c;
            while ((c = std::fgetc(f.get())) > 0 && text->size() < 256)
                text->push_back(static_cast<char>(c));
            if (c < 0) return false; // the header ends inside a name
            at += text->size() + 1;
            if (c > 0) return true; // a name longer than OpenEXR takes: its own error
            if (text == &attribute && attribute.empty()) {
                out->headerEnd = at;
                out->complete = true;
                return true;
            }
        }
        uint8_t size[4];
        if (std::fread(size, 1, 4, f.get()) != 4) return false;
        const int32_t bytes = static_cast<int32_t>(ILGetLe32(size));
        at += 4;
        if (bytes < 0 || uint64_t(bytes) > fileSize - std::min(at, fileSize)) return false;
        if (const int32_t fixed = FixedValueBytes(type); fixed && bytes != fixed) return false;
        std::string value(static_cast<size_t>(bytes), '\0');
        if (std::fread(value.data(), 1, value.size(), f.get()) != value.size()) return false;
        if (type == "chlist") {
            if (!ReadChannelList(value, out)) return false;
        } else if (bytes > 0) {
            ReadValue(attribute, type, value, out);
        }
        at += static_cast<uint64_t>(bytes);
    }
}

uint64_t ILExrHeaderBytes(const ILExrHeaderScan& s) {
    if (!s.complete) return 0;
    const uint64_t width = static_cast<uint64_t>(int64_t{s.window[2]} - s.window[0] + 1);
    const uint64_t height = static_cast<uint64_t>(int64_t{s.window[3]} - s.window[1] + 1);
    if (s.window[2] < s.window[0] || s.window[3] < s.window[1]) return 0;
    // A block's bytes, and for a compressed file the coder's buffers beside
    // them (up to three times as many).
    const uint64_t copies = s.compression == kNoCompression ? 1 : 4;
    uint64_t bytes = 0;
    if (s.version & kTiledFlag) {
        if (s.tileWidth == 0 || s.tileHeight == 0) return 0;
        const uint64_t tiles = (width / s.tileWidth + 1) * (height / s.tileHeight + 1);
        const uint64_t tileWidth = std::min<uint64_t>(s.tileWidth, width);
        const uint64_t tileHeight = std::min<uint64_t>(s.tileHeight, height);
        // Mipmap and ripmap levels add up to three times the first level's
        // tiles to the offset tables.
        bytes = Plus(Times(Times(BytesPerLine(s, tileWidth), tileHeight), copies),
                     Times(tiles, (s.tileLevels == 0 ? 1 : 4) * sizeof(uint64_t)));
    } else {
        const uint64_t lines = LinesPerBlock(s.compression);
        bytes = Plus(Times(Times(BytesPerLine(s, width), lines), copies),
                     (height / lines + 1) * sizeof(uint64_t));
    }
    // Luminance and chroma files are filtered over about 33 rows of RGBA.
    if (s.chroma) bytes = Plus(bytes, width * 33 * 8);
    return bytes;
}

int64_t ILExrRowsWithData(const char* name, uint64_t fileSize, const ILExrHeaderScan& s) {
    const int64_t height = int64_t{s.window[3]} - s.window[1] + 1;
    if (!s.complete || (s.version & (kTiledFlag | kNonImageFlags)) || height <= 0) return -1;
    FilePtr f(std::fopen(name, "rb"), std::fclose);
    if (!f) return -1;
    const uint64_t lines = LinesPerBlock(s.compression);
    const uint64_t blocks = (static_cast<uint64_t>(height) + lines - 1) / lines;
    // Offsets beyond the file's end stand for blocks it cannot hold.
    std::vector<uint64_t> offsets(std::min<uint64_t>(blocks, fileSize / sizeof(uint64_t) + 1), 0);
    if (std::fseek(f.get(), static_cast<long>(s.headerEnd), SEEK_SET) != 0) return 0;
    bool complete = true;
    for (uint64_t& o : offsets) {
        uint8_t b[8];
        if (std::fread(b, 1, 8, f.get()) != 8) break;
        o = ILGetLe32(b) | uint64_t{ILGetLe32(b + 4)} << 32;
        if (static_cast<int64_t>(o) <= 0) complete = false;
    }
    if (offsets.size() < blocks) complete = false;
    const auto chunkAt = [&](uint64_t offset, int32_t* bytes) {
        uint8_t b[8];
        if (offset == 0 || offset > fileSize - std::min<uint64_t>(8, fileSize)) return false;
        if (std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
        if (std::fread(b, 1, 8, f.get()) != 8) return false;
        *bytes = static_cast<int32_t>(ILGetLe32(b + 4));
        return true;
    };
    if (!complete) {
        // OpenEXR rebuilds a table with empty entries from the blocks that
        // follow it one after the other, as a writer cut short left them.
        std::fill(offsets.begin(), offsets.end(), 0);
        uint64_t at = s.headerEnd + blocks * sizeof(uint64_t);
        for (uint64_t i = 0; i < offsets.size(); ++i) {
            int32_t bytes = 0;
            if (!chunkAt(at, &bytes) || bytes < 0) break;
            offsets[s.decreasingY ? offsets.size() - 1 - i : i] = at;
            at += 8 + static_cast<uint64_t>(bytes);
        }
    }
    for (uint64_t i = 0; i < blocks; ++i) {
        int32_t bytes = 0;
        if (i >= offsets.size() || !chunkAt(offsets[i], &bytes) || bytes <= 0 ||
            offsets[i] + 8 + static_cast<uint64_t>(bytes) > fileSize)
            return static_cast<int64_t>(i * lines);
    }
    return height;
}
