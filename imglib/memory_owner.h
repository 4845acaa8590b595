// Owners of what the library allocates: buffers from ILAlloc and images
// with their pixels and palette, freed on every early return; the borrowed
// view of an image (the named transfers they use are in image.h).
#pragma once

#include <memory>

#include "imglib/image.h"

struct ILBufferFree {
    void operator()(void* p) const { ILFree(p); }
};
template <typename T>
using ILBuffer = std::unique_ptr<T, ILBufferFree>;

// An image the holder owns: its pixels and the palette it owns are freed
// with it. Moving passes the ownership on.
struct ILImageOwner {
    ILImage image;

    ILImageOwner() = default;
    ~ILImageOwner() { ILClearImage(&image); }
    ILImageOwner(const ILImageOwner&) = delete;
    ILImageOwner& operator=(const ILImageOwner&) = delete;
    ILImageOwner(ILImageOwner&& other) noexcept { ILTakeImage(&image, &other.image); }
    ILImageOwner& operator=(ILImageOwner&& other) noexcept {
        ILTakeImage(&image, &other.image);
        return *this;
    }

    ILImage* get() { return &image; }
    const ILImage* get() const { return &image; }
    // The caller's record takes the image (what it held before is freed);
    // the owner is left empty.
    void HandOverTo(ILImage* target) { ILTakeImage(target, &image); }
    // The owner takes the caller's record, which is left empty.
    void Take(ILImage* source) { ILTakeImage(&image, source); }
    // The pixels pass to the caller, who frees them with ILFree; the owner
    // keeps the rest of the record without them.
    uint8_t* ReleasePixels() {
        uint8_t* pixels = image.data;
        image.data = nullptr;
        image.ownsData = 0;
        return pixels;
    }
    // Frees the image now.
    void Reset() { ILClearImage(&image); }
};

// A record that borrows pixels and palette it does not own: an alias of an
// image, a rectangle of one, rows of a caller's buffer. It frees nothing and
// is released by being forgotten.
struct ILImageView {
    ILImage image;

    ILImageView() = default;
    explicit ILImageView(const ILImage& source) { ILAliasImage(&image, &source); }
    // An alias of `source` that reads `palette` in place of its own.
    ILImageView(const ILImage& source, const ILPalette* palette) : ILImageView(source) {
        image.palette = const_cast<ILPalette*>(palette); // read only
    }
    // Rows of a caller's buffer, `stride` bytes apart.
    ILImageView(uint8_t* rows, int64_t stride, uint32_t width, uint32_t height, ILPixelType type) {
        if (ILCreateImage(&image, width, height, type, rows) == IL_OK) image.stride = stride;
    }
    ILImageView(const ILImageView&) = delete;
    ILImageView& operator=(const ILImageView&) = delete;

    ILImage* get() { return &image; }
    const ILImage* get() const { return &image; }
    // The rectangle of `source` clipped to it; IL_BAD_ARGUMENT (and an empty
    // view) when nothing of it is left.
    ILResult ViewRect(const ILImage& source, int32_t x, int32_t y, int32_t w, int32_t h) {
        return ILViewImageRect(&image, &source, x, y, w, h);
    }
};
