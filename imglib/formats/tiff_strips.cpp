// The strip reader: decodes each strip (all planes of it for separate
// planes), undoes the predictor, and hands every row to the converter; and
// the check of the same strips' places in the file for header-only loads;
// and a single strip's byte count as its directory gives it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imglib/formats/tiff.h"
#include "imglib/memory_owner.h"

namespace {

// The strips as the directory lays them out, for the reader and the check.
struct Strips {
    uint64_t stripSize = 0;
    uint32_t perPlane = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t v = 1; // rows of a YCbCr unit
    uint64_t rowBytes = 0;
    uint32_t usedPlanes = 1;

    // The bytes a strip of these rows decodes to.
    uint64_t Expected(uint32_t rows) const {
        return std::min((rows + v - 1) / v * rowBytes, stripSize);
    }
};

// False, reported, for a layout no strip can be read by.
bool LayOutStrips(const ILTiffSource& src, Strips* l) {
    TIFF* tif = src.tif;
    l->stripSize = TIFFStripSize64(tif);
    l->perPlane = TIFFNumberOfStrips(tif) / src.planes;
    l->rowsPerStrip = src.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l->rowsPerStrip);
    l->rowsPerStrip = std::clamp<uint32_t>(l->rowsPerStrip, 1, src.height);
    l->v = src.subsampling ? src.subsampling & 15 : 1;
    l->rowBytes = src.subsampling ? ILTiffYCbCrUnitRowBytes(src.width, src.subsampling)
                                  : TIFFScanlineSize64(tif);
    // Planes of samples the rows leave out are never read: one that holds
    // no data must not stop the load.
    l->usedPlanes = src.planes > 1 ? src.keptSamples : 1;
    if (l->stripSize == 0 || l->rowBytes == 0 || l->perPlane == 0) {
        ILError(src.h, "Invalid strip layout");
        return false;
    }
    return true;
}

// Strips that end before the last row lose the rest of the picture;
// strips lost before already tell that it is incomplete.
void NoteMissingRows(const ILTiffSource& src, uint32_t y, ILTiffDamage* damage) {
    if (y >= src.height || damage->first[0]) return;
    char text[512];
    std::snprintf(text, sizeof text, "The strips end after %u of %u rows", y, src.height);
    ILTiffNoteDamage(damage, text);
}

// A directory field of n bytes in the file's byte order.
uint64_t FieldValue(const uint8_t* p, int n, bool bigEndian) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = bigEndian ? v << 8 | p[i] : v | uint64_t{p[i]} << (8 * i);
    return v;
}

} // namespace

bool ILTiffFindEntry(TIFF* tif, uint32_t tag, ILTiffEntry* out) {
    const int fd = TIFFFileno(tif);
    const bool big = TIFFIsBigTIFF(tif), be = TIFFIsBigEndian(tif);
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    const uint64_t at = TIFFCurrentDirOffset(tif);
    uint8_t field[20];
    if (pread(fd, field, countBytes, static_cast<off_t>(at)) != countBytes) return false;
    // Entries are sorted by tag; the walk stops at the most a classic
    // directory holds, 65,535.
    const uint64_t entries = std::min<uint64_t>(FieldValue(field, countBytes, be), 65535);
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t entry = at + countBytes + i * entryBytes;
        if (pread(fd, field, entryBytes, static_cast<off_t>(entry)) != entryBytes) return false;
        const uint64_t found = FieldValue(field, 2, be);
        if (found < tag) continue;
        if (found > tag) return false;
        out->type = static_cast<uint16_t>(FieldValue(field + 2, 2, be));
        out->count = FieldValue(field + 4, big ? 8 : 4, be);
        const int valueBytes = big ? 8 : 4;
        const uint8_t* value = field + 4 + valueBytes;
        const uint64_t size = static_cast<uint64_t>(TIFFDataWidth(static_cast<TIFFDataType>(out->type)));
        out->inlined = size != 0 && out->count <= static_cast<uint64_t>(valueBytes) / size;
        std::memcpy(out->value, value, static_cast<size_t>(valueBytes));
        out->valueBytes = valueBytes;
        out->bigEndian = be;
        out->offset = FieldValue(value, valueBytes, be);
        out->size = size;
        return true;
    }
    return false;
}

