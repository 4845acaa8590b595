// What the OpenEXR loader and saver share: the module name and the string
// attributes that carry the info record's texts.
#pragma once

#include <cstdint>
#include <vector>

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

// What the loader reads of a file's header before OpenEXR opens it.
struct ILExrChannel {
    uint32_t sampleBytes;
    int32_t xSampling, ySampling;
};
struct ILExrHeaderScan {
    bool complete = false; // the header's end was reached
    uint32_t version = 0;
    uint64_t headerEnd = 0; // where the chunk table starts
    uint8_t compression = 0;
    bool decreasingY = false;
    int32_t window[4] = {0, 0, -1, -1}; // data window: min x, min y, max x, max y
    std::vector<ILExrChannel> channels;
    bool chroma = false;
    uint32_t tileWidth = 0, tileHeight = 0;
    uint8_t tileLevels = 0;
};

// OpenEXR sizes an attribute's value from its header field before reading
// it: a 53 KB file asked for 900 MB strings. False when an attribute of the
// first header (name, type, 32-bit size, value) does not lie within the
// file, one of a fixed-size type has another size, or the channel list
// does not end where its size says; out holds what was read.
bool ILExrScanHeader(const char* name, uint64_t fileSize, ILExrHeaderScan* out);
// What OpenEXR allocates for such a header before any pixel is read: its
// block buffers and coders' buffers, the chunk tables.
uint64_t ILExrHeaderBytes(const ILExrHeaderScan& s);
// The rows from the data window's top whose scan-line blocks have data in
// the file, as OpenEXR finds them (it rebuilds a table with empty entries
// from the blocks that follow it): a block with no offset, a data size of
// 0 or data past the file's end ends them. -1 for the files it does not
// tell (tiled, deep, several parts).
int64_t ILExrRowsWithData(const char* name, uint64_t fileSize, const ILExrHeaderScan& s);
