// The pointers of EXIF data to its sub-directories (EXIF, GPS,
// Interoperability), checked before libexif parses it: libexif gives up the
// rest of a directory at a pointer past the data's end, losing the entries
// after it, reads the TIFF header as a directory at a pointer into it, and
// drops without a word a directory it has read before. A hostile file can
// point them anywhere: at IFD 0, at themselves, at one another, into the
// middle of a directory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The sub-directory a pointer tag names, with its name for messages; null
// for any other tag.
struct ILExifPointerKind {
    uint16_t tag;
    std::string_view name;
};
const ILExifPointerKind* ILExifPointerKindOf(uint16_t tag);

// The bytes the directories of one EXIF structure take. Each directory is
// read once and none shares bytes with another: a directory that would
// overlap one already claimed is a loop, a shared target or a pointer into
// the middle of a directory, and is not read. This bounds every walk by the
// size of the data and the number of kinds.
class ILExifDirectorySpans {
public:
    // Claims [begin, end); false when it overlaps a claimed span.
    bool Claim(uint64_t begin, uint64_t end);

private:
    struct Span {
        uint64_t begin, end;
    };
    std::vector<Span> spans_;
};

// The names of the directories lost ("EXIF", "GPS", "Interoperability",
// "thumbnail"), each once, in the order met; the payload in `kept` without the pointers to
// them when there are any. A sub-directory is lost when its pointer leads
// outside the data or into the TIFF header, when its entries run past the
// data's end, when it overlaps a directory read before (IFD 0, itself,
// another sub-directory) or when a directory of its kind was read already;
// the thumbnail directory after IFD 0 when it lies outside the data or
// overlaps a directory read before.
// Only a payload with the APP1 EXIF header is looked at. May throw
// std::bad_alloc.
std::vector<std::string_view> ILExifDropBadPointers(std::span<const uint8_t> payload,
                                                    std::vector<uint8_t>* kept);
