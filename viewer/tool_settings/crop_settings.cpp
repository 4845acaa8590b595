/*
 * Keeps the Crop dialog's margins and result size consistent, so that cropWidth is imageWidth -
 * left - right (and the same for heights) with at least one pixel left. A stored block, an applied
 * block, a typed field or the mouse can change the state. Each path either lowers margins through
 * GiveWay and then recomputes the size with Follow, or fixes margin and size together in
 * MarginTyped and SizeTyped. The selection on the preview is the margins scaled by preview size /
 * image size. A dragged selection goes back through CropApplyMargins, which snaps it to whole
 * image pixels.
 */
#include "viewer/tool_settings/crop_settings.h"

#include <algorithm>
#include <cmath>

#include "viewer/logic/control_values.h"

namespace {

// The two margins across a side lowered until at least one pixel is left
// (a negative one counts as 0). `first` gives way before `second`, or, with
// `alternate`, they give a pixel in turn, `first` first, a margin at 0
// skipping its turn: a margin stored beyond the side thus gives way for the
// other. Worked out at once, as the margins may be as large as a stored
// block holds.
void GiveWay(int32_t side, int32_t& first, int32_t& second, bool alternate) {
    // The arithmetic is done in 64 bits, so two margins near INT32_MAX cannot overflow. For
    // example, side 10, a = 8 and b = 6 give missing = 14 - 9 = 5. With alternate, first gives
    // max(3, -1) = 3, leaving 5 and 4, which is 9 of the 10 pixels. Without alternate, first gives
    // all 5, leaving 3 and 6.
    const int64_t a = std::max(first, 0);
    const int64_t b = std::max(second, 0);
    const int64_t missing = a + b - (int64_t{side} - 1);
    int64_t fromFirst = 0;
    if (missing > 0) {
        fromFirst = std::min(a, missing);
        // In turn, `first` gives the odd pixel; when one runs out the other
        // gives the rest.
        if (alternate) fromFirst = std::min(a, std::max((missing + 1) / 2, missing - b));
    }
    first = static_cast<int32_t>(a - fromFirst);
    // When missing is 0 or less, second keeps its value, apart from a negative being raised to 0.
    second = static_cast<int32_t>(b - std::max<int64_t>(missing - fromFirst, 0));
}

void Follow(CropState* s) {
    // This must run after every change to the margins. It depends on GiveWay having left at least
    // one pixel.
    s->cropWidth = s->imageWidth - s->margins.left - s->margins.right;
    s->cropHeight = s->imageHeight - s->margins.top - s->margins.bottom;
}

// A margin typed beside the `other` one across a side of `side` pixels.
void MarginTyped(int32_t side, int32_t value, int32_t& margin, int32_t& other, int32_t& size) {
    // Because the margin is at most side - 1, the other margin never goes below 0. For example,
    // side 100, other 30 and a typed 80 give a size of -10, so the size becomes 1 and other
    // becomes 19.
    margin = ClampToRange(value, 0, side - 1);
    size = side - margin - other;
    if (size < 1) {
        size = 1;
        other = side - margin - 1;
    }
}

// A size typed: `first` stays, `second` follows, and gives way to `first`
// when it would turn negative.
void SizeTyped(int32_t side, int32_t value, int32_t& first, int32_t& second, int32_t& size) {
    // For example, side 100, first 30 and a typed 90 give second -20. Second then becomes 0 and
    // first becomes 10.
    size = ClampToRange(value, 1, side);
    second = side - first - size;
    if (second < 0) {
        second = 0;
        first = side - size;
    }
}

int32_t Rounded(double v) {
    // Adding 0.5 before floor rounds halves up: 7.5 gives 8 and -2.5 gives -2.
    return SaturatingTruncate(std::floor(v + 0.5));
}

int32_t Side(uint32_t side) {
    // An image side of 0 is raised to 1, so the scale divisions in the selection code never divide
    // by zero.
    return ClampToRange(side, 1, INT32_MAX);
}

} // namespace

CropState CropOpened(const MarginsBlock& stored, uint32_t imageWidth, uint32_t imageHeight) {
    CropState s;
    s.imageWidth = Side(imageWidth);
    s.imageHeight = Side(imageHeight);
    s.margins = stored;
    // Opening alternates, left (top) first, so both margins shrink evenly.
    GiveWay(s.imageWidth, s.margins.left, s.margins.right, true);
    GiveWay(s.imageHeight, s.margins.top, s.margins.bottom, true);
    Follow(&s);
    return s;
}

void CropApplyMargins(CropState* s, const MarginsBlock& margins) {
    s->margins = margins;
    // Right and bottom are passed as `first` without alternation, so they give way completely
    // before left and top.
    GiveWay(s->imageWidth, s->margins.right, s->margins.left, false);
    GiveWay(s->imageHeight, s->margins.bottom, s->margins.top, false);
    Follow(s);
}

void CropLeftTyped(CropState* s, int32_t value) {
    MarginTyped(s->imageWidth, value, s->margins.left, s->margins.right, s->cropWidth);
}

void CropRightTyped(CropState* s, int32_t value) {
    MarginTyped(s->imageWidth, value, s->margins.right, s->margins.left, s->cropWidth);
}

void CropTopTyped(CropState* s, int32_t value) {
    MarginTyped(s->imageHeight, value, s->margins.top, s->margins.bottom, s->cropHeight);
}

