// Reading the JPEG XR container: the TIFF-like header and first IFD around
// the code-stream (pixel format, size, resolution, plane offsets), texts,
// XMP, IPTC, the EXIF IFD and the ICC profile. Every offset and size is
// checked against the file before anything is read or allocated.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imglib/byte_order.h"
#include "imglib/convert/cms.h"
#include "imglib/convert/profile_owner.h"
#include "imglib/formats/jxr.h"

namespace {

enum : uint16_t {
    kBYTE = 1,
    kASCII = 2,
    kSHORT = 3,
    kLONG = 4,
    kRATIONAL = 5,
    kUNDEFINED = 7,
    kSSHORT = 8,
    kSLONG = 9,
    kSRATIONAL = 10,
    kFLOAT = 11,
};

// The first 15 bytes of the two identifier families.
constexpr uint8_t kFormatFamily[15] = {0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B,
                                       0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9};
constexpr uint8_t kFloatFamily[15] = {0x8F, 0xD7, 0xFE, 0xE3, 0xDB, 0xE8, 0xCF, 0x4A,
                                      0x84, 0xC1, 0xE9, 0x7F, 0x61, 0x36, 0xB3};

// The pixel formats jxrlib defines, by their number in the first family.
// The code-stream decides the samples; the identifier adds whether alpha
// is premultiplied, and names the layouts the library has no pixel type
// for: n-channel, YCC and direct CMYK.
constexpr uint8_t kNoAlpha[] = {0x00, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                0x11, 0x12, 0x13, 0x14, 0x15, 0x18, 0x1B, 0x1C, 0x1F,
                                0x3B, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42};
constexpr uint8_t kStraightAlpha[] = {0x0F, 0x16, 0x19, 0x1D, 0x1E, 0x2C, 0x2D, 0x3A};
constexpr uint8_t kPremultipliedAlpha[] = {0x10, 0x17, 0x1A};
// 0x20-0x2B n channels, 0x2E-0x39 n channels and alpha, 0x43 and 0x54-0x56
// direct CMYK, 0x44-0x53 YCC.
constexpr uint8_t kFirstUnheld = 0x20, kLastUnheld = 0x56;

// The red-first 8-bit formats, identifiers of their own.
struct WholeIdentifier {
    uint8_t id[16];
    ILJxrPixelFormat format;
};
constexpr WholeIdentifier kRedFirst[] = {
    {{0x95, 0x6B, 0x8C, 0xD9, 0xFE, 0x3E, 0xD6, 0x47, 0xBB, 0x25, 0xEB, 0x17, 0x48, 0xAB, 0x0C,
      0xF1},
     {}}, // 32bppRGB
    {{0x2D, 0xAD, 0xC7, 0xF5, 0x8D, 0x6A, 0xDD, 0x43, 0xA7, 0xA8, 0xA2, 0x99, 0x35, 0x26, 0x1A,
      0xE9},
     {.alpha = true}}, // 32bppRGBA
    {{0x50, 0xA6, 0xC4, 0x3C, 0x27, 0xA5, 0x37, 0x4D, 0xA9, 0x16, 0x31, 0x42, 0xC7, 0xEB, 0xED,
      0xBA},
     {.alpha = true, .premultiplied = true}}, // 32bppPRGBA
};

constexpr size_t kEntryBytes = 12;
constexpr uint32_t kMinProfileBytes = 16;

uint32_t TypeSize(uint16_t type) {
    switch (type) {
        case kBYTE:
        case kASCII:
        case kUNDEFINED:
            return 1;
        case kSHORT:
        case kSSHORT:
            return 2;
        case kLONG:
        case kSLONG:
        case kFLOAT:
            return 4;
        case kRATIONAL:
        case kSRATIONAL:
            return 8;
        default:
            return 0;
    }
}

struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;   // the field as a little-endian number
    uint8_t field[4]; // the field's bytes
};

class Reader {
public:
    Reader(ILHandle* h, ILJxrReadState* s, FILE* file) : h_(h), s_(s), file_(file) {}

