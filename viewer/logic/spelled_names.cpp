/*
 * Maps a DOS path to the Unix path it spells under a Wine prefix, and finds how a folder spells a
 * file's name. DriveFolder resolves the drive's dosdevices entry. SpelledUnixPath builds on that
 * result, copying each name unchanged and giving up on names Wine would alter. NameOnDisk matches
 * folder entries by device and inode rather than by letters.
 */
#include "viewer/logic/spelled_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "imglib/io/path.h"

namespace {

struct FolderCloser {
    void operator()(DIR* d) const { closedir(d); }
};

size_t NameStart(std::u16string_view path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? 0 : slash + 1;
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

std::string DriveFolder(const std::string& winePrefix, char16_t letter) {
    if (winePrefix.empty() || !IsDriveLetter(letter)) return {};
    // Both 'C' and 'c' lead to the entry named "c:".
    const char lower = static_cast<char>(letter >= u'a' ? letter : letter - u'A' + u'a');
    const std::string link = winePrefix + "/dosdevices/" + lower + ':';
    struct stat status;
    // lstat examines the entry itself, not what it points to, so a link can be told from a plain
    // folder; a missing entry gives empty.
    if (lstat(link.c_str(), &status) != 0) return {};
    if (!S_ISLNK(status.st_mode)) return link;
    std::string target(4096, '\0');
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    // A failed read, or a target that may fill the whole 4096-byte buffer and so be cut, falls
    // back to the link's own path.
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return link;
    target.resize(static_cast<size_t>(length));
    // A relative target would be relative to dosdevices, so the link's path is returned instead.
    if (target.front() != '/') return link;
    // Trailing slashes are dropped but a lone "/" stays; SpelledUnixPath then adds one slash
    // before each name.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    return target;
}

std::u16string SpelledUnixPath(std::u16string_view dosPath, const std::string& winePrefix) {
    if (dosPath.size() < 2 || !IsDriveLetter(dosPath[0]) || dosPath[1] != u':') return {};
    // "C:foo" is relative to that drive's current folder, which this code cannot know.
    if (dosPath.size() > 2 && !IsSeparator(dosPath[2])) return {}; // relative to a drive's folder
    const std::string drive = DriveFolder(winePrefix, dosPath[0]);
    if (drive.empty()) return {};
    std::u16string path = ILUtf8ToPath(drive);
    if (path.empty()) return {};
    size_t start = 2;
    // "C:\Fotos\Oma.JPG" with drive folder "/w/c": the empty piece before the first separator is
    // skipped, "Fotos" gives "/w/c/Fotos", then "Oma.JPG" gives "/w/c/Fotos/Oma.JPG". Doubled
    // separators also yield empty pieces and are skipped.
    while (start < dosPath.size()) {
        size_t end = start;
        while (end < dosPath.size() && !IsSeparator(dosPath[end]))
            ++end;
        const std::u16string_view name = dosPath.substr(start, end - start);
        if (!name.empty()) {
            // Wine drops such an ending: the name it reaches is another.
            if (name.back() == u'.' || name.back() == u' ') return {};
            // Keeps a drive folder of "/" from producing "//".
            if (path.back() != u'/') path += u'/';
            path += name;
        }
        start = end + 1;
    }
    // A folder's path keeps its closing separator.
    if (IsSeparator(dosPath.back()) && path.back() != u'/') path += u'/';
    return path;
}

std::u16string NameOnDisk(const std::u16string& path) {
    const size_t start = NameStart(path);
    const std::u16string name = path.substr(start);
    const auto file = ILPathToUtf8(path.c_str());
    // A path without a slash is looked up in the current folder.
    const auto folder = ILPathToUtf8(start == 0 ? u"." : path.substr(0, start).c_str());
    struct stat wanted;
    // A file that cannot be found or converted keeps the name as given.
    if (!file || !folder || stat(file->c_str(), &wanted) != 0) return name;
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(folder->c_str()));
    if (!dir) return name;
    // The entry that is the file itself, not one whose letters look alike:
    // only the folder knows which names it takes for one.
    std::u16string same;
    while (const dirent* entry = readdir(dir.get())) {
        const std::u16string found = ILUtf8ToPath(entry->d_name);
        // An entry spelled exactly as asked wins at once, even if an entry read earlier was the
        // same file.
        if (found == name) return name;
        struct stat status;
        // fstatat follows links, so a symbolic or hard link to the file also matches; the first
        // match read is kept.
        if (same.empty() && fstatat(dirfd(dir.get()), entry->d_name, &status, 0) == 0 &&
            status.st_dev == wanted.st_dev && status.st_ino == wanted.st_ino)
            same = found;
    }
    return same.empty() ? name : same;
}
