// An XMP packet before the XMP toolkit sees it: its text in UTF-8, whatever
// encoding of Unicode it came in, and whether that text is well-formed XML.
// What the toolkit would refuse is told here: the toolkit prints its own
// complaint about every packet it refuses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ILXmpShape { kWhole, kTooDeep, kBroken };

// The toolkit parses nested elements by recursion: 200,000 levels, which a
// compressed PNG text carries in under 2 KB, overflow any stack. Real
// packets nest a dozen levels or so.
inline constexpr size_t IL_XMP_MAX_DEPTH = 256;

// The packet's text in UTF-8 without a byte-order mark or XML declaration
// (which would name the encoding it came in) into text, pointing into the
// packet or into converted. The XMP packet rules allow UTF-8, UTF-16 and
// UTF-32 of either byte order, told by a byte-order mark or by the zero
// bytes around the first character. False when the bytes are no text of
// their encoding. May throw std::bad_alloc.
bool ILXmpPacketText(std::string_view packet, std::string* converted, std::string_view* text);

// Whether the text is one well-formed XML element with namespaces: tags,
// comments, processing instructions and CDATA sections end, each end tag
// closes the element last opened, attributes are quoted and not repeated,
// every prefix is declared, every reference is a character or one of the
// five predefined entities, no document type, and nothing but white space
// and processing instructions around the element. No element lies deeper
// than IL_XMP_MAX_DEPTH. May throw std::bad_alloc.
ILXmpShape ILXmpPacketShape(std::string_view xml);

// The well-formed text as the toolkit must be given it to read what the XML
// holds: the toolkit takes a hexadecimal character reference of one or two
// digits for an escaped control character and makes it a space, whatever
// its value, in character data and CDATA sections alike. Hexadecimal
// references are spelled in decimal, and a CDATA section is split after
// each "&" that "#x" follows. The text itself when it holds no "&#x", else
// spelled. May throw std::bad_alloc.
std::string_view ILXmpSpellReferences(std::string_view xml, std::string* spelled);
