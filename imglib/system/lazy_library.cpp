#include "imglib/system/lazy_library.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>

#include "imglib/load_outcome.h"
#include "imglib/message_sink.h"

namespace {

constexpr const char* kWriteText[] = {"libfreetype", "libfontconfig", nullptr};
constexpr const char* kColourManagement[] = {"liblcms2", nullptr};
constexpr const char* kExif[] = {"libexif", nullptr};
constexpr const char* kIptc[] = {"libiptcdata", nullptr};
constexpr const char* kXmp[] = {"libexempi", nullptr};
constexpr const char* kZlib[] = {"libz", nullptr};
constexpr const char* kOpenExrCore[] = {"libOpenEXRCore", nullptr};
constexpr const char* kFreeType[] = {"libfreetype", nullptr};
constexpr const char* kFontconfig[] = {"libfontconfig", nullptr};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// A library loaded here keeps its thread-local data in blocks glibc
// allocates with malloc when a thread first touches them (the XMP toolkit
// keeps its last error so). The sanitizer runtime of this tool chain takes
// a block that starts 16 bytes into a page for glibc 2.19's, reads the
// allocator's header before it as the block's start and size, and the leak
// check dies scanning that range at exit (README). Leaving __tls_get_addr
// alone, the leak check does not scan these blocks: a pointer held only
// there would be reported as a leak, none is hidden.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

namespace {

std::mutex g_loading;

// Whether the address space has no room for a small probe: what tells a
// shortage from other failures whose message does not say why (a segment
// that could not be mapped may also be a file system that forbids mapping
// code).
bool AddressSpaceShort() {
    constexpr size_t kProbe = size_t{16} << 20;
    void* probe =
        mmap(nullptr, kProbe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return errno == ENOMEM;
    munmap(probe, kProbe);
    return false;
}

// The loader can run out of memory at any step: its own allocations (whose
// messages vary, and may even lose the library's name or the whole text),
// the mapping of the library's file or of a dependency's. A file that is not
// there or a function that is missing are no shortage; anything else is one
// when the address space is short.
bool ForWantOfMemory(const char* message) {
    if (!message) return AddressSpaceShort();
    for (const char* shortage : std::initializer_list<const char*>{
             std::strerror(ENOMEM), "out of memory", "cannot allocate",
             "cannot create shared object descriptor"})
        if (std::strstr(message, shortage)) return true;
    if (std::strstr(message, std::strerror(ENOENT)) || std::strstr(message, "undefined symbol"))
        return false;
    return AddressSpaceShort();
}

// Loads the library and finds every function into the slots (when there are
// slots); what is missing in reason, in our words (the loader's name the
// library's file and its segments).
ILResult Load(ILLazyLibrary* library, char* reason, size_t size) {
    // The loader counts a library already loaded (or linked) instead of
    // mapping it again. Every symbol is bound now, the library's own needs
    // too: a library whose dependency is broken fails here, not at a call.
    void* handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        if (ForWantOfMemory(message)) {
            std::snprintf(reason, size, "%s", library->soname);
            return IL_OUT_OF_MEMORY;
        }
        if (message && std::strstr(message, "undefined symbol"))
            std::snprintf(reason, size, "%s cannot be loaded: a library it needs lacks a function",
                          library->soname);
        else
            std::snprintf(reason, size, "%s is missing or damaged", library->soname);
        return IL_UNSUPPORTED_FORMAT;
    }
    // Every function is found before any slot changes: a library that lacks
    // one is not used at all.
    std::unique_ptr<void*[]> found(new (std::nothrow) void*[library->count]);
    if (!found) {
        std::snprintf(reason, size, "%s", library->soname);
        dlclose(handle);
        return IL_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < library->count; ++i) {
        dlerror();
        found[i] = dlsym(handle, library->names[i]);
        if (!found[i]) {
            const bool shortage = ForWantOfMemory(dlerror());
            if (shortage)
                std::snprintf(reason, size, "%s", library->soname);
            else
                std::snprintf(reason, size, "%s has no %s", library->soname, library->names[i]);
            dlclose(handle);
            return shortage ? IL_OUT_OF_MEMORY : IL_UNSUPPORTED_FORMAT;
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

ILLibraryList ILGetUseLibraries(ILLibraryUse use) {
    // Every use has its case: the compiler names one left out.
    switch (use) {
    case ILLibraryUse::WriteText: return kWriteText;
    case ILLibraryUse::ColourManagement: return kColourManagement;
    case ILLibraryUse::Exif: return kExif;
    case ILLibraryUse::Iptc: return kIptc;
    case ILLibraryUse::Xmp: return kXmp;
    case ILLibraryUse::ZlibVersion: return kZlib;
    case ILLibraryUse::OpenExrVersion: return kOpenExrCore;
    case ILLibraryUse::FreeTypeVersion: return kFreeType;
    case ILLibraryUse::FontconfigVersion: return kFontconfig;
    }
    return nullptr;
}

ILResult ILCheckLibraries(ILLibraryList names, char* reason, size_t size) {
    if (!names) {
        std::snprintf(reason, size, "no list of libraries");
        return IL_BAD_ARGUMENT;
    }
    for (; *names; ++names)
        for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
            if (!ILIsLibraryNamed(*library, *names)) continue;
            const ILResult result = ILUseLazyLibrary(*library, reason, size);
            if (result != IL_OK) return result;
        }
    return IL_OK;
}

ILResult ILUseLibraries(ILHandle* h, ILLibraryList names) {
    char reason[256];
    const ILResult result = ILCheckLibraries(names, reason, sizeof reason);
    if (result == IL_OUT_OF_MEMORY)
        ILErrorF(h, "Out of memory loading a library: %s", reason);
    else if (result == IL_BAD_ARGUMENT)
        ILErrorF(h, "Invalid argument: %s", reason);
    else if (result != IL_OK)
        ILErrorF(h, "Codec library unavailable: %s", reason);
    return result;
}

ILResult ILUseLibraries(ILHandle* h, ILLibraryUse use) {
    return ILUseLibraries(h, ILGetUseLibraries(use));
}

void ILLibraryWantsMemory(ILHandle* h, const char* soname) {
    ILErrorF(h, "Out of memory loading a library: %s", soname);
    ILLoadWantsMemory(h);
}

bool ILUseMetadataLibraries(ILHandle* h, ILLibraryUse use, const char* what) {
    char reason[256];
    const ILResult result = ILCheckLibraries(ILGetUseLibraries(use), reason, sizeof reason);
    if (result == IL_OK) return true;
    if (result == IL_OUT_OF_MEMORY)
        ILLibraryWantsMemory(h, reason);
    else
        ILMetadataWarningF(h, "Metadata library unavailable: %s - %s ignored", reason, what);
    return false;
}

void* ILLazyBind(ILLazyLibrary* library, uint32_t index) {
    char reason[256];
    const ILResult result = ILUseLazyLibrary(library, reason, sizeof reason);
    if (result != IL_OK) {
        std::fprintf(stderr, "ImgLib: %s%s\n",
                     result == IL_OUT_OF_MEMORY ? "Out of memory loading a library: " : "",
                     reason);
        std::abort();
    }
    return library->slots[index];
}
