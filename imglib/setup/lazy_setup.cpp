#include "imglib/setup/lazy_setup.h"

namespace {

// Set-ups are static objects and never leave the list: a walk that read the
// head under the lock may follow next without it.
std::mutex g_listLock;
ILLazySetUp* g_first = nullptr;

} // namespace

void ILListSetUp(ILLazySetUp* s) {
    std::lock_guard guard(g_listLock);
    s->next = g_first;
    g_first = s;
    s->listed = true;
}

void ILUndoSetUps() {
    ILLazySetUp* s = nullptr;
    {
        std::lock_guard guard(g_listLock);
        s = g_first;
    }
    for (; s; s = s->next) {
        std::lock_guard guard(s->lock);
        if (!s->ready.load(std::memory_order_relaxed)) continue;
        s->undo();
        s->ready.store(false, std::memory_order_release);
    }
}
