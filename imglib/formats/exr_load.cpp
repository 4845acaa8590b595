// OpenEXR reading through the RGBA interface of OpenEXR 3.1: scan-line and
// tiled files, every compression the library reads, Y, YA, YC (as RGB), RGB
// and RGBA channel sets, delivered as half-float grey or B, G, R in linear
// light; files with other primaries are brought to the primaries of the
// library's scRGB profile; string attributes become texts, "xDensity" the
// resolution.
// Not handled: multi-part and deep files, layers other than the default one,
// the display window (the data window is the image), mipmap levels beyond
// the first.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "imglib/formats/openexr_headers.h"

#include "imglib/byte_order.h"
#include "imglib/convert/cms.h"
#include "imglib/convert/converter_owner.h"
#include "imglib/convert/profile_owner.h"
#include "imglib/formats/claimed_size.h"
#include "imglib/formats/codec_guard.h"
#include "imglib/formats/codecs.h"
#include "imglib/formats/exr.h"
#include "imglib/image_admission.h"
#include "imglib/pixel_type.h"
#include "imglib/io/path.h"
#include "imglib/io/stream.h"
#include "imglib/memory_budget.h"
#include "imglib/memory_owner.h"
#include "imglib/metadata/info.h"

namespace {

// The colour matrix of a file, applied to (R, G, B) as a row vector.
using Matrix = std::array<std::array<double, 3>, 3>;

struct Layout {
    uint32_t colorType;
    uint32_t channels;
    ILPixelType source;
};

Layout ChooseLayout(Imf::RgbaChannels mask, bool premultiplied) {
    const bool alpha = mask & Imf::WRITE_A;
    const ILPixelType extra = !alpha ? 0u : premultiplied ? IL_EXTRA_PREMULTIPLIED : IL_EXTRA_ALPHA;
    const int colour = mask & ~Imf::WRITE_A;
    if (colour == Imf::WRITE_Y) return {IL_CT_GRAY, alpha ? 2u : 1u, IL_GREY_HALF | extra};
    return {colour == Imf::WRITE_YC ? uint32_t{IL_CT_YCC} : uint32_t{IL_CT_RGB}, alpha ? 4u : 3u,
            IL_BGR_HALF | extra};
}

uint32_t CompressionCode(Imf::Compression c) {
    switch (c) {
        case Imf::NO_COMPRESSION:
            return IL_COMP_NONE;
        case Imf::RLE_COMPRESSION:
            return IL_COMP_RLE;
        case Imf::ZIPS_COMPRESSION:
        case Imf::ZIP_COMPRESSION:
            return IL_COMP_DEFLATE;
        case Imf::PIZ_COMPRESSION:
            return IL_COMP_WAVELET;
        case Imf::PXR24_COMPRESSION:
            return IL_COMP_PIXAR_FLOAT24;
        case Imf::B44_COMPRESSION:
            return IL_COMP_BLOCKS_FIXED;
        case Imf::B44A_COMPRESSION:
            return IL_COMP_BLOCKS;
        default:
            return static_cast<uint32_t>(-1);
    }
}

// The attribute of that name when it has that type. Told by its type name:
// OpenEXR is loaded on first use, so its classes' type information is not
// there for the dynamic_cast of findTypedAttribute when the program links.
template <typename Attribute>
const Attribute* FindAttribute(const Imf::Header& header, const char* name) {
    const Imf::Header::ConstIterator i = header.find(name);
    if (i == header.end() || std::strcmp(i.attribute().typeName(), Attribute::staticTypeName()))
        return nullptr;
    return static_cast<const Attribute*>(&i.attribute());
}

void FillInfo(ILHandle* h, ILInfo* info, const Imf::RgbaInputFile& file, const Layout& layout,
              uint32_t width, uint32_t height) {
    const Imf::Header& header = file.header();
    const bool tiled = Imf::isTiled(file.version());
    info->formatId = tiled ? IL_FORMAT_EXR_TILED : IL_FORMAT_EXR;
    if (h->readMetadata) {
        for (const ILExrTextAttribute& a : kExrTextAttributes)
            if (const auto* s = FindAttribute<Imf::StringAttribute>(header, a.name))
                ILInfoAddText(&info->texts, a.key, s->value().size(), s->value().c_str());
    }
    if (const auto* density = FindAttribute<Imf::FloatAttribute>(header, "xDensity")) {
        const double x = density->value();
        info->ppiX = static_cast<uint32_t>(std::clamp(x, 0.0, 4e9));
        info->ppiY = static_cast<uint32_t>(std::clamp(header.pixelAspectRatio() * x, 0.0, 4e9));
    }
    info->width = width;
    info->height = height;
    info->gamma = 1.0;
    info->gammaKind = IL_GAMMA_STORED;
    info->colorType = layout.colorType;
    info->channels = layout.channels;
    info->bitsPerPixel = layout.channels * 16;
    info->compression = CompressionCode(file.compression());
    if (file.channels() & Imf::WRITE_A) info->alphaKind = IL_ALPHA_PREMULTIPLIED;
    if (tiled && header.hasTileDescription()) {
        const Imf::TileDescription& tile = header.tileDescription();
        info->tiled = 1;
        info->tilesX = static_cast<uint32_t>((uint64_t{width} + tile.xSize - 1) / tile.xSize);
        info->tilesY = static_cast<uint32_t>((uint64_t{height} + tile.ySize - 1) / tile.ySize);
    }
    info->pages = 1;
}

// The colorants of a profile as the rows of a matrix.
bool Colorants(cmsHPROFILE profile, Matrix* m) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int i = 0; i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[i]));
        if (!xyz) return false;
        (*m)[i] = {xyz->X, xyz->Y, xyz->Z};
    }
    return true;
}

