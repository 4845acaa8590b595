// PNG reading (ISO/IEC 15948, Portable Network Graphics, second edition)
// through libpng 1.6 and its stdio input.
// Read: every colour type at every bit depth, interlaced or not; iCCP, sRGB,
// gAMA and cHRM as a colour profile or a gamma correction to 2.2; PLTE with
// its tRNS alphas as a 16-bit palette; bKGD as the image background; pHYs in
// metres; tEXt, zTXt and iTXt texts before the image data, with XMP.
// Not handled: the tRNS key colour of grey and RGB files, sBIT, eXIf, texts
// after the image data, animation chunks.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "imglib/byte_count.h"
#include "imglib/convert/cms.h"
#include "imglib/convert/converter_owner.h"
#include "imglib/convert/profile_owner.h"
#include "imglib/image_admission.h"
#include "imglib/io/file_owner.h"
#include "imglib/io/file_scanner.h"
#include "imglib/formats/codec_guard.h"
#include "imglib/formats/codecs.h"
#include "imglib/formats/png.h"
#include "imglib/memory_owner.h"
#include "imglib/message_sink.h"
#include "imglib/io/stream.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Deflate spends at least two bits on a 258-byte match, so the image data
// inflates to at most 1032 times its size.
constexpr uint64_t kMaxDeflateRatio = 1032;

// libpng allocates (and clears) what a chunk's length field claims before
// it reads the data, so a file of a few hundred bytes can cost gigabytes.
// No allocation for a sound file exceeds the file itself, libpng's 8 MB
// limit on decompressed chunks or a row of 1,000,000 pixels of 8 bytes
// (libpng's width limit), with some room: larger requests fail, and libpng
// reports them.
constexpr uint64_t kAllocationFloor = uint64_t{9} << 20;

struct AllocationLimit {
    uint64_t bytes;
};

png_voidp LimitedMalloc(png_structp png, png_alloc_size_t size) {
    const auto* limit = static_cast<const AllocationLimit*>(png_get_mem_ptr(png));
    return size <= limit->bytes ? std::malloc(size) : nullptr;
}

void LimitedFree(png_structp, png_voidp p) {
    std::free(p);
}

// libpng's read and info structures, destroyed together.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // libpng keeps the iCCP chunk whatever its checksum: the warning that
    // it is damaged sets this (through the user chunk pointer), and the
    // profile is then not read.
    bool profileDamaged = false;
    // The file, its size and the bytes read from it so far.
    FILE* file = nullptr;
    uint64_t fileSize = 0, position = 0;
    bool cut = false;     // a chunk runs past the file's end
    bool nearEnd = false; // image data is read a byte at a time

    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The IHDR fields.
struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;  // 1, 2, 4, 8 or 16 per sample
    int colorType; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGB + alpha
    int interlace; // 0 none, 1 Adam7
};

// How a colour type is described and delivered.
struct Layout {
    uint32_t colorType; // of the info record
    uint32_t channels;
    uint8_t alphaKind;
    ILPixelType source; // the rows' type; 0 for an unknown colour type
};

// libpng takes image data in reads of up to this many bytes.
constexpr uint64_t kImageDataReadBytes = 8192;

// Reads from the open file; libpng's own stdio reading says "Read Error"
// for a file that ends early, which the library calls "Unexpected end of
// data" for every format. A read that the file cannot fill delivers
// nothing, so over the last bytes of a cut file the image data is taken a
// byte at a time: every row its bytes make is decoded.
void ReadData(png_structp png, png_bytep data, size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, r->file) != length)
        png_error(png, std::ferror(r->file) ? "File read failed" : "Unexpected end of data");
    r->position += length;
    if (r->cut && !r->nearEnd &&
        r->fileSize - std::min(r->position, r->fileSize) < kImageDataReadBytes) {
        r->nearEnd = true;
        png_set_compression_buffer_size(png, 1);
    }
}

bool ReadHeader(Reader* r, Header* header) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_set_read_fn(r->png, r, ReadData);
    png_set_sig_bytes(r->png, sizeof kSignature);
    // The profile is judged here, not by libpng: one warning in our words.
    static const png_byte iccp[] = "iCCP";
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_ALWAYS, iccp, 1);
    png_set_read_user_chunk_fn(r->png, &r->profileDamaged, nullptr);
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, &header->width, &header->height, &header->bitDepth,
                 &header->colorType, &header->interlace, nullptr, nullptr);
    return true;
}

