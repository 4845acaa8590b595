// Image records: sizes, life, moving, copying, aliasing and views, validity
// and the small setters.
#include <algorithm>
#include <cstring>
#include <new>

#include "imglib/image.h"

namespace {

// The product is computed in 32 bits; for example, 4 channels of 16 bits give 64.
uint32_t BitsPerPixel(const ILImage& image) {
    return image.channels * image.bits;
}

// Bytes of one row's pixels without the padding to 32 bits.
uint64_t PixelBytes(const ILImage& image) {
    // The product is widened to 64 bits before it is multiplied by the width, and it is then
    // rounded up to whole bytes; for example, 10 pixels at 1 bit give (10 + 7) / 8 = 2.
    return (uint64_t{BitsPerPixel(image)} * image.width + 7) / 8;
}

uint32_t PackedStride(const ILImage& image) {
    return ILRowStride(image.width, image.bits, image.channels);
}

// Besides the member defaults, which set ownsPalette back to 1, this zeroes background with index
// 0; ILInitImage keeps ILColor's own defaults instead.
void ZeroRecord(ILImage* image) {
    *image = ILImage{};
    image->background = ILColor{.r = 0, .g = 0, .b = 0, .a = 0, .index = 0};
}

// The palette must not be null. A failed allocation, or a copy whose count differs from the
// original's, gives null, so every caller treats null as running out of memory.
ILPalette* CopyPalette(const ILPalette* palette) {
    try {
        auto copy = new ILPalette(*palette);
        if (copy->count != palette->count) {
            delete copy;
            return nullptr;
        }
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

uint32_t ILRowStride(uint32_t width, uint32_t bits, uint32_t channels) {
    // A row that does not fit 32 bits has no stride: callers see an empty
    // image rather than a buffer too short for its rows.
    uint64_t rowBits = 0;
    // For example, width 3 at 8 bits and 3 channels gives 72 bits, then (72 + 31) / 32 * 4 = 12
    // bytes.
    if (__builtin_mul_overflow(uint64_t{bits} * channels, uint64_t{width}, &rowBits) ||
        rowBits > UINT32_MAX - 31)
        return 0;
    return static_cast<uint32_t>((rowBits + 31) / 32 * 4);
}

uint64_t ILImageBufferSize(uint32_t width, uint32_t height, ILPixelType type) {
    // Unlike ILRowStride, this has no 32-bit cap, so a type whose rows ILAllocImage would refuse
    // still gets a size here; a product that overflows becomes UINT64_MAX and fails any size
    // limit.
    uint64_t rowBits = uint64_t{ILBitsPerSample(type)} * ILChannelCount(type) * width;
    uint64_t size = 0;
    if (__builtin_mul_overflow((rowBits + 31) / 32 * 4, uint64_t{height}, &size)) return UINT64_MAX;
    return size;
}

// This overwrites the record without freeing anything, so it must only be used on a record that
// owns nothing.
void ILInitImage(ILImage* image) {
    *image = ILImage{};
}

ILResult ILCreateImage(ILImage* image, uint32_t width, uint32_t height, ILPixelType type,
                       void* buffer) {
    ILInitImage(image);
    return ILAllocImage(image, width, height, type, buffer);
}

// Nothing the record held before is freed, so the caller clears it first. A caller's buffer is not
// checked and must hold stride times height bytes.
ILResult ILAllocImage(ILImage* image, uint32_t width, uint32_t height, ILPixelType type,
                      void* buffer) {
    image->width = width;
    image->height = height;
    image->type = type;
    image->channels = ILChannelCount(type);
    image->bits = ILBitsPerSample(type);
    image->stride = PackedStride(*image);
    image->ownsData = buffer == nullptr;
    // An even channel count without an extra-channel flag (CMYK, no model) is
    // marked as carrying a filler; the stored type is the caller's only sign.
    if (image->channels % 2 == 0 && (type & IL_EXTRA_MASK) == 0) image->type |= IL_EXTRA_FILLER;

    // The stride and the height are both below 2^32, so their product cannot overflow 64 bits. It
    // is 0 for a zero width or height or for a refused stride, and then even a caller's buffer is
    // not stored.
    uint64_t size = static_cast<uint64_t>(image->stride) * height;
    if (size == 0) {
        ZeroRecord(image);
        return IL_BAD_ARGUMENT;
    }
    if (buffer) {
        image->data = static_cast<uint8_t*>(buffer);
        return IL_OK;
    }
    image->data = static_cast<uint8_t*>(ILAlloc(nullptr, size));
    if (!image->data) {
        ZeroRecord(image);
        return IL_OUT_OF_MEMORY;
    }
    return IL_OK;
}

ILResult ILReallocImage(ILImage* image, uint32_t width, uint32_t height, ILPixelType type,
                        void* buffer) {
    // Clearing first frees the old pixels and palette, so nothing from the old buffer is reused.
    ILClearImage(image);
    return ILAllocImage(image, width, height, type, buffer);
}

void ILClearImage(ILImage* image) {
    if (!image) return;
    // Only what the record owns is released; borrowed pixels or palettes belong to another record
    // and are left alone.
    if (image->ownsData) ILFree(image->data);
    if (image->ownsPalette) delete image->palette;
    ZeroRecord(image);
}

void ILFreeImage(ILImage* image) {
    ILClearImage(image);
}

void ILTakeImage(ILImage* target, ILImage* source) {
    if (target == source) return;
    // The ownership flags are copied along with the pointers, so after the source is zeroed the
    // target alone frees them.
    ILClearImage(target);
    *target = *source;
    ZeroRecord(source);
}

void ILTakeImageKeepingPalette(ILImage* target, ILImage* source) {
    if (target == source) return;
    ILPalette* kept = target->palette;
    const uint8_t ownsKept = target->ownsPalette;
    // Detaching the kept palette first stops ILClearImage from deleting it.
    target->palette = nullptr;
    ILClearImage(target);
    // What the target does not take has no other owner.
    if (source->ownsPalette && source->palette != kept) delete source->palette;
    *target = *source;
    target->palette = kept;
    target->ownsPalette = ownsKept;
    ZeroRecord(source);
}

void ILMoveImage(ILImage* target, ILImage* source, bool zeroSource, bool keepTargetPalette) {
    if (target == source) return;
    if (zeroSource) {
        if (keepTargetPalette)
            ILTakeImageKeepingPalette(target, source);
        else
            ILTakeImage(target, source);
        return;
    }
    // The source stays as a borrower of what the target took, with its own
    // palette when the target keeps its one.
    ILPalette* palette = source->palette;
    const bool ownsPalette = source->ownsPalette;
    if (keepTargetPalette) {
        // Hiding the source's palette stops ILTakeImageKeepingPalette from deleting it, because
        // the source gets it back after the alias.
        source->palette = nullptr;
        ILTakeImageKeepingPalette(target, source);
    } else {
        ILTakeImage(target, source);
    }
    ILAliasImage(source, target);
    // After ILAliasImage the source's ownsPalette is 0, so ILSetImagePalette does not delete the
    // target's palette when it restores the source's own one with its old ownership.
    if (keepTargetPalette) ILSetImagePalette(source, palette, ownsPalette);
}

ILResult ILAssignImage(ILImage* target, const ILImage* source) {
    if (target == source) return IL_OK;
    if (!source->data || source->width == 0 || source->height == 0) {
        ILClearImage(target);
        return IL_BAD_ARGUMENT;
    }

    ILPalette* palette = nullptr;
    // The palette is copied before the target is touched, so a failed copy leaves the target empty
    // and the source unchanged.
    if (source->palette && !(palette = CopyPalette(source->palette))) {
        ILClearImage(target);
        return IL_OUT_OF_MEMORY;
    }
    // This deletes the target's owned palette and sets ownsPalette to 1, a flag that the copy
    // stored at the end keeps.
    ILSetImagePalette(target, nullptr, true);

    // The target's buffer is kept only when it is one contiguous block of the
    // size the copy needs; a view's rows are spread over another image.
    uint32_t rowBytes = PackedStride(*source);
    uint64_t size = uint64_t{rowBytes} * source->height;
    // Reuse depends only on the byte total, so 10 x 20 and 20 x 10 of one type share a buffer; a
    // reused buffer keeps its ownsData as it was.
    bool reuse = target->data && target->stride == PackedStride(*target) &&
                 static_cast<uint64_t>(target->stride) * target->height == size;
    if (!reuse) {
        if (target->ownsData) ILFree(target->data);
        target->ownsData = 1;
        target->data = size ? static_cast<uint8_t*>(ILAlloc(nullptr, size)) : nullptr;
        if (!target->data) {
            delete palette;
            ZeroRecord(target);
            return size ? IL_OUT_OF_MEMORY : IL_BAD_ARGUMENT;
        }
    }
    target->width = source->width;
    target->height = source->height;
    target->type = source->type;
    target->channels = source->channels;
    target->bits = source->bits;
    target->stride = rowBytes;

    // A source that is a view has rows longer than its pixels (or spread over
    // a larger image): copy the pixels of each row, never past the last one.
    if (source->stride == rowBytes) {
        // memmove tolerates a reused target buffer that overlaps the source's pixels.
        std::memmove(target->data, source->data, size);
    } else {
        // Only pixel bytes are copied per row, so the padding at the end of each target row keeps
        // whatever it held before.
        uint64_t pixelBytes = PixelBytes(*source);
        for (uint32_t y = 0; y < source->height; ++y)
            std::memmove(target->data + uint64_t{y} * rowBytes, source->data + y * source->stride,
                         pixelBytes);
    }
    target->palette = palette;
    return IL_OK;
}

void ILAliasImage(ILImage* target, const ILImage* source) {
    if (target == source) return;
    ILClearImage(target);
    *target = *source;
    // With both flags clear, clearing the alias frees nothing, so the source's pixels must stay in
    // place for as long as the alias uses them.
    target->ownsData = 0;
    target->ownsPalette = 0;
}

void ILHandOverImage(ILImage* image, ILImage* heir) {
    if (image == heir) return;
    // Ownership moves only for the same pointer and only if this record owned it; the following
    // clear then frees just what the heir does not share.
    if (image->data && image->data == heir->data && image->ownsData) {
        heir->ownsData = 1;
        image->ownsData = 0;
    }
    if (image->palette && image->palette == heir->palette && image->ownsPalette) {
        heir->ownsPalette = 1;
        image->ownsPalette = 0;
    }
    ILClearImage(image);
}

void ILSetImagePalette(ILImage* image, ILPalette* palette, bool owned) {
    // Passing the palette the image already holds is not deleted, so doing so with owned false
    // only gives up ownership.
    if (image->ownsPalette && image->palette != palette) delete image->palette;
    image->palette = palette;
    image->ownsPalette = owned;
}

ILResult ILCopyImagePalette(ILImage* image, const ILPalette* palette) {
    ILPalette* copy = nullptr;
    // With a null palette, copy stays null and the image ends with no palette and IL_OK.
    if (palette && !(copy = CopyPalette(palette))) {
        ILSetImagePalette(image, nullptr, true);
        return IL_OUT_OF_MEMORY;
    }
    ILSetImagePalette(image, copy, true);
    return IL_OK;
}

ILResult ILViewImageRect(ILImage* target, const ILImage* source, int32_t x, int32_t y, int32_t w,
                         int32_t h) {
    // Clearing the target would free the pixels of a source that is the same record, so that case
    // is refused. On every other path the target is cleared even when the answer is an error.
    if (target == source) return IL_BAD_ARGUMENT;
    ILClearImage(target);
    if (!source->data) return IL_BAD_ARGUMENT;
    // Clip in 64 bits so that x + w cannot wrap.
    int64_t left = x, top = y, width = w, height = h;
    // For example, x = -5 and w = 20 on a source 10 wide give left 0 and width 15, which the min
    // below cuts to 10.
    if (left < 0) {
        width += left;
        left = 0;
    }
    if (top < 0) {
        height += top;
        top = 0;
    }
    if (width <= 0 || height <= 0 || left >= source->width || top >= source->height)
        return IL_BAD_ARGUMENT;
    width = std::min<int64_t>(width, source->width - left);
    height = std::min<int64_t>(height, source->height - top);

    *target = *source;
    target->width = static_cast<uint32_t>(width);
    target->height = static_cast<uint32_t>(height);
    target->ownsData = 0;
    target->ownsPalette = 0;
    // Below 8 bits per pixel the view starts at the byte holding pixel x.
    target->data = source->data + top * source->stride +
                   static_cast<int64_t>(uint64_t{BitsPerPixel(*source)} * left / 8);
    return IL_OK;
}

bool ILIsValidImage(const ILImage* image) {
    if (!image || image->width == 0 || image->height == 0 || !image->data) return false;
    const uint32_t c = image->channels;
    switch (BitsPerPixel(*image)) {
        case 1:
        case 2:
        case 4:
        case 8:
            // A pixel of 8 bits or fewer must be one channel that is either gray in its model or
            // has a palette to give it colour.
            return c == 1 && ((image->type & IL_MODEL_MASK) == IL_MODEL_GRAY || image->palette);
        case 16:
            return c == 1 || c == 2;
        case 24:
        case 48:
        case 96:
            return c == 3;
        case 32:
            // 32 bits is accepted as 1 channel of 32, 2 of 16 or 4 of 8 bits; other counts are
            // refused.
            return c == 1 || c == 2 || c == 4;
        case 64:
            return c == 2 || c == 4;
        case 128:
            return c == 4;
        default:
            return false;
    }
}

void ILImage::SetExtraChannelBits(uint32_t extraBits) {
    // Only the extra-channel bits of the type change; bits of extraBits outside the mask are
    // dropped.
    type = (type & ~IL_EXTRA_MASK) | (extraBits & IL_EXTRA_MASK);
}

void ILImage::SetBackgroundBGR8(uint8_t b, uint8_t g, uint8_t r, int32_t index) {
    const uint8_t bgr[3] = {b, g, r};
    background.FromBGR8(bgr);
    background.a = 1;
    background.index = index;
}

void ILImage::SetBackgroundBGR16(uint16_t b, uint16_t g, uint16_t r) {
    const uint16_t bgr[3] = {b, g, r};
    background.FromBGR16(bgr);
    background.a = 1;
    // The index is fixed at -1, while the 8-bit form takes its index from the caller.
    background.index = -1;
}
