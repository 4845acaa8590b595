// The thread's chain of message sinks.
#include "imglib/message_sink.h"

namespace {

thread_local ILMessageSink* tSink = nullptr;

} // namespace

ILMessageSink::ILMessageSink(ILHandle* h) : h_(h), outer_(tSink) {
    tSink = this;
}

ILMessageSink::~ILMessageSink() {
    Detach();
}

ILMessageSink* ILMessageSink::Current(const ILHandle* h) {
    ILMessageSink* sink = tSink;
    while (sink && sink->h_ != h)
        sink = sink->outer_;
    return sink;
}

void ILMessageSink::Detach() {
    if (!attached_) return;
    attached_ = false;
    // Sinks end in the reverse order of their start.
    tSink = outer_;
}
