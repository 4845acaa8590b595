// The library object: options, callbacks and the handle count whose end
// undoes the process-wide set-ups. Also the result codes and message reporting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imglib/color.h"

using ILResult = int32_t;

// Result codes of every library call.
enum : ILResult {
    // The codes fall into three bands: the two positive values, zero as a plain failure, and
    // negative values that each name a cause, so a comparison against zero separates them.
    IL_OK = 1,
    IL_PARTIAL = 2,
    IL_FAILED = 0,
    IL_CANCELLED = -1,
    IL_BAD_ARGUMENT = -2,
    IL_UNSUPPORTED_FORMAT = -3,
    IL_UNSUPPORTED_PIXEL_TYPE = -4,
    IL_FILE_NOT_FOUND = -5,
    IL_CANNOT_OPEN = -6,
    IL_READ_FAILED = -7,
    IL_WRITE_FAILED = -8,
    IL_EMPTY_FILE = -9,
    IL_INVALID_HEADER = -10,
    IL_INVALID_COMPRESSION = -11,
    IL_REFUSED_CONTENTS = -12,
    // Set apart from the file and format causes at -1 to -12; ILAllocImage returns it when its own
    // allocation fails, and ILCopyImagePalette and ILAssignImage return it when a palette or pixel
    // copy cannot be made.
    IL_OUT_OF_MEMORY = -100,
};

// (module, text) for one error or warning; the result is passed back by
// ILError / ILWarning.
using ILMessageProc = bool (*)(const char* module, const char* text);
// (done, total, user) once per unit of work; false cancels.
using ILProgressProc = bool (*)(uint32_t done, uint32_t total, void* user);

// Option records. Their layout is stored byte for byte in the viewer's
// preferences file: keep sizes and offsets.
struct ILRAWImportOptions {
    uint32_t sampleKind;
    uint32_t interpolation;
    float waveletThreshold;
};
struct ILPCDImportOptions {
    uint32_t sampleKind;
    uint32_t resolution;
};
struct ILPNGOptions {
    uint32_t compression;
    uint32_t interlaced;
    uint8_t gamma;
};
struct ILJPEGOptions {
    uint32_t quality;
    uint8_t progressive;
    uint8_t arithmetic;
    uint8_t subsampling;
    uint8_t embedProfile;
};
struct ILJPEG2000Options {
    uint32_t rate;
    uint32_t layers;
    uint32_t colorFormat;
    uint8_t reversible;
    uint8_t lossless;
    uint8_t subsampling;
};
struct ILJPEGXROptions {
    uint32_t quality;
    uint32_t overlap;
    uint32_t subsampling;
    uint8_t lossless;
};
// byteOrder is a single byte in front of a 4-byte field, so three padding bytes follow it and
// compression starts at offset 4; reordering the fields would move every later offset that is
// stored in the preferences file.
struct ILTIFFOptions {
    uint8_t byteOrder;
    uint32_t compression;
    uint8_t predictor;
    uint8_t embedProfile;
};
struct ILPGFOptions {
    uint32_t level;
    uint8_t lossless;
};

// These assertions stop the build if a field change or the compiler's padding alters the bytes a
// record occupies; padding bytes count towards the sizes checked.
static_assert(sizeof(ILRAWImportOptions) == 12);
static_assert(sizeof(ILPCDImportOptions) == 8);
// Two 4-byte fields end at 8 and gamma sits at 8; three padding bytes then round the size up to
// 12, a multiple of the 4-byte alignment.
static_assert(sizeof(ILPNGOptions) == 12 && offsetof(ILPNGOptions, gamma) == 8);
// One 4-byte field and four single bytes make 8, with embedProfile last at 7 and no padding.
static_assert(sizeof(ILJPEGOptions) == 8 && offsetof(ILJPEGOptions, embedProfile) == 7);
// Three 4-byte fields fill 0 to 11, the bytes sit at 12, 13 and 14, and one padding byte brings
// the size to 16.
static_assert(sizeof(ILJPEG2000Options) == 16 && offsetof(ILJPEG2000Options, subsampling) == 14);
// Three 4-byte fields end at 12, so lossless sits at 12 and three padding bytes follow it.
static_assert(sizeof(ILJPEGXROptions) == 16 && offsetof(ILJPEGXROptions, lossless) == 12);
// Byte 0, padding 1 to 3, compression 4 to 7, predictor 8, embedProfile 9 and two trailing padding
// bytes: 1 + 3 + 4 + 1 + 1 + 2 = 12.
static_assert(sizeof(ILTIFFOptions) == 12 && offsetof(ILTIFFOptions, compression) == 4 &&
              offsetof(ILTIFFOptions, embedProfile) == 9);
