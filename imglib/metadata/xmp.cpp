// XMP metadata on the XMP toolkit (exempi), which the first parse sets up and
// the last live handle terminates.
#include <cstring>
#include <string_view>

#include <exempi/xmp.h>

#include "imglib/handle.h"
#include "imglib/message_sink.h"
#include "imglib/system/lazy_library.h"
#include "imglib/setup/lazy_setup.h"
#include "imglib/metadata/info.h"

namespace {

// Set up on first need: most programs never meet an XMP packet, and the
// toolkit's start costs about half a millisecond.
ILLazySetUp g_toolkit{xmp_terminate};

// The toolkit parses nested elements by recursion: 200,000 levels, which a
// compressed PNG text carries in under 2 KB, overflow any stack. Real
// packets nest a dozen levels or so.
constexpr size_t kMaxDepth = 256;

constexpr char kDamaged[] = "The XMP packet is damaged - packet ignored";

// Where the text `end` ends after `from`, or npos.
size_t After(std::string_view xml, size_t from, std::string_view end) {
    const size_t at = xml.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
}

enum class Shape { kWhole, kTooDeep, kBroken };

// The end of an element's name in a tag from `from` on.
size_t NameEnd(std::string_view xml, size_t from) {
    const size_t end = xml.find_first_of(" \t\r\n/>", from);
    return end == std::string_view::npos ? xml.size() : end;
}

// Whether the packet is well-formed as far as its elements go, and no
// element lies deeper than kMaxDepth: comments, processing instructions,
// declarations and CDATA sections end, each end tag closes the element
// last opened, and every element is closed. Quoted attribute values may
// hold '>'. A packet cut short (a JPEG segment whose length was lowered)
// is told here, before the toolkit, which would print its own complaint.
Shape PacketShape(std::string_view xml) {
    std::string_view open[kMaxDepth];
    size_t depth = 0;
    for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<!--")) {
            at = After(xml, at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = After(xml, at + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            at = After(xml, at + 2, "?>");
        } else if (rest.starts_with("</")) {
            const std::string_view name = xml.substr(at + 2, NameEnd(xml, at + 2) - (at + 2));
            if (depth == 0 || open[depth - 1] != name) return Shape::kBroken;
            --depth;
            at = After(xml, at + 2, ">");
        } else {
            char quote = 0;
            size_t end = at + 1;
            for (; end < xml.size(); ++end) {
                const char c = xml[end];
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (end >= xml.size()) return Shape::kBroken;
            if (xml[end - 1] != '/' && rest[1] != '!') {
                if (depth == kMaxDepth) return Shape::kTooDeep;
                open[depth++] = xml.substr(at + 1, NameEnd(xml, at + 1) - (at + 1));
            }
            at = end + 1;
        }
        if (at == std::string_view::npos) return Shape::kBroken;
    }
    return depth == 0 ? Shape::kWhole : Shape::kBroken;
}

} // namespace

bool ILParseXMP(XmpPtr* holder, size_t length, const char* packet) {
    return ILParseXMP(nullptr, holder, length, packet);
}

bool ILParseXMP(ILHandle* h, XmpPtr* holder, size_t length, const char* packet) {
    if (!holder) return false;
    if (*holder || length < 9 || !packet) return *holder != nullptr;
    switch (PacketShape(std::string_view(packet, length))) {
        case Shape::kTooDeep:
            ILMetadataWarning(h, "XMP packet nested too deeply - packet ignored");
            return false;
        case Shape::kBroken:
            ILMetadataWarning(h, kDamaged);
            return false;
        case Shape::kWhole:
            break;
    }
    if (!ILUseMetadataLibraries(h, ILLibraryUse::Xmp, "XMP") || !ILUseXmpToolkit()) return false;
    // exempi turns the toolkit's exceptions into a null result.
    *holder = xmp_new(packet, length);
    if (!*holder) ILMetadataWarning(h, kDamaged);
    return *holder != nullptr;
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
