// What libjpeg's messages mean, told in the library's own words: its texts
// name its internals ("Bogus DQT index", "SOF type 0xc3") and are never
// shown. The codes, not the texts, are read, with the parameters the
// library left beside them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

// jpeglib.h first: jerror.h numbers its messages by the library's build
// configuration, which that brings in.
#include <jpeglib.h>

#include <jerror.h>

#include "imglib/formats/jpeg.h"

const char ILJpegMissingTableText[] = "A coding table the image needs is missing or damaged";

namespace {

// The frame markers of the coding processes libjpeg does not decode.
const char* ProcessName(int sof) {
    switch (sof) {
        case 0xC3:
        case 0xC7:
        case 0xCB:
        case 0xCF:
            return "Lossless JPEG files are not supported";
        case 0xC5:
        case 0xC6:
        case 0xCD:
        case 0xCE:
            return "Hierarchical JPEG files are not supported";
        default:
            return nullptr;
    }
}

// What the header's segments hold beside the picture: by the marker and
// the identifier after the length field (none for a comment), what losing
// it or a part of it costs.
struct Held {
    int marker;
    const char* id;
    size_t size;
    const char* lost;
    const char* damaged;
    ILMessageRank rank;
};
constexpr Held kHeld[] = {
    {JPEG_APP0 + 2, "ICC_PROFILE", 12, "The colour profile is lost",
     "The colour profile may be cut short", ILMessageRank::kPicture},
    {JPEG_APP0 + 1, "Exif\0", 6, "The EXIF data are lost", "The EXIF data may be cut short",
     ILMessageRank::kMetadata},
    {JPEG_APP0 + 1, "http://ns.adobe.com/xap/1.0/", 29, "The XMP data are lost",
     "The XMP data may be cut short", ILMessageRank::kMetadata},
    {JPEG_APP0 + 13, "Photoshop 3.0", 14, "The IPTC data are lost",
     "The IPTC data may be cut short", ILMessageRank::kMetadata},
    {JPEG_COM, "", 0, nullptr, "A comment may be cut short", ILMessageRank::kMetadata},
};

// What a segment's first bytes (marker, length, identifier; got of them)
// hold, or null.
const Held* Holding(const uint8_t* start, size_t got) {
    for (const Held& held : kHeld)
        if (got >= 4 + held.size && start[1] == held.marker &&
            std::memcmp(start + 4, held.id, held.size) == 0)
            return &held;
    return nullptr;
}

// What the segments a damaged run of count skipped bytes held, at most n:
// the run is taken for a chain of segments, each beginning with its
// damaged marker and its length field and followed by the next; when it is
// not one (the lengths do not end at the run's end), only the first is
// named. Null for a segment of unknown contents. The number found.
size_t LostSegments(const jpeg_decompress_struct& c, long count, const Held** out, size_t n) {
    uint8_t start[4 + 29];
    size_t found = 0;
    long at = 0;
    while (at + 4 <= count && found < n) {
        const size_t got = ILJpegSkippedStart(c, count - at, start, sizeof start);
        if (got < 4) break;
        const Held* held = nullptr;
        for (const Held& h : kHeld) {
            if (h.lost && got >= 4 + h.size && std::memcmp(start + 4, h.id, h.size) == 0) {
                held = &h;
                break;
            }
        }
        out[found++] = held;
        at += 2 + (start[2] << 8 | start[3]);
    }
    return at == count ? found : std::min<size_t>(found, 1);
}

// The segments whose contents libjpeg reads itself: JFIF's APP0 (the
// resolution) and Adobe's APP14 (the colour transform), each ignored by
// libjpeg when shorter than its fixed payload.
constexpr uint8_t kJfifId[] = {'J', 'F', 'I', 'F', 0};
constexpr uint8_t kAdobeId[] = {'A', 'd', 'o', 'b', 'e'};
constexpr size_t kAdobePayload = 12; // identifier, version, flags, transform

bool Is(const uint8_t* start, size_t got, int marker, const uint8_t* id, size_t size) {
    return got >= 4 + size && start[1] == marker && std::memcmp(start + 4, id, size) == 0;
}

// Whether the EXIF segment at offset, of the given length ("Exif" and two
// zeros, then the TIFF structure), ends before what its first directory
// holds: the TIFF header, the directory itself, the link after it, or a
// value stored past its entries. Each segment is read once: the walk of the
// header passes it once.
bool ExifCutShort(const jpeg_decompress_struct& c, int64_t offset, size_t length) {
    if (length < 2 + 6 + 8) return true; // not even the TIFF header
    const size_t size = length - 2 - 6;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes || ILJpegReadAt(c, offset + 4 + 6, bytes.get(), size) != size) return false;
    const uint8_t* t = bytes.get();
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M')) return false;
    const auto u16 = [&](size_t at) -> uint32_t {
        return little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1];
    };
    const auto u32 = [&](size_t at) -> uint64_t {
        return little ? u16(at) | uint64_t{u16(at + 2)} << 16
                      : uint64_t{u16(at)} << 16 | u16(at + 2);
    };
    const uint64_t directory = u32(4);
    if (directory + 2 > size) return true;
    const uint64_t entries = u16(static_cast<size_t>(directory));
    if (directory + 2 + 12 * entries + 4 > size) return true;
    // Bytes a value of each TIFF type takes.
    constexpr uint8_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t e = static_cast<size_t>(directory + 2 + 12 * i);
        const uint32_t type = u16(e + 2);
        const uint64_t taken = (type < 13 ? kTypeBytes[type] : 0) * u32(e + 4);
        if (taken > 4 && u32(e + 8) + taken > size) return true;
    }
    return false;
}

} // namespace

