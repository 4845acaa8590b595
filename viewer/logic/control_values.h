// The value rules of the spin fields and sliders and the layout arithmetic
// of the custom controls, kept apart from the window procedures.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imglib/color.h"

// Saturating, NaN-safe conversion of a stored or computed value to an
// integer control value: NaN gives 0, values beyond int32 the nearest limit;
// others are rounded to nearest.
int32_t SaturatingToInt(double value);
// The same, truncating towards zero instead of rounding.
int32_t SaturatingTruncate(double value);
// What a control shows of a stored or computed quantity (the tool dialogs'
// "x 100, truncated" and the like): truncated, saturated, NaN as 0, then
// clamped to the control's range. Every value a dialog takes from a stored
// action passes through here (or ControlValueRounded) before a control sees it.
int32_t ControlValueOf(double value, int32_t minimum, int32_t maximum);
// The same for values the dialogs round half up: floor(value + 0.5).
int32_t ControlValueRounded(double value, int32_t minimum, int32_t maximum);
// A stored colour as a colour button and the colour chooser take it: each
// component in 0 ... 1, a colour with a NaN or infinite component opaque
// black; the palette index kept (-1 for none).
ILColor ControlColorOf(const ILColor& stored);
// value clamped to [minimum, maximum]; a range given upside down is taken as
// [maximum, minimum] so that settings from a file can never invert it.
int32_t ClampToRange(int64_t value, int32_t minimum, int32_t maximum);

// Result of storing a clamped spin value: 1 rose, 2 fell, 0 unchanged.
int SpinStepResult(int32_t before, int32_t after);
// The decimal number an edit's text starts with (an optional minus, then
// leading digits); 0 for no digits. Saturates instead of overflowing.
int64_t ParseLeadingNumber(std::string_view text);
// The value a spin field's typed text stands for: its leading number (0 for
// an empty text or a lone minus), clamped to the range. The text stays as
// typed while the field has the focus: rewriting it would move the caret.
int32_t SpinValueOfText(std::string_view text, int32_t minimum, int32_t maximum);
// Whether a field showing `text` is to be rewritten to show `value` when it
// loses the focus: whenever the text is not the value in decimal.
bool SpinTextDiffers(std::string_view text, int32_t value);
// Whether a typed character may enter a spin field's edit holding `text`
// with the selection [start, end) about to be replaced: digits; a minus only
// at the start of a field whose range reaches below zero; nothing in front of
// a minus that stays; control characters (Backspace and the Ctrl letters of
// the clipboard) pass on to the edit.
bool SpinAcceptsChar(unsigned unit, std::string_view text, size_t start, size_t end,
                     int32_t minimum);
// Digits are centred when both limits have a single digit.
bool SpinDigitsCentred(int32_t minimum, int32_t maximum);
// Auto-repeat interval of a spin arrow while the pointer is y pixels from the
// field's top: 310 ms near row 9, 20 ms less for each further pixel, at
// least 10.
int SpinRepeatInterval(int y);
// The step of one wheel message: +-1 by the delta's sign, times 10 with
// Shift, else times 100 with Ctrl.
int WheelStep(int delta, bool shift, bool control);

// Slider geometry along a length of `length` pixels.
struct SliderGeometry {
    int32_t minimum;
    int32_t maximum;
    int32_t length;
    bool vertical;

    int32_t TrackStart() const { return 5; }
    int32_t TrackEnd() const { return length - 6; }
    int32_t TrackLength() const { return length - 11; }
    // Pixel of the thumb for a value in range (the maximum at the top when
    // vertical).
    int32_t ThumbOf(int32_t value) const;
    // Value under pixel p along the length, clamped to the range.
    int32_t ValueAt(int32_t p) const;
    // Where a press at p holds the thumb standing at pixel thumb: the
    // pointer's offset from the thumb's line when p lies on the thumb (from
    // thumb - 4 to thumb + 4), which a drag keeps, so that pressing the
    // thumb to take the focus moves nothing; 0 elsewhere on the track, where
    // the thumb comes to the pointer.
    static int32_t GrabOffset(int32_t thumb, int32_t p);
    // The value while the pointer, pressed with grabOffset, is at p: value
    // as long as the thumb would stay on its pixel, else the value under
    // the thumb's new pixel.
    int32_t DragValue(int32_t value, int32_t thumb, int32_t grabOffset, int32_t p) const;
};

// New slider value for a key, or false when the key is not a slider key.
// Keys are Windows virtual-key codes.
bool SliderKeyValue(unsigned key, int32_t value, int32_t minimum, int32_t maximum,
                    int32_t defaultValue, int32_t* result);

// Position that keeps a window of `size` on a screen of `screen` pixels:
// 0 for a negative position, screen - size past the far edge.
int FitToScreen(int position, int size, int screen);
// Height of a label of the given style: 16 for the odd styles, else 15.
inline int LabelHeight(int style) {
    return 15 + (style & 1);
}
// A label of one row (a name with its value): where it would like to start
// and how wide it is in the font that draws it.
struct LabelSlot {
    int x;
    int width;
};
// Left edges for labels drawn side by side in one row, in their order:
// each as near its wanted x as it can stay, at least `gap` pixels after the
// one before and not past `right`. When the row cannot hold them so, it
// starts at `left` and the gaps shrink towards `minimumGap`.
std::vector<int> LayoutLabelRow(std::span<const LabelSlot> slots, int left, int right, int gap,
                                int minimumGap);
// MulDiv as Windows rounds it (to nearest, halves away from zero), -1 for a
// zero divisor.
int32_t MulDivRound(int32_t number, int32_t numerator, int32_t denominator);
