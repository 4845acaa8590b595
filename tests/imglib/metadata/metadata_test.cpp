// EXIF, IPTC and XMP: payloads cut out of JPEG files that exiftool tagged,
// parsed, dumped and checked line by line; resolution and entry adders
// against exiftool's reading of what we wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <exempi/xmp.h>
#include <libexif/exif-data.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-jpeg.h>
#include <libiptcdata/iptc-tag.h>
#include <unistd.h>

#include "imglib/metadata/info.h"
#include "support/files.h"
#include "support/library_scope.h"
#include "support/messages.h"
#include "support/tools.h"

using namespace vxtest;

namespace {

using Bytes = std::vector<uint8_t>;

bool RunQuiet(const std::string& command) {
    // Output and errors are discarded; only a zero exit status counts as success.
    return Shell(command + " >/dev/null 2>&1") == 0;
}

std::string TempPath(const char* name) {
    // The process id in the name keeps separate runs of the test binary from sharing files.
    return testing::TempDir() + "vx_meta_" + std::to_string(getpid()) + "_" + name;
}

struct Segments {
    // Each member stays empty when the file has no such segment.
    Bytes exif; // APP1 payload from "Exif\0\0"
    Bytes xmp;  // APP1 payload after the XMP namespace header
    Bytes iptc; // the IPTC block inside APP13's Photoshop resources
};

// Walks the markers up to the first scan.
Segments ReadSegments(const Bytes& jpeg) {
    // sizeof includes the terminating zero, so the match and the cut cover the zero byte that
    // follows the namespace in the segment.
    static const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";
    Segments out;
    // Starting at 2 skips the start-of-image marker.
    size_t pos = 2;
    // The walk stops at the start-of-scan marker 0xDA, at a byte that is not 0xFF, or when fewer
    // than four bytes remain.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        uint8_t marker = jpeg[pos + 1];
        // The length is big-endian and counts its own two bytes. A segment at 2 with length 16
        // holds 14 payload bytes, and the next marker is at 2 + 2 + 16 = 20.
        size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
        // A length below 2 or one running past the data ends the walk instead of reading out of
        // bounds.
        if (length < 2 || pos + 2 + length > jpeg.size()) break;
        const uint8_t* p = &jpeg[pos + 4];
        size_t n = length - 2;
        // n > 6 means a bare "Exif\0\0" with nothing after it is not kept. The kept payload still
        // starts with those six bytes.
        if (marker == 0xE1 && n > 6 && std::memcmp(p, "Exif\0\0", 6) == 0) {
            out.exif.assign(p, p + n);
        } else if (marker == 0xE1 && n > sizeof kXmpHeader &&
                   std::memcmp(p, kXmpHeader, sizeof kXmpHeader) == 0) {
            out.xmp.assign(p + sizeof kXmpHeader, p + n);
        } else if (marker == 0xED) {
            unsigned int iptcLength = 0;
            int offset = iptc_jpeg_ps3_find_iptc(p, n, &iptcLength);
            // Only a positive offset is taken, so a Photoshop segment without an IPTC block leaves
            // iptc empty.
            if (offset > 0) out.iptc.assign(p + offset, p + offset + iptcLength);
        }
        pos += 2 + length;
    }
    return out;
}

// Lines of a CR LF dump.
std::vector<std::string> Lines(const std::string& dump) {
    // Only CR LF splits lines, and a lone LF stays inside a line. Text after the last CR LF is not
    // returned; the EXPECT below reports it.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = dump.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(dump.substr(start, end - start));
    EXPECT_EQ(start, dump.size()) << "dump does not end in CR LF";
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// Index of the line, or -1.
int LineIndex(const std::vector<std::string>& lines, const std::string& line) {
    // Returning -1 lets callers compare indices with ASSERT_GT or check adjacency with + 1.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i);
    return -1;
}

class Metadata : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The library scope is created before the tool check, so TearDownTestSuite always has one
        // to delete.
        library_ = new LibraryScope;
        if (!HaveTool("convert-im6.q16") || !HaveTool("exiftool")) return;
        std::string path = TempPath("tagged.jpg");
        // && runs exiftool only if the red JPEG was made. tagged_ is set only when both commands
        // succeed.
        bool made =
            RunQuiet("convert-im6.q16 -size 8x8 xc:red '" + path + "'") &&
            RunQuiet(
                "exiftool -q -overwrite_original -Make=TestCam '-Model=X 100' "
                "-XResolution=300 -YResolution=150 -ResolutionUnit=inches -ExposureTime=0.01 "
                "-GPSLatitude=48.5 -GPSLatitudeRef=N -InteropIndex=R98 "
                "-IPTC:Keywords=alpha -IPTC:Keywords=beta -IPTC:By-line=Ann "
                "'-IPTC:Caption-Abstract=A red square' -XMP-dc:Title=Sunset "
                "-XMP-dc:Creator=Ann -XMP-dc:Subject=red -XMP-dc:Subject=square '" +
                path + "'");
        if (made) tagged_ = new Segments(ReadSegments(ReadBytes(path)));
        // Only the cut segments are kept, so the file is removed right away.
        std::remove(path.c_str());
    }
    static void TearDownTestSuite() {
        delete tagged_;
        tagged_ = nullptr;
        delete library_;
    }
    void SetUp() override {
        // Without tools tagged_ is null, and every test in the suite is skipped here.
        if (!tagged_) GTEST_SKIP() << "needs convert-im6.q16 and exiftool";
        ASSERT_FALSE(tagged_->exif.empty());
        ASSERT_FALSE(tagged_->xmp.empty());
        ASSERT_FALSE(tagged_->iptc.empty());
    }
    // This is static, so the tools run once for the whole suite instead of once per test.
    static Segments* tagged_;
    static inline LibraryScope* library_ = nullptr;
};
Segments* Metadata::tagged_ = nullptr;

