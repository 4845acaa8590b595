// Messages that name the file the caller asked for, not the one written,
// and that keep their reason when the path is long.
#pragma once

#include <cstddef>
#include <string>

// While one lives, messages raised on its thread name `shown` wherever they
// would name `written`: a save writes through a temporary file beside the
// target, and codec libraries put the path they opened into their texts.
// `written` holds the file system's bytes, `shown` the path as messages
// show it (io/path.h); their last names are replaced too. A load names the
// file it reads as both, so that its path is known to the fitting below.
class ILMessagePathScope {
public:
    ILMessagePathScope(std::string written, std::string shown);
    ~ILMessagePathScope();
    ILMessagePathScope(const ILMessagePathScope&) = delete;
    ILMessagePathScope& operator=(const ILMessagePathScope&) = delete;

    // Writes the text into out (at most max characters and a terminating
    // zero) with every mention of the written file turned into the shown
    // one. When that does not fit, each mention of the whole path is
    // shortened to its start, "..." and its end (the last name, as far as
    // it goes), so that what the message says around it stays. Allocates
    // nothing. Answers the length written.
    size_t Rewrite(const char* text, char* out, size_t max) const;

private:
    std::string written_, shown_;
    const ILMessagePathScope* outer_;
};

// The text as it would reach a message procedure (at most IL_MESSAGE_MAX
// characters, the current scope's paths turned and fitted), for code that
// keeps a library's message before reporting it. out has room for
// IL_MESSAGE_MAX characters and the terminating zero.
void ILFitMessage(const char* text, char* out);

// Room for a message formatted before it is fitted: the longest path and
// the words around it.
inline constexpr size_t kILFormattedMessageBytes = 8192;