bool HasTransparency(png_structp png, png_infop info) {
    png_bytep alphas = nullptr;
    int count = 0;
    return png_get_tRNS(png, info, &alphas, &count, nullptr) && count > 0;
}

ILPixelType SampleKind(int bitDepth) {
    switch (bitDepth) {
        case 1:
            return IL_KIND_1;
        case 2:
            return IL_KIND_2;
        case 4:
            return IL_KIND_4;
        case 8:
            return IL_KIND_8;
        case 16:
            return IL_KIND_16;
        default:
            return 0;
    }
}

Layout ChooseLayout(const Header& header, bool transparent) {
    const ILPixelType kind = SampleKind(header.bitDepth);
    switch (header.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return {IL_CT_GRAY, 1, 0, IL_MODEL_GRAY | kind};
        case PNG_COLOR_TYPE_RGB:
            return {IL_CT_RGB, 3, 0, IL_MODEL_RGB | kind};
        case PNG_COLOR_TYPE_PALETTE:
            return {IL_CT_INDEXED, 1, transparent ? IL_ALPHA_STRAIGHT : IL_ALPHA_NONE,
                    IL_MODEL_INDEXED | kind | (transparent ? IL_EXTRA_ALPHA : 0u)};
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return {IL_CT_GRAY, 2, IL_ALPHA_STRAIGHT, IL_MODEL_GRAY | kind | IL_EXTRA_ALPHA};
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return {IL_CT_RGB, 4, IL_ALPHA_STRAIGHT, IL_MODEL_RGB | kind | IL_EXTRA_ALPHA};
        default:
            return {IL_CT_NONE, 0, 0, 0};
    }
}

// A profile replaces libpng's gamma handling; without one libpng brings a
// file with a gAMA chunk to gamma 2.2 and leaves other files as they are.
// libpng corrects 2- and 4-bit grey within their own few levels, which
// folds neighbouring levels together, so such rows are widened to 8 bits
// first. The transforms go in before the first row is read.
bool SetTransforms(png_structp png, bool managed, bool widenGrey, int bitDepth) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (managed)
        png_set_gamma(png, 1.0, 1.0);
    else
        png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    if (widenGrey) png_set_expand_gray_1_2_4_to_8(png);
    png_set_bgr(png);
    if (bitDepth == 16) png_set_swap(png);
    return true;
}

uint32_t PixelsPerInch(png_uint_32 pixelsPerMetre) {
    return static_cast<uint32_t>(std::floor(pixelsPerMetre / 39.37007874016 + 0.4999));
}

void FillInfo(ILInfo* info, const Reader& r, const Header& header, const Layout& layout,
              uint8_t gammaKind, double gamma, cmsHPROFILE profile) {
    info->formatId = IL_FORMAT_PNG;
    info->width = header.width;
    info->height = header.height;
    info->compression = header.interlace ? IL_COMP_DEFLATE_INTERLACED : IL_COMP_DEFLATE;
    info->gamma = gamma;
    info->gammaKind = gammaKind;
    info->pages = 1;
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER) {
        info->ppiX = PixelsPerInch(x);
        info->ppiY = PixelsPerInch(y);
    }
    info->colorType = layout.colorType;
    info->channels = layout.channels;
    info->alphaKind = layout.alphaKind;
    info->bitsPerPixel = layout.channels * static_cast<uint32_t>(header.bitDepth);
    if (profile && (gammaKind == IL_GAMMA_ICC || gammaKind == IL_GAMMA_ICC_SRGB))
        ILReadIccInfo(&info->icc, profile);
}

