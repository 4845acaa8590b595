/*
 * Writes the count in decimal with a comma before each group of three digits counted from the
 * right, so 1234567 becomes 1,234,567.
 */
#include "imglib/byte_count.h"

#include <cinttypes>
#include <cstdio>

ILByteCount ILGroupedBytes(uint64_t n) {
    char digits[24];
    const int len = std::snprintf(digits, sizeof digits, "%" PRIu64, n);
    ILByteCount out{};
    int o = 0;
    for (int i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0) out.text[o++] = ',';
        out.text[o++] = digits[i];
    }
    out.text[o] = '\0';
    return out;
}
