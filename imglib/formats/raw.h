// What the camera RAW loader's files share.
#pragma once

#include <libraw/libraw.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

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

// Uncompressed tiles of whole-byte samples. LibRaw reads them as one
// raster from its data offset (the tile offsets' array) on, row after row;
// the stream hands it that raster, each row put together from the tiles'
// rows. Empty offsets: no such tiles.
struct ILRawTiles {
    int64_t start = 0;     // where LibRaw reads the raster from
    uint64_t rowBytes = 0; // a row of the raster
    uint64_t rows = 0;
    uint64_t tileRowBytes = 0; // a row of a tile
    uint32_t tileRows = 0;
    uint32_t across = 0; // tiles in a row of tiles
    std::vector<uint32_t> offsets;
};

// Where the raw data of a TIFF-based file (a DNG) end, as the directory
// LibRaw decodes says: `claimed`, the furthest end of its strips or tiles by
// their byte counts; `needed`, the end of what the decoder reads of them,
// which uncompressed strips and tiles give by their rows (a byte count may
// claim more or less), else the claimed end. Both 0 when no directory that
// can be read holds them.
struct ILRawDataEnds {
    int64_t claimed = 0;
    int64_t needed = 0;
    ILRawTiles tiles;
};
ILRawDataEnds ILRawDataEnd(LibRaw& raw);

// The file LibRaw reads, through LibRaw's own file stream. Once padded,
// reads past the file's end give zeros up to the end the raw data should
// have, so that a file cut short decodes as far as it goes (LibRaw gives up
// on a cut inside uncompressed data). Nothing is allocated for the zeros.
// (Derived from the file stream, whose construction and destruction lie in
// LibRaw: its stream classes' tables are data there.)
class ILRawStream final : public LibRaw_file_datastream {
public:
    explicit ILRawStream(const char* path) : LibRaw_file_datastream(path) {}
    void PadTo(int64_t end);
    // From now on the raster of the tiles is read in their place; none
    // with empty offsets.
    void MapTiles(ILRawTiles tiles) { tiles_ = std::move(tiles); }
    // Whether a read went past the file's end (and was given zeros).
    bool Crossed() const { return crossed_; }

    int read(void* out, size_t size, size_t count) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override { return beyond_ >= 0 ? beyond_ : LibRaw_file_datastream::tell(); }
    INT64 size() override { return std::max<int64_t>(_fsize, end_); }
    int get_char() override;
    char* gets(char* text, int size) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override;

private:
    // Reads n bytes at the file offset at, zeros past the file's end.
    void ReadAt(int64_t at, uint8_t* out, size_t n);
    // Whether the next byte lies in the mapped raster.
    bool InTiles();
    int ReadTiles(void* out, size_t size, size_t count);

    ILRawTiles tiles_;
    int64_t end_ = 0;     // the padded end; 0 until padded
    int64_t beyond_ = -1; // the position once past the file's end
    bool crossed_ = false;
};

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
