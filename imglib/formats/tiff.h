// What the TIFF loader, saver and readers share: opening a file with its
// messages bound to the handle, the predictor stage the library runs itself,
// the strip and tile readers with their row operations, and the colour,
// palette and metadata helpers of the loader.
#pragma once

#include <cstdint>

#include <lcms2.h>
#include <tiffio.h>

#include "imglib/convert/cms.h"
#include "imglib/convert/converter.h"
#include "imglib/handle.h"
#include "imglib/image.h"
#include "imglib/metadata/info.h"

inline constexpr char kTiffModule[] = "TIFF";

// ---------------------------------------------------------------------------
// Opening (tiff_open.cpp)

// libtiff's per-file error and warning handlers: user data is the message
// log of the file (and through it the ILHandle of the load or save that
// opened it), so messages from any thread reach their own handle. Each
// formats into 512 bytes and reports the text through the log.
int ILTiffErrorHandler(TIFF* tif, void* log, const char* module, const char* format, va_list args);
int ILTiffWarningHandler(TIFF* tif, void* log, const char* module, const char* format,
                         va_list args);

// What a reader lends libtiff's handlers, under the client-info name
// kTiffChunkRead, while libtiff decodes one strip or tile: which one, for
// the messages to name, and what was said meanwhile: the errors and the
// warnings that decoded data were discarded (damage then), counted, the
// first of them kept as the reason, in our words. Codecs such as CCITT fax and PackBits
// report damaged data and still deliver whole strips.
struct ILTiffChunkRead {
    bool tile;
    uint32_t index;
    uint32_t errors = 0;
    // The reason is a codec's note of cut data, which an error that follows
    // for the same strip or tile replaces: one failure, one message.
    bool provisional = false;
    char reason[512] = {};
    // The codec does not decode data of this kind (lossless JPEG): not
    // damage; the reason names the kind.
    bool unsupported = false;
    // What a load's codec warned of meanwhile: part of the damage when the
    // strip or tile is lost, else passed to the load's messages.
    uint32_t warnings = 0;
    char warning[512] = {};
};
inline constexpr char kTiffChunkRead[] = "ILTiffChunkRead";

// Keeps the warnings of a strip or tile that arrived whole for the load's
// messages: the file's log tells the first with the count of the rest.
void ILTiffPassDecodeWarnings(TIFF* tif, const ILTiffChunkRead& read);

// Opens by wide path with the handlers bound to h. mode is libtiff's ("rCm",
// "wl", "wb"); maxAlloc bounds every single allocation libtiff makes for the
// file (0: libtiff's own limit). On failure one message is reported and its
// code answered: for reading libtiff's first complaint, or "Unable to open
// file for reading" (-6); for writing the system's reason (ILReportErrno).
// While the file is open, a message with the format of an earlier one is
// counted rather than reported; the count comes with the last of them when
// the file is closed through ILTiffCloser.
ILResult ILTiffOpen(ILHandle* h, const char16_t* path, const char* mode, uint64_t maxAlloc,
                    TIFF** tif);

// A step that may fail holds libtiff's errors until it knows its outcome,
// then lets them all go, only the first (the one message of its failure),
// or none (it reports its own). Muting drops everything the file says from
// then on, closing included: a save that failed to write has said so.
enum class ILTiffRelease { kAll, kFirst, kNone };
void ILTiffHoldErrors(TIFF* tif);
// Whether an error is held.
bool ILTiffHeldErrors(TIFF* tif);
void ILTiffReleaseErrors(TIFF* tif, ILTiffRelease how);
void ILTiffMute(TIFF* tif);
// The name of the first tag whose values libtiff could not read from a
// directory because they lie past the file's end (it drops such a tag and
// reads on), or null.
const char* ILTiffLostTag(TIFF* tif);

struct ILTiffCloser {
    void operator()(TIFF* tif) const;
};

// ---------------------------------------------------------------------------
// Predictor stage (tiff_predictor.cpp)
//
// libtiff runs the Predictor tag only inside its LZW, Deflate, ZSTD and LZMA
// codecs, ignores it on uncompressed data and refuses the floating-point
// predictor on integer samples. The library undoes the predictor itself,
// after libtiff's decoding, for those codecs and for uncompressed data alike.

struct ILTiffPredictor {
    int32_t predictor = 1; // 1 none, 2 horizontal differencing, 3 floating point
    int64_t stride = 0;    // samples per pixel (contiguous) or 1 (separate planes)
    int64_t rowSize = 0;   // bytes of one row of a strip or tile
    uint32_t sampleBytes = 0;
    bool swapped = false; // libtiff byte-swapped the decoded samples
};

// Reads the Predictor tag, switches libtiff's own predictor off and checks
// the tag against the data; reports and answers false for a predictor that
// cannot be undone. Must run before the first strip or tile is read.
bool ILTiffSetupPredictor(ILHandle* h, TIFF* tif, ILTiffPredictor* p);
// Undoes the predictor on the whole rows among `bytes` bytes of decoded data.
void ILTiffUndoPredictor(const ILTiffPredictor& p, uint8_t* data, uint64_t bytes);

