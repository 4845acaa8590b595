// Linear sRGB <-> CIE Lab with its matrices, over the sRGB transfer.
#pragma once

#include "imglib/srgb_transfer.h"

// Row-vector matrices ([X Y Z] = [r g b] x M), fixed before any handle exists.
extern float ILMatrixRgbToXyz50[3][3];
extern float ILMatrixXyz50ToRgb[3][3];

// result = a x b; result may not alias a or b.
void ILMatrix3Multiply(const float a[3][3], float result[3][3], const float b[3][3]);
// Linear sRGB <-> CIE Lab (D50), unclamped both ways.
void ILRgbToLab(float r, float g, float b, float* L, float* A, float* B);
void ILLabToRgb(float L, float A, float B, float* r, float* g, float* b);
