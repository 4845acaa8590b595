// The tables of an old-style JPEG file (JPEGQTables, JPEGDCTables,
// JPEGACTables): offsets into the file, which libtiff's codec reads before
// it decodes any strip. Tables the file does not hold fail every strip
// alike; the directory tells, so a header-only load answers as the full
// one and names them.
#include <unistd.h>

#include <cstdint>

#include "imglib/formats/tiff.h"

namespace {

constexpr uint64_t kQuantTableBytes = 64;
constexpr uint64_t kHuffmanCountBytes = 16; // codes of each length, 1 to 16

// Whether count bytes at offset are in the file of fileSize bytes (read
// into to, when given).
bool Holds(int fd, uint64_t fileSize, uint64_t offset, uint64_t count, uint8_t* to) {
    if (offset == 0 || offset > fileSize || count > fileSize - offset) return false;
    return !to || pread(fd, to, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

// Whether the Huffman table at offset (its counts, then that many values)
// is in the file.
bool HuffmanTableHeld(int fd, uint64_t fileSize, uint64_t offset) {
    uint8_t counts[kHuffmanCountBytes];
    if (!Holds(fd, fileSize, offset, sizeof counts, counts)) return false;
    uint64_t values = 0;
    for (const uint8_t c : counts)
        values += c;
    return Holds(fd, fileSize, offset + sizeof counts, values, nullptr);
}

} // namespace

bool ILTiffOldJpegTablesHeld(TIFF* tif, uint64_t fileSize) {
    // The interchange stream, when there is one, brings tables of its own.
    uint64_t interchange = 0;
    if (TIFFGetField(tif, TIFFTAG_JPEGIFOFFSET, &interchange) && interchange != 0) return true;
    // libtiff drops a table tag whose list of offsets lies past the file's
    // end as it reads the directory: the directory's entry tells.
    for (const uint32_t tag : {TIFFTAG_JPEGQTABLES, TIFFTAG_JPEGDCTABLES, TIFFTAG_JPEGACTABLES}) {
        ILTiffEntry e;
        if (ILTiffFindEntry(tif, tag, &e) && !e.inlined &&
            (e.size == 0 || e.offset > fileSize || e.count > (fileSize - e.offset) / e.size))
            return false;
    }
    const int fd = TIFFFileno(tif);
    uint32_t count = 0;
    const uint64_t* offsets = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGQTABLES, &count, &offsets) && offsets)
        for (uint32_t i = 0; i < count; ++i)
            if (!Holds(fd, fileSize, offsets[i], kQuantTableBytes, nullptr)) return false;
    for (const uint32_t tag : {TIFFTAG_JPEGDCTABLES, TIFFTAG_JPEGACTABLES}) {
        if (!TIFFGetField(tif, tag, &count, &offsets) || !offsets) continue;
        for (uint32_t i = 0; i < count; ++i)
            if (!HuffmanTableHeld(fd, fileSize, offsets[i])) return false;
    }
    return true;
}
