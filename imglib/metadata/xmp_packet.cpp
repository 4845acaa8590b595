/*
 * Checks an XMP packet and puts it into the form ILParseXMP hands to the toolkit, in three steps
 * that the caller takes in order. ILXmpPacketText finds the encoding from a byte-order mark or
 * from the zero bytes of the first character. It checks UTF-8, or converts UTF-16 and UTF-32 into
 * UTF-8, and it strips the XML declaration and trailing zero bytes. ILXmpPacketShape runs Walk,
 * one forward pass that checks well-formedness with namespaces: a single root element, matching
 * end tags, declared prefixes, no repeated attributes, resolvable references, and a nesting limit
 * that is reported as its own result. ILXmpSpellReferences relies on that check and rewrites
 * hexadecimal character references in decimal. Every view returned points into the packet or into
 * a string the caller passed, and that storage must outlive the view.
 */
#include "imglib/metadata/xmp_packet.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

enum class Encoding { kUtf8, kUtf16Be, kUtf16Le, kUtf32Be, kUtf32Le };

// The encoding, and how many leading bytes Detect took for a mark; ILXmpPacketText cuts those
// bytes off before decoding.
struct Detected {
    Encoding encoding;
    size_t mark; // bytes of the byte-order mark
};

bool StartsWith(std::string_view bytes, std::string_view start) {
    // substr clamps to the view's size, so bytes shorter than start compare unequal instead of
    // being read past their end.
    return bytes.substr(0, start.size()) == start;
}

using namespace std::string_view_literals;

// A mark first, else the zero bytes of the first character (every packet
// starts with an ASCII character: white space or '<').
Detected Detect(std::string_view p) {
    // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, so it is tested first.
    if (StartsWith(p, "\0\0\xFE\xFF"sv)) return {Encoding::kUtf32Be, 4};
    if (StartsWith(p, "\xFF\xFE\0\0"sv)) return {Encoding::kUtf32Le, 4};
    if (StartsWith(p, "\xFE\xFF"sv)) return {Encoding::kUtf16Be, 2};
    if (StartsWith(p, "\xFF\xFE"sv)) return {Encoding::kUtf16Le, 2};
    if (StartsWith(p, "\xEF\xBB\xBF"sv)) return {Encoding::kUtf8, 3};
    // With no mark, '<' is 00 00 00 3C in UTF-32BE and 3C 00 00 00 in UTF-32LE. The second would
    // also pass the UTF-16LE test, so the four-byte tests come first. Anything else, including
    // text too short to tell, is taken as UTF-8.
    if (p.size() >= 4 && !p[0] && !p[1] && !p[2] && p[3]) return {Encoding::kUtf32Be, 0};
    if (p.size() >= 4 && p[0] && !p[1] && !p[2] && !p[3]) return {Encoding::kUtf32Le, 0};
    if (p.size() >= 2 && !p[0] && p[1]) return {Encoding::kUtf16Be, 0};
    if (p.size() >= 2 && p[0] && !p[1]) return {Encoding::kUtf16Le, 0};
    return {Encoding::kUtf8, 0};
}

bool IsScalar(uint32_t c) {
    // A Unicode scalar value: no higher than U+10FFFF and outside the surrogates D800 to DFFF.
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Whether the bytes are UTF-8 in its shortest form, of scalar values only.
bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t lead = static_cast<uint8_t>(s[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's high bits give the number of continuation bytes and its low bits the top
        // of the value. A continuation byte, or F8 to FF, fails as a lead.
        size_t more = 0;
        uint32_t c = 0;
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            c = lead & 0x07;
        } else {
            return false;
        }
        // The lead and all of its continuation bytes must lie inside the view.
        if (s.size() - i <= more) return false;
        for (size_t k = 1; k <= more; ++k) {
            const uint8_t next = static_cast<uint8_t>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        // Rejects overlong forms by the least value each length may hold: C0 80 decodes to 0,
        // below 0x80, and fails. F5 80 80 80 decodes to 0x140000 and fails as past U+10FFFF.
        constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[more] || !IsScalar(c)) return false;
        i += more + 1;
    }
    return true;
}

// Expects a scalar value; its only caller checks IsScalar first. U+20AC gives E2 82 AC.
void AppendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | c >> 6));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | c >> 12));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | c >> 18));
        out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 or UTF-32 into UTF-8; false for a lone surrogate, a value past
