// Messages gathered rather than sent, for a step that decides afterwards
// what the user is told (a load tells one message for its outcome).
#pragma once

#include "imglib/handle.h"

// How much a message matters to the user, most first.
enum class ILMessageRank {
    // The picture is not what the file holds: damage, colours left
    // unmanaged, pixels that had to be guessed. Every plain ILError and
    // ILWarning.
    kPicture,
    // Only what is told about the picture is lost: its texts, EXIF, IPTC,
    // XMP (ILMetadataWarning).
    kMetadata,
    // A library's remark in passing (a tag it does not know), no fault of
    // the picture: told only as the cause of a failure nothing else
    // explains.
    kNote,
};

// A warning about what the file tells of the picture rather than about the
// picture; a load tells any fault of the picture before it.
bool ILMetadataWarning(ILHandle* h, const char* text);
bool ILMetadataWarningF(ILHandle* h, const char* format, ...) __attribute__((format(printf, 2, 3)));

// While one lives, every message raised on its thread for its handle comes
// to Take (fitted as a procedure would get it, at most IL_MESSAGE_MAX
// characters) instead of going to the handle's procedures. A handle that
// several threads load through at once is left alone: only this thread's
// messages are taken. Sinks nest; Detach ends taking early, so that the
// step can send what it decided.
class ILMessageSink {
public:
    explicit ILMessageSink(ILHandle* h);
    virtual ~ILMessageSink();
    ILMessageSink(const ILMessageSink&) = delete;
    ILMessageSink& operator=(const ILMessageSink&) = delete;

    ILHandle* handle() const { return h_; }
    // The sink taking this thread's messages for h, or null.
    static ILMessageSink* Current(const ILHandle* h);
    void Detach();

    virtual void Take(bool error, ILMessageRank rank, const char* text) = 0;

private:
    ILHandle* h_;
    ILMessageSink* outer_;
    bool attached_ = true;
};