    // count bytes at offset; false when they are not all in the file.
    bool ReadAt(uint64_t offset, size_t count, void* out) {
        // Checked in two steps so that offset plus count never overflows: with fileSize 100,
        // offset 90 and count 20, 20 > 10 and the read is refused.
        if (offset > s_->fileSize || count > s_->fileSize - offset) return false;
        // A zero count succeeds without seeking, even at an offset equal to fileSize.
        if (count == 0) return true;
        return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(out, 1, count, file_) == count;
    }

    // The value bytes of an entry: in its field up to 4 bytes, else at the
    // offset the field holds.
    bool Value(const Entry& e, std::vector<uint8_t>* out) {
        // The 64-bit product cannot overflow. Checking it against fileSize before the resize means
        // no buffer larger than the file is ever allocated. An unknown type gives size 0, so the
        // result is an empty buffer.
        const uint64_t size = uint64_t{TypeSize(e.type)} * e.count;
        if (size > s_->fileSize) return false;
        out->resize(size);
        if (size == 0) return true;
        // Values up to 4 bytes sit in the field itself. For example, a SHORT with count 2 is 4
        // bytes taken inline, while a LONG with count 2 is 8 bytes read at the offset in value.
        if (size <= 4) {
            std::memcpy(out->data(), e.field, size);
            return true;
        }
        return ReadAt(e.value, size, out->data());
    }

    // The first number of a SHORT or LONG entry.
    static bool Number(const Entry& e, uint32_t* out) {
        // Only single-valued entries are accepted. A SHORT takes just the first two bytes of the
        // field.
        if (e.count != 1) return false;
        if (e.type == kSHORT)
            *out = ILGetLe16(e.field);
        else if (e.type == kLONG)
            *out = e.value;
        else
            return false;
        return true;
    }

    bool ReadIfd(uint64_t offset, uint32_t count, std::vector<Entry>* entries) {
        std::vector<uint8_t> bytes(size_t{count} * kEntryBytes);
        // Callers keep count below 0xFFFF, so the table is under 800 KB. If it runs past the file,
        // nothing is filled in.
        if (!ReadAt(offset, bytes.size(), bytes.data())) return false;
        entries->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* b = bytes.data() + i * kEntryBytes;
            Entry& e = (*entries)[i];
            e.tag = ILGetLe16(b);
            e.type = ILGetLe16(b + 2);
            e.count = ILGetLe32(b + 4);
            e.value = ILGetLe32(b + 8);
            // Both forms are kept: the field as inline bytes, and value as a number or an offset.
            std::memcpy(e.field, b + 8, 4);
        }
        return true;
    }

    // Texts, XMP, IPTC and EXIF are gathered only when the handle asks for metadata and an info
    // record exists. Layout tags and the ICC profile are read regardless.
    bool MetadataOn() const { return h_->readMetadata && s_->info; }
    ExifData* Exif() const { return s_->info ? s_->info->exif : nullptr; }

    bool Tag(const Entry& e);
    void ExifEntry(const Entry& e);
    void IccProfile(const Entry& e);
    uint32_t Resolution(const Entry& e);

private:
    ILHandle* h_;
    ILJxrReadState* s_;
    FILE* file_;
};

// ASCII text with its last byte forced to zero; none for a count of 0.
bool Text(Reader* r, const Entry& e, std::string* out) {
    std::vector<uint8_t> bytes;
    // ASCII has a type size of 1, so a nonzero count gives a non-empty buffer and back() is valid.
    // Forcing the last byte to zero ends the string there, and assign stops at the first zero:
    // "ab\0" gives "ab", and "ab" without a zero gives "a".
    if (e.type != kASCII || e.count == 0 || !r->Value(e, &bytes)) return false;
    bytes.back() = 0;
    out->assign(reinterpret_cast<const char*>(bytes.data()));
    return true;
}

