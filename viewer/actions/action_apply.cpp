/*
 * Turns each recorded action into an image operation on one picture. Every ApplyXAction function
 * has the same signature: it decodes the action's block, calls into imglib, and returns true only
 * when the library reports success. Mode changes, Write Text and alpha-file paths are handed to
 * the ActionHost, so the caller decides how those reach the image. Crop and expand margins become
 * a CropRect through CropRectOf or ExpandRectOf, which refuse results outside int32. Projection
 * and shift failures are routed to the handle's budget check or out-of-memory report, so the user
 * sees the library's own message.
 */
#include "viewer/actions/action_apply.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imglib/format.h"
#include "imglib/memory_budget.h"
#include "imglib/memory_owner.h"
#include "imglib/ops/alpha.h"
#include "imglib/ops/color_ops.h"
#include "imglib/ops/gauss.h"
#include "imglib/ops/geometry.h"
#include "imglib/ops/projection.h"
#include "imglib/ops/resample.h"
#include "viewer/actions/le_bytes.h"
#include "viewer/logic/picture_budget.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

bool FitsInt32(int64_t v) {
    return v >= kInt32Min && v <= kInt32Max;
}

// Lowers `first` (when above 0), then `second`, until size - first - second
// is 1.
void GiveWay(int64_t size, int64_t& first, int64_t& second) {
    // A shortfall at or below 0 means at least one pixel is already left. For example, size 10,
    // first 6, second 7 gives 10 - 6 - 7 = -3, so missing is 4; first drops to 2 and second stays
    // 7, leaving 1.
    const int64_t missing = 1 - (size - first - second);
    if (missing <= 0) return;
    // A negative `first` gives nothing, so `second` takes the whole shortfall. For example, size
    // 10, first -5, second 20 gives missing 6, and second becomes 14, leaving 10 + 5 - 14 = 1.
    const int64_t fromFirst = std::min(std::max<int64_t>(first, 0), missing);
    first -= fromFirst;
    second -= missing - fromFirst;
}

// The result is asked of the handle's budget before it is taken, so that a
// refusal reaches the user as the library's message.
bool ApplyProjection(const ILProjectionParams& p, ILHandle* h, ILImage* image) {
    int32_t width = 0, height = 0;
    if (!ProjectionOutputSize(p, image->width, image->height, &width, &height)) {
        // A size no image can have is more than any budget holds.
        ILCheckImageBudget(h, UINT64_MAX);
        return false;
    }
    // The result is built in a separate picture. `image` is replaced, keeping its palette, only
    // when both the allocation and the projection succeed.
    ILImageOwner target;
    const bool ok = AllocPictureInBudget(h, &target.image, static_cast<uint32_t>(width),
                                         static_cast<uint32_t>(height), image->type) == IL_OK &&
                    ILProjectImage(h, image, &target.image, &p) == IL_OK;
    if (ok) ILTakeImageKeepingPalette(image, &target.image);
    return ok;
}

bool ApplyAlpha(const AlphaBlock& b, ILHandle* h, ILImage* image, ActionHost& host) {
    switch (b.kind) {
        case ALPHA_ADD_MASK:
            return ILAddAlpha(h, image, b.opacity, b.border, b.shape) == 1;
        case ALPHA_REMOVE: {
            // The block's choice, not the user's current one, for this removal.
            uint8_t kept = 0;
            ILGetAlphaMode(h, &kept);
            ILSetAlphaMode(h, b.removeAlphaMode);
            const bool done = ILRemoveAlpha(h, image) == 1;
            // Restored whether or not the removal succeeded, so the user's mode survives the
            // replay.
            ILSetAlphaMode(h, kept);
            return done;
        }
        case ALPHA_INVERT:
            return ILInvertAlpha(h, image) == 1;
        case ALPHA_LOAD_FILE: {
            const std::u16string path = host.LibraryPath(b.path);
            // An empty path from the host ends the action as failed before anything is loaded.
            if (path.empty()) return false;
            ILImageOwner mask;
            return ILLoadImage(h, path.c_str(), &mask.image, nullptr) >= 1 &&
                   ILLoadAlpha(h, image, &mask.image) == 1;
        }
        // Saving the alpha to a file leaves the picture unchanged, so replay counts it as done.
        case ALPHA_SAVE_FILE:
            return true;
        default:
            return false;
    }
}

