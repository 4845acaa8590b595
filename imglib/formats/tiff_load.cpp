// TIFF reading (TIFF 6.0 with Adobe's Technical Notes 1 to 3) through
// libtiff 4.5, one directory (page) per load.
// Read: bilevel, grey (2 to 64 bits, integer and floating point, with extra
// samples), palette, RGB (4 to 64 bits), CMYK and other separations (8 and
// 16 bits), YCbCr (8 bits, subsampled or JPEG-compressed), CIE L*a*b*
// (through a Lab profile) and SGI LogL / LogLuv, turned upright by the
// Orientation tag; strips or tiles, contiguous or separate planes, every
// compression libtiff decodes, the predictor for uncompressed data too; the
// ICC profile or the chromaticities as a colour profile, HalftoneHints as a
// grey table, resolution, texts, XMP, IPTC and EXIF entries.
// Not handled: integer samples of 6, 10, 14 or 24 bits, YCbCr with extra
// samples or subsampling 4, palettes deeper than 8 bits, palettes of fewer
// bits with more than one extra sample, three-ink separations without a
// profile, sub-IFDs.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

#include "imglib/convert/cms.h"
#include "imglib/convert/converter_owner.h"
#include "imglib/convert/profile_owner.h"
#include "imglib/formats/codec_guard.h"
#include "imglib/formats/codecs.h"
#include "imglib/formats/tiff.h"
#include "imglib/image_admission.h"
#include "imglib/system/lazy_library.h"
#include "imglib/io/stream.h"
#include "imglib/memory_owner.h"
#include "imglib/message_sink.h"
#include "imglib/ops/geometry.h"

namespace {

using TiffPtr = std::unique_ptr<TIFF, ILTiffCloser>;

// libtiff's single allocations for a file: no buffer it needs for a sound
// file exceeds the file itself or this floor.
constexpr uint64_t kAllocationFloor = uint64_t{256} << 20;

// The tags of one directory that decide how its pixels are delivered.
struct Directory {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t firstExtra = EXTRASAMPLE_UNSPECIFIED;
    bool hasExtraArray = false;
    int32_t colorChannels = 0;
    int32_t extraSamples = 0;
    uint16_t planes = 1;
    bool floating() const { return sampleFormat == SAMPLEFORMAT_IEEEFP; }
    // Extra samples are alpha unless the file declares the first one as
    // unspecified data, which libtiff's own reader leaves out too.
    bool HasAlpha() const {
        return extraSamples > 0 && !(hasExtraArray && firstExtra == EXTRASAMPLE_UNSPECIFIED);
    }
};

// The colour space of the samples, which an embedded profile must describe;
// any for the rarer layouts, where the conversion decides.
ILSampleSpace SampleSpace(const Directory& d) {
    switch (d.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MASK:
            return {cmsSigGrayData};
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_PALETTE:
            return {cmsSigRgbData};
        case PHOTOMETRIC_SEPARATED:
            if (d.colorChannels == 3) return {cmsSigCmyData};
            if (d.colorChannels == 4) return {cmsSigCmykData};
            if (d.colorChannels >= 5 && d.colorChannels <= 15) {
                // n inks: a profile of n channels under either name.
                const uint32_t n = static_cast<uint32_t>(d.colorChannels);
                const uint32_t digit = n < 10 ? '0' + n : 'A' + n - 10;
                return {cmsColorSpaceSignature(0x4D434800 | digit),      // 'MCHn'
                        cmsColorSpaceSignature(digit << 24 | 0x434C52)}; // 'nCLR'
            }
            return {};
        case PHOTOMETRIC_YCBCR:
            // A profile of the decoded colours, or of the samples themselves.
            return {cmsSigRgbData, cmsSigYCbCrData};
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            return {cmsSigLabData};
        default:
            return {};
    }
}

// Compression tag -> the info record's code.
struct CompressionCode {
    uint16_t tag;
    int32_t code;
};
constexpr CompressionCode kCompressionCodes[] = {
    {COMPRESSION_NONE, IL_COMP_NONE},
    {COMPRESSION_SGILOG24, IL_COMP_NONE},
    {COMPRESSION_CCITTRLE, IL_COMP_CCITT_RLE},
    {COMPRESSION_CCITTFAX3, IL_COMP_CCITT_G3},
    {COMPRESSION_CCITTFAX4, IL_COMP_CCITT_G4},
    {COMPRESSION_LZW, IL_COMP_LZW},
    {COMPRESSION_OJPEG, IL_COMP_DCT},
    {COMPRESSION_JPEG, IL_COMP_DCT},
    {COMPRESSION_ADOBE_DEFLATE, IL_COMP_DEFLATE},
    {COMPRESSION_DEFLATE, IL_COMP_DEFLATE},
    {COMPRESSION_NEXT, IL_COMP_RLE},
    {COMPRESSION_CCITTRLEW, IL_COMP_RLE},
    {COMPRESSION_PACKBITS, IL_COMP_RLE},
    {COMPRESSION_SGILOG, IL_COMP_RLE},
    {COMPRESSION_THUNDERSCAN, IL_COMP_THUNDERSCAN},
    {COMPRESSION_IT8CTPAD, IL_COMP_IT8_CT},
    {COMPRESSION_IT8LW, IL_COMP_IT8_RLE},
    {COMPRESSION_IT8MP, IL_COMP_IT8_MONOCHROME},
    {COMPRESSION_IT8BL, IL_COMP_IT8_BILEVEL},
    {COMPRESSION_PIXARFILM, IL_COMP_PIXAR_LZW},
    {COMPRESSION_PIXARLOG, IL_COMP_PIXAR_ZIP},
    {COMPRESSION_DCS, IL_COMP_KODAK_DCS},
    {COMPRESSION_JBIG, IL_COMP_JBIG},
    {COMPRESSION_JP2000, IL_COMP_WAVELET},
};

uint32_t CompressionCodeOf(TIFF* tif, uint16_t compression) {
    for (const CompressionCode& c : kCompressionCodes) {
        if (c.tag != compression) continue;
        if (c.code == IL_COMP_LZW || c.code == IL_COMP_DEFLATE) {
            // The predictor tag as libtiff keeps it for these codecs.
            uint16_t predictor = PREDICTOR_NONE;
            TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
            return static_cast<uint32_t>(c.code) + (predictor > 1 ? 1 : 0);
        }
        return static_cast<uint32_t>(c.code);
    }
    return static_cast<uint32_t>(-1);
}

// How many times its encoded size a strip can grow when decoded, by codec:
// a claim beyond it cannot be backed by the file. Codecs without a small
// bound (fax, JBIG, ZSTD and others) get a wide one.
uint64_t MaxExpansion(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 4; // a truncated file still shows what it has
        case COMPRESSION_PACKBITS:
            return 130;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return 1024;
        case COMPRESSION_LZW:
            return 4096;
        default:
            return 65536;
    }
}

