// One strip or tile of one plane, decoded by libtiff into the caller's
// buffer with the library's own stages after it: the predictor undone,
// min-is-white samples turned over, the grey table applied and LogLuv's XYZ
// turned into RGB. What does not arrive is zero; what the codec reports
// damaged counts as not read, and the reason is noted for the reader's one
// message.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imglib/byte_count.h"
#include "imglib/formats/tiff.h"

void ILTiffNoteDamage(ILTiffDamage* damage, const char* text) {
    if (damage->first[0])
        ++damage->more;
    else
        std::snprintf(damage->first, sizeof damage->first, "%s", text);
}

ILResult ILTiffDamageResult(ILHandle* h, const ILTiffDamage& damage, bool tiles) {
    if (damage.outOfMemory) return ILReportOutOfMemory(h, 0);
    if (damage.unsupported[0]) {
        ILError(h, damage.unsupported);
        return IL_UNSUPPORTED_FORMAT;
    }
    if (!damage.first[0]) return IL_OK;
    if (damage.more == 0)
        ILError(h, damage.first);
    else
        ILErrorF(h, "%s (and %u more damaged %s%s)", damage.first, damage.more,
                 tiles ? "tile" : "strip", damage.more == 1 ? "" : "s");
    return damage.anyData ? IL_PARTIAL : IL_FAILED;
}

uint64_t ILTiffStoredBytes(const ILTiffSource& src, uint32_t index) {
    const uint64_t taken = TIFFGetStrileByteCount(src.tif, index);
    return index == 0 && src.directoryStripBytes ? std::min(src.directoryStripBytes, taken) : taken;
}

namespace {

// The bytes an uncompressed strip or tile stores, fewer than its rows need,
// read as they are and put in the bit and byte order libtiff's decoding
// gives: its own read would take the rows' size, running on past the stored
// bytes (into what follows them, or past the file's end).
tmsize_t ReadShortData(const ILTiffSource& src, bool tile, uint32_t index, uint8_t* at,
                       uint64_t stored) {
    const tmsize_t n = tile ? TIFFReadRawTile(src.tif, index, at, static_cast<tmsize_t>(stored))
                            : TIFFReadRawStrip(src.tif, index, at, static_cast<tmsize_t>(stored));
    if (n <= 0) return n;
    uint16_t fill = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(src.tif, TIFFTAG_FILLORDER, &fill);
    if (fill == FILLORDER_LSB2MSB) TIFFReverseBits(at, n);
    if (!TIFFIsByteSwapped(src.tif)) return n;
    switch (src.bitsPerSample) {
        case 16:
            TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(at), n / 2);
            break;
        case 24:
            TIFFSwabArrayOfTriples(at, n / 3);
            break;
        case 32:
            TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(at), n / 4);
            break;
        case 64:
            TIFFSwabArrayOfDouble(reinterpret_cast<double*>(at), n / 8);
            break;
        default:
            break;
    }
    return n;
}

} // namespace

void ILTiffCheckChunk(const ILTiffSource& src, bool tile, uint32_t index, uint64_t expected,
                      uint64_t fileSize, ILTiffDamage* damage) {
    const uint64_t offset = TIFFGetStrileOffset(src.tif, index);
    const uint64_t stored = src.uncompressed ? ILTiffStoredBytes(src, index)
                                             : TIFFGetStrileByteCount(src.tif, index);
    char text[512];
    if (src.uncompressed && stored < expected) {
        std::snprintf(text, sizeof text, "Not enough data for %s %u: %s bytes stored, %s needed",
                      tile ? "tile" : "strip", index, ILGroupedBytes(stored).text,
                      ILGroupedBytes(expected).text);
        ILTiffNoteDamage(damage, text);
        // The reader keeps the rows the stored bytes hold, when the file
        // holds them.
        if (stored > 0 && offset <= fileSize && stored <= fileSize - offset)
            damage->anyData = true;
        return;
    }
    // libtiff refuses compressed data of no bytes.
    if (!src.uncompressed && stored == 0) {
        std::snprintf(text, sizeof text, "The image directory gives %s %u an invalid size",
                      tile ? "tile" : "strip", index);
        ILTiffNoteDamage(damage, text);
        return;
    }
    // libtiff reads uncompressed rows alone, compressed data whole.
    const uint64_t read = src.uncompressed ? expected : stored;
    if (offset <= fileSize && read <= fileSize - offset) {
        damage->anyData = true;
        return;
    }
    ILTiffCutShortText(tile, index, offset < fileSize ? fileSize - offset : 0, read, text);
    ILTiffNoteDamage(damage, text);
    if (src.decodesCut && offset < fileSize) damage->anyData = true;
}