TEST_F(Metadata, ExifDumpShowsEveryIfdWithItsTitles) {
    ILInfo info;
    ASSERT_TRUE(ILInfoSetEXIF(&info.exif, tagged_->exif.size(), tagged_->exif.data()));
    // ILHasExif must be true, because the exiftool file has entries and not just a header.
    EXPECT_TRUE(ILHasExif(info.exif));
    std::string dump;
    ILFormatExif(info.exif, &dump);
    auto lines = Lines(dump);

    ASSERT_FALSE(lines.empty());
    // The first line heads IFD 0, shown with the title "IFD TIFF".
    EXPECT_EQ(lines[0], "[ IFD TIFF ]");
    EXPECT_TRUE(HasLine(lines, "Make: TestCam"));
    EXPECT_TRUE(HasLine(lines, "Model: X 100"));
    EXPECT_TRUE(HasLine(lines, "X-Resolution: 300"));
    // Tags 1 and 2 mean one thing in the GPS IFD and another in the
    // Interoperability IFD.
    int gps = LineIndex(lines, "[ IFD GPS ]");
    int interop = LineIndex(lines, "[ IFD Interoperability ]");
    int exif = LineIndex(lines, "[ IFD EXIF ]");
    // An index above 0 guarantees that lines[exif - 1] exists. The GPS section must follow the
    // EXIF section.
    ASSERT_GT(exif, 0);
    ASSERT_GT(gps, exif);
    ASSERT_GT(interop, 0);
    // A blank line separates each later IFD heading from the section before it.
    EXPECT_EQ(lines[exif - 1], "");
    EXPECT_EQ(lines[gps - 1], "");
    EXPECT_EQ(lines[interop - 1], "");
    EXPECT_TRUE(HasLine(lines, "North or South Latitude: N"));
    EXPECT_TRUE(HasLine(lines, "Interoperability Index: R98"));
    EXPECT_TRUE(HasLine(lines, "Exposure Time: 1/100 sec."));
    // Tags the file lacks are not invented while parsing.
    EXPECT_EQ(dump.find("Date and Time"), std::string::npos);

    // ILApplyExifResolution reads the resolutions that exiftool wrote (300 and 150 per inch) into
    // ppiX and ppiY.
    ILApplyExifResolution(&info);
    EXPECT_EQ(info.ppiX, 300u);
    EXPECT_EQ(info.ppiY, 150u);
}

TEST_F(Metadata, IptcDumpListsDatasetsInOrder) {
    ILInfo info;
    ASSERT_TRUE(ILInfoSetIPTC(&info.iptc, tagged_->iptc.size(), tagged_->iptc.data()));
    EXPECT_TRUE(ILHasIPTC(info.iptc));
    std::string dump;
    ILFormatIPTC(info.iptc, &dump);
    auto lines = Lines(dump);
    // Repeated Keywords datasets appear on adjacent lines, in the order they were written.
    int first = LineIndex(lines, "Keywords: alpha");
    ASSERT_GE(first, 0) << dump;
    EXPECT_EQ(lines[first + 1], "Keywords: beta");
    EXPECT_TRUE(HasLine(lines, "By-line: Ann"));
    EXPECT_TRUE(HasLine(lines, "Caption/Abstract: A red square"));
}

TEST_F(Metadata, XmpDumpHasOneLinePerProperty) {
    ILInfo info;
    ASSERT_TRUE(ILParseXMP(&info.xmp, tagged_->xmp.size(),
                           reinterpret_cast<const char*>(tagged_->xmp.data())));
    EXPECT_TRUE(ILHasXMP(info.xmp));
    std::string dump;
    ILFormatXMP(info.xmp, &dump);
    auto lines = Lines(dump);
    // dc:title is printed as item [1] with its xml:lang qualifier on a line of its own. The
    // dc:subject array has a line without a value, followed by its items in order.
    EXPECT_TRUE(HasLine(lines, "dc:title[1]: Sunset")) << dump;
    EXPECT_TRUE(HasLine(lines, "dc:title[1]/?xml:lang: x-default"));
    EXPECT_TRUE(HasLine(lines, "dc:creator[1]: Ann"));
    EXPECT_TRUE(HasLine(lines, "dc:subject"));
    EXPECT_EQ(LineIndex(lines, "dc:subject[2]: square"),
              LineIndex(lines, "dc:subject[1]: red") + 1);
}

