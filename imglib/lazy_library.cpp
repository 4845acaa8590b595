#include "imglib/lazy_library.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The built-in text rasteriser (imglib/text_freetype.cpp).
constexpr const char* kWriteText[] = {"libfreetype", "libfontconfig", nullptr};
// Profiles and transforms outside a codec: the converter, the profile
// summaries and the built-in profiles (imglib/convert/profiles.cpp).
constexpr const char* kColourManagement[] = {"liblcms2", nullptr};
// The version report checks each library by the function it calls.
constexpr const char* kVersions[] = {"libz", "libOpenEXRCore", nullptr};

} // namespace

const ILOperationLibraries ILOperationLibraryTable[] = {
    {"Write Text", kWriteText},
    {"colour management", kColourManagement},
    {"library versions", kVersions},
    {nullptr, nullptr},
};

namespace {

std::mutex g_loading;

// The loader's message for a segment it could not map does not say why: an
// address space without room for a small probe tells a shortage from, say,
// a file system that forbids mapping code.
bool ForWantOfMemory(const char* message) {
    if (!message) return false;
    if (std::strstr(message, std::strerror(ENOMEM))) return true;
    if (!std::strstr(message, "failed to map")) return false;
    constexpr size_t kProbe = size_t{16} << 20;
    void* probe =
        mmap(nullptr, kProbe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return errno == ENOMEM;
    munmap(probe, kProbe);
    return false;
}

// Loads the library and finds every function into the slots (when there are
// slots); the loader's answer in reason when something is missing.
ILResult Load(ILLazyLibrary* library, char* reason, size_t size) {
    // The loader counts a library already loaded (or linked) instead of
    // mapping it again. Every symbol is bound now, the library's own needs
    // too: a library whose dependency is broken fails here, not at a call.
    void* handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        std::snprintf(reason, size, "%s", message ? message : library->soname);
        return ForWantOfMemory(message) ? IL_OUT_OF_MEMORY : IL_UNSUPPORTED_FORMAT;
    }
    // Every function is found before any slot changes: a library that lacks
    // one is not used at all.
    std::unique_ptr<void*[]> found(new (std::nothrow) void*[library->count]);
    if (!found) {
        std::snprintf(reason, size, "%s: out of memory", library->soname);
        dlclose(handle);
        return IL_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < library->count; ++i) {
        dlerror();
        found[i] = dlsym(handle, library->names[i]);
        if (!found[i]) {
            std::snprintf(reason, size, "%s has no %s", library->soname, library->names[i]);
            dlclose(handle);
            return IL_UNSUPPORTED_FORMAT;
        }
    }
    if (library->slots)
        for (uint32_t i = 0; i < library->count; ++i)
            __atomic_store_n(&library->slots[i], found[i], __ATOMIC_RELEASE);
    return IL_OK;
}

} // namespace

ILResult ILUseLazyLibrary(ILLazyLibrary* library, char* reason, size_t size) {
    // The acquire pairs with the release below: whoever sees the library
    // ready also sees its slots.
    if (library->ready.load(std::memory_order_acquire)) return IL_OK;
    std::lock_guard guard(g_loading);
    if (library->ready.load(std::memory_order_relaxed)) return IL_OK;
    // A failure is not kept: the next need tries again (a load that failed
    // for want of address space may succeed later).
    const ILResult result = Load(library, reason, size);
    if (result == IL_OK) library->ready.store(true, std::memory_order_release);
    return result;
}

bool ILIsLibraryNamed(const ILLazyLibrary* library, const char* name) {
    const size_t n = std::strlen(name);
    return std::strncmp(library->soname, name, n) == 0 &&
           (library->soname[n] == '.' || library->soname[n] == '-');
}

bool ILUseLibraryOf(const char* function) {
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library)
        for (uint32_t i = 0; i < (*library)->count; ++i)
            if (std::strcmp((*library)->names[i], function) == 0) {
                char reason[256];
                return ILUseLazyLibrary(*library, reason, sizeof reason) == IL_OK;
            }
    return true;
}

const char* const* ILGetOperationLibraries(const char* user) {
    for (const ILOperationLibraries* row = ILOperationLibraryTable; row->user; ++row)
        if (std::strcmp(row->user, user) == 0) return row->names;
    return nullptr;
}

ILResult ILUseLibraries(ILHandle* h, const char* const* names) {
    for (; names && *names; ++names)
        for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
            if (!ILIsLibraryNamed(*library, *names)) continue;
            char reason[256];
            const ILResult result = ILUseLazyLibrary(*library, reason, sizeof reason);
            if (result == IL_OUT_OF_MEMORY) {
                ILErrorF(h, "Out of memory loading a library: %s", reason);
                return result;
            }
            if (result != IL_OK) {
                ILErrorF(h, "Codec library unavailable: %s", reason);
                return result;
            }
        }
    return IL_OK;
}

void* ILLazyBind(ILLazyLibrary* library, uint32_t index) {
    char reason[256];
    if (ILUseLazyLibrary(library, reason, sizeof reason) != IL_OK) {
        std::fprintf(stderr, "ImgLib: %s\n", reason);
        std::abort();
    }
    return library->slots[index];
}
