// Admitting the image a file claims.
#include "imglib/image_admission.h"

#include <cinttypes>

#include "imglib/byte_count.h"
#include "imglib/memory_budget.h"

// The reported text groups the file size with ILGroupedBytes; the result is always
// IL_INVALID_HEADER.
ILResult ILReportUnbackedClaim(ILHandle* h, uint32_t width, uint32_t height, uint64_t fileSize) {
    ILErrorF(h, "Image of %u x %u pixels cannot come from a file of %s bytes", width, height,
             ILGroupedBytes(fileSize).text);
    return IL_INVALID_HEADER;
}

ILResult ILCheckClaimedSize(ILHandle* h, const ILImageClaim& claim) {
    // No buffer is made for no pixels; that is the file's fault, not memory's.
    if (claim.width == 0 || claim.height == 0) {
        ILErrorF(h, "Image of %u x %u pixels is empty", claim.width, claim.height);
        return IL_INVALID_HEADER;
    }
    if (claim.width > kILMaxImageSide || claim.height > kILMaxImageSide) {
        ILErrorF(h, "Image of %u x %u pixels is too large", claim.width, claim.height);
        return IL_INVALID_HEADER;
    }
    const uint64_t imageBytes = ILImageBufferSize(claim.width, claim.height, claim.type);
    // An image no larger than kILImageBytesAlwaysAllowed is admitted even when the file carries
    // less than it needs.
    if (claim.needed > claim.carried && imageBytes > kILImageBytesAlwaysAllowed)
        return ILReportUnbackedClaim(h, claim.width, claim.height, claim.fileSize);
    return IL_OK;
}

ILResult ILCheckImageClaim(ILHandle* h, const ILImageClaim& claim) {
    if (const ILResult r = ILCheckClaimedSize(h, claim); r != IL_OK) return r;
    const uint64_t imageBytes = ILImageBufferSize(claim.width, claim.height, claim.type);
    uint64_t held = 0;
    // A sum that would wrap is passed to the budget check as UINT64_MAX instead of as a small
    // number.
    if (__builtin_add_overflow(imageBytes, claim.alsoHeld, &held)) held = UINT64_MAX;
    return ILCheckImageBudget(h, held);
}

ILResult ILAdmitImage(ILHandle* h, const ILImageClaim& claim, ILImage* image) {
    if (const ILResult r = ILCheckImageClaim(h, claim); r != IL_OK) return r;
    // The image is touched only after every check passes. Any failure of ILReallocImage is
    // reported as out of memory, with the buffer size, after it has emptied the image.
    if (ILReallocImage(image, claim.width, claim.height, claim.type, nullptr) != IL_OK)
        return ILReportOutOfMemory(h, ILImageBufferSize(claim.width, claim.height, claim.type));
    return IL_OK;
}
