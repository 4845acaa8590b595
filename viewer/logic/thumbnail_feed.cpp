/*
 * Prepared thumbnail jobs pass from the caller's thread to the pool threads through a deque
 * guarded by one mutex. Push appends to the back. Pool threads block in Take for any job not
 * marked callerOnly, while the caller polls TryTake, which prefers callerOnly jobs. Close and Drop
 * set the closed flag and wake every waiter, so each blocked Take can return false once nothing it
 * may take is left. The published flag is a separate one-shot signal: loaders set it and the
 * caller reads and clears it.
 */
#include "viewer/logic/thumbnail_feed.h"

#include <algorithm>
#include <utility>

#include "imglib/memory_owner.h"
#include "workpool/work_pool.h"

void ThumbnailFeed::Push(ThumbnailJob job) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(job));
    }
    // Notifying after the lock is released lets the woken thread get the lock at once; one waiter
    // is enough for one added job.
    ready_.notify_one();
}

size_t ThumbnailFeed::Queued() const {
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

void ThumbnailFeed::Close() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
    }
    ready_.notify_all();
}

std::vector<int32_t> ThumbnailFeed::Drop() {
    std::vector<int32_t> dropped;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Closing in the same locked step as the clear means no Take can pick up a job whose index
        // Drop has already handed back.
        closed_ = true;
        for (const ThumbnailJob& job : queue_)
            dropped.push_back(job.index);
        queue_.clear();
    }
    ready_.notify_all();
    return dropped;
}

bool ThumbnailFeed::Closed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
}

bool ThumbnailFeed::Take(ThumbnailJob& job) {
    std::unique_lock<std::mutex> hold(lock_);
    auto found = queue_.end();
    // The predicate runs under the lock on each wake-up and records the job it found, so the job
    // moved out below is the one just checked; for a queue [callerOnly A, B] it finds B.
    ready_.wait(hold, [&] {
        found = std::find_if(queue_.begin(), queue_.end(),
                             [](const ThumbnailJob& j) { return !j.callerOnly; });
        return closed_ || found != queue_.end();
    });
    // The feed is closed with only caller-only jobs, or none, left: the pool thread stops and
    // leaves those jobs to TryTake.
    if (found == queue_.end()) return false;
    job = std::move(*found);
    queue_.erase(found);
    return true;
}

bool ThumbnailFeed::TryTake(ThumbnailJob& job) {
    std::lock_guard<std::mutex> hold(lock_);
    if (queue_.empty()) return false;
    auto found = std::find_if(queue_.begin(), queue_.end(),
                              [](const ThumbnailJob& j) { return j.callerOnly; });
    if (found == queue_.end()) found = queue_.begin();
    job = std::move(*found);
    queue_.erase(found);
    return true;
}

void ThumbnailFeed::NotePublished() {
    std::lock_guard<std::mutex> hold(lock_);
    published_ = true;
}

bool ThumbnailFeed::TakePublished() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(published_, false);
}

void RunThumbnailLoaders(ThumbnailFeed& feed, unsigned threads,
                         const std::function<void(ThumbnailFeed&)>& refill,
                         const std::function<void(unsigned slot, const ThumbnailJob&)>& load) {
    // Zero means the pool's count and any other value is capped at it; for example, 16 on an
    // 8-thread pool gives 8 lanes.
    const unsigned lanes =
        threads ? std::min(threads, workpool::ThreadCount()) : workpool::ThreadCount();
    // One part per thread, each a loop over the feed; slot 0 is the caller.
    workpool::Run(
        lanes, 1,
        [&](unsigned slot, uint32_t, uint32_t) {
            ThumbnailJob job;
            if (slot != 0) {
                while (feed.Take(job))
                    load(slot, job);
                return;
            }
            for (;;) {
                if (!feed.Closed()) refill(feed);
                // Slot 0 never waits on the feed, because only it refills; an empty but open queue
                // sends it back to refill.
                if (!feed.TryTake(job)) {
                    if (feed.Closed()) return;
                    continue; // the refill made nothing ready yet
                }
                load(0, job);
            }
        },
        nullptr, lanes);
}

std::u16string JoinLibraryPath(const std::u16string& folder, std::u16string_view name) {
    if (folder.empty() || folder.back() != u'/' || name.empty()) return {};
    // Any one character in U+E000..U+F8FF, U+FFFD, a tilde or either slash rejects the whole name,
    // so "IMG~1.JPG" gives an empty path.
    for (const char16_t c : name)
        if ((c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD || c == u'~' || c == u'/' || c == u'\\')
            return {};
    return folder + std::u16string(name);
}

ILHandle* CreateListHandle(const char* moduleName) {
    ILHandle* handle = ILCreateHandle("Vx List");
    if (!handle) return nullptr;
    ILSetModuleName(handle, moduleName);
    ILSetWarningProc(handle, nullptr);
    ILSetErrorProc(handle, nullptr);
    ILSkipMetadata(handle);
    return handle;
}

ILHandle* CreateThumbnailHandle(int32_t size) {
    ILHandle* handle = CreateListHandle("List view");
    if (!handle) return nullptr;
    ILSetLoadModeRGB8(handle);
    ILSetAlphaMode(handle, 0);
    ILSetThumbnailSize(handle, static_cast<uint32_t>(size));
    return handle;
}

bool LoadEntryThumbnail(ILHandle* handle, const ILGaussParams& sharpen, FileEntry& entry,
                        const std::u16string& path) {
    ILImageOwner thumb;
    // The load fails without publishing if it reports no success, gives no pixels, or gives pixels
    // the image does not own, since those pixels are handed to the entry below.
    if (ILLoadThumbnail(handle, path.c_str(), &thumb.image) <= 0 || !thumb.image.data ||
        !thumb.image.ownsData)
        return false;
    ILGaussFilterInPlace(&sharpen, handle, &thumb.image);
    const uint32_t state = PackThumbState(thumb.image.width, thumb.image.height,
                                          static_cast<uint32_t>(thumb.image.stride));
    PublishThumbnail(entry, thumb.ReleasePixels(), state); // the entry owns the rows now
    return true;
}
