#include "viewer/logic/spelled_names.h"

#include <dirent.h>

#include <memory>

#include "imglib/io/path.h"
#include "viewer/logic/folder_list.h"

namespace {

struct FolderCloser {
    void operator()(DIR* d) const { closedir(d); }
};

size_t NameStart(std::u16string_view path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? 0 : slash + 1;
}

} // namespace

std::u16string SpelledAsGiven(const std::u16string& foundPath, std::u16string_view spelledName) {
    const size_t start = NameStart(foundPath);
    const std::u16string_view found = std::u16string_view(foundPath).substr(start);
    if (spelledName.empty() || found == spelledName ||
        CompareNamesNoCase(found, spelledName) != 0)
        return foundPath;
    return foundPath.substr(0, start) + std::u16string(spelledName);
}

std::u16string NameOnDisk(const std::u16string& path) {
    const size_t start = NameStart(path);
    const std::u16string name = path.substr(start);
    const auto folder = ILPathToUtf8(start == 0 ? u"." : path.substr(0, start).c_str());
    if (!folder) return name;
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(folder->c_str()));
    if (!dir) return name;
    std::u16string other;
    while (const dirent* entry = readdir(dir.get())) {
        const std::u16string found = ILUtf8ToPath(entry->d_name);
        if (found == name) return name;
        if (other.empty() && CompareNamesNoCase(found, name) == 0) other = found;
    }
    return other.empty() ? name : other;
}
