// The raw loader's file stream: LibRaw's own, with zeros past the file's
// end once padded.
#include <cstring>

#include "imglib/formats/raw.h"

using Base = LibRaw_file_datastream;

void ILRawStream::PadTo(int64_t end) {
    if (end > _fsize) end_ = end;
}

int ILRawStream::read(void* out, size_t size, size_t count) {
    if (!size) return 0;
    const size_t wanted = size * count;
    size_t got = 0;
    if (beyond_ < 0) {
        const int n = Base::read(out, 1, wanted);
        got = n > 0 ? static_cast<size_t>(n) : 0;
        if (got == wanted || !end_) return static_cast<int>(got / size);
        beyond_ = _fsize;
    }
    const size_t zeros =
        static_cast<size_t>(std::clamp<int64_t>(end_ - beyond_, 0, int64_t(wanted - got)));
    std::memset(static_cast<char*>(out) + got, 0, zeros);
    crossed_ |= zeros > 0;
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
    beyond_ = to;
    return 0;
}

int ILRawStream::get_char() {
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

char* ILRawStream::gets(char* text, int size) {
    return beyond_ < 0 ? Base::gets(text, size) : nullptr;
}

int ILRawStream::scanf_one(const char* format, void* value) {
    return beyond_ < 0 ? Base::scanf_one(format, value) : EOF;
}

int ILRawStream::eof() {
    if (!end_) return Base::eof();
    return beyond_ >= end_;
}
