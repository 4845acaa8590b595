// Paths handed to the running viewer from outside (a second instance, the
// start-up path). A path never opens under a window that is still working
// on the current image: it waits, and the paths open one at a time, in the
// order they came, once nothing holds the viewer.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "viewer/logic/holds.h"

// Every hold keeps the paths waiting: a running export too, since the
// folder of the path would be listed in place of the list it writes.
bool HandOverWaits(const Holds& holds);

class HandOverQueue {
public:
    void Add(std::u16string path) { paths_.push_back(std::move(path)); }
    // The oldest path when it may open now (taken from the queue); empty
    // while the queue is empty or its paths must wait.
    std::u16string TakeReady(const Holds& holds);
    bool Empty() const { return paths_.empty(); }
    size_t Size() const { return paths_.size(); }

private:
    std::deque<std::u16string> paths_;
};
