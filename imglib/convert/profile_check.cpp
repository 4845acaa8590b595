// Embedded profiles are opened here for every format, and one that cannot
// be read, does not fit the samples or cannot describe colours is refused
// before any transform is made from it: applied, such a profile turns the
// picture black, white or into wild colours, while the samples as stored are
// what the file's writer meant to show.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "imglib/convert/cms.h"
#include "imglib/convert/profile_owner.h"
#include "imglib/handle.h"
#include "imglib/load_outcome.h"

namespace {

struct Xyz {
    double x, y, z;
};

Xyz ReadXyz(cmsHPROFILE profile, cmsTagSignature tag, bool* present) {
    const auto* v = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    *present = *present && v;
    return v ? Xyz{v->X, v->Y, v->Z} : Xyz{0, 0, 0};
}

double Length(const Xyz& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The distance of two whites' chromaticities; large when either has none.
double ChromaticityDistance(const Xyz& a, const Xyz& b) {
    const double sa = a.x + a.y + a.z, sb = b.x + b.y + b.z;
    if (!(sa > 0) || !(sb > 0)) return 1e9;
    return std::hypot(a.x / sa - b.x / sb, a.y / sa - b.y / sb);
}

// A matrix-shaper RGB profile's colorants: independent, and adding up to a
// white near the connection space's (or the profile's own media white).
const char* MatrixFault(cmsHPROFILE profile) {
    bool present = true;
    const Xyz r = ReadXyz(profile, cmsSigRedColorantTag, &present);
    const Xyz g = ReadXyz(profile, cmsSigGreenColorantTag, &present);
    const Xyz b = ReadXyz(profile, cmsSigBlueColorantTag, &present);
    if (!present) return nullptr;
    // The determinant against the colorants' lengths: independent of scale.
    const double det = r.x * (g.y * b.z - g.z * b.y) - g.x * (r.y * b.z - r.z * b.y) +
                       b.x * (r.y * g.z - r.z * g.y);
    const double scale = Length(r) * Length(g) * Length(b);
    if (!std::isfinite(det) || !(scale > 0) || std::fabs(det) < 1e-4 * scale)
        return "its colorant matrix is singular";
    const Xyz white = {r.x + g.x + b.x, r.y + g.y + b.y, r.z + g.z + b.z};
    const Xyz d50 = {0.9642, 1.0, 0.8249};
    bool media = true;
    const Xyz own = ReadXyz(profile, cmsSigMediaWhitePointTag, &media);
    const bool nearWhite =
        ChromaticityDistance(white, d50) < 0.1 || (media && ChromaticityDistance(white, own) < 0.1);
    if (!nearWhite || !(white.y > 0.5 && white.y < 2.0))
        return "its white point is far from its colorants";
    return nullptr;
}

// A curve sampled along its whole input: finite and rising from start to
// end (a dip of a measured curve aside), or the picture goes white or dark.
constexpr int kCurveSteps = 256;

const char* SampledCurveFault(const std::array<float, kCurveSteps>& v) {
    for (float f : v)
        if (!std::isfinite(f)) return "its tone curves are not finite";
    // A flat curve gives every colour one: the transform says so.
    const float rise = v[kCurveSteps - 1] - v[0];
    if (rise == 0) return nullptr;
    if (rise < 0) return "its tone curves do not rise";
    for (int i = 1; i < kCurveSteps; ++i)
        if (v[i] < v[i - 1] - rise / 16) return "its tone curves do not rise";
    return nullptr;
}

// The tone curves of a matrix-shaper or grey profile.
const char* CurveFault(cmsHPROFILE profile) {
    for (cmsTagSignature tag :
         {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag, cmsSigGrayTRCTag}) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
        if (!curve) continue;
        std::array<float, kCurveSteps> v;
        for (int i = 0; i < kCurveSteps; ++i)
            v[i] = cmsEvalToneCurveFloat(curve, static_cast<float>(i) / (kCurveSteps - 1));
        if (const char* fault = SampledCurveFault(v)) return fault;
    }
    return nullptr;
}

// The input tables of a LUT profile (the curves its device-to-connection
// table starts with) under the same rule as a matrix profile's curves: a
// table that falls turns the picture over as a falling curve does.
const char* InputTableFault(cmsHPROFILE profile) {
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag}) {
        const auto* lut = static_cast<const cmsPipeline*>(cmsReadTag(profile, tag));
        const cmsStage* first = lut ? cmsPipelineGetPtrToFirstStage(lut) : nullptr;
        if (!first || cmsStageType(first) != cmsSigCurveSetElemType) continue;
        const cmsUInt32Number n = cmsStageInputChannels(first);
        if (n == 0 || n > cmsMAXCHANNELS) continue;
        // The stage alone, evaluated through a pipeline of its own.
        cmsPipeline* curves = cmsPipelineAlloc(nullptr, n, n);
        if (!curves) continue;
        if (!cmsPipelineInsertStage(curves, cmsAT_END, cmsStageDup(const_cast<cmsStage*>(first)))) {
            cmsPipelineFree(curves);
            continue;
        }
        std::vector<std::array<float, kCurveSteps>> v(n);
        float in[cmsMAXCHANNELS] = {}, out[cmsMAXCHANNELS] = {};
        for (int i = 0; i < kCurveSteps; ++i) {
            std::fill_n(in, n, static_cast<float>(i) / (kCurveSteps - 1));
            cmsPipelineEvalFloat(in, out, curves);
            for (cmsUInt32Number c = 0; c < n; ++c)
                v[c][i] = out[c];
        }
        cmsPipelineFree(curves);
        for (const auto& curve : v)
            if (const char* fault = SampledCurveFault(curve)) return fault;
    }
    return nullptr;
}

