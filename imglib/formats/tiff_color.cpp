// The TIFF loader's colour and palette helpers: the colour profile from the
// ICC tag or the chromaticity tags, the grey table of HalftoneHints, the
// colour map, resolution and extra samples.
#include <algorithm>
#include <array>
#include <cmath>

#include "imglib/convert/cms.h"
#include "imglib/formats/tiff.h"

namespace {

constexpr uint32_t kMaxCurveEntries = 4097;

// The transfer curves of the file (or libtiff's default, the 2.2 power) as
// tone curves; for samples deeper than 16 bits, which carry linear light,
// identity curves.
bool BuildCurves(TIFF* tif, cmsToneCurve* curves[3]) {
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint16_t* tables[3] = {};
    if (bits >= 1 && bits <= 16 &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_TRANSFERFUNCTION, &tables[0], &tables[1], &tables[2])) {
        // A 16-bit table has 65536 entries, more than a tabulated curve
        // takes: every 16th entry and the last describe it.
        const uint32_t n = 1u << bits;
        const uint32_t entries = std::min<uint32_t>(n, kMaxCurveEntries);
        std::array<uint16_t, kMaxCurveEntries> sampled;
        for (int i = 0; i < 3; ++i) {
            const uint16_t* t = tables[i] ? tables[i] : tables[0];
            if (!t) {
                curves[i] = nullptr;
                continue;
            }
            for (uint32_t k = 0; k < entries; ++k)
                sampled[k] = t[static_cast<uint64_t>(k) * (n - 1) / (entries - 1)];
            curves[i] = cmsBuildTabulatedToneCurve16(nullptr, entries, sampled.data());
        }
    } else {
        for (int i = 0; i < 3; ++i)
            curves[i] = cmsBuildGamma(nullptr, 1.0);
    }
    return curves[0] && curves[1] && curves[2];
}

cmsHPROFILE FromChromaticities(ILHandle* h, TIFF* tif, uint8_t* gammaKind) {
    const float* primaries = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, &primaries) || !primaries) return nullptr;
    // red x, y, green x, y, blue x, y
    if (!(primaries[2] > 0 && primaries[3] > 0 && primaries[0] > primaries[4])) {
        ILWarning(h, "Invalid color primaries, tag ignored");
        return nullptr;
    }
    const float* white = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) || !white) {
        ILWarning(h, "Missing whitepoint tag, color primaries ignored");
        return nullptr;
    }
    if (!(white[0] > 0.01f && white[1] > 0.01f)) {
        ILWarning(h, "Invalid whitepoint, tag ignored");
        return nullptr;
    }
    if (!ILUseColorManagement(h, "the chromaticities")) return nullptr;
    cmsToneCurve* curves[3] = {};
    cmsHPROFILE profile = nullptr;
    if (BuildCurves(tif, curves)) {
        const cmsCIExyY whitePoint{white[0], white[1], 1.0};
        const cmsCIExyYTRIPLE triple{{primaries[0], primaries[1], 1.0},
                                     {primaries[2], primaries[3], 1.0},
                                     {primaries[4], primaries[5], 1.0}};
        profile = cmsCreateRGBProfile(&whitePoint, &triple, curves);
    }
    for (cmsToneCurve* curve : curves)
        if (curve) cmsFreeToneCurve(curve);
    if (!profile) {
        ILWarning(h, "Invalid chromaticity values, tags ignored");
        return nullptr;
    }
    *gammaKind = ILProfileIsSRGB(profile) ? IL_GAMMA_CHROMATICITIES_SRGB : IL_GAMMA_CHROMATICITIES;
    return profile;
}

} // namespace

bool ILTiffGetArray(TIFF* tif, uint32_t tag, uint32_t* count, const void** data) {
    const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
    if (!field || !TIFFFieldPassCount(field)) return false;
    void* values = nullptr;
    if (TIFFFieldSetGetCountSize(field) == 4) {
        uint32_t n = 0;
        if (!TIFFGetField(tif, tag, &n, &values)) return false;
        *count = n;
    } else {
        uint16_t n = 0;
        if (!TIFFGetField(tif, tag, &n, &values)) return false;
        *count = n;
    }
    *data = values;
    return values && *count > 0;
}

