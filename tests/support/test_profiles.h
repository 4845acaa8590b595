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

} // namespace vxtest