bool ApplyToneMap(const ToneMapBlock& b, ILHandle* h, ILImage* image) {
    ILToneMap t;
    ILToneMapInit(&t);
    ILToneMapSetExposure(&t, b.exposure, false);
    ILToneMapSetBlack(&t, b.black, false);
    // The exponent is the only setter whose refusal stops the action.
    if (!ILToneMapSetExponent(&t, b.exponent, false)) return false;
    ILToneMapSetChroma(&t, b.chroma, false);
    ILToneMapSetHue(&t, b.hue, false);
    ILToneMapSetWhitePoint(&t, b.whitePoint, false);
    // Runs once, after every value is set and before the map is applied.
    ILToneMapUpdate(&t);
    return ILToneMapApplyInPlace(&t, h, image) == 1;
}

template <typename Block>
bool Decode(const Action& a, Block* b) {
    return DecodeBlock(a.block, b);
}

} // namespace

// Block fields are renamed for the library: anchorX and anchorY become offsetX and offsetY,
// dialogSetting becomes alphaWrite, and effectBlur becomes blur.
WriteTextParams WriteTextParamsOf(const WriteTextBlock& b) {
    WriteTextParams p = {};
    p.font = LogFontAs<decltype(p.font)>(b.font);
    p.color = b.color;
    p.lineAlign = b.alignment;
    p.offsetX = b.anchorX;
    p.offsetY = b.anchorY;
    p.anchor = b.anchor;
    p.orientation = b.orientation;
    p.alphaWrite = b.dialogSetting;
    p.effect = b.effect;
    p.blur = b.effectBlur;
    p.effectX = b.effectX;
    p.effectY = b.effectY;
    return p;
}

bool ApplyWriteText(const WriteTextBlock& b, const char16_t* text, ILHandle* h, ILImage* image) {
    // Null or empty text fails the action rather than drawing nothing.
    if (!text || !*text) return false;
    const WriteTextParams p = WriteTextParamsOf(b);
    return ILWriteText(h, image, &p, text) == 1;
}

bool CropRectOf(const MarginsBlock& m, uint32_t width, uint32_t height, CropRect* rect) {
    int64_t left = m.left, right = m.right, top = m.top, bottom = m.bottom;
    // Right gives way before left, and bottom before top, so at least one column and one row
    // remain. For example, width 10 with left 4 and right 8 becomes right 5, giving x 4 and width
    // 1.
    GiveWay(width, right, left);
    GiveWay(height, bottom, top);
    const int64_t w = int64_t(width) - left - right;
    const int64_t hgt = int64_t(height) - top - bottom;
    // Negative margins are kept, so the rect may start outside the picture and be wider than it.
    if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(w) || !FitsInt32(hgt)) return false;
    *rect = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(w),
             static_cast<int32_t>(hgt)};
    return true;
}

bool ExpandRectOf(const MarginsBlock& m, uint32_t width, uint32_t height, CropRect* rect) {
    // Expansion only grows the picture, so a negative margin is refused.
    if (m.left < 0 || m.right < 0 || m.top < 0 || m.bottom < 0) return false;
    const int64_t w = int64_t(m.left) + width + m.right;
    const int64_t hgt = int64_t(m.top) + height + m.bottom;
    if (w > kInt32Max || hgt > kInt32Max) return false;
    *rect = {-m.left, -m.top, static_cast<int32_t>(w), static_cast<int32_t>(hgt)};
    return true;
}

// Succeeds without touching the picture.
bool ApplyNothing(const Action&, ILHandle*, ILImage*, ActionHost&) {
    return true;
}

bool ApplyModeAction(const Action& action, ILHandle*, ILImage*, ActionHost& host) {
    ModeBlock b;
    return Decode(action, &b) && host.ChangeMode(b);
}