// Colours of the profile's space put through it into Lab: black, white,
// each channel alone at full and at half, then a ramp from black to white.
// A profile that gives the first all one colour, or the ramp a handful of
// lightnesses, describes none.
const char* TransformFault(cmsHPROFILE profile) {
    const cmsUInt32Number format = cmsFormatterForColorspaceOfProfile(profile, 2, false);
    const uint32_t n = T_CHANNELS(format);
    if (n == 0 || n > 8 || T_EXTRA(format) != 0) return nullptr;
    ILProfilePtr lab(cmsCreateLab4Profile(nullptr));
    if (!lab) return nullptr;
    // Perceptual, as the converter's transforms are made.
    const cmsHTRANSFORM transform = cmsCreateTransform(profile, format, lab.get(), TYPE_Lab_DBL,
                                                       INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    // The tags the transform needs are missing or cannot be read.
    if (!transform) return "it cannot be read";
    constexpr uint32_t kRamp = 33;
    constexpr uint32_t kMaxSamples = 2 + 2 * 8 + kRamp;
    uint16_t in[kMaxSamples][8] = {};
    uint32_t count = 2;
    for (uint32_t c = 0; c < n; ++c)
        in[1][c] = 0xFFFF;
    for (uint32_t c = 0; c < n; ++c) {
        in[count++][c] = 0xFFFF;
        in[count++][c] = 0x8000;
    }
    const uint32_t spread = count;
    for (uint32_t i = 0; i < kRamp; ++i, ++count)
        for (uint32_t c = 0; c < n; ++c)
            in[count][c] = static_cast<uint16_t>(std::min<uint32_t>(i * 2048, 0xFFFF));
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    std::set<long> lightness;
    bool finite = true;
    for (uint32_t i = 0; i < count; ++i) {
        cmsCIELab out = {0, 0, 0};
        cmsDoTransform(transform, in[i], &out, 1);
        const double v[3] = {out.L, out.a, out.b};
        finite = finite && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
        if (i >= spread) {
            lightness.insert(std::lround(std::clamp(out.L, -1.0, 101.0)));
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], v[k]);
            hi[k] = std::fmax(hi[k], v[k]);
        }
    }
    cmsDeleteTransform(transform);
    if (!finite) return "it gives colours that are not finite";
    bool one = true;
    for (int k = 0; k < 3; ++k)
        one = one && hi[k] - lo[k] < 1.0;
    if (one) return "it maps every colour to one";
    // Spaces whose equal channels are no ramp of lightness are not judged.
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    const bool ramp = space == cmsSigRgbData || space == cmsSigGrayData ||
                      space == cmsSigCmykData || space == cmsSigCmyData;
    if (ramp && lightness.size() < 8) return "it maps a ramp of colours to a handful";
    return nullptr;
}

// A name for a colour space in a warning.
std::string SpaceName(uint32_t space) {
    switch (space) {
        case cmsSigGrayData:
            return "grey";
        case cmsSigRgbData:
            return "RGB";
        case cmsSigCmykData:
            return "CMYK";
        case cmsSigYCbCrData:
            return "YCbCr";
        case cmsSigLabData:
            return "Lab";
        default:
            break;
    }
    // 'nCLR' and 'MCHn', n a hexadecimal digit: n channels.
    const char digit = static_cast<char>((space & 0xFFFFFF) == 0x434C52 ? space >> 24 : space);
    const bool counted = (space & 0xFFFFFF) == 0x434C52 || (space >> 8) == 0x4D4348;
    const int n = digit >= '2' && digit <= '9'   ? digit - '0'
                  : digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                 : 0;
    if (counted && n) return std::to_string(n) + "-channel";
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char ch = static_cast<char>(space >> shift);
        if (ch > ' ' && ch < 127) name += ch;
    }
    return name.empty() ? "unknown" : name;
}

