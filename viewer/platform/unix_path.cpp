/*
 * Every DOS path goes through ToLibraryPath, which passes it and the Wine prefix to
 * SpelledUnixPath. UnixBytes then turns that UTF-16 into the Unix bytes that the C library calls
 * take. Listing, the existence test, the transfer and the on-disk name all start from that
 * conversion, and an empty result always stands for a path that reaches no file. C library
 * failures arrive as errno values and leave through Win32Error as Win32 codes. The prefix is
 * looked up once and kept for the rest of the process.
 */
#include "viewer/platform/unix_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "imglib/io/path.h"
#include "viewer/logic/spelled_names.h"
#include "viewer/logic/unix_file_transfer.h"

namespace {

// The Win32 error that tells the user the same as the C library's.
DWORD Win32Error(int error, bool move) {
    // Any errno not listed becomes ERROR_GEN_FAILURE, and 0 stays 0 for success; for example,
    // EROFS from a read-only mount is reported as ERROR_ACCESS_DENIED.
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
            // The same errno maps to one code for a move and another for a copy, matching the
            // error each Win32 operation gives.
            return move ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The prefix whose dosdevices map the drives, as Wine finds it.
const std::string& WinePrefix() {
    // Computed on the first call only; an empty WINEPREFIX counts as unset, and with neither
    // variable set the prefix is empty.
    static const std::string prefix = [] {
        if (const char* set = std::getenv("WINEPREFIX"); set && *set) return std::string(set);
        const char* home = std::getenv("HOME");
        return home && *home ? std::string(home) + "/.wine" : std::string();
    }();
    return prefix;
}

std::string UnixBytes(const WCHAR* dosPath) {
    const auto bytes = ILPathToUtf8(ToLibraryPath(dosPath).c_str());
    // A path that cannot be converted yields an empty string, which the callers take as no file.
    return bytes ? *bytes : std::string();
}

struct FolderCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

bool ListSpelledFolder(const WCHAR* dosFolder, std::vector<SpelledEntry>& entries) {
    entries.clear();
    const std::string folder = UnixBytes(dosFolder);
    if (folder.empty()) return false;
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(folder.c_str()));
    if (!dir) return false;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        // Without AT_SYMLINK_NOFOLLOW the stat follows links; an entry whose stat fails counts as
        // no folder.
        const bool isFolder =
            fstatat(dirfd(dir.get()), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        std::u16string wide = ILUtf8ToPath(name);
        // Names that give no UTF-16 are left out of the listing.
        if (!wide.empty()) entries.push_back({std::move(wide), isFolder});
    }
    return true;
}

DWORD TransferByUnixPaths(const WCHAR* from, const WCHAR* to, bool move, bool replace) {
    const std::string source = UnixBytes(from);
    // An unreachable source reads as a missing file and an unreachable target as a missing folder,
    // before any transfer is tried.
    if (source.empty()) return ERROR_FILE_NOT_FOUND;
    const std::string target = UnixBytes(to);
    if (target.empty()) return ERROR_PATH_NOT_FOUND;
    return Win32Error(move ? MoveUnixFile(source, target, replace)
                           : CopyUnixFile(source, target, replace),
                      move);
}

std::u16string ToLibraryPath(const WCHAR* dosPath) {
    if (!dosPath || !*dosPath) return {};
    return SpelledUnixPath(reinterpret_cast<const char16_t*>(dosPath), WinePrefix());
}

bool FileExistsAsSpelled(const WCHAR* dosPath) {
    const std::u16string path = ToLibraryPath(dosPath);
    return !path.empty() && ILPathExists(path.c_str());
}

std::u16string SpelledOnDisk(const WCHAR* dosPath) {
    const std::u16string spelled(reinterpret_cast<const char16_t*>(dosPath));
    const size_t slash = spelled.find_last_of(u"\\/");
    // The folder part, separator included, keeps the caller's spelling; only the last name is
    // taken from the disk.
    const std::u16string folder = slash == std::u16string::npos ? u"" : spelled.substr(0, slash + 1);
    const std::u16string unixPath = ToLibraryPath(dosPath);
    // A path that spells no reachable file comes back unchanged.
    if (unixPath.empty()) return spelled;
    return folder + NameOnDisk(unixPath);
}
