// The raw loader's file stream: LibRaw's own, with zeros past the file's
// end once padded, and uncompressed tiles read as the one raster LibRaw
// takes them for.
#include <algorithm>
#include <cstring>

#include "imglib/formats/raw.h"

using Base = LibRaw_file_datastream;

// Only an end beyond the real file size turns padding on; while end_ stays zero, seek and eof
// defer to the base stream and short reads are returned as they come.
void ILRawStream::PadTo(int64_t end) {
    if (end > _fsize) end_ = end;
}

// Reads n bytes at a file offset, clamped to the file's size; whatever a failed seek or short read
// leaves is zero-filled and marks the stream as crossed.
void ILRawStream::ReadAt(int64_t at, uint8_t* out, size_t n) {
    size_t got = 0;
    if (at < _fsize && Base::seek(at, SEEK_SET) == 0) {
        const int r = Base::read(out, 1, static_cast<size_t>(std::min<int64_t>(n, _fsize - at)));
        got = r > 0 ? static_cast<size_t>(r) : 0;
    }
    // A tile cut off by the file's end: its lost rows are zeros.
    if (got < n) {
        std::memset(out + got, 0, n - got);
        crossed_ = true;
    }
}

// True only while tiles are mapped and the position lies within rowBytes times rows of the
// raster's start.
bool ILRawStream::InTiles() {
    if (tiles_.offsets.empty()) return false;
    const int64_t at = tell();
    return at >= tiles_.start &&
           static_cast<uint64_t>(at - tiles_.start) < tiles_.rowBytes * tiles_.rows;
}

// Each piece is the part of a raster row that one tile's row holds.
int ILRawStream::ReadTiles(void* out, size_t size, size_t count) {
    const ILRawTiles& t = tiles_;
    auto* into = static_cast<uint8_t*>(out);
    const uint64_t end = t.rowBytes * t.rows;
    uint64_t at = static_cast<uint64_t>(tell() - t.start);
    size_t left = size * count, got = 0;
    while (left && at < end) {
        const uint64_t row = at / t.rowBytes, column = at % t.rowBytes;
        // Example: with rowBytes 1200, tileRowBytes 512, tileRows 256 and across 3, raster offset
        // 1300 is row 1, column 100. That is tile 0, within 100, so n is at most 412 and the bytes
        // come from offsets[0] + 512 + 100. The third tile holds only 176 bytes of each row, so n
        // also stops at the raster row's end.
        const uint64_t tile = row / t.tileRows * t.across + column / t.tileRowBytes;
        const uint64_t within = column % t.tileRowBytes;
        const size_t n = static_cast<size_t>(
            std::min<uint64_t>({left, t.tileRowBytes - within, t.rowBytes - column}));
        ReadAt(static_cast<int64_t>(t.offsets[tile] + row % t.tileRows * t.tileRowBytes + within),
               into + got, n);
        got += n;
        left -= n;
        at += n;
    }
    // ReadAt moved the base stream, so seeking back to the raster position keeps the position the
    // caller sees. Bytes asked for past the raster are then read as plain stream data.
    seek(t.start + static_cast<int64_t>(at), SEEK_SET);
    if (left) {
        const int more = read(into + got, 1, left);
        got += more > 0 ? static_cast<size_t>(more) : 0;
    }
    // Only whole items count, as with fread.
    return static_cast<int>(got / size);
}

int ILRawStream::read(void* out, size_t size, size_t count) {
    if (!size) return 0;
    if (InTiles()) return ReadTiles(out, size, count);
    const size_t wanted = size * count;
    size_t got = 0;
    // A negative beyond_ means the position lies in the file. With padding on, a short read goes
    // on as zeros from the file's size.
    if (beyond_ < 0) {
        const int n = Base::read(out, 1, wanted);
        got = n > 0 ? static_cast<size_t>(n) : 0;
        if (got == wanted || !end_) return static_cast<int>(got / size);
        beyond_ = _fsize;
    }
    // Zeros stop at end_: with end_ 1000, beyond_ 990 and 16 bytes still wanted, 10 are written.
    const size_t zeros =
        static_cast<size_t>(std::clamp<int64_t>(end_ - beyond_, 0, int64_t(wanted - got)));
    std::memset(static_cast<char*>(out) + got, 0, zeros);
    crossed_ |= zeros > 0;
    beyond_ += static_cast<int64_t>(zeros);
    return static_cast<int>((got + zeros) / size);
}

int ILRawStream::seek(INT64 offset, int whence) {
    if (!end_) return Base::seek(offset, whence);
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? tell() : size();
    const int64_t to = from + offset;
    if (to < 0) return -1;
    if (to <= _fsize) {
        beyond_ = -1;
        return Base::seek(to, SEEK_SET);
    }
    // A target past the file leaves the base stream where it was and keeps the position in
    // beyond_.
    beyond_ = to;
    return 0;
}

int ILRawStream::get_char() {
    if (InTiles()) {
        uint8_t c = 0;
        return ReadTiles(&c, 1, 1) == 1 ? c : EOF;
    }
    // Mirrors read for one byte: a zero before end_, EOF at or past it.
    if (beyond_ < 0) {
        const int c = Base::get_char();
        if (c != EOF || !end_) return c;
        beyond_ = _fsize;
    }
    if (beyond_ >= end_) return EOF;
    ++beyond_;
    crossed_ = true;
    return 0;
}

// Text reads past the file's end fail instead of yielding zeros.
char* ILRawStream::gets(char* text, int size) {
    return beyond_ < 0 ? Base::gets(text, size) : nullptr;
}

int ILRawStream::scanf_one(const char* format, void* value) {
    return beyond_ < 0 ? Base::scanf_one(format, value) : EOF;
}

int ILRawStream::eof() {
    // With padding, the end is end_, not the file's size.
    if (!end_) return Base::eof();
    return beyond_ >= end_;
}