uint32_t Be32(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// Fewer bytes than the profile's header or its own size field says.
bool CutShort(const void* bytes, size_t size) {
    return !bytes || size < 128 || Be32(static_cast<const uint8_t*>(bytes)) > size;
}

// A class that describes no image's colours, whatever its colour space.
const char* ClassFault(const uint8_t* b) {
    switch (Be32(b + 12)) {
        case cmsSigInputClass:
        case cmsSigDisplayClass:
        case cmsSigOutputClass:
        case cmsSigColorSpaceClass:
        case cmsSigAbstractClass:
            break;
        case cmsSigLinkClass:
            return "it is a device link";
        case cmsSigNamedColorClass:
            return "it is a named-colour profile";
        default:
            return "its class is unknown";
    }
    return nullptr;
}

// A localised-text tag whose records do not fit the tag: lcms2 sizes its
// tables from the record count before reading them, so a few damaged bytes
// cost hundreds of megabytes and seconds.
bool TextRecordsOverrun(const uint8_t* tag, uint64_t size) {
    constexpr uint32_t kMluc = 0x6D6C7563; // 'mluc'
    if (size < 4 || Be32(tag) != kMluc) return false;
    if (size < 16) return true;
    const uint64_t count = Be32(tag + 8), recordSize = Be32(tag + 12);
    if (recordSize != 12 || 16 + count * 12 > size) return true;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* record = tag + 16 + 12 * i;
        if (uint64_t{Be32(record + 4)} + Be32(record + 8) > size) return true;
    }
    return false;
}

// A tag table that points past the profile (lcms2 leaves such tags out
// without a word), or a text tag whose records run past their tag.
const char* TableFault(const uint8_t* b, size_t size) {
    const uint32_t claimed = Be32(b);
    const uint64_t end = claimed >= 132 ? claimed : size;
    if (end < 132) return "it cannot be read";
    const uint64_t count = Be32(b + 128);
    if (132 + 12 * count > end) return "it cannot be read";
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = b + 132 + 12 * i;
        const uint64_t offset = Be32(entry + 4), length = Be32(entry + 8);
        if (offset + length > end) return "it cannot be read";
        if (TextRecordsOverrun(b + offset, length)) return "its text tags are damaged";
    }
    return nullptr;
}

} // namespace

const char* ILProfileFault(cmsHPROFILE profile) {
    if (!profile || !ILUseColorManagement()) return nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    if (space == cmsSigRgbData && cmsIsMatrixShaper(profile))
        if (const char* fault = MatrixFault(profile)) return fault;
    if (const char* fault = CurveFault(profile)) return fault;
    if (const char* fault = InputTableFault(profile)) return fault;
    return TransformFault(profile);
}

cmsHPROFILE ILOpenEmbeddedProfile(ILHandle* h, const void* bytes, size_t size,
                                  ILSampleSpace samples, bool* refused) {
    if (refused) *refused = false;
    if (!ILUseColorManagement(h, "the embedded colour profile")) {
        if (refused) *refused = true;
        return nullptr;
    }
    // lcms2 short of memory reads a whole profile as one it cannot, or
    // leaves a check undone: that is want of memory, and the load under way
    // answers -100, as its colours would not be the file's.
    const ILLcmsMemoryWatch watch;
    const auto notApplied = [&](const std::string& fault) {
        if (watch.ranShort()) {
            ILReportOutOfMemory(h, 0);
            ILLoadWantsMemory(h);
        } else {
            ILWarningF(h, "The embedded colour profile is not applied: %s", fault.c_str());
        }
        if (refused) *refused = true;
        return nullptr;
    };
    if (CutShort(bytes, size)) return notApplied("it is cut short");
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (const char* fault = ClassFault(b)) return notApplied(fault);
    // As a number: a damaged header's signature need not be one of the enum's.
    const uint32_t space = Be32(b + 16);
    const auto stored = static_cast<uint32_t>(samples.stored);
    const auto also = static_cast<uint32_t>(samples.also);
    if (stored && space != stored && (!also || space != also))
        return notApplied("it describes " + SpaceName(space) + " colours, the samples are " +
                          SpaceName(stored));
    if (const char* fault = TableFault(b, size)) return notApplied(fault);
    ILProfilePtr profile(size <= UINT32_MAX
                             ? cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size))
                             : nullptr);
    if (!profile) return notApplied("it cannot be read");
    const char* fault = ILProfileFault(profile.get());
    if (fault || watch.ranShort()) return notApplied(fault ? fault : "");
    return profile.release();
}