// lossless sits at 4 right after level and is followed by three padding bytes.
static_assert(sizeof(ILPGFOptions) == 8 && offsetof(ILPGFOptions, lossless) == 4);

inline constexpr uint32_t IL_HANDLE_MAGIC = 208;

// Holds the per-format option records above as members, next to the load settings, the message and
// progress procedures, the creator and module texts and the memory budget.
struct ILHandle {
    uint32_t magic;
    uint8_t loadMode;
    uint8_t alphaMode;
    ILColor background;
    uint32_t thumbnailEdge;
    uint8_t readMetadata;
    uint8_t writeMetadata;
    ILMessageProc errorProc;
    ILMessageProc warningProc;
    // ILSetProgressProc sets this procedure and a user pointer in one call; that pointer has the
    // type of the procedure's third parameter.
    ILProgressProc progressProc;
    void* progressUser;
    const char* module;
    const char* creator;
    uint8_t exrKeepPremultiplied;
    ILRAWImportOptions raw;
    ILPCDImportOptions pcd;
    uint8_t bmpOS2;
    ILPNGOptions png;
    uint8_t pcxRLE;
    uint8_t gifInterlaced;
    ILJPEGOptions jpeg;
    ILJPEG2000Options jpeg2000;
    ILJPEGXROptions jpegxr;
    ILTIFFOptions tiff;
    uint8_t tgaRLE;
    uint8_t pnmASCII;
    uint8_t radianceXYZE;
    uint32_t exrCompression;
    uint32_t reserved;
    ILPGFOptions pgf;
    uint32_t webpQuality;
    // Bytes one image may take while it is loaded (imglib/memory_budget.h).
    uint64_t imageBudget;
};

// Handle life.
ILHandle* ILCreateHandle(const char* creator);
bool ILDestroyHandle(ILHandle* handle);
bool ILCheckHandle(const ILHandle* handle);

// Option getters and setters: false for a bad handle, true otherwise.
bool ILGetBMPOptions(const ILHandle* h, uint8_t* os2);
bool ILSetBMPOptions(ILHandle* h, const uint8_t* os2);
bool ILGetPCXOptions(const ILHandle* h, uint8_t* rle);
bool ILSetPCXOptions(ILHandle* h, const uint8_t* rle);
bool ILGetPNGOptions(const ILHandle* h, ILPNGOptions* o);
bool ILSetPNGOptions(ILHandle* h, const ILPNGOptions* o);
bool ILGetGIFOptions(const ILHandle* h, uint8_t* interlaced);
bool ILSetGIFOptions(ILHandle* h, const uint8_t* interlaced);
bool ILGetJPEGOptions(const ILHandle* h, ILJPEGOptions* o);
bool ILSetJPEGOptions(ILHandle* h, const ILJPEGOptions* o);
bool ILGetJPEG2000Options(const ILHandle* h, ILJPEG2000Options* o);
bool ILSetJPEG2000Options(ILHandle* h, const ILJPEG2000Options* o);
bool ILGetJPEGXROptions(const ILHandle* h, ILJPEGXROptions* o);
bool ILSetJPEGXROptions(ILHandle* h, const ILJPEGXROptions* o);
bool ILGetTIFFOptions(const ILHandle* h, ILTIFFOptions* o);
bool ILSetTIFFOptions(ILHandle* h, const ILTIFFOptions* o);
bool ILGetTGAOptions(const ILHandle* h, uint8_t* rle);
bool ILSetTGAOptions(ILHandle* h, const uint8_t* rle);
bool ILGetPNMOptions(const ILHandle* h, uint8_t* ascii);
bool ILSetPNMOptions(ILHandle* h, const uint8_t* ascii);
bool ILGetRadianceOptions(const ILHandle* h, uint8_t* xyze);
bool ILSetRadianceOptions(ILHandle* h, const uint8_t* xyze);
bool ILGetEXROptions(const ILHandle* h, uint32_t* compression);
bool ILSetEXROptions(ILHandle* h, const uint32_t* compression);
bool ILGetPGFOptions(const ILHandle* h, ILPGFOptions* o);
bool ILSetPGFOptions(ILHandle* h, const ILPGFOptions* o);
bool ILGetWebPOptions(const ILHandle* h, uint32_t* quality);
bool ILSetWebPOptions(ILHandle* h, const uint32_t* quality);
bool ILGetEXRImportOptions(const ILHandle* h, uint8_t* keepPremultiplied);
bool ILSetEXRImportOptions(ILHandle* h, const uint8_t* keepPremultiplied);
bool ILGetRAWImportOptions(const ILHandle* h, ILRAWImportOptions* o);
bool ILSetRAWImportOptions(ILHandle* h, const ILRAWImportOptions* o);
bool ILGetPCDImportOptions(const ILHandle* h, ILPCDImportOptions* o);
bool ILSetPCDImportOptions(ILHandle* h, const ILPCDImportOptions* o);
bool ILGetReservedOption(const ILHandle* h, uint32_t* value);
bool ILGetAlphaMode(const ILHandle* h, uint8_t* mode);
bool ILGetImageMemoryBudget(const ILHandle* h, uint64_t* bytes);
bool ILSetImageMemoryBudget(ILHandle* h, const uint64_t* bytes);
// The budget a new handle starts with: a quarter of the physical memory
// (1 GiB where it cannot be learnt).
uint64_t ILDefaultImageBudget();

