// The raw image file: the viewer's undo snapshot of an image as it lies in
// memory (imglib/dispatch/raw_file.cpp gives the layout).
#pragma once

#include "imglib/image.h"

bool ILSaveRawImage(const ILImage* image, const char16_t* path);
bool ILLoadRawImage(ILImage* image, const char16_t* path);