// The texts libpng met before the image data, in file order, in UTF-8; the
// XMP packet travels in an iTXt chunk of its own keyword.
void ReadTexts(ILHandle* h, const Reader& r, ILInfo* info) {
    png_textp texts = nullptr;
    const int count = png_get_text(r.png, r.info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        if (!t.text) continue;
        const bool international = t.compression == PNG_ITXT_COMPRESSION_NONE ||
                                   t.compression == PNG_ITXT_COMPRESSION_zTXt;
        const size_t length = international ? t.itxt_length : t.text_length;
        if (international && std::strncmp(t.key, "XML:com.adobe.xmp", 17) == 0) {
            ILParseXMP(h, &info->xmp, length, t.text);
        } else if (international) {
            info->texts.Append(t.key, length, t.text);
        } else { // tEXt and zTXt are Latin-1
            const std::string text = ILLatin1ToUtf8({t.text, strnlen(t.text, length)});
            info->texts.Append(t.key, text.size(), text.c_str());
        }
    }
}

// The chunks walked from the signature to IEND: the bytes of image data,
// the lengths of the IDAT chunks (other chunks, texts or unknown ones, can
// pad a file to any size and carry no pixels), whether a chunk runs past
// the file's end, and whether the file ends inside the first run of IDAT
// chunks, which the image's rows are read from: in one of them, or after
// one, at or inside the next chunk's length and type (mostly IEND's; the
// rows are all there when the compressed stream ended before), and whether
// the file reaches IEND: without it, what followed the image data is lost.
struct ImageData {
    uint64_t bytes = 0;
    bool cut = false;
    bool rowsCut = false;
    bool ended = false;
    uint64_t runStart = 0, cutAt = 0; // the first chunk of the run, the chunk cut
};

ImageData ScanImageData(FILE* file) {
    constexpr uint32_t kIdat = 0x49444154, kIend = 0x49454E44;
    ILFileScanner in(file, sizeof kSignature);
    ImageData data;
    uint32_t length = 0, type = 0;
    bool inRun = false, runEnded = false;
    while (true) {
        const bool chunkStarts = in.GetBe32(&length);
        if (!chunkStarts || !in.GetBe32(&type)) {
            data.cut = chunkStarts;
            data.rowsCut = inRun;
            data.cutAt = in.Position();
            break;
        }
        if (type == kIend) {
            data.ended = in.Skip(4); // its CRC
            break;
        }
        if (type == kIdat) data.bytes += length;
        runEnded = runEnded || (inRun && type != kIdat);
        if (type == kIdat && !inRun && !runEnded) data.runStart = in.Position() - 8;
        inRun = type == kIdat && !runEnded;
        if (!in.Skip(uint64_t{length} + 4)) { // data and CRC
            data.cut = true;
            data.rowsCut = inRun;
            data.cutAt = in.Position();
            break;
        }
    }
    return data;
}

// What the run's image data in a file cut inside it give: whether the
// compressed stream ends in a whole chunk before the cut (libpng reads no
// further then, and the rows are whole), and how many bytes the data the
// file holds inflate to, the cut chunk's too (libpng decodes every row
// they make).
struct CutRun {
    bool streamEnded = false;
    uint64_t inflated = 0;
};

CutRun InflateCutRun(FILE* file, const ImageData& data) {
    CutRun run;
    ILFileScanner in(file, data.runStart);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return run;
    uint8_t taken[16384], out[16384];
    int status = Z_OK;
    uint32_t length = 0, type = 0;
    bool whole = true;
    while (status == Z_OK && whole && in.GetBe32(&length) && in.GetBe32(&type)) {
        whole = in.Position() + uint64_t{length} + 4 <= data.cutAt;
        for (uint64_t left = length; left > 0 && status == Z_OK;) {
            size_t n = 0;
            for (int b = 0; n < sizeof taken && n < left && (b = in.Get()) >= 0; ++n)
                taken[n] = static_cast<uint8_t>(b);
            if (n == 0) break;
            left -= n;
            z.next_in = taken;
            z.avail_in = static_cast<uInt>(n);
            while (status == Z_OK && z.avail_in > 0) {
                z.next_out = out;
                z.avail_out = sizeof out;
                status = inflate(&z, Z_NO_FLUSH);
            }
        }
        run.streamEnded = whole && status == Z_STREAM_END;
        if (!in.Skip(4)) break; // the CRC
    }
    run.inflated = z.total_out;
    inflateEnd(&z);
    return run;
}

