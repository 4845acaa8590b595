// XMP metadata on the XMP toolkit (exempi), which the first parse sets up and
// the last live handle terminates.
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <ostream>
#include <new>
#include <string>
#include <string_view>

#include <exempi/xmp.h>

#include "imglib/handle.h"
#include "imglib/load_outcome.h"
#include "imglib/message_sink.h"
#include "imglib/system/lazy_library.h"
#include "imglib/setup/lazy_setup.h"
#include "imglib/metadata/info.h"
#include "imglib/metadata/xmp_packet.h"

// The standard error stream, declared as <iostream> declares it: that header
// would bring the streams' start-up object into this file, and the library
// runs nothing before main. The stream is only touched around toolkit calls,
// once the toolkit, whose own start-up sets up the streams, is loaded.
namespace std {
extern ostream cerr;
}

namespace {

// Set up on first need: most programs never meet an XMP packet, and the
// toolkit's start costs about half a millisecond.
ILLazySetUp g_toolkit{xmp_terminate};

constexpr char kDamaged[] = "The XMP packet is damaged - packet ignored";

// exempi writes the text of every exception it catches to std::cerr (the
// toolkit's "XML parsing failure", the runtime's "std::bad_alloc"), with no
// switch to stop it, and no library's text is ours to show: the stream is
// muted while a toolkit call runs (counted, for calls on several threads).
class QuietToolkit {
public:
    QuietToolkit() {
        std::lock_guard<std::mutex> hold(lock_);
        if (calls_++ == 0) {
            state_ = std::cerr.rdstate();
            std::cerr.setstate(std::ios::badbit);
        }
    }
    ~QuietToolkit() {
        std::lock_guard<std::mutex> hold(lock_);
        if (--calls_ == 0) std::cerr.clear(state_);
    }
    QuietToolkit(const QuietToolkit&) = delete;
    QuietToolkit& operator=(const QuietToolkit&) = delete;

private:
    static inline std::mutex lock_;
    static inline int calls_ = 0;
    static inline std::ios::iostate state_ = std::ios::goodbit;
};

} // namespace

bool ILParseXMP(XmpPtr* holder, size_t length, const char* packet) {
    return ILParseXMP(nullptr, holder, length, packet);
}

bool ILParseXMP(ILHandle* h, XmpPtr* holder, size_t length, const char* packet) {
    if (!holder) return false;
    if (*holder || !packet) return *holder != nullptr;
    // A packet of no bytes, or of white space alone, holds nothing to read
    // or to lose: it is none. (In PNG a packet in UTF-16 or UTF-32 whose
    // first byte is zero arrives so too: libpng ends the text there.)
    if (std::all_of(packet, packet + length,
                    [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
        return false;
    // A few other bytes (PNG's text ends at the first zero byte of a packet
    // in UTF-16) are a damaged packet. Text in another encoding than UTF-8
    // is given to the toolkit in UTF-8, which it reads whatever the packet's
    // wrapper says.
    std::string converted, spelled;
    std::string_view text;
    ILXmpShape shape = ILXmpShape::kBroken;
    try {
        if (length > 8 && ILXmpPacketText({packet, length}, &converted, &text))
            shape = ILXmpPacketShape(text);
        if (shape == ILXmpShape::kWhole) text = ILXmpSpellReferences(text, &spelled);
    } catch (const std::bad_alloc&) {
        ILReportOutOfMemory(h, 0);
        ILLoadWantsMemory(h);
        return false;
    }
    switch (shape) {
        case ILXmpShape::kTooDeep:
            ILMetadataWarning(h, "XMP packet nested too deeply - packet ignored");
            return false;
        case ILXmpShape::kBroken:
            ILMetadataWarning(h, kDamaged);
            return false;
        case ILXmpShape::kWhole:
            break;
    }
    if (!ILUseMetadataLibraries(h, ILLibraryUse::Xmp, "XMP")) return false;
    // exempi turns the toolkit's exceptions into a null result; one that
    // ran out of memory (its XML parser then says only "XML parsing
    // failure") leaves the allocator's errno.
    QuietToolkit quiet;
    errno = 0;
    const bool ready = ILUseXmpToolkit();
    if (ready) *holder = xmp_new(text.data(), text.size());
    if (*holder) return true;
    if (errno == ENOMEM) {
        ILReportOutOfMemory(h, 0);
        ILLoadWantsMemory(h);
    } else if (ready) {
        ILMetadataWarning(h, kDamaged);
    }
    return false;
}

bool ILHasXMP(XmpPtr xmp) {
    return xmp != nullptr;
}

void ILFreeXMP(XmpPtr* holder) {
    if (!holder || !*holder) return;
    xmp_free(*holder);
    *holder = nullptr;
}

bool ILUseXmpToolkit() {
    char reason[256];
    if (ILCheckLibraries(ILGetUseLibraries(ILLibraryUse::Xmp), reason, sizeof reason) != IL_OK)
        return false;
    return ILEnsureSetUp(&g_toolkit, [] { return xmp_init(); });
}
