#include "imglib/metadata/exif_pointers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kTiffHeader = 8;
// libexif reads no more than one APP1 segment holds.
constexpr size_t kMaxPayload = 0xFFFE;
constexpr size_t kEntry = 12;
// The EXIF directory holds the Interoperability pointer: two levels.
constexpr int kMaxDepth = 4;

struct Pointer {
    uint16_t tag;
    std::string_view name;
};

constexpr Pointer kPointers[] = {{0x8769, "EXIF"}, {0x8825, "GPS"}, {0xA005, "Interoperability"}};

class Tiff {
public:
    Tiff(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size), big_(bytes[0] == 'M') {}

    bool Valid() const {
        return (std::memcmp(bytes_, "II", 2) == 0 || std::memcmp(bytes_, "MM", 2) == 0) &&
               Get16(2) == 42;
    }

    uint32_t Get16(size_t at) const {
        return big_ ? uint32_t{bytes_[at]} << 8 | bytes_[at + 1]
                    : uint32_t{bytes_[at + 1]} << 8 | bytes_[at];
    }

    uint32_t Get32(size_t at) const {
        return big_ ? Get16(at) << 16 | Get16(at + 2) : Get16(at + 2) << 16 | Get16(at);
    }

    void Put16(size_t at, uint32_t v) {
        bytes_[at + (big_ ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
        bytes_[at + (big_ ? 1 : 0)] = static_cast<uint8_t>(v);
    }

    // A directory holds at least its entry count.
    bool Holds(uint32_t offset) const {
        return offset >= kTiffHeader && offset <= size_ && size_ - offset >= 2;
    }

    // Walks the directory at `offset` and those it points to; takes the
    // entries of bad pointers out, naming them in `bad`.
    void Walk(uint32_t offset, int depth, std::vector<std::string_view>* bad) {
        if (depth > kMaxDepth || !Holds(offset)) return;
        uint32_t count = Get16(offset);
        // As libexif does, the entries that fit.
        uint32_t fit = std::min<uint32_t>(count, static_cast<uint32_t>((size_ - offset - 2) / kEntry));
        for (uint32_t i = 0; i < fit;) {
            const size_t entry = offset + 2 + size_t{i} * kEntry;
            const uint32_t tag = Get16(entry);
            const auto pointer = std::find_if(std::begin(kPointers), std::end(kPointers),
                                              [&](const Pointer& p) { return p.tag == tag; });
            if (pointer == std::end(kPointers) || Holds(Get32(entry + 8))) {
                if (pointer != std::end(kPointers)) Walk(Get32(entry + 8), depth + 1, bad);
                ++i;
                continue;
            }
            bad->push_back(pointer->name);
            // The entries after it and the next directory's offset move up;
            // offsets count from the TIFF header, so none of them changes.
            const size_t end = std::min(offset + 2 + size_t{count} * kEntry + 4, size_);
            std::memmove(bytes_ + entry, bytes_ + entry + kEntry, end - entry - kEntry);
            Put16(offset, --count);
            --fit;
        }
    }

private:
    uint8_t* bytes_;
    size_t size_;
    bool big_;
};

} // namespace

std::vector<std::string_view> ILExifDropBadPointers(std::span<const uint8_t> payload,
                                                    std::vector<uint8_t>* kept) {
    std::vector<std::string_view> bad;
    if (payload.size() < sizeof kExifHeader + kTiffHeader ||
        std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) != 0)
        return bad;
    kept->assign(payload.begin(), payload.end());
    Tiff tiff(kept->data() + sizeof kExifHeader,
              std::min(kept->size(), kMaxPayload) - sizeof kExifHeader);
    if (tiff.Valid()) tiff.Walk(tiff.Get32(4), 0, &bad);
    return bad;
}
