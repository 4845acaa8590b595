// No exception crosses the library boundary: while every C++ allocation
// fails, each operation answers "Out of memory" (-100) through the handle,
// as the loaders do, instead of throwing into its caller. The image itself
// is allocated apart from the C++ heap and stays as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "imglib/imglib.h"
#include "imglib/ops/ops_support.h"

namespace {

std::atomic<bool> g_failing{false};

} // namespace

// The test binary's heap: plain malloc, which fails on request (the forms
// that pair with the delete below, also where a sanitizer has its own).
void* operator new(std::size_t size) {
    if (g_failing.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Not inlined, so that the compiler sees no free of what its own new gave.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using vxtest::Image;

// Messages are counted, not kept: keeping one would allocate.
std::atomic<int> g_errors{0};
bool CountError(const char*, const char*) {
    ++g_errors;
    return true;
}

struct Case {
    const char* name;
    ILPixelType type;
    std::function<ILResult(ILHandle*, ILImage*)> run;
};

TEST(AllocationFailure, OperationsAnswerOutOfMemory) {
    ILHandle* h = ILCreateHandle("allocation test");
    ASSERT_NE(h, nullptr);
    ILSetErrorProc(h, CountError);
    // Made before allocations fail: the parameter records.
    ILToneMap map;
    ILToneMapInit(&map);
    ILToneMapSetExposure(&map, 1.5f, true);
    ILColorFilterParams filter;
    ILColorFilterInit(&filter, 90, 40, 270, 20);
    ILGaussParams blur;
    ILGaussParamsInit(&blur, 2, 1, 4, 0);
    ILProjectionParams projection{};
    projection.oversampling = 1;
    projection.targetProjection = 2;
    const Case cases[] = {
        {"tone map", IL_BGR8,
         [&](ILHandle* h, ILImage* i) { return ILToneMapApplyInPlace(&map, h, i); }},
        {"tone map, float", IL_BGR_FLOAT,
         [&](ILHandle* h, ILImage* i) { return ILToneMapApplyInPlace(&map, h, i); }},
        {"color filter", IL_BGR8,
         [&](ILHandle* h, ILImage* i) { return ILColorFilterInPlace(&filter, h, i); }},
        {"Gauss", IL_BGR8,
         [&](ILHandle* h, ILImage* i) { return ILGaussFilterInPlace(&blur, h, i); }},
        {"resample", IL_BGR8,
         [](ILHandle* h, ILImage* i) { return ILResampleImage(h, i, 90, 70, 5); }},
        {"projection", IL_BGR8,
         [&](ILHandle* h, ILImage* i) {
             Image target(64, 64, IL_BGR8);
             return ILProjectImage(h, i, &target, &projection);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(640, 480, c.type);
        vxtest::FillSeeded(&image, 3);
        const std::vector<uint8_t> before = vxtest::Packed(image);
        g_errors = 0;
        g_failing = true;
        ILResult r = IL_OK;
        bool thrown = false;
        try {
            r = c.run(h, &image);
        } catch (...) {
            thrown = true;
        }
        g_failing = false;
        EXPECT_FALSE(thrown);
        EXPECT_EQ(r, IL_OUT_OF_MEMORY);
        EXPECT_EQ(g_errors, 1);
        EXPECT_TRUE(vxtest::Packed(image) == before);
    }
    ILDestroyHandle(h);
}

} // namespace
