// Embedded profiles are opened here for every format, and one that cannot
// describe colours is refused before any transform is made from it: applied,
// such a profile turns the picture black or into wild colours, while the
// samples as stored are what the file's writer meant to show.
#include <cmath>
#include <cstdint>

#include "imglib/convert/cms.h"
#include "imglib/convert/profile_owner.h"
#include "imglib/handle.h"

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

// Distinct colours of the profile's space, put through it into Lab: a
// profile that gives them all one colour describes none.
const char* TransformFault(cmsHPROFILE profile) {
    const cmsUInt32Number format = cmsFormatterForColorspaceOfProfile(profile, 2, false);
    const uint32_t n = T_CHANNELS(format);
    if (n == 0 || n > 8 || T_EXTRA(format) != 0) return nullptr;
    ILProfilePtr lab(cmsCreateLab4Profile(nullptr));
    if (!lab) return nullptr;
    // Perceptual, as the converter's transforms are made.
    const cmsHTRANSFORM transform = cmsCreateTransform(profile, format, lab.get(), TYPE_Lab_DBL,
                                                       INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (!transform) return nullptr;
    // Black, white, each channel alone at full and at half.
    constexpr uint32_t kMaxSamples = 2 + 2 * 8;
    uint16_t in[kMaxSamples][8] = {};
    uint32_t count = 2;
    for (uint32_t c = 0; c < n; ++c)
        in[1][c] = 0xFFFF;
    for (uint32_t c = 0; c < n; ++c) {
        in[count++][c] = 0xFFFF;
        in[count++][c] = 0x8000;
    }
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (uint32_t i = 0; i < count; ++i) {
        cmsCIELab out = {0, 0, 0};
        cmsDoTransform(transform, in[i], &out, 1);
        const double v[3] = {out.L, out.a, out.b};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], v[k]);
            hi[k] = std::fmax(hi[k], v[k]);
        }
    }
    cmsDeleteTransform(transform);
    for (int k = 0; k < 3; ++k)
        if (hi[k] - lo[k] >= 1.0) return nullptr;
    return "it maps every colour to one";
}

} // namespace

const char* ILProfileFault(cmsHPROFILE profile) {
    if (!profile || !ILUseColorManagement()) return nullptr;
    if (cmsGetColorSpace(profile) == cmsSigRgbData && cmsIsMatrixShaper(profile))
        if (const char* fault = MatrixFault(profile)) return fault;
    return TransformFault(profile);
}

cmsHPROFILE ILOpenEmbeddedProfile(ILHandle* h, const void* bytes, size_t size, bool* refused) {
    if (refused) *refused = false;
    if (!bytes || size == 0 || size > UINT32_MAX) return nullptr;
    if (!ILUseColorManagement(h, "the embedded colour profile")) {
        if (refused) *refused = true;
        return nullptr;
    }
    ILProfilePtr profile(cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size)));
    if (!profile) return nullptr;
    if (const char* fault = ILProfileFault(profile.get())) {
        ILWarningF(h, "The embedded colour profile is not applied: %s", fault);
        if (refused) *refused = true;
        return nullptr;
    }
    return profile.release();
}
