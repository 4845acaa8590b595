/*
 * All placement here is integer rectangle arithmetic inside a work area, built on Inside, which
 * slides a span into a range and favours the low edge when the span is longer than the range.
 * PlaceBeside, CentreOn and PlaceAtRightEdge compute a first position from an owner window.
 * KeepClearOfOpenWindows searches candidate spots for the nearest one that is clear of other
 * windows' bands. FitToWorkArea shrinks and moves a window, and the last two functions derive
 * sizes.
 */
#include "viewer/logic/window_placement.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Start of a span of the given length moved inside [low, high).
int32_t Inside(int32_t start, int32_t length, int32_t low, int32_t high) {
    // min is applied before max, so a span longer than the range starts at low; start 900, length
    // 300 in [0, 1000) gives 700, and length 1200 gives 0.
    return std::max(low, std::min(start, high - length));
}

} // namespace

ScreenRect PlaceBeside(const ScreenRect& owner, int32_t width, int32_t height,
                       const ScreenRect& workArea, int32_t captionHeight) {
    int32_t x;
    int32_t y = owner.top;
    if (owner.right + width <= workArea.right) {
        x = owner.right;
    } else if (owner.left - width >= workArea.left) {
        x = owner.left - width;
    } else {
        // Over the owner: below its caption, or where its caption buttons
        // (at its right end) are not.
        x = workArea.right - width;
        y = owner.top + captionHeight;
        // If the spot below the caption would pass the work area's bottom, the window goes to the
        // work area's left at the owner's top instead.
        if (y + height > workArea.bottom) {
            x = workArea.left;
            y = owner.top;
        }
    }
    x = Inside(x, width, workArea.left, workArea.right);
    y = Inside(y, height, workArea.top, workArea.bottom);
    return {x, y, x + width, y + height};
}

