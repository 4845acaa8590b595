// Camera RAW loader under libFuzzer: the full load at full size and at a
// thumbnail's half size, which unpacks and processes differently; the
// info-only load, which stops where the full load's identification ends, for
// odd-sized inputs only. Each load builds a LibRaw decoder of some 750 KB,
// which under the sanitizers costs far more than identifying an input. The
// extension picks LibRaw's identification only through the data. The budget
// is far below the other targets': a 16 KB input may claim millions of
// photosites (the loader asks one byte of data for 256), a legitimate decode
// that takes seconds under the sanitizers and reaches nothing that a small
// picture does not.
#include "fuzz_load.h"

namespace {

// Pictures up to about 700 x 700: LibRaw's copies and ours hold some 16
// bytes a pixel.
constexpr uint64_t kBudget = uint64_t{8} << 20;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ILSetImageMemoryBudget(vxfuzz::Handle(), &kBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::Load(data, size, "dng", 0, size & 1);
    return vxfuzz::Load(data, size, "dng", 64, false);
}