// Bytes skipped where a segment ended are that segment's own end when its
// length was lowered: what it held is cut short, and told at the rank of
// what is lost; the colour transform is read on from the bytes after it.
// Otherwise they may have been segments whose markers were damaged.
void ILJpegTellHeaderSkip(j_common_ptr cinfo) {
    constexpr unsigned kSegmentMin = 4;
    const auto& c = *reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* errors = reinterpret_cast<ILJpegErrors*>(cinfo->err);
    const unsigned count = static_cast<unsigned>(cinfo->err->msg_parm.i[0]);
    const unsigned marker = static_cast<unsigned>(cinfo->err->msg_parm.i[1]);
    char text[JMSG_LENGTH_MAX];
    uint8_t start[4 + 29];
    int64_t at = -1;
    const size_t before =
        ILJpegSegmentBefore(c, count, &errors->walk, start, sizeof start, &at);
    // A chain of segments whose markers were damaged, each named.
    const Held* lost[4] = {};
    const size_t n = count < kSegmentMin ? 0 : LostSegments(c, count, lost, std::size(lost));
    bool named = false;
    for (size_t i = 0; i < n; ++i) {
        if (!lost[i]) continue;
        std::snprintf(text, sizeof text,
                      "%s: the segment that holds it is damaged (%u bytes skipped before marker "
                      "0x%02X)",
                      lost[i]->lost, count, marker);
        ILJpegPassWarning(errors, text, lost[i]->rank);
        named = true;
    }
    if (named) return;
    const char* plural = count == 1 ? "" : "s";
    const size_t length = before >= 4 ? size_t{start[2]} << 8 | start[3] : 0;
    if (Is(start, before, JPEG_APP0 + 14, kAdobeId, sizeof kAdobeId) && length >= 2 &&
        length < 2 + kAdobePayload) {
        // libjpeg took the file for one without the transform.
        const bool reaches = length - 2 + count >= kAdobePayload && before >= 4 + kAdobePayload;
        errors->adobeTransform = reaches ? start[4 + kAdobePayload - 1] : 0xFF;
        errors->adobeCut = {count, marker, errors->held};
        return;
    }
    // A JFIF segment libjpeg read whole loses at most its thumbnail.
    if (Is(start, before, JPEG_APP0, kJfifId, sizeof kJfifId) && !c.saw_JFIF_marker) {
        std::snprintf(text, sizeof text,
                      "The resolution is lost: the JFIF segment that holds it is cut short (%u "
                      "byte%s skipped before marker 0x%02X)",
                      count, plural, marker);
        ILJpegPassWarning(errors, text, ILMessageRank::kMetadata);
        return;
    }
    // Past a few bytes, only a segment whose contents show the cut claims
    // them: others may have been segments of their own.
    const Held* held = Holding(start, before);
    const bool exif = held && std::strcmp(held->id, "Exif") == 0;
    if (held && (count < kSegmentMin || (exif && ExifCutShort(c, at, length)))) {
        if (exif) { // told once the EXIF is read
            if (errors->exifCut.bytes == 0) errors->exifCut = {count, marker, errors->held};
            return;
        }
        std::snprintf(text, sizeof text,
                      "%s: %u stray byte%s follow%s its segment (before marker 0x%02X)",
                      held->damaged, count, plural, count == 1 ? "s" : "", marker);
        ILJpegPassWarning(errors, text, held->rank);
        return;
    }
    // Fewer than a segment takes after one that holds nothing lost: stray.
    if (count < kSegmentMin) return;
    std::snprintf(text, sizeof text,
                  "The file's header is damaged: %u bytes that are no segment are skipped before "
                  "marker 0x%02X",
                  count, marker);
    ILJpegPassWarning(errors, text, ILMessageRank::kPicture);
}

