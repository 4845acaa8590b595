// Admitting the image a file claims, before anything of its size exists.
//
// A header can claim any size. Before a loader allocates its image it asks,
// in this order:
//   1. each side at least 1 and at most kILMaxImageSide (which also keeps
//      every size below in 64 bits);
//   2. the claim against the file: the bytes its pixel data take must be
//      bytes the file can carry, unless the image is small enough to be
//      allowed as a partial one (kILImageBytesAlwaysAllowed);
//   3. the handle's budget, counting the image and every buffer of its
//      order of size held beside it (memory_budget.h);
//   4. the allocation, reporting "Out of memory" with the image's size.
//
//     ILImageClaim claim{.width = w, .height = h, .type = target,
//                        .needed = rowBytes * h, .carried = dataBytes * maxRun,
//                        .fileSize = size};
//     if (const ILResult r = ILAdmitImage(h, claim, image); r != IL_OK) return r;
//
// Codecs over a library that checks the claim itself (WebP, OpenEXR, ...)
// leave `needed` at 0.
#pragma once

#include <cstdint>

#include "imglib/handle.h"
#include "imglib/image.h"

// No real image comes near this on either side.
constexpr uint32_t kILMaxImageSide = uint32_t{1} << 24;
// A file may hold less data than its header claims (it is then read as a
// partial image), but only for images up to this size: larger claims must be
// backed by the file, so that a few bytes cannot ask for gigabytes.
constexpr uint64_t kILImageBytesAlwaysAllowed = uint64_t{64} << 20;

struct ILImageClaim {
    uint32_t width = 0;
    uint32_t height = 0;
    ILPixelType type = 0; // the type the image is allocated in
    // The bytes the file's pixel data take for the whole claim, and the most
    // the file's data can stand for (its bytes times the largest expansion
    // of its coding). A claim with `needed` 0 is not checked against the file.
    uint64_t needed = 0;
    uint64_t carried = 0;
    uint64_t fileSize = 0; // named in the refusal
    // Buffers held beside the image while it loads: a second whole image, a
    // codec's coefficients, the file read whole.
    uint64_t alsoHeld = 0;
};

// The refusal of a claim its file cannot back, also for codecs that check
// claims their own way (claimed_size.h): "Image of W x H pixels cannot come
// from a file of N bytes", -10 (IL_INVALID_HEADER).
ILResult ILReportUnbackedClaim(ILHandle* h, uint32_t width, uint32_t height, uint64_t fileSize);

// Steps 1 and 2, what the header alone shows: a header-only load asks this
// so that it answers as the full load would where the claim is refused.
ILResult ILCheckClaimedSize(ILHandle* h, const ILImageClaim& claim);

// Steps 1-3. -10 (IL_INVALID_HEADER) for a side of 0 ("Image of W x H
// pixels is empty") or beyond the limit ("Image of W x H pixels is too
// large") or an unbacked claim ("... cannot come from a file of N bytes");
// -100 beyond the budget.
ILResult ILCheckImageClaim(ILHandle* h, const ILImageClaim& claim);

// Steps 1-4: `image` (emptied first) holds the claimed image on IL_OK.
ILResult ILAdmitImage(ILHandle* h, const ILImageClaim& claim, ILImage* image);
