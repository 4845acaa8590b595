/*
 * Keeps a monitor-sized 24-bit picture of the current image for the full-screen view and paints
 * it. EnterFullScreenFrame sizes the frame image to the monitor and makes the display bitmap share
 * its rows, so FitImageToScreen writes straight into what DrawPicture sends to the window.
 * ShowFullScreenImage fits each new image, optionally running a transition from a copy of the old
 * picture, in the direction MarkBackwardTransition set for that one change. RefitFullScreenFrame
 * rebuilds the frame for a new monitor size, LeaveFullScreenFrame frees it and restores the
 * window's stretch mode, and FrameToImagePoint maps screen points back through the placement of
 * the last fit.
 */
#include "viewer/main_window/full_screen_frame.h"

#include <cmath>
#include <cstring>
#include <random>

#include "imglib/memory_owner.h"
#include "imglib/ops/resample.h"
#include "viewer/logic/screen_transitions.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/option_setters.h"
#include "viewer/settings/preferences_file.h"

namespace {

// Shortest time a transition step stays on screen: without it a fast
// machine shows a blend or a push as a flash.
constexpr DWORD kStepMilliseconds = 10;

// Takes the monitor that holds the window, or the primary one when it touches none; if the monitor
// query fails, the primary screen's metrics are used.
SIZE GetMonitorSize(HWND window) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info))
        return {info.rcMonitor.right - info.rcMonitor.left,
                info.rcMonitor.bottom - info.rcMonitor.top};
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// An 8-bit display bitmap of its own holds grey only when its colour table
// is the grey ramp.
bool IsGreyTable(const DibBuffer& bitmap) {
    // Only a full 256-entry table can be the ramp; each entry's first three bytes must equal its
    // index (entry 7 is 7, 7, 7), and the fourth byte is not checked.
    if (bitmap.ColorCount() != 256) return false;
    const uint8_t* table = bitmap.ColorTable();
    for (int i = 0; i < 256; ++i)
        if (table[4 * i] != i || table[4 * i + 1] != i || table[4 * i + 2] != i) return false;
    return true;
}

// The pixels the frame is scaled from: the display bitmap's own rows where
// it converted the image (alpha blended, modes applied), else the image.
void FrameSource(const MainWindowState& state, ILImage& source) {
    // The display bitmap is used only when it has its own pixels and the image's size; a 24-bit
    // bitmap reads as IL_BGR8, an 8-bit grey ramp as IL_GREY8, and anything else leaves type 0 so
    // the image itself is aliased.
    const DibBuffer& display = state.display;
    ILPixelType type = 0;
    if (!display.IsEmpty() && display.ownsPixels && display.Width() == state.image.width &&
        display.Height() == state.image.height) {
        if (display.Bits() == 24)
            type = IL_BGR8;
        else if (display.Bits() == 8 && IsGreyTable(display))
            type = IL_GREY8;
    }
    if (type &&
        ILCreateImage(&source, display.Width(), display.Height(), type, display.pixels) == IL_OK) {
        // The display rows keep the bitmap's own stride, which replaces whatever ILCreateImage
        // set.
        source.stride = display.stride;
        return;
    }
    ILAliasImage(&source, &state.image);
}

// Fills the whole frame with the background first, so the borders around the placed rectangle, or
// the entire frame when there is no image, show the background; placement is reset so an empty or
// failed fit leaves no old rectangle.
void FitImageToScreen(MainWindowState& state) {
    FullScreenFrame& f = state.fullScreenFrame;
    ILFillImage(&f.image.image, state.background);
    f.placement = {};
    if (!state.image.data) return;
    f.placement = PlaceOnScreen(f.width, f.height, state.image.width, state.image.height,
                                g_preferences.upsampleSmallImages != 0);
    const ScreenPlacement& p = f.placement;
    if (p.width <= 0 || p.height <= 0) return;
    ILImageView source, view;
    FrameSource(state, source.image);
    // The view covers only the placed rectangle of the frame's rows, so the resample writes
    // nowhere else.
    if (view.ViewRect(f.image.image, p.left, p.top, p.width, p.height) == IL_OK)
        ILResampleFast(&source.image, &view.image);
}

FramePicture PictureOf(const DibBuffer& bitmap) {
    return {bitmap.pixels, int32_t(bitmap.Width()), int32_t(bitmap.Height()), bitmap.stride};
}

