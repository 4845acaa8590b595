#include "viewer/platform/unix_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "imglib/io/path.h"

namespace {

struct UnixNameDeleter {
    void operator()(char* p) const { HeapFree(GetProcessHeap(), 0, p); }
};

using UnixName = std::unique_ptr<char, UnixNameDeleter>;

// The Win32 error that tells the user the same as the C library's.
DWORD Win32Error(int error, bool move) {
    switch (error) {
        case 0:
            return 0;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EEXIST:
            return move ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        default:
            return ERROR_GEN_FAILURE;
    }
}

int CopyContent(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += put;
        }
    }
}

// Copies the file with its mode and times; 0 or the C library's error. A
// file at `to` refuses the copy unless replace is set; then the copy is
// written beside it first, so that a copy that fails leaves it as it was.
int CopyUnixFile(const std::string& from, const std::string& to, const std::string& folder,
                 bool replace) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat source;
    if (fstat(in, &source) != 0) {
        const int error = errno;
        close(in);
        return error;
    }
    std::string written = replace ? folder + ".vx-copy-XXXXXX" : to;
    const int out =
        replace ? mkostemp(written.data(), O_CLOEXEC)
                : open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        close(in);
        return error;
    }
    int error = CopyContent(in, out);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (!error && (fchmod(out, source.st_mode & 0777) != 0 || futimens(out, times) != 0))
        error = errno;
    if (close(out) != 0 && !error) error = errno;
    close(in);
    if (!error && replace && rename(written.c_str(), to.c_str()) != 0) error = errno;
    if (error) unlink(written.c_str());
    return error;
}

int MoveUnixFile(const std::string& from, const std::string& to, const std::string& folder,
                 bool replace) {
    const int renamed =
        replace ? rename(from.c_str(), to.c_str())
                : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed == 0) return 0;
    // Another file system, or one that cannot rename without replacing: a
    // copy, and the source goes once the copy is whole. A source that
    // stays takes back a copy that replaced nothing; one that replaced a
    // file stays, as no file of the name would be left otherwise.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) return errno;
    if (const int error = CopyUnixFile(from, to, folder, replace)) return error;
    if (unlink(from.c_str()) != 0) {
        const int error = errno;
        if (!replace) unlink(to.c_str());
        return error;
    }
    return 0;
}

// The name after the path's last separator.
const WCHAR* NameOf(const WCHAR* path) {
    const WCHAR* name = path;
    for (const WCHAR* c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/') name = c + 1;
    return name;
}

} // namespace

std::optional<DWORD> TransferByUnixName(const WCHAR* from, const WCHAR* to, bool move,
                                        bool replace) {
    const WCHAR* name = NameOf(from);
    const WCHAR* toName = NameOf(to);
    const size_t nameUnits = lstrlenW(name);
    if (nameUnits == 0 || nameUnits != static_cast<size_t>(lstrlenW(toName)) ||
        std::memcmp(name, toName, nameUnits * sizeof(WCHAR)) != 0)
        return std::nullopt;
    const UnixName source(wine_get_unix_file_name(from));
    if (!source) return std::nullopt;
    const char* slash = std::strrchr(source.get(), '/');
    const std::string unixName = slash ? slash + 1 : source.get();
    const auto written = ILPathToUtf8(reinterpret_cast<const char16_t*>(name));
    if (!written || *written == unixName) return std::nullopt;
    // The target's folder: its path up to the separator, which a drive's
    // root keeps.
    std::u16string folder(reinterpret_cast<const char16_t*>(to), toName - to);
    if (folder.empty()) return std::nullopt;
    if (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    const UnixName unixFolder(
        wine_get_unix_file_name(reinterpret_cast<const WCHAR*>(folder.c_str())));
    if (!unixFolder) return ERROR_PATH_NOT_FOUND;
    std::string target = unixFolder.get();
    if (target.empty() || target.back() != '/') target += '/';
    const std::string targetFolder = target;
    target += unixName;
    const std::string sourcePath = source.get();
    return Win32Error(move ? MoveUnixFile(sourcePath, target, targetFolder, replace)
                           : CopyUnixFile(sourcePath, target, targetFolder, replace),
                      move);
}

std::u16string ToLibraryPath(const WCHAR* dosPath) {
    if (!dosPath || !*dosPath) return {};
    const std::unique_ptr<char, UnixNameDeleter> unixName(wine_get_unix_file_name(dosPath));
    if (!unixName) return {};
    // A Unix name need not be UTF-8 (nor a Windows name valid UTF-16): the
    // library's own mapping brings any bytes back unchanged when it opens.
    return ILUtf8ToPath(unixName.get());
}