// The answer for a file that ends early although its image data gave every
// row they could: cut inside the run of image data before the compressed
// stream's end, the data are cut; after it, the rows are whole and what came
// after them (texts, the end chunk) is lost. The two loads answer alike.
ILResult ReportEarlyEnd(ILHandle* h, FILE* file, const ImageData& data) {
    if (data.rowsCut && !InflateCutRun(file, data).streamEnded) return ILReportUnexpectedEnd(h);
    ILError(h, "The file is cut short after its image data: what followed them is lost");
    return IL_PARTIAL;
}

// A decoded image cannot hold more bytes than its compressed data inflates
// to; larger claims come from damaged or hostile headers and are refused
// before anything is allocated. libpng has already held each side to its
// limit of 1,000,000 pixels.
ILResult CheckGeometry(ILHandle* h, const Header& header, uint32_t channels, uint64_t idat,
                       uint64_t fileSize) {
    const uint64_t bitsPerPixel = uint64_t{channels} * static_cast<uint32_t>(header.bitDepth);
    // Each row starts with its filter byte.
    const uint64_t rowBytes = (bitsPerPixel * header.width + 7) / 8 + 1;
    uint64_t bytes = 0;
    if (!__builtin_mul_overflow(rowBytes, uint64_t{header.height}, &bytes) &&
        bytes / kMaxDeflateRatio <= idat)
        return IL_OK;
    ILErrorF(h,
             "Image of %u x %u pixels cannot come from a file of %s bytes with %s bytes of image "
             "data",
             header.width, header.height, ILGroupedBytes(fileSize).text, ILGroupedBytes(idat).text);
    return IL_INVALID_HEADER;
}

// trunc(65535 x (v / 65535)^e); an exponent of exactly 1 keeps v, which the
// power would round down for some values.
uint16_t Corrected(uint32_t v, double e) {
    if (e == 1.0) return static_cast<uint16_t>(v);
    return static_cast<uint16_t>(65535.0 * std::pow(v / 65535.0, e));
}

// The bKGD colour on a 16-bit scale, corrected like the pixels, as the
// image background.
void ApplyBackground(const Reader& r, const Header& header, double e, ILImage* image) {
    png_color_16p colour = nullptr;
    if (!png_get_bKGD(r.png, r.info, &colour) || !colour) return;
    uint32_t red = colour->red, green = colour->green, blue = colour->blue;
    uint32_t depth = static_cast<uint32_t>(header.bitDepth);
    if (header.colorType == PNG_COLOR_TYPE_PALETTE)
        depth = 8; // libpng supplies the palette colour
    else if (!(header.colorType & PNG_COLOR_MASK_COLOR))
        red = green = blue = colour->gray;
    const uint32_t maximum = (1u << depth) - 1;
    auto widen = [&](uint32_t v) {
        return Corrected(static_cast<uint32_t>(std::min<uint64_t>(v, maximum) * 65535 / maximum),
                         e);
    };
    image->SetBackgroundBGR16(widen(blue), widen(green), widen(red));
}

// Brings a palette read in the profile's colours to sRGB, in place; a
// transform that cannot be made leaves the palette as read. False (told)
// when lcms2 found no memory for the transform.
bool ConvertPalette(ILHandle* h, ILPalette* palette, cmsHPROFILE profile) {
    if (!palette || !palette->entries || !ILUseColorManagement()) return true;
    const ILLcmsMemoryWatch watch;
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_BGRA_16, ILProfileSRGB, TYPE_BGRA_16,
                                                 INTENT_PERCEPTUAL, 0);
    if (watch.ranShort()) {
        if (transform) cmsDeleteTransform(transform);
        ILReportOutOfMemory(h, 0);
        return false;
    }
    if (!transform) return true;
    cmsDoTransform(transform, palette->entries, palette->entries, palette->count);
    cmsDeleteTransform(transform);
    return true;
}

