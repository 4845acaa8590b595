// Rotate and affine transform. Quarter turns without scaling move pixels
// exactly; every other case maps each target pixel back into the source
// through the affine transformer.
#include <cmath>
#include <numbers>

#include "imglib/ops/affine_transformer.h"
#include "imglib/ops/destination.h"
#include "imglib/ops/geometry.h"
#include "imglib/ops/rotate_exact.h"

namespace {

// Into [0, 360). fmod, not a loop: a stored angle of 1e300 must not hang.
double NormaliseAngle(double degrees) {
    // fmod keeps the sign of its argument, so -90 gives -90 and needs the correction below to
    // become 270, while 450 gives 90 directly.
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360.0, which this
    // maps back to 0.
    return a >= 360.0 ? 0.0 : a;
}

} // namespace

void ILAffineTransformer::Map(double x, double y, double* sx, double* sy) const {
    map.Map(x, y, sx, sy);
}

// Target centre to the origin, turn by -angle, scale by the inverse scales,
// origin to the source centre: the source centre lands at (cx, cy).
ILResult ILAffineTransformerInit(ILAffineTransformer* t, ILHandle* h, const ILImage* source,
                                 ILImage* target, const ILAffineParams& p) {
    const double angle = NormaliseAngle(p.angle);
    double cx = target->width / 2.0, cy = target->height / 2.0;
    // With fitCanvas the canvas is sized to hold the whole result, so the shifts are ignored.
    // Otherwise they move the centre by a fraction of the source size: shiftX 0.1 on a
    // 500-pixel-wide source places the source centre 50 pixels left of the target centre.
    if (!p.fitCanvas) {
        cx -= source->width * p.shiftX;
        cy -= source->height * p.shiftY;
    }
    // The angle is negated because the map runs from target pixels back to source positions, which
    // is the inverse of the rotation being shown.
    const double r = -angle * std::numbers::pi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    ILAffineMap& m = t->map;
    m.m00 = c / p.scaleX;
    m.m10 = -s / p.scaleX;
    m.m20 = (-cx * c + cy * s) / p.scaleX + source->width / 2.0;
    m.m01 = s / p.scaleY;
    m.m11 = c / p.scaleY;
    m.m21 = (-cx * s - cy * c) / p.scaleY + source->height / 2.0;
    // The pointer refers to the map stored inside t itself, so a copy of t made after this call
    // would still point at the original's map.
    t->affine = &m;
    return ILTransformerInit(t, h, source, target, false, p.oversampling, &p.background);
}

namespace {

struct Size {
    uint32_t width, height;
};

// Finite numbers and scales that do not collapse the image.
bool ParamsAreUsable(const ILAffineParams* p) {
    // A null pointer fails here. The shifts are checked even when fitCanvas would ignore them.
    return p && std::isfinite(p->angle) && std::isfinite(p->scaleX) && std::isfinite(p->scaleY) &&
           p->scaleX != 0 && p->scaleY != 0 && std::isfinite(p->shiftX) && std::isfinite(p->shiftY);
}

// The target size, or false when it is beyond what an image can hold.
bool TargetSize(const ILImage* source, const ILAffineParams& p, double angle, Size* size) {
    if (!p.fitCanvas) {
        *size = {source->width, source->height};
        return true;
    }
    const double w = source->width * std::fabs(p.scaleX), h = source->height * std::fabs(p.scaleY);
    double tw, th;
    // Exact quarter and half turns swap or keep the sizes without trigonometry, because the double
    // value of cos at 90 degrees is not exactly 0 and would add a stray fraction. For a 100 by 50
    // image at 30 degrees the general branch gives 86.6 + 25 = 111.6 and 43.3 + 50 = 93.3.
    if (angle == 180.0 || angle == 0.0) {
        tw = w;
        th = h;
    } else if (angle == 90.0 || angle == 270.0) {
        tw = h;
        th = w;
    } else {
        const double t = -angle * std::numbers::pi / 180.0;
        tw = std::fabs(std::cos(t) * w) + std::fabs(std::sin(t) * h);
        th = std::fabs(std::cos(t) * h) + std::fabs(std::sin(t) * w);
    }
    // Adding 0.5 and flooring rounds halves up, so 111.6 by 93.3 becomes 112 by 93. A scale that
    // shrinks a side below half a pixel, such as 0.001 on 100 pixels, gives 0, and that size is
    // refused.
    const int32_t iw = ILFloorD(tw + 0.5), ih = ILFloorD(th + 0.5);
    if (iw <= 0 || ih <= 0) return false;
    *size = {static_cast<uint32_t>(iw), static_cast<uint32_t>(ih)};
    return true;
}

} // namespace

