// The size of the path buffers the viewer keeps.
#pragma once

#include <cstddef>

// UTF-16 units of every path the viewer keeps (current, last opened, dropped,
// handed over, chosen in a dialog), its terminator included: a longer path
// is refused, never cut into another file's name.
inline constexpr size_t kPathUnits = 480;