// Every size the directory claims, in 64 bits, against what the file can
// hold, before anything is allocated for it.
ILResult CheckGeometry(ILHandle* h, const Directory& d, uint64_t fileSize) {
    uint64_t rowBits = 0, bytes = 0;
    const bool fits =
        !__builtin_mul_overflow(uint64_t{d.width}, uint64_t{d.bits} * d.samples, &rowBits) &&
        !__builtin_mul_overflow((rowBits + 7) / 8, uint64_t{d.height}, &bytes);
    uint64_t limit = 0;
    if (__builtin_mul_overflow(fileSize, MaxExpansion(d.compression), &limit)) limit = UINT64_MAX;
    if (fits && bytes <= limit) return IL_OK;
    return ILReportUnbackedClaim(h, d.width, d.height, fileSize);
}

bool FaxCompression(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

ILResult ReadDirectory(ILHandle* h, TIFF* tif, Directory* d) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d->width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d->height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d->planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d->compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d->bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d->samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &d->orientation);
    uint16_t extraCount = 0;
    const uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra && extraCount) {
        d->hasExtraArray = true;
        d->firstExtra = extra[0];
    } else {
        extraCount = 0;
    }
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &d->sampleFormat);
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d->photometric);

    if (d->width == 0 || d->height == 0) {
        ILError(h, "Missing image dimension tags");
        return IL_FAILED;
    }
    // A single sample declared extra is the picture itself.
    d->extraSamples = d->samples == 1 && extraCount == 1 ? 0 : extraCount;
    d->colorChannels = d->samples - d->extraSamples;
    if (d->colorChannels <= 0) {
        ILError(h, "No color channels found");
        return IL_FAILED;
    }
    if (!hasPhotometric) {
        if (d->colorChannels == 3) {
            d->photometric = PHOTOMETRIC_RGB;
            ILWarning(h, "Missing photometric tag with 3 color channels, RGB assumed");
        } else if (d->colorChannels == 1 && d->bits == 1 && FaxCompression(d->compression)) {
            // Fax codes make white the zero bit, as libtiff's decoder writes them.
            d->photometric = PHOTOMETRIC_MINISWHITE;
            ILWarning(h, "Missing photometric tag with 1 bilevel fax channel, min-is-white "
                         "assumed");
        } else if (d->colorChannels == 1) {
            d->photometric = PHOTOMETRIC_MINISBLACK;
        } else {
            ILErrorF(h, "Missing photometric tag with %d color channels", d->colorChannels);
            return IL_FAILED;
        }
    }
    if (d->photometric == PHOTOMETRIC_RGB && d->samples < 3) {
        ILErrorF(h, "RGB image with %u sample(s) per pixel", d->samples);
        return IL_FAILED;
    }
    ILTiffCheckExtraSamples(h, d->photometric, d->samples, &d->colorChannels, &d->extraSamples);

    if (d->planar == PLANARCONFIG_CONTIG) {
        d->planes = 1;
    } else if (d->planar == PLANARCONFIG_SEPARATE) {
        d->planes = d->samples;
    } else {
        ILErrorF(h, "Unsupported planar configuration (%d)", d->planar);
        return IL_FAILED;
    }
    switch (d->bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 12:
        case 16:
        case 24:
        case 32:
        case 64:
            break;
        default:
            ILErrorF(h, "Unsupported BPS (%d)", d->bits);
            return IL_FAILED;
    }
    if (d->planes > 1 && (d->bits < 4 || d->bits == 12)) {
        ILErrorF(h, "Unsupported planar configuration with BPS = %d", d->bits);
        return IL_FAILED;
    }
    return IL_OK;
}

