// The image record, aligned memory, the raw image file and raw pixel access
// (pixel-type codes are in pixel_type.h).
#pragma once

#include <cstdint>

#include "imglib/color.h"
#include "imglib/handle.h"
#include "imglib/pixel_type.h"

struct ILImage {
    uint8_t* data = nullptr;
    int64_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    ILPixelType type = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint8_t ownsData = 0;
    // Set unless the record borrows `palette` (an alias, a view, a palette
    // lent by a caller): ILClearImage deletes only a palette the record owns.
    uint8_t ownsPalette = 1;
    ILColor background;
    ILPalette* palette = nullptr;

    void SetExtraChannelBits(uint32_t extraBits);
    void SetBackgroundBGR8(uint8_t b, uint8_t g, uint8_t r, int32_t index);
    void SetBackgroundBGR16(uint16_t b, uint16_t g, uint16_t r);
    // Number of palette entries a saver must write.
    uint32_t UsedPaletteSize() const;
};

// Memory: 16-byte aligned; ILAlloc reports "Out of memory" with the size.
void* ILAlloc(ILHandle* h, uint64_t bytes);
void ILFree(void* p);
// Row size padded to 32 bits; 0 when width x bits x channels does not fit
// below 2^32 - 31, so that such an image is refused rather than under-allocated.
uint32_t ILRowStride(uint32_t width, uint32_t bits, uint32_t channels);
uint64_t ILImageBufferSize(uint32_t width, uint32_t height, ILPixelType type);
// The first byte of row y.
inline uint8_t* ILRowOf(const ILImage* image, uint64_t y) {
    return image->data + static_cast<int64_t>(y) * image->stride;
}

void ILInitImage(ILImage* image);
ILResult ILCreateImage(ILImage* image, uint32_t width, uint32_t height, ILPixelType type,
                       void* buffer);
ILResult ILAllocImage(ILImage* image, uint32_t width, uint32_t height, ILPixelType type,
                      void* buffer);
ILResult ILReallocImage(ILImage* image, uint32_t width, uint32_t height, ILPixelType type,
                        void* buffer);
// Frees the pixels and the palette the record owns, then empties it.
void ILClearImage(ILImage* image);
void ILFreeImage(ILImage* image);
// The target takes the source's pixels (and, unless keepTargetPalette, its
// palette) with their ownership. A zeroed source is emptied, a palette of its
// own that the target does not take is freed; otherwise the source stays as
// an alias of the target.
void ILMoveImage(ILImage* target, ILImage* source, bool zeroSource, bool keepTargetPalette);
// Named transfers (the owners of memory_owner.h use them): the target frees
// what it owned and takes the source's pixels and palette with their
// ownership; the source is left empty.
void ILTakeImage(ILImage* target, ILImage* source);
// As ILTakeImage, but the target keeps its own palette (an in-place
// operation that changes the geometry, never the colours); a palette the
// source owned is freed unless it is the target's.
void ILTakeImageKeepingPalette(ILImage* target, ILImage* source);
ILResult ILAssignImage(ILImage* target, const ILImage* source);
// The target shares the source's pixels and palette and owns neither.
void ILAliasImage(ILImage* target, const ILImage* source);
// Clears the image, except that what it shares with `heir` (pixels,
// palette) passes to the heir with its ownership instead of being freed.
void ILHandOverImage(ILImage* image, ILImage* heir);
// Puts `palette` (null for none) into the image, deleting the palette the
// image owned before; `owned` says whether the image is to delete it.
void ILSetImagePalette(ILImage* image, ILPalette* palette, bool owned);
// Gives the image its own copy of `palette` (none for null); when memory
// runs out the image is left without palette and the answer is -100.
ILResult ILCopyImagePalette(ILImage* image, const ILPalette* palette);
ILResult ILViewImageRect(ILImage* target, const ILImage* source, int32_t x, int32_t y, int32_t w,
                         int32_t h);
bool ILIsValidImage(const ILImage* image);

// Raw pixel access, chosen once per image by its bits per pixel. Values are
// passed in buffers of at least 16 bytes; no bounds checks.
using ILGetPixelProc = void (*)(const ILImage* image, int32_t x, int32_t y, void* value);
using ILSetPixelProc = void (*)(ILImage* image, int32_t x, int32_t y, const void* value);

bool ILGetPixelAccessors(const ILImage* image, ILSetPixelProc* set, ILGetPixelProc* get);
void ILGetPixel1(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel1(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel2(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel2(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel4(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel4(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel8(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel8(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel16(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel16(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel24(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel24(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel32(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel32(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel48(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel48(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel64(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel64(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel96(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel96(ILImage* image, int32_t x, int32_t y, const void* value);
void ILGetPixel128(const ILImage* image, int32_t x, int32_t y, void* value);
void ILSetPixel128(ILImage* image, int32_t x, int32_t y, const void* value);
bool ILTestBit(const uint8_t* bytes, uint32_t n);
ILResult ILFillImagePixel(ILImage* image, const void* value);
ILResult ILFillImage(ILImage* image, const ILColor& color);