// Rotation in place onto a canvas that fits the whole turned image, with transparent black for the
// uncovered corners and no palette index.
ILResult ILRotateImage(ILHandle* h, ILImage* image, double degrees) {
    ILAffineParams p{};
    p.angle = degrees;
    p.scaleX = p.scaleY = 1;
    p.background = ILColor{.r = 0, .g = 0, .b = 0, .a = 0, .index = -1};
    p.fitCanvas = 1;
    return ILAffineTransform(h, image, nullptr, &p);
}

ILResult ILAffineOutputSize(const ILImage* source, const ILAffineParams* params, int32_t* width,
                            int32_t* height) {
    *width = *height = 0;
    if (!source || !ParamsAreUsable(params)) return IL_BAD_ARGUMENT;
    Size size;
    if (!TargetSize(source, *params, NormaliseAngle(params->angle), &size)) return IL_BAD_ARGUMENT;
    *width = static_cast<int32_t>(size.width);
    *height = static_cast<int32_t>(size.height);
    return IL_OK;
}

ILResult ILAffineTransform(ILHandle* h, ILImage* source, ILImage* target,
                           const ILAffineParams* params) {
    if (!ParamsAreUsable(params) || !ILIsValidImage(source)) return IL_BAD_ARGUMENT;
    const ILAffineParams& p = *params;
    const double angle = NormaliseAngle(p.angle);
    const bool unitScale = p.scaleX == 1 && p.scaleY == 1;

    // No rotation and unit scale, with either fitCanvas (which ignores the shifts) or zero shifts,
    // leaves the pixels unchanged. In that case the image is only copied when a separate target is
    // given.
    if (angle == 0 && unitScale && (p.fitCanvas || (p.shiftX == 0 && p.shiftY == 0))) {
        if (!target || target == source) return IL_OK;
        return ILAssignImage(target, source);
    }

    Size size;
    if (!TargetSize(source, p, angle, &size)) return IL_BAD_ARGUMENT;
    const bool quarter = angle == 90.0 || angle == 180.0 || angle == 270.0;
    // Exact quarter turns onto a fitted canvas need the source's pixel accessors, and a source
    // without them is refused before any destination is allocated.
    if (quarter && p.fitCanvas && !ILGetPixelAccessors(source, nullptr, nullptr))
        return IL_BAD_ARGUMENT;

    ILOpDestination destination(source, target);
    if (const ILResult r = destination.Allocate(h, size.width, size.height, source->type);
        r != IL_OK)
        return r;

    if (quarter && unitScale && p.fitCanvas) {
        // After normalisation, angle / 90 here is exactly 1, 2 or 3 quarter turns.
        ILRotateQuarterTurns(h, source, destination.Image(), static_cast<int>(angle / 90.0));
        destination.Commit();
        return IL_OK;
    }
    ILAffineTransformer transformer;
    ILAffineTransformerInit(&transformer, h, source, destination.Image(), p);
    const ILResult r = ILTransformerRun(&transformer);
    // The destination is committed only when the transform succeeds; on failure nothing is
    // committed.
    if (r == IL_OK) destination.Commit();
    return r;
}
