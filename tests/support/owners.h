// Owners of the library's records for one test: a handle and an image
// record, released however the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "imglib/handle.h"
#include "imglib/image.h"

namespace vxtest {

struct HandleDeleter {
    void operator()(ILHandle* h) const { ILDestroyHandle(h); }
};
using HandlePtr = std::unique_ptr<ILHandle, HandleDeleter>;

inline HandlePtr NewHandle(const char* creator = "Vx test") {
    return HandlePtr(ILCreateHandle(creator));
}

struct Image : ILImage {
    Image() { ILInitImage(this); }
    Image(uint32_t width, uint32_t height, ILPixelType type) {
        ILInitImage(this);
        EXPECT_EQ(ILAllocImage(this, width, height, type, nullptr), IL_OK);
    }
    ~Image() { ILClearImage(this); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

} // namespace vxtest