bool ApplyAlphaAction(const Action& action, ILHandle* h, ILImage* image, ActionHost& host) {
    AlphaBlock b;
    return Decode(action, &b) && ApplyAlpha(b, h, image, host);
}

bool ApplyToneMapAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ToneMapBlock b;
    return Decode(action, &b) && ApplyToneMap(b, h, image);
}

bool ApplyColorFilterAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ColorFilterBlock b;
    if (!Decode(action, &b)) return false;
    ILColorFilterParams p;
    ILColorFilterInit(&p, b.lightHue, b.lightStrength, b.shadowHue, b.shadowStrength);
    return ILColorFilterInPlace(&p, h, image) == 1;
}

bool ApplyGaussAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    GaussBlock b;
    if (!Decode(action, &b)) return false;
    ILGaussParams p;
    ILGaussParamsInit(&p, b.operation, b.amount, b.radius, b.gain);
    ILGaussParamsSetChannels(&p, b.channels[0] != 0, b.channels[1] != 0, b.channels[2] != 0,
                             b.channels[3] != 0);
    return ILGaussFilterInPlace(&p, h, image) == 1;
}

bool ApplyCropAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    MarginsBlock b;
    CropRect r;
    return Decode(action, &b) && CropRectOf(b, image->width, image->height, &r) &&
           ILCropImage(h, image, nullptr, r.x, r.y, r.width, r.height, nullptr) == 1;
}

bool ApplyExpandAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ExpandBlock b;
    CropRect r;
    if (!Decode(action, &b) || !ExpandRectOf(b.margins, image->width, image->height, &r))
        return false;
    // On an indexed picture, the fill colour is passed to the palette's FindNearest before the
    // crop uses it.
    if (ILPixelModel(image->type) == IL_MODEL_INDEXED && image->palette)
        image->palette->FindNearest(&b.color);
    return ILCropImage(h, image, nullptr, r.x, r.y, r.width, r.height, &b.color) == 1;
}

bool ApplyShiftAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ShiftBlock b;
    if (!Decode(action, &b)) return false;
    // The shift takes no handle: the copy it could not allocate is named here.
    const uint64_t bytes = ILImageBufferSize(image->width, image->height, image->type);
    const ILResult r = ILShiftImage(image, nullptr, b.dx, b.dy);
    if (r == IL_OUT_OF_MEMORY) ILReportOutOfMemory(h, bytes);
    return r == IL_OK;
}

bool ApplyRotateAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    // The block is read directly as one 32-bit value, with no Decode step; mirror below does the
    // same.
    return ILRotateImage(h, image, GetI32(action.block)) == 1;
}

bool ApplyMirrorAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    return ILMirrorImage(h, image, GetI32(action.block)) == 1;
}

bool ApplyResampleAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ResampleBlock b;
    return Decode(action, &b) && ILResampleImage(h, image, b.width, b.height, b.filter) == 1;
}

bool ApplyInvertAction(const Action&, ILHandle*, ILImage* image, ActionHost&) {
    return ILInvertImage(image) == 1;
}

bool ApplySwapRedBlueAction(const Action&, ILHandle*, ILImage* image, ActionHost&) {
    return ILSwapRedBlue(image) == 1;
}

bool ApplyWriteTextAction(const Action& action, ILHandle*, ILImage*, ActionHost& host) {
    WriteTextBlock b;
    // The host draws the text. The action's text goes with the block, and the image and handle are
    // left for the host to supply.
    return Decode(action, &b) && host.WriteText(b, ActionText(action));
}

bool ApplyAffineAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ILAffineParams b;
    return Decode(action, &b) && ILAffineTransform(h, image, nullptr, &b) == 1;
}

bool ApplyPerspectiveAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ILPerspectiveParams b;
    return Decode(action, &b) && ILPerspectiveTransform(h, image, nullptr, &b) == 1;
}

// Decode failure and projection failure both return false. ApplyProjection reports memory refusals
// through the handle.
bool ApplyProjectionAction(const Action& action, ILHandle* h, ILImage* image, ActionHost&) {
    ILProjectionParams b;
    return Decode(action, &b) && ApplyProjection(b, h, image);
}
