// What libjpeg's messages mean, told in the library's own words: its texts
// name its internals ("Bogus DQT index", "SOF type 0xc3") and are never
// shown. The codes, not the texts, are read, with the parameters the
// library left beside them.
#include <cstdio>
#include <cstring>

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

} // namespace

void ILJpegTellHeaderSkip(j_common_ptr cinfo) {
    constexpr unsigned kSegmentMin = 4;
    const auto& c = *reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* errors = reinterpret_cast<ILJpegErrors*>(cinfo->err);
    const unsigned count = static_cast<unsigned>(cinfo->err->msg_parm.i[0]);
    const unsigned marker = static_cast<unsigned>(cinfo->err->msg_parm.i[1]);
    char text[JMSG_LENGTH_MAX];
    uint8_t start[4 + 29];
    const size_t before = ILJpegSegmentBefore(c, count, &errors->walk, start, sizeof start);
    // Fewer than a segment takes: the end of the segment before, or stray.
    if (count < kSegmentMin) {
        const Held* held = Holding(start, before);
        if (!held) return;
        std::snprintf(text, sizeof text,
                      "%s: %u stray byte%s follow%s its segment (before marker 0x%02X)",
                      held->damaged, count, count == 1 ? "" : "s", count == 1 ? "s" : "", marker);
        ILJpegPassWarning(errors, text, held->rank);
        return;
    }
    const Held* lost[4];
    const size_t n = LostSegments(c, count, lost, std::size(lost));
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
    std::snprintf(text, sizeof text,
                  "The file's header is damaged: %u bytes that are no segment are skipped before "
                  "marker 0x%02X",
                  count, marker);
    ILJpegPassWarning(errors, text, ILMessageRank::kPicture);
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
