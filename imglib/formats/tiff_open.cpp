// Opening TIFF files through libtiff 4.5 with handlers of the file's own:
// libtiff's process-wide handlers cannot tell which load raised a message,
// the per-file ones carry the file's message log, and with it the handle.
// The log reports one damage repeated in every strip once, and lets a step
// that can fail (opening, choosing a page, writing) hold libtiff's
// complaints until it knows whether they tell its one failure.
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "imglib/byte_count.h"
#include "imglib/formats/tiff.h"
#include "imglib/io/path.h"
#include "imglib/load_outcome.h"
#include "imglib/message_path.h"

namespace {

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

constexpr char kMessageLog[] = "ILTiffMessageLog";

ILResult InOurWords(const char* text, char (&out)[512]);

// The messages of one open file by their format: the first of each is
// reported at once, later ones are counted and the last is kept, to be
// reported with the count when the file closes. A damaged fax file of
// 65,535 one-row strips says two things about every strip. While the log
// holds, a new error is kept instead of reported, for its step to send or
// drop; once muted, the log reports nothing more.
class MessageLog {
public:
    explicit MessageLog(ILHandle* h) : h_(h) {}

    ILHandle* handle() const { return h_; }

    void Report(bool error, const char* format, const char* text) {
        if (muted_) return;
        // A load gathers what libtiff says outside its one failure.
        ILLoadOutcome* load = Load();
        if (load && !(holding_ && error)) {
            load->Note(error, text);
            return;
        }
        for (size_t i = 0; i < used_; ++i) {
            Repeat& r = repeats_[i];
            if (r.error == error && std::strcmp(r.format, format) == 0) {
                ++r.more;
                std::snprintf(r.last, sizeof r.last, "%s", text);
                return;
            }
        }
        const bool held = holding_ && error;
        // Formats past the table's size are rare enough to go out one by one
        // (or, while holding, to be left out).
        if (used_ < repeats_.size()) {
            Repeat& r = repeats_[used_++];
            r = {format, error, 0, held, {}, {}};
            if (held) std::snprintf(r.first, sizeof r.first, "%s", text);
        }
        if (!held) Send(error, text);
    }

    void Hold() { holding_ = true; }

    // Ends holding: the held errors go out in their order, or only the
    // first of them, or none (with their repeats).
    void Release(ILTiffRelease how) {
        holding_ = false;
        size_t kept = 0;
        bool sent = false;
        for (size_t i = 0; i < used_; ++i) {
            Repeat& r = repeats_[i];
            if (r.held) {
                r.held = false;
                const bool send =
                    how == ILTiffRelease::kAll || (how == ILTiffRelease::kFirst && !sent);
                // A load counts the errors that were not its failure (or
                // that an open survived) instead of telling them.
                ILLoadOutcome* load = Load();
                if (!send || (load && how == ILTiffRelease::kAll)) {
                    if (load) load->Note(r.error, r.first);
                    continue;
                }
                if (how == ILTiffRelease::kFirst) {
                    // The one failure of the step: what it means.
                    char words[512];
                    InOurWords(r.first, words);
                    Send(r.error, words);
                    sent = true;
                    continue; // its repeats restate it
                }
                Send(r.error, r.first);
                sent = true;
            }
            repeats_[kept++] = r;
        }
        used_ = kept;
    }

    // The first error held, or null.
    const char* FirstHeld() const {
        for (size_t i = 0; i < used_; ++i)
            if (repeats_[i].held) return repeats_[i].first;
        return nullptr;
    }

    void Mute() { muted_ = true; }

    // A tag libtiff dropped because its values are not in the file.
    void LoseTag(std::string_view name) {
        if (!lostTag_[0])
            std::snprintf(lostTag_, sizeof lostTag_, "%.*s", static_cast<int>(name.size()),
                          name.data());
    }
    const char* LostTag() const { return lostTag_[0] ? lostTag_ : nullptr; }

    // The gathering of the load that reads the file, if any.
    ILLoadOutcome* Load() const { return reading_ ? ILLoadOutcome::Of(h_) : nullptr; }
    void SetReading() { reading_ = true; }