// Draws one to one at the top-left, described by the frame bitmap's header, so a picture must have
// the frame's size and format; GdiFlush pushes each transition step out before the step's sleep.
void DrawPicture(const FullScreenFrame& f, HDC context, const FramePicture& picture) {
    StretchDIBits(context, 0, 0, picture.width, picture.height, 0, 0, picture.width, picture.height,
                  picture.pixels, reinterpret_cast<const BITMAPINFO*>(f.bitmap.header),
                  DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
}

// The picture on screen now is kept, the frame takes the new image, and the
// transition runs from one to the other, step by step on the screen.
void RunTransition(MainWindowState& state, int effect) {
    FullScreenFrame& f = state.fullScreenFrame;
    // The old picture must be copied before FitImageToScreen, because the bitmap shares the frame
    // image's rows and the fit overwrites them; if the copy cannot be made, the new image is
    // simply shown without a transition.
    DibBuffer old;
    if (!old.Create(uint32_t(f.width), uint32_t(f.height), 24, nullptr)) {
        FitImageToScreen(state);
        return;
    }
    std::memcpy(old.pixels, f.bitmap.pixels, size_t(old.stride) * size_t(f.height));
    FitImageToScreen(state);
    // Seeded from the tick count so random effects differ from run to run; the lambda yields
    // values from 0 to 32767.
    std::minstd_rand generator(static_cast<uint32_t>(GetTickCount()));
    ScreenTransition transition(effect, PictureOf(old), PictureOf(f.bitmap), f.backwards,
                                [&] { return int32_t(generator() % 32768); });
    DWORD last = GetTickCount();
    while (transition.Step()) {
        DrawPicture(f, state.mainDC, transition.Shown());
        // Pads each step to at least kStepMilliseconds: a step that took 3 ms sleeps 7; last is
        // read after the sleep, so drawing time counts toward the next step.
        const DWORD spent = GetTickCount() - last;
        if (spent < kStepMilliseconds) Sleep(kStepMilliseconds - spent);
        last = GetTickCount();
    }
}

} // namespace

// Returns IL_BAD_ARGUMENT for an empty monitor size and passes through an allocation failure of
// the frame image.
ILResult EnterFullScreenFrame(MainWindowState& state) {
    FullScreenFrame& f = state.fullScreenFrame;
    const SIZE size = GetMonitorSize(state.window);
    f.width = size.cx;
    f.height = size.cy;
    if (f.width <= 0 || f.height <= 0) return IL_BAD_ARGUMENT;
    const ILResult result =
        ILReallocImage(&f.image.image, uint32_t(f.width), uint32_t(f.height), IL_BGR8, nullptr);
    if (result != IL_OK) return result;
    // The bitmap shares the image's rows: what the fitting writes is drawn.
    if (!f.bitmap.Render(f.image.image, state.background, false) || f.bitmap.ownsPixels) {
        // A bitmap with pixels of its own would not see what the fitting writes, so that case is
        // refused like a failed render and everything is freed.
        f.bitmap.Free();
        f.image.Reset();
        return IL_OUT_OF_MEMORY;
    }
    FitImageToScreen(state);
    // COLORONCOLOR holds while the frame is shown; LeaveFullScreenFrame sets the window's own mode
    // again through ApplyStretchMode.
    SetStretchBltMode(state.mainDC, COLORONCOLOR);
    f.backwards = false;
    f.shown = true;
    return IL_OK;
}

void LeaveFullScreenFrame(MainWindowState& state) {
    FullScreenFrame& f = state.fullScreenFrame;
    f.shown = false;
    f.bitmap.Free();
    f.image.Reset();
    ApplyStretchMode(state);
}

// Only a shown frame with pixels is rebuilt; leaving and entering again reads the current monitor
// size, and if entering fails the frame stays hidden because shown was cleared by the leave.
void RefitFullScreenFrame(MainWindowState& state) {
    const FullScreenFrame& f = state.fullScreenFrame;
    if (!f.shown || !f.bitmap.pixels) return;
    LeaveFullScreenFrame(state);
    EnterFullScreenFrame(state);
    InvalidateRect(state.window, nullptr, FALSE);
}

bool IsFullScreenFrameShown(const FullScreenFrame& frame) {
    return frame.shown;
}

// Effects from kBlend to kPushUpDown animate when asked; any other value, or animate false, just
// fits the image. backwards is cleared after every show, so a backward mark covers only one
// change.
void ShowFullScreenImage(MainWindowState& state, bool animate) {
    FullScreenFrame& f = state.fullScreenFrame;
    if (!f.shown) return;
    if (f.bitmap.pixels) {
        const int effect = g_preferences.transitionEffect;
        if (animate && effect >= kBlend && effect <= kPushUpDown)
            RunTransition(state, effect);
        else
            FitImageToScreen(state);
    }
    f.backwards = false;
    InvalidateRect(state.window, nullptr, FALSE);
}

void MarkBackwardTransition(FullScreenFrame& frame) {
    if (frame.shown) frame.backwards = true;
}

void PaintFullScreenFrame(const FullScreenFrame& frame, HDC context) {
    if (frame.bitmap.pixels) DrawPicture(frame, context, PictureOf(frame.bitmap));
}

// Subtracts the placement's offset and scales; floor keeps points left of or above the image
// negative: left 100, scaleX 0.5, screenX 99 gives -0.5, floored to -1, where truncation would
// give 0.
void FrameToImagePoint(const FullScreenFrame& frame, int screenX, int screenY, int* x, int* y) {
    const ScreenPlacement& p = frame.placement;
    *x = static_cast<int>(std::floor((screenX - p.left) * p.scaleX));
    *y = static_cast<int>(std::floor((screenY - p.top) * p.scaleY));
}
