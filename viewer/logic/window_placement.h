// Where a window opens that has no stored place yet, and how large a window
// is that is sized from its content: rectangles in screen coordinates, the
// work area (the screen less the task bar) as the limit.
#pragma once

#include <cstdint>
#include <span>

struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// A window of the given size beside the owner: right of it where the work
// area has room, else left of it, with its top at the owner's top. Where
// neither side has room it lies at the work area's right edge, over the
// owner, and there its top goes below the owner's caption band (captionHeight
// from the owner's top), whose buttons it would hide; too tall for that, it
// keeps clear of the buttons at the work area's left edge instead. Always
// inside the work area (a window larger than the work area starts at its top
// left).
ScreenRect PlaceBeside(const ScreenRect& owner, int32_t width, int32_t height,
                       const ScreenRect& workArea, int32_t captionHeight);

// A window open already: its frame and the bottom of its top band (caption
// and menu bar: from its top to its client area's). `under` marks the main
// window, which always lies below the tool windows and the List.
struct OpenWindow {
    ScreenRect frame;
    int32_t bandBottom = 0;
    bool under = false;
};

// A window's first place in a run kept clear of the windows open already.
// It is in the way of one when it covers that window's top band, or when
// that window covers its own (bandHeight from its top): at the next start
// the windows come back in a fixed order, so either may lie on top. A place
// in the way of no window but the main window stays (the user may have put
// it there); another moves to the nearest place inside the work area in the
// way of none, the main window's caption included: beside, below or lined
// up with one of them, or at the work area's edges. With no such place, its
// top goes below the bands it covers in turn, as far as the work area lets
// it.
ScreenRect KeepClearOfOpenWindows(ScreenRect placed, int32_t bandHeight,
                                  std::span<const OpenWindow> open, const ScreenRect& workArea);

// A window of the given size centred on the owner (a box on the window that
// asked it), moved inside the work area.
ScreenRect CentreOn(const ScreenRect& owner, int32_t width, int32_t height,
                    const ScreenRect& workArea);

// A window at the work area's right edge and top. Where that would cover the
// caption band of the owner (captionHeight from its top), whose buttons sit
// at its right end, its top goes below that band; too tall for that, it
// stays at the top at the work area's left edge instead, as PlaceBeside does.
ScreenRect PlaceAtRightEdge(int32_t width, int32_t height, const ScreenRect& workArea,
                            const ScreenRect& owner, int32_t captionHeight);

// A window sized to its content (fit window to image): at most the work
// area's size, its top-left corner kept unless that would carry it past the
// work area's right or bottom edge, where it is moved back in.
ScreenRect FitToWorkArea(const ScreenRect& window, const ScreenRect& workArea);

// The width at which the lines of a box's text wrap: about 75 characters of
// the box's text font, a length that reads well, so that a long line (a
// path, a library's advice) makes a box of a few lines, not one as wide as
// the screen; less on a work area too narrow for a box that wide.
int32_t BoxTextWrapWidth(const ScreenRect& workArea);

// The List window's outer size for its content: the widest text line of a
// row after the thumbnail column, and wanted rows of rowHeight, within the
// work area. frameWidth and frameHeight are what the frame, caption, menu
// bar and scroll bar add to the client area.
struct WindowSize {
    int32_t width;
    int32_t height;
};
WindowSize ListWindowSize(int32_t thumbnailColumn, int32_t widestText, int32_t rowHeight,
                          int32_t wantedRows, int32_t frameWidth, int32_t frameHeight,
                          const ScreenRect& workArea);
