#include "viewer/logic/hand_over_queue.h"

bool HandOverWaits(const HandOverFacts& facts) {
    return facts.modalWindowUp || facts.toolDialogOpen || facts.saving || facts.twainActive ||
           facts.folderScan;
}

std::u16string HandOverQueue::TakeReady(const HandOverFacts& facts) {
    if (paths_.empty() || HandOverWaits(facts)) return {};
    std::u16string path = std::move(paths_.front());
    paths_.pop_front();
    return path;
}
