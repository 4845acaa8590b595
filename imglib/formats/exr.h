// What the OpenEXR loader and saver share: the module name and the string
// attributes that carry the info record's texts.
#pragma once

#include <cstdint>

#include "imglib/metadata/info.h"

inline constexpr char kExrModule[] = "OpenEXR";

// Sets up the OpenEXR library's static data once per process, before the
// first load or save touches the library (threads that race here wait for
// the first): programs that never meet an EXR file skip it. Throws what the
// library throws, std::bad_alloc.
void ILUseOpenEXR();

struct ILExrTextAttribute {
    const char* name;
    ILTextKey key;
};

// "software" comes last: the saver writes it from the handle's creator.
inline constexpr ILExrTextAttribute kExrTextAttributes[] = {
    {"title", IL_TEXT_TITLE},           {"author", IL_TEXT_AUTHOR},
    {"capDate", IL_TEXT_CREATION_TIME}, {"comments", IL_TEXT_DESCRIPTION},
    {"owner", IL_TEXT_COPYRIGHT},       {"software", IL_TEXT_SOFTWARE},
};

// Rows read or written per call of the library: a whole block of its largest
// compression (32 lines for PIZ and B44), so that no block is decoded twice.
inline constexpr int kExrBandRows = 32;

// The frame-buffer base OpenEXR asks for: where pixel (0, 0) of its
// coordinates would be for pixel (x, y) to land on `at`, with rows of
// `width` pixels. For a data window far from the origin it lies far outside
// any buffer, where pointer arithmetic is undefined, so it is computed on
// addresses; OpenEXR only adds the offsets back.
template <typename Pixel>
Pixel* ILExrFrameBase(Pixel* at, int64_t x, int64_t y, uint64_t width) {
    const uint64_t offset =
        (static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * width) * sizeof(Pixel);
    return reinterpret_cast<Pixel*>(reinterpret_cast<uintptr_t>(at) - offset);
}
