// The panorama projection: every target pixel becomes a direction through
// the target projection, the direction is turned, and the source projection
// turns it back into a source position, read with wrap-around.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "imglib/byte_order.h"
#include "imglib/caught_exception.h"
#include "imglib/ops/projection.h"
#include "imglib/ops/projection_rows.h"
#include "imglib/ops/transformer.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Direction {
    double x, y, z;
};

// acos of a cosine that rounding may have pushed past +-1.
double SafeAcos(double c) {
    // Clamping keeps acos defined: a rounded cosine of 1.0000000002 gives 0 rather than NaN.
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// ToDirection turns image coordinates into a unit direction, and ToImage turns a direction back
// into image coordinates.
class ILProjection {
public:
    virtual ~ILProjection() = default;
    // u and v run from 0 to 1 across the image, v downwards.
    virtual Direction ToDirection(double u, double v) const = 0;
    virtual void ToImage(const Direction& d, double* u, double* v) const = 0;
};

// The u rule of latitude/longitude and cylindrical images, with the axes
// A = (0, 1, 0), B = (0, 0, -1), C = (1, 0, 0).
void SphereU(const Direction& d, double* u, double* v) {
    // At a pole the sine below would be near zero, so u is fixed at 0 there instead of being
    // divided out.
    if (*v < 1e-7 || std::fabs(1 - *v) < 1e-7) { // a pole
        *u = 0;
        return;
    }
    // sin(theta) of theta = acos(d.y), without the sine.
    const double sine = std::sqrt(std::max(0.0, 1 - d.y * d.y));
    // With FromSphere's axes, -z / sin(theta) equals -sin(phi). For example, at u = 0.25, phi =
    // pi, so f = 0 and g = 0.25; x < 0 gives u = 0.25 back.
    const double f = std::clamp(-d.z / sine, -1.0, 1.0);
    const double g = std::acos(f) / (2 * kPi);
    *u = d.x < 0 ? g : 1 - g;
    // U = 1 is the same meridian as u = 0 (phi = -pi/2), so it folds to 0 and u stays in [0, 1).
    if (*u == 1) *u = 0;
    if (*v == 1) *v = 0;
}

// Phi is the azimuth around the y axis and theta the angle down from +y, so v = 0, the image's
// top, faces +y.
Direction FromSphere(double phi, double theta) {
    return {std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta)};
}

class ILLatLongProjection final : public ILProjection {
public:
    Direction ToDirection(double u, double v) const override {
        // U and v are mapped straight to angles. For example, u = 0.75, v = 0.5 give phi 0 and
        // theta pi/2, which is direction (1, 0, 0).
        return FromSphere(2 * kPi * (0.75 - u), kPi * v);
    }
    void ToImage(const Direction& d, double* u, double* v) const override {
        *v = SafeAcos(d.y) / kPi;
        SphereU(d, u, v);
    }
};

class ILCylindricalProjection final : public ILProjection {
public:
    Direction ToDirection(double u, double v) const override {
        // Theta = acos(1 - 2v) makes y = 1 - 2v linear in v, and ToImage inverts it as (1 - y) /
        // 2. For example, v = 0.25 gives y = 0.5.
        return FromSphere(2 * kPi * (0.75 - u), SafeAcos(1 - 2 * v));
    }
    void ToImage(const Direction& d, double* u, double* v) const override {
        *v = (1 - d.y) / 2;
        SphereU(d, u, v);
    }
};

// The direction at disc point (a, b), rho = |(a, b)| from the centre, r the
// angle from the view axis. The cosine and sine of the point's bearing are
// a / rho and b / rho, without the angle itself (at the centre: bearing 0).
Direction FromDisc(double a, double b, double rho, double r) {
    // The direction's z is the view axis; the image's y runs down, hence -s.
    const double c = rho > 0 ? a / rho : 1, s = rho > 0 ? b / rho : 0;
    const double sr = std::sin(r), cr = std::cos(r);
    return {c * sr, -s * sr, cr};
}

class ILAngularProjection final : public ILProjection {
public:
    double fieldOfView = 360;