// Unlike the option setters above, these setters take their values directly rather than through a
// pointer.
bool ILSetAlphaMode(ILHandle* h, uint8_t mode);
bool ILSetBackgroundColor(ILHandle* h, const ILColor* color);
bool ILSetThumbnailSize(ILHandle* h, uint32_t edge);
bool ILSetLoadModeRGB8(ILHandle* h);
bool ILSkipMetadata(ILHandle* h);
void ILSetModuleName(ILHandle* h, const char* name);
ILMessageProc ILSetErrorProc(ILHandle* h, ILMessageProc proc);
ILMessageProc ILSetWarningProc(ILHandle* h, ILMessageProc proc);
ILProgressProc ILSetProgressProc(ILHandle* h, ILProgressProc proc, void* user);

// Reporting. Texts reach the procedures cut to 511 characters.
inline constexpr size_t IL_MESSAGE_MAX = 511;

bool ILError(ILHandle* h, const char* text);
bool ILWarning(ILHandle* h, const char* text);
// The format attribute makes the compiler check the printf-style format in parameter 2 against the
// arguments from parameter 3 on.
bool ILErrorF(ILHandle* h, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool ILWarningF(ILHandle* h, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Each of these returns an ILResult, so a failing step can report and return in one statement, as
// ILAdmitImage does with ILReportOutOfMemory.
ILResult ILReportInternalError(ILHandle* h);
ILResult ILReportWriteFailed(ILHandle* h);
ILResult ILReportUnsupportedColorFormat(ILHandle* h);
ILResult ILReportUnsupportedDataFormat(ILHandle* h);
ILResult ILReportUnexpectedEnd(ILHandle* h);
ILResult ILReportDecompressionFailed(ILHandle* h);
ILResult ILReportInvalidCompression(ILHandle* h);
ILResult ILReportInvalidHeader(ILHandle* h);
ILResult ILReportReadFailed(ILHandle* h);
ILResult ILReportEmptyFile(ILHandle* h);
ILResult ILReportFileNotFound(ILHandle* h);
ILResult ILReportOpenFailed(ILHandle* h, bool reading);
// ILAdmitImage passes the claim's ILImageBufferSize here as the number of bytes.
ILResult ILReportOutOfMemory(ILHandle* h, uint64_t bytes);
// Maps the C library's errno after a failed stat/open.
ILResult ILReportErrno(ILHandle* h, bool reading);

// Their signatures match ILMessageProc, so either one can be installed with ILSetErrorProc or
// ILSetWarningProc.
bool ILDefaultErrorHandler(const char* module, const char* text);
bool ILDefaultWarningHandler(const char* module, const char* text);

// Takes no user pointer; the handle keeps progressUser beside progressProc for that.
bool ILProgress(ILHandle* h, uint32_t done, uint32_t total);
