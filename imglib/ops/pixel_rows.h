// Row sizes shared by the operations.
#pragma once

#include <cstdint>

#include "imglib/image.h"

// Bytes that hold one row's pixels, without the padding (a view's stride
// may be longer still).
inline uint64_t ILPackedRowBytes(const ILImage& image) {
    return (uint64_t{image.bits} * image.channels * image.width + 7) / 8;
}