// Unicode or bytes that do not fill the last unit.
bool ToUtf8(std::string_view s, size_t unit, bool bigEndian, std::string* out) {
    // A trailing partial unit fails the whole packet.
    if (s.size() % unit) return false;
    out->clear();
    // Reserves three bytes per unit, the most that a UTF-16 unit outside a pair produces.
    out->reserve(s.size() / unit * 3);
    auto read = [&](size_t at) {
        uint32_t v = 0;
        for (size_t k = 0; k < unit; ++k) {
            // Builds the unit most significant byte first: big-endian reads its bytes in order,
            // little-endian from the unit's last byte back.
            const uint32_t b = static_cast<uint8_t>(s[at + (bigEndian ? k : unit - 1 - k)]);
            v = v << 8 | b;
        }
        return v;
    };
    for (size_t at = 0; at < s.size(); at += unit) {
        uint32_t c = read(at);
        // A high surrogate followed by a low one joins into one value: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A high surrogate without a low partner stays as it is
        // and fails IsScalar below, as does any surrogate in UTF-32.
        if (unit == 2 && c >= 0xD800 && c <= 0xDBFF && at + 2 < s.size()) {
            const uint32_t low = read(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (!IsScalar(c)) return false;
        AppendUtf8(out, c);
    }
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ASCII as XML names go; the bytes of other characters count as letters.
bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The characters XML 1.0 allows: tab, line feed, carriage return and everything from 0x20 up,
// except the surrogates, FFFE and FFFF.
bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether every '&' in character data or an attribute value starts a
// character reference or one of the predefined entities: there is no
// document type to declare others.
bool ReferencesResolve(std::string_view text) {
    for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        // A reference runs from '&' to the next ';', and an '&' with no ';' after it fails.
        const size_t semicolon = text.find(';', amp);
        if (semicolon == std::string_view::npos) return false;
        const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
        if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot")
            continue;
        if (name.size() < 2 || name[0] != '#') return false;
        // Only a lowercase x marks hexadecimal; "&#X41;" fails on the digit X.
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // At most eight digits keeps the value within 32 bits: FFFFFFFF in hex, 99999999 in
        // decimal. Example: "&#x41;" gives 0x41, which passes IsXmlChar.
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t c = 0;
        for (const char d : digits) {
            uint32_t v = 0;
            if (d >= '0' && d <= '9') v = d - '0';
            else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
            else return false;
            c = c * (hex ? 16 : 10) + v;
        }
        if (!IsXmlChar(c)) return false;
    }
    return true;
}

// A name with namespaces has at most one colon, between its prefix and its
// local part.
bool IsQualified(std::string_view name) {
    // Accepts rdf:about or about; rejects :a, a: and a:b:c.
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ||
           (colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == name.npos);
}

std::string_view Prefix(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

std::string_view Local(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class Walk {
public:
    explicit Walk(std::string_view xml) : xml_(xml) {}

    // Alternates between the text before the next '<' and the markup that '<' starts. Outside the
    // root (depth 0) text must be blank; inside, its references must resolve and it must hold no
    // "]]>". Gives kWhole only for exactly one root element with every element closed, so an empty
    // document is kBroken.
    ILXmpShape Run() {
        bool root = false;
        while (at_ < xml_.size()) {
            const size_t tag = xml_.find('<', at_);
            // With no further '<', tag is npos and the text runs to the end, so trailing text is
            // checked before the loop stops.
            const std::string_view text = xml_.substr(at_, tag - at_);
            if (!(depth_ ? ReferencesResolve(text) && text.find("]]>") == text.npos
                         : Blank(text)))
                return ILXmpShape::kBroken;
            if (tag == std::string_view::npos) break;
            at_ = tag;
            const std::string_view rest = xml_.substr(at_);
            bool whole = true;
            if (rest.starts_with("<!--")) {
                whole = Skip("<!--", "-->", true);
            } else if (rest.starts_with("<![CDATA[")) {
                // A CDATA section is allowed only inside an element.
                whole = depth_ && Skip("<![CDATA[", "]]>", false);
            } else if (rest.starts_with("<?")) {
                whole = Instruction();
            } else if (rest.starts_with("<!")) {
                whole = false; // a document type
            } else if (rest.starts_with("</")) {
                whole = EndTag();
            } else {
                // A start tag at depth 0 after the root would be a second root element.
                if (!depth_ && root) return ILXmpShape::kBroken;
                root = true;
                const ILXmpShape shape = StartTag();
                if (shape != ILXmpShape::kWhole) return shape;
            }
            if (!whole) return ILXmpShape::kBroken;
        }
        return root && !depth_ ? ILXmpShape::kWhole : ILXmpShape::kBroken;
    }

private:
    static bool Blank(std::string_view text) {
        for (const char c : text)
            if (!IsSpace(c)) return false;
        return true;
    }

    std::string_view Name(size_t from) const {
        // An empty view means no name starts at from; every caller treats that as malformed.
        if (from >= xml_.size() || !IsNameStart(xml_[from])) return {};
        size_t end = from + 1;
        while (end < xml_.size() && IsNameChar(xml_[end]))
            ++end;
        return xml_.substr(from, end - from);
    }

    void SkipSpace() {
        while (at_ < xml_.size() && IsSpace(xml_[at_]))
            ++at_;
    }

    // A comment holds no "--".
    bool Skip(std::string_view open, std::string_view close, bool comment) {
        // Looks for the close only after the opener, so "<?>" or "<!-->" cannot close itself. With
        // comment set, any "--" inside fails.
        const size_t end = xml_.find(close, at_ + open.size());
        if (end == std::string_view::npos) return false;
        if (comment && xml_.substr(at_ + open.size(), end - at_ - open.size()).find("--") !=
                           std::string_view::npos)
            return false;
        at_ = end + close.size();
        return true;
    }

    // The XML declaration was taken away with the encoding it named: a
    // processing instruction of that name is out of place.
    bool Instruction() {
        const std::string_view target = Name(at_ + 2);
        // The target must be a name without a colon. Every spelling of xml is refused, which
        // catches a declaration that ILXmpPacketText left in place because it had no "?>".
        if (target.empty() || target.find(':') != std::string_view::npos) return false;
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
            (target[2] | 0x20) == 'l')
            return false;
        const size_t after = at_ + 2 + target.size();
        // The target must end at white space, '?' or the end of the text, so "<?pi>" fails.
        if (after < xml_.size() && !IsSpace(xml_[after]) && xml_[after] != '?') return false;
        return Skip("<?", "?>", false);
    }

    // The namespace a prefix stands for; null when it is not declared.
    const std::string_view* Namespace(std::string_view prefix) const {
        static constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
        // The xml prefix is bound without any declaration.
        if (prefix == "xml") return &kXml;
        const auto bound = bound_.find(prefix);
        // A prefix whose declarations have all been taken back keeps an empty vector, which counts
        // as undeclared.
        return bound == bound_.end() || bound->second.empty() ? nullptr : &bound->second.back();
    }

    void Declare(std::string_view prefix, std::string_view uri) {
        // Pushes onto the prefix's stack, so an inner declaration hides an outer one until
        // Undeclare pops it.
        bound_[prefix].push_back(uri);
        declared_.push_back(prefix);
    }

    // Takes back the declarations made after the first `kept`.
    void Undeclare(size_t kept) {
        for (; declared_.size() > kept; declared_.pop_back())
            bound_[declared_.back()].pop_back();
    }

    // Every prefix of the tag is declared, and no attribute is repeated, by
    // name or by local name in one namespace. Sorted, so that a tag of many
    // attributes costs no more than its length times a logarithm.
    bool Resolved(std::string_view name) {
        // Runs after all of the tag's attributes are read, so a prefix the tag declares itself
        // counts. Unprefixed attributes and xmlns declarations have no namespace and are compared
        // only by their full names.
        if (!Prefix(name).empty() && !Namespace(Prefix(name))) return false;
        expanded_.clear();
        for (const std::string_view a : attributes_) {
            if (a == "xmlns" || Prefix(a) == "xmlns" || Prefix(a).empty()) continue;
            const std::string_view* uri = Namespace(Prefix(a));
            if (!uri) return false;
            expanded_.push_back({*uri, Local(a)});
        }
        std::sort(attributes_.begin(), attributes_.end());
        std::sort(expanded_.begin(), expanded_.end());
        // Example: x:b and y:b, with x and y both bound to one URI, expand to the same pair and
        // fail.
        return std::adjacent_find(attributes_.begin(), attributes_.end()) == attributes_.end() &&
               std::adjacent_find(expanded_.begin(), expanded_.end()) == expanded_.end();
    }

    ILXmpShape StartTag() {
        const std::string_view name = Name(at_ + 1);
        if (name.empty() || !IsQualified(name)) return ILXmpShape::kBroken;
        at_ += 1 + name.size();
        const size_t declaredBefore = declared_.size();
        attributes_.clear();
        bool empty = false;
        for (;;) {
            const size_t before = at_;
            SkipSpace();
            if (at_ >= xml_.size()) return ILXmpShape::kBroken;
            if (xml_[at_] == '>') {
                ++at_;
                break;
            }
            if (xml_.substr(at_).starts_with("/>")) {
                at_ += 2;
                empty = true;
                break;
            }
            const std::string_view attribute = Name(at_);
            // at_ still equal to before means no white space came before this attribute, as in
            // a="1"b="2", which fails.
            if (at_ == before || attribute.empty() || !IsQualified(attribute))
                return ILXmpShape::kBroken;
            at_ += attribute.size();
            SkipSpace();
            if (at_ >= xml_.size() || xml_[at_] != '=') return ILXmpShape::kBroken;
            ++at_;
            SkipSpace();
            if (at_ >= xml_.size() || (xml_[at_] != '"' && xml_[at_] != '\'')) {
                return ILXmpShape::kBroken;
            }
            // The value ends at the next quote of the same kind, so an apostrophe may sit inside
            // double quotes.
            const size_t close = xml_.find(xml_[at_], at_ + 1);
            if (close == std::string_view::npos) return ILXmpShape::kBroken;
            const std::string_view value = xml_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            // '<' may not appear in a value, and the value's references must resolve as they must
            // in text.
            if (value.find('<') != std::string_view::npos || !ReferencesResolve(value))
                return ILXmpShape::kBroken;
            attributes_.push_back(attribute);
            if (attribute.starts_with("xmlns:")) {
                // xmlns: with no prefix, or a prefix bound to an empty URI, fails. A plain xmlns
                // attribute is recorded for the repeat check but binds nothing.
                if (attribute.size() == 6 || value.empty()) return ILXmpShape::kBroken;
                Declare(attribute.substr(6), value);
            }
        }
        if (!Resolved(name)) return ILXmpShape::kBroken;
        // An empty element closes at once, so the declarations it made go out of scope here.
        if (empty) {
            Undeclare(declaredBefore);
            return ILXmpShape::kWhole;
        }
        // Only elements that stay open count toward the limit, and reaching it gives kTooDeep, not
        // kBroken.
        if (depth_ == IL_XMP_MAX_DEPTH) return ILXmpShape::kTooDeep;
        // Keeps the number of declarations in force before this tag, so that EndTag takes back
        // exactly the ones this tag made.
        open_[depth_++] = {name, declaredBefore};
        return ILXmpShape::kWhole;
    }

    bool EndTag() {
        const std::string_view name = Name(at_ + 2);
        // The end tag must name the innermost open element exactly, prefix included; white space
        // may come before '>'.
        if (!depth_ || name.empty() || open_[depth_ - 1].name != name) return false;
        at_ += 2 + name.size();
        SkipSpace();
        if (at_ >= xml_.size() || xml_[at_] != '>') return false;
        ++at_;
        Undeclare(open_[--depth_].declaredBefore);
        return true;
    }

    struct Open {
        std::string_view name;
        size_t declaredBefore; // prefixes declared outside the element
    };

    // Every view the walk stores, including the prefixes and URIs in bound_, points into this
    // text.
    std::string_view xml_;
    size_t at_ = 0;
    // Open elements, innermost at depth_ - 1; depth_ never exceeds IL_XMP_MAX_DEPTH.
    Open open_[IL_XMP_MAX_DEPTH];
    size_t depth_ = 0;
    // Each prefix's namespaces in scope, innermost last, and the prefixes
    // in the order they were declared.
    std::unordered_map<std::string_view, std::vector<std::string_view>> bound_;
    std::vector<std::string_view> declared_;
    // The names of the tag being read, and its prefixed attributes as
    // namespace and local name.
    std::vector<std::string_view> attributes_;
    std::vector<std::pair<std::string_view, std::string_view>> expanded_;
};

} // namespace

// False when the bytes are not valid in the detected encoding. On success *text views the packet
// itself for UTF-8, or *converted for the wide encodings.
bool ILXmpPacketText(std::string_view packet, std::string* converted, std::string_view* text) {
    const Detected detected = Detect(packet);
    std::string_view body = packet.substr(detected.mark);
    switch (detected.encoding) {
    case Encoding::kUtf8:
        if (!IsUtf8(body)) return false;
        break;
    case Encoding::kUtf16Be:
    case Encoding::kUtf16Le:
    case Encoding::kUtf32Be:
    case Encoding::kUtf32Le: {
        const bool wide = detected.encoding == Encoding::kUtf32Be ||
                          detected.encoding == Encoding::kUtf32Le;
        const bool big = detected.encoding == Encoding::kUtf16Be ||
                         detected.encoding == Encoding::kUtf32Be;
        if (!ToUtf8(body, wide ? 4 : 2, big, converted)) return false;
        body = *converted;
        // A U+FEFF left at the start of the converted text is dropped as well.
        if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
        break;
    }
    }
    // The declaration is removed only when its "?>" is found; otherwise it stays, and Walk refuses
    // it as an instruction named xml. "<?xml-stylesheet" is kept, because its sixth byte is
    // neither white space nor '?'.
    if (body.starts_with("<?xml") && body.size() > 5 && (IsSpace(body[5]) || body[5] == '?')) {
        const size_t end = body.find("?>");
        if (end != std::string_view::npos) body.remove_prefix(end + 2);
    }
    // Some writers pad the packet with zeros, which the toolkit skips.
    while (body.ends_with('\0'))
        body.remove_suffix(1);
    *text = body;
    return true;
}

ILXmpShape ILXmpPacketShape(std::string_view xml) {
    return Walk(xml).Run();
}

std::string_view ILXmpSpellReferences(std::string_view xml, std::string* spelled) {
    // With no hexadecimal reference, the input view is returned and spelled is left as it was.
    if (xml.find("&#x") == std::string_view::npos) return xml;
    spelled->clear();
    spelled->reserve(xml.size() + xml.size() / 8);
    // Copies through the end of the markup that starts at `at`.
    auto copyThrough = [&](size_t at, std::string_view close) {
        const size_t end = xml.find(close, at);
        const size_t next = end == std::string_view::npos ? xml.size() : end + close.size();
        spelled->append(xml.substr(at, next - at));
        return next;
    };
    size_t at = 0;
    while (at < xml.size()) {
        // Text up to the next '<' or '&' is copied unchanged.
        const size_t next = xml.find_first_of("<&", at);
        spelled->append(xml.substr(at, next - at));
        if (next == std::string_view::npos) break;
        at = next;
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("&#x")) {
            // The text is well-formed: hex digits of a character up to ';'.
            const size_t semicolon = rest.find(';');
            uint32_t c = 0;
            // Example: "&#x41;" becomes "&#65;". Walk has already limited the digits to eight, so
            // the value fits in 32 bits.
            std::from_chars(rest.data() + 3, rest.data() + semicolon, c, 16);
            *spelled += "&#" + std::to_string(c) + ';';
            at += semicolon + 1;
        } else if (rest.starts_with("<!--")) {
            at = copyThrough(at, "-->");
        } else if (rest.starts_with("<?")) {
            at = copyThrough(at, "?>");
        } else if (rest.starts_with("<![CDATA[")) {
            // Inside CDATA, "&#x" is literal text. Each one is split after its '&' by closing and
            // reopening the section: "<![CDATA[&#x41;]]>" becomes
            // "<![CDATA[&]]><![CDATA[#x41;]]>". The characters stay the same, and no "&#x" is left
            // in the output.
            const size_t end = std::min(xml.find("]]>", at), xml.size());
            for (size_t amp = xml.find("&#x", at); amp < end; amp = xml.find("&#x", at)) {
                spelled->append(xml.substr(at, amp + 1 - at));
                *spelled += "]]><![CDATA[";
                at = amp + 1;
            }
            at = copyThrough(at, "]]>");
        } else {
            // Any other '<' or '&' is copied one byte at a time, so the tag body after it goes
            // through the loop as text, and a reference inside an attribute value is rewritten
            // too.
            spelled->push_back(xml[at++]);
        }
    }
    // The result views spelled and stays valid only while that string is unchanged.
    return *spelled;
}