cmsHPROFILE ILTiffReadColorInfo(ILHandle* h, TIFF* tif, ILSampleSpace samples, bool colour,
                                uint8_t* gammaKind) {
    *gammaKind = 0;
    uint32_t size = 0;
    const void* icc = nullptr;
    if (ILTiffGetArray(tif, TIFFTAG_ICCPROFILE, &size, &icc)) {
        bool refused = false;
        if (cmsHPROFILE profile = ILOpenEmbeddedProfile(h, icc, size, samples, &refused)) {
            *gammaKind = ILProfileIsSRGB(profile) ? IL_GAMMA_ICC_SRGB : IL_GAMMA_ICC;
            return profile;
        }
        // The samples as stored: no chromaticities stand in for it.
        if (refused) return nullptr;
    }
    // Chromaticities describe colour channels; a grey file has none.
    return colour ? FromChromaticities(h, tif, gammaKind) : nullptr;
}

int32_t ILTiffResolutionToPpi(uint16_t unit, float resolution) {
    double ppi;
    if (unit == RESUNIT_INCH)
        ppi = resolution + 0.4999;
    else if (unit == RESUNIT_CENTIMETER)
        ppi = resolution * 2.5399999999998375 + 0.4999;
    else
        return 0;
    // Values no int32 holds (and NaN) say nothing usable.
    if (!(ppi >= 0 && ppi < 2147483647.0)) return 0;
    return static_cast<int32_t>(ppi);
}

namespace {

// Channels beside the colour ones that the file does not declare: the
// first is taken for alpha, as writers that leave the declaration out mean.
void WarnUndeclaredExtras(ILHandle* h, int32_t count, const char* colour) {
    if (count == 1)
        ILWarningF(h, "An extra channel without a stated meaning beside the %s is read as alpha",
                   colour);
    else
        ILWarningF(h,
                   "%d extra channels without a stated meaning beside the %s: the first is read "
                   "as alpha",
                   count, colour);
}

} // namespace

void ILTiffCheckExtraSamples(ILHandle* h, uint16_t photometric, uint16_t samplesPerPixel,
                             int32_t* colorChannels, int32_t* extraSamples) {
    const bool grey = photometric == PHOTOMETRIC_MINISWHITE ||
                      photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MASK;
    if (grey && *colorChannels != 1) {
        *extraSamples = samplesPerPixel - 1;
        *colorChannels = 1;
        WarnUndeclaredExtras(h, *extraSamples, "grey channel");
    } else if (photometric == PHOTOMETRIC_RGB && *colorChannels != 3 && samplesPerPixel >= 3) {
        *extraSamples = samplesPerPixel - 3;
        *colorChannels = 3;
        WarnUndeclaredExtras(h, *extraSamples, "RGB channels");
    }
}

uint8_t* ILTiffBuildGreyTable(ILHandle* h, int32_t low, int32_t high, bool invert) {
    auto* table = static_cast<uint8_t*>(ILAlloc(h, 256));
    if (!table) return nullptr;
    if (high < 0 || high > 255) high = 255;
    if (low < 0 || low > 255) low = 0;
    if (low > high) std::swap(low, high);
    if (low == high) {
        low = 0;
        high = 255;
    }
    for (int32_t v = 0; v < 256; ++v) {
        uint8_t value;
        if (v <= low)
            value = 0;
        else if (v >= high)
            value = 255;
        else
            value = static_cast<uint8_t>(
                static_cast<int32_t>(static_cast<float>(v - low) * 255.0f / (high - low) + 0.5f));
        table[invert ? 255 - v : v] = value;
    }
    return table;
}

namespace {

// Some writers store 8-bit values; the file's readers widen them, and so
// does the library rather than show a nearly black picture.
uint16_t ColormapScale(const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                       uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) return 1;
    return 257;
}

} // namespace

bool ILTiffReadColormapRgb8(TIFF* tif, uint32_t n, uint8_t (&rgb)[256 * 3]) {
    const uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return false;
    n = std::min<uint32_t>(n, 256);
    std::fill(std::begin(rgb), std::end(rgb), uint8_t{0});
    const uint32_t scale = ColormapScale(red, green, blue, n);
    auto eight = [&](uint16_t v) {
        return static_cast<uint8_t>((v * scale * 255u + 32767u) / 65535u);
    };
    for (uint32_t i = 0; i < n; ++i) {
        rgb[3 * i] = eight(red[i]);
        rgb[3 * i + 1] = eight(green[i]);
        rgb[3 * i + 2] = eight(blue[i]);
    }
    return true;
}

bool ILTiffReadColormap(TIFF* tif, ILPalette* palette, uint32_t n) {
    const uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return false;
    if (n > 256 || n > palette->count) return true;
    const uint16_t scale = ColormapScale(red, green, blue, n);
    for (uint32_t i = 0; i < n; ++i)
        palette->SetEntry16(i, static_cast<uint16_t>(blue[i] * scale),
                            static_cast<uint16_t>(green[i] * scale),
                            static_cast<uint16_t>(red[i] * scale), 65535);
    return true;
}