ILTextKey TextKey(uint16_t tag) {
    switch (tag) {
        case 269:
            return IL_TEXT_TITLE;
        case 270:
            return IL_TEXT_DESCRIPTION;
        case 305:
            return IL_TEXT_SOFTWARE;
        case 306:
            return IL_TEXT_CREATION_TIME;
        case 315:
            return IL_TEXT_AUTHOR;
        default:
            // Tag calls this only for its six text tags, so the default stands for 33432 alone.
            return IL_TEXT_COPYRIGHT; // 33432
    }
}

uint32_t Reader::Resolution(const Entry& e) {
    std::vector<uint8_t> bytes;
    double v = 0;
    // A rational is 8 bytes, so Value reads it at the offset. Tag has already required a count of
    // 1.
    if (e.type == kRATIONAL && Value(e, &bytes)) {
        const uint32_t d = ILGetLe32(bytes.data() + 4);
        if (d == 0) return 0;
        v = static_cast<double>(ILGetLe32(bytes.data())) / d;
    } else if (e.type == kFLOAT) {
        float f;
        std::memcpy(&f, e.field, 4);
        v = f;
    } else {
        return 0;
    }
    // Adding 0.499 rounds to the nearest whole number with halves going down: 72/1 gives 72, 2.5
    // gives 2, 2.501 gives 3, and 0.4 gives 0.
    v += 0.499;
    // Results below 1, NaN (every comparison fails) or beyond the 32-bit range become 0, which Tag
    // treats as "keep the existing value".
    return v >= 1 && v < 4294967295.0 ? static_cast<uint32_t>(v) : 0;
}

void Reader::IccProfile(const Entry& e) {
    if (e.count == 0) return;
    std::vector<uint8_t> bytes;
    // The byte count follows the entry's type width, and the type is not checked. An unknown type
    // yields an empty buffer, which ILJxrOpenProfile ignores. A repeated tag replaces the earlier
    // profile.
    if (e.count < kMinProfileBytes || !Value(e, &bytes)) {
        ILWarning(h_, "Invalid ICC Profile");
        return;
    }
    s_->icc = std::move(bytes);
}

