/*
 * Decides whether handed-over paths may open, and releases them one at a time, oldest first.
 */
#include "viewer/logic/hand_over_queue.h"

bool HandOverWaits(const Holds& holds) {
    return holds.modalWindowUp || holds.boxUp || holds.toolDialogOpen || holds.saving ||
           holds.twainActive || ListHeld(holds);
}

std::u16string HandOverQueue::TakeReady(const Holds& holds) {
    // A waiting path stays at the front, so the order holds.
    if (paths_.empty() || HandOverWaits(holds)) return {};
    std::u16string path = std::move(paths_.front());
    paths_.pop_front();
    return path;
}