void ColorTypeAndGamma(const Directory& d, cmsHPROFILE profile, ILInfo* info) {
    const double profileGamma = profile ? ILIccGamma(profile) : 0.0;
    switch (d.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MASK:
        case PHOTOMETRIC_RGB:
            if (d.photometric != PHOTOMETRIC_RGB && d.bits == 1) {
                info->colorType = IL_CT_MONOCHROME;
                info->gamma = 0.0;
                break;
            }
            info->colorType = d.photometric == PHOTOMETRIC_RGB ? IL_CT_RGB : IL_CT_GRAY;
            info->gamma = d.floating() ? (profile ? profileGamma : 1.0) : 2.2;
            break;
        case PHOTOMETRIC_PALETTE:
            info->colorType = IL_CT_INDEXED;
            info->gamma = profile ? profileGamma : 2.2;
            break;
        case PHOTOMETRIC_SEPARATED:
            info->colorType = IL_CT_CMYK;
            info->gamma = 0.0;
            break;
        case PHOTOMETRIC_YCBCR:
            info->colorType = IL_CT_YCC;
            info->gamma = 2.2;
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            info->colorType = IL_CT_LAB;
            info->gamma = 1.0;
            break;
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV:
            info->colorType = IL_CT_LOGL;
            info->gamma = 1.0;
            break;
        default:
            info->colorType = IL_CT_NONE;
            break;
    }
}

// The six text tags and their keys.
struct TextTag {
    uint32_t tag;
    ILTextKey key;
};
constexpr TextTag kTextTags[] = {
    {TIFFTAG_DOCUMENTNAME, IL_TEXT_TITLE},     {TIFFTAG_ARTIST, IL_TEXT_AUTHOR},
    {TIFFTAG_DATETIME, IL_TEXT_CREATION_TIME}, {TIFFTAG_IMAGEDESCRIPTION, IL_TEXT_DESCRIPTION},
    {TIFFTAG_COPYRIGHT, IL_TEXT_COPYRIGHT},    {TIFFTAG_SOFTWARE, IL_TEXT_SOFTWARE},
};

void ReadMetadata(ILHandle* h, TIFF* tif, ILInfo* info) {
    for (const TextTag& t : kTextTags) {
        const char* text = nullptr;
        if (TIFFGetField(tif, t.tag, &text) && text)
            ILInfoAddText(&info->texts, t.key, std::strlen(text), text);
    }
    uint32_t count = 0;
    const void* data = nullptr;
    if (ILTiffGetArray(tif, TIFFTAG_XMLPACKET, &count, &data))
        ILParseXMP(h, &info->xmp, count, static_cast<const char*>(data));
    const TIFFField* iptc = TIFFFindField(tif, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
    if (iptc && ILTiffGetArray(tif, TIFFTAG_RICHTIFFIPTC, &count, &data)) {
        const uint64_t bytes = uint64_t{count} * std::max(1, TIFFFieldSetGetSize(iptc));
        ILInfoSetIPTC(h, &info->iptc, bytes, static_cast<const uint8_t*>(data));
    }
}

void FillInfo(TIFF* tif, const Directory& d, cmsHPROFILE profile, uint8_t gammaKind, ILInfo* info) {
    info->formatId = TIFFIsBigEndian(tif) ? IL_FORMAT_TIFF_BE : IL_FORMAT_TIFF_LE;
    info->width = d.width;
    info->height = d.height;
    info->channels = d.samples;
    info->bitsPerPixel = uint32_t{d.bits} * d.samples;
    info->pages = TIFFNumberOfDirectories(tif);
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    float x = 0, y = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x))
        info->ppiX = static_cast<uint32_t>(ILTiffResolutionToPpi(unit, x));
    info->ppiY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)
                     ? static_cast<uint32_t>(ILTiffResolutionToPpi(unit, y))
                     : info->ppiX;
    info->compression = CompressionCodeOf(tif, d.compression);
    ColorTypeAndGamma(d, profile, info);
    if (profile && (gammaKind == IL_GAMMA_ICC || gammaKind == IL_GAMMA_ICC_SRGB))
        ILReadIccInfo(&info->icc, profile);
    info->gammaKind = gammaKind;
    if (d.HasAlpha())
        info->alphaKind =
            d.firstExtra == EXTRASAMPLE_ASSOCALPHA ? IL_ALPHA_PREMULTIPLIED : IL_ALPHA_STRAIGHT;
    if (TIFFIsTiled(tif)) {
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        info->tiled = 1;
        if (tileWidth)
            info->tilesX = static_cast<uint32_t>((uint64_t{d.width} + tileWidth - 1) / tileWidth);
        if (tileLength)
            info->tilesY =
                static_cast<uint32_t>((uint64_t{d.height} + tileLength - 1) / tileLength);
    }
}

ILPixelType KindOf(uint16_t bits, bool floating) {
    if (floating) {
        switch (bits) {
            case 16:
                return IL_KIND_HALF;
            case 24:
                return IL_KIND_FLOAT24;
            case 32:
                return IL_KIND_FLOAT;
            case 64:
                return IL_KIND_DOUBLE;
            default:
                return 0;
        }
    }
    switch (bits) {
        case 1:
            return IL_KIND_1;
        case 2:
            return IL_KIND_2;
        case 4:
            return IL_KIND_4;
        case 8:
            return IL_KIND_8;
        case 12:
            return IL_KIND_12;
        case 16:
            return IL_KIND_16;
        case 32:
            return IL_KIND_32;
        default:
            return 0;
    }
}

