// The tags a TIFF file's main directory shares with EXIF's IFD 0, copied
// into the info record's EXIF data (its EXIF, GPS and Interoperability
// directories are read in tiff_exif_directories.cpp). Rationals are read in
// whatever width libtiff keeps them and stored with a fixed denominator per
// tag.
#include <cmath>
#include <cstdint>

#include <libexif/exif-data.h>

#include "imglib/formats/tiff.h"

namespace {

// Selects how CopyOne reads and stores a tag: Ascii only when libtiff types the field as ASCII,
// Short kept only within 0 to 65535, Rational scaled by the entry's scale.
enum class Kind : uint8_t { Ascii, Short, Rational };

struct Copy {
    uint16_t tag;
    Kind kind;
    // The stored numerator is the value times this, truncated; it is unused (0) for Ascii and
    // Short entries.
    uint32_t scale; // denominator of the stored rational
};

constexpr Copy kMainTags[] = {
    {269, Kind::Ascii, 0}, {271, Kind::Ascii, 0},    {272, Kind::Ascii, 0},
    {274, Kind::Short, 0}, {282, Kind::Rational, 1}, {283, Kind::Rational, 1},
    {296, Kind::Short, 0}, {305, Kind::Ascii, 0},    {306, Kind::Ascii, 0},
    {315, Kind::Ascii, 0}, {33432, Kind::Ascii, 0},
};

// The first value of a tag as a double, from whichever form libtiff keeps.
bool ReadNumber(TIFF* tif, const TIFFField* field, uint32_t tag, double* out) {
    const int size = TIFFFieldSetGetSize(field);
    const TIFFDataType type = TIFFFieldDataType(field);
    const bool floating = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
                          type == TIFF_DOUBLE;
    const void* data = nullptr;
    uint32_t count = 0;
    union {
        uint16_t u16;
        uint32_t u32;
        int32_t i32;
        float f;
        double d;
    } one{};
    // libtiff hands a field back in one of three shapes: a counted array, a pointer to a
    // fixed-count array, or a single value written into `one`. Only the first element is used in
    // every case.
    if (TIFFFieldPassCount(field)) {
        if (!ILTiffGetArray(tif, tag, &count, &data)) return false;
    } else if (TIFFFieldReadCount(field) > 1) {
        if (!TIFFGetField(tif, tag, &data) || !data) return false;
    } else {
        // The union's members share one address, so whichever width libtiff writes is read from
        // the start of `one` below.
        if (!TIFFGetField(tif, tag, &one)) return false;
        data = &one;
    }
    // The stored width, together with the data type, picks the cast; for example, a rational
    // libtiff keeps as a 4-byte float is read as float.
    if (floating && size == 8)
        *out = *static_cast<const double*>(data);
    else if (floating && size == 4)
        *out = *static_cast<const float*>(data);
    else if (size == 2)
        *out = *static_cast<const uint16_t*>(data);
    else if (size == 4 && type == TIFF_SLONG)
        *out = *static_cast<const int32_t*>(data);
    else if (size == 4)
        *out = *static_cast<const uint32_t*>(data);
    else if (size == 1)
        *out = *static_cast<const uint8_t*>(data);
    else
        return false;
    // NaN and infinities are refused, so the range checks in CopyOne only ever see finite numbers.
    return std::isfinite(*out);
}

void CopyOne(TIFF* tif, ExifData* exif, uint32_t ifd, const Copy& copy) {
    const TIFFField* field = TIFFFindField(tif, copy.tag, TIFF_ANY);
    if (!field) return;
    switch (copy.kind) {
        case Kind::Ascii: {
            if (TIFFFieldDataType(field) != TIFF_ASCII) return;
            const char* text = nullptr;
            if (TIFFGetField(tif, copy.tag, &text) && text)
                ILExifAddAscii(exif, ifd, copy.tag, text);
            return;
        }
        default:
            break;
    }
    double value = 0;
    if (!ReadNumber(tif, field, copy.tag, &value)) return;
    switch (copy.kind) {
        case Kind::Short:
            if (value >= 0 && value <= 65535)
                ILExifAddUnsignedShort(exif, ifd, copy.tag, static_cast<uint16_t>(value));
            break;
        case Kind::Rational: {
            // Example: 72.9 with scale 1 truncates to 72 and is stored as 72/1; a negative result
            // or one above 4294967295 is dropped.
            const double scaled = std::trunc(value * copy.scale);
            if (scaled >= 0 && scaled <= 4294967295.0)
                ILExifAddUnsignedRational(exif, ifd, copy.tag, static_cast<uint32_t>(scaled),
                                          copy.scale);
            break;
        }
        default:
            break;
    }
}

} // namespace

// Copies each table entry into IFD 0 in table order; a tag that is absent or fails its checks is
// skipped silently.
void ILTiffCopyMainExif(TIFF* tif, ExifData* exif) {
    for (const Copy& copy : kMainTags)
        CopyOne(tif, exif, IL_EXIF_IFD_0, copy);
}