    Direction ToDirection(double u, double v) const override {
        // With fieldOfView 360, the disc's edge (rho 1) reaches r = pi, straight behind. With 180,
        // the edge reaches rho 0.5, r = pi / 2.
        const double a = (2 * u - 1) * fieldOfView / 360, b = (2 * v - 1) * fieldOfView / 360;
        const double rho = std::sqrt(a * a + b * b);
        return FromDisc(a, b, rho, kPi * rho);
    }
    void ToImage(const Direction& d, double* u, double* v) const override {
        *u = *v = 0.5;
        // Any direction on the view axis, forward or behind, answers the centre.
        if (d.x == 0 && d.y == 0) return;
        // The distance from the centre in u, v units is the angle from the axis over 2 pi:
        // straight behind (pi) reaches 0.5, the rim.
        const double k = SafeAcos(d.z) / (2 * kPi) / std::sqrt(d.x * d.x + d.y * d.y);
        *u = d.x * k + 0.5;
        *v = -d.y * k + 0.5;
    }
};

class ILMirrorBallProjection final : public ILProjection {
public:
    Direction ToDirection(double u, double v) const override {
        const double a = 2 * u - 1, b = 2 * v - 1;
        const double rho = std::sqrt(a * a + b * b);
        // Past the rim (corners of the square) the ball has no direction:
        // clamped to the rim, straight behind.
        return FromDisc(a, b, rho, 2 * std::asin(std::min(1.0, rho)));
    }
    void ToImage(const Direction& d, double* u, double* v) const override {
        *u = *v = 0.5;
        if (d.x == 0 && d.y == 0) return;
        // This inverts the ball's rule: the radius is 0.5 sin(angle / 2), so an angle of pi lands
        // on the rim at 0.5.
        const double k = 0.5 * std::sin(SafeAcos(d.z) / 2) / std::sqrt(d.x * d.x + d.y * d.y);
        *u = d.x * k + 0.5;
        *v = -d.y * k + 0.5;
    }
};

// Codes follow the order of ILProjectionNames. Any other code gives null, which ILProjectImageBy
// refuses.
std::unique_ptr<ILProjection> MakeProjection(uint8_t code) {
    switch (code) {
        case 0:
            return std::make_unique<ILLatLongProjection>();
        case 1:
            return std::make_unique<ILCylindricalProjection>();
        case 2:
            return std::make_unique<ILAngularProjection>();
        case 3:
            return std::make_unique<ILMirrorBallProjection>();
        default:
            return nullptr;
    }
}

class ILProjectionTransformer final : public ILTransformer {
public:
    std::unique_ptr<ILProjection> from, to;
    ILSphereTurn rotation{};

    // The target position, divided by the target size, goes through `to`; the turned direction
    // goes back through `from` and is scaled by the source size.
    void Map(double x, double y, double* sx, double* sy) const override {
        Direction d = to->ToDirection(x / target->width, y / target->height);
        rotation.Apply(&d.x, &d.y, &d.z);
        double u, v;
        from->ToImage(d, &u, &v);
        *sx = u * source->width;
        *sy = v * source->height;
    }
};

// Little-endian fields at fixed offsets.
void PutDouble(uint8_t* b, size_t at, double v) {
    // The low 32 bits are written first, then the high 32 bits, so the double is stored
    // little-endian whatever the host's byte order.
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    ILPutLe32(b + at, static_cast<uint32_t>(bits));
    ILPutLe32(b + at + 4, static_cast<uint32_t>(bits >> 32));
}
void PutFloat(uint8_t* b, size_t at, float v) {
    ILPutLe32(b + at, std::bit_cast<uint32_t>(v));
}
void PutInt(uint8_t* b, size_t at, int32_t v) {
    ILPutLe32(b + at, static_cast<uint32_t>(v));
}
double GetDouble(const uint8_t* b, size_t at) {
    return std::bit_cast<double>(ILGetLe32(b + at) | uint64_t{ILGetLe32(b + at + 4)} << 32);
}
float GetFloat(const uint8_t* b, size_t at) {
    return std::bit_cast<float>(ILGetLe32(b + at));
}
int32_t GetInt(const uint8_t* b, size_t at) {
    return static_cast<int32_t>(ILGetLe32(b + at));
}

} // namespace

const char* const ILProjectionNames[IL_PROJECTION_COUNT] = {"Latitude/Longitude", "Cylindrical",
                                                            "Angular", "Mirror Ball"};

