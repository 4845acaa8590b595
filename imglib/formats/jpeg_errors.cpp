// libjpeg's messages on the handle. The library's own manager prints
// warnings to standard error, where a program with a window never shows
// them; here they reach the handle's warning procedure instead, in our
// words, and errors jump back to the step that ran (ILJpegGuard) with their
// meaning kept.
#include <cstdio>
#include <cstring>

// jpeglib.h first: jerror.h numbers its messages by the library's build
// configuration, which that brings in.
#include <jpeglib.h>

#include <jerror.h>

#include "imglib/formats/jpeg.h"
#include "imglib/load_outcome.h"

namespace {

ILJpegErrors* ErrorsOf(j_common_ptr cinfo) {
    return reinterpret_cast<ILJpegErrors*>(cinfo->err);
}

void PassOn(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    if (ILJpegWarningText(cinfo, text))
        ILJpegPassWarning(ErrorsOf(cinfo), text, ILMessageRank::kPicture);
}

// Whether the warning says that coded image data were lost or skipped: a
// code the tables lack, a restart marker out of place, coefficient bits
// sent out of order, bytes of a scan its decoder never reached. Coded
// bytes left before the end-of-image marker mean the decoder finished its
// rows early, having misread the scan; fill bytes there are a writer's
// padding. Stray bytes between the header's markers come before any image
// data: those, like the padding and the warnings about the header's
// contents, leave the picture whole.
bool LosesData(j_common_ptr cinfo, const ILJpegErrors& errors) {
    switch (cinfo->err->msg_code) {
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
            return true;
        case JWRN_EXTRANEOUS_DATA:
            if (!errors.scanning) return false;
            if (cinfo->err->msg_parm.i[1] != JPEG_EOI) return true;
            // Fewer bytes than a segment takes: as many go unseen into the
            // Huffman decoder's read-ahead in a file without restarts.
            if (cinfo->err->msg_parm.i[0] < 4) return false;
            return !ILJpegSkippedFill(*reinterpret_cast<j_decompress_ptr>(cinfo),
                                      cinfo->err->msg_parm.i[0]);
        default:
            return false;
    }
}

// Level -1 is a warning about damaged data; levels 0 and up are trace
// messages, which stay off. A damaged file can repeat one warning for every
// block, so each kind is passed on once. Bytes skipped that lose nothing
// (a stray byte or two between the header's markers, fill before the end) leave
// the picture whole and go unsaid; bytes in the header that may have held
// a segment, or cut one that holds metadata, are a warning.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    ILJpegErrors* errors = ErrorsOf(cinfo);
    const int code = cinfo->err->msg_code;
    cinfo->err->num_warnings++;
    // The source pads a file that ends early with an end-of-image marker;
    // the loader reports the end of the data, and what the library says
    // of the padding after it (running into it, a restart marker missing,
    // bytes before it) would restate that.
    if (code == JWRN_JPEG_EOF) errors->dataEnded = true;
    // What follows damage (running into a marker, the bytes left over
    // after a lost restart interval) goes unreported: one message tells.
    if (errors->dataEnded || errors->lost[0]) return;
    // A scan whose data stop at a marker in mid-file has lost the rest of
    // its segment.
    if (code == JWRN_HIT_MARKER || LosesData(cinfo, *errors)) {
        if (!errors->lost[0]) ILJpegWarningText(cinfo, errors->lost);
        return;
    }
    // Bytes skipped in the header are told when they cost a segment or
    // what one held (the words judge it), each time: every place tells of
    // other data. A stray byte or three after a segment that holds no
    // metadata go unsaid.
    if (code == JWRN_EXTRANEOUS_DATA) {
        if (!errors->scanning) ILJpegTellHeaderSkip(cinfo);
        return;
    }
    if (code >= 0 && code < 128) {
        uint64_t& word = errors->warned[code / 64];
        const uint64_t bit = uint64_t{1} << (code % 64);
        if (word & bit) return;
        word |= bit;
    }
    PassOn(cinfo);
}

} // namespace

void ILJpegPassWarning(ILJpegErrors* errors, const char* text, ILMessageRank rank) {
    if (!errors->holding) {
        (rank == ILMessageRank::kMetadata ? ILMetadataWarning : ILWarning)(errors->handle, text);
        return;
    }
    if (errors->held == 4) {
        ++errors->heldMore;
        return;
    }
    std::snprintf(errors->heldTexts[errors->held], JMSG_LENGTH_MAX, "%s", text);
    errors->heldRanks[errors->held++] = rank;
}

[[noreturn]] void ILJpegErrorExit(j_common_ptr cinfo) {
    ILJpegErrors* errors = ErrorsOf(cinfo);
    ILJpegErrorText(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

jpeg_error_mgr* ILJpegInitErrors(ILJpegErrors* errors, ILHandle* h) {
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = ILJpegErrorExit;
    errors->manager.emit_message = EmitMessage;
    errors->manager.output_message = PassOn;
    errors->handle = h;
    errors->message[0] = '\0';
    errors->dataEnded = false;
    errors->scanning = false;
    errors->lost[0] = '\0';
    errors->warned[0] = errors->warned[1] = 0;
    errors->holding = false;
    errors->held = 0;
    errors->heldMore = 0;
    errors->walk = {2, -1}; // after the start-of-image marker
    errors->adobeTransform = kJpegNoTransform;
    errors->adobeCut = {};
    errors->exifCut = {};
    return &errors->manager;
}

void ILJpegReleaseWarnings(ILJpegErrors* errors, bool send) {
    errors->holding = false;
    for (int i = 0; send && i < errors->held; ++i)
        ILJpegPassWarning(errors, errors->heldTexts[i], errors->heldRanks[i]);
    ILLoadOutcome* load = ILLoadOutcome::Of(errors->handle);
    // A refused file never tells its segments' cuts.
    const uint32_t dropped =
        send ? 0
             : static_cast<uint32_t>(errors->held) + (errors->adobeCut.bytes > 0) +
                   (errors->exifCut.bytes > 0);
    if (!send) errors->adobeCut = errors->exifCut = {};
    if (load) load->CountMore(errors->heldMore + dropped);
    errors->held = 0;
    errors->heldMore = 0;
}
