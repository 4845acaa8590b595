// The image an operation writes: the caller's separate target, or (in place)
// a temporary that replaces the source's pixels only when the operation
// succeeds, so that a failure or a cancel leaves the source as it was.
#pragma once

#include <cstdint>

#include "imglib/image.h"
#include "imglib/memory_owner.h"
#include "imglib/ops/op_guard.h"

class ILOpDestination {
public:
    // A null target, or the source itself, means in place.
    ILOpDestination(ILImage* source, ILImage* target)
        : source_(source), target_(target && target != source ? target : &temporary_.image) {}
    ILOpDestination(const ILOpDestination&) = delete;
    ILOpDestination& operator=(const ILOpDestination&) = delete;

    bool InPlace() const { return target_ == &temporary_.image; }
    ILImage* Image() { return target_; }

    // Clears a separate target and allocates the destination with the
    // source's background, once the handle's budget admits it; a separate
    // target gets a copy of the source's palette, the temporary refers to it.
    // IL_OK, or IL_OUT_OF_MEMORY reported through the handle.
    ILResult Allocate(ILHandle* h, uint32_t width, uint32_t height, ILPixelType type) {
        if (InPlace())
            temporary_.Reset();
        else
            ILClearImage(target_); // the caller's target is replaced by contract
        const uint64_t bytes = ILImageBufferSize(width, height, type);
        if (const ILResult r = ILCheckOperationBudget(h, bytes); r != IL_OK) return r;
        if (ILAllocImage(target_, width, height, type, nullptr) != IL_OK)
            return ILReportOutOfMemory(h, bytes);
        target_->background = source_->background;
        if (InPlace()) {
            ILSetImagePalette(target_, source_->palette, false);
        } else if (ILCopyImagePalette(target_, source_->palette) != IL_OK) {
            ILClearImage(target_); // the caller's target is left empty by contract
            return ILReportOutOfMemory(h, 0);
        }
        return IL_OK;
    }

    // In place: the source takes the temporary's pixels and geometry and
    // keeps its own palette and background.
    void Commit() {
        if (!InPlace()) return;
        const ILColor background = source_->background;
        ILTakeImageKeepingPalette(source_, &temporary_.image);
        source_->background = background;
    }

private:
    ILImage* source_;
    ILImageOwner temporary_;
    ILImage* target_;
};
