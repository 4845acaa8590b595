// Four floats at once through the compiler's vector extension (SSE on
// x86-64, NEON on ARM, plain code elsewhere). Each lane does exactly the
// arithmetic the scalar loop would, in the same order, so results do not
// change.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

typedef float ILFloat4 __attribute__((vector_size(16)));
// Lane masks of comparisons, and bit patterns of floats.
typedef int32_t ILInt4 __attribute__((vector_size(16)));
typedef uint32_t ILUint4 __attribute__((vector_size(16)));
// Eight floats, for kernels compiled for AVX2 alongside their four-lane form.
typedef float ILFloat8 __attribute__((vector_size(32)));
typedef int32_t ILInt8 __attribute__((vector_size(32)));
// Sixteen, for kernels compiled for AVX-512 beside those.
typedef float ILFloat16 __attribute__((vector_size(64)));

// Two doubles at once (an SSE2 register), and the lane masks of their
// comparisons.
typedef double ILDouble2 __attribute__((vector_size(16)));
typedef int64_t ILLong2 __attribute__((vector_size(16)));

inline ILDouble2 ILSqrt2(ILDouble2 v) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return ILDouble2{__builtin_sqrt(v[0]), __builtin_sqrt(v[1])};
#endif
}

inline ILFloat4 ILLoad4(const float* p) {
    ILFloat4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void ILStore4(float* p, ILFloat4 v) {
    std::memcpy(p, &v, sizeof v);
}

inline ILFloat4 ILSplat4(float v) {
    return ILFloat4{v, v, v, v};
}