// Returns false only for entries that make the container unusable; ILJxrReadContainer then reports
// an invalid header. Unknown and ignored tags return true.
bool Reader::Tag(const Entry& e) {
    std::vector<uint8_t> bytes;
    std::string text;
    switch (e.tag) {
        case 269:
        case 270:
        case 305:
        case 306:
        case 315:
        case 33432:
            if (MetadataOn() && Text(this, e, &text)) {
                // Text tags go both into the info texts and, when an EXIF record exists, into IFD
                // 0 under the same tag number.
                ILInfoAddText(&s_->info->texts, TextKey(e.tag), text.size(), text.c_str());
                if (Exif()) ILExifAddAscii(Exif(), IL_EXIF_IFD_0, e.tag, text.c_str());
            }
            return true;
        case 271:
        case 272:
            if (MetadataOn() && Exif() && Text(this, e, &text))
                ILExifAddAscii(Exif(), IL_EXIF_IFD_0, e.tag, text.c_str());
            return true;
        case 700:
            // Values with a count below 7 are ignored.
            if (MetadataOn() && e.count >= 7 && Value(e, &bytes))
                ILParseXMP(h_, &s_->info->xmp, bytes.size(),
                           reinterpret_cast<const char*>(bytes.data()));
            return true;
        case 33723:
            if (MetadataOn() && e.count >= 7 && Value(e, &bytes))
                ILInfoSetIPTC(h_, &s_->info->iptc, bytes.size(), bytes.data());
            return true;
        case 34665:
            // Only the offset is kept here. The EXIF IFD is read after every first-IFD entry has
            // been handled, and the entry's type is not checked.
            if (MetadataOn() && e.count == 1) s_->exifOffset = e.value;
            return true;
        case 34675:
            IccProfile(e);
            return true;
        case 0xBC01:
            // The value must come to exactly 16 bytes. BYTE or UNDEFINED with count 16 passes; a
            // SHORT with count 16 gives 32 bytes and is refused. An unknown identifier fails the
            // whole container.
            if (e.count != 16 || !Value(e, &bytes) || bytes.size() != 16) return false;
            std::memcpy(s_->pixelFormat, bytes.data(), 16);
            if (!ILJxrLookupPixelFormat(s_->pixelFormat, &s_->format)) return false;
            s_->alpha = s_->format.alpha;
            return true;
        case 0xBC80:
        case 0xBC81: {
            uint32_t v = 0;
            // Refused only when the entry is a single SHORT or LONG holding 0. Any other form
            // passes.
            return !Number(e, &v) || v != 0;
        }
        case 0xBC82:
        case 0xBC83: {
            // A count of 1 is required even when there is no info record to receive the value.
            if (e.count != 1) return false;
            if (!s_->info) return true;
            const uint32_t ppi = Resolution(e);
            // A result of 0 leaves any earlier value in place.
            if (ppi) (e.tag == 0xBC82 ? s_->info->ppiX : s_->info->ppiY) = ppi;
            return true;
        }
        case 0xBCC0:
        case 0xBCC1:
        case 0xBCC2:
        case 0xBCC3: {
            uint32_t v = 0;
            if (!Number(e, &v)) return false;
            // The tag's distance from 0xBCC0 picks the field: 0xBCC0 is the image offset, 0xBCC1
            // its size, 0xBCC2 the alpha offset and 0xBCC3 its size. A later duplicate overwrites.
            uint32_t* fields[] = {&s_->imageOffset, &s_->imageBytes, &s_->alphaOffset,
                                  &s_->alphaBytes};
            *fields[e.tag - 0xBCC0] = v;
            return true;
        }
        case 285:
        case 297:
        case 316:
        case 34377:
        case 34853:
        case 40961:
        case 0xBC02:
        case 0xBC03:
        case 0xBC04:
        case 0xBC05:
        case 0xBC06:
        case 0xBCC4:
        case 0xBCC5:
        case 0xEA1C:
            // Accepted without reading their values.
            return true;
        default:
            // Unrecognized tags only warn; the container still loads.
            ILWarningF(h_, "Unrecognized tag %d (%#x)", e.tag, e.tag);
            return true;
    }
}

void Reader::ExifEntry(const Entry& e) {
    // The caller checks Exif() before calling. Only single-valued numbers, texts and undefined
    // blobs are added; other counts and unknown types are dropped silently.
    ExifData* exif = Exif();
    std::vector<uint8_t> bytes;
    std::string text;
    switch (e.type) {
        case kASCII:
            if (Text(this, e, &text)) ILExifAddAscii(exif, IL_EXIF_IFD_EXIF, e.tag, text.c_str());
            break;
        case kSHORT:
            if (e.count == 1)
                ILExifAddUnsignedShort(exif, IL_EXIF_IFD_EXIF, e.tag, ILGetLe16(e.field));
            break;
        case kLONG:
            if (e.count == 1) ILExifAddUnsignedLong(exif, e.tag, e.value);
            break;
        case kSSHORT:
            if (e.count == 1)
                ILExifAddSignedShort(exif, e.tag, static_cast<int16_t>(ILGetLe16(e.field)));
            break;
        case kSLONG:
            if (e.count == 1) ILExifAddSignedLong(exif, e.tag, static_cast<int32_t>(e.value));
            break;
        case kRATIONAL:
        case kSRATIONAL:
            // Both rational kinds are 8 bytes, read at the entry's offset.
            if (e.count == 1 && Value(e, &bytes)) {
                const uint32_t n = ILGetLe32(bytes.data()), d = ILGetLe32(bytes.data() + 4);
                if (e.type == kRATIONAL)
                    ILExifAddUnsignedRational(exif, IL_EXIF_IFD_EXIF, e.tag, n, d);
                else
                    ILExifAddSignedRational(exif, e.tag, static_cast<int32_t>(n),
                                            static_cast<int32_t>(d));
            }
            break;
        case kUNDEFINED:
            if (e.count && Value(e, &bytes))
                ILExifAddUndefined(exif, e.tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
            break;
        default:
            break;
    }
}

} // namespace

