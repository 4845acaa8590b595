// Product and inverse of 4x4 float matrices. Each element of a product sums
// its four terms left to right, and the inverse eliminates every row and
// column, zeros included, so results do not depend on the values' pattern.
#include "imglib/ops/matrix44.h"

#include <cmath>
#include <utility>

ILMatrix44 ILMatrix44Multiply(const ILMatrix44& a, const ILMatrix44& b) {
    ILMatrix44 c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return c;
}

ILMatrix44 ILMatrix44Inverse(const ILMatrix44& a) {
    ILMatrix44 t = a, s = ILMatrix44Identity();
    // Forward: below each pivot, the largest magnitude in its column (the
    // first of equals) becomes the pivot row, then the rows under it lose
    // their share of it.
    for (int i = 0; i < 3; ++i) {
        int pivot = i;
        float size = std::fabs(t.m[i][i]);
        for (int j = i + 1; j < 4; ++j)
            if (std::fabs(t.m[j][i]) > size) {
                pivot = j;
                size = std::fabs(t.m[j][i]);
            }
        if (size == 0) return ILMatrix44Identity();
        if (pivot != i) {
            std::swap(t.m[i], t.m[pivot]);
            std::swap(s.m[i], s.m[pivot]);
        }
        for (int j = i + 1; j < 4; ++j) {
            const float f = t.m[j][i] / t.m[i][i];
            for (int k = 0; k < 4; ++k) {
                t.m[j][k] -= f * t.m[i][k];
                s.m[j][k] -= f * s.m[i][k];
            }
        }
    }
    // Backward: scale each row to a unit diagonal, from the last up, and
    // clear its column in the rows above.
    for (int i = 3; i >= 0; --i) {
        const float d = t.m[i][i];
        if (d == 0) return ILMatrix44Identity();
        for (int j = 0; j < 4; ++j) {
            t.m[i][j] /= d;
            s.m[i][j] /= d;
        }
        for (int j = 0; j < i; ++j) {
            const float f = t.m[j][i];
            for (int k = 0; k < 4; ++k) {
                t.m[j][k] -= f * t.m[i][k];
                s.m[j][k] -= f * s.m[i][k];
            }
        }
    }
    return s;
}