void ILJpegTellCutAdobe(ILJpegErrors* errors) {
    const ILJpegCut cut = errors->adobeCut;
    if (cut.bytes == 0) return;
    const char* plural = cut.bytes == 1 ? "" : "s";
    char text[JMSG_LENGTH_MAX];
    if (errors->adobeTransform != 0xFF)
        std::snprintf(text, sizeof text,
                      "The colour transform's segment is cut short: its end is read from the "
                      "%u byte%s after it (before marker 0x%02X)",
                      cut.bytes, plural, cut.marker);
    else
        std::snprintf(text, sizeof text,
                      "The colour transform is lost: its segment is cut short (%u byte%s "
                      "skipped before marker 0x%02X); the colours may be wrong",
                      cut.bytes, plural, cut.marker);
    errors->adobeCut = {};
    const int before = errors->held;
    ILJpegPassWarning(errors, text, ILMessageRank::kPicture);
    // Moved back to where it was found, before what the header said after.
    if (!errors->holding || errors->held == before) return;
    const int last = errors->held - 1;
    for (int i = last; i > cut.held; --i) {
        std::swap(errors->heldTexts[i], errors->heldTexts[i - 1]);
        std::swap(errors->heldRanks[i], errors->heldRanks[i - 1]);
    }
}

void ILJpegTellCutExif(ILJpegErrors* errors, bool lost) {
    const ILJpegCut cut = errors->exifCut;
    if (cut.bytes == 0) return;
    const char* plural = cut.bytes == 1 ? "" : "s";
    char text[JMSG_LENGTH_MAX];
    if (lost)
        std::snprintf(text, sizeof text,
                      "The EXIF data are lost: the segment that holds them is cut short (%u "
                      "byte%s skipped before marker 0x%02X)",
                      cut.bytes, plural, cut.marker);
    else
        std::snprintf(text, sizeof text,
                      "The EXIF data may be cut short: %u stray byte%s follow%s its segment "
                      "(before marker 0x%02X)",
                      cut.bytes, plural, cut.bytes == 1 ? "s" : "", cut.marker);
    errors->exifCut = {};
    ILJpegPassWarning(errors, text, ILMessageRank::kMetadata);
}

