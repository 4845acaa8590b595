/*
 * Gates picture allocations by size against the handle's memory budget before any memory is taken,
 * with refusals reported through the handle.
 */
#include "viewer/logic/picture_budget.h"

#include <limits>

#include "imglib/memory_budget.h"
#include "viewer/logic/dib_render.h"

ILResult AllocPictureInBudget(ILHandle* h, ILImage* image, uint32_t width, uint32_t height,
                              ILPixelType type) {
    ILClearImage(image);
    const uint64_t bytes = ILImageBufferSize(width, height, type);
    if (const ILResult r = ILCheckImageBudget(h, bytes); r != IL_OK) return r;
    // An allocation that fails after the budget admitted the size is still reported as out of
    // memory for those bytes.
    if (ILAllocImage(image, width, height, type, nullptr) != IL_OK)
        return ILReportOutOfMemory(h, bytes);
    return IL_OK;
}

ILResult CheckDisplayBudget(ILHandle* h, const ILImage& image, bool useAlpha) {
    const uint64_t bytes = DibBuffer::RenderBytes(image, useAlpha);
    // Beyond what biSizeImage holds no bitmap can be made, whatever the budget.
    if (bytes > std::numeric_limits<uint32_t>::max()) return ILReportOutOfMemory(h, bytes);
    return ILCheckImageBudget(h, bytes);
}