// How the directory's samples reach the converter.
struct Plan {
    ILPixelType source = 0;
    uint32_t colorSpace = 0; // lcms2 colour space when a profile applies
    uint16_t subsampling = 0;
    bool invertSamples = false; // before conversion
    bool oneBitWhite = true;
    bool greyTable = false;
    bool invertTable = false;
    bool labProfile = false; // a Lab profile stands in for a missing one
    bool xyz = false;        // libtiff delivers CIE XYZ floats (LogLuv)
    bool paletteAlpha = false; // index and alpha become R, G, B, A before conversion
};

// The alpha flag of the source type from the first extra sample.
uint32_t AlphaOf(const Directory& d) {
    if (!d.HasAlpha()) return 0;
    return d.firstExtra == EXTRASAMPLE_ASSOCALPHA ? IL_EXTRA_PREMULTIPLIED : IL_EXTRA_ALPHA;
}

ILResult PlanGrey(ILHandle* h, const Directory& d, Plan* plan) {
    const bool floating = d.floating();
    const ILPixelType kind = KindOf(d.bits, floating);
    const bool white = d.photometric == PHOTOMETRIC_MINISWHITE;
    if (!kind || (d.bits == 64 && !floating) || (d.bits == 24 && !floating)) {
        ILError(h, "Unsupported sample format for grayscale image");
        return IL_FAILED;
    }
    if (d.bits == 1) {
        plan->source = IL_GREY1;
        plan->oneBitWhite = !white;
        return IL_OK;
    }
    plan->source = IL_MODEL_GRAY | kind | AlphaOf(d);
    if (d.bits == 8 && !floating) {
        plan->greyTable = true;
        plan->invertTable = white;
    } else {
        // Integer samples of other depths are turned over before
        // conversion; floating-point ones carry no such convention.
        plan->invertSamples = white && !floating && d.extraSamples == 0;
    }
    // A profile's transform takes whole bytes of integers, and floats of
    // 16, 24 and 32 bits.
    if (d.bits == 8 || d.bits == 16 || (floating && d.bits <= 32)) plan->colorSpace = PT_GRAY;
    return IL_OK;
}

ILResult PlanRgb(ILHandle* h, const Directory& d, Plan* plan) {
    const bool floating = d.floating();
    const ILPixelType kind = KindOf(d.bits, floating);
    if (d.bits == 1 || d.bits == 2) {
        ILErrorF(h, "Unsupported BPS (%d) for RGB channels", d.bits);
        return IL_FAILED;
    }
    if (!kind || ((d.bits == 24 || d.bits == 32 || d.bits == 64) && !floating)) {
        ILError(h, "Unsupported sample format for RGB image");
        return IL_FAILED;
    }
    plan->source = IL_MODEL_RGB | kind | AlphaOf(d) | IL_ORDER_RGB;
    plan->colorSpace = PT_RGB;
    return IL_OK;
}

ILResult PlanPalette(ILHandle* h, const Directory& d, Plan* plan) {
    if (d.bits > 8) {
        ILErrorF(h, "Unsupported BPS (%d) for palette", d.bits);
        return IL_FAILED;
    }
    // One index a pixel; extra samples past the first are dropped from the
    // rows by whole bytes.
    if (d.colorChannels != 1 || (d.samples > 2 && d.bits != 8)) {
        ILError(h, "Unsupported alphachannel for palette color format");
        return IL_FAILED;
    }
    // Indexes carry no per-pixel alpha in the library's images: a palette
    // with an alpha sample is read as R, G, B, A.
    if (d.HasAlpha()) {
        plan->source = IL_MODEL_RGB | IL_KIND_8 | AlphaOf(d) | IL_ORDER_RGB;
        plan->paletteAlpha = true;
        return IL_OK;
    }
    plan->source = IL_MODEL_INDEXED | KindOf(d.bits, d.floating());
    return IL_OK;
}

ILResult PlanSeparated(ILHandle* h, const Directory& d, Plan* plan) {
    if (d.colorChannels < 3 || d.colorChannels > 15) {
        ILErrorF(h, "Separated images are read with 3 to 15 inks, not %d", d.colorChannels);
        return IL_FAILED;
    }
    if ((d.bits != 8 && d.bits != 16) || d.floating()) {
        ILErrorF(h, "Unsupported BPS (%d) for CMYK channels", d.bits);
        return IL_FAILED;
    }
    // Only four inks map onto the library's CMYK rows without a profile.
    plan->source = IL_MODEL_CMYK | KindOf(d.bits, false) | AlphaOf(d);
    plan->colorSpace = d.colorChannels == 3   ? PT_CMY
                       : d.colorChannels == 4 ? PT_CMYK
                                              : PT_MCH5 + (d.colorChannels - 5);
    return IL_OK;
}

ILResult PlanYCbCr(ILHandle* h, TIFF* tif, const Directory& d, Plan* plan) {
    if (d.bits != 8 || d.floating()) {
        ILErrorF(h, "Unsupported BPS (%d) for YCbCr channels", d.bits);
        return IL_FAILED;
    }
    if (d.extraSamples > 0) {
        ILError(h, "Unsupported alphachannel for YCbCr color format");
        return IL_FAILED;
    }
    if (d.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        plan->source = IL_RGB8;
        plan->colorSpace = PT_RGB;
        return IL_OK;
    }
    // Old-style JPEG delivers the stream's own sub-sampling, which
    // libtiff's codec answers for whatever the tag says.
    uint16_t horizontal = 2, vertical = 2;
    if (d.compression != COMPRESSION_OJPEG ||
        !TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical))
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
    plan->subsampling = static_cast<uint16_t>(horizontal * 16 + vertical);
    if (plan->subsampling != 0x11 && plan->subsampling != 0x12 && plan->subsampling != 0x21 &&
        plan->subsampling != 0x22)
        return ILReportUnsupportedDataFormat(h);
    if (d.planes > 1 && plan->subsampling != 0x11) return ILReportUnsupportedDataFormat(h);
    if (plan->subsampling == 0x11) plan->subsampling = 0; // already triplets
    plan->source = IL_YCBCR8;
    plan->colorSpace = PT_YCbCr;
    return IL_OK;
}

