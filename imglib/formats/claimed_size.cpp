// Claimed image sizes against the bytes that can carry them.
#include "imglib/formats/claimed_size.h"

namespace {

constexpr uint64_t kPixelsAlwaysAllowed = uint64_t{1} << 24;
constexpr uint64_t kPixelsPerFileByte = 4096;

} // namespace

bool ILClaimIsBacked(uint32_t width, uint32_t height, uint64_t fileSize) {
    const uint64_t pixels = uint64_t{width} * height;
    return pixels <= kPixelsAlwaysAllowed || pixels / kPixelsPerFileByte <= fileSize;
}