bool ILJpegWarningText(j_common_ptr cinfo, char (&text)[JMSG_LENGTH_MAX]) {
    const jpeg_error_mgr& e = *cinfo->err;
    const int* i = e.msg_parm.i;
    switch (e.msg_code) {
        case JWRN_HUFF_BAD_CODE:
            std::snprintf(text, sizeof text, "Damaged image data: a code the Huffman tables lack");
            return true;
        case JWRN_ARITH_BAD_CODE:
            std::snprintf(text, sizeof text, "Damaged image data: an invalid arithmetic code");
            return true;
        case JWRN_MUST_RESYNC:
            std::snprintf(text, sizeof text,
                          "Damaged image data: restart marker %d is missing or out of place", i[1]);
            return true;
        case JWRN_BOGUS_PROGRESSION:
            std::snprintf(text, sizeof text,
                          "Damaged image data: the scans send the bits of coefficient %d of "
                          "component %d out of order",
                          i[1], i[0]);
            return true;
        case JWRN_HIT_MARKER:
            std::snprintf(text, sizeof text,
                          "Damaged image data: a scan segment ends before its last block");
            return true;
        case JWRN_EXTRANEOUS_DATA:
            if (!reinterpret_cast<const ILJpegErrors*>(cinfo->err)->scanning) return false;
            if (i[1] == JPEG_EOI)
                std::snprintf(text, sizeof text,
                              "Damaged image data: %u coded bytes left over after the last row",
                              static_cast<unsigned>(i[0]));
            else
                std::snprintf(text, sizeof text,
                              "Damaged image data: %u bytes out of place before marker 0x%02X",
                              static_cast<unsigned>(i[0]), static_cast<unsigned>(i[1]));
            return true;
        case JWRN_JPEG_EOF:
            std::snprintf(text, sizeof text, "Unexpected end of data");
            return true;
        case JWRN_ADOBE_XFORM:
            std::snprintf(text, sizeof text,
                          "The file names an unknown colour transform (%d): its colours may be "
                          "wrong",
                          i[0]);
            return true;
        case JWRN_NOT_SEQUENTIAL:
            std::snprintf(text, sizeof text,
                          "A scan header holds progressive values in a sequential file: they are "
                          "ignored");
            return true;
        // Notes that leave the picture whole: a JFIF version newer than any
        // in use (the marker's layout is the same) and an ICC marker libjpeg
        // itself would have read (the loader judges the profile).
        case JWRN_JFIF_MAJOR:
        case JWRN_BOGUS_ICC:
            return false;
        default:
            std::snprintf(text, sizeof text, "The JPEG data hold a fault the decoder read past");
            return true;
    }
}

