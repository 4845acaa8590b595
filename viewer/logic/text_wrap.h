// Breaking a text into lines no wider than a width, for the boxes that
// draw them: between words where a line has several, inside a word (a
// path) that is wider than a line alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The width of a piece of one line, in the caller's units (pixels).
using TextWidth = std::function<int32_t(std::u16string_view)>;

// The text with line breaks ("\n") where its lines must break to stay
// within width (not counting the blank a line breaks at, which stays at its
// end): without the added breaks it is the text again. A single character
// wider than the width still makes a line.
std::u16string WrapToWidth(std::u16string_view text, int32_t width, const TextWidth& widthOf);
