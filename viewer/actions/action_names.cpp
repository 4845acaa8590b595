/*
 * Turns numbers that may come from a file into display names through fixed tables, and through
 * imglib's own name tables for resample filters and projections. Every lookup first checks the
 * range and answers kUnknownName outside it, so no value can index past a table. The index each
 * lookup uses is not always the raw value: alignment keeps only its low two bits, and Gauss
 * operations start at 1.
 */
#include "viewer/actions/action_names.h"

#include "imglib/ops/projection.h"
#include "imglib/ops/resample.h"

namespace {

// The check `value >= 0` comes before the cast to size_t, so a negative value never wraps into a
// large index; with a three-entry table, 3 gives kUnknownName.
template <size_t N>
const char* Pick(const char* const (&table)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : kUnknownName;
}

} // namespace

const char* AlignmentName(int32_t alignment) {
    static const char* const kNames[] = {"left", "center", "right"};
    // 3 passes the mask but not Pick's range check, so it answers "unknown"; 4 masks to 0, "left".
    return Pick(kNames, alignment & 3);
}

const char* AnchorName(int32_t anchor) {
    static const char* const kNames[] = {"top-left",    "top-center",    "top-right",
                                         "middle-left", "middle-center", "middle-right",
                                         "bottom-left", "bottom-center", "bottom-right"};
    // Row by row, top to bottom: 4 is "middle-center", 9 and above "unknown".
    return Pick(kNames, anchor);
}

const char* OrientationName(int32_t orientation) {
    static const char* const kNames[] = {"normal", "90\u00B0 clockwise", "180\u00B0",
                                         "270\u00B0 clockwise"};
    return Pick(kNames, orientation);
}

const char* ResampleFilterName(int32_t filter) {
    return filter >= 0 && filter < IL_RESAMPLE_FILTER_COUNT ? ILResampleFilterNames[filter]
                                                            : kUnknownName;
}

const char* ProjectionName(int32_t projection) {
    return projection >= 0 && projection < IL_PROJECTION_COUNT ? ILProjectionNames[projection]
                                                               : kUnknownName;
}

const char* MappingName(int32_t mapping) {
    static const char* const kNames[] = {"Selection to image", "Image to selection",
                                         "Image to selection (adaptive)"};
    return Pick(kNames, mapping);
}

// Values run from 1: 1 is "sharpen", 3 is "bloom"; 0 and 4 give "unknown".
const char* GaussOperationName(int32_t operation) {
    static const char* const kNames[] = {"sharpen", "blur", "bloom"};
    // Any 32-bit value may come from a file: the lowest has no predecessor.
    return operation > 0 ? Pick(kNames, operation - 1) : kUnknownName;
}
