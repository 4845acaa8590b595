// XMP packets in every container that carries one (JPEG APP1, PNG iTXt,
// TIFF tag 700), in every encoding the packet rules allow: UTF-8, UTF-16 and
// UTF-32, either byte order, with or without a byte-order mark. A whole
// packet is read (exiftool reads the same value); one that is not
// well-formed XML (xmllint says so of its text) or not text of its encoding
// is dropped with one warning of ours, and the XMP toolkit's own complaint
// never reaches the standard error stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "imglib/imglib.h"
#include "imglib/io/path.h"
#include "imglib/memory_owner.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/test_folder.h"
#include "support/tools.h"
#include "imglib/formats/png_chunks.h"
#include "imglib/formats/tiff_files.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

// Stands for a unit that is no text of the encoding: a stray byte in UTF-8,
// a lone surrogate in UTF-16, a value past Unicode in UTF-32.
constexpr char32_t kNoText = 0xFFFFFFFF;

struct XmpEncoding {
    const char* name;
    int unit; // bytes: 1, 2 or 4
    bool big;
    bool mark;
};

constexpr XmpEncoding kXmpEncodings[] = {
    {"UTF-8", 1, false, false},     {"UTF-8 mark", 1, false, true},
    {"UTF-16BE", 2, true, false},   {"UTF-16BE mark", 2, true, true},
    {"UTF-16LE", 2, false, false},  {"UTF-16LE mark", 2, false, true},
    {"UTF-32BE", 4, true, false},   {"UTF-32LE mark", 4, false, true},
};

void PutUnit(std::string* out, uint32_t v, const XmpEncoding& e) {
    for (int k = 0; k < e.unit; ++k) {
        const int shift = 8 * (e.big ? e.unit - 1 - k : k);
        out->push_back(static_cast<char>(v >> shift));
    }
}

