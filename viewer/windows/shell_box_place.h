// The shell's own question before files go to the recycle bin comes up at
// the screen's centre, far from the window the user works in. While a
// guard lives, a dialog box that the user-interface thread activates for
// the first time is centred on that window instead.
#pragma once

#include <windows.h>

class ShellBoxesCentredOn {
public:
    explicit ShellBoxesCentredOn(HWND window);
    ~ShellBoxesCentredOn();
    ShellBoxesCentredOn(const ShellBoxesCentredOn&) = delete;
    ShellBoxesCentredOn& operator=(const ShellBoxesCentredOn&) = delete;

private:
    HHOOK hook_ = nullptr;
    HWND previous_ = nullptr; // a guard that was living already
};
