#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

#include <bit>
#include <cstdint>
#include <random>

#include "imglib/ops/matrix44.h"

namespace {

Imath::M44f ToImath(const ILMatrix44& a) {
    Imath::M44f out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = a.m[i][j];
    return out;
}

// Bit for bit, so that signed zeros and the last place count.
void ExpectSameBits(const ILMatrix44& have, const Imath::M44f& want) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(std::bit_cast<uint32_t>(have.m[i][j]), std::bit_cast<uint32_t>(want[i][j]))
                << i << ", " << j << ": have " << have.m[i][j] << ", want " << want[i][j];
}

// Random matrices: full ones, ones shaped like colour steps (a 3x3 block in
// an identity), and ones with zeros, negative zeros and repeated magnitudes
// that make the pivot choice and the order of sums show.
ILMatrix44 RandomMatrix(std::mt19937& random, int shape) {
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    ILMatrix44 a = ILMatrix44Identity();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (shape == 1 && (i == 3 || j == 3)) continue;
            a.m[i][j] = value(random);
            if (shape == 2 && random() % 3 == 0) a.m[i][j] = random() % 2 ? 0.0f : -0.0f;
            if (shape == 2 && random() % 4 == 0) a.m[i][j] = random() % 2 ? 0.5f : -0.5f;
        }
    return a;
}

TEST(Matrix44, ProductAndInverseMatchImath) {
    std::mt19937 random(11);
    for (int n = 0; n < 3000; ++n) {
        SCOPED_TRACE(n);
        const ILMatrix44 a = RandomMatrix(random, n % 3), b = RandomMatrix(random, n % 3);
        ExpectSameBits(ILMatrix44Multiply(a, b), ToImath(a) * ToImath(b));
        ExpectSameBits(ILMatrix44Inverse(a), ToImath(a).gjInverse());
        if (HasFailure()) break;
    }
}

TEST(Matrix44, SingularMatricesInvertToIdentity) {
    ILMatrix44 zero{};
    ILMatrix44 repeated = ILMatrix44Identity(); // two equal rows
    repeated.m[1][0] = 1, repeated.m[1][1] = 0;
    ILMatrix44 lastRow = ILMatrix44Identity(); // singular only at the last pivot
    lastRow.m[3][3] = 0;
    for (const ILMatrix44& a : {zero, repeated, lastRow}) {
        ExpectSameBits(ILMatrix44Inverse(a), Imath::M44f());
        ExpectSameBits(ILMatrix44Inverse(a), ToImath(a).gjInverse());
    }
}

} // namespace