ILResult PlanLab(ILHandle* h, const Directory& d, Plan* plan) {
    if ((d.bits != 8 && d.bits != 16) || d.floating() || d.colorChannels != 3) {
        ILErrorF(h, "Unsupported BPS (%d) for L*a*b channels", d.bits);
        return IL_FAILED;
    }
    plan->source = IL_MODEL_LAB | KindOf(d.bits, false) | AlphaOf(d);
    plan->colorSpace = d.photometric == PHOTOMETRIC_ICCLAB ? PT_Lab : PT_LabV2;
    plan->labProfile = true;
    return IL_OK;
}

// libtiff's SGI codec decodes LogL/LogLuv to floats or to 8 bits; the
// load mode chooses which.
ILResult PlanLogLuv(ILHandle* h, TIFF* tif, const Directory& d, Plan* plan) {
    const bool luv = d.photometric == PHOTOMETRIC_LOGLUV;
    const bool sgilog =
        d.compression == COMPRESSION_SGILOG || (luv && d.compression == COMPRESSION_SGILOG24);
    if (!sgilog) {
        ILError(h, luv ? "LogLuv pixels are read only in the SGI Log compressions"
                       : "LogL pixels are read only in the SGI Log compression");
        return IL_FAILED;
    }
    const bool wide = h->loadMode == 0;
    TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, wide ? SGILOGDATAFMT_FLOAT : SGILOGDATAFMT_8BIT);
    plan->source = luv ? (wide ? IL_RGB_FLOAT : IL_RGB8) : (wide ? IL_GREY_FLOAT : IL_GREY8);
    plan->xyz = luv && wide;
    return IL_OK;
}

// The source type and what it takes, by photometric interpretation; reports
// and answers 0 for what the library cannot deliver.
ILResult MakePlan(ILHandle* h, TIFF* tif, const Directory& d, Plan* plan) {
    switch (d.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MASK:
            return PlanGrey(h, d, plan);
        case PHOTOMETRIC_RGB:
            return PlanRgb(h, d, plan);
        case PHOTOMETRIC_PALETTE:
            return PlanPalette(h, d, plan);
        case PHOTOMETRIC_SEPARATED:
            return PlanSeparated(h, d, plan);
        case PHOTOMETRIC_YCBCR:
            return PlanYCbCr(h, tif, d, plan);
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            return PlanLab(h, d, plan);
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV:
            return PlanLogLuv(h, tif, d, plan);
        default:
            ILErrorF(h, "Unsupported color space (Photometric %d)", d.photometric);
            return IL_FAILED;
    }
}

// lcms2's description of rows of the file's colour channels followed by
// `extra` samples, for a colour profile.
uint32_t LcmsFormat(const Directory& d, const Plan& plan, uint32_t extra) {
    uint32_t bytes = d.bits / 8u;
    if (d.floating()) bytes = d.bits == 24 ? 3 : d.bits == 16 ? 5 : 4;
    // Floats carry no min-is-white convention.
    const bool white = d.photometric == PHOTOMETRIC_MINISWHITE && !d.floating();
    return COLORSPACE_SH(plan.colorSpace) | FLOAT_SH(d.floating() ? 1 : 0) |
           FLAVOR_SH(white ? 1 : 0) | EXTRA_SH(extra) | CHANNELS_SH(d.colorChannels) |
           BYTES_SH(bytes);
}

// Brings a palette's colours (B, G, R, A entries, or R, G, B triplets) from
// the profile's to sRGB, in place; one that cannot be transformed stays as
// read. IL_OUT_OF_MEMORY (told) when lcms2 found no memory for the
// transform.
ILResult PaletteToSrgb(ILHandle* h, cmsHPROFILE profile, void* entries, uint32_t count,
                       bool triplets) {
    if (!entries || !count || !ILUseColorManagement()) return IL_OK;
    const cmsUInt32Number format = triplets ? TYPE_RGB_8 : TYPE_BGRA_16;
    const ILLcmsMemoryWatch watch;
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile, format, ILProfileSRGB, format, INTENT_PERCEPTUAL, 0);
    if (watch.ranShort()) {
        if (transform) cmsDeleteTransform(transform);
        return ILReportOutOfMemory(h, 0);
    }
    if (!transform) return IL_OK;
    cmsDoTransform(transform, entries, entries, count);
    cmsDeleteTransform(transform);
    return IL_OK;
}

// The grey table from HalftoneHints (or the identity).
uint8_t* GreyTable(ILHandle* h, TIFF* tif, bool invert) {
    uint16_t low = 0, high = 255;
    TIFFGetField(tif, TIFFTAG_HALFTONEHINTS, &low, &high);
    return ILTiffBuildGreyTable(h, low, high, invert);
}