// Rows from the top, straight into the image when the converter would only
// copy (row is null), else through the row buffer and the converter.
// *stored counts the rows that reached the image.
bool DecodeRows(png_structp png, ILImage* image, ILConverter* converter, uint8_t* row,
                uint32_t* stored) {
    if (setjmp(png_jmpbuf(png))) {
        // libpng hands out the last row before it reads on to the end of
        // the compressed stream and its chunk: a file cut there has every
        // row, which libpng counted.
        const uint32_t y = *stored;
        if (y + 1 == image->height && png_get_current_row_number(png) == image->height) {
            uint8_t* target = image->data + int64_t{y} * image->stride;
            if (row) converter->rowKernel(converter, row, target);
            *stored = y + 1;
        }
        return false;
    }
    for (uint32_t y = 0; y < image->height; ++y) {
        uint8_t* target = image->data + int64_t{y} * image->stride;
        png_read_row(png, row ? row : target, nullptr);
        if (row) converter->rowKernel(converter, row, target);
        *stored = y + 1;
    }
    return true;
}

// All passes of an interlaced file into the rows; each pass fills in the
// pixels it carries, so the rows start out black.
bool DecodeInterlaced(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

ILResult ReadInterlaced(ILHandle* h, png_structp png, ILImage* image, ILConverter* converter,
                        ILPixelType source) {
    const bool copy = ILConverterIsPlainCopy(converter);
    ILImageOwner temporary;
    ILImage* into = image;
    if (!copy) {
        // Counted in the budget when the image was admitted.
        const ILImageClaim claim{
            .width = image->width,
            .height = image->height,
            .type = source,
            .alsoHeld = ILImageBufferSize(image->width, image->height, image->type)};
        if (const ILResult r = ILAdmitImage(h, claim, &temporary.image); r != IL_OK) return r;
        into = &temporary.image;
    }
    ILBuffer<png_bytep> rows(
        static_cast<png_bytepp>(ILAlloc(h, uint64_t{image->height} * sizeof(png_bytep))));
    if (!rows) return IL_OUT_OF_MEMORY;
    for (uint32_t y = 0; y < image->height; ++y)
        rows.get()[y] = into->data + int64_t{y} * into->stride;
    std::memset(into->data, 0, static_cast<size_t>(into->stride) * into->height);

    const ILResult result = DecodeInterlaced(png, rows.get()) ? IL_OK : IL_PARTIAL;
    // A broken file still shows the passes that arrived.
    if (!copy) {
        for (uint32_t y = 0; y < image->height; ++y)
            converter->rowKernel(converter, rows.get()[y],
                                 image->data + int64_t{y} * image->stride);
    }
    return result;
}

ILResult ReadProgressive(ILHandle* h, png_structp png, ILImage* image, ILConverter* converter,
                         uint64_t rowBytes) {
    ILBuffer<uint8_t> row;
    if (!ILConverterIsPlainCopy(converter)) {
        row.reset(static_cast<uint8_t*>(ILAlloc(h, rowBytes)));
        if (!row) return IL_OUT_OF_MEMORY;
    }
    uint32_t stored = 0;
    if (DecodeRows(png, image, converter, row.get(), &stored)) return IL_OK;
    if (stored == 0) return IL_FAILED; // nothing usable arrived
    // Rows that never arrived are black, not stale memory.
    std::memset(image->data + int64_t{stored} * image->stride, 0,
                static_cast<size_t>(image->stride) * (image->height - stored));
    return IL_PARTIAL;
}

ILResult Load(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    ILFilePtr file;
    uint64_t fileSize = 0;
    const ILResult opening = ILOpenReadOwned(h, path, &file, info, &fileSize);
    if (opening != IL_OK) return opening;

    uint8_t signature[sizeof kSignature];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        std::memcmp(signature, kSignature, sizeof signature) != 0)
        return ILReportInvalidHeader(h);

    AllocationLimit limit{std::max(fileSize, kAllocationFloor)};
    Reader r;
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &limit,
                                     LimitedMalloc, LimitedFree);
    if (r.png) r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) return ILReportInvalidHeader(h);
    if (image) ILClearImage(image);
    png_set_error_fn(r.png, h, ILPngErrorHandler, ILPngWarningHandler);

    Header header{};
    const ImageData imageData = ScanImageData(file.get());
    r.file = file.get();
    r.fileSize = fileSize;
    r.position = sizeof kSignature;
    r.cut = imageData.cut;
    if (!ReadHeader(&r, &header)) return IL_FAILED;

    const bool grey = !(header.colorType & PNG_COLOR_MASK_COLOR);
    uint8_t gammaKind = IL_GAMMA_ASSUMED;
    double gamma = 2.2;
    ILProfilePtr profile(ILPngReadColorInfo(r.png, r.info, &gammaKind, &gamma, grey));
    // Chromaticities equal to sRGB's still come with the file's own gAMA
    // curve, which libpng corrects as for a file without cHRM.
    const bool managed = profile && gammaKind != IL_GAMMA_CHROMATICITIES_SRGB;
    const bool widenGrey = header.colorType == PNG_COLOR_TYPE_GRAY && !managed &&
                           (header.bitDepth == 2 || header.bitDepth == 4) &&
                           png_get_valid(r.png, r.info, PNG_INFO_gAMA);
    if (!SetTransforms(r.png, managed, widenGrey, header.bitDepth)) return IL_FAILED;
    Header decoded = header;
    if (widenGrey) decoded.bitDepth = 8;

    const Layout layout = ChooseLayout(decoded, HasTransparency(r.png, r.info));
    if (info) {
        FillInfo(info, r, header, layout, gammaKind, gamma, profile.get());
        if (h->readMetadata) ReadTexts(h, r, info);
    }
    // A header-only load refuses the claim the full load refuses, and says
    // that the image data is cut short, as the full load does: refused
    // when not one row of a file read from the top arrives.
    if (!image) {
        const ILResult geometry =
            CheckGeometry(h, header, layout.channels, imageData.bytes, fileSize);
        if (geometry != IL_OK || imageData.ended) return geometry;
        if (!imageData.rowsCut) return ReportEarlyEnd(h, file.get(), imageData);
        const CutRun run = InflateCutRun(file.get(), imageData);
        if (run.streamEnded) return ReportEarlyEnd(h, file.get(), imageData);
        const uint64_t firstRow = (uint64_t{layout.channels} * header.width *
                                       static_cast<uint32_t>(header.bitDepth) + 7) / 8 + 1;
        if (header.interlace == PNG_INTERLACE_NONE && run.inflated < firstRow) {
            ILError(h, "Unexpected end of data");
            return IL_FAILED;
        }
        return ILReportUnexpectedEnd(h);
    }

    if (!layout.source) {
        ILError(h, "Unknown color type");
        return IL_FAILED;
    }
    const ILResult geometry = CheckGeometry(h, header, layout.channels, imageData.bytes, fileSize);
    if (geometry != IL_OK) return geometry;

    // The pixels of a file with its own profile reach sRGB through it, not
    // through a gamma correction.
    const bool converting =
        profile && (gammaKind == IL_GAMMA_CHROMATICITIES || gammaKind == IL_GAMMA_ICC);
    ILConverterOwner converter;
    ILConverter* c = &converter.c;
    const bool indexed = header.colorType == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        ILPalette* palette = ILConverterNewPalette(c, 1u << header.bitDepth);
        if (!palette) return ILReportOutOfMemory(h, sizeof(ILPaletteEntry) << header.bitDepth);
        if (!ILPngBuildPalette(r.png, r.info, palette, palette->count, converting ? 2.2 : gamma)) {
            ILError(h, "Missing color palette.");
            return IL_INVALID_COMPRESSION;
        }
    }

    ILConverterSetAlphaMode(c, h->alphaMode);
    ILConverterSetBackground(c, h->background);
    const ILPixelType target = ILGetLoadPixelType(h, layout.source, false);
    if (!target) return ILReportUnsupportedDataFormat(h);
    // An interlaced file may first be read whole in its own pixel type.
    const ILImageClaim claim{
        .width = header.width,
        .height = header.height,
        .type = target,
        .alsoHeld = header.interlace != PNG_INTERLACE_NONE
                        ? ILImageBufferSize(header.width, header.height, layout.source)
                        : 0};
    if (const ILResult r = ILAdmitImage(h, claim, image); r != IL_OK) return r;
    if (indexed) ILConverterGivePalette(c, image);

    if (converting) {
        if (indexed) {
            if (!ConvertPalette(h, image->palette ? image->palette : c->palette, profile.get()))
                return IL_OUT_OF_MEMORY;
        } else {
            ILConverterSetProfile(c, profile.get(), ILPixelTypeToLcmsFormat(layout.source));
        }
    }
    ILConverterSetModes(c, layout.source, target, header.width);
    if (!ILConverterPrepare(c)) return ILReportConverterFailure(h, c);

    // A profile of the file's own carries its curve; the gamma field then
    // says nothing about the background's encoding.
    ApplyBackground(r, header, gammaKind == IL_GAMMA_ICC ? 1.0 : gamma / 2.2, image);

    const uint64_t rowBytes =
        (uint64_t{ILChannelCount(layout.source)} * header.width * decoded.bitDepth + 7) / 8;
    const ILResult read = header.interlace != PNG_INTERLACE_NONE
                              ? ReadInterlaced(h, r.png, image, c, layout.source)
                              : ReadProgressive(h, r.png, image, c, rowBytes);
    if (read == IL_OK && !imageData.ended) return ReportEarlyEnd(h, file.get(), imageData);
    // Image data after the stream's end, in chunks libpng leaves unread,
    // are said as those inside its last chunk are: the picture is whole.
    const long stop = std::ftell(file.get());
    if (read == IL_OK && stop > 0 && ILPngBytesAfterStreamEnd(file.get(), stop))
        ILWarning(h, "Extra bytes follow the compressed image data: they are ignored");
    return read;
}

