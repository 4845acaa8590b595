// Opening TIFF files through libtiff 4.5 with handlers of the file's own:
// libtiff's process-wide handlers cannot tell which load raised a message,
// the per-file ones carry the handle. An open file also keeps a log of its
// messages, so that one damage repeated in every strip is reported once.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imglib/formats/tiff.h"
#include "imglib/io/path.h"

namespace {

// The message as one line of at most 511 characters.
void Format(char (&text)[512], const char* format, va_list args) {
    std::vsnprintf(text, sizeof text, format, args);
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

constexpr char kMessageLog[] = "ILTiffMessageLog";

// The messages of one open file by their format: the first of each is
// reported at once, later ones are counted and the last is kept, to be
// reported with the count when the file closes. A damaged fax file of
// 65,535 one-row strips says two things about every strip.
class MessageLog {
public:
    explicit MessageLog(ILHandle* h) : h_(h) {}

    void Report(bool error, const char* format, const char* text) {
        for (size_t i = 0; i < used_; ++i) {
            Repeat& r = repeats_[i];
            if (r.error == error && std::strcmp(r.format, format) == 0) {
                ++r.more;
                std::snprintf(r.last, sizeof r.last, "%s", text);
                return;
            }
        }
        // Formats past the table's size are rare enough to go out one by one.
        if (used_ < repeats_.size()) repeats_[used_++] = {format, error, 0, {}};
        Send(error, text);
    }

    void Flush() {
        for (size_t i = 0; i < used_; ++i) {
            const Repeat& r = repeats_[i];
            if (r.more == 1) Send(r.error, r.last);
            if (r.more <= 1) continue;
            char text[512];
            std::snprintf(text, sizeof text, "%s (and %u more like it)", r.last, r.more - 1);
            Send(r.error, text);
        }
        used_ = 0;
    }

private:
    struct Repeat {
        const char* format; // libtiff's and the loader's formats are literals
        bool error;
        uint32_t more;  // reports after the first
        char last[512]; // the latest of them
    };

    void Send(bool error, const char* text) {
        if (error)
            ILError(h_, text);
        else
            ILWarning(h_, text);
    }

    ILHandle* h_;
    std::array<Repeat, 16> repeats_;
    size_t used_ = 0;
};

// The strip or tile a reader has libtiff decode, if any.
ILTiffChunkRead* ChunkRead(TIFF* tif) {
    return tif ? static_cast<ILTiffChunkRead*>(TIFFGetClientInfo(tif, kTiffChunkRead)) : nullptr;
}

// libtiff places a strip or tile it cannot read by the row it was at
// ("Read error at scanline %u; got ..."), which is the row of the strip
// decoded before it, or 4294967295 before any: the text names the strip or
// tile instead.
void NameChunk(char (&text)[512], const char* format, const ILTiffChunkRead& read) {
    constexpr char kReadError[] = "Read error at ";
    if (std::strncmp(format, kReadError, sizeof kReadError - 1) != 0) return;
    const char* rest = std::strstr(text, "; ");
    if (!rest) return;
    char named[512];
    std::snprintf(named, sizeof named, "Read error in %s %u%s", read.tile ? "tile" : "strip",
                  read.index, rest);
    std::memcpy(text, named, sizeof named);
}

void Report(TIFF* tif, ILHandle* h, bool error, const char* format, va_list args) {
    char text[512] = {};
    Format(text, format, args);
    if (const ILTiffChunkRead* read = ChunkRead(tif)) NameChunk(text, format, *read);
    auto* log = tif ? static_cast<MessageLog*>(TIFFGetClientInfo(tif, kMessageLog)) : nullptr;
    if (log)
        log->Report(error, format, text);
    else if (error)
        ILError(h, text);
    else
        ILWarning(h, text);
}

} // namespace

int ILTiffErrorHandler(TIFF* tif, void* handle, const char*, const char* format, va_list args) {
    if (ILTiffChunkRead* read = ChunkRead(tif)) ++read->errors;
    Report(tif, static_cast<ILHandle*>(handle), true, format, args);
    return 1; // handled: libtiff's process-wide handler stays silent
}

int ILTiffWarningHandler(TIFF* tif, void* handle, const char*, const char* format, va_list args) {
    // A codec that throws decoded data away (PackBits runs beyond their
    // strip) still delivers whole strips: while a reader counts, that is
    // damage, an error.
    ILTiffChunkRead* read = ChunkRead(tif);
    const bool damage = read && std::strncmp(format, "Discarding ", 11) == 0;
    if (damage) ++read->errors;
    Report(tif, static_cast<ILHandle*>(handle), damage, format, args);
    return 1;
}

void ILTiffErrorF(TIFF* tif, ILHandle* h, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(tif, h, true, format, args);
    va_end(args);
}

void ILTiffCloser::operator()(TIFF* tif) const {
    // What closing says (a failed write of the last data) goes out directly.
    std::unique_ptr<MessageLog> log(static_cast<MessageLog*>(TIFFGetClientInfo(tif, kMessageLog)));
    if (log) {
        log->Flush();
        TIFFSetClientInfo(tif, nullptr, kMessageLog);
    }
    TIFFClose(tif);
}

TIFF* ILTiffOpen(ILHandle* h, const char16_t* path, const char* mode, uint64_t maxAlloc) {
    const auto utf8 = ILPathToUtf8(path);
    if (!utf8) return nullptr;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ILTiffErrorHandler, h);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ILTiffWarningHandler, h);
    if (maxAlloc)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxAlloc));
    TIFF* tif = TIFFOpenExt(utf8->c_str(), mode, options.get());
    if (!tif) return nullptr;
    auto log = std::make_unique<MessageLog>(h);
    TIFFSetClientInfo(tif, log.release(), kMessageLog);
    return tif;
}
