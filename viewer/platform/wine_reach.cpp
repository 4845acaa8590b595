#include "viewer/platform/wine_reach.h"

#include <memory>

#include "imglib/io/path.h"
#include "viewer/platform/unix_path.h"

namespace {

struct WineHeapDeleter {
    void operator()(void* p) const { HeapFree(GetProcessHeap(), 0, p); }
};

} // namespace

std::u16string WinePathAsSpelled(const WCHAR* dosPath) {
    const auto spelled = ILPathToUtf8(ToLibraryPath(dosPath).c_str());
    if (!spelled || spelled->empty()) return {};
    // Wine's name for the spelled file, then Wine's own lookup of that name:
    // only when the lookup comes back to the same bytes does Wine's path
    // mean the file.
    const std::unique_ptr<WCHAR, WineHeapDeleter> winePath(
        wine_get_dos_file_name(spelled->c_str()));
    if (!winePath) return {};
    const std::unique_ptr<char, WineHeapDeleter> reached(
        wine_get_unix_file_name(winePath.get()));
    if (!reached || *spelled != reached.get()) return {};
    return reinterpret_cast<const char16_t*>(winePath.get());
}
