// What the JPEG loader and saver share: the error manager that turns
// libjpeg's errors and warnings into messages on the handle, the guard that
// runs one library step under it, and the marker helpers.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include <jpeglib.h>
#include <lcms2.h>

#include "imglib/convert/cms.h"
#include "imglib/handle.h"
#include "imglib/message_sink.h"
#include "imglib/metadata/info.h"

inline constexpr char kJpegModule[] = "JPEG";

// Where a walk of the header's segments stands: the offset of the next
// marker, and of the segment before it (-1: none known).
struct ILJpegHeaderWalk {
    int64_t next;
    int64_t last;
};

// Bytes skipped after a segment cut short, before the marker that follows.
struct ILJpegCut {
    unsigned bytes;
    unsigned marker;
    int held; // the warnings held before it was found
};

// libjpeg's error manager with the handle it reports to. libjpeg is C: its
// error exit may not throw through it, so it jumps back to the guard.
struct ILJpegErrors {
    jpeg_error_mgr manager; // first: libjpeg hands back &manager as cinfo->err
    ILHandle* handle;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX]; // the text of the last error
    bool dataEnded;                // the file ended early
    bool scanning;                 // the header is read: the scans' data follow
    char lost[JMSG_LENGTH_MAX];    // the first warning that data were lost or skipped
    uint64_t warned[2];            // warning codes already passed on, one bit each
    // While holding, warnings are kept rather than passed on, for the step
    // that judges the header to send or drop: a refused file is one message.
    bool holding;
    int held;
    uint32_t heldMore; // past the room kept: only counted
    char heldTexts[4][JMSG_LENGTH_MAX];
    ILMessageRank heldRanks[4];
    ILJpegHeaderWalk walk; // up to the last bytes skipped in the header
    // Segments found cut short in the header (their length lowered, their
    // end left before the next marker), told once what they cost is known:
    // Adobe's, with the colour transform read from the bytes after it
    // (kJpegNoTransform: none cut; 0xFF: cut where the transform was
    // lost), and an EXIF segment; the bytes skipped after each (0: none)
    // and the marker they came before.
    int adobeTransform;
    ILJpegCut adobeCut;
    ILJpegCut exifCut;
};

inline constexpr int kJpegNoTransform = -1;

// Sets up the manager: errors jump to the guard, warnings go to the handle's
// warning procedure (each kind once per call), trace messages are dropped.
// A warning that image data were lost or skipped is kept in lost instead,
// for the loader to answer with; one that the file ended sets dataEnded,
// and the warnings after it are dropped.
jpeg_error_mgr* ILJpegInitErrors(ILJpegErrors* errors, ILHandle* h);
// Ends holding: the kept warnings go to the handle in their order, or are
// only counted beside the refusal that drops them.
void ILJpegReleaseWarnings(ILJpegErrors* errors, bool send);
// The error exit: keeps the message in our words and jumps back to the guard.
[[noreturn]] void ILJpegErrorExit(j_common_ptr cinfo);

// Sends a warning with its rank, or keeps it while the header is judged.
void ILJpegPassWarning(ILJpegErrors* errors, const char* text, ILMessageRank rank);

// What libjpeg's pending message (its code and parameters) means, in our
// words. A warning answers false where it leaves nothing to tell (bytes
// skipped in the header are told by ILJpegTellHeaderSkip).
bool ILJpegWarningText(j_common_ptr cinfo, char (&text)[JMSG_LENGTH_MAX]);
// libjpeg's pending warning that it skipped bytes between the header's
// segments: passes on what they cost, each segment lost or cut short named
// by what it held, ranked as a fault of the picture (the colour profile,
// the colour transform, or a segment of unknown contents) or of its
// metadata (the EXIF, XMP and IPTC data, comments, the JFIF resolution).
void ILJpegTellHeaderSkip(j_common_ptr cinfo);
// Tell the segments found cut short by the header's reading: Adobe's,
// where its colour transform changes the picture (a fault of the picture,
// held in its place among the header's warnings while they are held);
// EXIF's, lost when the EXIF read from it holds nothing, else maybe cut
// short (metadata).
void ILJpegTellCutAdobe(ILJpegErrors* errors);
void ILJpegTellCutExif(ILJpegErrors* errors, bool lost);
void ILJpegErrorText(j_common_ptr cinfo, char (&text)[JMSG_LENGTH_MAX]);
// Whether libjpeg's last error refused a coding of the format that it does
// not decode (lossless, hierarchical, JPEG-LS, 12-bit samples): the file is
// unsupported, not damaged.
bool ILJpegCodingUnsupported(const jpeg_error_mgr& error);
// The words of libjpeg's missing-table errors, for the loader that finds
// one in the header before libjpeg decodes.
extern const char ILJpegMissingTableText[];

