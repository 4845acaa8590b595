// Kernels built twice, for AVX2 and for any x86-64 processor, and chosen on
// their first call. Function multi-versioning would choose at load time
// instead: its resolvers run, with a processor query behind them, at every
// start of every program linking the engine, whether it decodes or not.
#pragma once

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define J2K_AVX2_KERNELS 1
#endif

namespace j2k {

// Asks the C library, which queried the processor (and what the system
// saves of its registers) when it started.
inline bool processor_has_avx2() {
#if defined(J2K_AVX2_KERNELS)
    static const bool avx2 = CPU_FEATURE_ACTIVE(AVX2);
    return avx2;
#else
    return false;
#endif
}

} // namespace j2k