bool Invert(const Matrix& m, Matrix* out) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) < 1e-4) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            (*out)[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return true;
}

// From the file's primaries to scRGB's: a pixel (R, G, B) as a row vector
// gives XYZ = (R, G, B) x C_file, and scRGB = XYZ x inverse(C_sc). None for
// files without chromaticities (they are Rec. 709, scRGB's own primaries).
std::optional<Matrix> PrimariesMatrix(const Imf::Header& header) {
    const auto* attribute = FindAttribute<Imf::ChromaticitiesAttribute>(header, "chromaticities");
    if (!attribute || !ILUseColorManagement()) return std::nullopt;
    const Imf::Chromaticities& c = attribute->value();
    if (c.white.x < 0.01f || c.white.y < 0.01f) return std::nullopt;
    const cmsCIExyY white{c.white.x, c.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {c.red.x, c.red.y, 1.0}, {c.green.x, c.green.y, 1.0}, {c.blue.x, c.blue.y, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    if (!linear) return std::nullopt;
    cmsToneCurve* curves[3] = {linear, linear, linear};
    ILProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(linear);
    Matrix file, sc, scInverse;
    if (!profile || !Colorants(profile.get(), &file) || !Colorants(ILProfileScRGB, &sc) ||
        !Invert(sc, &scInverse))
        return std::nullopt;
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += file[i][k] * scInverse[k][j];
    return m;
}

// Alpha clamped to 0..1 on the half's bits (a conversion to float and back
// for every pixel cost a tenth of the load): NaN and -0 stay as they are,
// as a clamp in float leaves them.
half ClampedAlpha(half a) {
    constexpr uint16_t kOne = 0x3C00, kSign = 0x8000;
    const uint16_t bits = a.bits();
    if ((bits & 0x7C00) == 0x7C00 && (bits & 0x03FF)) return a; // NaN
    if (bits & kSign) return bits == kSign ? a : half(0.0f);
    if (bits > kOne) {
        half one;
        one.setBits(kOne);
        return one;
    }
    return a;
}

// One row of the RGBA interface into half samples of the source type:
// grey takes G, colour is stored B, G, R.
void PackRow(const Imf::Rgba* in, uint32_t width, bool grey, bool alpha,
             const std::optional<Matrix>& m, half* out) {
    for (uint32_t x = 0; x < width; ++x, ++in) {
        if (grey) {
            *out++ = in->g;
        } else if (m) {
            const double r = in->r, g = in->g, b = in->b;
            const Matrix& k = *m;
            *out++ = half(static_cast<float>(k[0][2] * r + k[1][2] * g + k[2][2] * b));
            *out++ = half(static_cast<float>(k[0][1] * r + k[1][1] * g + k[2][1] * b));
            *out++ = half(static_cast<float>(k[0][0] * r + k[1][0] * g + k[2][0] * b));
        } else {
            *out++ = in->b;
            *out++ = in->g;
            *out++ = in->r;
        }
        if (alpha) *out++ = ClampedAlpha(in->a);
    }
}

// An opened file and what its header told before the pixels are read.
struct ExrSource {
    std::string name;
    uint64_t fileSize = 0;
    ILExrHeaderScan scan;
    uint64_t libraryBytes = 0; // what the library allocates for the header
    std::unique_ptr<Imf::RgbaInputFile> file;
    Imath::Box2i window;
    uint32_t width = 0, height = 0;
};

// Scans the header, asks the budget for what the library will allocate for
// it (a 454-byte file asked it for more than 4 GB), then opens the file and
// reads its data window.
ILResult OpenSource(ILHandle* h, ExrSource* s) {
    if (!ILExrScanHeader(s->name.c_str(), s->fileSize, &s->scan)) return ILReportInvalidHeader(h);
    s->libraryBytes = ILExrHeaderBytes(s->scan);
    if (const ILResult r = ILCheckImageBudget(h, s->libraryBytes); r != IL_OK) return r;
    try {
        s->file = std::make_unique<Imf::RgbaInputFile>(s->name.c_str(), 0);
    } catch (const std::bad_alloc&) {
        return ILReportOutOfMemory(h, 0);
    } catch (const std::exception& e) {
        ILError(h, e.what());
        return IL_FAILED;
    }
    s->window = s->file->dataWindow();
    const int64_t w = int64_t{s->window.max.x} - s->window.min.x + 1;
    const int64_t hgt = int64_t{s->window.max.y} - s->window.min.y + 1;
    if (w <= 0 || hgt <= 0 || w > UINT32_MAX || hgt > UINT32_MAX) return ILReportInvalidHeader(h);
    s->width = static_cast<uint32_t>(w);
    s->height = static_cast<uint32_t>(hgt);
    return IL_OK;
}

// Reads the file's rows [first, first + *rows) into band, pixel (min.x,
// first) at its start. On damage the rows before the damaged one are kept:
// *rows becomes their count and failure the library's reason. -100 when
// memory ran out.
ILResult ReadBand(ILHandle* h, const ExrSource& s, Imf::Rgba* band, int first, uint32_t* rows,
                  std::optional<std::string>* failure) {
    Imf::RgbaInputFile& file = *s.file;
    try {
        file.setFrameBuffer(ILExrFrameBase(band, s.window.min.x, first, s.width), 1, s.width);
        file.readPixels(first, first + static_cast<int>(*rows) - 1);
        return IL_OK;
    } catch (const std::bad_alloc&) {
        return ILReportOutOfMemory(h, 0);
    } catch (const std::exception&) {
    }
    // Row by row, the rows before the damaged one are kept.
    for (uint32_t i = 0; i < *rows; ++i) {
        try {
            file.readPixels(first + static_cast<int>(i));
        } catch (const std::bad_alloc&) {
            return ILReportOutOfMemory(h, 0);
        } catch (const std::exception& e) {
            *failure = e.what();
            *rows = i;
            break;
        }
    }
    return IL_OK;
}

// The pixels in the layout's type as the handle asks for it.
ILResult ReadImage(ILHandle* h, const ExrSource& s, const Layout& layout, ILImage* image) {
    const uint32_t width = s.width, height = s.height;
    ILClearImage(image);
    if (!ILClaimIsBacked(width, height, s.fileSize))
        return ILReportUnbackedClaim(h, width, height, s.fileSize);
    const bool grey = ILPixelModel(layout.source) == IL_MODEL_GRAY;
    const std::optional<Matrix> matrix = grey ? std::nullopt : PrimariesMatrix(s.file->header());

    const ILPixelType target = ILGetLoadPixelType(h, layout.source, true);
    if (!target) return ILReportUnsupportedDataFormat(h);
    // The image and the band of rows read at once, never more rows than
    // the image has: a wide image of one row needs no band of 32.
    // Rows whose blocks have no data in the file are not read: a 309-byte
    // file claiming 16,777,216 x 1 pixels cost seconds of decoding nothing.
    const int64_t withData = ILExrRowsWithData(s.name.c_str(), s.fileSize, s.scan);
    const uint32_t readable =
        withData < 0 ? height : static_cast<uint32_t>(std::min<int64_t>(withData, height));
    const uint32_t bandRows = std::min<uint32_t>(kExrBandRows, readable);
    const uint64_t bandBytes = uint64_t{width} * bandRows * sizeof(Imf::Rgba);
    const ILImageClaim claim{.width = width,
                             .height = height,
                             .type = target,
                             .alsoHeld = bandBytes + s.libraryBytes};
    if (const ILResult r = ILAdmitImage(h, claim, image); r != IL_OK) return r;
    // A target without alpha drops it here, never composited.
    const bool alpha = s.file->channels() & Imf::WRITE_A;
    ILPixelType source = layout.source;
    uint32_t samples = layout.channels;
    const bool keepAlpha = alpha && ILHasAlpha(target);
    if (alpha && !keepAlpha) {
        source &= ~IL_EXTRA_MASK;
        --samples;
    }
    ILConverterOwner converter;
    ILConverterSetModes(&converter.c, source, target, width);
    if (!ILConverterPrepare(&converter.c)) return ILReportUnsupportedDataFormat(h);
    const bool direct = ILConverterIsPlainCopy(&converter.c);

    // The rows not read are black, not stale memory.
    const auto blackFrom = [&](uint32_t y) {
        for (uint32_t rest = y; rest < height; ++rest)
            std::memset(image->data + int64_t{rest} * image->stride, 0,
                        static_cast<size_t>(image->stride));
    };
    if (readable == 0) {
        blackFrom(0);
        return ILReportUnexpectedEnd(h);
    }
    ILBuffer<Imf::Rgba> band(static_cast<Imf::Rgba*>(ILAlloc(h, bandBytes)));
    if (!band) return IL_OUT_OF_MEMORY;
    ILBuffer<half> row;
    if (!direct) {
        row.reset(static_cast<half*>(ILAlloc(h, uint64_t{width} * samples * sizeof(half))));
        if (!row) return IL_OUT_OF_MEMORY;
    }
    for (uint32_t y = 0; y < readable; y += bandRows) {
        uint32_t rows = std::min<uint32_t>(bandRows, readable - y);
        std::optional<std::string> failure;
        const int first = s.window.min.y + static_cast<int>(y);
        if (const ILResult r = ReadBand(h, s, band.get(), first, &rows, &failure); r != IL_OK)
            return r;
        if (failure && y + rows == 0) {
            ILError(h, failure->c_str());
            return IL_FAILED;
        }
        for (uint32_t i = 0; i < rows; ++i) {
            uint8_t* to = image->data + int64_t{y + i} * image->stride;
            half* packed = direct ? reinterpret_cast<half*>(to) : row.get();
            PackRow(band.get() + uint64_t{i} * width, width, grey, keepAlpha, matrix, packed);
            if (!direct) converter.c.rowKernel(&converter.c, packed, to);
        }
        if (failure) {
            ILError(h, failure->c_str());
            blackFrom(y + rows);
            return IL_PARTIAL;
        }
    }
    if (readable < height) {
        blackFrom(readable);
        return ILReportUnexpectedEnd(h);
    }
    return IL_OK;
}

ILResult Load(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    ExrSource s;
    const ILResult opened = ILOpenRead(h, path, nullptr, info, &s.fileSize);
    if (opened != IL_OK) return opened;
    const std::optional<std::string> name = ILPathToUtf8(path);
    if (!name) return ILReportOpenFailed(h, true);
    s.name = *name;
    if (const ILResult r = OpenSource(h, &s); r != IL_OK) return r;
    const Layout layout = ChooseLayout(s.file->channels(), h->exrKeepPremultiplied != 0);
    if (info) FillInfo(h, info, *s.file, layout, s.width, s.height);
    if (!image) return IL_OK;
    return ReadImage(h, s, layout, image);
}

} // namespace

void ILUseOpenEXR() {
    static std::once_flag once;
    std::call_once(once, Imf::staticInitialize);
}

ILResult ILLoadEXR(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    return ILGuardLoad(h, kExrModule, image, [&]() -> ILResult {
        try {
            ILUseOpenEXR();
            return Load(h, path, image, info);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            ILError(h, "Internal error");
            return IL_FAILED;
        }
    });
}
