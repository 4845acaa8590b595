// JPEG loader under libFuzzer. Odd-sized inputs also take the DCT-scaled
// thumbnail paths, whose IDCT and upsampling differ from the full decode:
// edge 1 reaches the library's own 1/8 decoding of any image from 9 pixels,
// edge 16 libjpeg's other reductions of small ones.
#include "fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::Load(data, size, "jpg");
    if (size & 1) vxfuzz::Load(data, size, "jpg", (size & 2) ? 16 : 1);
    return 0;
}