// Truncated and bit-flipped payloads: an error or a partial result, never a
// crash or a read out of bounds (the sanitizer build checks).
TEST_F(Metadata, DamagedPayloadsAreSafe) {
    // The fixed seed makes every run damage the payloads the same way.
    std::mt19937 random(7);
    auto damage = [&](const Bytes& good, size_t cut, int flips) {
        // Keeps the first cut bytes, then flips random bits. The empty() check avoids a modulo by
        // zero when cut is 0.
        Bytes bad(good.begin(), good.begin() + cut);
        for (int i = 0; i < flips && !bad.empty(); ++i)
            bad[random() % bad.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        return bad;
    };
    for (int round = 0; round < 300; ++round) {
        // Rounds 0 to 99 truncate without flips; round 0 passes an empty payload and round 50
        // passes half. Rounds 100 to 299 keep the full length and flip 1 to 4 bits: round 100
        // flips 1 and round 103 flips 4.
        int flips = round < 100 ? 0 : 1 + round % 4;
        ILInfo info;
        std::string dump;
        const Bytes& exif = tagged_->exif;
        Bytes bad = damage(exif, round < 100 ? exif.size() * round / 100 : exif.size(), flips);
        // The dump and resolution steps run only on a payload that parsing accepted.
        if (ILInfoSetEXIF(&info.exif, bad.size(), bad.data())) {
            ILFormatExif(info.exif, &dump);
            ILApplyExifResolution(&info);
        }
        const Bytes& iptc = tagged_->iptc;
        bad = damage(iptc, round < 100 ? iptc.size() * round / 100 : iptc.size(), flips);
        if (ILInfoSetIPTC(&info.iptc, bad.size(), bad.data())) ILFormatIPTC(info.iptc, &dump);
        const Bytes& xmp = tagged_->xmp;
        bad = damage(xmp, round < 100 ? xmp.size() * round / 100 : xmp.size(), flips);
        if (ILParseXMP(&info.xmp, bad.size(), reinterpret_cast<const char*>(bad.data())))
            ILFormatXMP(info.xmp, &dump);
    }
}

// Values libexif's tables lack are no internal error: a resolution unit of
// 1 (no absolute unit) is named, other values are given as numbers.
TEST(ExifDump, ValuesOutsideLibexifsTablesAreOurWords) {
    ExifData* exif = exif_data_new();
    ASSERT_NE(exif, nullptr);
    // Each entry is added to its IFD and given the tag's defaults, then its value is overwritten
    // as a short in the data's byte order. The local reference is then dropped, leaving the entry
    // to the content.
    auto add = [&](ExifIfd ifd, ExifTag tag, uint16_t value) {
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(exif->ifd[ifd], entry);
        exif_entry_initialize(entry, tag);
        exif_set_short(entry->data, exif_data_get_byte_order(exif), value);
        exif_entry_unref(entry);
    };
    // Resolution unit 1 is set in two IFDs. Metering mode 77 falls outside libexif's table, while
    // exposure program 2 is inside it.
    add(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 1);
    add(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT, 1);
    add(EXIF_IFD_EXIF, EXIF_TAG_METERING_MODE, 77);
    add(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_PROGRAM, 2);
    std::string dump;
    ILFormatExif(exif, &dump);
    exif_data_unref(exif);
    EXPECT_EQ(dump.find("Internal error"), std::string::npos) << dump;
    EXPECT_NE(dump.find(": No absolute unit\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(": Unknown value 77\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(": Normal program\r\n"), std::string::npos) << dump;
    // Both unit tags must be named "No absolute unit", so the count is exactly 2.
    size_t units = 0;
    for (size_t at = dump.find("No absolute unit"); at != std::string::npos;
         at = dump.find("No absolute unit", at + 1))
        ++units;
    EXPECT_EQ(units, 2u);
}

TEST(XmpDump, EveryLineOfAValueEndsInCrLf) {
    static const char kPacket[] =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
        "<xmp:Label>first\nsecond</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>";
    {
        // The scope ends before the sink checks, which need no library.
        const LibraryScope library;
        ILInfo info;
        ASSERT_TRUE(ILParseXMP(&info.xmp, sizeof kPacket - 1, kPacket));
        std::string dump;
        ILFormatXMP(info.xmp, &dump);
        EXPECT_EQ(dump, "xmp:Label: first\r\nsecond\r\n");
    }

    std::string sink = "a";
    // The sink returns 0 and appends each chunk. An LF ending a chunk becomes CR LF, while an LF
    // inside a chunk stays as it is.
    EXPECT_EQ(ILXMPTextSink(&sink, "b\n", 2), 0);
    EXPECT_EQ(ILXMPTextSink(&sink, "c\nd", 3), 0);
    EXPECT_EQ(sink, "ab\r\nc\nd");
}

// Every JPEG of the shared corpus that carries metadata, some of it broken
// on purpose: parsed and dumped without harm; resolutions as exiftool reads
// them, a zero denominator giving none.
TEST(MetadataCorpus, JpegsParseAndDumpSafely) {
    namespace fs = std::filesystem;
    // VX_CORPUS_DIR comes from the build. The error_code overloads keep a missing or unreadable
    // corpus from throwing.
    const fs::path corpus = VX_CORPUS_DIR;
    std::error_code error;
    if (!fs::is_directory(corpus, error)) GTEST_SKIP() << "corpus not found at " << corpus;
    struct Resolution {
        const char* name;
        uint32_t x, y;
    };
    const Resolution known[] = {
        {"exif-dpi-zerodivision.jpg", 0, 0},
        {"exif_typeerror.jpg", 500, 500},
        {"iptc.jpg", 300, 300},
    };
    const LibraryScope library;
    int withMetadata = 0, checked = 0;
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(corpus, error)) {
        std::string ext = file.path().extension().string();
        // Only these three extension spellings are read.
        if (ext != ".jpg" && ext != ".jpeg" && ext != ".JPG") continue;
        std::string path = file.path().string();
        Segments segments = ReadSegments(ReadBytes(path));
        if (segments.exif.empty() && segments.iptc.empty() && segments.xmp.empty()) continue;
        SCOPED_TRACE(path);
        ++withMetadata;
        ILInfo info;
        std::string dump;
        // Return values are ignored. The format and apply calls run even when a parse refused its
        // input, so they must cope with whatever it left.
        ILInfoSetEXIF(&info.exif, segments.exif.size(), segments.exif.data());
        ILInfoSetIPTC(&info.iptc, segments.iptc.size(), segments.iptc.data());
        ILParseXMP(&info.xmp, segments.xmp.size(),
                   reinterpret_cast<const char*>(segments.xmp.data()));
        ILFormatExif(info.exif, &dump);
        ILFormatIPTC(info.iptc, &dump);
        ILFormatXMP(info.xmp, &dump);
        ILApplyExifResolution(&info);
        for (const Resolution& r : known) {
            if (file.path().filename() != r.name) continue;
            ++checked;
            EXPECT_EQ(info.ppiX, r.x);
            EXPECT_EQ(info.ppiY, r.y);
        }
    }
    // Without any JPEG carrying metadata the test skips. Otherwise every known file must have been
    // found and checked.
    if (withMetadata == 0) GTEST_SKIP() << "no JPEG with metadata in the corpus";
    EXPECT_EQ(checked, static_cast<int>(std::size(known)));
}

TEST(MetadataParse, RefusesShortOrEmptyData) {
    const LibraryScope library;
    const uint8_t nine[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0};
    ILInfo info;
    // Eight bytes are refused by all three parsers, and the refused EXIF and XMP leave their
    // pointers null.
    EXPECT_FALSE(ILInfoSetEXIF(&info.exif, 8, nine));
    EXPECT_EQ(info.exif, nullptr);
    EXPECT_FALSE(ILInfoSetIPTC(&info.iptc, 8, nine));
    EXPECT_FALSE(ILParseXMP(&info.xmp, 8, "<x:xmpme"));
    EXPECT_EQ(info.xmp, nullptr);

    // libexif takes anything, but finds nothing in it.
    ASSERT_TRUE(ILInfoSetEXIF(&info.exif, sizeof nine, nine));
    EXPECT_FALSE(ILHasExif(info.exif));
    ILApplyExifResolution(&info);
    EXPECT_EQ(info.ppiX, 0u);

    // An IPTC block without datasets is not kept.
    const uint8_t noDatasets[16] = {};
    // Sixteen zero bytes hold no dataset, so the block is refused and iptc stays null.
    EXPECT_FALSE(ILInfoSetIPTC(&info.iptc, sizeof noDatasets, noDatasets));
    EXPECT_EQ(info.iptc, nullptr);

    const char notXml[] = "certainly not an XML packet";
    EXPECT_FALSE(ILParseXMP(&info.xmp, sizeof notXml - 1, notXml));
    EXPECT_EQ(info.xmp, nullptr);
}

// EXIF data as a saver would build it, serialised by libexif and parsed back.
Bytes SaveExif(ExifData* exif) {
    // Copies the buffer libexif allocated into a vector, then releases it with free.
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

TEST(ExifResolution, TakesTheFilesResolutionWhenTheLoaderHasNone) {
    struct Case {
        const char* name;
        // 282 and 283 are the tags added for the X and Y resolutions.
        bool x, y; // which tags the file has
        uint32_t xNum, xDen, yNum, yDen;
        uint32_t loaderPpi;
        uint32_t wantX, wantY;
    };
    const Case cases[] = {
        {"both", true, true, 300, 1, 150, 1, 0, 300, 150},
        {"no Y", true, false, 300, 1, 0, 0, 0, 300, 300},
        {"truncated", true, true, 601, 2, 1199, 4, 0, 300, 299},
        {"zero X denominator", true, false, 300, 0, 0, 0, 0, 0, 0},
        {"zero Y denominator", true, true, 300, 1, 150, 0, 0, 300, 300},
        {"none in the file", false, false, 0, 0, 0, 0, 0, 0, 0},
        {"loader's own", true, true, 300, 1, 300, 1, 96, 96, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifData* built = exif_data_new();
        ILExifAddAscii(built, IL_EXIF_IFD_0, 0x10F, "Cam");
        if (c.x) ILExifAddUnsignedRational(built, IL_EXIF_IFD_0, 282, c.xNum, c.xDen);
        if (c.y) ILExifAddUnsignedRational(built, IL_EXIF_IFD_0, 283, c.yNum, c.yDen);
        // This IFD 1 entry gives the check below something that ILApplyExifResolution must remove.
        ILExifAddUnsignedShort(built, IL_EXIF_IFD_1, 0x103, 6);
        Bytes bytes = SaveExif(built);
        exif_data_unref(built);

        ILInfo info;
        info.ppiX = info.ppiY = c.loaderPpi;
        ASSERT_TRUE(ILInfoSetEXIF(&info.exif, bytes.size(), bytes.data()));
        // Asserts that IFD 1 survived the save and reparse; otherwise a count of 0 afterwards
        // would prove nothing.
        ASSERT_GT(info.exif->ifd[EXIF_IFD_1]->count, 0u);
        ILApplyExifResolution(&info);
        EXPECT_EQ(info.ppiX, c.wantX);
        EXPECT_EQ(info.ppiY, c.wantY);
        EXPECT_EQ(info.exif->ifd[EXIF_IFD_1]->count, 0u);
        // The fix completes the mandatory tags for saving.
        EXPECT_NE(exif_content_get_entry(info.exif->ifd[EXIF_IFD_0], EXIF_TAG_RESOLUTION_UNIT),
                  nullptr);
    }
}

// The adders write in the data's byte order; exiftool reads the result.
TEST(ExifAdders, ExiftoolReadsWhatWeWrote) {
    if (!HaveTool("exiftool") || !HaveTool("convert-im6.q16"))
        GTEST_SKIP() << "needs convert-im6.q16 and exiftool";
    std::string plain = TempPath("plain.jpg");
    ASSERT_TRUE(RunQuiet("convert-im6.q16 -size 4x4 xc:blue '" + plain + "'"));
    Bytes jpeg = ReadBytes(plain);
    std::remove(plain.c_str());

    // TZ is set to UTC so the date written from the timestamp matches the expected clock time.
    // Only EXPECTs run before it is restored, so the restore always happens.
    const char* tz = std::getenv("TZ");
    std::string savedTz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();

    for (ExifByteOrder order : {EXIF_BYTE_ORDER_MOTOROLA, EXIF_BYTE_ORDER_INTEL}) {
        SCOPED_TRACE(order == EXIF_BYTE_ORDER_MOTOROLA ? "big endian" : "little endian");
        ExifData* exif = exif_data_new();
        exif_data_set_byte_order(exif, order);
        const uint8_t version[] = {'0', '2', '3', '1'};
        EXPECT_TRUE(ILExifAddAscii(exif, IL_EXIF_IFD_0, 0x131, "Vx test"));
        EXPECT_TRUE(ILExifAddUnsignedShort(exif, IL_EXIF_IFD_0, 0x112, 6));
        EXPECT_TRUE(ILExifAddUnsignedRational(exif, IL_EXIF_IFD_0, 0x11A, 600, 2));
        EXPECT_TRUE(ILExifAddDateTime(exif, 1614834367)); // 2021-03-04 05:06:07 UTC
        EXPECT_TRUE(ILExifAddUndefined(exif, 0x9000, version, 4));
        EXPECT_TRUE(ILExifAddSignedRational(exif, 0x9204, -1, 3));
        EXPECT_TRUE(ILExifAddUnsignedLong(exif, 0xA002, 70000));
        EXPECT_TRUE(ILExifAddSignedLong(exif, 0xC000, -123456));
        EXPECT_TRUE(ILExifAddSignedShort(exif, 0xC001, -321));
        // A tag already present in the IFD is refused.
        EXPECT_FALSE(ILExifAddUnsignedShort(exif, IL_EXIF_IFD_0, 0x112, 1)) << "duplicate tag";
        // IL_EXIF_IFD_COUNT is no IFD, so the add is refused.
        EXPECT_FALSE(ILExifAddAscii(exif, IL_EXIF_IFD_COUNT, 0x131, "x")) << "bad IFD";
        Bytes app1 = SaveExif(exif);
        exif_data_unref(exif);

        // SOI, our APP1, then the rest of the plain file.
        Bytes tagged(jpeg.begin(), jpeg.begin() + 2);
        // The segment length is big-endian and counts its own two bytes. A 100-byte payload gives
        // length 102, written as 0x00 0x66.
        size_t length = app1.size() + 2;
        tagged.insert(tagged.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
        tagged.insert(tagged.end(), app1.begin(), app1.end());
        tagged.insert(tagged.end(), jpeg.begin() + 2, jpeg.end());
        std::string path = TempPath("adders.jpg");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(tagged.data()), tagged.size());

        // -n prints numbers instead of names, -u includes unknown tags so 0xC000 and 0xC001
        // appear, and -S prints short "Tag: value" lines. XResolution 600/2 reads as 300, and -1/3
        // reads as -0.3333333333.
        std::string got = RunOutput(
            "exiftool -n -u -S -Software -Orientation -XResolution -ModifyDate -ExifVersion "
            "-ExposureCompensation -ExifImageWidth -ExifIFD:Exif_0xc000 -ExifIFD:Exif_0xc001 '" +
            path + "'");
        std::remove(path.c_str());
        EXPECT_EQ(got,
                  "Software: Vx test\n"
                  "Orientation: 6\n"
                  "XResolution: 300\n"
                  "ModifyDate: 2021:03:04 05:06:07\n"
                  "ExifVersion: 0231\n"
                  "ExposureCompensation: -0.3333333333\n"
                  "ExifImageWidth: 70000\n"
                  "Exif_0xc000: -123456\n"
                  "Exif_0xc001: -321\n");
    }
    // TZ is restored to its old value, or unset if it had none. tzset makes later code see the
    // change.
    if (tz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ExifAdders, NeedExifData) {
    // A null ExifData is refused by the adders.
    EXPECT_FALSE(ILExifAddUnsignedLong(nullptr, 0xA002, 1));
    EXPECT_FALSE(ILExifAddDateTime(nullptr, 0));
}

// The IPTC table's formats and sizes are those of the Information
// Interchange Model, as libiptcdata also records them.
TEST(IptcTable, AgreesWithLibiptcdata) {
    int rows = 0;
    // For every dataset of these five records, our table and libiptcdata must agree on whether it
    // exists and on its format, flags and sizes. There must be 77 rows in all.
    for (uint32_t record : {1u, 2u, 7u, 8u, 9u}) {
        for (uint32_t dataset = 0; dataset < 256; ++dataset) {
            const ILIptcTag* ours = ILFindIptcTag(record, dataset);
            const IptcTagInfo* theirs =
                iptc_tag_get_info(static_cast<IptcRecord>(record), static_cast<IptcTag>(dataset));
            SCOPED_TRACE(std::to_string(record) + ":" + std::to_string(dataset));
            // ASSERT stops at the first dataset known to only one side, so later rows are not
            // compared against a missing entry.
            ASSERT_EQ(ours != nullptr, theirs != nullptr);
            if (!ours) continue;
            ++rows;
            EXPECT_EQ(ours->format, static_cast<uint32_t>(theirs->format));
            EXPECT_EQ(ours->mandatory, theirs->mandatory != 0);
            EXPECT_EQ(ours->repeatable, theirs->repeatable != 0);
            EXPECT_EQ(ours->minBytes, theirs->minbytes);
            EXPECT_EQ(ours->maxBytes, theirs->maxbytes);
        }
    }
    EXPECT_EQ(rows, 77);
}

// One IPTC dataset: tag marker, record 2, the dataset number, the length
// (standard, or extended with its bytes) and the value.
Bytes IptcDataset(uint8_t number, const Bytes& length, size_t valueBytes) {
    // IptcDataset(25, {0, 6}, 6) gives 1C 02 19 00 06 followed by six 'a' bytes, 11 bytes in all.
    Bytes b = length;
    b.insert(b.begin(), {0x1C, 2, number});
    b.resize(b.size() + valueBytes, 'a');
    return b;
}

// libiptcdata trusts the lengths inside a block; a block whose datasets do
// not fit it, or that gives a length in more than four bytes (which crashes
// the library), is dropped with a warning before the library sees it.
TEST(HostileMetadata, IptcBlockStructureIsCheckedFirst) {
    const LibraryScope library;
    KeepMessages(library.h);
    // Two zero bytes after a complete dataset must be accepted as padding.
    Bytes withPadding = IptcDataset(25, {0, 6}, 6);
    withPadding.insert(withPadding.end(), 2, 0);
    struct Case {
        const char* name;
        Bytes block;
        bool kept;
    } cases[] = {
        {"standard length", IptcDataset(25, {0, 6}, 6), true},
        {"extended length in four bytes", IptcDataset(25, {0x80, 4, 0, 0, 0, 6}, 6), true},
        {"zero padding after the datasets", withPadding, true},
        {"value beyond the block", IptcDataset(25, {0, 30}, 6), false},
        {"extended length in eight bytes", IptcDataset(25, {0x80, 8, 0, 0, 0, 0, 0, 0, 0, 6}, 6),
         false},
        {"extended length beyond the block", IptcDataset(25, {0x80, 4, 0, 1, 0, 0}, 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        ILInfo info;
        EXPECT_EQ(ILInfoSetIPTC(library.h, &info.iptc, c.block.size(), c.block.data()), c.kept);
        // A warning appears exactly when the block is dropped.
        EXPECT_EQ(warnings.empty(), c.kept);
        if (!c.kept) {
            EXPECT_EQ(warnings[0], "ImgLib: Invalid IPTC data - block ignored");
        }
    }
}

// An EXIF payload built directory by directory in either byte order: the
// sub-directories first, IFD 0 last, each entry's value in it or after the
// directory.
class ExifPayload {
public:
    // tag, type and count are written in the payload's byte order, but value is copied as given.
    // Multi-byte values must therefore come from Pointer or Rational.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value; // a LONG pointer's four bytes come from Pointer()
    };

    explicit ExifPayload(bool big) : big_(big) {
        // The header is a byte-order mark, the number 42, and an IFD 0 offset left at zero until
        // Build.
        tiff_ = big ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 0} : Bytes{'I', 'I', 42, 0, 0, 0, 0, 0};
    }

    Bytes Pointer(uint32_t offset) const {
        Bytes b(4);
        Put(b.data(), offset, 4);
        return b;
    }

    Bytes Rational(uint32_t n, uint32_t d) const {
        Bytes b(8);
        Put(b.data(), n, 4);
        Put(b.data() + 4, d, 4);
        return b;
    }

    // Appends a directory; answers its offset.
    uint32_t Directory(const std::vector<Entry>& entries) {
        // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte next offset,
        // followed by values too long to fit in an entry. A directory at 8 with two entries puts
        // its values at 8 + 2 + 24 + 4 = 38.
        const uint32_t at = static_cast<uint32_t>(tiff_.size());
        Bytes data;
        uint32_t dataAt = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        // resize fills with zeros, so each directory's next-IFD offset stays 0.
        tiff_.resize(dataAt);
        Put(&tiff_[at], static_cast<uint32_t>(entries.size()), 2);
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            uint8_t* p = &tiff_[at + 2 + 12 * i];
            Put(p, e.tag, 2);
            Put(p + 2, e.type, 2);
            Put(p + 4, e.count, 4);
            // Values of up to four bytes sit in the entry itself, with zeros after a shorter one.
            // Longer values get an offset in the entry and are appended after the directory.
            if (e.value.size() <= 4) {
                std::copy(e.value.begin(), e.value.end(), p + 8);
            } else {
                Put(p + 8, dataAt + static_cast<uint32_t>(data.size()), 4);
                data.insert(data.end(), e.value.begin(), e.value.end());
            }
        }
        tiff_.insert(tiff_.end(), data.begin(), data.end());
        return at;
    }

    // The APP1 payload with IFD 0 at the given offset.
    Bytes Build(uint32_t ifd0) {
        // Patches bytes 4 to 7 of the header, so directories can be written before IFD 0's offset
        // is known.
        Put(&tiff_[4], ifd0, 4);
        Bytes out{'E', 'x', 'i', 'f', 0, 0};
        out.insert(out.end(), tiff_.begin(), tiff_.end());
        return out;
    }

private:
    void Put(uint8_t* p, uint32_t v, int bytes) const {
        for (int k = 0; k < bytes; ++k)
            p[k] = static_cast<uint8_t>(v >> 8 * (big_ ? bytes - 1 - k : k));
    }

    bool big_;
    Bytes tiff_;
};

// A sub-directory pointer past the data's end or into the TIFF header loses
// that directory alone, with one warning: the entries beside and after it,
// in IFD 0 or in the EXIF directory, are read (exiftool reads them too,
// warning "Bad GPSInfo SubDirectory start"); good pointers stay silent.
TEST(HostileMetadata, BadSubDirectoryPointersLoseOnlyTheirDirectory) {
    const LibraryScope library;
    KeepMessages(library.h);
    // 5000 lies past the end of every payload built here.
    constexpr uint32_t kPastTheEnd = 5000;
    const struct {
        const char* name;
        uint16_t pointerTag; // in IFD 0, before Make and the resolutions
        // In the "into the header" case the bad offset is 0, the start of the TIFF header.
        bool goodPointer;
        uint32_t badOffset;
        bool badInterop; // in the EXIF directory, before its Exif version
        const char* warning;
    } cases[] = {
        {"good GPS pointer", 0x8825, true, 0, false, nullptr},
        {"GPS pointer past the end", 0x8825, false, kPastTheEnd, false, "GPS"},
        {"GPS pointer into the header", 0x8825, false, 0, false, "GPS"},
        {"EXIF pointer past the end", 0x8769, false, kPastTheEnd, false, "EXIF"},
        {"Interoperability pointer past the end", 0x8769, true, 0, true, "Interoperability"},
    };
    const std::string plain = TempPath("plain.jpg");
    // Without exiftool only the cross-check is lost; the library's own checks still run.
    const bool exiftool = HaveTool("exiftool") && HaveTool("convert-im6.q16") &&
                          RunQuiet("convert-im6.q16 -size 4x4 xc:gray '" + plain + "'");
    // The little-endian GPS files for exiftool, and what it reads of each.
    std::vector<std::string> files;
    std::string wanted;
    for (const bool big : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (big ? ", big-endian" : ""));
            ExifPayload payload(big);
            // The interoperability directory is written first, at offset 8, so the EXIF directory
            // can point to it.
            const uint32_t interop =
                payload.Directory({{0x0001, 2, 4, {'R', '9', '8', 0}}});
            const uint32_t exifIfd = payload.Directory(
                {{0xA005, 4, 1, payload.Pointer(c.badInterop ? kPastTheEnd : interop)},
                 {0x9000, 7, 4, {'0', '2', '3', '0'}}});
            const uint32_t gps = payload.Directory({{0x0000, 1, 4, {2, 3, 0, 0}}});
            // The EXIF directory is reached only through tag 0x8769. In the GPS cases nothing
            // points to it, so its count stays 0.
            const uint32_t target = c.pointerTag == 0x8825 ? gps : exifIfd;
            const uint32_t ifd0 = payload.Directory(
                {{0x0110, 2, 4, {'C', 'a', 'm', 0}},
                 {c.pointerTag, 4, 1, payload.Pointer(c.goodPointer ? target : c.badOffset)},
                 {0x010F, 2, 6, {'M', 'a', 'k', 'e', 'r', 0}},
                 {0x011A, 5, 1, payload.Rational(300, 1)},
                 {0x011B, 5, 1, payload.Rational(150, 1)}});
            const Bytes bytes = payload.Build(ifd0);
            warnings.clear();
            ILInfo info;
            ASSERT_TRUE(ILInfoSetEXIF(library.h, &info.exif, bytes.size(), bytes.data()));
            if (c.warning) {
                EXPECT_EQ(warnings, std::vector<std::string>{
                                        std::string("ImgLib: Invalid ") + c.warning +
                                        " directory offset in the EXIF data - directory ignored"});
            } else {
                EXPECT_EQ(warnings, std::vector<std::string>{});
            }
            ExifContent* const* ifd = info.exif->ifd;
            for (const uint16_t tag : {0x0110, 0x010F, 0x011A, 0x011B})
                EXPECT_NE(exif_content_get_entry(ifd[EXIF_IFD_0], ExifTag(tag)), nullptr) << tag;
            const bool gpsRead = c.pointerTag == 0x8825 && c.goodPointer;
            const bool exifRead = c.pointerTag == 0x8769 && c.goodPointer;
            // Each directory holds one entry when it is read. The interoperability directory
            // counts only when the EXIF directory was read and its own pointer was good.
            EXPECT_EQ(ifd[EXIF_IFD_GPS]->count, gpsRead ? 1u : 0u);
            EXPECT_EQ(ifd[EXIF_IFD_EXIF]->count, exifRead ? 1u : 0u);
            EXPECT_EQ(ifd[EXIF_IFD_INTEROPERABILITY]->count, exifRead && !c.badInterop ? 1u : 0u);
            // IFD 0 entries after the bad pointer are still read, so the resolutions come out as
            // 300 and 150 in every case.
            ILApplyExifResolution(&info);
            EXPECT_EQ(info.ppiX, 300u);
            EXPECT_EQ(info.ppiY, 150u);
            ILFreeExif(&info.exif);

            // Only the three little-endian GPS cases are written out for exiftool.
            if (!exiftool || big || c.pointerTag != 0x8825) continue;
            Bytes jpeg = ReadBytes(plain);
            const Bytes app1{0xFF, 0xE1, uint8_t((bytes.size() + 2) >> 8),
                             uint8_t(bytes.size() + 2)};
            // Both inserts go at position 2, the payload first and then the marker in front of it.
            // The result is SOI, FF E1, the length, the payload, then the rest of the file.
            jpeg.insert(jpeg.begin() + 2, bytes.begin(), bytes.end());
            jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
            files.push_back(TempPath(("pointer" + std::to_string(files.size()) + ".jpg").c_str()));
            ASSERT_TRUE(WriteBytes(files.back(), jpeg));
            // -f prints "-" for a missing tag, so a file without a warning ends in "-".
            wanted += std::string("Maker Cam 300 150 ") + (c.warning ? "Bad GPS" : "-") + "\n";
        }
    }
    std::remove(plain.c_str());
    if (!exiftool) return;
    // -q -q silences exiftool's own chatter. -p prints one line per file from the format.
    std::string command = "exiftool -q -q -f -p '$Make $Model $EXIF:XResolution "
                          "$EXIF:YResolution $Warning'";
    for (const std::string& file : files)
        command += " '" + file + "'";
    // The warning's first words: exiftool says how the start is bad.
    std::string read;
    std::istringstream lines(RunOutput(command + " 2>&1"));
    for (std::string line; std::getline(lines, line);) {
        const size_t bad = line.find("Bad GPS");
        // Each line is cut after "Bad GPS", 7 characters, so only the warning's first words are
        // compared.
        read += (bad == std::string::npos ? line : line.substr(0, bad + 7)) + "\n";
    }
    EXPECT_EQ(read, wanted);
    for (const std::string& file : files)
        std::remove(file.c_str());
}

// A caption that fills libiptcdata's text buffer comes back without a
// terminating zero: the dump stops at the buffer's end.
TEST(HostileMetadata, IptcDumpOfAValueFillingTheBuffer) {
    const LibraryScope library;
    // The dataset is 120. A value of 3999 bytes is shown whole. At 4000 and at 6000 exactly 4000
    // bytes appear, so the value is cut at the buffer's end instead of running on.
    for (size_t size : {3999u, 4000u, 6000u}) {
        SCOPED_TRACE(size);
        const Bytes block = IptcDataset(
            120, {static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size & 0xFF)}, size);
        ILInfo info;
        ASSERT_TRUE(ILInfoSetIPTC(&info.iptc, block.size(), block.data()));
        std::string dump;
        ILFormatIPTC(info.iptc, &dump);
        const std::string value(std::min<size_t>(size, 4000), 'a');
        EXPECT_EQ(dump, "Caption/Abstract: " + value + "\r\n");
    }
}

