// Sizes in messages: every one an exact count of bytes, its digits grouped
// by thousands (103,972 bytes), so that two sizes in one message compare
// and no message rounds where another does not.
#pragma once

#include <cstdint>

struct ILByteCount {
    char text[32];
};

// The count's digits grouped by thousands, without the word "bytes".
ILByteCount ILGroupedBytes(uint64_t n);
