/*
 * Runs block_encoder over code-blocks, either on helper threads or inline in the caller. submit
 * puts a block and its sample buffer on the queue, and the caller codes the oldest queued block
 * itself once the queue is full. Workers and the caller share code_next, which codes with the lock
 * released, keeps the first failure for the caller, and returns the buffer to spare_ for buffer()
 * to reuse. finish and cancel both wait until busy_ is 0.
 */
#include "jpeg2000/block_pool.h"

#include <algorithm>
#include <utility>

namespace j2k {

namespace {

// Blocks queued per worker before the caller codes one itself: enough to
// keep the workers fed, few enough that queued samples stay small.
constexpr size_t kQueuedPerWorker = 4;

} // namespace

// Negative counts mean no workers. Each helper runs work() with an encoder of its own.
block_pool::block_pool(int workers) : workers_(std::max(workers, 0)) {
    if (workers_ > 0)
        helpers_ = std::make_unique<workpool::Helpers>(static_cast<unsigned>(workers_),
                                                       [this](unsigned) { work(); });
}

// With the queue emptied, each worker returns from work() after its current block.
block_pool::~block_pool() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (helpers_) helpers_->Close();
}

int block_pool::default_workers() {
    // On one processor workers only add switching.
    const unsigned n = workpool::ThreadCount();
    return n > 1 ? static_cast<int>(std::min(n, 8u)) : 0;
}

std::vector<uint32_t> block_pool::buffer() {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns an empty vector when none is spare.
    if (spare_.empty()) return {};
    std::vector<uint32_t> v = std::move(spare_.back());
    spare_.pop_back();
    return v;
}

void block_pool::submit(const block_source& block, std::vector<uint32_t> samples,
                        encoded_block* out) {
    // With no workers no helper is started, so the block is coded at once and only the caller
    // touches spare_.
    if (workers_ == 0) {
        block_source b = block;
        b.samples = samples.data();
        encoder_.encode(b, *out);
        spare_.push_back(std::move(samples));
        return;
    }
    std::unique_lock<std::mutex> hold(lock_);
    // With 2 workers, the ninth submission first codes the oldest of the 8 queued blocks here.
    if (queue_.size() >= kQueuedPerWorker * static_cast<size_t>(workers_))
        code_next(hold, encoder_);
    // A failure of any earlier block, on a worker or here, is thrown before this block is queued.
    if (error_) rethrow(hold);
    queue_.push_back({block, std::move(samples), out});
    hold.unlock();
    wake_.notify_one();
}

void block_pool::finish() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!queue_.empty())
        code_next(hold, encoder_);
    // The queue is empty now, but workers may still be coding blocks they took earlier.
    idle_.wait(hold, [&] { return busy_ == 0; });
    if (error_) rethrow(hold);
}

void block_pool::cancel() {
    std::unique_lock<std::mutex> hold(lock_);
    queue_.clear();
    idle_.wait(hold, [&] { return busy_ == 0; });
    // Failures of the dropped or finished blocks are discarded.
    error_ = nullptr;
}

void block_pool::rethrow(std::unique_lock<std::mutex>& hold) {
    // error_ is cleared, so the same failure is thrown only once.
    const std::exception_ptr error = std::exchange(error_, nullptr);
    hold.unlock();
    std::rethrow_exception(error);
}

void block_pool::work() {
    block_encoder encoder;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
        // The queue is empty on waking only when stopping.
        if (queue_.empty()) return;
        code_next(hold, encoder);
    }
}

void block_pool::code_next(std::unique_lock<std::mutex>& hold, block_encoder& encoder) {
    job j = std::move(queue_.front());
    queue_.pop_front();
    // Counted as busy before the lock is let go, so finish and cancel wait for this block.
    ++busy_;
    hold.unlock();
    std::exception_ptr failed;
    try {
        j.block.samples = j.samples.data();
        encoder.encode(j.block, *j.out);
    } catch (...) {
        failed = std::current_exception();
    }
    hold.lock();
    // Only the first failure is kept. The buffer goes back to spare_ whether or not coding
    // succeeded.
    if (failed && !error_) error_ = failed;
    spare_.push_back(std::move(j.samples));
    if (--busy_ == 0) idle_.notify_all();
}

} // namespace j2k