// An iCCP chunk's profile: keyword, compression method 0 and the deflated
// bytes, inflated up to the profile's own size field (and no further than
// 64 MB: a stream that inflates beyond is refused). A stream cut short gives
// the bytes before the cut, which the profile check calls cut short. False
// for a chunk of another form or data that does not inflate.
bool InflateProfile(const uint8_t* data, size_t size, std::vector<uint8_t>* icc) {
    constexpr size_t kMaxProfile = size_t{64} << 20;
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, std::min<size_t>(size, 80)));
    if (!end || end == data || static_cast<size_t>(end - data) + 2 > size || end[1] != 0)
        return false;
    const size_t at = static_cast<size_t>(end - data) + 2;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data + at);
    z.avail_in = static_cast<uInt>(std::min<size_t>(size - at, UINT32_MAX));
    size_t limit = 132;
    int status = Z_OK;
    while (status == Z_OK) {
        if (icc->size() >= 4) {
            const size_t claimed = size_t{(*icc)[0]} << 24 | size_t{(*icc)[1]} << 16 |
                                   size_t{(*icc)[2]} << 8 | (*icc)[3];
            limit = std::clamp<size_t>(claimed, 132, kMaxProfile + 1);
        }
        const size_t had = icc->size();
        if (had >= limit) break;
        const size_t step = std::min<size_t>(limit - had, size_t{1} << 20);
        icc->resize(had + step);
        z.next_out = icc->data() + had;
        z.avail_out = static_cast<uInt>(step);
        status = inflate(&z, Z_NO_FLUSH);
        icc->resize(had + step - z.avail_out);
    }
    inflateEnd(&z);
    // Data that does not inflate is no profile; data that ends early is one
    // cut short.
    const bool inflates = status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR;
    return inflates && icc->size() <= kMaxProfile;
}

} // namespace