void ILProjectionParamsToBytes(const ILProjectionParams* p, uint8_t bytes[60]) {
    // The buffer is zeroed first so that byte 47, which no field writes, has a fixed value. The
    // layout is angles at 0 to 23, background at 24 to 43, codes at 44 to 46, and sizes at 48 to
    // 59.
    std::memset(bytes, 0, IL_PROJECTION_PARAMS_BYTES);
    PutDouble(bytes, 0, p->angleX);
    PutDouble(bytes, 8, p->angleY);
    PutDouble(bytes, 16, p->angleZ);
    PutFloat(bytes, 24, p->background.r);
    PutFloat(bytes, 28, p->background.g);
    PutFloat(bytes, 32, p->background.b);
    PutFloat(bytes, 36, p->background.a);
    PutInt(bytes, 40, p->background.index);
    bytes[44] = p->oversampling;
    bytes[45] = p->sourceProjection;
    bytes[46] = p->targetProjection;
    PutInt(bytes, 48, p->width);
    PutInt(bytes, 52, p->height);
    PutInt(bytes, 56, p->sizeMode);
}

// Nothing is checked here: projection codes are refused later by MakeProjection, and the angles by
// the rotation's Init.
void ILProjectionParamsFromBytes(const uint8_t bytes[60], ILProjectionParams* p) {
    p->angleX = GetDouble(bytes, 0);
    p->angleY = GetDouble(bytes, 8);
    p->angleZ = GetDouble(bytes, 16);
    p->background.r = GetFloat(bytes, 24);
    p->background.g = GetFloat(bytes, 28);
    p->background.b = GetFloat(bytes, 32);
    p->background.a = GetFloat(bytes, 36);
    p->background.index = GetInt(bytes, 40);
    p->oversampling = bytes[44];
    p->sourceProjection = bytes[45];
    p->targetProjection = bytes[46];
    p->width = GetInt(bytes, 48);
    p->height = GetInt(bytes, 52);
    p->sizeMode = GetInt(bytes, 56);
}

ILResult ILProjectImage(ILHandle* h, ILImage* source, ILImage* target,
                        const ILProjectionParams* params) {
    return ILProjectImageBy(h, source, target, params, ILProjectionPath::kFastest);
}

ILResult ILProjectImageBy(ILHandle* h, ILImage* source, ILImage* target,
                          const ILProjectionParams* params, ILProjectionPath path) {
    // The target must already exist, be non-empty and have the source's type. Its size is kept as
    // given.
    if (!params || !ILIsValidImage(source) || !target || !target->data || target->width == 0 ||
        target->height == 0 || target->type != source->type)
        return IL_BAD_ARGUMENT;
    // Allocations and the transformer run may throw; any exception is reported through the handle
    // instead of leaving the library.
    try {
        ILProjectionTransformer t;
        t.from = MakeProjection(params->sourceProjection);
        t.to = MakeProjection(params->targetProjection);
        if (!t.from || !t.to || !t.rotation.Init(params->angleX, params->angleY, params->angleZ))
            return IL_BAD_ARGUMENT;
        // A target without a palette takes the source's. A failure there is reported as out of
        // memory.
        if (!target->palette && ILCopyImagePalette(target, source->palette) != IL_OK)
            return ILReportOutOfMemory(h, 0);
        if (ILTransformerInit(&t, h, source, target, true, params->oversampling,
                              &params->background) != IL_OK)
            return IL_BAD_ARGUMENT;
        // Targets of the two disc-shaped projections, codes 2 and 3, set discMask.
        t.discMask = params->targetProjection >= 2;
        // Only the fastest path asks for a row span. When ILSpanAt8For gives none, the general
        // per-pixel run through Map is used.
        const ILSpanAtProc span =
            path == ILProjectionPath::kFastest ? ILSpanAt8For(&t, true) : nullptr;
        if (!span) return ILTransformerRun(&t);
        ILProjectionRows rows;
        // The row path is prepared from the same projection codes, rotation and both sizes that
        // Map would use.
        ILProjectionRowsInit(&rows, params->sourceProjection, params->targetProjection, t.rotation,
                             source->width, source->height, target->width, target->height);
        return ILProjectRows(&t, rows, span);
    } catch (...) {
        return ILReportCaughtException(h);
    }
}
