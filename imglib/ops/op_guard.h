// The frame of an operation's public entry point: parameters it refuses are
// reported once through the handle with the bad-argument code, results and
// working buffers are asked of the handle's memory budget before they are
// taken, and an exception from inside (a container that cannot grow) becomes
// the reported code instead of crossing the library boundary.
#pragma once

#include <cmath>

#include "imglib/caught_exception.h"
#include "imglib/handle.h"
#include "imglib/memory_budget.h"

// Reports text through the handle and answers IL_BAD_ARGUMENT.
inline ILResult ILRefuseOperation(ILHandle* h, const char* text) {
    ILError(h, text);
    return IL_BAD_ARGUMENT;
}

// Whether every value is a number other than an infinity: NaN passes every
// range check by comparing false, and blackens or clears a whole picture.
template <typename... T>
bool ILAllFinite(T... values) {
    return (std::isfinite(values) && ...);
}

// ILCheckImageBudget for operations, which may be called without a handle:
// then the default budget holds and nothing is reported.
inline ILResult ILCheckOperationBudget(ILHandle* h, uint64_t bytes) {
    if (h) return ILCheckImageBudget(h, bytes);
    return bytes <= ILDefaultImageBudget() ? IL_OK : IL_OUT_OF_MEMORY;
}

// Runs an operation's body; an exception from it is reported through the
// handle (ILReportCaughtException: "Out of memory", "Cannot start worker
// threads" or "Internal error").
template <typename Body>
ILResult ILGuardOperation(ILHandle* h, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return ILReportCaughtException(h);
    }
}
