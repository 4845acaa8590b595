// The memory budget of one image.
//
// A file's header can claim any size, and padding (comments, unknown chunks)
// makes a file as large as its claim needs. Loaders ask through the
// admission step (image_admission.h), which bounds the claim by the bytes
// that can carry pixels and then asks here whether the image and every
// whole-image working buffer held beside it fit the handle's budget; single
// rows need no check. Sizes that overflow are passed as UINT64_MAX, which no
// budget admits.
//
// The budget starts as a share of the physical memory (ILDefaultImageBudget)
// and is changed with ILSetImageMemoryBudget (handle.h); a fuzzer, or a
// caller that only wants thumbnails, sets a small one.
#pragma once

#include <cstdint>

#include "imglib/handle.h"

// IL_OK when `bytes` fit the handle's budget; otherwise reports "Out of memory
// on allocating <size>" through the handle and answers -100 (IL_OUT_OF_MEMORY);
// -2 for a bad handle.
ILResult ILCheckImageBudget(ILHandle* h, uint64_t bytes);

