// The JPEG 2000 loader under libFuzzer: JP2 files and raw code-streams
// through the library's glue (colour box and embedded profile, channel
// definitions, palettes, the rows' scaling and conversion) as well as the
// engine.
#include "fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vxfuzz::Load(data, size, "jp2");
}
