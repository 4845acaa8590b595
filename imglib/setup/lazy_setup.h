// Process-wide set-ups that are made on first need rather than at start:
// several threads may need one at once, and the last handle undoes every one
// in place so that the next need makes it again. Each set-up carries its own
// undo, so the handle undoes them without knowing the rooms that make them.
#pragma once

#include <atomic>
#include <mutex>

struct ILLazySetUp {
    // undo takes down what the build made.
    explicit constexpr ILLazySetUp(void (*undo)()) : undo(undo) {}

    void (*undo)();
    std::atomic<bool> ready{false};
    std::mutex lock;
    // Once made, the set-up stays in the list ILUndoSetUps walks.
    bool listed = false;
    ILLazySetUp* next = nullptr;
};

// Puts the set-up in the list ILUndoSetUps walks; called under its lock.
void ILListSetUp(ILLazySetUp* s);

// Runs build unless the set-up is in place; true when it is. A build that
// fails undoes its own part and is tried again on the next need.
template <typename Build>
bool ILEnsureSetUp(ILLazySetUp* s, Build&& build) {
    // The acquire pairs with the release below: whoever sees ready also
    // sees everything build wrote.
    if (s->ready.load(std::memory_order_acquire)) return true;
    std::lock_guard guard(s->lock);
    if (!s->ready.load(std::memory_order_relaxed) && build()) {
        if (!s->listed) ILListSetUp(s);
        s->ready.store(true, std::memory_order_release);
    }
    return s->ready.load(std::memory_order_relaxed);
}

// Undoes every set-up in place. The caller makes sure that nobody still uses
// them (the last handle is going).
void ILUndoSetUps();
