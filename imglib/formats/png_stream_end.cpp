// Whether image data lie past the end of a PNG file's compressed stream in
// IDAT chunks libpng leaves unread. The stream is the chunks' data in a row;
// libpng stops at the end of the chunk it finishes its rows in, which need
// not hold the stream's end (chunks of a byte each hold the checksum after
// it). Only then is the stream inflated (its output dropped) to find where
// it ends.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <zlib.h>

#include "imglib/formats/png.h"

namespace {

constexpr uint32_t kIdat = 0x49444154, kIend = 0x49454E44;

bool GetBe32(FILE* file, uint32_t* value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    *value = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return true;
}

// The next chunk's length and type; false at the end of the file.
bool NextChunk(FILE* file, uint32_t* length, uint32_t* type) {
    return GetBe32(file, length) && GetBe32(file, type);
}

} // namespace

bool ILPngBytesAfterStreamEnd(FILE* file, int64_t stop) {
    // Nothing follows the chunk libpng stopped in but other chunks or
    // empty IDAT chunks: the usual case, read in a few bytes.
    if (std::fseek(file, stop, SEEK_SET) != 0) return false;
    uint32_t length = 0, type = 0;
    bool more = false;
    while (NextChunk(file, &length, &type) && type == kIdat) {
        if (length > 0) {
            more = true;
            break;
        }
        if (std::fseek(file, 4, SEEK_CUR) != 0) return false;
    }
    if (!more) return false;

    // Inflated from the first IDAT chunk: where the stream ends, and
    // whether bytes follow it there, or in a later IDAT chunk.
    if (std::fseek(file, 8, SEEK_SET) != 0) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::vector<uint8_t> in(1 << 16), out(1 << 16);
    int status = Z_OK;
    long found = -1; // the start of the chunk whose bytes follow the end
    while (found < 0 && NextChunk(file, &length, &type) && type != kIend) {
        const long start = std::ftell(file);
        for (uint64_t left = type == kIdat ? length : 0; left > 0 && found < 0;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
            const size_t got = std::fread(in.data(), 1, want, file);
            if (got == 0) break;
            left -= got;
            if (status == Z_STREAM_END) {
                found = start;
                break;
            }
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
            while (z.avail_in > 0 && status == Z_OK) {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                status = inflate(&z, Z_NO_FLUSH);
            }
            if (status == Z_STREAM_END && z.avail_in > 0) found = start;
            if (status != Z_OK && status != Z_STREAM_END) break;
        }
        if (status != Z_OK && status != Z_STREAM_END) break;
        if (std::fseek(file, start + int64_t{length} + 4, SEEK_SET) != 0) break;
    }
    inflateEnd(&z);
    // Bytes past the end inside libpng's last chunk it has said itself.
    return found > stop;
}
