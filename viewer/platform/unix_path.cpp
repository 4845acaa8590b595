#include "viewer/platform/unix_path.h"

#include <memory>

#include "imglib/io/path.h"

namespace {

struct UnixNameDeleter {
    void operator()(char* p) const { HeapFree(GetProcessHeap(), 0, p); }
};

} // namespace

std::u16string ToLibraryPath(const WCHAR* dosPath) {
    if (!dosPath || !*dosPath) return {};
    const std::unique_ptr<char, UnixNameDeleter> unixName(wine_get_unix_file_name(dosPath));
    if (!unixName) return {};
    // A Unix name need not be UTF-8 (nor a Windows name valid UTF-16): the
    // library's own mapping brings any bytes back unchanged when it opens.
    return ILUtf8ToPath(unixName.get());
}
