// lcms2's allocations, through a memory handler of ours: lcms2 answers null
// both for want of memory and for data it cannot use, and only the handler
// sees which. Each thread counts its allocations that found no memory.
#include <cstdlib>

#include "imglib/convert/cms.h"

namespace {

thread_local uint64_t tShortfalls = 0;

// lcms2's own handler refuses requests of 0 bytes and above 512 MB: sizes
// that data it cannot use asks for, no want of memory.
constexpr cmsUInt32Number kMostBytes = 512u << 20;

void* Allocate(cmsContext, cmsUInt32Number size) {
    if (size == 0 || size > kMostBytes) return nullptr;
    void* p = std::malloc(size);
    if (!p) ++tShortfalls;
    return p;
}

void Release(cmsContext, void* p) {
    std::free(p);
}

void* Reallocate(cmsContext, void* p, cmsUInt32Number size) {
    if (size > kMostBytes) return nullptr;
    void* q = std::realloc(p, size);
    if (!q && size) ++tShortfalls;
    return q;
}

cmsPluginMemHandler gHandler = {
    {cmsPluginMagicNumber, 200, cmsPluginMemHandlerSig, nullptr},
    Allocate,
    Release,
    Reallocate,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

bool ILRegisterLcmsMemoryHandler() {
    return cmsPlugin(&gHandler) != FALSE;
}

ILLcmsMemoryWatch::ILLcmsMemoryWatch() : start_(tShortfalls) {}

bool ILLcmsMemoryWatch::ranShort() const {
    return tShortfalls != start_;
}
