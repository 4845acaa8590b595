// Sizes of files and their parts in messages: exact counts of bytes, their
// digits grouped by thousands (103,972 bytes), so that two sizes in one
// message compare. An allocation that fails keeps its own rounded form.
#pragma once

#include <cstdint>

struct ILByteCount {
    char text[32];
};

// The count's digits grouped by thousands, without the word "bytes".
ILByteCount ILGroupedBytes(uint64_t n);
