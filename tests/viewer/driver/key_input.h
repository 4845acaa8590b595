// System keyboard input for the driver: keys as a keyboard gives them and
// text as an input method gives it, to whatever window has the focus. No
// window is activated here, so a case sees where the focus goes by itself.
#pragma once

#include <string>
#include <vector>

// input-keys KEY...   each KEY one press: a virtual key (decimal or 0x..),
//                     or keys joined by + held in order and released in
//                     reverse (0x11+0x5A is Ctrl+Z)
// input-text TEXT     every UTF-16 unit of TEXT as a Unicode key packet
//                     (VK_PACKET), as input methods and on-screen keyboards
//                     type characters that no key of the layout gives
// Returns the driver's exit status: 0 done, 1 the input was refused, 2 bad
// usage.
int StepInput(const std::u16string& step, const std::vector<std::u16string>& args);