    // What codecs warned of while decoding strips or tiles that arrived
    // whole: told once, with the count of the others, when the file closes.
    void DecodeWarning(const char* text, uint32_t count) {
        if (decodeWarnings_ == 0) std::snprintf(decodeWarning_, sizeof decodeWarning_, "%s", text);
        decodeWarnings_ += count;
    }

    void Flush() {
        if (decodeWarnings_ == 1)
            Send(false, decodeWarning_);
        else if (decodeWarnings_ > 1)
            ILWarningF(h_, "%s (and %u more like it)", decodeWarning_, decodeWarnings_ - 1);
        decodeWarnings_ = 0;
        if (muted_) used_ = 0;
        for (size_t i = 0; i < used_; ++i) {
            const Repeat& r = repeats_[i];
            if (r.held) Send(r.error, r.first);
            if (r.more == 1) Send(r.error, r.last);
            if (r.more <= 1) continue;
            char text[512];
            std::snprintf(text, sizeof text, "%s (and %u more like it)", r.last, r.more - 1);
            Send(r.error, text);
        }
        used_ = 0;
        holding_ = false;
    }

private:
    struct Repeat {
        const char* format; // libtiff's and the loader's formats are literals
        bool error;
        uint32_t more;   // reports after the first
        bool held;       // the first is held, not yet reported
        char first[512]; // the first, while held
        char last[512];  // the latest of the repeats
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
    bool holding_ = false;
    bool muted_ = false;
    bool reading_ = false;
    char decodeWarning_[512] = {};
    uint32_t decodeWarnings_ = 0;
    char lostTag_[64] = {};
};

MessageLog* LogOf(TIFF* tif) {
    return static_cast<MessageLog*>(TIFFGetClientInfo(tif, kMessageLog));
}

// How libtiff's PackBits decoder notes data that end inside a run.
constexpr char kCutData[] = "Terminating PackBitsDecode";

// How libtiff's fax decoder notes data that end inside a row, and a row
// whose codes make fewer or more pixels than its width.
constexpr char kFaxEnded[] = "Premature EOF at line ";
constexpr char kFaxRowLength[] = "%s at line %u of %s %u (got %u, expected %u)";

// How libtiff's JPEG codec notes a strip or tile whose JPEG data hold a
// smaller picture than it: the rows and columns missing are never decoded.
constexpr char kImproperJpegSize[] = "Improper JPEG strip/tile size";
// libjpeg's warnings reach libtiff's handlers under these modules (of the
// JPEG and the old-style JPEG codec), as the one argument of the format
// "%s": libjpeg's own texts, which are never told, but say what happened to
// the data.
constexpr const char* kLibjpegModules[] = {"JPEGLib", "LibJpeg"};
constexpr char kLibjpegEnded[] = "Premature end of JPEG file";
constexpr char kLibjpegSegmentEnded[] = "premature end of data segment";

// The strip or tile a reader has libtiff decode, if any.
ILTiffChunkRead* ChunkRead(TIFF* tif) {
    return tif ? static_cast<ILTiffChunkRead*>(TIFFGetClientInfo(tif, kTiffChunkRead)) : nullptr;
}

bool StartsWith(const char* text, const char* start) {
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

// What libtiff or its codec said while reading a strip or tile, in words
// that name it by its index (libtiff's texts place it by a row, often that
// of the strip read before it) and say what is wrong with its data.
void DamageInOurWords(const char* format, const char* text, const ILTiffChunkRead& read,
                      char (&out)[512]) {
    const char* chunk = read.tile ? "tile" : "strip";
    const char* Chunk = read.tile ? "Tile" : "Strip";
    const uint32_t i = read.index;
    if (StartsWith(format, "Read error ")) {
        // "...; got %tu bytes, expected %tu": the file ends inside it.
        unsigned long long got = 0, expected = 0;
        const char* counts = std::strstr(text, "; got ");
        if (counts &&
            std::sscanf(counts, "; got %llu bytes, expected %llu", &got, &expected) == 2) {
            ILTiffCutShortText(read.tile, i, got, expected, out);
        } else {
            std::snprintf(out, sizeof out, "%s %u is cut short: the file ends inside it", Chunk, i);
        }
    } else if (StartsWith(format, "Seek error")) {
        std::snprintf(out, sizeof out, "%s %u lies beyond the end of the file", Chunk, i);
    } else if (std::strstr(format, "byte count")) {
        std::snprintf(out, sizeof out, "The image directory gives %s %u an invalid size", chunk, i);
    } else if (StartsWith(format, "No space") || std::strstr(format, "memory")) {
        // Not the allocator's refusal (that ends the read as "Out of
        // memory"): libtiff's bound on one allocation, set by the file's size.
        std::snprintf(out, sizeof out, "%s %u claims more data than the file can hold", Chunk, i);
    } else if (StartsWith(format, "Discarding ")) {
        unsigned long long extra = 0;
        std::sscanf(text, "Discarding %llu", &extra);
        std::snprintf(out, sizeof out,
                      "The compressed data of %s %u are damaged: they decode to %s bytes more "
                      "than its rows hold",
                      chunk, i, ILGroupedBytes(extra).text);
    } else if (StartsWith(format, kImproperJpegSize)) {
        unsigned wantW = 0, wantH = 0, gotW = 0, gotH = 0;
        const char* sizes = std::strstr(text, "expected ");
        if (sizes &&
            std::sscanf(sizes, "expected %ux%u, got %ux%u", &wantW, &wantH, &gotW, &gotH) == 4)
            std::snprintf(out, sizeof out,
                          "The JPEG data of %s %u hold %u x %u pixels, not the %u x %u of the %s",
                          chunk, i, gotW, gotH, wantW, wantH, chunk);
        else
            std::snprintf(out, sizeof out, "The JPEG data of %s %u hold too few pixels", chunk, i);
    } else if (std::strstr(format, "Not enough data") || std::strstr(format, "Premature EOF") ||
               StartsWith(format, kCutData) || std::strstr(text, kLibjpegEnded) ||
               std::strstr(text, kLibjpegSegmentEnded)) {
        std::snprintf(out, sizeof out, "The compressed data of %s %u end too early", chunk, i);
    } else if (std::strcmp(format, kFaxRowLength) == 0) {
        unsigned got = 0, expected = 0;
        const char* counts = std::strstr(text, "(got ");
        // The decoder counts the pixels a row's codes made: fewer than the
        // width, the row ended early; more, a run passed the row's end.
        if (counts && std::sscanf(counts, "(got %u, expected %u)", &got, &expected) == 2 &&
            got < expected)
            std::snprintf(out, sizeof out,
                          "The compressed data of %s %u are damaged: a row ends after %s of its "
                          "%s pixels",
                          chunk, i, ILGroupedBytes(got).text, ILGroupedBytes(expected).text);
        else if (counts && got > expected)
            std::snprintf(out, sizeof out,
                          "The compressed data of %s %u are damaged: a row's codes run past its "
                          "width of %s pixels",
                          chunk, i, ILGroupedBytes(expected).text);
        else
            std::snprintf(out, sizeof out, "The compressed data of %s %u are damaged", chunk, i);
    } else if (StartsWith(format, "Uncompressed data (not supported)")) {
        std::snprintf(out, sizeof out, "%s %u holds uncompressed fax rows, which cannot be read",
                      Chunk, i);
    } else {
        // Bad codes, broken tables, a decoder's refusal, rows of the wrong
        // length: the data are not what their compression makes.
        std::snprintf(out, sizeof out, "The compressed data of %s %u are damaged", chunk, i);
    }
}

// libtiff starts some complaints with the path it opened ("%s: Can not
// read TIFF directory count"); the caller names the file it loaded or
// saved, so the text goes on after it.
const char* WithoutFileName(TIFF* tif, const char* text) {
    const char* name = tif ? TIFFFileName(tif) : nullptr;
    if (!name || !*name) return text;
    const size_t n = std::strlen(name);
    if (std::strncmp(text, name, n) == 0 && std::strncmp(text + n, ": ", 2) == 0)
        return text + n + 2;
    return text;
}

// What codecs note of data in a form writers have long left (LZW codes of
// libtiff's first versions, old-style JPEG): read whole all the same.
bool OldForm(const char* format) {
    static constexpr const char* kOldForms[] = {"Old-style LZW codes",
                                                "Deprecated and troublesome old-style JPEG"};
    for (const char* old : kOldForms)
        if (std::strncmp(format, old, std::strlen(old)) == 0) return true;
    return false;
}

// Whether the fax decoder's warning says a row's codes did not make its
// width (a row ended early or ran long: the codes after it are misread) or
// the data ended inside a row: rows are lost, though the strip arrives whole.
bool FaxRowLost(const char* format) {
    return StartsWith(format, kFaxEnded) || std::strcmp(format, kFaxRowLength) == 0;
}

// libjpeg's text, when libtiff's JPEG codec passes one on.
const char* LibjpegText(const char* module, const char* format, va_list args) {
    if (!module || std::strcmp(format, "%s") != 0 ||
        std::none_of(std::begin(kLibjpegModules), std::end(kLibjpegModules),
                     [&](const char* m) { return std::strcmp(module, m) == 0; }))
        return nullptr;
    va_list copy;
    va_copy(copy, args);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    return text;
}

// Whether libjpeg's warning says that coded data were lost: a bad code, a
// marker out of place, bytes skipped, data that end early, coefficient
// bits sent out of order. Its other warnings (an unknown JFIF revision or
// colour transform, an ICC marker it would not read itself) do not.
bool LibjpegLostData(const char* text) {
    if (StartsWith(text, "Corrupt JPEG data")) return !std::strstr(text, "ICC");
    return StartsWith(text, kLibjpegEnded) || StartsWith(text, "Inconsistent progression");
}

// libjpeg's refusal of a coding process it does not decode, in the words
// a JPEG file gets; null for other texts.
const char* UnsupportedJpegProcess(const char* text) {
    unsigned sof = 0;
    if (std::sscanf(text, "Unsupported JPEG process: SOF type 0x%x", &sof) != 1) return nullptr;
    switch (sof) {
        case 0xC3:
        case 0xC7:
        case 0xCB:
        case 0xCF:
            return "Lossless JPEG data are not supported";
        case 0xC5:
        case 0xC6:
        case 0xCD:
        case 0xCE:
            return "Hierarchical JPEG data are not supported";
        default:
            return "The JPEG data use a coding process that is not supported";
    }
}

// A message about the strip or tile being read is damage, which its reader
// reports once for the whole load (the first reason is kept); others go to
// the file's log.
void Report(TIFF* tif, MessageLog* log, bool error, const char* format, va_list args) {
    // libtiff puts the file's path into some texts: formatted whole, a long
    // one is shortened to leave room for the reason after it.
    char formatted[kILFormattedMessageBytes];
    std::vsnprintf(formatted, sizeof formatted, format, args);
    char text[512];
    ILFitMessage(WithoutFileName(tif, formatted), text);
    ILTiffChunkRead* read = ChunkRead(tif);
    if (read && error) {
        if (const char* process = UnsupportedJpegProcess(text)) {
            read->unsupported = true;
            std::snprintf(read->reason, sizeof read->reason, "%s", process);
        }
        if (read->unsupported) return;
        if (read->errors++ == 0 || read->provisional) {
            read->provisional = std::strncmp(format, kCutData, sizeof kCutData - 1) == 0;
            DamageInOurWords(format, text, *read, read->reason);
        }
        return;
    }
    ILLoadOutcome* load = log->Load();
    if (read && load) {
        if (OldForm(format)) {
            load->Note(false, text);
        } else if (read->warnings++ == 0) {
            std::memcpy(read->warning, text, sizeof text);
        }
        return;
    }
    log->Report(error, format, text);
}

// The tag name libtiff quotes in a complaint ("Incorrect value for
// \"Compression\""), or empty.
std::string_view QuotedTag(const char* text) {
    const char* name = std::strchr(text, '"');
    if (!name) return {};
    ++name;
    const char* end = std::strchr(name, '"');
    return end ? std::string_view(name, static_cast<size_t>(end - name)) : std::string_view{};
}

// libtiff's reason for not opening a file, in words that say what is wrong
// with it, and the result that goes with them: one a user can act on for
// every complaint, never libtiff's own text.
ILResult InOurWords(const char* text, char (&out)[512]) {
    const auto say = [&](ILResult result, const char* words) {
        std::snprintf(out, sizeof out, "%s", words);
        return result;
    };
    const std::string_view tag = QuotedTag(text);
    const int length = static_cast<int>(tag.size());
    if (StartsWith(text, "TIFF directory is missing required \"")) {
        std::snprintf(out, sizeof out, "The image directory lacks the required %.*s tag", length,
                      tag.data());
        return IL_CANNOT_OPEN;
    }
    // libtiff's budget for one allocation is set from the file's size: a
    // claim beyond it comes from the file, not from a lack of memory.
    if (std::strstr(text, "byte limit"))
        return say(IL_CANNOT_OPEN,
                   "The image directory claims more data than the file can hold: it is damaged");
    if (std::strstr(text, "memory") || std::strstr(text, "Cannot allocate"))
        return say(IL_OUT_OF_MEMORY, "Out of memory");
    if (std::strcmp(text, "Cannot read TIFF header") == 0)
        return say(IL_CANNOT_OPEN, "The file is too short for a TIFF header");
    if (StartsWith(text, "Not a TIFF"))
        return say(IL_CANNOT_OPEN, "The file's TIFF header is damaged");
    if (!tag.empty()) {
        // A value libtiff cannot take for a tag it needs: a wrong count,
        // type or value, or one that is cut off.
        const char* kind = std::strstr(text, "IO error") ? "cannot be read: the file is cut short"
                                                         : "holds an invalid value";
        std::snprintf(out, sizeof out, "The image directory's %.*s tag %s", length, tag.data(),
                      kind);
        return IL_CANNOT_OPEN;
    }
    if (StartsWith(text, "Cannot handle zero"))
        return say(IL_CANNOT_OPEN, "The image directory describes no image data");
    if (std::strstr(text, "IFD loop") || std::strstr(text, "TIFF directories"))
        return say(IL_CANNOT_OPEN, "The file's chain of image directories is damaged");
    return say(IL_CANNOT_OPEN,
               "The image directory cannot be read: the file is cut short or damaged");
}

// libtiff short of memory while it reads a directory drops the tag whose
// values found none and reads on ("Failed to allocate memory for ...",
// "Out of memory reading of ..."; an embedded profile, EXIF, XMP): the load
// would not give what the file holds, so it answers -100.
bool TagWantedMemory(TIFF* tif, MessageLog* log, const char* format) {
    if (ChunkRead(tif) || !ILLoadOutcome::Of(log->handle())) return false;
    if (!StartsWith(format, "Out of memory reading of ") &&
        !StartsWith(format, "Failed to allocate memory for "))
        return false;
    ILReportOutOfMemory(log->handle(), 0);
    ILLoadWantsMemory(log->handle());
    return true;
}

} // namespace

void ILTiffCutShortText(bool tile, uint32_t index, uint64_t got, uint64_t expected,
                        char (&out)[512]) {
    std::snprintf(out, sizeof out, "%s %u is cut short: %s of its %s bytes are in the file",
                  tile ? "Tile" : "Strip", index, ILGroupedBytes(got).text,
                  ILGroupedBytes(expected).text);
}

void ILTiffPassDecodeWarnings(TIFF* tif, const ILTiffChunkRead& read) {
    MessageLog* log = LogOf(tif);
    if (read.warnings == 0 || !log->Load()) return;
    log->DecodeWarning(read.warning, read.warnings);
}

int ILTiffErrorHandler(TIFF* tif, void* log, const char*, const char* format, va_list args) {
    if (TagWantedMemory(tif, static_cast<MessageLog*>(log), format)) return 1;
    Report(tif, static_cast<MessageLog*>(log), true, format, args);
    return 1; // handled: libtiff's process-wide handler stays silent
}

int ILTiffWarningHandler(TIFF* tif, void* log, const char* module, const char* format,
                         va_list args) {
    auto* messages = static_cast<MessageLog*>(log);
    if (TagWantedMemory(tif, messages, format)) return 1;
    // A tag whose values the file does not hold (it is cut short inside or
    // before them) is dropped: the load says what it lost.
    if (!ChunkRead(tif) && StartsWith(format, "IO error during reading of")) {
        va_list copy;
        va_copy(copy, args);
        char text[512];
        std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        const std::string_view tag = QuotedTag(text);
        messages->LoseTag(tag.empty() ? std::string_view("unknown") : tag);
    }
    const char* libjpeg = LibjpegText(module, format, args);
    // A codec that throws decoded data away (PackBits runs beyond their
    // strip) still delivers whole strips: while a reader counts, that is
    // damage, an error. PackBits data that end inside a run are damage too,
    // as are JPEG data that hold fewer pixels than their strip or that
    // libjpeg found damaged.
    const bool damage =
        ChunkRead(tif) &&
        (StartsWith(format, "Discarding ") || StartsWith(format, kCutData) ||
         StartsWith(format, kImproperJpegSize) || FaxRowLost(format) ||
         (libjpeg && LibjpegLostData(libjpeg)));
    // libjpeg's other notes leave the picture whole: counted, never told.
    ILLoadOutcome* load = messages->Load();
    if (libjpeg && !damage && load) {
        load->Note(false, libjpeg);
        return 1;
    }
    Report(tif, messages, damage, format, args);
    return 1;
}

void ILTiffHoldErrors(TIFF* tif) {
    LogOf(tif)->Hold();
}

bool ILTiffHeldErrors(TIFF* tif) {
    return LogOf(tif)->FirstHeld() != nullptr;
}

void ILTiffReleaseErrors(TIFF* tif, ILTiffRelease how) {
    LogOf(tif)->Release(how);
}

void ILTiffMute(TIFF* tif) {
    LogOf(tif)->Mute();
}

const char* ILTiffLostTag(TIFF* tif) {
    return LogOf(tif)->LostTag();
}

void ILTiffCloser::operator()(TIFF* tif) const {
    // What closing says (a failed write of the last data) goes out after
    // what the log kept.
    std::unique_ptr<MessageLog> log(LogOf(tif));
    log->Flush();
    TIFFClose(tif);
    log->Flush();
}

ILResult ILTiffOpen(ILHandle* h, const char16_t* path, const char* mode, uint64_t maxAlloc,
                    TIFF** opened) {
    *opened = nullptr;
    const bool reading = mode[0] == 'r';
    const auto utf8 = ILPathToUtf8(path);
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    auto log = std::make_unique<MessageLog>(h);
    if (!utf8 || !options) return ILReportOpenFailed(h, reading);
    if (reading) log->SetReading();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ILTiffErrorHandler, log.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ILTiffWarningHandler, log.get());
    if (maxAlloc)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxAlloc));
    // One failure to open is one message: for a file being read libtiff's
    // first complaint, which names what it could not read; for one being
    // written the system's reason, which libtiff only puts after the path.
    log->Hold();
    TIFF* tif = TIFFOpenExt(utf8->c_str(), mode, options.get());
    const int openError = errno;
    if (!tif) {
        if (reading) {
            const char* complaint = log->FirstHeld();
            if (!complaint) return ILReportOpenFailed(h, true);
            char words[512];
            const ILResult result = InOurWords(complaint, words);
            ILError(h, words);
            return result;
        }
        errno = openError;
        return ILReportErrno(h, false);
    }
    log->Release(ILTiffRelease::kAll);
    TIFFSetClientInfo(tif, log.release(), kMessageLog);
    *opened = tif;
    return IL_OK;
}
