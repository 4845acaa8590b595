// The memory budget of the JPEG 2000 tools, taken as iltool takes it: a
// quarter of the physical memory, or "--opt imageBudget=BYTES" before the
// file names. A few header bytes can claim structures of any size; what the
// budget does not hold is refused with its reason.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tools {

inline int64_t default_budget() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return int64_t{1} << 30;
    return static_cast<int64_t>(pages) * page / 4;
}

// Takes the leading "--opt imageBudget=BYTES" pairs off the arguments
// (after argv[0]); false for another option or a value that is no count.
inline bool take_budget(int& argc, char**& argv, int64_t& budget) {
    budget = default_budget();
    constexpr const char* name = "imageBudget=";
    while (argc >= 3 && std::strcmp(argv[1], "--opt") == 0) {
        if (std::strncmp(argv[2], name, std::strlen(name)) != 0) return false;
        char* end = nullptr;
        const long long v = std::strtoll(argv[2] + std::strlen(name), &end, 10);
        if (*end != '\0' || v <= 0) return false;
        budget = v;
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    return true;
}

} // namespace tools
