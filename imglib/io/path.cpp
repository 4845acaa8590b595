// UTF-16 paths to UTF-8 and back, and the file-system calls by wide path.
#include "imglib/io/path.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Converts for a file-system call; sets errno when the path cannot name a file.
std::optional<std::string> FileSystemPath(const char16_t* path) {
    auto utf8 = ILPathToUtf8(path);
    if (!utf8) errno = path ? EILSEQ : EINVAL;
    return utf8;
}

} // namespace

namespace {

bool IsHigh(uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// A low surrogate in this range stands for a byte that is no UTF-8.
bool IsEscapedByte(uint32_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

void PutUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (c >> 18));
        *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One code point or lone surrogate of UTF-16 from p, with the units it took.
uint32_t NextUnit(const char16_t* p, int* taken) {
    const uint32_t c = p[0];
    if (IsHigh(c) && IsLow(p[1])) {
        *taken = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00u);
    }
    *taken = 1;
    return c;
}

// The code point of a UTF-8 sequence at s[i] (surrogates in their
// three-byte form included), with its length; 0 length for bytes that
// start none.
uint32_t DecodeUtf8(const unsigned char* s, size_t n, size_t i, size_t* len) {
    const unsigned char b = s[i];
    uint32_t c = 0, min = 0;
    size_t k = 0;
    if (b < 0x80) {
        *len = 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0)
        k = 2, c = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0)
        k = 3, c = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0)
        k = 4, c = b & 0x07, min = 0x10000;
    *len = 0;
    if (!k || i + k > n) return 0;
    for (size_t j = 1; j < k; ++j) {
        if ((s[i + j] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i + j] & 0x3F);
    }
    if (c < min || c > 0x10FFFF) return 0;
    *len = k;
    return c;
}

} // namespace

std::optional<std::string> ILPathToUtf8(const char16_t* path) {
    if (!path) return std::nullopt;
    try {
        std::string out;
        for (const char16_t* p = path; *p;) {
            int taken = 0;
            const uint32_t c = NextUnit(p, &taken);
            p += taken;
            if (IsEscapedByte(c))
                out += static_cast<char>(c - 0xDC00);
            else
                PutUtf8(c, &out);
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::u16string ILUtf8ToPath(const std::string& utf8) try {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    auto escape = [&](size_t from, size_t count) {
        for (size_t k = 0; k < count; ++k)
            out += static_cast<char16_t>(0xDC00 + s[from + k]);
    };
    size_t i = 0;
    while (i < n) {
        size_t len = 0;
        uint32_t c = DecodeUtf8(s, n, i, &len);
        if (len == 0) {
            escape(i, 1);
            ++i;
            continue;
        }
        if (IsEscapedByte(c)) {
            // Would come back as the byte it stands for.
            escape(i, len);
            i += len;
            continue;
        }
        if (IsHigh(c)) {
            // A run of high surrogates stands as itself unless the unit after
            // it is a low one, which the last would pair with: a low
            // surrogate's form or a byte escaped as one. Escaped, a high
            // surrogate's bytes are low units themselves, so the whole run
            // goes either way.
            size_t end = i + len, nextLen = 0;
            uint32_t next = 0;
            while (end < n && (next = DecodeUtf8(s, n, end, &nextLen), nextLen > 0) &&
                   IsHigh(next))
                end += nextLen;
            const bool pairs = end < n && (nextLen == 0 || IsLow(next));
            if (pairs) {
                escape(i, end - i);
            } else {
                for (; i < end; i += nextLen)
                    out += static_cast<char16_t>(DecodeUtf8(s, n, i, &nextLen));
            }
            i = end;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
} catch (const std::bad_alloc&) {
    return {};
}

std::string ILPathForMessage(const char16_t* path) {
    std::string out;
    if (!path) return out;
    try {
        for (const char16_t* p = path; *p;) {
            int taken = 0;
            const uint32_t c = NextUnit(p, &taken);
            p += taken;
            char shown[8];
            if (IsEscapedByte(c)) {
                std::snprintf(shown, sizeof shown, "\\x%02X", c - 0xDC00);
                out += shown;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                std::snprintf(shown, sizeof shown, "\\u%04X", c);
                out += shown;
            } else {
                PutUtf8(c, &out);
            }
        }
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return out;
}

FILE* ILPathOpen(const char16_t* path, const char* mode) {
    const auto utf8 = FileSystemPath(path);
    if (!utf8) return nullptr;
    return std::fopen(utf8->c_str(), mode);
}

bool ILPathStatOf(const char16_t* path, ILPathStat* out) {
    const auto utf8 = FileSystemPath(path);
    if (!utf8) return false;
#ifdef STATX_BTIME
    struct statx st {};
    if (::statx(AT_FDCWD, utf8->c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    if (out) {
        out->size = st.stx_size;
        out->created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
        out->modified = st.stx_mtime.tv_sec;
        out->isDirectory = S_ISDIR(st.stx_mode);
    }
#else
    struct stat st {};
    if (::stat(utf8->c_str(), &st) != 0) return false;
    if (out) {
        out->size = static_cast<uint64_t>(st.st_size);
        out->created = st.st_ctime;
        out->modified = st.st_mtime;
        out->isDirectory = S_ISDIR(st.st_mode);
    }
#endif
    return true;
}

bool ILPathExists(const char16_t* path) {
    return ILPathStatOf(path, nullptr);
}

bool ILPathRemove(const char16_t* path) {
    const auto utf8 = FileSystemPath(path);
    if (!utf8) return false;
    return std::remove(utf8->c_str()) == 0;
}

bool ILPathRename(const char16_t* from, const char16_t* to) {
    const auto a = FileSystemPath(from);
    if (!a) return false;
    const auto b = FileSystemPath(to);
    if (!b) return false;
    return std::rename(a->c_str(), b->c_str()) == 0;
}

std::u16string ILPathFinal(const char16_t* path) {
    const auto utf8 = FileSystemPath(path);
    if (!utf8) return path ? std::u16string(path) : std::u16string();
    char* resolved = ::realpath(utf8->c_str(), nullptr);
    if (!resolved) return std::u16string(path);
    std::u16string wide;
    try {
        wide = ILUtf8ToPath(resolved);
    } catch (const std::bad_alloc&) {
        // the given path serves, below
    }
    std::free(resolved);
    return wide.empty() ? std::u16string(path) : wide;
}