void ILJxrOpenProfile(ILHandle* h, ILJxrReadState* s, cmsColorSpaceSignature samples) {
    // Uses the profile bytes that ILJxrReadContainer gathered. samples names the colour space the
    // decoded samples have.
    if (s->icc.empty()) return;
    ILProfilePtr profile(ILOpenEmbeddedProfile(h, s->icc.data(), s->icc.size(), {samples}));
    if (!profile) return;
    ILInfo* info = s->info;
    if (info) ILReadIccInfo(&info->icc, profile.get());
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    if (space == cmsSigRgbData || space == cmsSigGrayData) {
        const double g = ILIccGamma(profile.get());
        if (ILIsSRGBProfile(profile.get())) {
            if (info) {
                // For an sRGB profile, a gamma of 2.205 is stored as 2.2 and 1.005 as 1.0, both of
                // the sRGB kind. Anything else, such as 1.8, is kept with the ICC kind. This path
                // returns before storing the profile, so s->profile stays as it was.
                if (std::fabs(g - 2.2) <= 0.01)
                    info->gamma = 2.2, info->gammaKind = IL_GAMMA_SRGB;
                else if (std::fabs(g - 1.0) <= 0.01)
                    info->gamma = 1.0, info->gammaKind = IL_GAMMA_SRGB;
                else
                    info->gamma = g, info->gammaKind = IL_GAMMA_ICC;
            }
            return;
        }
        if (info) {
            // Outside 0.01 to 10, gamma becomes 2.2 and gammaKind is left unchanged.
            const bool plausible = g >= 0.01 && g <= 10;
            info->gamma = plausible ? g : 2.2;
            if (plausible) info->gammaKind = IL_GAMMA_ICC;
        }
    } else if (space == cmsSigCmykData && info) {
        info->gamma = 0;
        info->gammaKind = IL_GAMMA_ICC;
    }
    // A profile stored earlier is closed before being replaced. The state owns the stored handle
    // from here on.
    if (s->profile) cmsCloseProfile(s->profile);
    s->profile = profile.release();
}

void ILJxrMakePixelFormat(uint8_t nn, uint8_t out[16]) {
    std::memcpy(out, kFormatFamily, 15);
    out[15] = nn;
}

// Checks in this order: whole red-first identifiers, then the float family (accepted with default
// fields), then the first family by its last byte. Any other 15-byte prefix is refused.
bool ILJxrLookupPixelFormat(const uint8_t id[16], ILJxrPixelFormat* format) {
    *format = {};
    for (const WholeIdentifier& known : kRedFirst)
        if (std::memcmp(id, known.id, 16) == 0) return *format = known.format, true;
    if (std::memcmp(id, kFloatFamily, 15) == 0) return true;
    if (std::memcmp(id, kFormatFamily, 15) != 0) return false;
    const uint8_t nn = id[15];
    auto in = [nn](const auto& list) { return std::memchr(list, nn, sizeof list) != nullptr; };
    if (in(kNoAlpha)) return true;
    format->alpha = in(kStraightAlpha) || in(kPremultipliedAlpha);
    format->premultiplied = in(kPremultipliedAlpha);
    if (format->alpha) return true;
    // A first-family number in none of the three lists gets held false. It is accepted only within
    // the unheld range, so 0x44 returns true and 0x60 returns false.
    format->held = false;
    return nn >= kFirstUnheld && nn <= kLastUnheld;
}

