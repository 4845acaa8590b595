// The display names of the action types and the vocabulary their
// descriptions use. Every lookup takes a value as it may come from a file:
// out of range it answers "unknown".
#pragma once

#include <cstdint>

inline constexpr const char* kUnknownName = "unknown";

// The name in the table of kinds (action_kinds.cpp).
const char* ActionTypeName(int32_t type);
const char* AlignmentName(int32_t alignment); // the low two bits
const char* AnchorName(int32_t anchor);
// "90° clockwise" and the like, in UTF-8 as every text of the program.
const char* OrientationName(int32_t orientation);
const char* ResampleFilterName(int32_t filter);
const char* ProjectionName(int32_t projection);
const char* MappingName(int32_t mapping);
const char* GaussOperationName(int32_t operation); // "sharpen", "blur", "bloom"