void ILPngErrorHandler(png_structp png, png_const_charp text) {
    char words[512];
    ILPngWords(true, text ? text : "", words);
    ILError(static_cast<ILHandle*>(png_get_error_ptr(png)), words);
    png_longjmp(png, 1);
}

void ILPngWarningHandler(png_structp png, png_const_charp text) {
    char words[512];
    ILPngWords(false, text ? text : "", words);
    ILHandle* h = static_cast<ILHandle*>(png_get_error_ptr(png));
    if (text && std::strncmp(text, "iCCP: ", 6) == 0 && std::strstr(text, "CRC error"))
        if (auto* damaged = static_cast<bool*>(png_get_user_chunk_ptr(png))) *damaged = true;
    if (ILPngAboutMetadata(text ? text : ""))
        ILMetadataWarning(h, words);
    else
        ILWarning(h, words);
}

cmsHPROFILE ILPngReadColorInfo(png_structp png, png_infop info, uint8_t* gammaKind, double* gamma,
                               bool grey) {
    *gammaKind = IL_GAMMA_ASSUMED;
    *gamma = 2.2;

    ILHandle* h = static_cast<ILHandle*>(png_get_error_ptr(png));
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < count; ++i) {
        if (std::memcmp(chunks[i].name, "iCCP", 4) != 0) continue;
        // The first profile counts; a damaged one has been warned of.
        const auto* damaged = static_cast<const bool*>(png_get_user_chunk_ptr(png));
        if (damaged && *damaged) return nullptr;
        std::vector<uint8_t> icc;
        if (!InflateProfile(chunks[i].data, chunks[i].size, &icc)) {
            ILWarning(h, "The embedded colour profile is not applied: it cannot be read");
            return nullptr;
        }
        bool refused = false;
        cmsHPROFILE profile =
            ILOpenEmbeddedProfile(h, icc.empty() ? nullptr : icc.data(), icc.size(),
                                  {grey ? cmsSigGrayData : cmsSigRgbData}, &refused);
        // The samples as stored: neither sRGB nor chromaticities stand in for it.
        if (refused || !profile) return nullptr;
        if (ILProfileIsSRGB(profile)) {
            *gamma = 2.2;
            *gammaKind = IL_GAMMA_ICC_SRGB;
        } else {
            const double g = ILIccGamma(profile);
            if (g >= 0.01 && g <= 10) {
                *gamma = g;
                *gammaKind = IL_GAMMA_ICC;
            }
        }
        return profile;
    }

    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) {
        *gammaKind = IL_GAMMA_SRGB;
        // Without colour management the samples, sRGB already, load as stored.
        if (!ILUseColorManagement()) return nullptr;
        return grey ? ILCreateSGrayProfile() : ILCreateSRgbProfile();
    }

    png_fixed_point fileGamma = 0;
    if (png_get_gAMA_fixed(png, info, &fileGamma) && fileGamma >= 1000 && fileGamma <= 6700000) {
        *gamma = 1.0 / (fileGamma * 0.00001);
        *gammaKind = IL_GAMMA_STORED;
    }

    png_fixed_point wx, wy, rx, ry, gx, gy, bx, by;
    if (grey || !png_get_cHRM_fixed(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by))
        return nullptr;
    if (!(wx > 1000 && wy > 1000 && gx > 0 && gy > 0 && rx != bx)) {
        ILWarning(static_cast<ILHandle*>(png_get_error_ptr(png)),
                  "Invalid chromaticity values - chunk ignored");
        return nullptr;
    }
    if (!ILUseColorManagement(static_cast<ILHandle*>(png_get_error_ptr(png)), "the chromaticities"))
        return nullptr;
    const cmsCIExyY white{wx * 0.00001, wy * 0.00001, 1.0};
    const cmsCIExyYTRIPLE primaries{{rx * 0.00001, ry * 0.00001, 1.0},
                                    {gx * 0.00001, gy * 0.00001, 1.0},
                                    {bx * 0.00001, by * 0.00001, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, *gamma);
    if (!curve) return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return nullptr;
    *gammaKind = ILProfileIsSRGB(profile) ? IL_GAMMA_CHROMATICITIES_SRGB : IL_GAMMA_CHROMATICITIES;
    return profile;
}

bool ILPngBuildPalette(png_structp png, png_infop info, ILPalette* palette, uint32_t n,
                       double gamma) {
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &colours, &count) || count <= 0 || !palette->entries) return false;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        !png_get_tRNS(png, info, &alphas, &alphaCount, nullptr))
        alphaCount = 0;
    const double e = gamma / 2.2;
    const uint32_t filled = std::min({n, static_cast<uint32_t>(count), palette->count});
    for (uint32_t i = 0; i < filled; ++i) {
        const png_color& c = colours[i];
        const uint16_t alpha =
            i < static_cast<uint32_t>(alphaCount) ? static_cast<uint16_t>(alphas[i] * 257) : 65535;
        palette->SetEntry16(i, Corrected(c.blue * 257u, e), Corrected(c.green * 257u, e),
                            Corrected(c.red * 257u, e), alpha);
    }
    return true;
}

ILResult ILLoadPNG(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    return ILGuardLoad(h, kPngModule, image, [&] { return Load(h, path, image, info); });
}
