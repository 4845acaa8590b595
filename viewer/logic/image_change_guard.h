// The rules of the busy guard: whether a command that changes or replaces the
// current image may go on, and the text that tells the user why not.
#pragma once

#include <string>
#include <string_view>

#include "viewer/logic/holds.h"

// What a command is about to do to the current image.
enum class ImageChange {
    Apply,   // changes the current image
    Open,    // replaces it by another file, the clipboard or a page
    Acquire, // a TWAIN transfer will replace it
};

// Who asks: the user's own command is told why it is refused and stops the
// slideshow; the program's own steps (menu enabling, the slideshow's next
// image) are refused silently.
enum class ChangeAsker {
    User,
    Program,
};

enum class GuardVerdict {
    Go, // the command may go on (after the confirmation, for opening)
    RefuseSilently,
    RefuseWithText, // tell the user why (GuardRefusalText)
};

enum class GuardCause {
    ToolDialog,
    Saving,
    Twain,
};

GuardVerdict DecideImageChange(const Holds& holds, ImageChange kind, ChangeAsker asker);
// The first cause that holds, in the order tool dialog, saving, TWAIN.
GuardCause FirstGuardCause(const Holds& holds);
// The dialog caption is cut to 31 characters.
std::u16string GuardRefusalText(ImageChange kind, GuardCause cause,
                                std::u16string_view dialogCaption);