namespace {

constexpr char kNoImage[] = "The file holds no JPEG image";
constexpr char kTooBig[] = "The image is wider or taller than a JPEG file can be";
constexpr char kOutOfOrder[] = "The file's markers are out of order: it is damaged";
constexpr const char* kTable = ILJpegMissingTableText;
// A scan header naming a component the frame lacks, or one twice.
constexpr char kScan[] = "A scan header's components are not the frame's";
constexpr char kFrame[] = "The frame header's components or sampling factors are invalid";

// The errors told in fixed words; the others say the decoder (or encoder)
// could not go on.
constexpr struct {
    int code;
    const char* words;
} kErrorWords[] = {
    {JERR_NO_SOI, "The file does not begin as a JPEG file does"},
    {JERR_INPUT_EMPTY, kNoImage},
    {JERR_NO_IMAGE, kNoImage},
    {JERR_ARITH_NOTIMPL, "Arithmetic-coded JPEG files are not supported"},
    {JERR_EMPTY_IMAGE,
     "The file gives its height after the image data (a DNL marker), which is not supported"},
    {JERR_IMAGE_TOO_BIG, kTooBig},
    {JERR_WIDTH_OVERFLOW, kTooBig},
    {JERR_CONVERSION_NOTIMPL,
     "The file's colours cannot be converted as its colour profile requires"},
    {JERR_SOI_DUPLICATE, kOutOfOrder},
    {JERR_SOF_DUPLICATE, kOutOfOrder},
    {JERR_SOF_NO_SOS, kOutOfOrder},
    {JERR_SOS_NO_SOF, kOutOfOrder},
    {JERR_EOI_EXPECTED, kOutOfOrder},
    {JERR_BAD_LENGTH, "A marker's length does not fit its contents: the file is damaged"},
    {JERR_BAD_HUFF_TABLE, kTable},
    {JERR_HUFF_CLEN_OVERFLOW, kTable},
    {JERR_HUFF_MISSING_CODE, kTable},
    {JERR_NO_HUFF_TABLE, kTable},
    {JERR_NO_QUANT_TABLE, kTable},
    {JERR_NO_ARITH_TABLE, kTable},
    {JERR_DHT_INDEX, kTable},
    {JERR_DQT_INDEX, kTable},
    {JERR_DAC_INDEX, kTable},
    {JERR_DAC_VALUE, kTable},
    {JERR_BAD_COMPONENT_ID, kScan},
    {JERR_BAD_SAMPLING, kFrame},
    {JERR_BAD_MCU_SIZE, kFrame},
    {JERR_BAD_J_COLORSPACE, kFrame},
    {JERR_CCIR601_NOTIMPL, kFrame},
    {JERR_FRACT_SAMPLE_NOTIMPL, kFrame},
    {JERR_BAD_PROGRESSION, "A scan's progressive parameters are invalid"},
    {JERR_BAD_DCT_COEF, "Damaged image data: a coefficient out of range"},
    {JERR_INPUT_EOF, "Unexpected end of data"},
    {JERR_FILE_READ, "File read failed"},
    {JERR_FILE_WRITE, "File write failed, disk full?"},
    {JERR_OUT_OF_MEMORY, "Out of memory"},
};

} // namespace

bool ILJpegCodingUnsupported(const jpeg_error_mgr& error) {
    const int i = error.msg_parm.i[0];
    switch (error.msg_code) {
        case JERR_SOF_UNSUPPORTED:
            return ProcessName(i) != nullptr;
        case JERR_UNKNOWN_MARKER:
            return i == 0xF7 || i == 0xF8;
        case JERR_BAD_PRECISION:
            // The DCT codings' other precision; any else is none of the format's.
            return i == 12;
        default:
            return false;
    }
}

void ILJpegErrorText(j_common_ptr cinfo, char (&text)[JMSG_LENGTH_MAX]) {
    const jpeg_error_mgr& e = *cinfo->err;
    const int i = e.msg_parm.i[0];
    const char* words = nullptr;
    // The errors that name a number of the file's.
    switch (e.msg_code) {
        case JERR_SOF_UNSUPPORTED:
            words = ProcessName(i);
            if (!words)
                std::snprintf(text, sizeof text,
                              "The JPEG coding process of frame marker 0x%02X is not supported",
                              static_cast<unsigned>(i));
            break;
        case JERR_UNKNOWN_MARKER:
            // SOF55 and LSE begin the files of the later JPEG-LS standard.
            if (i == 0xF7 || i == 0xF8)
                words = "JPEG-LS files are not supported";
            else
                std::snprintf(text, sizeof text,
                              "The file holds an unknown marker 0x%02X: it is damaged or no JPEG "
                              "file",
                              static_cast<unsigned>(i));
            break;
        case JERR_BAD_PRECISION:
            std::snprintf(text, sizeof text, "JPEG files of %d-bit samples are not supported", i);
            break;
        case JERR_COMPONENT_COUNT:
            std::snprintf(text, sizeof text, "JPEG files of %d colour components are not supported",
                          i);
            break;
        default:
            words = cinfo->is_decompressor ? "The JPEG data cannot be decoded"
                                           : "The JPEG encoder refused the image";
            for (const auto& row : kErrorWords)
                if (row.code == e.msg_code) words = row.words;
            break;
    }
    if (words) std::snprintf(text, sizeof text, "%s", words);
}
