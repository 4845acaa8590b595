/*
 * Reads compressed bytes from a FILE or from memory. The file source notes where the code-stream
 * starts in the file and shifts each read_at by it. Those reads go through a file_window, which
 * keeps one 64 KiB block read with pread, so the FILE's own position and buffer stay as they were.
 * The memory source keeps its own sequential position, apart from read_at.
 */
#include "jpeg2000/sources.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace j2k {

file_codestream_source::file_codestream_source(FILE* file) : file_(file), window_(file) {
    // ftell gives -1 when the file cannot report a position; start_ then stays below 0, so read_at
    // returns 0 and capabilities reports sequential reading only.
    const long start = file ? std::ftell(file) : -1;
    start_ = start;
}

namespace {

constexpr int64_t window_bytes = 1 << 16;

// Up to n bytes at an offset of the file, read without the FILE's position.
int64_t pread_all(int fd, int64_t position, uint8_t* bytes, int64_t n) {
    int64_t got = 0;
    while (got < n) {
        const ssize_t k = pread(fd, bytes + got, static_cast<size_t>(n - got), position + got);
        // A call cut short by a signal is retried; an error or the file's end stops the loop,
        // returning what was read so far.
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += k;
    }
    return got;
}

} // namespace

int64_t file_window::read(int64_t position, uint8_t* bytes, int64_t n) {
    if (!file_ || n <= 0 || position < 0) return 0;
    const int fd = fileno(file_);
    // Reads as large as the window go straight to the file and leave the held window as it was.
    if (n >= window_bytes) return pread_all(fd, position, bytes, n);
    // A window shorter than its size ends at the file's end: it answers
    // for what lies past it too.
    const bool inside = start_ >= 0 && position >= start_ &&
                        (position + n <= start_ + held_ ||
                         (held_ < window_bytes && position <= start_ + held_));
    if (!inside) {
        window_.resize(static_cast<size_t>(window_bytes));
        held_ = pread_all(fd, position, window_.data(), window_bytes);
        start_ = position;
    }
    // For example, with start_ 100, held_ 50, position 140 and n 20, count is 10.
    const int64_t count = std::min(start_ + held_ - position, n);
    if (count <= 0) return 0;
    std::memcpy(bytes, window_.data() + (position - start_), static_cast<size_t>(count));
    return count;
}

int64_t file_codestream_source::read_at(int64_t position, uint8_t* bytes, int64_t n) {
    if (start_ < 0) return 0;
    return window_.read(start_ + position, bytes, n);
}

void file_codestream_source::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int file_codestream_source::read(uint8_t* bytes, int n) {
    if (!file_ || n <= 0) return 0;
    return static_cast<int>(std::fread(bytes, 1, static_cast<size_t>(n), file_));
}

int memory_codestream_source::read(uint8_t* bytes, int n) {
    // pos_ only grows by count, so it never passes the size and the subtraction cannot wrap; a
    // negative n counts as 0.
    size_t count = std::min(static_cast<size_t>(std::max(n, 0)), bytes_.size() - pos_);
    if (count) std::memcpy(bytes, bytes_.data() + pos_, count);
    pos_ += count;
    return static_cast<int>(count);
}

int64_t memory_codestream_source::read_at(int64_t position, uint8_t* bytes, int64_t n) {
    if (position < 0 || n <= 0 || static_cast<uint64_t>(position) >= bytes_.size()) return 0;
    const size_t count =
        std::min(static_cast<size_t>(n), bytes_.size() - static_cast<size_t>(position));
    std::memcpy(bytes, bytes_.data() + position, count);
    return static_cast<int64_t>(count);
}

} // namespace j2k
