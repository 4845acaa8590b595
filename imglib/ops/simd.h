// Lane choice and row arithmetic of the operations' kernels, over the
// vector types (imglib/vector_types.h).
#pragma once

#include <cstddef>

#include "imglib/vector_types.h"

// The lanes a kernel runs: sixteen where the processor has AVX-512, eight
// where it has AVX2, four (SSE2, which every x86-64 processor has)
// otherwise. A lane does the same arithmetic either way, so the choice never
// changes a result; kernels without a sixteen-lane form run eight.
enum class ILLanes { k4, k8, k16 };
ILLanes ILWidestLanes();
// Caps what ILWidestLanes answers, so that each form a kernel has can be
// run on one machine (for tests and benchmarks).
void ILLimitLanes(ILLanes widest);

// out[n] += w * in[n] for n < count.
inline void ILAddScaled(float* out, const float* in, float w, size_t count) {
    const ILFloat4 w4 = ILSplat4(w);
    size_t n = 0;
    for (; n + 4 <= count; n += 4)
        ILStore4(out + n, ILLoad4(out + n) + w4 * ILLoad4(in + n));
    for (; n < count; ++n)
        out[n] += w * in[n];
}

// out[n] *= w for n < count.
inline void ILScale(float* out, float w, size_t count) {
    const ILFloat4 w4 = ILSplat4(w);
    size_t n = 0;
    for (; n + 4 <= count; n += 4)
        ILStore4(out + n, ILLoad4(out + n) * w4);
    for (; n < count; ++n)
        out[n] *= w;
}

// out[n] += w * (a[n] + b[n]) for n < count: a symmetric kernel's tap.
inline void ILAddScaledPair(float* out, const float* a, const float* b, float w, size_t count) {
    const ILFloat4 w4 = ILSplat4(w);
    size_t n = 0;
    for (; n + 4 <= count; n += 4)
        ILStore4(out + n, ILLoad4(out + n) + w4 * (ILLoad4(a + n) + ILLoad4(b + n)));
    for (; n < count; ++n)
        out[n] += w * (a[n] + b[n]);
}
