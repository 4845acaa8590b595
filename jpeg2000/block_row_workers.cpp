/*
 * Runs batches of indexed jobs on helper threads, each helper with its own block_work, and lets
 * waiting callers run queued jobs too. submit queues a batch. run_next, shared by helpers and
 * waiters, claims the batch's next index under the lock and runs that job unlocked. Back under the
 * lock it keeps the failure of the lowest failing index and signals finished_ when the batch's
 * last job ends. wait and cancel return only once the batch's left count reaches zero.
 */
#include "jpeg2000/block_row_workers.h"

#include <algorithm>

namespace j2k {

namespace {

// A worker's own scratch, for the jobs it runs while its job waits (null
// outside work()).
thread_local block_work* worker_work = nullptr;

} // namespace

block_row_workers::block_row_workers(int workers, message_sink* sink) : messages_(sink) {
    // Waiting callers run queued jobs themselves: the work gets done
    // whether or not helpers come.
    for (int i = 0; i < workers; ++i) {
        works_.push_back(std::make_unique<block_work>());
        // Every work's warnings go through the one shared sink.
        works_.back()->messages = &messages_;
    }
    if (workers > 0)
        helpers_ = std::make_unique<workpool::Helpers>(
            static_cast<unsigned>(workers), [this](unsigned slot) { work(*works_[slot - 1]); });
}

block_row_workers::~block_row_workers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (helpers_) helpers_->Close();
}

void block_row_workers::run_next(std::unique_lock<std::mutex>& hold, block_work& work) {
    batch& b = *queue_.front();
    // Claims the next index. The batch leaves the queue once all its jobs have started, while its
    // waiter still holds it.
    const int i = b.started++;
    if (b.started == b.count) queue_.pop_front();
    hold.unlock();
    std::exception_ptr error;
    try {
        b.job(i, work);
    } catch (...) {
        error = std::current_exception();
    }
    hold.lock();
    // Keeps the lowest failing index: if job 3 fails before job 1, job 1's failure is the one
    // thrown.
    if (error && (!b.error || i < b.error_job)) {
        b.error = error;
        b.error_job = i;
    }
    // notify_all, as waiters of different batches share finished_ and each rechecks its own batch.
    if (--b.left == 0) finished_.notify_all();
}

void block_row_workers::work(block_work& mine) {
    // The pool thread outlives these workers: its scratch is forgotten on
    // the way out.
    worker_work = &mine;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        queued_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
        // Leaves on stopping even with jobs still queued.
        if (stopping_) break;
        run_next(hold, mine);
    }
    worker_work = nullptr;
}

void block_row_workers::submit(batch& b, int n, std::function<void(int, block_work&)> job) {
    b.job = std::move(job);
    b.count = n;
    b.started = 0;
    b.left = n;
    b.error = nullptr;
    // An empty batch is not queued; its left count is 0, so wait returns at once.
    if (n == 0) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(&b);
    }
    // One job wakes one worker; more jobs wake them all.
    if (n == 1)
        queued_.notify_one();
    else
        queued_.notify_all();
}

void block_row_workers::wait(batch& b, block_work& own) {
    // On a worker thread, the worker's scratch is used instead of own.
    block_work& mine = worker_work ? *worker_work : own;
    std::unique_lock<std::mutex> hold(lock_);
    // Runs jobs of any queued batch while this one is unfinished, and sleeps only when nothing is
    // left to start.
    while (b.left > 0) {
        if (!queue_.empty())
            run_next(hold, mine);
        else
            finished_.wait(hold);
    }
    if (!b.error) return;
    hold.unlock();
    std::rethrow_exception(b.error);
}

void block_row_workers::cancel(batch& b) {
    std::unique_lock<std::mutex> hold(lock_);
    // A batch with unstarted jobs is still queued, since run_next removes it only when its last
    // job starts.
    if (b.started < b.count) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), &b));
        // Unstarted jobs count as done. A failure already kept stays in b.error.
        b.left -= b.count - b.started;
        b.count = b.started;
    }
    finished_.wait(hold, [&] { return b.left == 0; });
}

} // namespace j2k
