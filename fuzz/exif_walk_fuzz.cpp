// The walk over an EXIF payload's directories under libFuzzer: the input is
// the TIFF structure after the APP1 EXIF header, whose pointers may loop,
// share targets or lead into one another. Run with -timeout=1: every walk
// reads each directory once.
#include <vector>

#include "fuzz_load.h"
#include "imglib/metadata/exif_pointers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), data, data + size);
    std::vector<uint8_t> kept;
    ILExifDropBadPointers(payload, &kept);
    ILInfo info;
    ILInfoSetEXIF(vxfuzz::Handle(), &info.exif, payload.size(), payload.data());
    ILApplyExifResolution(&info);
    vxfuzz::DumpInfo(info);
    return 0;
}
