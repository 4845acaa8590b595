// What a window that follows the shown document does when the document
// changes: the Actions window lists the history again, the Info window
// rebuilds its texts, the Histogram window recounts. The main window tells
// the windows it holds of each change without naming them; each follows what
// it shows and leaves the rest (the defaults do nothing).
#pragma once

class DocumentObserver {
public:
    // The history changed: an entry joined or left it, a replay moved its
    // cursor, or another image (or none) arrived.
    virtual void HistoryChanged() {}
    // What the image's texts tell changed: its info, its resolution, or
    // another image (or none).
    virtual void InfoChanged() {}
    // The image's pixels changed, or another image (or none) is shown.
    virtual void PixelsChanged() {}

protected:
    ~DocumentObserver() = default;
};
