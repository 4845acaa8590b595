// What the camera RAW loader's files share.
#pragma once

#include <libraw/libraw.h>

#include <cstdint>

#include "imglib/handle.h"
#include "imglib/metadata/info.h"

inline constexpr char kRawModule[] = "DC-RAW";

// EXIF entries from the camera data LibRaw identified, each only where the
// EXIF data lacks its tag.
void ILRawAddExif(ExifData* exif, const LibRaw& raw);
// The XMP sidecar of a raw file: the same path with the extension replaced by
// "XMP" (or "xmp"), read whole when longer than 16 bytes. Nothing for a path
// whose file name has no extension.
void ILRawReadSidecar(ILHandle* h, const char16_t* path, ILInfo* info);

// Whether a tiled raw file (a DNG) is cut inside its tiles: a tile that its
// directory says ends past the end of the file. False for untiled files and
// for directories that cannot be read.
bool ILRawTilesEndPastFile(LibRaw& raw);

// For its life, LibRaw's loops on the calling thread start as many threads
// as the address space takes beside the held bytes LibRaw is yet to
// allocate, from the runtime's count down to one (none started); the
// thread's own count comes back after. Thumbnail workers each keep theirs.
class ILRawThreadLimit {
public:
    explicit ILRawThreadLimit(uint64_t held);
    ~ILRawThreadLimit();
    ILRawThreadLimit(const ILRawThreadLimit&) = delete;
    ILRawThreadLimit& operator=(const ILRawThreadLimit&) = delete;

private:
    int previous_ = 0; // the count to give back; 0 when it was kept
};
