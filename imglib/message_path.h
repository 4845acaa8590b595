// Messages that name the file the caller asked for, not the one written.
#pragma once

#include <string>

// While one lives, messages raised on its thread name `shown` wherever they
// would name `written`: a save writes through a temporary file beside the
// target, and codec libraries put the path they opened into their texts.
// Both are UTF-8 paths; their last names are replaced too.
class ILMessagePathScope {
public:
    ILMessagePathScope(std::string written, std::string shown);
    ~ILMessagePathScope();
    ILMessagePathScope(const ILMessagePathScope&) = delete;
    ILMessagePathScope& operator=(const ILMessagePathScope&) = delete;

    // The text with every mention of the written file turned into the shown.
    std::string Rewrite(std::string text) const;

private:
    std::string written_, shown_;
    const ILMessagePathScope* outer_;
};
