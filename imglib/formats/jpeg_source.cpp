// libjpeg's data source for an open file: the file is read in large
// blocks, and handed to the library a small window at a time.
// libjpeg-turbo's sequential Huffman decoder takes a fast path while a whole
// MCU's worth of bytes (512 a block) is buffered, and that path decodes a
// code missing from the table as a zero without a warning: a damaged file
// would load as whole, its rows after the damage garbage. A window below
// one block's worth keeps every MCU on the checking path, which costs
// nothing measurable. A file that ends early is padded with an end-of-image
// marker and a warning, as the stdio source does.
#include <algorithm>

#include <unistd.h>

#include <jerror.h>

#include "imglib/formats/jpeg.h"

namespace {

constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kWindowBytes = 256;

struct FileSource {
    jpeg_source_mgr manager; // first: libjpeg hands back &manager as cinfo->src
    FILE* file;
    JOCTET* buffer;
    const JOCTET* next; // the block's bytes not yet handed to the library
    size_t left;
    bool startOfFile;
};

FileSource* SourceOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<FileSource*>(cinfo->src);
}

void InitSource(j_decompress_ptr cinfo) {
    SourceOf(cinfo)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    FileSource* src = SourceOf(cinfo);
    if (src->left == 0) {
        src->left = std::fread(src->buffer, 1, kBlockBytes, src->file);
        src->next = src->buffer;
    }
    if (src->left == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->manager.next_input_byte = src->buffer;
        src->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    const size_t n = std::min(src->left, kWindowBytes);
    src->manager.next_input_byte = src->next;
    src->manager.bytes_in_buffer = n;
    src->next += n;
    src->left -= n;
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& m = SourceOf(cinfo)->manager;
    size_t left = static_cast<size_t>(count);
    while (left > m.bytes_in_buffer) {
        left -= m.bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    m.next_input_byte += left;
    m.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

} // namespace

void ILJpegFileSource(j_decompress_ptr cinfo, FILE* file) {
    auto* src = static_cast<FileSource*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(FileSource)));
    src->buffer = static_cast<JOCTET*>(cinfo->mem->alloc_large(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kBlockBytes));
    src->file = file;
    src->next = src->buffer;
    src->left = 0;
    src->startOfFile = true;
    src->manager.init_source = InitSource;
    src->manager.fill_input_buffer = FillInputBuffer;
    src->manager.skip_input_data = SkipInputData;
    src->manager.resync_to_restart = jpeg_resync_to_restart;
    src->manager.term_source = TermSource;
    src->manager.bytes_in_buffer = 0;
    src->manager.next_input_byte = nullptr;
    cinfo->src = &src->manager;
}

int64_t ILJpegSourcePosition(const jpeg_decompress_struct& c) {
    const auto* src = reinterpret_cast<const FileSource*>(c.src);
    const int64_t position = ftello(src->file);
    if (position < 0) return -1;
    return position - static_cast<int64_t>(src->left + src->manager.bytes_in_buffer);
}

size_t ILJpegSkippedStart(const jpeg_decompress_struct& c, long count, uint8_t* out, size_t n) {
    const auto* src = reinterpret_cast<const FileSource*>(c.src);
    // The position the source knows is past the last byte libjpeg counted.
    const int64_t at = ILJpegSourcePosition(c);
    if (count <= 0 || at < count) return 0;
    const size_t want = std::min(n, static_cast<size_t>(count));
    const ssize_t got = pread(fileno(src->file), out, want, at - count);
    return got < 0 ? 0 : static_cast<size_t>(got);
}

size_t ILJpegReadAt(const jpeg_decompress_struct& c, int64_t offset, uint8_t* out, size_t n) {
    const auto* src = reinterpret_cast<const FileSource*>(c.src);
    if (offset < 0) return 0;
    const ssize_t got = pread(fileno(src->file), out, n, offset);
    return got < 0 ? 0 : static_cast<size_t>(got);
}

size_t ILJpegSegmentBefore(const jpeg_decompress_struct& c, long count, ILJpegHeaderWalk* walk,
                           uint8_t* out, size_t n, int64_t* offset) {
    const auto* src = reinterpret_cast<const FileSource*>(c.src);
    const int fd = fileno(src->file);
    const int64_t at = ILJpegSourcePosition(c);
    if (count <= 0 || at < count) return 0;
    const int64_t skipped = at - count;
    int64_t p = walk->next, last = walk->last;
    // Segments by their lengths, as libjpeg reads them; markers without
    // one stand alone. Anything else means the walk lost its way.
    while (p < skipped) {
        uint8_t b[4];
        if (pread(fd, b, sizeof b, p) != static_cast<ssize_t>(sizeof b) || b[0] != 0xFF ||
            b[1] == JPEG_EOI || b[1] == 0xDA) {
            last = -1;
            break;
        }
        if (b[1] == 0xFF) { // fill
            ++p;
            continue;
        }
        last = p;
        const bool alone = b[1] == 0x01 || (b[1] >= JPEG_RST0 && b[1] <= JPEG_RST0 + 7);
        p += alone ? 2 : 2 + (b[2] << 8 | b[3]);
    }
    // libjpeg reads on from the marker after the skipped bytes.
    walk->next = at;
    walk->last = -1;
    if (p != skipped || last < 0) return 0;
    *offset = last;
    return ILJpegReadAt(c, last, out, n);
}

bool ILJpegSkippedFill(const jpeg_decompress_struct& c, long count) {
    // Bytes beyond this window are not a writer's padding.
    constexpr int64_t kWindow = 4096;
    const auto* src = reinterpret_cast<const FileSource*>(c.src);
    // libjpeg counts each skipped byte, a stuffed pair 0xFF 0x00 as two,
    // and tells before handing back its place in the window: the position
    // the source knows is past the last counted byte, at most at the marker.
    const int64_t at = ILJpegSourcePosition(c);
    if (count <= 0 || count > kWindow || at < 0) return false;
    const int64_t from = std::max<int64_t>(0, at - kWindow);
    JOCTET bytes[kWindow];
    const ssize_t got = pread(fileno(src->file), bytes, static_cast<size_t>(at - from), from);
    if (got != at - from) return false;
    int64_t i = got - 1;
    while (i >= 0 && bytes[i] == 0xFF) // the marker's own fill bytes
        --i;
    long seen = 0;
    while (seen < count) {
        if (i < 0 || bytes[i] != 0x00) return false;
        if (i > 0 && bytes[i - 1] == 0xFF) {
            seen += 2;
            for (i -= 2; i >= 0 && bytes[i] == 0xFF; --i) {}
        } else {
            seen += 1;
            --i;
        }
    }
    return true;
}
