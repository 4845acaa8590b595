#include "imglib/ops/simd.h"

#include <algorithm>
#include <atomic>
#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define IL_ASK_LIBC_FOR_FEATURES 1
#endif

namespace {

// The C library queried the processor (and what the system saves of its
// registers) when it started; the compiler's own query would run again at
// every start of every program.
ILLanes ProcessorLanes() {
#if defined(IL_ASK_LIBC_FOR_FEATURES)
    if (CPU_FEATURE_ACTIVE(AVX512F)) return ILLanes::k16;
    if (CPU_FEATURE_ACTIVE(AVX2)) return ILLanes::k8;
#endif
    return ILLanes::k4;
}

std::atomic<ILLanes> g_limit{ILLanes::k16};

} // namespace

ILLanes ILWidestLanes() {
    static const ILLanes lanes = ProcessorLanes();
    return std::min(lanes, g_limit.load(std::memory_order_relaxed));
}

void ILLimitLanes(ILLanes widest) {
    g_limit.store(widest, std::memory_order_relaxed);
}
