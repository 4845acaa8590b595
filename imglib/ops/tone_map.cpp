// Tone mapping's model: a power curve with a linear toe, then one 3x3 colour
// matrix folded from exposure, saturation, hue rotation and white point.
// Applying it to images is in tone_map_rows.cpp, the float curve's
// approximation in tone_map_curve.h.
#include <algorithm>
#include <cmath>

#include <lcms2.h>

#include "imglib/ops/color_ops.h"

namespace {

constexpr float kLr = 0.212656f, kLg = 0.715158f, kLb = 0.072186f;

ILMatrix44 RotateX(float sn, float cs) {
    return {{{1, 0, 0, 0}, {0, cs, sn, 0}, {0, -sn, cs, 0}, {0, 0, 0, 1}}};
}
ILMatrix44 RotateY(float sn, float cs) {
    return {{{cs, 0, -sn, 0}, {0, 1, 0, 0}, {sn, 0, cs, 0}, {0, 0, 0, 1}}};
}
ILMatrix44 RotateZ(float sn, float cs) {
    return {{{cs, sn, 0, 0}, {-sn, cs, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}
ILMatrix44 ShearZ(float p, float q) {
    ILMatrix44 m = ILMatrix44Identity();
    m.m[0][2] = p;
    m.m[1][2] = q;
    return m;
}

// RGB-to-XYZ (column vectors) of the sRGB primaries with white w.
void PrimariesToXyz(const cmsCIExyY& w, double m[3][3]) {
    const double xy[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    double p[3][3];
    for (int j = 0; j < 3; ++j) {
        p[0][j] = xy[j][0];
        p[1][j] = xy[j][1];
        p[2][j] = 1 - xy[j][0] - xy[j][1];
    }
    const double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                       p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                       p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cofactor of p[j][i], over the determinant.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv[i][j] = (p[r0][c0] * p[r1][c1] - p[r0][c1] * p[r1][c0]) / det;
        }
    const double white[3] = {w.x / w.y, 1.0, (1 - w.x - w.y) / w.y};
    for (int j = 0; j < 3; ++j) {
        const double s = inv[j][0] * white[0] + inv[j][1] * white[1] + inv[j][2] * white[2];
        for (int i = 0; i < 3; ++i)
            m[i][j] = p[i][j] * s;
    }
}

// The CIE daylight white of a temperature from 4000 to 7000 K, the range
// the white-point matrix uses, as lcms2's cmsWhitePointFromTemp gives it:
// computed here so that the tone map needs no library loaded on first use.
cmsCIExyY DaylightWhite(double kelvin) {
    const double t = kelvin, t2 = t * t, t3 = t2 * t;
    const double x = -4.6070 * (1E9 / t3) + 2.9678 * (1E6 / t2) + 0.09911 * (1E3 / t) + 0.244063;
    return {x, -3.000 * (x * x) + 2.870 * x - 0.275, 1.0};
}

ILMatrix44 TransposedXyz(int32_t kelvin) {
    const cmsCIExyY w = DaylightWhite(kelvin);
    double m[3][3];
    PrimariesToXyz(w, m);
    ILMatrix44 out = ILMatrix44Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = static_cast<float>(m[j][i]);
    return out;
}

} // namespace

ILToneMap* ILToneMapInit(ILToneMap* t) {
    t->toeOffset = t->toeSlope = t->toeThreshold = 0;
    ILToneMapReset(t);
    const float r2 = 1 / std::sqrt(2.0f), r3 = 1 / std::sqrt(3.0f),
                r23 = std::sqrt(2.0f) / std::sqrt(3.0f);
    // The grey axis onto z, then the luminance plane horizontal.
    const ILMatrix44 f = ILMatrix44Multiply(RotateX(r2, r2), RotateY(-r3, r23));
    const float lx = kLr * f.m[0][0] + kLg * f.m[1][0] + kLb * f.m[2][0] + f.m[3][0];
    const float ly = kLr * f.m[0][1] + kLg * f.m[1][1] + kLb * f.m[2][1] + f.m[3][1];
    const float lz = kLr * f.m[0][2] + kLg * f.m[1][2] + kLb * f.m[2][2] + f.m[3][2];
    t->hueFrame = ILMatrix44Multiply(f, ShearZ(lx / lz, ly / lz));
    t->hueFrameInverse = ILMatrix44Multiply(
        ILMatrix44Multiply(ShearZ(-lx / lz, -ly / lz), RotateY(r3, r23)), RotateX(-r2, r2));
    return t;
}

void ILToneMapReset(ILToneMap* t) {
    t->exposure = 1;
    t->exponent = 1;
    t->black = 0;
    t->chroma = 1;
    t->hue = 0;
    t->whitePoint = 6500;
    t->exposureMatrix = t->saturationMatrix = t->hueMatrix = t->whitePointMatrix = t->result =
        ILMatrix44Identity();
    t->changed = false;
}

void ILToneMapSetExposure(ILToneMap* t, float exposure, bool recompose) {
    t->exposure = exposure;
    for (int i = 0; i < 3; ++i)
        t->exposureMatrix.m[i][i] = exposure;
    ILToneMapChanged(t, recompose);
}

bool ILToneMapSetExponent(ILToneMap* t, float e, bool recompose) {
    if (!(e > 0) || !std::isfinite(e)) return false;
    t->exponent = e;
    if (e != 1) {
        // The toe is the line from the origin that touches ((x + a)/(1 + a))^g.
        const float g = e < 1 ? 1 / e : e;
        const float a = (g - 0.8f) / 1.6f * 0.055f;
        const float th = a / (g - 1);
        float k =
            std::pow(a, g - 1) * std::pow(g, g) / (std::pow(a + 1, g) * std::pow(g - 1, g - 1));
        // Steep exponents (past about 37) overflow these powers in single
        // precision: the same slope through logarithms. Slopes that were
        // numbers stay as they were.
        if (!std::isfinite(k)) {
            const double gd = g, ad = a;
            k = static_cast<float>(std::exp((gd - 1) * std::log(ad) + gd * std::log(gd) -
                                            gd * std::log(ad + 1) - (gd - 1) * std::log(gd - 1)));
        }
        t->toeOffset = a;
        t->toeThreshold = e < 1 ? k * th : th;
        t->toeSlope = e < 1 ? 1 / k : k;
    }
    ILToneMapChanged(t, recompose);
    return true;
}

void ILToneMapSetBlack(ILToneMap* t, float black, bool recompose) {
    t->black = black;
    ILToneMapChanged(t, recompose);
}

void ILToneMapSetChroma(ILToneMap* t, float s, bool recompose) {
    t->chroma = s;
    const float w[3] = {kLr, kLg, kLb};
    ILMatrix44& m = t->saturationMatrix;
    m = ILMatrix44Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = w[i] * (1 - s) + (i == j ? s : 0);
    ILToneMapChanged(t, recompose);
}

void ILToneMapSetHue(ILToneMap* t, float degrees, bool recompose) {
    t->hue = degrees;
    const float theta = degrees * 3.1415927f / 180;
    t->hueMatrix = ILMatrix44Multiply(
        ILMatrix44Multiply(t->hueFrame, RotateZ(std::sin(theta), std::cos(theta))),
        t->hueFrameInverse);
    ILToneMapChanged(t, recompose);
}

void ILToneMapSetWhitePoint(ILToneMap* t, int32_t kelvin, bool recompose) {
    // Outside this range one of 5500 -+ d falls beyond the temperatures that
    // have a white point.
    kelvin = std::clamp(kelvin, 3500, 9500);
    t->whitePoint = kelvin;
    const int32_t d = (6500 - kelvin) / 2;
    t->whitePointMatrix =
        ILMatrix44Multiply(TransposedXyz(5500 - d), ILMatrix44Inverse(TransposedXyz(5500 + d)));
    ILToneMapChanged(t, recompose);
}

void ILToneMapChanged(ILToneMap* t, bool recompose) {
    if (recompose)
        ILToneMapCompose(t);
    else
        t->changed = true;
}

void ILToneMapUpdate(ILToneMap* t) {
    if (t->changed) ILToneMapCompose(t);
}

void ILToneMapCompose(ILToneMap* t) {
    t->result = ILMatrix44Multiply(
        ILMatrix44Multiply(ILMatrix44Multiply(t->exposureMatrix, t->saturationMatrix),
                           t->hueMatrix),
        t->whitePointMatrix);
    t->changed = false;
}

float ILToneMapCurve(const ILToneMap* t, float x) {
    const float g = t->exponent, a = t->toeOffset;
    if (g == 1) return x;
    if (x <= t->toeThreshold) return x * t->toeSlope;
    if (g > 1) return std::pow((x + a) / (a + 1), g);
    return std::pow(x, g) * (a + 1) - a;
}
