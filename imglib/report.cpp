// Result reporting: messages to the handle's procedures, the ready-made
// reporters that pair one text with one code, and the progress call.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "imglib/byte_count.h"
#include "imglib/caught_exception.h"
#include "imglib/handle.h"
#include "imglib/message_path.h"
#include "imglib/message_sink.h"

namespace {

thread_local const ILMessagePathScope* tPathScope = nullptr;
thread_local ILMessageSink* tSink = nullptr;

std::string_view LastName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool StartsWith(const char* text, std::string_view with) {
    return !with.empty() && std::strncmp(text, with.data(), with.size()) == 0;
}

// Whether byte c continues a UTF-8 character: a cut does not fall before it.
bool Continues(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A shortened path keeps at least this much, so that its start and the end
// of its name still tell which file it is.
constexpr size_t kShortestPath = 40;

// Appends to a buffer of fixed room, dropping what does not fit.
struct Output {
    char* out;
    size_t max;
    size_t n = 0;

    void Put(std::string_view s) {
        const size_t k = std::min(s.size(), max - n);
        std::memcpy(out + n, s.data(), k);
        n += k;
    }
};

// The path in `room` characters: all of it when it fits, else its start,
// "..." and its end, the end at most half the room (the last name and the
// separator before it, when they fit in that).
void PutPath(Output* o, std::string_view path, size_t room) {
    if (room >= path.size()) {
        o->Put(path);
        return;
    }
    constexpr std::string_view kGap = "...";
    size_t tail = std::min(LastName(path).size() + 1, (room - kGap.size()) / 2);
    size_t tailStart = path.size() - tail;
    while (tailStart < path.size() && Continues(path[tailStart]))
        ++tailStart;
    size_t head = room - kGap.size() - tail;
    while (head > 0 && Continues(path[head]))
        --head;
    o->Put(path.substr(0, head));
    o->Put(kGap);
    o->Put(path.substr(tailStart));
}

// Names the module of a message raised while no codec has named itself; the
// name then stays until the next codec names itself. Several loads may share
// one handle, so the field is only touched atomically.
const char* CurrentModule(ILHandle* h) {
    std::atomic_ref<const char*> module(h->module);
    const char* expected = nullptr;
    module.compare_exchange_strong(expected, "ImgLib");
    return module.load();
}

bool Send(ILHandle* h, bool error, const char* text) {
    if (!ILCheckHandle(h)) return false;
    ILMessageProc proc = error ? h->errorProc : h->warningProc;
    if (!proc) return true;
    if (!text) text = error ? "Unexpected internal error" : "Unexpected internal warning";
    if (*text == '\0') return false;

    char buffer[IL_MESSAGE_MAX + 1];
    ILFitMessage(text, buffer);
    size_t n = std::strlen(buffer);
    if (!error && n > 0 && buffer[n - 1] == '\n') --n;
    buffer[n] = '\0';
    if (ILMessageSink* sink = ILMessageSink::Current(h)) {
        sink->Take(error, buffer);
        return true;
    }
    return proc(CurrentModule(h), buffer);
}

bool SendV(ILHandle* h, bool error, const char* format, va_list args) {
    // Formatted whole, so that a long path in it can be shortened to fit
    // rather than cut off with what follows it.
    char buffer[kILFormattedMessageBytes] = {};
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    return Send(h, error, buffer);
}

ILResult Report(ILHandle* h, const char* text, ILResult code) {
    ILError(h, text);
    return code;
}

bool PrintDefault(const char* header, const char* module, const char* text) {
    std::fputs(header, stderr);
    if (module)
        std::fprintf(stderr, "ImgLib module %s - %s", module, text ? text : "");
    else
        std::fprintf(stderr, "ImgLib - %s", text ? text : "");
    // Whatever the program prints next starts on a line of its own.
    std::fputc('\n', stderr);
    return std::fflush(stderr) == 0;
}

} // namespace

ILMessagePathScope::ILMessagePathScope(std::string written, std::string shown)
    : written_(std::move(written)), shown_(std::move(shown)), outer_(tPathScope) {
    tPathScope = this;
}

ILMessagePathScope::~ILMessagePathScope() {
    tPathScope = outer_;
}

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

void ILFirstMessage::Take(bool error, const char* text) {
    char* kept = error ? error_ : warning_;
    if (!kept[0]) std::snprintf(kept, IL_MESSAGE_MAX + 1, "%s", text);
}

void ILFirstMessage::Finish(ILResult result) {
    Detach();
    if (result != IL_OK && error_[0])
        ILError(handle(), error_);
    else if (warning_[0])
        ILWarning(handle(), warning_);
}

size_t ILMessagePathScope::Rewrite(const char* text, char* out, size_t max) const {
    const std::string_view written = written_, shown = shown_;
    const std::string_view writtenName = LastName(written), shownName = LastName(shown);
    // The last name alone, where a library gives only that.
    const bool names = writtenName.size() < written.size();
    const auto scan = [&](auto&& whole, auto&& name, auto&& other) {
        for (const char* p = text; *p;) {
            if (StartsWith(p, written)) {
                whole();
                p += written.size();
            } else if (names && StartsWith(p, writtenName)) {
                name();
                p += writtenName.size();
            } else {
                other(*p++);
            }
        }
    };
    // The length in full, and the mentions of the whole path, which give up
    // equal shares of what does not fit.
    size_t full = 0, paths = 0;
    scan([&] { full += shown.size(), ++paths; }, [&] { full += shownName.size(); },
         [&](char) { ++full; });
    size_t room = shown.size();
    if (full > max && paths > 0) {
        const size_t over = (full - max + paths - 1) / paths;
        room = std::max(over < room ? room - over : 0, std::min(room, kShortestPath));
    }
    Output o{out, max};
    scan([&] { PutPath(&o, shown, room); }, [&] { o.Put(shownName); },
         [&](char c) { o.Put(std::string_view(&c, 1)); });
    out[o.n] = '\0';
    return o.n;
}

void ILFitMessage(const char* text, char* out) {
    size_t n = 0;
    if (tPathScope) {
        n = tPathScope->Rewrite(text, out, IL_MESSAGE_MAX);
    } else {
        n = strnlen(text, IL_MESSAGE_MAX);
        std::memcpy(out, text, n);
    }
    out[n] = '\0';
}

bool ILError(ILHandle* h, const char* text) {
    return Send(h, true, text);
}

bool ILWarning(ILHandle* h, const char* text) {
    return Send(h, false, text);
}

bool ILErrorF(ILHandle* h, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool result = SendV(h, true, format, args);
    va_end(args);
    return result;
}

bool ILWarningF(ILHandle* h, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool result = SendV(h, false, format, args);
    va_end(args);
    return result;
}

ILResult ILReportInternalError(ILHandle* h) {
    return Report(h, "Internal error", IL_FAILED);
}
ILResult ILReportCaughtException(ILHandle* h) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ILReportOutOfMemory(h, 0);
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::resource_unavailable_try_again)
            return Report(h, "Cannot start worker threads", IL_OUT_OF_MEMORY);
        return ILReportInternalError(h);
    } catch (...) {
        return ILReportInternalError(h);
    }
}
ILResult ILReportWriteFailed(ILHandle* h) {
    return Report(h, "File write failed, disk full?", IL_WRITE_FAILED);
}
ILResult ILReportUnsupportedColorFormat(ILHandle* h) {
    return Report(h, "Unsupported color format", IL_UNSUPPORTED_FORMAT);
}
ILResult ILReportUnsupportedDataFormat(ILHandle* h) {
    return Report(h, "Unsupported data format", IL_UNSUPPORTED_FORMAT);
}
// A truncated file still yields the rows read so far.
ILResult ILReportUnexpectedEnd(ILHandle* h) {
    return Report(h, "Unexpected end of data", IL_PARTIAL);
}
ILResult ILReportDecompressionFailed(ILHandle* h) {
    return Report(h, "Decompression failed", IL_FAILED);
}
ILResult ILReportInvalidCompression(ILHandle* h) {
    return Report(h, "Invalid compression", IL_INVALID_COMPRESSION);
}
ILResult ILReportInvalidHeader(ILHandle* h) {
    return Report(h, "Invalid image file header", IL_INVALID_HEADER);
}
ILResult ILReportReadFailed(ILHandle* h) {
    return Report(h, "File read failed", IL_READ_FAILED);
}
ILResult ILReportEmptyFile(ILHandle* h) {
    return Report(h, "File size is 0 bytes", IL_EMPTY_FILE);
}
ILResult ILReportFileNotFound(ILHandle* h) {
    return Report(h, "File not found", IL_FILE_NOT_FOUND);
}