ScreenRect KeepClearOfOpenWindows(ScreenRect placed, int32_t bandHeight,
                                  std::span<const OpenWindow> open, const ScreenRect& workArea) {
    const auto meet = [](const ScreenRect& a, const ScreenRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const auto band = [](const OpenWindow& w) {
        return ScreenRect{w.frame.left, w.frame.top, w.frame.right, w.bandBottom};
    };
    // A window is in the way if r overlaps its band, from its frame's top to bandBottom, or,
    // unless it is under, if r's own top strip of bandHeight overlaps its whole frame; meet uses
    // strict comparisons, so touching edges do not count.
    const auto inTheWay = [&](const ScreenRect& r, const OpenWindow& w) {
        const ScreenRect ownBand = {r.left, r.top, r.right, r.top + bandHeight};
        return meet(r, band(w)) || (!w.under && meet(ownBand, w.frame));
    };
    // The first check ignores windows marked under, but the candidate search below counts them
    // too.
    const auto clear = [&](const ScreenRect& r, bool ofMainWindowToo) {
        return std::none_of(open.begin(), open.end(), [&](const OpenWindow& w) {
            return (ofMainWindowToo || !w.under) && inTheWay(r, w);
        });
    };
    if (clear(placed, false)) return placed;

    const int32_t width = placed.Width();
    const int32_t height = placed.Height();
    // The candidates are the current place, both work-area sides, and for each open window the
    // spots beside, aligned with, below, and below the band of its frame; every x is paired with
    // every y.
    std::vector<int32_t> xs = {placed.left, workArea.left, workArea.right - width};
    std::vector<int32_t> ys = {placed.top, workArea.top};
    for (const OpenWindow& w : open) {
        xs.insert(xs.end(), {w.frame.left - width, w.frame.right, w.frame.left,
                             w.frame.right - width});
        ys.insert(ys.end(), {w.frame.bottom, w.bandBottom, w.frame.top});
    }
    std::optional<ScreenRect> nearest;
    int64_t nearestDistance = 0;
    for (const int32_t y : ys) {
        for (const int32_t x : xs) {
            const int32_t left = Inside(x, width, workArea.left, workArea.right);
            const int32_t top = Inside(y, height, workArea.top, workArea.bottom);
            const ScreenRect r = {left, top, left + width, top + height};
            // Distance is the Manhattan distance from the original top-left, computed in 64 bits;
            // only a strictly smaller distance replaces the current best, so ties keep the earlier
            // candidate.
            const int64_t distance = std::abs(int64_t{left} - placed.left) +
                                     std::abs(int64_t{top} - placed.top);
            if ((!nearest || distance < nearestDistance) && clear(r, true)) {
                nearest = r;
                nearestDistance = distance;
            }
        }
    }
    if (nearest) return *nearest;

    // With no clear candidate, the rectangle is pushed below the band of each window that is not
    // under and whose band it overlaps, in list order.
    for (const OpenWindow& w : open) {
        if (w.under || !meet(placed, band(w))) continue;
        const int32_t top = Inside(w.bandBottom, height, workArea.top, workArea.bottom);
        placed = {placed.left, top, placed.right, top + height};
    }
    return placed;
}

ScreenRect CentreOn(const ScreenRect& owner, int32_t width, int32_t height,
                    const ScreenRect& workArea) {
    // Integer division rounds toward zero: an owner 101 wide and a window 50 wide gives an offset
    // of 25.
    const int32_t x =
        Inside(owner.left + (owner.Width() - width) / 2, width, workArea.left, workArea.right);
    const int32_t y =
        Inside(owner.top + (owner.Height() - height) / 2, height, workArea.top, workArea.bottom);
    return {x, y, x + width, y + height};
}

ScreenRect PlaceAtRightEdge(int32_t width, int32_t height, const ScreenRect& workArea,
                            const ScreenRect& owner, int32_t captionHeight) {
    int32_t x = Inside(workArea.right - width, width, workArea.left, workArea.right);
    int32_t y = workArea.top;
    const bool overCaption = x < owner.right && x + width > owner.left &&
                             y < owner.top + captionHeight && y + height > owner.top;
    if (overCaption) {
        y = owner.top + captionHeight;
        if (y + height > workArea.bottom) {
            x = workArea.left;
            y = workArea.top;
        }
    }
    y = Inside(y, height, workArea.top, workArea.bottom);
    return {x, y, x + width, y + height};
}

ScreenRect FitToWorkArea(const ScreenRect& window, const ScreenRect& workArea) {
    // Shrinking comes first so Inside can always fit the window; width 1500 in a 1280-wide area
    // becomes 1280 at the area's left.
    const int32_t width = std::min(window.Width(), workArea.Width());
    const int32_t height = std::min(window.Height(), workArea.Height());
    const int32_t x = Inside(window.left, width, workArea.left, workArea.right);
    const int32_t y = Inside(window.top, height, workArea.top, workArea.bottom);
    return {x, y, x + width, y + height};
}

int32_t BoxTextWrapWidth(const ScreenRect& workArea) {
    // The box adds 44 pixels of margin and mark to its text, the frame a few
    // more; it is never narrower than 160 (its text at least 116).
    constexpr int32_t kReadableWidth = 480;
    constexpr int32_t kBoxAround = 100;
    // A 1920-wide area gives 480, and a 180-wide area gives 116.
    return std::clamp(workArea.Width() - kBoxAround, int32_t{116}, kReadableWidth);
}

WindowSize ListWindowSize(int32_t thumbnailColumn, int32_t widestText, int32_t rowHeight,
                          int32_t wantedRows, int32_t frameWidth, int32_t frameHeight,
                          const ScreenRect& workArea) {
    // The texts start 8 pixels after the thumbnail column and keep as much
    // room after their end.
    const int32_t width = thumbnailColumn + 8 + widestText + 8 + frameWidth;
    const int32_t height = rowHeight * wantedRows + frameHeight;
    return {std::min(width, workArea.Width()), std::min(height, workArea.Height())};
}