void CropBottomTyped(CropState* s, int32_t value) {
    MarginTyped(s->imageHeight, value, s->margins.bottom, s->margins.top, s->cropHeight);
}

void CropWidthTyped(CropState* s, int32_t value) {
    SizeTyped(s->imageWidth, value, s->margins.left, s->margins.right, s->cropWidth);
}

void CropHeightTyped(CropState* s, int32_t value) {
    SizeTyped(s->imageHeight, value, s->margins.top, s->margins.bottom, s->cropHeight);
}

ILRect CropSelectionRect(const CropState& s, const PreviewPlacement& p) {
    // For example, an image 200 wide on a preview 100 wide gives sx = 0.5. A left margin of 15
    // then maps to 7.5, which rounds to 8 pixels from p.x.
    const double sx = static_cast<double>(p.width) / s.imageWidth;
    const double sy = static_cast<double>(p.height) / s.imageHeight;
    const MarginsBlock& m = s.margins;
    return {p.x + Rounded(m.left * sx), p.y + Rounded(m.top * sy),
            p.x + p.width - Rounded(m.right * sx), p.y + p.height - Rounded(m.bottom * sy)};
}

void CropSelectionToMargins(CropState* s, const ILRect& r, const PreviewPlacement& p) {
    const double sx = static_cast<double>(p.width) / s->imageWidth;
    const double sy = static_cast<double>(p.height) / s->imageHeight;
    // A selection edge past the preview gives a negative margin, which becomes 0. CropApplyMargins
    // then makes the margins fit the image.
    const auto margin = [](double v) { return std::max(0, Rounded(v)); };
    CropApplyMargins(s, {margin((r.left - p.x) / sx), margin((p.x + p.width - r.right) / sx),
                         margin((r.top - p.y) / sy), margin((p.y + p.height - r.bottom) / sy)});
}

int32_t CropHitCode(const CropState& s, const ILRect& r, const PreviewPlacement& p, int32_t x,
                    int32_t y) {
    // The preview is widened by one pixel on each side, so a press just outside an edge still
    // grabs it.
    if (x < p.x - 1 || y < p.y - 1 || x >= p.x + p.width + 1 || y >= p.y + p.height + 1) return 0;
    int32_t code = 0;
    // The bits combine for corners: 5 is top-left and 10 is bottom-right. An edge code wins over a
    // move.
    if (x <= r.left)
        code += 1;
    else if (x >= r.right)
        code += 2;
    if (y <= r.top)
        code += 4;
    else if (y >= r.bottom)
        code += 8;
    if (code != 0) return code;
    // A selection covering the whole image has nothing to move, so a press inside it does nothing.
    const bool whole = s.cropWidth >= s.imageWidth && s.cropHeight >= s.imageHeight;
    return whole ? 0 : kCropMove;
}

void CropDragSelection(int32_t mode, int32_t dx, int32_t dy, const PreviewPlacement& p, ILRect* r) {
    const int32_t right = p.x + p.width, bottom = p.y + p.height;
    if (mode == kCropMove) {
        // The offset keeps the selection inside the preview. The max keeps the clamp bounds
        // ordered when the selection is wider than the preview, because std::clamp needs low <=
        // high. For example, p.x = 0, width 100 and a selection from 20 to 60 allow dx from -20 to
        // 40.
        dx = std::clamp(dx, p.x - r->left, std::max(p.x - r->left, right - r->right));
        dy = std::clamp(dy, p.y - r->top, std::max(p.y - r->top, bottom - r->bottom));
        *r = {r->left + dx, r->top + dy, r->right + dx, r->bottom + dy};
        return;
    }
    // Each edge stops one pixel short of the opposite edge and stays on the preview. The max and
    // min keep the bounds ordered when the two limits cross.
    if (mode & 1) r->left = std::clamp(r->left + dx, p.x, std::max(p.x, r->right - 1));
    if (mode & 2) r->right = std::clamp(r->right + dx, std::min(r->left + 1, right), right);
    if (mode & 4) r->top = std::clamp(r->top + dy, p.y, std::max(p.y, r->bottom - 1));
    if (mode & 8) r->bottom = std::clamp(r->bottom + dy, std::min(r->top + 1, bottom), bottom);
}

ILRect CropBandRect(int32_t fromX, int32_t fromY, int32_t x, int32_t y, const PreviewPlacement& p) {
    // Both points are clamped to the last pixel inside the preview, and +1 makes the result
    // exclusive. For example, a press at (5,5) and a pointer at (2,9) give {2,5,6,10}.
    const auto inX = [&](int32_t v) { return std::clamp(v, p.x, p.x + p.width - 1); };
    const auto inY = [&](int32_t v) { return std::clamp(v, p.y, p.y + p.height - 1); };
    fromX = inX(fromX), x = inX(x), fromY = inY(fromY), y = inY(y);
    return {std::min(fromX, x), std::min(fromY, y), std::max(fromX, x) + 1, std::max(fromY, y) + 1};
}

uint8_t CropMaskSample(uint8_t v, int32_t mode) {
    switch (mode) {
        case 2:
            // Lighten halves the distance to white: 0 gives 127 and 255 stays 255. Darken halves
            // the value, so 200 gives 100.
            return static_cast<uint8_t>((v + 255) >> 1);
        case 3:
            return static_cast<uint8_t>(255 - v);
        default:
            return static_cast<uint8_t>(v >> 1);
    }
}