ILResult ILReportOpenFailed(ILHandle* h, bool reading) {
    return Report(h,
                  reading ? "Unable to open file for reading" : "Unable to open file for writing",
                  IL_CANNOT_OPEN);
}

ILResult ILReportOutOfMemory(ILHandle* h, uint64_t bytes) {
    if (bytes == 0) return Report(h, "Out of memory", IL_OUT_OF_MEMORY);
    char text[80];
    std::snprintf(text, sizeof text, "Out of memory on allocating %s bytes",
                  ILGroupedBytes(bytes).text);
    return Report(h, text, IL_OUT_OF_MEMORY);
}

ILResult ILReportErrno(ILHandle* h, bool reading) {
    switch (errno) {
        case ENOENT:
            return ILReportFileNotFound(h);
        case EIO:
            return Report(h, "I/O failure", IL_CANNOT_OPEN);
        case ENOMEM:
            return Report(h, "Not enough OS core memory", IL_CANNOT_OPEN);
        // A file or folder the system holds fixed (immutable, append-only)
        // refuses even its owner: for the user that is access denied too.
        case EPERM:
        case EACCES:
            return Report(h, "Access denied - file, directory or drive is locked", IL_CANNOT_OPEN);
        case EMFILE:
            return Report(h, "Too many open file handles", IL_CANNOT_OPEN);
        case ENOSPC:
            return Report(h, "Not enough disk space", IL_CANNOT_OPEN);
        case EROFS:
            return Report(h, "Read-only file system", IL_CANNOT_OPEN);
        case ENAMETOOLONG:
            return Report(h, "File name too long", IL_CANNOT_OPEN);
        default:
            return ILReportOpenFailed(h, reading);
    }
}

bool ILDefaultErrorHandler(const char* module, const char* text) {
    return PrintDefault("\nError: ", module, text);
}

bool ILDefaultWarningHandler(const char* module, const char* text) {
    return PrintDefault("\nWarning: ", module, text);
}

bool ILProgress(ILHandle* h, uint32_t done, uint32_t total) {
    if (!h || !h->progressProc) return true;
    return h->progressProc(done, total, h->progressUser);
}
