// Wide (UTF-16) paths for the C library: the library takes char16_t paths
// and the file system wants bytes, UTF-8 where the name is UTF-8. Names a
// Windows file system holds may carry lone surrogates, and Unix names any
// bytes: both come through unchanged, both ways.
//   UTF-16 -> bytes: UTF-8; a lone surrogate in its three-byte form (ED A0
//   80 to ED BF BF); U+DC80..U+DCFF alone as the byte 80..FF it stands for.
//   bytes -> UTF-16: UTF-8 and those surrogate forms as such; every byte
//   that starts no sequence, and a surrogate form that would not come back
//   as the same bytes, as U+DC80..U+DCFF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The file system's bytes for a NUL-terminated UTF-16 path; nullopt for a
// null pointer or when memory runs out.
std::optional<std::string> ILPathToUtf8(const char16_t* path);

// UTF-16 form of a file system's bytes; empty when memory runs out.
std::u16string ILUtf8ToPath(const std::string& utf8);

// The path as a message shows it: UTF-8, a lone surrogate as a backslash,
// "u" and four hex digits, a byte that is no UTF-8 as a backslash, "x" and
// two hex digits.
std::string ILPathForMessage(const char16_t* path);

// What stat tells about a path.
struct ILPathStat {
    uint64_t size;
    int64_t created; // seconds since 1970-01-01 UTC; the status change time
                     // where the file system keeps no birth time
    int64_t modified;
    bool isDirectory;
};

// fopen by wide path; nullptr with errno set (EILSEQ for invalid UTF-16,
// EINVAL for a null path).
FILE* ILPathOpen(const char16_t* path, const char* mode);
// stat by wide path; false with errno set when it fails.
bool ILPathStatOf(const char16_t* path, ILPathStat* out);
bool ILPathExists(const char16_t* path);
// remove / rename by wide path; false with errno set when they fail.
bool ILPathRemove(const char16_t* path);
bool ILPathRename(const char16_t* from, const char16_t* to);
// The file a path names once symbolic links are followed: the path itself
// when it names nothing yet or cannot be resolved.
std::u16string ILPathFinal(const char16_t* path);
