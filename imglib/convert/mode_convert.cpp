// Grey and RGB mode conversions and the copy without alpha through one
// converter, the new image moved into place only once it is complete.
#include "imglib/convert/converter_owner.h"
#include "imglib/convert/modes.h"
#include "imglib/memory_budget.h"
#include "imglib/memory_owner.h"

// The new image is allocated before any conversion, and HandOverTo runs only after
// ILConverterConvertImage succeeds. An allocation or conversion failure therefore returns with
// image untouched. Any nonzero dither turns the converter's dithering on.
ILResult ILConvertImage(ILHandle* h, ILImage* image, ILPixelType type, int32_t dither) {
    ILImageOwner converted;
    if (ILAllocImage(&converted.image, image->width, image->height, type, nullptr) != IL_OK)
        return IL_OUT_OF_MEMORY;
    ILConverterOwner converter;
    ILConverterSetDither(&converter.c, dither != 0);
    if (!ILConverterConvertImage(&converter.c, h, image, &converted.image))
        return IL_UNSUPPORTED_PIXEL_TYPE;
    converted.HandOverTo(image);
    return IL_OK;
}

// Nothing is written to target until the whole copy has converted. The handle's alpha mode decides
// how the dropped alpha affects the colour samples.
ILResult ILCopyWithoutAlpha(ILHandle* h, const ILImage* image, ILImage* target) {
    if (!ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    // Clearing every extra bit keeps the base layout, so the copy has the same model and depth as
    // image with no alpha, premultiplied or filler channel.
    const ILPixelType type = image->type & ~ILPixelType{IL_EXTRA_MASK};
    ILImageOwner plain;
    const uint64_t bytes = ILImageBufferSize(image->width, image->height, type);
    // The budget is checked before allocating, so an oversized copy is refused by the budget check
    // rather than reported as a failed allocation.
    if (const ILResult r = ILCheckImageBudget(h, bytes); r != IL_OK) return r;
    if (ILAllocImage(&plain.image, image->width, image->height, type, nullptr) != IL_OK)
        return ILReportOutOfMemory(h, bytes);
    ILConverterOwner converter;
    ILConverterSetAlphaMode(&converter.c, h->alphaMode);
    if (!ILConverterConvertImage(&converter.c, h, image, &plain.image))
        return IL_UNSUPPORTED_PIXEL_TYPE;
    plain.HandOverTo(target);
    return IL_OK;
}

namespace {

// A grey target counts as done only for a grey image of the same sample kind. An RGB target counts
// as done for any image with three or more channels of the same sample kind.
ILResult ToModel(ILHandle* h, ILImage* image, ILPixelType base, int32_t dither) {
    if (!ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    const bool sameKind = ILSampleKind(image->type) == ILSampleKind(base);
    const bool done = ILPixelModel(base) == IL_MODEL_GRAY
                          ? ILPixelModel(image->type) == IL_MODEL_GRAY && sameKind
                          : image->channels >= 3 && sameKind;
    if (done) return IL_OK;
    // Only the alpha and premultiplied bits carry over, so a filler is dropped. For example, an
    // 8-bit grey image with alpha converted to RGB asks for IL_EXTRA_ALPHA | IL_BGR8.
    const ILPixelType alphaForm = image->type & (IL_EXTRA_ALPHA | IL_EXTRA_PREMULTIPLIED);
    return ILConvertImage(h, image, alphaForm | base, dither);
}

} // namespace

ILResult ILConvertToGray8(ILHandle* h, ILImage* image, int32_t dither) {
    return ToModel(h, image, IL_GREY8, dither);
}
ILResult ILConvertToGray16(ILHandle* h, ILImage* image) {
    return ToModel(h, image, IL_GREY16, 0);
}
ILResult ILConvertToGrayHalf(ILHandle* h, ILImage* image) {
    return ToModel(h, image, IL_GREY_HALF, 0);
}
ILResult ILConvertToGrayFloat(ILHandle* h, ILImage* image) {
    return ToModel(h, image, IL_GREY_FLOAT, 0);
}
ILResult ILConvertToRgb8(ILHandle* h, ILImage* image, int32_t dither) {
    return ToModel(h, image, IL_BGR8, dither);
}
ILResult ILConvertToRgb16(ILHandle* h, ILImage* image) {
    return ToModel(h, image, IL_BGR16, 0);
}
ILResult ILConvertToRgbHalf(ILHandle* h, ILImage* image) {
    return ToModel(h, image, IL_BGR_HALF, 0);
}
ILResult ILConvertToRgbFloat(ILHandle* h, ILImage* image) {
    return ToModel(h, image, IL_BGR_FLOAT, 0);
}
