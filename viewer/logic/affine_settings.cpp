/*
 * Converts between the Affine Projection record and its dialog's integer sliders and labels, and
 * sizes the dialog's small preview. Records reach the sliders rounded half up and come back
 * through AffineFromSliders, so a record passed through AffineFromStored lands exactly on slider
 * steps. The preview works on its own copy of the record with lighter settings.
 */
#include "viewer/logic/affine_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "viewer/logic/control_values.h"
#include "viewer/logic/tool_ranges.h"

namespace {

// Formats at most two numbers into a 64-byte buffer; snprintf cuts longer output instead of
// overrunning it.
std::string Printed(const char* format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

ILAffineParams DefaultAffine(const ILColor& background) {
    ILAffineParams p{};
    p.scaleX = p.scaleY = 1;
    p.background = background;
    p.oversampling = 1;
    p.fitCanvas = 1;
    return p;
}

// Each field is scaled to slider units and rounded half up, so an angle of 45.04 gives 450.4, then
// floor(450.9) = 450; only scaleX is read.
AffineSliders AffineSlidersOf(const ILAffineParams& p) {
    return {
        ControlValueRounded(p.angle * 10.0, kAffineAngleRange.minimum, kAffineAngleRange.maximum),
        ControlValueRounded(p.scaleX * 1000.0, kProjectionScaleRange.minimum,
                            kProjectionScaleRange.maximum),
        ControlValueRounded(p.shiftX * 1000.0, kAffineShiftRange.minimum,
                            kAffineShiftRange.maximum),
        ControlValueRounded(p.shiftY * 1000.0, kAffineShiftRange.minimum,
                            kAffineShiftRange.maximum)};
}

void AffineFromSliders(const AffineSliders& s, ILAffineParams* p) {
    p->angle = s.angle * 0.1;
    p->scaleX = p->scaleY = s.scale * 0.001;
    p->shiftX = s.shiftX * 0.001;
    p->shiftY = s.shiftY * 0.001;
}

// Besides the slider fields only oversampling, fitCanvas and alignment are rewritten; scaleY ends
// equal to the quantised scaleX, and alignment is always reset to 0.
ILAffineParams AffineFromStored(const ILAffineParams& stored) {
    ILAffineParams p = stored;
    AffineFromSliders(AffineSlidersOf(stored), &p);
    p.oversampling = static_cast<uint8_t>(
        ClampToRange(stored.oversampling, kOversamplingRange.minimum, kOversamplingRange.maximum));
    p.fitCanvas = stored.fitCanvas ? 1 : 0;
    p.alignment[0] = p.alignment[1] = 0;
    return p;
}

bool AffineApplyEnabled(const ILAffineParams& p) {
    // With no turn, scale 1 and fitCanvas set, a shiftX of 0.2 still leaves Apply disabled; with
    // fitCanvas 0 the same shift enables it.
    const bool still = p.angle == 0 && p.scaleX == 1 && p.scaleY == 1;
    return !(still && (p.fitCanvas || (p.shiftX == 0 && p.shiftY == 0)));
}

std::string AffineAngleText(const ILAffineParams& p) {
    return Printed("%1.1f\u00B0", p.angle);
}

std::string AffineScaleText(const ILAffineParams& p) {
    return Printed("%1.1f%%", p.scaleX * 100.0);
}

std::string AffineShiftText(const ILAffineParams& p) {
    return Printed("%1.3f, %1.3f", p.shiftX, p.shiftY);
}

std::string AffineSizeText(const ILImage& unedited, const ILAffineParams& p) {
    int32_t w, h;
    if (ILAffineOutputSize(&unedited, &p, &w, &h) != IL_OK) return {};
    return std::to_string(w) + " x " + std::to_string(h) + " pixel";
}

PreviewPlacement AffinePreviewFit(uint32_t imageWidth, uint32_t imageHeight) {
    const PreviewPlacement fit = FitPreview(imageWidth, imageHeight);
    // f scales the fitted size so that its diagonal equals kPreviewFitSize; a 400 x 300 fit has
    // diagonal 500, so each side is multiplied by kPreviewFitSize / 500. When f is 1 or more
    // neither side shrinks and fit is returned unchanged.
    const double f = kPreviewFitSize /
                     std::hypot(static_cast<double>(fit.width), static_cast<double>(fit.height));
    const auto shrunk = [&](int32_t side) { return std::max(1, static_cast<int32_t>(side * f)); };
    const int32_t w = shrunk(fit.width), h = shrunk(fit.height);
    if (w < fit.width || h < fit.height) return CentrePreview(w, h);
    return fit;
}

ILAffineParams AffinePreviewParams(const ILAffineParams& p) {
    ILAffineParams preview = p;
    preview.oversampling = 1;
    if (p.fitCanvas) preview.scaleX = preview.scaleY = 1;
    return preview;
}
