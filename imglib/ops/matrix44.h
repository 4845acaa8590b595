// A 4x4 float matrix for tone mapping's colour steps, acting on row vectors
// (v x a x b applies a, then b). Only what tone mapping composes with:
// identity, product and inverse, each in a fixed order of float operations,
// so that a map composes to the same bits wherever it is built.
#pragma once

struct ILMatrix44 {
    float m[4][4];
};

constexpr ILMatrix44 ILMatrix44Identity() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

ILMatrix44 ILMatrix44Multiply(const ILMatrix44& a, const ILMatrix44& b);
// Gauss-Jordan elimination with partial pivoting; the identity for a
// singular matrix.
ILMatrix44 ILMatrix44Inverse(const ILMatrix44& a);