// What a decode holds while the rows are read: the converter and the tables
// and profile it reads the samples through.
struct DecodeState {
    ILConverterOwner converter;
    ILBuffer<uint8_t> greyTable;
    uint8_t paletteRgb[256 * 3];
    ILProfilePtr labProfile;
    cmsHPROFILE profile = nullptr;
    bool managed = false;     // the profile's transform converts the samples
    bool wholePixels = false; // the transform kernel reads whole stored pixels
    uint32_t taken = 0;       // samples of a pixel the other kernels read
};

// The format's own tables: the grey table from HalftoneHints, the palette
// (entries, or R, G, B triplets beside an alpha sample) and the YCbCr
// coefficients.
ILResult ReadTables(ILHandle* h, TIFF* tif, const Directory& d, const Plan& plan, DecodeState* s) {
    ILConverter* c = &s->converter.c;
    if (plan.greyTable) {
        s->greyTable.reset(GreyTable(h, tif, plan.invertTable));
        if (!s->greyTable) return IL_FAILED;
    }
    c->oneBitWhite = plan.oneBitWhite;
    if (plan.paletteAlpha && !ILTiffReadColormapRgb8(tif, 1u << d.bits, s->paletteRgb)) {
        ILError(h, "Missing color palette");
        return IL_FAILED;
    }
    if ((plan.source & IL_MODEL_MASK) == IL_MODEL_INDEXED) {
        ILPalette* palette = ILConverterNewPalette(c, 1u << d.bits);
        if (!palette) return ILReportOutOfMemory(h, sizeof(ILPaletteEntry) << d.bits);
        if (!ILTiffReadColormap(tif, palette, palette->count)) {
            ILError(h, "Missing color palette");
            return IL_FAILED;
        }
    }
    if ((plan.source & IL_MODEL_MASK) == IL_MODEL_YCBCR) {
        float* luma = nullptr;
        float* referenceBlackWhite = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
        TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &referenceBlackWhite);
        if (luma && referenceBlackWhite) ILConverterSetYCbCr(c, luma, referenceBlackWhite);
    }
    return IL_OK;
}

// The file's profile, or for CIE L*a*b* samples without one a D50 Lab
// profile of our own.
ILResult ChooseProfile(ILHandle* h, const Plan& plan, cmsHPROFILE fileProfile, DecodeState* s) {
    s->profile = fileProfile;
    if (plan.labProfile && !s->profile) {
        if (!ILNeedColorManagement(h)) return IL_UNSUPPORTED_FORMAT;
        const cmsCIExyY d50{0.34566, 0.3585, 1.0};
        s->labProfile.reset(cmsCreateLab4Profile(&d50));
        if (!s->labProfile) return ILReportOutOfMemory(h, 0);
        s->profile = s->labProfile.get();
    }
    return IL_OK;
}

// Admits the image, or in a header-only load checks its claimed size, with
// one strip or tile of every plane held beside it.
ILResult Admit(ILHandle* h, TIFF* tif, const Directory& d, ILPixelType target, ILImage* image) {
    uint64_t chunks = 0;
    const uint64_t chunk = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    if (__builtin_mul_overflow(chunk, uint64_t{d.planes}, &chunks)) chunks = UINT64_MAX;
    const ILImageClaim claim{
        .width = d.width, .height = d.height, .type = target, .alsoHeld = chunks};
    return image ? ILAdmitImage(h, claim, image) : ILCheckClaimedSize(h, claim);
}

// A palette's profile describes its entries' colours: they are brought to
// sRGB before the indices are read.
ILResult ManagePalette(ILHandle* h, const Directory& d, const Plan& plan, uint8_t gammaKind,
                       ILImage* image, DecodeState* s) {
    if (!s->profile || d.photometric != PHOTOMETRIC_PALETTE || gammaKind >= IL_GAMMA_SRGB)
        return IL_OK;
    if (plan.paletteAlpha) return PaletteToSrgb(h, s->profile, s->paletteRgb, 256, true);
    ILPalette* palette = image->palette ? image->palette : s->converter.c.palette;
    return palette ? PaletteToSrgb(h, s->profile, palette->entries, palette->count, false) : IL_OK;
}

// Sets the converter's modes and profile for the rows and prepares it.
ILResult PrepareConverter(ILHandle* h, const Directory& d, const Plan& plan, uint8_t gammaKind,
                          ILPixelType target, DecodeState* s) {
    ILConverter* c = &s->converter.c;
    const cmsHPROFILE profile = s->profile;
    ILConverterSetModes(c, plan.source, target, d.width);
    const bool rgbFamily = (plan.source & IL_MODEL_MASK) == IL_MODEL_RGB;
    s->managed = profile && plan.colorSpace && (!rgbFamily || gammaKind < IL_GAMMA_SRGB);
    if (s->managed) ILConverterSetProfile(c, profile, LcmsFormat(d, plan, d.extraSamples));
    const bool grey = d.photometric == PHOTOMETRIC_MINISBLACK ||
                      d.photometric == PHOTOMETRIC_MINISWHITE || d.photometric == PHOTOMETRIC_MASK;
    // Bilevel pixels carry no tones for a profile to change.
    if (profile && grey && !plan.colorSpace && d.bits > 1)
        ILWarningF(h, "The embedded colour profile is not applied: samples of %u bits take none",
                   static_cast<unsigned>(d.bits));
    if (!ILConverterPrepare(c)) return ILReportConverterFailure(h, c);
    // The plain transform kernel reads whole pixels as its format describes
    // them. Every other kernel reads the source type's samples, which must be
    // there; extra samples past them are dropped from the rows, and a kernel
    // that carries alpha beside a transform needs the format to describe the
    // shortened pixel.
    s->taken = plan.paletteAlpha ? 2 : ILChannelCount(plan.source);
    s->wholePixels = c->rowKernel == ILConverterTransformRow;
    if (!s->wholePixels && s->taken > d.samples) return ILReportUnsupportedDataFormat(h);
    if (!s->wholePixels && c->transform && s->taken != d.samples) {
        if (s->taken <= static_cast<uint32_t>(d.colorChannels))
            return ILReportUnsupportedDataFormat(h);
        ILConverterSetProfile(c, profile, LcmsFormat(d, plan, s->taken - d.colorChannels));
        if (!ILConverterPrepare(c)) return ILReportConverterFailure(h, c);
    }
    return IL_OK;
}