// ---------------------------------------------------------------------------
// Strip and tile readers (tiff_strips.cpp, tiff_tiles.cpp, tiff_rows.cpp)

// One directory's pixel data as the readers see it.
struct ILTiffSource {
    ILHandle* h;
    TIFF* tif;
    uint32_t width;
    uint32_t height;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t keptSamples; // the first samples of a pixel, those the converter takes
    uint16_t planes;      // 1 contiguous, samples per pixel for separate planes
    uint16_t subsampling; // YCbCr unit: horizontal x 16 + vertical; 0 otherwise
    bool invert;          // integer samples stored min-is-white, not 1 or 8 bits
    bool uncompressed;
    bool decodesCut; // the codec decodes a chunk the file cuts short up to the cut
    const uint8_t* greyTable; // for the first sample of 8-bit grey, or null
    bool xyzToRgb;            // float X, Y, Z pixels (LogLuv) become linear R, G, B
    // Index and alpha pixels of a palette with an alpha sample become
    // R, G, B, A 8-bit through these 256 R, G, B entries; null otherwise.
    const uint8_t* paletteRgb;
    ILTiffPredictor predictor;
    uint64_t fileSize; // a chunk the file cuts short is named so, whatever its codec says
    // The byte count the directory gives a single uncompressed strip, when
    // libtiff took another: it replaces one too small for the rows by their
    // size, reading on into whatever follows. 0 otherwise.
    uint64_t directoryStripBytes;
};

// One entry of the current directory as the file holds it.
struct ILTiffEntry {
    uint16_t type = 0;
    uint64_t count = 0;
    uint64_t size = 0;   // bytes of one value of the type; 0 for an unknown type
    bool inlined = false; // the values are in the entry itself
    uint64_t offset = 0; // else where they are
    uint8_t value[8] = {}; // the entry's value field
    int valueBytes = 4;
    bool bigEndian = false;
};
// Reads the current directory's entry of the tag from the file; false when
// there is none or the directory cannot be read.
bool ILTiffFindEntry(TIFF* tif, uint32_t tag, ILTiffEntry* out);
// The byte count the directory gives the single strip of an untiled image,
// read from the file: 0 for other layouts or an entry that cannot be read.
uint64_t ILTiffDirectoryStripBytes(TIFF* tif);
// The bytes the directory stores for an uncompressed strip or tile, as the
// directory gives them.
uint64_t ILTiffStoredBytes(const ILTiffSource& src, uint32_t index);

// Deliver every row through the converter into the image: 1 when all data
// arrived, 2 when some strips or tiles could not be read (their rows are
// zero), 0 when none could or a buffer cannot be allocated. A load with
// damage reports it once: the first strip or tile's message, with the count
// of the others.
ILResult ILTiffReadStrips(const ILTiffSource& src, ILConverter* c, ILImage* image);
ILResult ILTiffReadTiles(const ILTiffSource& src, ILConverter* c, ILImage* image);
// What a header-only load sees of the same strips or tiles without reading
// them: those the directory places past the end of the file (fileSize
// bytes), or whose stored bytes are fewer than their uncompressed rows,
// are reported and answered as the readers would.
ILResult ILTiffCheckStrips(const ILTiffSource& src, uint64_t fileSize);

// Whether every table an old-style JPEG directory points to (quantisation,
// DC and AC Huffman tables) lies whole in the file of fileSize bytes; true
// when the tables come from its interchange stream instead.
bool ILTiffOldJpegTablesHeld(TIFF* tif, uint64_t fileSize);
// target: the image's pixel type the full load would make.
ILResult ILTiffCheckTiles(const ILTiffSource& src, uint64_t fileSize, ILPixelType target);

// What the strips or tiles of one read have shown: whether any data came,
// the message of the first that did not arrive whole, and how many others
// did not.
struct ILTiffDamage {
    bool anyData = false;
    uint32_t more = 0;
    char first[512] = {};
    // libtiff could not allocate for a strip or tile: not damage, and the
    // read ends with "Out of memory".
    bool outOfMemory = false;
    // The codec does not decode the data's kind: the read ends with that
    // (the text) as its one message.
    char unsupported[512] = {};
};
// Notes one loss (the first text is kept, later ones counted).
void ILTiffNoteDamage(ILTiffDamage* damage, const char* text);
// The read's answer: 1 without damage, else the one message and 2 when any
// data came, 0 when none did; -100 after "Out of memory" when memory ran out;
// -3 with its text when the codec does not decode the data's kind.
ILResult ILTiffDamageResult(ILHandle* h, const ILTiffDamage& damage, bool tiles);

// The header-only counterpart of ILTiffReadChunk: notes strip or tile
// `index` as damaged when its place in the file shows that its `expected`
// bytes (uncompressed) or its stored ones (compressed) are not all there.
void ILTiffCheckChunk(const ILTiffSource& src, bool tile, uint32_t index, uint64_t expected,
                      uint64_t fileSize, ILTiffDamage* damage);
