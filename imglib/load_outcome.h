// The one message of a load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imglib/handle.h"
#include "imglib/message_sink.h"

// Every load runs inside one (the dispatcher's): what the loader, its codec
// library and the colour and metadata steps say is gathered, and once the
// load has its result the user is told one message, the most useful: an
// error before a warning, a fault of the picture before one about its
// metadata, the first of equals; then the count of the rest, "(and 2 more
// messages left out)". A text said again is one message. Notes are told
// only as the error of a failed load that has no other, and counted only
// for a load that failed.
class ILLoadOutcome final : public ILMessageSink {
public:
    explicit ILLoadOutcome(ILHandle* h) : ILMessageSink(h) {}

    // The load gathering this thread's messages for h, or null.
    static ILLoadOutcome* Of(const ILHandle* h);

    void Take(bool error, ILMessageRank rank, const char* text) override;
    // A note in passing; see ILMessageRank::kNote.
    void Note(bool error, const char* text) { Take(error, ILMessageRank::kNote, text); }
    // Faults a step found beyond the one it told (further damaged tiles).
    void CountMore(uint32_t n) { more_ += n; }
    // A step could not do its part for want of memory (a library it needed
    // could not be mapped, a colour profile not put together): what the
    // load gives is not what the file holds, and however the loader ends,
    // the load answers -100.
    void WantOfMemory() { wantOfMemory_ = true; }
    bool wantedMemory() const { return wantOfMemory_; }
    // Stops gathering and tells the one message the result calls for.
    void Finish(ILResult result);

private:
    // The first message of each kind, in the order they are told.
    enum Slot { kError, kNoteError, kPictureWarning, kMetadataWarning, kSlots };
    bool Seen(const char* text);

    char first_[kSlots][IL_MESSAGE_MAX + 1] = {};
    uint32_t messages_ = 0; // distinct messages other than notes
    uint32_t notes_ = 0;
    uint32_t more_ = 0;
    bool wantOfMemory_ = false;
    // Digests of the texts taken, to count one said again once; past the
    // room every message counts.
    static constexpr size_t kSeen = 32;
    uint64_t seen_[kSeen] = {};
    size_t seenCount_ = 0;
};

// The load under way on this thread for h, if any, wanted memory (see
// ILLoadOutcome::WantOfMemory).
void ILLoadWantsMemory(const ILHandle* h);