// The strip and tile readers' view of the directory and of the tables.
ILResult MakeSource(ILHandle* h, TIFF* tif, const Directory& d, const Plan& plan,
                    const DecodeState& s, uint64_t fileSize, ILTiffSource* src) {
    *src = ILTiffSource{};
    src->h = h;
    src->tif = tif;
    src->width = d.width;
    src->height = d.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &src->bitsPerSample); // SGILog may change it
    src->samplesPerPixel = d.samples;
    src->keptSamples = static_cast<uint16_t>(s.wholePixels ? d.samples : s.taken);
    src->planes = d.planes;
    src->subsampling = plan.subsampling;
    // A profile's transform turns min-is-white over itself.
    src->invert = plan.invertSamples && !s.managed;
    // The grey table goes over the samples before conversion, so that every
    // target takes them; a profile's transform turns min-is-white over itself.
    bool identity = true;
    for (int v = 0; s.greyTable && v < 256; ++v)
        identity = identity && s.greyTable.get()[v] == v;
    if (!s.managed && !identity) src->greyTable = s.greyTable.get();
    src->uncompressed = d.compression == COMPRESSION_NONE;
    // Old-style JPEG reads its strips itself, as far as the file goes.
    src->decodesCut = d.compression == COMPRESSION_OJPEG;
    src->xyzToRgb = plan.xyz;
    src->paletteRgb = plan.paletteAlpha ? s.paletteRgb : nullptr;
    src->fileSize = fileSize;
    // A count of 0 is a writer's "unknown", which libtiff's estimate serves.
    if (src->uncompressed) src->directoryStripBytes = ILTiffDirectoryStripBytes(tif);
    return ILTiffSetupPredictor(h, tif, &src->predictor) ? IL_OK : IL_FAILED;
}

// Plans the delivery of the directory's pixels and, given an image, reads
// them. A header-only load (no image) stops before the first strip is read,
// having refused what the full load would refuse on the tags alone and on
// the places of the strips or tiles in the file (of fileSize bytes).
ILResult Decode(ILHandle* h, TIFF* tif, const Directory& d, cmsHPROFILE fileProfile,
                uint8_t gammaKind, uint64_t fileSize, ILImage* image, ILInfo* info) {
    if (image) ILClearImage(image);
    Plan plan;
    ILResult r = MakePlan(h, tif, d, &plan);
    if (r != IL_OK) return r;
    if (info && d.photometric == PHOTOMETRIC_LOGL) {
        info->bitsPerPixel = 16;
        info->channels = 1;
    } else if (info && d.photometric == PHOTOMETRIC_LOGLUV) {
        info->bitsPerPixel = d.compression == COMPRESSION_SGILOG ? 32 : 24;
        info->channels = 3;
    }

    DecodeState s;
    ILConverter* c = &s.converter.c;
    if ((r = ReadTables(h, tif, d, plan, &s)) != IL_OK) return r;
    if ((r = ChooseProfile(h, plan, fileProfile, &s)) != IL_OK) return r;
    ILConverterSetAlphaMode(c, h->alphaMode);
    ILConverterSetBackground(c, h->background);
    const ILPixelType target = ILGetLoadPixelType(h, plan.source, true);
    if (!target) return ILReportUnsupportedDataFormat(h);
    if ((r = Admit(h, tif, d, target, image)) != IL_OK) return r;
    if (image && (plan.source & IL_MODEL_MASK) == IL_MODEL_INDEXED) ILConverterGivePalette(c, image);
    if (image && (r = ManagePalette(h, d, plan, gammaKind, image, &s)) != IL_OK) return r;
    if ((r = PrepareConverter(h, d, plan, gammaKind, target, &s)) != IL_OK) return r;

    ILTiffSource src;
    if ((r = MakeSource(h, tif, d, plan, s, fileSize, &src)) != IL_OK) return r;
    if (!image)
        return TIFFIsTiled(tif) ? ILTiffCheckTiles(src, fileSize, target)
                                : ILTiffCheckStrips(src, fileSize);
    return TIFFIsTiled(tif) ? ILTiffReadTiles(src, c, image) : ILTiffReadStrips(src, c, image);
}

