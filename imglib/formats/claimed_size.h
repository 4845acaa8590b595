// Image sizes claimed by the headers of compressed formats whose codec
// library allocates from them (WebP, PGF, JPEG XR, OpenEXR): up to 2^24
// pixels a claim needs no backing; beyond, the file must hold at least one
// byte per 4096 pixels (more than any of these codings packs into a byte of
// a real picture), so that a few bytes cannot ask for gigabytes.
// A refused claim is answered with ILReportUnbackedClaim (image_admission.h).
#pragma once

#include <cstdint>

bool ILClaimIsBacked(uint32_t width, uint32_t height, uint64_t fileSize);