// Runs one library step; false when libjpeg's error exit fired inside it, with
// the text in errors->message. The step's locals must be trivially
// destructible, as the jump skips their destructors: RAII owners live in the
// caller. Guards do not nest. Never inlined, so that the jump lands in a
// frame of its own.
template <typename Step>
[[gnu::noinline]] bool ILJpegGuard(ILJpegErrors* errors, Step&& step) {
    if (setjmp(errors->jump)) return false;
    step();
    return true;
}

// Reads the file through libjpeg in large blocks (in place of the stdio
// source); the source lives in the decompressor's permanent pool.
void ILJpegFileSource(j_decompress_ptr cinfo, FILE* file);
// The file offset of the next byte the library reads from that source (after
// the header: the first scan's data); -1 when the stream cannot say.
int64_t ILJpegSourcePosition(const jpeg_decompress_struct& c);
// Whether the count bytes libjpeg has just skipped before the marker it read
// (its "extraneous bytes" warning) are fill: zero bytes and 0xFF runs, as
// some writers pad a scan's end, not entropy-coded data.
bool ILJpegSkippedFill(const jpeg_decompress_struct& c, long count);
// The first of those count skipped bytes, at most n of them, read into out
// (with pread, leaving the stream alone); the number read.
size_t ILJpegSkippedStart(const jpeg_decompress_struct& c, long count, uint8_t* out, size_t n);
// The segment that ends where those count skipped header bytes begin: its
// first bytes (marker, length, identifier), at most n, read into out, and
// its file offset into *offset; the number read, 0 when no segment ends
// there. The walk goes on from where the last call left it, so the header
// is walked once.
size_t ILJpegSegmentBefore(const jpeg_decompress_struct& c, long count, ILJpegHeaderWalk* walk,
                           uint8_t* out, size_t n, int64_t* offset);
// Up to n bytes of the file from offset into out (with pread, leaving the
// stream alone); the number read.
size_t ILJpegReadAt(const jpeg_decompress_struct& c, int64_t offset, uint8_t* out, size_t n);

// Thumbnails at an eighth of the size, the samples libjpeg gives at that
// scale, without its pipeline; for files of one sequential Huffman scan of
// 8-bit grey, YCbCr or RGB. Fits: whether the decompressor (header read,
// output size calculated, scale 1/8) holds such a file. Bytes: what the
// reading holds besides the image. Decode reads, for a file that fits, the scan's data from the
// file offset dataStart (with pread, leaving the stream alone) and hands
// the output rows, out_color_components samples a pixel, to emit from the
// top as each row of MCUs ends; false when the data is not as a
// well-formed file has it: libjpeg then decodes the file over the rows.
bool ILJpegDcFits(const jpeg_decompress_struct& c);
uint64_t ILJpegDcBytes(const jpeg_decompress_struct& c);
bool ILJpegDecodeDc(const jpeg_decompress_struct& c, FILE* file, uint64_t dataStart,
                    const std::function<void(uint32_t y, const uint8_t* row)>& emit);

// Markers (the payload is the bytes after the two-byte length field).
bool ILJpegIsIccMarker(const jpeg_saved_marker_ptr marker);
// Walks the saved markers: assembles the ICC profile (answered when it fits
// the samples, or null) and, while the handle reads metadata and an info
// record is given, files the comments, EXIF, XMP and IPTC into it.
cmsHPROFILE ILJpegReadMarkers(ILHandle* h, j_decompress_ptr cinfo, ILInfo* info,
                              ILSampleSpace samples);
// Writes a profile as APP2 chunks of at most 65519 bytes each.
void ILJpegWriteIccProfile(j_compress_ptr cinfo, const uint8_t* bytes, size_t size);
// One COM marker "Key: text" when the info holds a text under the key.
void ILJpegWriteTextMarker(j_compress_ptr cinfo, const ILInfo* info, ILTextKey key);