// Turns the delivered image upright by the Orientation tag (TIFF 6.0: where
// the first row and column of the stored image belong on the picture).
ILResult ApplyOrientation(ILHandle* h, uint16_t orientation, ILImage* image) {
    constexpr int32_t kUpDown = 0, kLeftRight = 1;
    ILResult r = IL_OK;
    switch (orientation) {
        case ORIENTATION_TOPRIGHT:
            return ILMirrorImage(h, image, kLeftRight);
        case ORIENTATION_BOTRIGHT:
            r = ILMirrorImage(h, image, kUpDown);
            return r == IL_OK ? ILMirrorImage(h, image, kLeftRight) : r;
        case ORIENTATION_BOTLEFT:
            return ILMirrorImage(h, image, kUpDown);
        case ORIENTATION_LEFTTOP:
            r = ILMirrorImage(h, image, kUpDown);
            return r == IL_OK ? ILRotateImage(h, image, 90) : r;
        case ORIENTATION_RIGHTTOP:
            return ILRotateImage(h, image, 90);
        case ORIENTATION_RIGHTBOT:
            r = ILRotateImage(h, image, 90);
            return r == IL_OK ? ILMirrorImage(h, image, kUpDown) : r;
        case ORIENTATION_LEFTBOT:
            return ILRotateImage(h, image, 270);
        default:
            return IL_OK;
    }
}

// The EXIF entries of the page, read once its pixels are in (or, for a
// header-only load, once its strips or tiles are checked): its EXIF, GPS
// and Interoperability directories with the metadata, the main directory's
// tags that EXIF shares always.
void CopyExif(ILHandle* h, TIFF* tif, bool subDirectories, ILInfo* info) {
    ILFreeExif(&info->exif);
    const bool made = subDirectories ? ILTiffReadExifDirectories(h, tif, &info->exif)
                                     : ILInfoNewEXIF(h, &info->exif);
    if (made) ILTiffCopyMainExif(tif, info->exif);
}

ILResult Load(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    const uint16_t page = info ? info->page : 0;
    uint64_t fileSize = 0;
    const ILResult checked = ILOpenRead(h, path, nullptr, info, &fileSize);
    if (checked != IL_OK) return checked;

    TIFF* opened = nullptr;
    const ILResult opening =
        ILTiffOpen(h, path, "rCm", std::max(fileSize * 2, kAllocationFloor), &opened);
    if (opening != IL_OK) return opening;
    TiffPtr tif(opened);
    if (page > 0) {
        if (info) info->page = page;
        // A page that cannot be read is one message: libtiff's first word
        // on it, or that there is no such page (libtiff says nothing then).
        ILTiffHoldErrors(tif.get());
        const bool found = TIFFSetDirectory(tif.get(), page);
        const bool told = !found && ILTiffHeldErrors(tif.get());
        ILTiffReleaseErrors(tif.get(), found ? ILTiffRelease::kAll : ILTiffRelease::kFirst);
        if (!found) {
            if (!told)
                ILErrorF(h, "The file has %u pages, no page %u", TIFFNumberOfDirectories(tif.get()),
                         page + 1u);
            return IL_FAILED;
        }
    }

    Directory d;
    const ILResult read = ReadDirectory(h, tif.get(), &d);
    if (read != IL_OK) return read;

    // Chromaticities describe red, green and blue samples (YCbCr ones
    // decode to them): not grey, inks or L*a*b*.
    const bool colour = d.colorChannels >= 3 && d.photometric != PHOTOMETRIC_SEPARATED &&
                        d.photometric != PHOTOMETRIC_CIELAB &&
                        d.photometric != PHOTOMETRIC_ICCLAB && d.photometric != PHOTOMETRIC_ITULAB;
    uint8_t gammaKind = 0;
    ILProfilePtr profile(ILTiffReadColorInfo(h, tif.get(), SampleSpace(d), colour, &gammaKind));
    if (info) {
        FillInfo(tif.get(), d, profile.get(), gammaKind, info);
        if (h->readMetadata) ReadMetadata(h, tif.get(), info);
    }
    const ILResult geometry = CheckGeometry(h, d, fileSize);
    if (geometry != IL_OK) return geometry;
    // Data of a scheme libtiff has no decoder for are not damaged, and the
    // tag alone tells: a header-only load answers as the full one.
    if (!TIFFIsCODECConfigured(d.compression)) {
        ILErrorF(h, "Unsupported compression (%u)", static_cast<unsigned>(d.compression));
        return IL_UNSUPPORTED_FORMAT;
    }
    if (d.compression == COMPRESSION_OJPEG && !ILTiffOldJpegTablesHeld(tif.get(), fileSize)) {
        ILError(h, "The old-style JPEG tables lie past the end of the file");
        return IL_FAILED;
    }
    ILResult result = Decode(h, tif.get(), d, profile.get(), gammaKind, fileSize, image, info);
    if (result < IL_OK) return result;
    // The picture came whole, but a tag's values were cut off the file.
    if (result == IL_OK) {
        if (const char* tag = ILTiffLostTag(tif.get())) {
            ILErrorF(h, "The file is cut short: the values of its %s tag are lost", tag);
            result = IL_PARTIAL;
        }
    }
    if (image) {
        const ILResult upright = ApplyOrientation(h, d.orientation, image);
        if (upright != IL_OK) return upright;
    }
    if (info) CopyExif(h, tif.get(), h->readMetadata, info);
    return result;
}

} // namespace

ILResult ILLoadTIFF(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    return ILGuardLoad(h, kTiffModule, image, [&] { return Load(h, path, image, info); });
}
