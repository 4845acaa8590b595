// Add alpha: a shaped, feathered mask written into the alpha samples; the
// colour samples stay, also for premultiplied images.
#include "imglib/half_float.h"
#include "imglib/ops/alpha.h"
#include "imglib/ops/alpha_samples.h"
#include "imglib/ops/op_guard.h"

// Fills the alpha samples with a shaped, feathered mask and leaves the colour samples alone. It
// refuses a bad image or opacity before changing anything, then lets ILEnsureAlpha give the image
// an alpha sample. Row by row, it writes the mask value at each pixel into the last sample, scaled
// to the image's sample kind.
ILResult ILAddAlpha(ILHandle* h, ILImage* image, float opacity, int32_t border, int32_t shape) {
    if (!ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    // NaN would clear the whole mask; beyond 1 the codes would not fit.
    if (!(opacity >= 0 && opacity <= 1))
        return ILRefuseOperation(h, "The opacity must be a number from 0 to 1");
    if (const ILResult r = ILEnsureAlpha(h, image); r != IL_OK) return r;
    // Only shape 2 selects the ellipse; any other value, including 0 or a negative one, selects
    // the rectangle.
    const auto mask = shape == 2 ? ILAlphaMaskEllipse : ILAlphaMaskRect;
    const int32_t w = static_cast<int32_t>(image->width), hh = static_cast<int32_t>(image->height);
    const uint32_t kind = ILSampleKind(image->type);
    for (uint32_t y = 0; y < image->height; ++y) {
        ILProgress(h, y, image->height); // cannot be cancelled
        const int32_t iy = static_cast<int32_t>(y);
        auto m = [&](uint32_t x) {
            return mask(static_cast<int32_t>(x), iy, w, hh, opacity, border);
        };
        switch (kind) {
            case IL_KIND_8:
                // The cast truncates rather than rounds: a mask value of 0.5 gives 127.5, which is
                // stored as 127.
                ILForLastSamples<uint8_t>(image, y, [&](uint8_t* p, uint32_t x) {
                    *p = static_cast<uint8_t>(m(x) * 255);
                });
                break;
            case IL_KIND_16:
                ILForLastSamples<uint16_t>(image, y, [&](uint8_t* p, uint32_t x) {
                    ILStoreSample<uint16_t>(p, static_cast<uint16_t>(m(x) * 65535));
                });
                break;
            case IL_KIND_HALF:
                ILForLastSamples<uint16_t>(image, y, [&](uint8_t* p, uint32_t x) {
                    ILStoreSample<uint16_t>(p, ILFloatToHalf(m(x)));
                });
                break;
            case IL_KIND_FLOAT:
                ILForLastSamples<float>(
                    image, y, [&](uint8_t* p, uint32_t x) { ILStoreSample<float>(p, m(x)); });
                break;
            // This case is reached on the first row, after ILEnsureAlpha has already changed the
            // image's type, so the image comes back altered even though an error is returned.
            default:
                return IL_UNSUPPORTED_PIXEL_TYPE;
        }
    }
    return IL_OK;
}
