#include "imglib/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

std::mutex g_loading;

// Loads the library and finds every function into the slots (when there are
// slots); the loader's answer in reason when something is missing.
bool Load(ILLazyLibrary* library, char* reason, size_t size) {
    // The loader counts a library already loaded (or linked) instead of
    // mapping it again.
    void* handle = dlopen(library->soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        std::snprintf(reason, size, "%s", dlerror());
        return false;
    }
    // Every function is found before any slot changes: a library that lacks
    // one is not used at all.
    std::unique_ptr<void*[]> found(new (std::nothrow) void*[library->count]);
    if (!found) {
        std::snprintf(reason, size, "%s: out of memory", library->soname);
        dlclose(handle);
        return false;
    }
    for (uint32_t i = 0; i < library->count; ++i) {
        dlerror();
        found[i] = dlsym(handle, library->names[i]);
        if (!found[i]) {
            std::snprintf(reason, size, "%s has no %s", library->soname, library->names[i]);
            dlclose(handle);
            return false;
        }
    }
    if (library->slots)
        for (uint32_t i = 0; i < library->count; ++i)
            __atomic_store_n(&library->slots[i], found[i], __ATOMIC_RELEASE);
    return true;
}

} // namespace

bool ILUseLazyLibrary(ILLazyLibrary* library, char* reason, size_t size) {
    // The acquire pairs with the release below: whoever sees the library
    // ready also sees its slots.
    if (library->ready.load(std::memory_order_acquire)) return true;
    std::lock_guard guard(g_loading);
    if (library->ready.load(std::memory_order_relaxed)) return true;
    // A failure is not kept: the next need tries again (a load that failed
    // for want of address space may succeed later).
    if (!Load(library, reason, size)) return false;
    library->ready.store(true, std::memory_order_release);
    return true;
}

bool ILUseLibraryOf(const char* function) {
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library)
        for (uint32_t i = 0; i < (*library)->count; ++i)
            if (std::strcmp((*library)->names[i], function) == 0) {
                char reason[256];
                return ILUseLazyLibrary(*library, reason, sizeof reason);
            }
    return true;
}

ILResult ILUseCodecLibraries(ILHandle* h, const char* codec) {
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
        if (!(*library)->codec || std::strcmp((*library)->codec, codec) != 0) continue;
        char reason[256];
        if (!ILUseLazyLibrary(*library, reason, sizeof reason)) {
            ILErrorF(h, "Codec library unavailable: %s", reason);
            return IL_UNSUPPORTED_FORMAT;
        }
    }
    return IL_OK;
}

void* ILLazyBind(ILLazyLibrary* library, uint32_t index) {
    char reason[256];
    if (!ILUseLazyLibrary(library, reason, sizeof reason)) {
        std::fprintf(stderr, "ImgLib: %s\n", reason);
        std::abort();
    }
    return library->slots[index];
}