uint64_t ILTiffDirectoryStripBytes(TIFF* tif) {
    if (TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1) return 0;
    ILTiffEntry e;
    if (!ILTiffFindEntry(tif, TIFFTAG_STRIPBYTECOUNTS, &e) || e.count != 1 || !e.inlined) return 0;
    switch (e.type) {
        case TIFF_SHORT:
        case TIFF_LONG:
        case TIFF_LONG8:
            return FieldValue(e.value, static_cast<int>(e.size), e.bigEndian);
        default:
            return 0;
    }
}

ILResult ILTiffCheckStrips(const ILTiffSource& src, uint64_t fileSize) {
    Strips l;
    if (!LayOutStrips(src, &l)) return IL_FAILED;
    ILTiffDamage damage;
    uint32_t y = 0;
    for (uint32_t s = 0; s < l.perPlane && y < src.height; ++s) {
        const uint32_t rows = std::min(l.rowsPerStrip, src.height - y);
        for (uint32_t p = 0; p < l.usedPlanes; ++p)
            ILTiffCheckChunk(src, false, s + p * l.perPlane, l.Expected(rows), fileSize, &damage);
        y += rows;
    }
    NoteMissingRows(src, y, &damage);
    return ILTiffDamageResult(src.h, damage, false);
}

ILResult ILTiffReadStrips(const ILTiffSource& src, ILConverter* c, ILImage* image) {
    TIFF* tif = src.tif;
    Strips l;
    if (!LayOutStrips(src, &l)) return IL_FAILED;
    const uint64_t stripSize = l.stripSize;
    const uint32_t perPlane = l.perPlane;
    const uint64_t rowBytes = l.rowBytes;

    ILBuffer<uint8_t> buffer(static_cast<uint8_t*>(ILAlloc(src.h, src.planes * stripSize)));
    if (!buffer) return IL_FAILED;
    // Unpacked YCbCr or interleaved planes; 8 bytes spare for the packers.
    ILBuffer<uint8_t> row;
    // Samples beyond those the converter takes are left out of each row.
    const bool dropping = src.keptSamples < src.samplesPerPixel;
    if (src.subsampling || src.planes > 1 || dropping) {
        const uint64_t bytes = src.subsampling ? uint64_t{src.width} * 3 : rowBytes * src.planes;
        row.reset(static_cast<uint8_t*>(ILAlloc(src.h, bytes + 8)));
        if (!row) return IL_FAILED;
    }
    ILBuffer<uint8_t> expanded;
    if (src.paletteRgb) {
        expanded.reset(static_cast<uint8_t*>(ILAlloc(src.h, uint64_t{src.width} * 4)));
        if (!expanded) return IL_FAILED;
    }
    uint16_t positioning = YCBCRPOSITION_CENTERED;
    if (src.subsampling) TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRPOSITIONING, &positioning);

    ILTiffDamage damage;
    uint32_t y = 0;
    for (uint32_t s = 0; s < perPlane && y < src.height; ++s) {
        const uint32_t rows = std::min(l.rowsPerStrip, src.height - y);
        for (uint32_t p = 0; p < l.usedPlanes; ++p)
            ILTiffReadChunk(src, false, s + p * perPlane, p, buffer.get() + p * stripSize,
                            stripSize, l.Expected(rows), &damage);
        for (uint32_t k = 0; k < rows; ++k, ++y) {
            const uint8_t* from = buffer.get() + k * rowBytes;
            if (src.subsampling) {
                ILTiffUnpackYCbCr(k, buffer.get(), row.get(), src.width, src.subsampling,
                                  positioning);
                from = row.get();
            } else if (src.planes > 1) {
                ILTiffInterleavePlanes(row.get(), buffer.get(), k * rowBytes, src.width,
                                       src.keptSamples, stripSize, src.bitsPerSample);
                from = row.get();
            } else if (dropping) {
                ILTiffKeepSamples(row.get(), from, src.width, src.samplesPerPixel, src.keptSamples,
                                  src.bitsPerSample / 8);
                from = row.get();
            }
            if (src.paletteRgb) {
                ILTiffExpandPaletteAlpha(expanded.get(), from, src.width, src.bitsPerSample,
                                         src.paletteRgb);
                from = expanded.get();
            }
            c->rowKernel(c, from, image->data + int64_t{y} * image->stride);
        }
    }
    if (y < src.height)
        std::memset(image->data + int64_t{y} * image->stride, 0,
                    static_cast<size_t>(image->stride) * (src.height - y));
    NoteMissingRows(src, y, &damage);
    return ILTiffDamageResult(src.h, damage, false);
}
