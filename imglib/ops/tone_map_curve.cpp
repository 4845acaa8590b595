// The float tone curve's set-up: the quartics fitted to m^g on each eighth
// of [1, 2) and the factors of the exponents above the toe.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "imglib/ops/tone_map_curve.h"

void ILFloatToneCurve::Build(const ILToneMap* t) {
    t_ = t;
    if (t->exponent == 1) return;
    const double g = t->exponent, a = t->toeOffset;
    const bool rising = g > 1;
    before_ = rising ? t->toeOffset : 0.0f;
    after_ = rising ? 0.0f : t->toeOffset;
    // The smallest base above the toe fixes the first exponent; it
    // must be a positive normal float for every base above the toe to
    // fall at or above it.
    const float th = t->toeThreshold;
    if (!std::isfinite(th) || !std::isfinite(t->toeOffset)) return;
    const float lowest = std::nextafter(th, INFINITY) + before_;
    if (!(lowest >= FLT_MIN) || !std::isfinite(lowest)) return;
    double worst = 0;
    for (uint32_t s = 0; s < 8; ++s)
        worst = std::max(worst, Fit(g, s));
    if (worst > 1e-7) return;
    uint32_t bits;
    std::memcpy(&bits, &lowest, sizeof bits);
    first_ = static_cast<int32_t>(bits >> 23);
    const double scale = rising ? std::pow(1 + a, -g) : 1 + a;
    for (int32_t i = 0; i < 16 && first_ + i < 255; ++i) {
        const double f = std::exp2(g * (first_ + i - 127)) * scale;
        // Room for m^g and a normal result.
        if (!(f >= 0x1p-100 && f <= 0x1p100)) break;
        factors_[i] = static_cast<float>(f);
        exponents_ = i + 1;
    }
}

// The quartic in u = m - (1 + (s + 0.5) / 8) through m^g at the
// Chebyshev points of eighth s of [1, 2), into c_[.][s]; its largest
// relative error with the coefficients as floats.
double ILFloatToneCurve::Fit(double g, uint32_t s) {
    constexpr int n = 5;
    double a[n][n + 1];
    for (int k = 0; k < n; ++k) {
        // w in [-1/2, 1/2] is 8 u, so coefficient j is 8^j times w's.
        const double w = 0.5 * std::cos((2 * k + 1) * M_PI / (2 * n));
        double power = 1;
        for (int j = 0; j < n; ++j, power *= w)
            a[k][j] = power;
        a[k][n] = std::pow(1 + (s + 0.5 + w) / 8, g);
    }
    for (int i = 0; i < n; ++i) {
        int pivot = i;
        for (int r = i + 1; r < n; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
        std::swap(a[i], a[pivot]);
        for (int r = 0; r < n; ++r)
            if (r != i) {
                const double q = a[r][i] / a[i][i];
                for (int j = i; j <= n; ++j)
                    a[r][j] -= q * a[i][j];
            }
    }
    for (int j = 0; j < n; ++j)
        c_[j][s] = static_cast<float>(a[j][n] / a[j][j] * std::exp2(3 * j));
    double worst = 0;
    for (int i = 0; i <= 256; ++i) {
        const double u = (i / 256.0 - 0.5) / 8;
        double p = 0;
        for (int j = n - 1; j >= 0; --j)
            p = p * u + c_[j][s];
        worst = std::max(worst, std::fabs(p / std::pow(1 + (s + 0.5) / 8 + u, g) - 1));
    }
    return worst;
}
