// Messages gathered rather than sent, for a step whose library speaks many
// times about what is one outcome: the step decides afterwards what the
// user is told.
#pragma once

#include "imglib/handle.h"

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

    virtual void Take(bool error, const char* text) = 0;

private:
    ILHandle* h_;
    ILMessageSink* outer_;
    bool attached_ = true;
};

// One load, one message: the first error of a load that failed or stopped
// part way, else the first warning. For a codec library that says one
// thing several times, or a warning before the error it leads to.
class ILFirstMessage final : public ILMessageSink {
public:
    explicit ILFirstMessage(ILHandle* h) : ILMessageSink(h) {}

    void Take(bool error, const char* text) override;
    // Stops gathering and tells the message the result calls for.
    void Finish(ILResult result);

private:
    char error_[IL_MESSAGE_MAX + 1] = {};
    char warning_[IL_MESSAGE_MAX + 1] = {};
};
