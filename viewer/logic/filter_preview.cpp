/*
 * Draws the dialogs' previews with library filters, in one of two ways. For an indexed image, only
 * the preview's palette is filtered and its pixels are left alone. For other images, the linear
 * float source is filtered and encoded into 8-bit sRGB. BuildIndexedPreview makes the indexed
 * preview once. Each slider step then calls the matching Render function, which reads
 * previewSource or the image's own palette and never its own previous output.
 */
#include "viewer/logic/filter_preview.h"

#include "imglib/convert/modes.h"
#include "imglib/convert/srgb.h"
#include "imglib/memory_owner.h"
#include "imglib/ops/resample.h"
#include "imglib/pixel_type.h"

namespace {

// The indexed preview's palette from the image's own through a library
// filter's palette path: a view of the preview that carries the image's
// palette is the source.
template <typename Filter>
bool FilterPalette(const ILPalette* palette, ILImage* previewImage, Filter filter) {
    // Both palettes are needed: `palette` is what gets filtered, and previewImage's palette is
    // where the result goes.
    if (!palette || !previewImage->palette) return false;
    // The view shares the preview's pixels but carries the image's own entries. Each step
    // therefore filters the original colours, not those the last step already filtered.
    ILImageView view(*previewImage, palette);
    return filter(&view.image, previewImage) == IL_OK;
}

// Both float paths index the source and preview row by row with the same width and height, so any
// other form is refused before a byte is read.
bool FloatFitsPreview(const ILImage& source, const ILImage& preview) {
    return source.type == IL_BGR_FLOAT && preview.type == IL_BGR8 && source.data && preview.data &&
           source.width == preview.width && source.height == preview.height;
}

// Linear B, G, R floats of `rows` into 8-bit sRGB B, G, R.
void EncodeRows(const ILImage& rows, ILImage* preview) {
    for (uint32_t y = 0; y < rows.height; ++y) {
        // Strides count bytes, so a row starts at data + y * stride; each row then holds 3 * width
        // floats in B, G, R order.
        const auto* in = reinterpret_cast<const float*>(rows.data + y * rows.stride);
        uint8_t* out = preview->data + y * preview->stride;
        for (uint32_t i = 0; i < 3 * rows.width; ++i)
            out[i] = ILLinearToSrgb8(in[i]);
    }
}

} // namespace

// The resampler copies indices only into the image's own pixel type: the
// small image is made in that type, then widened to 8-bit indices.
ILResult BuildIndexedPreview(ILHandle* h, ILImage* image, uint32_t width, uint32_t height,
                             ILImage* preview) {
    // Only an indexed image with a palette can have its indices resampled; anything else is
    // IL_BAD_ARGUMENT before the preview is touched.
    if (!ILIsValidImage(image) || ILPixelModel(image->type) != IL_MODEL_INDEXED || !image->palette)
        return IL_BAD_ARGUMENT;
    ILResult r = ILReallocImage(preview, width, height, image->type, nullptr);
    // The Box filter picks existing indices rather than blending them, so each preview pixel still
    // names a palette entry.
    if (r == IL_OK) r = ILResampleInto(h, image, preview, IL_RESAMPLE_BOX);
    // Widening is skipped when the image already has 8-bit indices.
    if (r == IL_OK && preview->type != IL_INDEX8) r = ILConvertImage(h, preview, IL_INDEX8, 0);
    // The palette is copied only after every earlier step succeeded; otherwise the first failing
    // step's result is returned.
    return r == IL_OK ? ILCopyImagePalette(preview, image->palette) : r;
}

bool RenderToneMapPreview(const ILToneMap& t, ILHandle* h, const ILImage& previewSource,
                          const ILPalette* palette, ILImage* previewImage) {
    // An indexed preview filters only the palette, so previewSource is not read on this path.
    if (ILPixelModel(previewImage->type) == IL_MODEL_INDEXED)
        return FilterPalette(palette, previewImage, [&](ILImage* source, ILImage* target) {
            return ILToneMapApply(&t, h, source, target);
        });
    if (!FloatFitsPreview(previewSource, *previewImage)) return false;
    // The owner frees the float intermediate on every return path, including a failed allocation.
    ILImageOwner mapped;
    ILImageView source(previewSource);
    const bool done = ILReallocImage(&mapped.image, previewSource.width, previewSource.height,
                                     IL_BGR_FLOAT, nullptr) == IL_OK &&
                      ILToneMapApply(&t, h, &source.image, &mapped.image) == IL_OK;
    // previewImage is written only when the whole tone map succeeded; on failure it keeps the
    // previous step's picture.
    if (done) EncodeRows(mapped.image, previewImage);
    return done;
}

bool RenderColorFilterPreview(const ILColorFilterParams& p, ILHandle* h,
                              const ILImage& previewSource, const ILPalette* palette,
                              ILImage* previewImage) {
    if (ILPixelModel(previewImage->type) == IL_MODEL_INDEXED)
        return FilterPalette(palette, previewImage, [&](ILImage* source, ILImage* target) {
            return ILColorFilter(&p, h, source, target);
        });
    // Filters pixel by pixel straight into the 8-bit preview, with no intermediate image.
    if (!FloatFitsPreview(previewSource, *previewImage)) return false;
    for (uint32_t y = 0; y < previewSource.height; ++y) {
        const auto* in =
            reinterpret_cast<const float*>(previewSource.data + y * previewSource.stride);
        uint8_t* out = previewImage->data + y * previewImage->stride;
        for (uint32_t x = 0; x < previewSource.width; ++x, in += 3, out += 3) {
            // The stored order is B, G, R, while ILColorFilterPixel takes r, g, b, so the channels
            // are unpacked and written back in swapped order.
            float b = in[0], g = in[1], r = in[2];
            ILColorFilterPixel(&p, &r, &g, &b);
            out[0] = ILLinearToSrgb8(b);
            out[1] = ILLinearToSrgb8(g);
            out[2] = ILLinearToSrgb8(r);
        }
    }
    return true;
}