void ILTiffReadChunk(const ILTiffSource& src, bool tile, uint32_t index, uint32_t plane,
                     uint8_t* at, uint64_t size, uint64_t expected, ILTiffDamage* damage) {
    if (damage->outOfMemory || damage->unsupported[0]) {
        std::memset(at, 0, expected);
        return;
    }
    const char* what = tile ? "tile" : "strip";
    char text[1024]; // room for a reason of 511 characters and the words around it
    // Uncompressed data too short for its rows is damage: the rows its bytes
    // hold are read, the others stay black rather than borrow the bytes that
    // follow it in the file.
    bool shortData = false;
    if (src.uncompressed) {
        const uint64_t stored = ILTiffStoredBytes(src, index);
        if (stored < expected) {
            std::snprintf(text, sizeof text,
                          "Not enough data for %s %u: %s bytes stored, %s needed", what, index,
                          ILGroupedBytes(stored).text, ILGroupedBytes(expected).text);
            ILTiffNoteDamage(damage, text);
            std::memset(at, 0, expected);
            if (stored == 0) return;
            size = stored;
            shortData = true;
        }
    }
    // A codec that finds damage can stop writing rows and still answer the
    // whole size: the rows it left must be cleared (paper white in a fax,
    // black otherwise), not keep the buffer's old bytes.
    if (!src.uncompressed) std::memset(at, 0, expected);
    ILTiffChunkRead read{tile, index};
    TIFFSetClientInfo(src.tif, &read, kTiffChunkRead);
    // libtiff says only in words that it could not allocate its buffers or
    // a codec's tables ("No space for ..."); the allocator's errno tells.
    errno = 0;
    const tmsize_t n =
        shortData  ? ReadShortData(src, tile, index, at, size)
        : tile     ? TIFFReadEncodedTile(src.tif, index, at, static_cast<tmsize_t>(size))
                   : TIFFReadEncodedStrip(src.tif, index, at, static_cast<tmsize_t>(size));
    const bool outOfMemory = n < 0 && errno == ENOMEM;
    TIFFSetClientInfo(src.tif, nullptr, kTiffChunkRead);
    if (outOfMemory) {
        damage->outOfMemory = true;
        return;
    }
    if (read.unsupported) {
        std::snprintf(damage->unsupported, sizeof damage->unsupported, "%s", read.reason);
        return;
    }
    const uint64_t got = n < 0 ? 0 : static_cast<uint64_t>(n);
    if (got > 0) damage->anyData = true;
    ILTiffUndoPredictor(src.predictor, at, got);
    if (src.invert) ILTiffInvertRow(at, std::min(got, expected));
    if (src.greyTable && plane == 0) {
        // The grey sample leads each pixel; extra samples keep their values.
        const uint64_t step = src.planes > 1 ? 1 : src.samplesPerPixel;
        for (uint64_t i = 0, n = std::min(got, expected); i < n; i += step)
            at[i] = src.greyTable[at[i]];
    }
    if (src.xyzToRgb) {
        // libtiff's LogLuv decoder answers CIE XYZ; the rows are linear RGB of
        // the primaries its own 8-bit output uses (ITU-R BT.709).
        for (uint64_t i = 0, n = std::min(got, expected) / 12; i < n; ++i) {
            float xyz[3];
            std::memcpy(xyz, at + 12 * i, 12);
            const float rgb[3] = {2.690f * xyz[0] - 1.276f * xyz[1] - 0.414f * xyz[2],
                                  -1.022f * xyz[0] + 1.978f * xyz[1] + 0.044f * xyz[2],
                                  0.061f * xyz[0] - 0.224f * xyz[1] + 1.163f * xyz[2]};
            std::memcpy(at + 12 * i, rgb, 12);
        }
    }
    if (shortData) return; // told above
    // A codec that reads the file itself (old-style JPEG) decodes what the
    // file holds of a strip it cuts short, and says at most that its data
    // ended: the cut is named as a header-only load names it, also where
    // the picture came out whole, since the strip's bytes are not all there.
    const uint64_t offset = TIFFGetStrileOffset(src.tif, index);
    const uint64_t stored = TIFFGetStrileByteCount(src.tif, index);
    const bool cut =
        !src.uncompressed && (offset > src.fileSize || stored > src.fileSize - offset);
    // Data the codec found damaged arrives whole but is not the picture.
    const bool whole = got >= expected;
    if (whole && read.errors == 0 && !cut) {
        ILTiffPassDecodeWarnings(src.tif, read);
        return;
    }
    // What did not arrive stays black.
    if (!whole) std::memset(at + got, 0, expected - got);
    const char* chunk = tile ? "Tile" : "Strip";
    char cutText[512];
    if (cut) {
        ILTiffCutShortText(tile, index, offset < src.fileSize ? src.fileSize - offset : 0, stored,
                           cutText);
        std::snprintf(text, sizeof text, "%s", cutText);
    } else if (read.errors) {
        std::snprintf(text, sizeof text, "%s", read.reason);
    } else if (n < 0) {
        std::snprintf(text, sizeof text, "%s %u could not be read", chunk, index);
    } else {
        std::snprintf(text, sizeof text, "Unexpected end of data in %s %u", what, index);
    }
    ILTiffNoteDamage(damage, text);
}