// The XMP toolkit parses nested elements by recursion: a packet nested far
// deeper than any real one is dropped with a warning. Comments and
// self-closed elements do not nest.
TEST(HostileMetadata, DeeplyNestedXmpIsDropped) {
    const LibraryScope library;
    KeepMessages(library.h);
    // Every packet has a flat label, so a kept packet is a real one and not an empty one.
    auto packet = [](const std::string& inner) {
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
               "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
               "<xmp:Label>x</xmp:Label>" +
               inner + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    };
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::string xmp;
        bool kept;
    } cases[] = {
        {"flat", packet(""), true},
        {"comments and empty elements",
         packet(repeat("<!-- <a> -->", 5000) + "<xmp:Nick rdf:parseType='Resource'/>"), true},
        {"200,000 levels", packet(repeat("<a>", 200000) + repeat("</a>", 200000)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        ILInfo info;
        EXPECT_EQ(ILParseXMP(library.h, &info.xmp, c.xmp.size(), c.xmp.c_str()), c.kept);
        EXPECT_EQ(warnings.empty(), c.kept);
        if (!c.kept) {
            // The packet is refused with this one warning, and xmp is left without it.
            EXPECT_EQ(warnings[0], "ImgLib: XMP packet nested too deeply - packet ignored");
        }
    }
}

} // namespace