ILResult ILJxrReadContainer(ILHandle* h, ILJxrReadState* s, FILE* file) {
    Reader r(h, s, file);
    uint8_t head[8];
    // Files shorter than 8 bytes are rejected.
    if (!r.ReadAt(0, sizeof head, head)) return IL_INVALID_HEADER;
    // A bare code-stream starts with the codec's own signature.
    if (std::memcmp(head, "WMPHOTO", 7) == 0) {
        s->imageOffset = 0;
        // The whole file is treated as the code-stream, with its size clamped to 32 bits. No
        // metadata is read, and the image offset stays 0.
        s->imageBytes = static_cast<uint32_t>(std::min<uint64_t>(s->fileSize, UINT32_MAX));
        return fseeko(file, 0, SEEK_SET) == 0 ? IL_OK : IL_INVALID_HEADER;
    }
    // Accepts "II" (little-endian), 0xBC as the third byte, and 0 or 1 as the fourth.
    if (head[0] != 'I' || head[1] != 'I' || head[2] != 0xBC || head[3] > 1)
        return IL_INVALID_HEADER;
    const uint32_t ifd = ILGetLe32(head + 4);
    uint8_t countBytes[2];
    if (!r.ReadAt(ifd, 2, countBytes)) return IL_INVALID_HEADER;
    const uint32_t count = ILGetLe16(countBytes);
    // A count of 0 or 0xFFFF is refused.
    if (count == 0 || count == 0xFFFF) return IL_INVALID_HEADER;
    // The EXIF record is created before the entries are handled, so text tags can add themselves
    // to IFD 0.
    if (r.MetadataOn()) ILInfoNewEXIF(h, &s->info->exif);

    std::vector<Entry> entries;
    if (!r.ReadIfd(uint64_t{ifd} + 2, count, &entries)) return IL_INVALID_HEADER;
    for (const Entry& e : entries)
        if (!r.Tag(e)) return IL_INVALID_HEADER;
    // A separate alpha plane needs an alpha pixel format and a nonzero offset and size.
    s->alphaPlane = s->alpha && s->alphaOffset && s->alphaBytes;

    // The code-stream must start in the file; where it or a separate alpha
    // plane runs past the end, the file was cut short, and the loader keeps
    // what the data give.
    if (!s->imageOffset || s->imageOffset >= s->fileSize) return IL_INVALID_HEADER;
    // The sum is taken in 64 bits. imageBytes is not trimmed; only the cut is recorded.
    s->imageCut = uint64_t{s->imageOffset} + s->imageBytes > s->fileSize;
    if (s->alphaPlane && s->alphaOffset >= s->fileSize) {
        // Cut after its image plane: the image loads, opaque.
        s->alphaMissing = true;
        s->alpha = s->alphaPlane = false;
    }
    if (s->alphaPlane) {
        // jxrlib's own writer stores the plane's end, the end of the file, as
        // its size; a writer that follows the format stores the size. Where
        // the file ends before both, the plane was cut.
        const uint64_t end = uint64_t{s->alphaOffset} + s->alphaBytes;
        // With offset 1000 and size 1500, the size exceeds the offset, so 1500 is taken as the
        // end; a 1400-byte file is then cut. With offset 1000 and size 300, the end is 1300.
        const uint64_t claimed = s->alphaBytes > s->alphaOffset ? s->alphaBytes : end;
        s->alphaCut = s->fileSize < claimed;
        // The offset is known to be inside the file, so the subtraction cannot wrap.
        s->alphaBytes =
            static_cast<uint32_t>(std::min<uint64_t>(s->alphaBytes, s->fileSize - s->alphaOffset));
    }

    // Any failure in the EXIF IFD is skipped silently, and the container still loads.
    if (s->exifOffset && r.Exif()) {
        uint8_t exifCount[2];
        if (r.ReadAt(s->exifOffset, 2, exifCount)) {
            const uint32_t n = ILGetLe16(exifCount);
            std::vector<Entry> exif;
            if (n != 0 && n != 0xFFFF && r.ReadIfd(uint64_t{s->exifOffset} + 2, n, &exif))
                for (const Entry& e : exif)
                    r.ExifEntry(e);
        }
    }
    // Leaves the file positioned at the code-stream, whose offset is nonzero here.
    return fseeko(file, s->imageOffset, SEEK_SET) == 0 ? IL_OK : IL_INVALID_HEADER;
}
