// What the viewer allocates by a picture's size (a tool dialog's result, the
// display bitmap, the clipboard's copy, the print page) asks the main
// handle's memory budget first, as the library's own allocations do, so that
// a typed size of 99,999 pixels is refused at once instead of taking the
// machine's memory. Refused, the library reports "Out of memory on
// allocating <size>" through the handle and the caller leaves what it had.
#pragma once

#include <cstdint>

#include "imglib/imglib.h"

// Single sizes ask ILCheckImageBudget (imglib/memory_budget.h) themselves.

// Clears the image, then allocates it once the budget admits its size.
ILResult AllocPictureInBudget(ILHandle* h, ILImage* image, uint32_t width, uint32_t height,
                              ILPixelType type);

// The display bitmap of the image can be made: the rows DibBuffer::Render
// would allocate (none when it shares the image's) fit the budget and a
// DIB header can describe them.
ILResult CheckDisplayBudget(ILHandle* h, const ILImage& image, bool useAlpha);
