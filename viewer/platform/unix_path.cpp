#include "viewer/platform/unix_path.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "imglib/io/path.h"
#include "viewer/logic/spelled_names.h"
#include "viewer/logic/unix_file_transfer.h"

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

// The name after the path's last separator.
const WCHAR* NameOf(const WCHAR* path) {
    const WCHAR* name = path;
    for (const WCHAR* c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/') name = c + 1;
    return name;
}

// The Unix path of a file the user named. Wine's lookup takes a file whose
// name differs only in letter case when none is spelled as asked; on a
// Linux folder that is another file, so the last name stays as the user
// spelled it. Empty when Wine cannot map the path.
std::u16string UnixPathAsSpelled(const WCHAR* dosPath) {
    const UnixName unixName(wine_get_unix_file_name(dosPath));
    if (!unixName) return {};
    // A Unix name need not be UTF-8 (nor a Windows name valid UTF-16): the
    // library's own mapping brings any bytes back unchanged when it opens.
    return SpelledAsGiven(ILUtf8ToPath(unixName.get()),
                          reinterpret_cast<const char16_t*>(NameOf(dosPath)));
}

} // namespace

DWORD TransferByUnixPaths(const WCHAR* from, const WCHAR* to, bool move, bool replace) {
    const UnixName source(wine_get_unix_file_name(from));
    if (!source) return ERROR_FILE_NOT_FOUND;
    const std::string sourcePath = source.get();
    std::string target;
    // Wine would write the target's name as it read the source's, a byte
    // that is no UTF-8 as U+FFFD: a target of the source's name keeps the
    // source's bytes.
    const WCHAR* name = NameOf(from);
    const WCHAR* toName = NameOf(to);
    const size_t nameUnits = lstrlenW(name);
    const char* slash = std::strrchr(source.get(), '/');
    const std::string unixName = slash ? slash + 1 : source.get();
    const auto written = ILPathToUtf8(reinterpret_cast<const char16_t*>(name));
    if (nameUnits != 0 && nameUnits == static_cast<size_t>(lstrlenW(toName)) &&
        std::memcmp(name, toName, nameUnits * sizeof(WCHAR)) == 0 && written &&
        *written != unixName && toName != to) {
        // The target's folder: its path up to the separator, which a
        // drive's root keeps.
        std::u16string folder(reinterpret_cast<const char16_t*>(to), toName - to);
        if (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/'))
            folder.pop_back();
        const UnixName unixFolder(
            wine_get_unix_file_name(reinterpret_cast<const WCHAR*>(folder.c_str())));
        if (!unixFolder) return ERROR_PATH_NOT_FOUND;
        target = unixFolder.get();
        if (target.empty() || target.back() != '/') target += '/';
        target += unixName;
    } else {
        const auto unixTarget = ILPathToUtf8(UnixPathAsSpelled(to).c_str());
        if (!unixTarget || unixTarget->empty()) return ERROR_PATH_NOT_FOUND;
        target = *unixTarget;
    }
    return Win32Error(move ? MoveUnixFile(sourcePath, target, replace)
                           : CopyUnixFile(sourcePath, target, replace),
                      move);
}

std::u16string ToLibraryPath(const WCHAR* dosPath) {
    if (!dosPath || !*dosPath) return {};
    return UnixPathAsSpelled(dosPath);
}

bool FileExistsAsSpelled(const WCHAR* dosPath) {
    const std::u16string path = ToLibraryPath(dosPath);
    return !path.empty() && ILPathExists(path.c_str());
}

std::u16string SpelledOnDisk(const WCHAR* dosPath) {
    const WCHAR* name = NameOf(dosPath);
    const std::u16string folder(reinterpret_cast<const char16_t*>(dosPath), name - dosPath);
    const std::u16string unixPath = ToLibraryPath(dosPath);
    if (unixPath.empty()) return folder + reinterpret_cast<const char16_t*>(name);
    return folder + NameOnDisk(unixPath);
}
