// Remove alpha: convert to the type without its extra channel under the
// handle's alpha mode, the new pixels moved in once complete.
#include "imglib/convert/converter_owner.h"
#include "imglib/memory_owner.h"
#include "imglib/ops/alpha.h"
#include "imglib/ops/op_guard.h"

// Converts into a separate image of the type without the extra channel and hands that to target
// only after the conversion succeeds. On a failed budget check, allocation or conversion, target
// is left as it was.
ILResult ILCopyWithoutAlpha(ILHandle* h, const ILImage* image, ILImage* target) {
    if (!ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    // Only the extra-channel bits are cleared; every other bit of the type is kept.
    const ILPixelType type = image->type & ~ILPixelType{IL_EXTRA_MASK};
    ILImageOwner plain;
    const uint64_t bytes = ILImageBufferSize(image->width, image->height, type);
    if (const ILResult r = ILCheckOperationBudget(h, bytes); r != IL_OK) return r;
    if (ILAllocImage(&plain.image, image->width, image->height, type, nullptr) != IL_OK)
        return ILReportOutOfMemory(h, bytes);
    ILConverterOwner converter;
    ILConverterSetAlphaMode(&converter.c, h->alphaMode);
    if (!ILConverterConvertImage(&converter.c, h, image, &plain.image))
        return IL_UNSUPPORTED_PIXEL_TYPE;
    plain.HandOverTo(target);
    return IL_OK;
}

ILResult ILRemoveAlpha(ILHandle* h, ILImage* image) {
    if (!ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    // With no extra channel there is nothing to remove, so the image is left as it is.
    if (ILExtraChannel(image->type) == 0) return IL_OK;
    // The image serves as both source and target. This works because the copy is finished before
    // it replaces the pixels.
    return ILCopyWithoutAlpha(h, image, image);
}