// The words for a strip or tile that the file ends inside: got of its
// expected bytes are in the file.
void ILTiffCutShortText(bool tile, uint32_t index, uint64_t got, uint64_t expected,
                        char (&out)[512]);

// Decodes strip or tile `index` of `plane` into `at` (size bytes of room)
// and applies the predictor, min-is-white, the grey table and the XYZ to RGB
// conversion. When it does not arrive whole (the missing part of `expected`
// bytes is zeroed), or libtiff reported an error while decoding it, the
// loss is noted in `damage`. Once memory has run out nothing more is read.
void ILTiffReadChunk(const ILTiffSource& src, bool tile, uint32_t index, uint32_t plane,
                     uint8_t* at, uint64_t size, uint64_t expected, ILTiffDamage* damage);

// Bytes of one row of YCbCr units: ceil(width / h) units of h x v + 2 bytes.
uint64_t ILTiffYCbCrUnitRowBytes(uint32_t width, uint16_t subsampling);
// Writes width Y, Cb, Cr triplets for image row k of the encoded units (the
// start of the strip or tile); false without writing for codes other than
// 0x11, 0x12, 0x21 and 0x22. positioning 2: co-sited chroma.
bool ILTiffUnpackYCbCr(uint32_t k, const uint8_t* data, uint8_t* out, uint32_t width,
                       uint16_t subsampling, uint16_t positioning);
// Interleaves one row from separate planes: sample i of plane p lies at
// planes + p x planeBytes + offset + i x sample size. 4, 8, 16, 24, 32 and
// 64 bits; other depths write nothing.
void ILTiffInterleavePlanes(uint8_t* out, const uint8_t* planes, uint64_t offset, uint32_t width,
                            uint32_t count, uint64_t planeBytes, uint32_t bitsPerSample);
// Copies the first `kept` of each pixel's `samples` samples (whole bytes).
void ILTiffKeepSamples(uint8_t* out, const uint8_t* in, uint32_t width, uint32_t samples,
                       uint32_t kept, uint32_t sampleBytes);
// Min-is-white integer samples to min-is-black, in place.
void ILTiffInvertRow(uint8_t* row, uint64_t bytes);
// Pixels of an index and an alpha sample of 1, 2, 4 or 8 bits (packed, the
// index first) to R, G, B, A 8-bit through `rgb` (R, G, B for each of 256
// indexes); alpha is widened to 8 bits.
void ILTiffExpandPaletteAlpha(uint8_t* out, const uint8_t* in, uint32_t width, uint32_t bits,
                              const uint8_t* rgb);

// ---------------------------------------------------------------------------
// Colour, palette and metadata helpers of the loader (tiff_color.cpp,
// tiff_exif.cpp)

// The ICC profile, when it fits the samples' colour space, or for colour
// files without one one built from the chromaticity tags; gammaKind gets
// IL_GAMMA_ICC, IL_GAMMA_ICC_SRGB, IL_GAMMA_CHROMATICITIES or
// IL_GAMMA_CHROMATICITIES_SRGB, 0 when no profile comes back.
cmsHPROFILE ILTiffReadColorInfo(ILHandle* h, TIFF* tif, ILSampleSpace samples, bool colour,
                                uint8_t* gammaKind);
int32_t ILTiffResolutionToPpi(uint16_t unit, float resolution);
// Adjusts colour channels and extra samples to the photometric
// interpretation, warning about channels it cannot place.
void ILTiffCheckExtraSamples(ILHandle* h, uint16_t photometric, uint16_t samplesPerPixel,
                             int32_t* colorChannels, int32_t* extraSamples);
// 256 entries mapping low..high onto 0..255 (reversed with invert); the
// caller frees it with ILFree. Null when it cannot be allocated.
uint8_t* ILTiffBuildGreyTable(ILHandle* h, int32_t low, int32_t high, bool invert);
// Fills the palette from ColorMap; false without one.
bool ILTiffReadColormap(TIFF* tif, ILPalette* palette, uint32_t n);
// The first n (at most 256) ColorMap entries as R, G, B 8-bit triplets, the
// rest black; false without a ColorMap.
bool ILTiffReadColormapRgb8(TIFF* tif, uint32_t n, uint8_t (&rgb)[256 * 3]);

// The values of a tag however libtiff keeps them: count and pointer for
// arrays, a fixed count for fixed arrays, one value otherwise. False when the
// tag is absent or holds no data.
bool ILTiffGetArray(TIFF* tif, uint32_t tag, uint32_t* count, const void** data);

// The TIFF tags that EXIF shares, from the current (main) directory.
void ILTiffCopyMainExif(TIFF* tif, ExifData* exif);
// The current directory's EXIF, GPS and Interoperability directories, with
// its XP texts, parsed into the empty holder as a JPEG's EXIF data would be;
// a directory lost is told once, as damage of the metadata. False when no
// EXIF data could be made.
bool ILTiffReadExifDirectories(ILHandle* h, TIFF* tif, ExifData** holder);