std::string EncodeXmp(const std::u32string& text, const XmpEncoding& e) {
    std::string out;
    if (e.mark && e.unit == 1) out = "\xEF\xBB\xBF";
    else if (e.mark) PutUnit(&out, 0xFEFF, e);
    for (const char32_t c : text) {
        if (e.unit == 4) {
            PutUnit(&out, c == kNoText ? 0x110000 : c, e);
        } else if (e.unit == 2) {
            if (c == kNoText) {
                PutUnit(&out, 0xD800, e);
            } else if (c >= 0x10000) {
                PutUnit(&out, 0xD800 + ((c - 0x10000) >> 10), e);
                PutUnit(&out, 0xDC00 + ((c - 0x10000) & 0x3FF), e);
            } else {
                PutUnit(&out, c, e);
            }
        } else if (c == kNoText) {
            out += '\xE9';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The value the whole packet holds, with characters of two, three and four
// UTF-8 bytes (the last a surrogate pair in UTF-16).
const std::u32string kXmpValue = U"caf\u00E9 \u2603 \U0001F600";
const std::string kXmpValueUtf8 = "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80";

std::u32string XmpPacketText(const std::u32string& property, const std::u32string& after = U"",
                             const std::u32string& attributes = U"") {
    return U"<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           U"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           U"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           U"<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
           attributes + U">" +
           property + U"</rdf:Description></rdf:RDF></x:xmpmeta>\n" + after +
           U"<?xpacket end=\"w\"?>";
}

// Character references in every form XML has, decimal and hexadecimal with
// digits of either case, to characters of one to four UTF-8 bytes, in an
// element and in an attribute; in a CDATA section their text is kept.
const std::u32string kXmpReferences =
    U"A&#x42;&#67;&#x20AC;&#8364;&#x6a;&#x4A;&#x004b;&#x3c;&#60;&#xe9;&#x1f600;&#128512;";
const std::string kXmpReferencesUtf8 =
    "ABC\xE2\x82\xAC\xE2\x82\xACjJK<<\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80";

struct XmpFault {
    const char* name;
    std::u32string text;
    // What a whole packet's dump holds, dc:format's value first; none for a
    // damaged packet.
    std::vector<std::string> values;
};

const XmpFault kXmpFaults[] = {
    {"whole", XmpPacketText(U"<dc:format>" + kXmpValue + U"</dc:format>"), {kXmpValueUtf8}},
    {"character references",
     XmpPacketText(U"<dc:format>" + kXmpReferences + U"<![CDATA[&#x42;&#66;]]></dc:format>"
                   U"<dc:source>" + kXmpReferences + U"</dc:source>"),
     {kXmpReferencesUtf8 + "&#x42;&#66;", kXmpReferencesUtf8}},
    {"character references in an attribute",
     XmpPacketText(U"", U"", U" dc:format=\"" + kXmpReferences + U"\""),
     {kXmpReferencesUtf8}},
    {"upper-case X of a reference", XmpPacketText(U"<dc:format>a&#X42;b</dc:format>"), {}},
    {"undefined entity", XmpPacketText(U"<dc:format>a&vx;b</dc:format>"), {}},
    {"undeclared prefix", XmpPacketText(U"<vx:format>b</vx:format>"), {}},
    {"two root packets",
     XmpPacketText(U"<dc:format>b</dc:format>", U"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n"),
     {}},
    {"no text of its encoding",
     XmpPacketText(U"<dc:format>a" + std::u32string(1, kNoText) + U"b</dc:format>"), {}},
};

enum class XmpContainer { kJpeg, kPng, kTiff };

class XmpPackets : public ::testing::Test {
protected:
    fs::path dir;
    ILHandle* h = nullptr;

    void SetUp() override {
        dir = MakeTestFolder("vx_xmp_packets");
        h = ILCreateHandle("test");
        KeepMessages(h);
    }
    void TearDown() override {
        ILDestroyHandle(h);
        fs::remove_all(dir);
    }

    // A 4 x 4 picture of the format carrying the packet, named `name` and
    // the format's extension.
    fs::path Write(XmpContainer container, const std::string& packet, const std::string& name) {
        if (container == XmpContainer::kTiff) {
            tifftest::File f = tifftest::Basic(4, 4, 8, 1, 1);
            f.strips = {tifftest::Bytes(16, 0x80)};
            f.Data(700, tifftest::BYTE, packet);
            const fs::path path = dir / (name + ".tif");
            EXPECT_TRUE(WriteBytes(path, f.Build()));
            return path;
        }
        const bool jpeg = container == XmpContainer::kJpeg;
        const fs::path plain = dir / (jpeg ? "plain.jpg" : "plain.png");
        if (!fs::exists(plain)) {
            ILImageOwner image;
            EXPECT_EQ(ILAllocImage(&image.image, 4, 4, IL_BGR8, nullptr), IL_OK);
            EXPECT_EQ(
                ILSaveImage(h, ILUtf8ToPath(plain.string()).c_str(), &image.image, nullptr),
                IL_OK);
        }
        std::vector<uint8_t> file = ReadBytes(plain);
        std::vector<uint8_t> insert;
        size_t at = 0;
        if (jpeg) {
            const std::string body = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + packet;
            pngtest::PutBe16(&insert, 0xFFE1);
            pngtest::PutBe16(&insert, static_cast<uint32_t>(body.size() + 2));
            insert.insert(insert.end(), body.begin(), body.end());
            at = 2; // after SOI
        } else {
            std::vector<uint8_t> chunk{'i', 'T', 'X', 't'};
            pngtest::PutText(&chunk, "XML:com.adobe.xmp", true);
            chunk.insert(chunk.end(), {0, 0, 0, 0}); // uncompressed, no language
            chunk.insert(chunk.end(), packet.begin(), packet.end());
            pngtest::PutBe32(&insert, static_cast<uint32_t>(chunk.size() - 4));
            insert.insert(insert.end(), chunk.begin(), chunk.end());
            pngtest::PutBe32(&insert, static_cast<uint32_t>(crc32(0, chunk.data(),
                                                                  static_cast<uInt>(chunk.size()))));
            at = 33; // after IHDR
        }
        file.insert(file.begin() + static_cast<ptrdiff_t>(at), insert.begin(), insert.end());
        const fs::path path = dir / (name + (jpeg ? ".jpg" : ".png"));
        EXPECT_TRUE(WriteBytes(path, file));
        return path;
    }
};

// Encodings x faults x containers. PNG's iTXt text is UTF-8 (libpng ends it
// at its first zero byte): a packet in another encoding is damaged there, or
// arrives empty, as no packet, where its first byte is zero.
TEST_F(XmpPackets, EveryEncodingAndFaultInEveryContainer) {
    const bool exiftool = HaveTool("exiftool"), xmllint = HaveTool("xmllint");
    // The whole files, for exiftool to read at the end, and what each holds.
    std::string wholeFiles;
    // Each whole file's name and value, and whether exiftool's value is cut.
    std::vector<std::pair<std::string, bool>> wholeValues;
    for (const XmpFault& fault : kXmpFaults) {
        // xmllint on the UTF-8 text: the faults are faults of the XML with
        // namespaces, not of our check alone.
        if (xmllint && fault.text.find(kNoText) == std::u32string::npos) {
            const std::string text = EncodeXmp(fault.text, kXmpEncodings[0]);
            ASSERT_TRUE(WriteBytes(dir / "packet.xml", {text.begin(), text.end()}));
            EXPECT_EQ(RunOutput("xmllint --noout '" + (dir / "packet.xml").string() + "' 2>&1")
                          .empty(),
                      !fault.values.empty())
                << fault.name;
        }
        for (const XmpEncoding& encoding : kXmpEncodings) {
            const std::string packet = EncodeXmp(fault.text, encoding);
            for (const XmpContainer container :
                 {XmpContainer::kJpeg, XmpContainer::kPng, XmpContainer::kTiff}) {
                const char* module = container == XmpContainer::kJpeg  ? "JPEG"
                                     : container == XmpContainer::kPng ? "PNG"
                                                                        : "TIFF";
                SCOPED_TRACE(::testing::Message()
                             << fault.name << ", " << encoding.name << ", " << module);
                const bool whole = !fault.values.empty() &&
                                   (container != XmpContainer::kPng || encoding.unit == 1);
                const std::string name = std::to_string(&fault - kXmpFaults) + "_" +
                                         std::to_string(&encoding - kXmpEncodings);
                const fs::path path = Write(container, packet, name);
                warnings.clear();
                errors.clear();
                ILInfo info;
                ::testing::internal::CaptureStderr();
                const ILResult result =
                    ILLoadImage(h, ILUtf8ToPath(path.string()).c_str(), nullptr, &info);
                EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
                EXPECT_EQ(result, IL_OK);
                EXPECT_EQ(errors, std::vector<std::string>{});
                const bool none = container == XmpContainer::kPng && packet[0] == '\0';
                std::string dump;
                ILFormatXMP(info.xmp, &dump);
                if (whole) {
                    EXPECT_EQ(warnings, std::vector<std::string>{});
                    for (const std::string& value : fault.values)
                        EXPECT_NE(dump.find(value), std::string::npos) << value << "\n" << dump;
                    // exiftool reads the same value, but for a character
                    // past U+FFFF in UTF-16, which it does not pair.
                    const std::string& value = fault.values[0];
                    const size_t paired = value.find("\xF0");
                    wholeFiles += " '" + path.string() + "'";
                    wholeValues.push_back({path.filename().string() + " " +
                                               (encoding.unit == 2 ? value.substr(0, paired)
                                                                   : value),
                                           encoding.unit == 2});
                } else {
                    EXPECT_EQ(info.xmp, nullptr);
                    EXPECT_EQ(warnings, none ? std::vector<std::string>{}
                                             : std::vector<std::string>{
                                                   std::string(module) +
                                                   ": The XMP packet is damaged - packet ignored"});
                }
            }
        }
    }
    if (exiftool) {
        const std::string read = RunOutput("exiftool -q -p '$filename $XMP-dc:Format'" +
                                           wholeFiles + " 2>/dev/null");
        // A value of UTF-16 is held to the characters before the pair.
        std::istringstream lines(read);
        std::string line;
        for (const auto& [want, cut] : wholeValues) {
            ASSERT_TRUE(std::getline(lines, line)) << want;
            EXPECT_EQ(cut ? line.substr(0, want.size()) : line, want);
        }
    }
}

// A packet of no bytes, or of white space alone, holds nothing to read or
// to lose: no packet, in every container, without a word.
TEST_F(XmpPackets, EmptyPacketIsNoPacket) {
    for (const std::string& packet : {std::string(), std::string(" \n\t\r\n  ")}) {
        for (const XmpContainer container :
             {XmpContainer::kJpeg, XmpContainer::kPng, XmpContainer::kTiff}) {
            SCOPED_TRACE(::testing::Message() << packet.size() << " bytes, container "
                                              << static_cast<int>(container));
            const fs::path path = Write(container, packet, "empty" + std::to_string(packet.size()));
            warnings.clear();
            errors.clear();
            ILInfo info;
            EXPECT_EQ(ILLoadImage(h, ILUtf8ToPath(path.string()).c_str(), nullptr, &info), IL_OK);
            EXPECT_EQ(info.xmp, nullptr);
            EXPECT_EQ(warnings, std::vector<std::string>{});
            EXPECT_EQ(errors, std::vector<std::string>{});
        }
    }
}

} // namespace
