// Colour profiles the tests embed in files: made with lcms2, so that what a
// load does with them can be checked against lcms2's own transforms.
#pragma once

#include <lcms2.h>

namespace vxtest {

// An RGB profile that is not sRGB (D65 white, wider primaries, gamma 2.2),
// so that applying it changes the samples. The caller closes it.
inline cmsHPROFILE Gamma22RgbProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

// An RGB profile with the primaries above whose three channels take the
// given curve. The caller closes it.
inline cmsHPROFILE RgbProfileWithCurve(const cmsToneCurve* curve) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                               const_cast<cmsToneCurve*>(curve)};
    return cmsCreateRGBProfile(&white, &primaries, curves);
}

// A version 2 profile of the given class from the given colour space into
// Lab: one table of grid points a channel whose values sampler gives
// (lcms2's CLUT sampler, Lab in version 2 encoding). The caller closes it.
inline cmsHPROFILE SampledLabProfile(cmsProfileClassSignature kind, cmsColorSpaceSignature space,
                                     cmsUInt32Number grid, cmsSAMPLER16 sampler) {
    const cmsUInt32Number n = cmsChannelsOf(space);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, kind);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, n, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, grid, n, 3, nullptr);
    cmsStageSampleCLut16bit(clut, sampler, nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    return profile;
}

// An input profile of the given colour space (CMYK, or one of many
// channels) into Lab: a table of two points a channel, every point black.
// The caller closes it.
inline cmsHPROFILE DeviceSpaceProfile(cmsColorSpaceSignature space) {
    return SampledLabProfile(
        cmsSigInputClass, space, 2,
        [](const cmsUInt16Number[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            out[0] = out[1] = out[2] = 0;
            return 1;
        });
}

} // namespace vxtest
