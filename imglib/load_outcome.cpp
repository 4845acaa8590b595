// The one message of a load: which is told, and the count of the rest.
#include "imglib/load_outcome.h"

#include <cstdio>
#include <cstring>

ILLoadOutcome* ILLoadOutcome::Of(const ILHandle* h) {
    return dynamic_cast<ILLoadOutcome*>(ILMessageSink::Current(h));
}

void ILLoadWantsMemory(const ILHandle* h) {
    if (ILLoadOutcome* load = ILLoadOutcome::Of(h)) load->WantOfMemory();
}

bool ILLoadOutcome::Seen(const char* text) {
    // FNV-1a over the text.
    uint64_t digest = 14695981039346656037ull;
    for (const char* p = text; *p; ++p)
        digest = (digest ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    for (size_t i = 0; i < seenCount_; ++i)
        if (seen_[i] == digest) return true;
    if (seenCount_ < kSeen) seen_[seenCount_++] = digest;
    return false;
}

void ILLoadOutcome::Take(bool error, ILMessageRank rank, const char* text) {
    // A text said again (libpng warns, then fails, in the same words) is
    // one message, told as the most useful of its sayings.
    const bool again = Seen(text);
    const bool note = rank == ILMessageRank::kNote;
    if (!again) ++(note ? notes_ : messages_);
    Slot slot = kSlots;
    if (note) {
        if (error) slot = kNoteError;
    } else {
        slot = error                             ? kError
               : rank == ILMessageRank::kPicture ? kPictureWarning
                                                 : kMetadataWarning;
    }
    if (slot != kSlots && !first_[slot][0])
        std::snprintf(first_[slot], sizeof first_[slot], "%s", text);
}

void ILLoadOutcome::Finish(ILResult result) {
    Detach();
    const bool failed = result != IL_OK;
    int told = kError;
    while (told < kSlots && (!first_[told][0] || (told == kNoteError && !failed)))
        ++told;
    if (told == kSlots) return;
    const char* text = first_[told];
    const bool error = told == kError || told == kNoteError;
    // The told one among them (not when it was first said as a note of a
    // whole load).
    const uint32_t all = messages_ + (failed ? notes_ : 0) + more_;
    const uint32_t rest = all > 0 ? all - 1 : 0;
    ILHandle* h = handle();
    if (rest == 0) {
        (error ? ILError : ILWarning)(h, text);
        return;
    }
    // A count the text already ends with ("(and 3 more damaged strips)")
    // takes the rest beside it.
    const size_t n = std::strlen(text);
    const char* counted = std::strstr(text, " (and ");
    const bool closes = counted && n > 0 && text[n - 1] == ')';
    (error ? ILErrorF : ILWarningF)(h, "%.*s%s%u more message%s left out)",
                                    static_cast<int>(closes ? n - 1 : n), text,
                                    closes ? "; " : " (and ", rest, rest == 1 ? "" : "s");
}
