// Paths handed to the running viewer from outside (a second instance, the
// start-up path). A path never opens under a window that is still working
// on the current image: it waits, and the paths open one at a time, in the
// order they came, once nothing holds the viewer.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

// What is going on when a handed-over path arrives or is tried again.
struct HandOverFacts {
    // A modal window is up: a message box, a file, option, print or folder
    // dialog. What it was opened for (a save of this picture) must finish
    // with this picture.
    bool modalWindowUp = false;
    bool toolDialogOpen = false;
    bool saving = false;
    bool twainActive = false;
    // The folder of the last image is being listed: opening would move
    // through a list that is not there yet.
    bool folderScan = false;
};

bool HandOverWaits(const HandOverFacts& facts);

class HandOverQueue {
public:
    void Add(std::u16string path) { paths_.push_back(std::move(path)); }
    // The oldest path when it may open now (taken from the queue); empty
    // while the queue is empty or its paths must wait.
    std::u16string TakeReady(const HandOverFacts& facts);
    bool Empty() const { return paths_.empty(); }
    size_t Size() const { return paths_.size(); }

private:
    std::deque<std::u16string> paths_;
};
