#include "imglib/metadata/exif_pointers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kTiffHeader = 8;
// libexif reads no more than one APP1 segment holds.
constexpr size_t kMaxPayload = 0xFFFE;
constexpr size_t kEntry = 12;
constexpr uint16_t kNoTag = 0xFFFF;

constexpr ILExifPointerKind kPointers[] = {
    {0x8769, "EXIF"}, {0x8825, "GPS"}, {0xA005, "Interoperability"}};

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

    void Put32(size_t at, uint32_t v) {
        Put16(at + (big_ ? 0 : 2), v >> 16);
        Put16(at + (big_ ? 2 : 0), v & 0xFFFF);
    }

    // IFD 0 or the thumbnail directory as libexif reads them: the entries
    // that fit. Claims its bytes, its next offset included, and walks its
    // sub-directories; answers where its next offset lies (0: nowhere), or
    // -1 when it overlaps a directory read before.
    int64_t WalkMain(uint32_t offset) {
        if (offset < kTiffHeader || offset > size_ || size_ - offset < 2) return -1;
        const uint32_t count = Get16(offset);
        const uint32_t fit =
            std::min<uint32_t>(count, static_cast<uint32_t>((size_ - offset - 2) / kEntry));
        // Of a directory cut short, the entries libexif reads.
        if (!spans_.Claim(offset, std::min<uint64_t>(offset + 2 + uint64_t{fit} * kEntry + 4, size_)))
            return -1;
        const uint32_t kept = Walk(offset, count, fit);
        // Level by level: a directory a pointer of IFD 0 leads to is
        // claimed before those its sub-directories point to.
        for (size_t i = 0; i < queue_.size(); ++i)
            Walk(queue_[i].first, queue_[i].second, queue_[i].second);
        queue_.clear();
        const size_t next = offset + 2 + size_t{kept} * kEntry;
        return count == fit && size_ - next >= 4 ? static_cast<int64_t>(next) : 0;
    }

    void Lose(std::string_view name) {
        if (std::find(lost_.begin(), lost_.end(), name) == lost_.end()) lost_.push_back(name);
    }

    // The names of the sub-directories lost, each once.
    const std::vector<std::string_view>& Lost() const { return lost_; }

private:
    // A sub-directory is read whole or not at all; it is walked after the
    // directory that points to it.
    bool Enter(const ILExifPointerKind& kind, uint32_t offset) {
        if (std::find(walked_.begin(), walked_.end(), kind.tag) != walked_.end()) return false;
        if (offset < kTiffHeader || offset > size_ || size_ - offset < 2) return false;
        const uint32_t count = Get16(offset);
        if ((size_ - offset - 2) / kEntry < count ||
            !spans_.Claim(offset, offset + 2 + uint64_t{count} * kEntry))
            return false;
        walked_.push_back(kind.tag);
        queue_.push_back({offset, count});
        return true;
    }

    // Walks the directory's entries, taking out those of pointers to
    // sub-directories that are lost; the entries after them and the next
    // directory's offset move up (offsets count from the TIFF header, so
    // none of them changes). Answers the count of entries kept.
    uint32_t Walk(uint32_t offset, uint32_t count, uint32_t fit) {
        size_t to = offset + 2;
        for (uint32_t i = 0; i < fit; ++i) {
            const size_t entry = offset + 2 + size_t{i} * kEntry;
            const ILExifPointerKind* kind = ILExifPointerKindOf(static_cast<uint16_t>(Get16(entry)));
            if (kind && !Enter(*kind, Get32(entry + 8))) {
                Lose(kind->name);
                // A directory cut short has no end to move the rest up
                // to: the bytes after it may be values. The entry stays,
                // under a tag libexif knows in no directory.
                if (fit < count) {
                    Put16(entry, kNoTag);
                } else {
                    continue;
                }
            }
            if (to != entry) std::memmove(bytes_ + to, bytes_ + entry, kEntry);
            to += kEntry;
        }
        const uint32_t dropped = fit - static_cast<uint32_t>((to - offset - 2) / kEntry);
        if (dropped == 0) return count;
        const size_t rest = offset + 2 + size_t{fit} * kEntry;
        const size_t end = std::min(offset + 2 + size_t{count} * kEntry + 4, size_);
        std::memmove(bytes_ + to, bytes_ + rest, end - rest);
        Put16(offset, count - dropped);
        return count - dropped;
    }

    uint8_t* bytes_;
    size_t size_;
    bool big_;
    ILExifDirectorySpans spans_;
    std::vector<uint16_t> walked_;
    std::vector<std::pair<uint32_t, uint32_t>> queue_; // offset, count
    std::vector<std::string_view> lost_;
};

} // namespace

const ILExifPointerKind* ILExifPointerKindOf(uint16_t tag) {
    for (const ILExifPointerKind& kind : kPointers)
        if (kind.tag == tag) return &kind;
    return nullptr;
}

bool ILExifDirectorySpans::Claim(uint64_t begin, uint64_t end) {
    for (const Span& s : spans_)
        if (begin < s.end && s.begin < end) return false;
    spans_.push_back({begin, end});
    return true;
}

std::vector<std::string_view> ILExifDropBadPointers(std::span<const uint8_t> payload,
                                                    std::vector<uint8_t>* kept) {
    if (payload.size() < sizeof kExifHeader + kTiffHeader ||
        std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) != 0)
        return {};
    kept->assign(payload.begin(), payload.end());
    Tiff tiff(kept->data() + sizeof kExifHeader,
              std::min(kept->size(), kMaxPayload) - sizeof kExifHeader);
    if (!tiff.Valid()) return {};
    // libexif reads the directory after IFD 0 as the thumbnail's, and
    // follows its pointers too.
    const int64_t next = tiff.WalkMain(tiff.Get32(4));
    if (next > 0) {
        const uint32_t ifd1 = tiff.Get32(static_cast<size_t>(next));
        if (ifd1 != 0 && tiff.WalkMain(ifd1) < 0) {
            tiff.Put32(static_cast<size_t>(next), 0);
            tiff.Lose("thumbnail");
        }
    }
    return tiff.Lost();
}
