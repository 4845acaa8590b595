// A buffer handed in by a caller (a clipboard bitmap, say) becomes an image
// of the pixel type a load of the same data would give.
#include <algorithm>
#include <cstring>

#include "imglib/convert/converter.h"
#include "imglib/image.h"

ILResult ILImageFromBuffer(ILHandle* h, ILImage* image, bool bottomUp) {
    if (!ILCheckHandle(h) || !image) return IL_BAD_ARGUMENT;
    const uint8_t* buffer = image->data;
    uint32_t stride = static_cast<uint32_t>(image->stride);
    image->data = nullptr;
    image->ownsData = 0;
    if (!buffer || image->width == 0 || image->height == 0) return IL_BAD_ARGUMENT;

    const ILPixelType sourceType = image->type;
    const uint32_t width = image->width, height = image->height;
    const uint32_t bitsPerPixel = ILBitsPerSample(sourceType) * ILChannelCount(sourceType);
    const uint32_t packed = ILRowStride(width, bitsPerPixel, 1);
    if (stride == 0) stride = packed;
    // Rows shorter than their pixels would make the last row reach past the
    // caller's buffer.
    if (packed == 0 || stride < (uint64_t{bitsPerPixel} * width + 7) / 8) return IL_BAD_ARGUMENT;

    // The palette is lent to the converter; the record must not free it when
    // it is reallocated.
    ILPalette* palette = image->palette;
    const bool ownsPalette = image->ownsPalette;
    image->palette = nullptr;
    const ILPixelType targetType = ILGetLoadPixelType(h, sourceType, true);

    ILConverter converter;
    ILConverterInit(&converter);
    ILConverterSetPalette(&converter, palette);
    ILConverterSetAlphaMode(&converter, h->alphaMode);
    ILConverterSetBackground(&converter, h->background);
    ILConverterSetModes(&converter, sourceType, targetType, width);

    auto fail = [&](ILResult result) {
        ILConverterFree(&converter);
        ILSetImagePalette(image, palette, ownsPalette);
        ILClearImage(image);
        return result;
    };
    if (targetType == 0 || !ILConverterPrepare(&converter))
        return fail(ILReportUnsupportedDataFormat(h));
    if (ILReallocImage(image, width, height, targetType, nullptr) != IL_OK)
        return fail(ILReportOutOfMemory(h, ILImageBufferSize(width, height, targetType)));

    auto sourceRow = [&](uint32_t y) {
        return buffer + uint64_t{bottomUp ? height - 1 - y : y} * stride;
    };
    if (ILConverterIsPlainCopy(&converter)) {
        if (!bottomUp && stride == image->stride) {
            std::memcpy(image->data, buffer, uint64_t{stride} * height);
        } else {
            uint64_t rowBytes = std::min<uint64_t>(stride, image->stride);
            for (uint32_t y = 0; y < height; ++y)
                std::memcpy(image->data + y * image->stride, sourceRow(y), rowBytes);
        }
    } else {
        for (uint32_t y = 0; y < height; ++y)
            converter.rowKernel(&converter, sourceRow(y), image->data + y * image->stride);
    }

    // Only an indexed image keeps a palette; any other target was converted
    // through it and no longer needs it.
    ILSetImagePalette(image, palette, ownsPalette);
    if (ILPixelModel(image->type) != IL_MODEL_INDEXED) ILSetImagePalette(image, nullptr, true);
    ILConverterFree(&converter);
    return IL_OK;
}
