// JPEG 2000 loading: the conformance JP2 files against their references,
// the info record, and damaged files.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "pam_oracle.h"
#include "imglib/memory_owner.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/encoder.h"
#include "jpeg2000/params.h"
#include "jpeg2000/sources.h"
#include "imglib/pixel_type.h"
#include "support/files.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class Jpeg2000 : public CodecTest {};

fs::path Conformance() {
    return Corpus("jpeg2000-conformance") / "jp2";
}

using Bytes = std::vector<uint8_t>;

Bytes U16(uint32_t v) {
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
Bytes U32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Box(const char* type, const Bytes& body) {
    return Cat({U32(static_cast<uint32_t>(body.size() + 8)), Bytes(type, type + 4), body});
}

// A lossless code-stream of the engine from its components, whose image
// header `describe` fills in.
Bytes Encode(const std::vector<j2k::component_image>& images,
             const std::function<void(j2k::j2k_params&)>& describe) {
    auto tree = j2k::make_siz_tree();
    j2k::j2k_params* siz = tree->root();
    describe(*siz);
    siz->complete();
    j2k::memory_codestream_sink sink;
    j2k::codestream_ref cs = j2k::codestream_ref::create_output(*siz, &sink);
    cs.access_params("COD", -1, -1).put_bool("Creversible", 0, 0, true);
    cs.root_siz().complete_all();
    j2k::codestream_encoder::encode(cs, images, {});
    cs.dispose();
    return sink.data;
}

// One plane of unsigned samples per component, all of one size and
// precision.
Bytes Codestream(uint32_t width, uint32_t height, const std::vector<std::vector<int32_t>>& planes,
                 int precision = 8) {
    std::vector<j2k::component_image> images(planes.size());
    for (size_t c = 0; c < planes.size(); ++c)
        images[c] = {width, height, precision, false, true, false, planes[c]};
    return Encode(images, [&](j2k::j2k_params& siz) {
        siz.put_int("Scomponents", 0, 0, static_cast<int>(planes.size()));
        siz.put_int("Sdims", 0, 0, static_cast<int>(height));
        siz.put_int("Sdims", 0, 1, static_cast<int>(width));
        siz.put_int("Sprecision", 0, 0, precision);
        siz.put_bool("Ssigned", 0, 0, false);
    });
}

// A JP2 file around a code-stream: its image header, then the given boxes
// of the header (colour, palette, channels).
Bytes Jp2(const Bytes& codestream, uint32_t width, uint32_t height, int components, int bpc,
          const Bytes& boxes) {
    const Bytes ihdr = Box("ihdr", Cat({U32(height),
                                        U32(width),
                                        U16(static_cast<uint32_t>(components)),
                                        {static_cast<uint8_t>(bpc - 1), 7, 0, 0}}));
    return Cat({Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}),
                Box("ftyp", Cat({Bytes{'j', 'p', '2', ' '}, U32(0), Bytes{'j', 'p', '2', ' '}})),
                Box("jp2h", Cat({ihdr, boxes})), Box("jp2c", codestream)});
}

// Hand-made code-streams: marker segments of a main header, a tile-part.
Bytes Segment(uint32_t code, const Bytes& body) {
    return Cat({U16(code), U16(static_cast<uint32_t>(body.size() + 2)), body});
}
// One tile over the whole canvas, 8-bit unsigned components.
Bytes Siz(uint32_t width, uint32_t height, int components = 1) {
    Bytes body = Cat({U16(0), U32(width), U32(height), U32(0), U32(0), U32(width), U32(height),
                      U32(0), U32(0), U16(static_cast<uint32_t>(components))});
    for (int c = 0; c < components; ++c)
        body.insert(body.end(), {7, 1, 1});
    return Segment(0xFF51, body);
}
// Reversible 5/3, LRCP, one layer; code-blocks of 2^block, precincts of
// 2^precinct at every level when given.
Bytes Cod(int levels, int block = 6, int precinct = -1) {
    Bytes body = {static_cast<uint8_t>(precinct >= 0 ? 1 : 0),
                  0,
                  0,
                  1,
                  0,
                  static_cast<uint8_t>(levels),
                  static_cast<uint8_t>(block - 2),
                  static_cast<uint8_t>(block - 2),
                  0,
                  1};
    if (precinct >= 0)
        body.insert(body.end(), static_cast<size_t>(levels + 1),
                    static_cast<uint8_t>(precinct | precinct << 4));
    return Segment(0xFF52, body);
}
Bytes Qcd(int levels) {
    Bytes body = {2 << 5};
    body.insert(body.end(), static_cast<size_t>(3 * levels + 1), 9 << 3);
    return Segment(0xFF5C, body);
}
Bytes Stream(const Bytes& main, const Bytes& packets, bool with_tile = true) {
    const Bytes tile =
        with_tile
            ? Cat({Segment(0xFF90,
                           Cat({U16(0), U32(static_cast<uint32_t>(packets.size() + 14)), {0, 1}})),
                   {0xFF, 0x93},
                   packets})
            : Bytes{};
    return Cat({{0xFF, 0x4F}, main, tile, {0xFF, 0xD9}});
}

// A 64 x 64 grey picture with detail everywhere, as a PGM file for the peer
// encoder.
bool WritePgm64(const std::string& path) {
    const std::string head = "P5\n64 64\n255\n";
    std::vector<uint8_t> pgm(head.begin(), head.end());
    for (int i = 0; i < 64 * 64; ++i)
        pgm.push_back(static_cast<uint8_t>((i * 7 + (i >> 6) * 13) ^ (i >> 3)));
    return WriteBytes(path, pgm);
}

// A colour box of an enumerated space.
Bytes Colr(uint32_t space) {
    return Box("colr", Cat({{1, 0, 0}, U32(space)}));
}

// Every JP2 file of the suite (palette, sYCC with sub-sampled chroma, ICC
// profiles, 12- and 16-bit samples) is within 2 of its reference in B, G, R.
TEST_F(Jpeg2000, Jp2FilesMatchTheirReferences) {
    if (!fs::is_directory(Conformance())) GTEST_SKIP() << "no conformance files";
    h->loadMode = 1; // B, G, R 8-bit for both
    int files = 0;
    for (int n = 1; n <= 9; ++n) {
        const fs::path dir = Conformance() / ("file" + std::to_string(n));
        const fs::path file = dir / ("file" + std::to_string(n) + ".jp2");
        if (!fs::exists(file)) continue;
        SCOPED_TRACE(file.filename().string());
        ILImageOwner ours, reference;
        ASSERT_EQ(Load(file, &ours.image), IL_OK) << LastError();
        ASSERT_EQ(Load(dir / ("jp2_" + std::to_string(n) + ".tif"), &reference.image), IL_OK);
        ASSERT_EQ(ours.image.width, reference.image.width);
        ASSERT_EQ(ours.image.height, reference.image.height);
        int peak = 0;
        for (uint32_t y = 0; y < ours.image.height; ++y)
            for (uint32_t i = 0; i < ours.image.width * 3; ++i)
                peak = std::max(peak, std::abs(Row(ours.image, y)[i] - Row(reference.image, y)[i]));
        EXPECT_LE(peak, 2);
        ++files;
    }
    EXPECT_GE(files, 6);
}

TEST_F(Jpeg2000, InfoDescribesTheFile) {
    if (!fs::is_directory(Conformance())) GTEST_SKIP() << "no conformance files";
    struct expected {
        const char* path;
        uint32_t format, colour, channels, bits, width, height;
        ILPixelType type;
    };
    const std::vector<expected> cases = {
        {"file9/file9.jp2", 0x62, IL_CT_INDEXED, 1, 8, 768, 512, IL_INDEX8},
        {"file7/file7.jp2", 0x62, IL_CT_RGB, 3, 48, 480, 640, IL_BGR16},
        {"file6/file6.jp2", 0x62, IL_CT_GRAY, 1, 12, 768, 512, IL_GREY16},
        {"p0_01/p0_01.j2k", 0x61, IL_CT_GRAY, 1, 8, 128, 128, IL_GREY8},
    };
    for (const expected& e : cases) {
        SCOPED_TRACE(e.path);
        ILInfo header;
        ASSERT_EQ(Load(Conformance() / e.path, nullptr, &header), IL_OK) << LastError();
        EXPECT_EQ(header.formatId, e.format);
        EXPECT_EQ(header.colorType, e.colour);
        EXPECT_EQ(header.channels, e.channels);
        EXPECT_EQ(header.bitsPerPixel, e.bits);
        EXPECT_EQ(header.width, e.width);
        EXPECT_EQ(header.height, e.height);
        EXPECT_EQ(header.compression, 0x60u);
        ILImageOwner image;
        ASSERT_EQ(Load(Conformance() / e.path, &image.image), IL_OK) << LastError();
        EXPECT_EQ(image.image.type, e.type);
    }
}

// Every code-stream and JP2 file of the conformance suite is whole: it
// loads as 1 with no message.
TEST_F(Jpeg2000, ConformanceFilesLoadWhole) {
    if (!fs::is_directory(Conformance())) GTEST_SKIP() << "no conformance files";
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Conformance())) {
        const std::string ext = e.path().extension().string();
        if (ext != ".j2k" && ext != ".jp2") continue;
        SCOPED_TRACE(e.path().filename().string());
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(e.path(), &image.image), IL_OK);
        EXPECT_TRUE(errors.empty()) << LastError();
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        ++files;
    }
    EXPECT_GE(files, 20);
}

// The main header's COD segment in a grey code-stream: without the segment
// the coding style is unknown and the file is refused; a colour transform
// asked for one component is left out with a warning, and the picture is the
// intact file's.
TEST_F(Jpeg2000, FaultyCodingStyleSegments) {
    std::vector<int32_t> plane(32 * 16);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<int32_t>((i * 37) % 251);
    const Bytes whole = Codestream(32, 16, {plane});
    const uint8_t cod[] = {0xFF, 0x52};
    const size_t at =
        static_cast<size_t>(std::search(whole.begin(), whole.end(), cod, cod + 2) - whole.begin());
    ASSERT_LT(at, whole.size());
    const size_t length = 2 + (whole[at + 2] << 8 | whole[at + 3]);
    ASSERT_TRUE(WriteBytes(PathOf("whole.j2k"), whole));
    ILImageOwner intact;
    ASSERT_EQ(Load(PathOf("whole.j2k"), &intact.image), IL_OK);

    Bytes without = whole;
    without.erase(without.begin() + static_cast<long>(at),
                  without.begin() + static_cast<long>(at + length));
    Bytes transform = whole;
    ASSERT_EQ(transform[at + 8], 0); // SGcod's colour transform
    transform[at + 8] = 1;
    struct fault {
        const char* name;
        const Bytes& bytes;
        ILResult result;
        const char* error;
    };
    const fault faults[] = {
        {"no COD", without, IL_FAILED, "The main header has no COD marker segment"},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(WriteBytes(PathOf("fault.j2k"), f.bytes));
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("fault.j2k"), &image.image), f.result);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(LastError(), std::string("JPEG2000: ") + f.error);
        EXPECT_TRUE(warnings.empty());
    }
    // The colour transform asked for over one component, as a real encoder
    // writes it: the component was coded without it and is whole, in the
    // full and the header-only load alike; one warning says so.
    ASSERT_TRUE(WriteBytes(PathOf("one.j2k"), transform));
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        ILInfo header;
        EXPECT_EQ(Load(PathOf("one.j2k"), whole ? &image.image : nullptr, &header), IL_OK)
            << LastError();
        EXPECT_TRUE(errors.empty()) << LastError();
        EXPECT_EQ(warnings, std::vector<std::string>{
                                "JPEG2000: The coding style asks for the colour transform over "
                                "a single component: it is not applied"});
        if (!whole) continue;
        ASSERT_EQ(image.image.type, intact.image.type);
        for (uint32_t y = 0; y < 16; ++y)
            EXPECT_TRUE(
                std::equal(Row(image.image, y), Row(image.image, y) + 32, Row(intact.image, y)))
                << "row " << y;
    }
}

// A cut file ends with one message, however many tiles the cut takes.
TEST_F(Jpeg2000, DamagedFilesEndWithAMessage) {
    if (!fs::is_directory(Conformance())) GTEST_SKIP() << "no conformance files";
    const std::vector<uint8_t> jp2 = ReadBytes(Conformance() / "file5" / "file5.jp2");
    const std::vector<uint8_t> raw = ReadBytes(Conformance() / "p1_05" / "p1_05.j2k");
    ASSERT_FALSE(jp2.empty());
    ASSERT_FALSE(raw.empty());
    struct damage {
        const char* name;
        const std::vector<uint8_t>& bytes;
        size_t keep;
        std::vector<ILResult> results;
    };
    const std::vector<damage> cases = {
        {"jp2 header cut", jp2, 30, {IL_FAILED, IL_INVALID_HEADER}},
        {"jp2 main header cut", jp2, 400, {IL_FAILED}},
        {"jp2 code-stream box cut", jp2, jp2.size() / 2, {IL_PARTIAL}},
        {"raw main header cut", raw, 60, {IL_FAILED}},
        {"raw packets cut", raw, raw.size() / 2, {IL_PARTIAL}},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        const fs::path path = PathOf("cut.jp2");
        ASSERT_TRUE(
            WriteBytes(path, {d.bytes.begin(), d.bytes.begin() + static_cast<long>(d.keep)}));
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        const ILResult r = Load(path, &image.image);
        EXPECT_NE(std::find(d.results.begin(), d.results.end(), r), d.results.end())
            << "result " << static_cast<int>(r);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
    ASSERT_TRUE(WriteBytes(PathOf("not.jp2"), std::vector<uint8_t>(16, 'x')));
    ILImageOwner image;
    EXPECT_EQ(Load(PathOf("not.jp2"), &image.image), IL_INVALID_HEADER);
}

// The fuzz targets' seeds, streams found hostile among them (coefficients
// whose inverse transform runs past 32 bits), load without a fault: under
// the sanitizers a signed overflow or a bad read stops the test.
TEST_F(Jpeg2000, FuzzSeedsLoadWithoutAFault) {
    const fs::path seeds = fs::path(VX_SOURCE_DIR) / "fuzz" / "seeds" / "j2k";
    const uint64_t budget = uint64_t{64} << 20;
    ILSetImageMemoryBudget(h, &budget);
    size_t loaded = 0;
    for (const fs::directory_entry& seed : fs::directory_iterator(seeds)) {
        SCOPED_TRACE(seed.path().filename().string());
        const fs::path path = PathOf("seed" + seed.path().extension().string());
        ASSERT_TRUE(WriteBytes(path, ReadBytes(seed.path())));
        ILImageOwner image;
        Load(path, &image.image);
        ++loaded;
    }
    EXPECT_GT(loaded, 0u);
}

// Where a packet lies: its SOP, its header's end (the EPH), its end.
struct PacketPlace {
    size_t packet, header_end, next;
};

// A damage done to a packet, the error it must give, and where the tile's
// sound data end (none: the tile is left out).
struct PacketDamage {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const PacketPlace&)> apply;
    const char* error;
    std::function<size_t(const PacketPlace&)> cut;
};

std::vector<PacketDamage> PacketDamages() {
    const auto at_packet = [](const PacketPlace& p) { return p.packet; };
    const auto mid_body = [](const PacketPlace& p) { return (p.header_end + p.next) / 2; };
    return {
        {"header",
         [](std::vector<uint8_t>& b, const PacketPlace& p) {
             b[p.packet + 6] = 0xC0; // a non-empty packet whose first block is included...
             std::fill_n(b.begin() + static_cast<long>(p.packet) + 7, 12, 0); // ...with no end
         },                                                                   // to its missing
         "Corrupt packet header: too many missing bit-planes", at_packet},    // bit-planes
        {"SOP sequence number",
         [](std::vector<uint8_t>& b, const PacketPlace& p) {
             b[p.packet + 5] = 7; // a number out of sequence on a damaged packet
             b[p.packet + 6] = 0xC0;
             std::fill_n(b.begin() + static_cast<long>(p.packet) + 7, 12, 0);
         },
         "Out-of-sequence SOP marker found while attempting to read a packet from the "
         "code-stream! Found sequence number 7, but expected",
         at_packet},
        {"EPH", [](std::vector<uint8_t>& b, const PacketPlace& p) { b[p.header_end + 1] = 0x93; },
         "EPH marker expected, found <SOD> instead.", at_packet},
        {"body",
         [](std::vector<uint8_t>& b, const PacketPlace& p) {
             const uint8_t marker[] = {0xFF, 0x91, 0, 4, 0, 0};
             std::copy(marker, marker + 6,
                       b.begin() + static_cast<long>(p.header_end + p.next) / 2);
         },
         "Illegal marker code, <SOP>, found while reading packet body.", mid_body},
        {"marker code in the body",
         [](std::vector<uint8_t>& b, const PacketPlace& p) {
             const size_t at = (p.header_end + p.next) / 2;
             b[at] = 0xFF;
             b[at + 1] = 0xA0;
         },
         "Illegal marker code, 0xffa0, found while reading packet body.", mid_body},
    };
}

// A byte that cannot make or end a marker, changed.
std::vector<PacketDamage> BlockDamages() {
    return {
        {"code-block segment",
         [](std::vector<uint8_t>& b, const PacketPlace& p) {
             size_t at = (p.header_end + p.next) / 2;
             while (b[at] > 0x7F || b[at - 1] == 0xFF)
                 ++at;
             b[at] ^= 0x10;
         },
         "Encountered incorrectly terminated codeword", nullptr},
    };
}

// The second tile's tile-part ([at, end)) and its packet with the longest
// body, in a stream of one tile-part a tile with SOP and EPH markers.
struct SecondTile {
    int isot = -1;
    size_t at = 0, end = 0;
    PacketPlace longest{0, 0, 0};
};

SecondTile FindSecondTile(const std::vector<uint8_t>& bytes) {
    const uint8_t sot[] = {0xFF, 0x90}, sod[] = {0xFF, 0x93}, eph[] = {0xFF, 0x92},
                  sop[] = {0xFF, 0x91, 0, 4};
    auto second = std::search(bytes.begin(), bytes.end(), sot, sot + 2);
    second = std::search(second + 2, bytes.end(), sot, sot + 2);
    const auto data = std::search(second, bytes.end(), sod, sod + 2) + 2,
               data_end = std::search(data, bytes.end(), sot, sot + 2);
    SecondTile tile;
    tile.isot = second[4] << 8 | second[5];
    for (auto at = std::search(data, data_end, sop, sop + 4); at != data_end;) {
        const auto end = std::search(at, data_end, eph, eph + 2);
        const auto following = std::search(end, data_end, sop, sop + 4);
        if (following - end > static_cast<long>(tile.longest.next - tile.longest.header_end))
            tile.longest = {static_cast<size_t>(at - bytes.begin()),
                            static_cast<size_t>(end - bytes.begin()),
                            static_cast<size_t>(following - bytes.begin())};
        at = following;
    }
    tile.at = static_cast<size_t>(second - bytes.begin());
    tile.end = static_cast<size_t>(data_end - bytes.begin());
    return tile;
}

// The stream with the second tile's tile-part ending at `end`, its length
// to match.
std::vector<uint8_t> SecondTileCutAt(const std::vector<uint8_t>& bytes, const SecondTile& tile,
                                     size_t end) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(end));
    cut.insert(cut.end(), bytes.begin() + static_cast<long>(tile.end), bytes.end());
    const uint32_t psot = static_cast<uint32_t>(end - tile.at);
    for (int k = 0; k < 4; ++k)
        cut[tile.at + 6 + static_cast<size_t>(k)] = static_cast<uint8_t>(psot >> (24 - 8 * k));
    return cut;
}

// The second tile (top right of a 64 x 64 RGB picture) is black; the rest
// is as in the intact picture.
void ExpectOnlyTheSecondTileLost(const ILImage& damaged, const ILImage& intact) {
    const int bytes_per_pixel = 3;
    int differing = 0, lost_nonzero = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const bool lost = y < 32 && x >= 32;
            for (int k = 0; k < bytes_per_pixel; ++k) {
                const int i = static_cast<int>(x) * bytes_per_pixel + k;
                if (lost)
                    lost_nonzero += Row(damaged, y)[i] != 0;
                else if (Row(damaged, y)[i] != Row(intact, y)[i])
                    ++differing;
            }
        }
    EXPECT_EQ(lost_nonzero, 0);
    EXPECT_EQ(differing, 0);
}

// A tile with a damaged packet is reported and shows what a stream cut where
// the damage starts shows (the second tile's tile-part ending there, its
// length to match: an encoder's truncation, whole); the other tiles of the
// image load as from the intact file. The damages, in the second tile's
// packet with the longest body: a header whose missing bit-planes have no
// end, its SOP marker's sequence number, its EPH marker, a marker inside its
// body, a marker code of no segment inside its body. A tile whose code-block
// segment (in streams coded with ERTERM or SEGMARK) has a changed byte is
// left out. The error is one message of one line.
TEST_F(Jpeg2000, DamagedTileIsReportedAndTheOthersLoad) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WritePgm64(PathOf("in.pgm")));
    const std::vector<PacketDamage> packet_damages = PacketDamages(),
                                    block_damages = BlockDamages();
    const std::pair<const char*, std::span<const PacketDamage>> streams[] = {
        {"", packet_damages},
        {"-M 16", block_damages},
        {"-M 32", block_damages},
    };
    h->loadMode = 1;
    for (const auto& [options, damages] : streams) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Shell("opj_compress -t 32,32 -SOP -EPH " + std::string(options) + " -i '" +
                        PathOf("in.pgm") + "' -o '" + PathOf("tiles.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("tiles.j2k"));
        const SecondTile tile = FindSecondTile(bytes);
        ASSERT_EQ(tile.isot, 1); // the second tile
        ASSERT_GT(tile.longest.next, tile.longest.header_end + 10);
        errors.clear();
        ILImageOwner intact;
        ASSERT_EQ(Load(PathOf("tiles.j2k"), &intact.image), IL_OK) << LastError();
        EXPECT_TRUE(errors.empty());
        for (const PacketDamage& d : damages) {
            SCOPED_TRACE(d.name);
            std::vector<uint8_t> damaged_bytes = bytes;
            d.apply(damaged_bytes, tile.longest);
            ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), damaged_bytes));
            errors.clear();
            warnings.clear();
            ILImageOwner damaged;
            EXPECT_EQ(Load(PathOf("damaged.j2k"), &damaged.image), IL_PARTIAL);
            EXPECT_EQ(errors.size(), 1u);
            EXPECT_NE(LastError().find(d.error), std::string::npos) << LastError();
            EXPECT_EQ(LastError().find('\n'), std::string::npos) << LastError();
            EXPECT_TRUE(warnings.empty());
            ASSERT_EQ(damaged.image.width, 64u);
            ASSERT_EQ(damaged.image.height, 64u);
            if (!d.cut) {
                ExpectOnlyTheSecondTileLost(damaged.image, intact.image);
                continue;
            }
            ASSERT_TRUE(
                WriteBytes(PathOf("cut.j2k"), SecondTileCutAt(bytes, tile, d.cut(tile.longest))));
            ILImageOwner expected;
            EXPECT_EQ(Load(PathOf("cut.j2k"), &expected.image), IL_OK);
            for (uint32_t y = 0; y < 64; ++y)
                ASSERT_TRUE(std::equal(Row(damaged.image, y), Row(damaged.image, y) + 64 * 3,
                                       Row(expected.image, y)))
                    << "row " << y;
        }
    }
}

// A code-block's bytes never hold a marker code, also where one of its
// segments ends and the next begins (raw-coded or arithmetic-coded, as
// BYPASS and TERMALL split them): FF and a code above 0x8F anywhere in a
// packet's body is damage. A body ends at the next SOP or, in a stream of
// one packet a tile-part, at the next tile-part's header (the code written
// over its length would be another fault: a length past the stream's end).
TEST_F(Jpeg2000, MarkerCodeInABypassBodyIsDamage) {
    if (!HaveTool("opj_compress") || !HaveTool("grk_compress"))
        GTEST_SKIP() << "no opj_compress or grk_compress";
    ASSERT_TRUE(WritePgm64(PathOf("in.pgm")));
    struct stream {
        std::string command;
        uint8_t code;
    };
    const stream streams[] = {
        {"opj_compress -M 1 -SOP -EPH", 0x96},
        {"opj_compress -M 5 -SOP -EPH", 0x91},
        {"grk_compress -M 3 -u C -S -E", 0x96},
    };
    const uint8_t eph[] = {0xFF, 0x92}, sop[] = {0xFF, 0x91, 0, 4}, sot[] = {0xFF, 0x90, 0, 10};
    h->loadMode = 1;
    for (const stream& st : streams) {
        SCOPED_TRACE(st.command);
        ASSERT_EQ(Shell(st.command + " -i '" + PathOf("in.pgm") + "' -o '" + PathOf("bypass.j2k") +
                        "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("bypass.j2k"));
        int bodies = 0, damaged_loads = 0, whole_loads = 0;
        for (auto at = std::search(bytes.begin(), bytes.end(), eph, eph + 2); at != bytes.end();
             at = std::search(at + 2, bytes.end(), eph, eph + 2)) {
            const auto next =
                std::min({std::search(at, bytes.end(), sop, sop + 4),
                          std::search(at, bytes.end(), sot, sot + 4), bytes.end() - 2});
            const size_t body = static_cast<size_t>(at - bytes.begin()) + 2,
                         end = static_cast<size_t>(next - bytes.begin());
            if (end < body + 2) continue;
            ++bodies;
            for (size_t k = body; k + 1 < end; ++k) {
                std::vector<uint8_t> damaged = bytes;
                damaged[k] = 0xFF;
                damaged[k + 1] = st.code;
                ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), damaged));
                errors.clear();
                ILImageOwner image;
                const ILResult result = Load(PathOf("damaged.j2k"), &image.image);
                ASSERT_TRUE(result == IL_PARTIAL || result == IL_OK) << "at " << k;
                ASSERT_EQ(errors.size(), result == IL_PARTIAL ? 1u : 0u) << "at " << k;
                ++(result == IL_PARTIAL ? damaged_loads : whole_loads);
            }
        }
        EXPECT_GT(bodies, 3);
        EXPECT_EQ(whole_loads, 0) << damaged_loads << " damaged";
    }
}

// Tile-parts lost, out of order, or whose length does not lead to the next:
// the damaged tile keeps the tile-parts before the damage, the other tiles
// load whole, and the damage is reported once.
TEST_F(Jpeg2000, LostTilePartsDamageOnlyTheirTile) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WritePgm64(PathOf("in.pgm")));
    ASSERT_EQ(Shell("opj_compress -t 32,32 -TP R -i '" + PathOf("in.pgm") + "' -o '" +
                    PathOf("parts.j2k") + "' >/dev/null 2>&1"),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(PathOf("parts.j2k"));
    // Where each tile-part of tile 1 starts and ends.
    struct part {
        size_t begin, end;
    };
    std::vector<part> parts;
    const uint8_t sot[] = {0xFF, 0x90, 0, 10};
    for (auto at = std::search(bytes.begin(), bytes.end(), sot, sot + 4); at != bytes.end();
         at = std::search(at + 2, bytes.end(), sot, sot + 4)) {
        const size_t begin = static_cast<size_t>(at - bytes.begin());
        const uint32_t psot = static_cast<uint32_t>(at[6] << 24 | at[7] << 16 | at[8] << 8 | at[9]);
        if ((at[4] << 8 | at[5]) == 1) parts.push_back({begin, begin + psot});
    }
    ASSERT_GE(parts.size(), 4u);
    h->loadMode = 1;
    ILImageOwner intact;
    ASSERT_EQ(Load(PathOf("parts.j2k"), &intact.image), IL_OK) << LastError();
    const auto cut = [&](std::vector<uint8_t> b, size_t from, size_t to) {
        b.erase(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
        return b;
    };
    const auto swap_parts = [&](size_t k) {
        std::vector<uint8_t> b = bytes;
        std::rotate(b.begin() + static_cast<long>(parts[k].begin),
                    b.begin() + static_cast<long>(parts[k + 1].begin),
                    b.begin() + static_cast<long>(parts[k + 1].end));
        return b;
    };
    std::vector<uint8_t> short_psot = bytes;
    const uint32_t psot = static_cast<uint32_t>(parts[2].end - parts[2].begin - 1);
    for (int k = 0; k < 4; ++k)
        short_psot[parts[2].begin + 6 + static_cast<size_t>(k)] =
            static_cast<uint8_t>(psot >> (24 - 8 * k));
    // What tile 1 keeps: its tile-parts before the damage; of the one whose
    // length is short, the bytes it claims.
    const size_t last = parts.back().end;
    const std::vector<uint8_t> kept_two = cut(bytes, parts[2].begin, last);
    std::vector<uint8_t> kept_short = cut(short_psot, parts[3].begin, last);
    kept_short.erase(kept_short.begin() + static_cast<long>(parts[3].begin) - 1);
    struct damage {
        const char* name;
        std::vector<uint8_t> bytes, kept;
        const char* error;
    };
    const damage damages[] = {
        {"dropped", cut(bytes, parts[2].begin, parts[2].end), kept_two,
         "Missing or out-of-sequence tile-parts for tile number 1"},
        {"swapped", swap_parts(2), kept_two,
         "Missing or out-of-sequence tile-parts for tile number 1"},
        {"first dropped", cut(bytes, parts[0].begin, parts[0].end), cut(bytes, parts[0].begin, last),
         "Missing or out-of-sequence tile-parts for tile number 1"},
        {"Psot one byte short", short_psot, kept_short,
         "The length of a tile-part of tile 1 does not lead to the next tile-part"},
    };
    for (const damage& d : damages) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), d.bytes));
        ASSERT_TRUE(WriteBytes(PathOf("kept.j2k"), d.kept));
        errors.clear();
        warnings.clear();
        ILImageOwner damaged, kept;
        EXPECT_EQ(Load(PathOf("damaged.j2k"), &damaged.image), IL_PARTIAL);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_NE(LastError().find(d.error), std::string::npos) << LastError();
        EXPECT_TRUE(warnings.empty());
        Load(PathOf("kept.j2k"), &kept.image);
        ASSERT_EQ(damaged.image.width, 64u);
        ASSERT_EQ(kept.image.width, 64u);
        int differing = 0, differing_kept = 0;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t i = 0; i < 64 * 3; ++i) {
                const uint8_t v = Row(damaged.image, y)[i];
                if (y < 32 && i >= 32 * 3)
                    differing_kept += v != Row(kept.image, y)[i];
                else
                    differing += v != Row(intact.image, y)[i];
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(differing_kept, 0);
    }
}

// An RGB picture as a PPM file for the peer encoders: a vertical ramp from
// red to blue.
bool WriteRampPpm(const std::string& path, int width, int height) {
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> ppm(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int b = y * 255 / (height - 1);
            ppm.insert(ppm.end(), {static_cast<uint8_t>(255 - b), 0, static_cast<uint8_t>(b)});
        }
    return WriteBytes(path, ppm);
}

// A ramp with noise over it: its code-stream is mostly coded data.
bool WriteNoisyPpm(const std::string& path, int width, int height) {
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> ppm(head.begin(), head.end());
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            ppm.push_back(static_cast<uint8_t>((x + y) / 4 + rng() % 48));
    return WriteBytes(path, ppm);
}

// Where each tile-part starts, and its Psot.
struct TilePart {
    size_t at;
    uint32_t psot;
};
std::vector<TilePart> TileParts(const std::vector<uint8_t>& b) {
    std::vector<TilePart> parts;
    const uint8_t sot[] = {0xFF, 0x90, 0, 10};
    for (auto at = std::search(b.begin(), b.end(), sot, sot + 4); at != b.end();
         at = std::search(at + 2, b.end(), sot, sot + 4))
        parts.push_back({static_cast<size_t>(at - b.begin()),
                         static_cast<uint32_t>(at[6] << 24 | at[7] << 16 | at[8] << 8 | at[9])});
    return parts;
}
// Tile-part k is the last of its tile.
bool IsLastOfItsTile(const std::vector<uint8_t>& b, const std::vector<TilePart>& parts, size_t k) {
    const auto tile = [&](size_t i) { return b[parts[i].at + 4] << 8 | b[parts[i].at + 5]; };
    for (size_t i = k + 1; i < parts.size(); ++i)
        if (tile(i) == tile(k)) return false;
    return true;
}
void SetPsot(std::vector<uint8_t>& b, size_t at, uint32_t psot) {
    for (int k = 0; k < 4; ++k)
        b[at + 6 + static_cast<size_t>(k)] = static_cast<uint8_t>(psot >> (24 - 8 * k));
}

// A tile of more than 255 tile-parts wraps TPsot to 0 at every 256th, and
// its TNsot is the count mod 256: read in the stream's order it is the
// picture the same options write undivided, silently in both loads (the
// tile-parts after the 256th were skipped, with a warning about TNsot).
// The same stream stopped after tile 0's 260th tile-part is short of the
// count the wrap announces: damage.
TEST_F(Jpeg2000, TilesOfMoreThan255TilePartsReadInOrder) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WriteNoisyPpm(PathOf("in.ppm"), 136, 104));
    struct division {
        const char* options; // without the division
        const char* by;
        int fewest; // tile-parts in the tile of most
    };
    const division cases[] = {
        {"-SOP -p RPCL -n 3 -r 20,10,1 -c [32,32],[16,16]", "L", 540},
        {"-p PCRL -n 3 -r 20,10,1 -c [16,16]", "R", 567},
        {"-p RPCL -n 3 -r 20,10,1 -c [16,16]", "C", 567},
        {"-p LRCP -n 6 -r 40,35,30,25,20,15,10,8,6,4,3,2,1.5,1.2,1", "C", 270},
        {"-p RPCL -n 3 -r 20,10,1 -c [16,16],[8,8] -t 64,64", "L", 432},
    };
    for (const division& d : cases) {
        SCOPED_TRACE(std::string(d.options) + " -TP " + d.by);
        const std::string in = " -i '" + PathOf("in.ppm") + "' ";
        ASSERT_EQ(Shell("opj_compress " + std::string(d.options) + in + "-o '" +
                        PathOf("whole.j2k") + "' >/dev/null 2>&1"),
                  0);
        ASSERT_EQ(Shell("opj_compress " + std::string(d.options) + " -TP " + d.by + in + "-o '" +
                        PathOf("parts.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("parts.j2k"));
        const std::vector<TilePart> parts = TileParts(bytes);
        std::vector<int> per_tile;
        for (const TilePart& p : parts) {
            const size_t tile = bytes[p.at + 4] << 8 | bytes[p.at + 5];
            per_tile.resize(std::max(per_tile.size(), tile + 1));
            ++per_tile[tile];
        }
        ASSERT_EQ(*std::max_element(per_tile.begin(), per_tile.end()), d.fewest);
        ILImageOwner whole, divided;
        ILInfo header;
        ASSERT_EQ(Load(PathOf("whole.j2k"), &whole.image), IL_OK) << LastError();
        ASSERT_EQ(Load(PathOf("parts.j2k"), &divided.image), IL_OK) << LastError();
        ASSERT_EQ(Load(PathOf("parts.j2k"), nullptr, &header), IL_OK) << LastError();
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_TRUE(errors.empty()) << LastError();
        ASSERT_EQ(divided.image.type, whole.image.type);
        for (uint32_t y = 0; y < 104; ++y)
            ASSERT_TRUE(std::equal(Row(whole.image, y), Row(whole.image, y) + 3 * 136,
                                   Row(divided.image, y)))
                << y;

        // Stopped after tile 0's 260th tile-part, at a tile-part's end.
        size_t seen = 0, stop = 0;
        for (const TilePart& p : parts)
            if ((bytes[p.at + 4] << 8 | bytes[p.at + 5]) == 0 && ++seen == 260)
                stop = p.at + p.psot;
        ASSERT_GT(stop, 0u);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(stop));
        cut.insert(cut.end(), {0xFF, 0xD9});
        ASSERT_TRUE(WriteBytes(PathOf("cut.j2k"), cut));
        for (const bool full : {true, false}) {
            SCOPED_TRACE(full ? "full load" : "header-only load");
            errors.clear();
            ILImageOwner image;
            EXPECT_EQ(Load(PathOf("cut.j2k"), full ? &image.image : nullptr, &header),
                      IL_PARTIAL);
            EXPECT_EQ(errors.size(), 1u);
        }
        warnings.clear();
        errors.clear();
    }
}

// A JP2 file cut inside its code-stream box (a file partly received) holds
// a cut code-stream: it answers 2 with the message of that code-stream cut
// as a raw stream, by the full load and by the header-only one, and the
// rows of the same file whose box runs to the end (length 0). Where the raw
// stream shows no loss (only its EOC cut off) the box's length still does:
// 2, the rows whole. The whole files of each encoder load
// 1, silently; a file cut inside its header boxes is refused.
TEST_F(Jpeg2000, CutJp2FilesLoadAsTheirCutCodestreams) {
    std::vector<std::pair<std::string, Bytes>> files;
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 192, 128));
    for (const char* command : {"opj_compress -t 64,64 -n 3", "grk_compress -n 4 -SOP"}) {
        const std::string tool = std::string(command).substr(0, std::string(command).find(' '));
        if (!HaveTool(tool)) continue;
        ASSERT_EQ(Shell(std::string(command) + " -i '" + PathOf("in.ppm") + "' -o '" +
                        PathOf("made.jp2") + "' >/dev/null 2>&1"),
                  0);
        files.emplace_back(command, ReadBytes(PathOf("made.jp2")));
    }
    const fs::path file5 = Conformance() / "file5" / "file5.jp2";
    if (fs::exists(file5)) files.emplace_back("T.803 file5", ReadBytes(file5));
    if (files.empty()) GTEST_SKIP() << "no encoder and no conformance files";
    h->loadMode = 1;
    // Answer, messages and rows of a full load, and the header-only answer
    // and messages.
    struct answer {
        ILResult full, header;
        std::vector<std::string> full_said, header_said;
        Pam rows;
    };
    const auto load = [&](const std::string& path) {
        answer a;
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        a.full = Load(path, &image.image);
        if (image.image.data) a.rows = OurPam(image.image, 1);
        a.full_said = errors;
        a.full_said.insert(a.full_said.end(), warnings.begin(), warnings.end());
        errors.clear();
        warnings.clear();
        ILInfo info;
        a.header = Load(path, nullptr, &info);
        a.header_said = errors;
        a.header_said.insert(a.header_said.end(), warnings.begin(), warnings.end());
        return a;
    };
    for (const auto& [name, jp2] : files) {
        SCOPED_TRACE(name);
        // The code-stream box: the last of the file's top-level boxes here.
        size_t at = 0, start = 0, end = 0;
        while (at + 8 <= jp2.size()) {
            const uint32_t length =
                jp2[at] << 24 | jp2[at + 1] << 16 | jp2[at + 2] << 8 | jp2[at + 3];
            const size_t next = length == 0 ? jp2.size() : at + length;
            if (std::equal(jp2.begin() + static_cast<long>(at) + 4,
                           jp2.begin() + static_cast<long>(at) + 8, "jp2c")) {
                start = at + 8;
                end = next;
            }
            at = next;
        }
        ASSERT_GT(start, 0u);
        ASSERT_EQ(end, jp2.size());
        ASSERT_TRUE(WriteBytes(PathOf("whole.jp2"), jp2));
        const answer whole = load(PathOf("whole.jp2"));
        EXPECT_EQ(whole.full, IL_OK);
        EXPECT_EQ(whole.header, IL_OK);
        EXPECT_TRUE(whole.full_said.empty() && whole.header_said.empty());
        const size_t length = end - start;
        for (const size_t keep : {length / 10, length / 2, length * 9 / 10, length * 99 / 100,
                                  length - 3, length - 1}) {
            SCOPED_TRACE("code-stream cut to " + std::to_string(keep) + " of " +
                         std::to_string(length) + " bytes");
            ASSERT_TRUE(WriteBytes(PathOf("cut.jp2"),
                                   {jp2.begin(), jp2.begin() + static_cast<long>(start + keep)}));
            ASSERT_TRUE(
                WriteBytes(PathOf("cut.j2k"), {jp2.begin() + static_cast<long>(start),
                                               jp2.begin() + static_cast<long>(start + keep)}));
            std::vector<uint8_t> to_end(jp2.begin(),
                                        jp2.begin() + static_cast<long>(start + keep));
            std::fill_n(to_end.begin() + static_cast<long>(start) - 8, 4, 0);
            ASSERT_TRUE(WriteBytes(PathOf("to_end.jp2"), to_end));
            const answer boxed = load(PathOf("cut.jp2")), raw = load(PathOf("cut.j2k"));
            const std::vector<std::string> lost = {"JPEG2000: Unexpected end of data"};
            for (const bool full : {true, false}) {
                SCOPED_TRACE(full ? "full" : "header-only");
                const ILResult got = full ? boxed.full : boxed.header,
                               want = full ? raw.full : raw.header;
                const auto& said = full ? boxed.full_said : boxed.header_said;
                EXPECT_EQ(got, want == IL_OK ? IL_PARTIAL : want);
                EXPECT_EQ(said, want == IL_OK ? lost : full ? raw.full_said : raw.header_said);
            }
            // From half the stream on, past its main header.
            if (keep >= length / 2) {
                EXPECT_EQ(boxed.full, IL_PARTIAL);
            }
            EXPECT_TRUE(SamePam(boxed.rows, load(PathOf("to_end.jp2")).rows));
        }
        // Cut inside the header boxes: refused.
        ASSERT_TRUE(WriteBytes(PathOf("cut.jp2"),
                               {jp2.begin(), jp2.begin() + static_cast<long>(start) - 20}));
        const answer header_cut = load(PathOf("cut.jp2"));
        EXPECT_EQ(header_cut.full, IL_FAILED);
        EXPECT_EQ(header_cut.header, IL_FAILED);
    }
}

// A code-stream box longer than the file lost bytes only where its
// code-stream ends early. T.803's file5 with its box length raised by 1 to
// 100 bytes, its code-stream whole to the EOC, loads 1 with at most one
// warning about the box, its rows as the file as made (as the peers decode
// it); its code-stream cut inside, or short of its EOC, stays 2 in both loads.
TEST_F(Jpeg2000, WholeCodestreamInABoxClaimingMoreLoadsWhole) {
    const fs::path file5 = Conformance() / "file5" / "file5.jp2";
    if (!fs::exists(file5)) GTEST_SKIP() << "no conformance files";
    const Bytes jp2 = ReadBytes(file5);
    // The code-stream box: the last top-level box.
    size_t at = 0, box = 0;
    while (at + 8 <= jp2.size()) {
        box = at;
        const uint32_t length = jp2[at] << 24 | jp2[at + 1] << 16 | jp2[at + 2] << 8 | jp2[at + 3];
        at = length == 0 ? jp2.size() : at + length;
    }
    ASSERT_TRUE(std::equal(jp2.begin() + static_cast<long>(box) + 4,
                           jp2.begin() + static_cast<long>(box) + 8, "jp2c"));
    h->loadMode = 1;
    ILImageOwner made;
    ASSERT_EQ(Load(file5, &made.image), IL_OK);
    const Pam want = OurPam(made.image, 1);
    const uint32_t length = static_cast<uint32_t>(jp2.size() - box);
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, (jp2.size() - box) / 2})
        for (uint32_t more = 1; more <= 100; more += cut == 0 ? 1 : 33) {
            SCOPED_TRACE("box length +" + std::to_string(more) + ", " + std::to_string(cut) +
                         " bytes cut off");
            Bytes file(jp2.begin(), jp2.end() - static_cast<long>(cut));
            const uint32_t claim = length + more;
            for (int k = 0; k < 4; ++k)
                file[box + static_cast<size_t>(k)] = static_cast<uint8_t>(claim >> (24 - 8 * k));
            ASSERT_TRUE(WriteBytes(PathOf("claim.jp2"), file));
            for (const bool full : {true, false}) {
                SCOPED_TRACE(full ? "full" : "header-only");
                errors.clear();
                warnings.clear();
                ILImageOwner image;
                ILInfo info;
                const ILResult got = full ? Load(PathOf("claim.jp2"), &image.image)
                                          : Load(PathOf("claim.jp2"), nullptr, &info);
                if (cut == 0) {
                    EXPECT_EQ(got, IL_OK);
                    EXPECT_TRUE(errors.empty());
                    EXPECT_LE(warnings.size(), 1u);
                    if (full) {
                        EXPECT_TRUE(SamePam(OurPam(image.image, 1), want));
                    }
                } else {
                    EXPECT_EQ(got, IL_PARTIAL);
                    EXPECT_EQ(errors.size(), 1u);
                }
            }
        }
}

// A first tile without its tile-part, or a tile-part length too long (by a
// few bytes, or past the next tile-part's header: that one is found where
// it is, inside the span the bad length claims), costs no other tile: the
// tiles that are whole load as from the intact stream, with one message. A
// last tile-part whose length runs past the stream's end (the stream was
// cut) keeps every tile, with that message.
TEST_F(Jpeg2000, MissingFirstTileAndOverlongTilePartKeepTheOtherTiles) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 192, 128));
    ASSERT_EQ(Shell("opj_compress -t 64,64 -i '" + PathOf("in.ppm") + "' -o '" +
                    PathOf("tiles.j2k") + "' >/dev/null 2>&1"),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(PathOf("tiles.j2k"));
    const std::vector<TilePart> parts = TileParts(bytes);
    ASSERT_EQ(parts.size(), 6u);
    h->loadMode = 1;
    ILImageOwner intact;
    ASSERT_EQ(Load(PathOf("tiles.j2k"), &intact.image), IL_OK) << LastError();
    std::vector<uint8_t> no_first = bytes;
    no_first.erase(no_first.begin() + static_cast<long>(parts[0].at),
                   no_first.begin() + static_cast<long>(parts[1].at));
    struct damage {
        std::string name;
        std::vector<uint8_t> bytes;
        ILResult result;
        bool first_tile_lost;
    };
    std::vector<damage> damages = {{"tile 0 missing", no_first, IL_PARTIAL, true}};
    for (uint32_t more : {1u, 6u, 12u, 21u, 64u, 500u}) {
        std::vector<uint8_t> b = bytes;
        SetPsot(b, parts[2].at, parts[2].psot + more);
        damages.push_back({"Psot " + std::to_string(more) + " too long", b, IL_PARTIAL, false});
    }
    // A length that ends within the tile-part's own header: the search for
    // the next tile-part must not find this one again (it read it without end).
    std::vector<uint8_t> header_only = bytes;
    SetPsot(header_only, parts[0].at, 14);
    damages.push_back({"first Psot as short as its header", header_only, IL_PARTIAL, true});
    std::vector<uint8_t> last_long = bytes;
    SetPsot(last_long, parts[5].at, parts[5].psot + 5);
    damages.push_back({"last Psot past the end", last_long, IL_PARTIAL, false});
    for (const damage& d : damages) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), d.bytes));
        errors.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("damaged.j2k"), &image.image), d.result) << LastError();
        EXPECT_EQ(errors.size(), d.result == IL_OK ? 0u : 1u);
        if (!errors.empty()) {
            EXPECT_EQ(LastError().find("holds no tile data"), std::string::npos);
        }
        ASSERT_EQ(image.image.width, 192u);
        int differing = 0;
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t i = 0; i < 192 * 3; ++i)
                if (!(d.first_tile_lost && y < 64 && i < 64 * 3))
                    differing += Row(image.image, y)[i] != Row(intact.image, y)[i];
        EXPECT_EQ(differing, 0);
    }
}

// The search for the next tile-part loses no tile. Six tiles of one
// tile-part each (opj_compress -t 64,64), and the lengths that mislead it:
// SOT-like bytes in a COM segment of the first tile-part's header (an SOT of
// tile 1 whose length leads to the last tile-part) with that tile-part's
// length too long; a Psot of 0 on a tile-part that is not the last. Each
// answers 2 naming the tile whose length is wrong, with every tile as in the
// intact stream. A length that takes in the next tile-part whole leads to a
// tile-part: it is trusted, and the tile-part it takes in is data of its
// tile (as opj_decompress reads it): that tile is missing. The whole side:
// the same COM with the length right, a Psot of 0 on the last tile-part,
// and a COM segment between the last tile-part and the EOC load 1, silent
// and equal.
TEST_F(Jpeg2000, TilePartSearchKeepsEveryTile) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 192, 128));
    ASSERT_EQ(Shell("opj_compress -t 64,64 -i '" + PathOf("in.ppm") + "' -o '" +
                    PathOf("tiles.j2k") + "' >/dev/null 2>&1"),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(PathOf("tiles.j2k"));
    const std::vector<TilePart> parts = TileParts(bytes);
    ASSERT_EQ(parts.size(), 6u);
    h->loadMode = 1;
    ILImageOwner intact;
    ASSERT_EQ(Load(PathOf("tiles.j2k"), &intact.image), IL_OK) << LastError();

    // The COM after the first SOT segment: Lcom 16, Rcom 1, then the SOT.
    const size_t com_at = parts[0].at + 12, shift = 18;
    const uint32_t fake_psot = static_cast<uint32_t>(parts[5].at + shift - (com_at + 6));
    std::vector<uint8_t> com_sot = bytes;
    com_sot.insert(com_sot.begin() + static_cast<long>(com_at),
                   {0xFF, 0x64, 0, 16, 0, 1, 0xFF, 0x90, 0, 10, 0, 1,
                    static_cast<uint8_t>(fake_psot >> 24), static_cast<uint8_t>(fake_psot >> 16),
                    static_cast<uint8_t>(fake_psot >> 8), static_cast<uint8_t>(fake_psot), 0, 1});
    SetPsot(com_sot, parts[0].at, parts[0].psot + static_cast<uint32_t>(shift));
    const auto with_psot = [](std::vector<uint8_t> b, size_t at, uint32_t psot) {
        SetPsot(b, at, psot);
        return b;
    };
    std::vector<uint8_t> com_before_eoc = bytes;
    com_before_eoc.insert(com_before_eoc.end() - 2, {0xFF, 0x64, 0, 8, 0, 1, 'V', 'x', '!', '!'});
    const std::string length_of = "JPEG2000: The length of a tile-part of tile ";
    const std::string wrong = " does not lead to the next tile-part: the code-stream is damaged";
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error; // empty: whole
        int lost_tile = -1;
    };
    const std::vector<row> rows = {
        {"COM holding an SOT", com_sot, ""},
        {"last Psot 0", with_psot(bytes, parts[5].at, 0), ""},
        {"COM before the EOC", com_before_eoc, ""},
        {"COM holding an SOT, Psot 1 too long",
         with_psot(com_sot, parts[0].at, parts[0].psot + static_cast<uint32_t>(shift) + 1),
         length_of + "0" + wrong},
        {"COM holding an SOT, Psot 40 too long",
         with_psot(com_sot, parts[0].at, parts[0].psot + static_cast<uint32_t>(shift) + 40),
         length_of + "0" + wrong},
        {"Psot 0 before other tile-parts", with_psot(bytes, parts[2].at, 0), length_of + "2" + wrong},
        {"Psot taking in the next tile-part",
         with_psot(bytes, parts[2].at, parts[2].psot + parts[3].psot),
         "JPEG2000: Code-stream data of tile 3 ends before its last packet", 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), r.bytes));
        errors.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("case.j2k"), &image.image), r.error.empty() ? IL_OK : IL_PARTIAL);
        EXPECT_EQ(errors, r.error.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{r.error});
        ASSERT_EQ(image.image.height, 128u);
        int differing = 0;
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 192; ++x)
                if (static_cast<int>(y / 64 * 3 + x / 64) != r.lost_tile)
                    differing += std::memcmp(Row(image.image, y) + x * 3,
                                             Row(intact.image, y) + x * 3, 3) != 0;
        EXPECT_EQ(differing, 0);
    }
}

// An SOT segment written over a tile-part's coded data, naming a later tile
// and its length leading exactly to the real next tile-part: the
// tile-part's own length leads there too, so it is read whole and the
// SOT-like bytes are damage of its tile's data. Over the data of tile 0 of
// a stream of 20 tiles in tile-parts by layer (grk_compress -u L), at
// places drawn at random there, and in each tile of a stream of 9 tiles
// (opj_compress): every tile that both peers decode as from the intact
// stream is ours as from the intact stream, and the load answers 2.
TEST_F(Jpeg2000, SotBytesInsideTileDataLoseNoTile) {
    if (!HaveTool("opj_compress") || !HaveTool("grk_compress") || !HaveTool("opj_decompress") ||
        !HaveTool("grk_decompress"))
        GTEST_SKIP() << "no opj_compress, grk_compress, opj_decompress or grk_decompress";
    constexpr uint32_t tile = 64;
    const auto picture = [&](int width, int height) {
        const std::string head =
            "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        std::vector<uint8_t> ppm(head.begin(), head.end());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ppm.insert(ppm.end(), {static_cast<uint8_t>(x * y >> 3), static_cast<uint8_t>(x ^ y),
                                       static_cast<uint8_t>((x + y) * 3)});
        return WriteBytes(PathOf("in.ppm"), ppm);
    };
    // Per tile of the picture: whether it equals the intact one's.
    const auto tiles_kept = [&](const Pam& have, const Pam& intact) {
        std::vector<bool> kept;
        for (uint32_t ty = 0; ty < intact.height; ty += tile)
            for (uint32_t tx = 0; tx < intact.width; tx += tile) {
                bool same = have.width == intact.width && have.height == intact.height &&
                            have.depth == intact.depth;
                for (uint32_t y = ty; same && y < std::min(intact.height, ty + tile); ++y) {
                    const size_t at = (size_t{y} * intact.width + tx) * intact.depth;
                    const size_t n = (std::min(intact.width, tx + tile) - tx) * intact.depth;
                    same = std::equal(have.samples.begin() + static_cast<long>(at),
                                      have.samples.begin() + static_cast<long>(at + n),
                                      intact.samples.begin() + static_cast<long>(at));
                }
                kept.push_back(same);
            }
        return kept;
    };
    const auto peer = [&](const char* program) {
        std::remove(PathOf("peer.ppm").c_str());
        Shell(std::string(program) + " -i '" + PathOf("case.j2k") + "' -o '" + PathOf("peer.ppm") +
              "' >/dev/null 2>&1");
        return NetpbmPam("cat '" + PathOf("peer.ppm") + "'");
    };
    const auto ours = [&](ILResult* result) {
        ILImageOwner image;
        *result = Load(PathOf("case.j2k"), &image.image);
        return image.image.width ? OurPam(image.image, 3) : Pam{};
    };
    struct stream {
        const char* command;
        int width, height;
        bool tile_0_only; // else one SOT in each tile
    };
    std::mt19937 rng(87);
    h->loadMode = 1;
    for (const stream& st : {stream{"grk_compress -t 64,64 -u L -n 3 -r 20,10,1", 320, 256, true},
                             stream{"opj_compress -t 64,64", 192, 192, false}}) {
        SCOPED_TRACE(st.command);
        ASSERT_TRUE(picture(st.width, st.height));
        ASSERT_EQ(Shell(std::string(st.command) + " -i '" + PathOf("in.ppm") + "' -o '" +
                        PathOf("case.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("case.j2k"));
        const std::vector<TilePart> parts = TileParts(bytes);
        const size_t tiles = (st.width / tile) * (st.height / tile);
        ILResult result;
        const Pam intact = ours(&result), opj_intact = peer("opj_decompress"),
                  grk_intact = peer("grk_decompress");
        ASSERT_EQ(result, IL_OK);
        // (tile-part, offset of the SOT within its data)
        std::vector<std::pair<size_t, size_t>> places;
        const uint8_t sod[] = {0xFF, 0x93};
        const auto data_of = [&](size_t k) {
            return static_cast<size_t>(std::search(bytes.begin() + static_cast<long>(parts[k].at),
                                                    bytes.end(), sod, sod + 2) -
                                       bytes.begin()) + 2;
        };
        for (size_t k = 0; k < parts.size(); ++k) {
            const size_t isot = bytes[parts[k].at + 4] << 8 | bytes[parts[k].at + 5];
            const size_t room = parts[k].at + parts[k].psot - 12 - data_of(k);
            if (parts[k].psot == 0 || room < 2 || (st.tile_0_only ? isot != 0 : bytes[parts[k].at + 10] != 0))
                continue;
            places.push_back({k, room / 2});
            if (st.tile_0_only) places.push_back({k, rng() % room});
        }
        ASSERT_GE(places.size(), st.tile_0_only ? 6u : tiles);
        for (const auto& [k, offset] : places) {
            const size_t at = data_of(k) + offset, next = parts[k].at + parts[k].psot;
            const uint32_t psot = static_cast<uint32_t>(next - at);
            std::vector<uint8_t> b = bytes;
            const uint8_t fake[] = {0xFF, 0x90, 0, 10, 0, static_cast<uint8_t>(tiles - 1),
                                    static_cast<uint8_t>(psot >> 24), static_cast<uint8_t>(psot >> 16),
                                    static_cast<uint8_t>(psot >> 8), static_cast<uint8_t>(psot), 0, 1};
            std::copy(fake, fake + 12, b.begin() + static_cast<long>(at));
            SCOPED_TRACE("tile-part " + std::to_string(k) + ", SOT at " + std::to_string(at));
            ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), b));
            const std::vector<bool> kept = tiles_kept(ours(&result), intact),
                                    opj = tiles_kept(peer("opj_decompress"), opj_intact),
                                    grk = tiles_kept(peer("grk_decompress"), grk_intact);
            EXPECT_EQ(result, IL_PARTIAL);
            for (size_t t = 0; t < tiles; ++t)
                EXPECT_TRUE(kept[t] || !opj[t] || !grk[t]) << "tile " << t;
        }
    }
}

// A Psot of 0 followed by SOT-like records makes the decoder look for the
// tile-parts in the data: the index it keeps of them (about 12 bytes a
// record here) comes out of the same budget as the tile's structures. A
// budget that holds the tile and a fifth of the index is refused; one that
// holds both loads, answering 2 for the length.
TEST_F(Jpeg2000, SotIndexSharesTheDecodingBudget) {
    std::vector<int32_t> plane(64 * 64);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<int32_t>((i * 37) % 251);
    const Bytes plain = Codestream(64, 64, {plane, plane, plane});
    ASSERT_TRUE(WriteBytes(PathOf("plain.j2k"), plain));
    const auto loads = [&](const std::string& file, uint64_t budget) {
        h->imageBudget = budget;
        ILImageOwner image;
        const ILResult result = Load(PathOf(file), &image.image);
        return result == IL_OK || result == IL_PARTIAL;
    };
    // The least budget the picture loads in.
    uint64_t low = 0, high = 64 << 20;
    ASSERT_TRUE(loads("plain.j2k", high));
    while (high - low > 64) {
        const uint64_t mid = (low + high) / 2;
        (loads("plain.j2k", mid) ? high : low) = mid;
    }
    const uint64_t records = high / 128;
    const uint8_t sot[] = {0xFF, 0x90};
    const size_t at = static_cast<size_t>(std::search(plain.begin(), plain.end(), sot, sot + 2) -
                                          plain.begin());
    Bytes run(plain.begin(), plain.end() - 2);
    SetPsot(run, at, 0);
    for (uint64_t k = 0; k < records; ++k)
        run.insert(run.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0});
    run.insert(run.end(), {0xFF, 0xD9});
    ASSERT_TRUE(WriteBytes(PathOf("run.j2k"), run));
    EXPECT_FALSE(loads("run.j2k", high + records * 12 / 5));
    EXPECT_TRUE(loads("run.j2k", high + records * 24));
    EXPECT_NE(LastError().find("does not lead to the next tile-part"), std::string::npos)
        << LastError();
}

// The tile-part headers show faults of their lengths, indices and counts:
// a header-only load walks them (by their lengths, none of their packets
// read) and answers what the full load answers, with its message. Six
// tiles of two tile-parts each (opj_compress -TP R).
TEST_F(Jpeg2000, HeaderOnlyLoadsAnswerTilePartFaultsAsFullLoads) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 192, 128));
    ASSERT_EQ(Shell("opj_compress -t 64,64 -n 2 -TP R -i '" + PathOf("in.ppm") + "' -o '" +
                    PathOf("parts.j2k") + "' >/dev/null 2>&1"),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(PathOf("parts.j2k"));
    const std::vector<TilePart> parts = TileParts(bytes);
    ASSERT_EQ(parts.size(), 12u);
    // Byte k of tile-part i's SOT segment set to v.
    const auto set = [&](size_t i, size_t k, uint8_t v) {
        std::vector<uint8_t> b = bytes;
        b[parts[i].at + k] = v;
        return b;
    };
    std::vector<uint8_t> psot_long = bytes, psot_zero = bytes, no_tile_4 = bytes;
    SetPsot(psot_long, parts[4].at, parts[4].psot + 3);
    SetPsot(psot_zero, parts[4].at, 0);
    no_tile_4.erase(no_tile_4.begin() + static_cast<long>(parts[8].at),
                    no_tile_4.begin() + static_cast<long>(parts[10].at));
    std::vector<uint8_t> counts_unknown = bytes;
    for (const TilePart& p : parts)
        counts_unknown[p.at + 11] = 0;
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
        ILResult result;
        std::string error;
    };
    const std::string length = " does not lead to the next tile-part: the code-stream is damaged";
    const std::vector<row> rows = {
        {"intact", bytes, IL_OK, ""},
        {"TNsot 0 everywhere", counts_unknown, IL_OK, ""},
        {"Psot 3 too long", psot_long, IL_PARTIAL,
         "JPEG2000: The length of a tile-part of tile 2" + length},
        {"Psot 0 before other tile-parts", psot_zero, IL_PARTIAL,
         "JPEG2000: The length of a tile-part of tile 2" + length},
        {"TPsot out of sequence", set(3, 10, 0), IL_PARTIAL,
         "JPEG2000: Missing or out-of-sequence tile-parts for tile number 1 in code-stream!"},
        {"Isot of another tile", set(2, 5, 3), IL_PARTIAL,
         "JPEG2000: Missing or out-of-sequence tile-parts for tile number 1 in code-stream!"},
        {"TNsot differing", set(1, 11, 3), IL_PARTIAL,
         "JPEG2000: The number of tile-parts for tile number 0 is identified by different non-zero "
         "values in different SOT markers for the tile!"},
        {"tile 4 missing", no_tile_4, IL_PARTIAL,
         "JPEG2000: Code-stream data of tile 4 ends before its last packet"},
    };
    h->loadMode = 1;
    for (const row& r : rows) {
        ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), r.bytes));
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (whole ? " full" : " header"));
            errors.clear();
            ILImageOwner image;
            ILInfo header;
            EXPECT_EQ(Load(PathOf("case.j2k"), whole ? &image.image : nullptr, &header), r.result);
            EXPECT_EQ(errors.size(), r.error.empty() ? 0u : 1u);
            if (!r.error.empty() && !errors.empty()) {
                EXPECT_EQ(errors[0].substr(0, r.error.size()), r.error);
            }
        }
    }
}

// A stream cut short, as a partial download is: the header-only load
// answers as the full load does, with its message naming the tile the cut
// falls in. Even cuts of streams of one tile and of several, in one
// tile-part each and in several.
TEST_F(Jpeg2000, HeaderOnlyLoadsAnswerCutsAsFullLoads) {
    if (!HaveTool("opj_compress") || !HaveTool("grk_compress"))
        GTEST_SKIP() << "no opj_compress or grk_compress";
    ASSERT_TRUE(WriteNoisyPpm(PathOf("in.ppm"), 192, 128));
    h->loadMode = 1;
    for (const char* command : {"opj_compress -n 3", "opj_compress -t 64,64 -n 2",
                                "opj_compress -p CPRL -TP C -n 3", "grk_compress -S -u R -n 3",
                                "grk_compress -t 64,64 -u L -n 2 -r 20,10,1"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Shell(std::string(command) + " -i '" + PathOf("in.ppm") + "' -o '" +
                        PathOf("made.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("made.j2k"));
        for (size_t k = 1; k < 20; ++k) {
            const size_t end = bytes.size() * k / 20;
            SCOPED_TRACE("cut at " + std::to_string(end));
            ASSERT_TRUE(WriteBytes(PathOf("cut.j2k"), std::vector<uint8_t>(
                                                          bytes.begin(), bytes.begin() + static_cast<long>(end))));
            ILResult results[2];
            std::vector<std::string> messages[2];
            for (const bool whole : {true, false}) {
                errors.clear();
                ILImageOwner image;
                ILInfo header;
                results[whole] = Load(PathOf("cut.j2k"), whole ? &image.image : nullptr, &header);
                messages[whole] = errors;
            }
            EXPECT_EQ(results[true], IL_PARTIAL);
            EXPECT_EQ(results[false], results[true]);
            EXPECT_EQ(messages[false], messages[true]);
        }
    }
}

// A file cut right after its first SOD, before or inside the first packets
// of its only tile or of the first of several, holds no coded byte, or too
// few for a picture: the header-only load sees only the lengths, so both
// loads answer it as the cut it is (the full load's picture the fill), with
// the same message, whoever wrote it.
TEST_F(Jpeg2000, CutsRightAfterTheFirstSodAnswerAlikeInBothLoads) {
    ASSERT_TRUE(WriteNoisyPpm(PathOf("in.ppm"), 64, 48));
    std::vector<std::string> made;
    {
        ILImageOwner image;
        ASSERT_EQ(Load(PathOf("in.ppm"), &image.image), IL_OK) << LastError();
        ASSERT_EQ(Save(PathOf("vx.jp2"), image.image), IL_OK) << LastError();
        made.push_back("vx.jp2");
    }
    const std::string in = " '" + PathOf("in.ppm") + "' ";
    struct writer {
        std::string name, tool;
        std::string command; // %s: the output
        bool codestreams;    // writes raw code-streams too (ImageMagick and vips: JP2 only)
    };
    const writer peers[] = {
        {"opj", "opj_compress", "opj_compress -i" + in + "-o '%s'", true},
        {"opj-tiles", "opj_compress", "opj_compress -t 32,32 -i" + in + "-o '%s'", true},
        {"grk", "grk_compress", "grk_compress -i" + in + "-o '%s'", true},
        {"grk-tiles", "grk_compress", "grk_compress -t 32,32 -u R -i" + in + "-o '%s'", true},
        {"im", "convert-im6.q16", "convert-im6.q16" + in + "'%s'", false},
        {"vips", "vips", "vips copy" + in + "'%s'", false},
    };
    for (const writer& w : peers) {
        if (!HaveTool(w.tool)) continue;
        for (const std::string kind : {".jp2", ".j2k"}) {
            if (kind == ".j2k" && !w.codestreams) continue;
            const std::string name = w.name + kind;
            std::string line = w.command;
            line.replace(line.find("%s"), 2, PathOf(name));
            ASSERT_EQ(Shell(line + " >/dev/null 2>&1"), 0) << line;
            made.push_back(name);
        }
    }
    h->loadMode = 1;
    const uint8_t sod[] = {0xFF, 0x93};
    for (const std::string& name : made) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf(name));
        const auto at = std::search(bytes.begin(), bytes.end(), sod, sod + 2);
        ASSERT_NE(at, bytes.end());
        const std::string cut = "cut" + name.substr(name.size() - 4);
        for (long k = 0; k <= 24; ++k) {
            SCOPED_TRACE("cut " + std::to_string(k) + " bytes after the SOD");
            ASSERT_TRUE(WriteBytes(PathOf(cut), std::vector<uint8_t>(bytes.begin(), at + 2 + k)));
            ILResult results[2];
            std::vector<std::string> messages[2];
            for (const bool whole : {true, false}) {
                errors.clear();
                ILImageOwner image;
                ILInfo header;
                results[whole] = Load(PathOf(cut), whole ? &image.image : nullptr, &header);
                messages[whole] = errors;
            }
            EXPECT_EQ(results[true], IL_PARTIAL);
            EXPECT_EQ(messages[true].size(), 1u);
            EXPECT_EQ(results[false], results[true]);
            EXPECT_EQ(messages[false], messages[true]);
        }
    }
}

// A real stream's header made to claim 3000 x 2000, cut at its first SOD
// and 6 bytes after it: no coded byte reaches the picture, which is the
// fill, repeated row after row without converting each; the answer stays
// the cut's, 2 with one message in both loads. Deep samples loaded as 8
// bits keep the converter's ordered dither, whose pattern repeats every 4
// rows.
TEST_F(Jpeg2000, ClaimsWithoutCodedDataAreTheirFill) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    const uint32_t w = 3000, hgt = 2000;
    for (const int maxval : {255, 4095}) {
        SCOPED_TRACE("maxval " + std::to_string(maxval));
        const std::string head = "P6\n32 32\n" + std::to_string(maxval) + "\n";
        std::vector<uint8_t> ppm(head.begin(), head.end());
        for (int i = 0; i < 32 * 32 * 3; ++i) {
            const int v = (i * 37) % (maxval + 1);
            if (maxval > 255) ppm.push_back(static_cast<uint8_t>(v >> 8));
            ppm.push_back(static_cast<uint8_t>(v));
        }
        ASSERT_TRUE(WriteBytes(PathOf("small.ppm"), ppm));
        ASSERT_EQ(Shell("opj_compress -n 5 -i '" + PathOf("small.ppm") + "' -o '" +
                        PathOf("small.j2k") + "' >/dev/null 2>&1"),
                  0);
        std::vector<uint8_t> bytes = ReadBytes(PathOf("small.j2k"));
        const uint8_t siz[] = {0xFF, 0x51}, sod[] = {0xFF, 0x93};
        const size_t at = std::search(bytes.begin(), bytes.end(), siz, siz + 2) - bytes.begin();
        // Xsiz, Ysiz; XTsiz, YTsiz: one tile over the claim.
        for (const size_t field : {at + 6, at + 22}) {
            const Bytes claim = Cat({U32(w), U32(hgt)});
            std::copy(claim.begin(), claim.end(), bytes.begin() + static_cast<long>(field));
        }
        const auto data = std::search(bytes.begin(), bytes.end(), sod, sod + 2) + 2;
        for (const long extra : {0L, 6L}) {
            SCOPED_TRACE("cut " + std::to_string(extra) + " bytes after the SOD");
            ASSERT_TRUE(WriteBytes(PathOf("claim.j2k"), std::vector<uint8_t>(bytes.begin(), data + extra)));
            ILResult results[2];
            std::vector<std::string> messages[2];
            ILImageOwner image;
            for (const bool whole : {true, false}) {
                errors.clear();
                ILInfo header;
                h->loadMode = 1; // 8 bits per channel
                results[whole] = Load(PathOf("claim.j2k"), whole ? &image.image : nullptr, &header);
                messages[whole] = errors;
            }
            EXPECT_EQ(results[true], IL_PARTIAL);
            EXPECT_EQ(messages[true].size(), 1u);
            EXPECT_EQ(results[false], results[true]);
            EXPECT_EQ(messages[false], messages[true]);
            ASSERT_EQ(image.image.width, w);
            ASSERT_EQ(image.image.height, hgt);
            ASSERT_EQ(ILBitsPerSample(image.image.type), 8u);
            const uint32_t row_bytes = w * ILChannelCount(image.image.type);
            // The first rows are mid-grey (dithered between two levels),
            // and every row is the one 4 above it.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t i = 0; i < row_bytes; ++i)
                    ASSERT_NEAR(Row(image.image, y)[i], 128, 1) << y << ", " << i;
            for (uint32_t y = 4; y < hgt; ++y)
                ASSERT_TRUE(std::equal(Row(image.image, y), Row(image.image, y) + row_bytes,
                                       Row(image.image, y - 4)))
                    << y;
        }
    }
}

// A code-block's segment may run on through the packets of several layers.
// A marker code inside it, its 0xFF ending one packet's share and its code
// beginning the next one's, is damage as anywhere else inside a segment.
TEST_F(Jpeg2000, MarkerCodeAcrossASegmentsPacketsIsDamage) {
    if (!HaveTool("opj_compress") || !HaveTool("grk_compress"))
        GTEST_SKIP() << "no opj_compress or grk_compress";
    ASSERT_TRUE(WritePgm64(PathOf("in.pgm")));
    const uint8_t eph[] = {0xFF, 0x92}, sop[] = {0xFF, 0x91, 0, 4};
    h->loadMode = 1;
    for (const char* command : {"opj_compress -n 3 -r 20,10,1 -SOP -EPH",
                                "grk_compress -n 3 -r 10,3,1 -S -E -M 1"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Shell(std::string(command) + " -i '" + PathOf("in.pgm") + "' -o '" +
                        PathOf("layers.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("layers.j2k"));
        // Each packet's body: from its EPH to the next SOP.
        std::vector<std::pair<size_t, size_t>> bodies;
        for (auto at = std::search(bytes.begin(), bytes.end(), sop, sop + 4); at != bytes.end();) {
            const auto body = std::search(at, bytes.end(), eph, eph + 2) + 2;
            const auto next = std::search(body, bytes.end(), sop, sop + 4);
            bodies.emplace_back(body - bytes.begin(),
                                (next == bytes.end() ? bytes.end() - 2 : next) - bytes.begin());
            at = next;
        }
        // Three layers, LRCP: the lowest resolution's packet of layers 0
        // and 1 bring the one block of its band.
        ASSERT_EQ(bodies.size() % 3, 0u);
        const auto [a, a_end] = bodies[0];
        const auto [b, b_end] = bodies[bodies.size() / 3];
        ASSERT_TRUE(a_end > a + 1 && b_end > b + 1);
        std::vector<uint8_t> damaged = bytes;
        damaged[a_end - 1] = 0xFF;
        damaged[b] = 0x96;
        ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), damaged));
        errors.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("damaged.j2k"), &image.image), IL_PARTIAL);
        EXPECT_EQ(errors, std::vector<std::string>{
                              "JPEG2000: A code-block's codeword segment holds a marker code"});
    }
}

// A packet lies within one tile-part. Tile-parts other than their tile's
// last cut short (the length mended), in streams divided by resolution,
// layer or component: the packets read across the tile-parts' ends show the
// damage. The last of a tile's several tile-parts lengthened (by zero or
// other bytes): bytes are left inside it after the tile's last packet. None
// loads as 1; the intact streams load whole. (A tile-part other than the last
// lengthened is a tile-part with more packets as far as the data show: the
// packets after it are read shifted, and where that reading ends early in
// the last tile-part it is a truncation as an encoder makes it.)
TEST_F(Jpeg2000, TilePartsCutOrLengthenedAreDamage) {
    if (!HaveTool("grk_compress")) GTEST_SKIP() << "no grk_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 128, 128));
    std::mt19937 rng(5);
    for (const char* options :
         {"-u R", "-u R -I", "-u L -n 3 -r 20,10,1", "-u C -I", "-u C -t 64,64"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Shell(std::string("grk_compress ") + options + " -i '" + PathOf("in.ppm") +
                        "' -o '" + PathOf("parts.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("parts.j2k"));
        errors.clear();
        ILImageOwner intact;
        ASSERT_EQ(Load(PathOf("parts.j2k"), &intact.image), IL_OK) << LastError();
        const std::vector<TilePart> parts = TileParts(bytes);
        ASSERT_GE(parts.size(), 3u);
        const auto tile_of = [&](size_t k) { return bytes[parts[k].at + 4] << 8 | bytes[parts[k].at + 5]; };
        for (size_t k = 1; k < parts.size(); ++k) {
            if (tile_of(k) != 0) continue;
            const bool last = IsLastOfItsTile(bytes, parts, k);
            const size_t end = parts[k].at + parts[k].psot;
            for (const uint32_t n : {1u, 5u, 33u}) {
                std::vector<uint8_t> cut, zeros, noise;
                if (!last && parts[k].psot > n + 40) {
                    cut = bytes;
                    cut.erase(cut.begin() + static_cast<long>(end - n), cut.begin() + static_cast<long>(end));
                    SetPsot(cut, parts[k].at, parts[k].psot - n);
                }
                if (last) {
                    zeros = noise = bytes;
                    zeros.insert(zeros.begin() + static_cast<long>(end), n, 0);
                    SetPsot(zeros, parts[k].at, parts[k].psot + n);
                    for (uint32_t i = 0; i < n; ++i)
                        noise.insert(noise.begin() + static_cast<long>(end), static_cast<uint8_t>(rng() % 0x90));
                    SetPsot(noise, parts[k].at, parts[k].psot + n);
                }
                for (const auto& [name, b] :
                     {std::pair{"cut", &cut}, {"zeros", &zeros}, {"noise", &noise}}) {
                    if (b->empty()) continue;
                    SCOPED_TRACE(std::string(name) + " " + std::to_string(n) + " at tile-part " +
                                 std::to_string(k));
                    ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), *b));
                    ILImageOwner image;
                    EXPECT_EQ(Load(PathOf("damaged.j2k"), &image.image), IL_PARTIAL);
                }
            }
        }
    }
}

// Where a tile's data may end, as one table of mirror cases: each row a
// stream of an encoder at hand and its answer. Whole: data that end early
// in a tile's last tile-part whose length agrees with the stream are the
// encoder's truncation, decoded as far as they go (as the peers decode
// them), at every packet boundary and inside every packet, in every
// progression, whatever the SOP flag says; SOP markers on any subset of an
// encoder's packets; whole tile-parts after a tile's last packet; padding
// after the packets of a tile of one tile-part; a tile cut to its first
// empty packet. Damaged (2, one message naming the tile): the same cuts
// with the length not mended, or mended without the EOC after it; a
// tile-part ending inside a packet before another of its tile; bytes left
// over inside the last of a tile's several tile-parts.
struct EndCase {
    std::string name;
    std::vector<uint8_t> bytes;
    bool whole;
    // The picture to equal: the peer's decode of the stream, or this
    // stream's through Vx (neither when empty / false).
    bool as_peer = false;
    std::vector<uint8_t> same_as = {};
};

// The stream's SOP marker segments taken out of its one tile-part, the
// coding style's SOP flag cleared and the length mended.
std::vector<uint8_t> WithoutSopMarkers(const std::vector<uint8_t>& bytes) {
    const uint8_t sop[] = {0xFF, 0x91, 0, 4}, cod[] = {0xFF, 0x52};
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes.size();) {
        if (std::equal(sop, sop + 4, bytes.begin() + static_cast<long>(i))) {
            i += 6;
            continue;
        }
        out.push_back(bytes[i++]);
    }
    *(std::search(out.begin(), out.end(), cod, cod + 2) + 4) &= ~2;
    const std::vector<TilePart> parts = TileParts(out);
    SetPsot(out, parts[0].at, static_cast<uint32_t>(out.size() - 2 - parts[0].at));
    return out;
}

// Where each packet starts, by the SOP markers of `marked`, in `bytes`
// (the same stream, or its twin without the markers).
std::vector<size_t> PacketStarts(const std::vector<uint8_t>& marked, bool in_marked) {
    const uint8_t sop[] = {0xFF, 0x91, 0, 4};
    std::vector<size_t> starts;
    size_t n = 0;
    for (auto at = std::search(marked.begin(), marked.end(), sop, sop + 4); at != marked.end();
         at = std::search(at + 4, marked.end(), sop, sop + 4), ++n)
        starts.push_back(static_cast<size_t>(at - marked.begin()) - (in_marked ? 0 : 6 * n));
    return starts;
}

// The stream cut at `end` (inside its one or last tile-part), with the
// length mended or 0, or as it was, and with or without the closing EOC.
std::vector<uint8_t> CutAt(const std::vector<uint8_t>& bytes, size_t end, int psot_mode,
                           bool eoc) {
    std::vector<uint8_t> b(bytes.begin(), bytes.begin() + static_cast<long>(end));
    const std::vector<TilePart> parts = TileParts(b);
    if (psot_mode >= 0)
        SetPsot(b, parts.back().at, psot_mode == 0 ? 0 : static_cast<uint32_t>(end - parts.back().at));
    if (eoc) b.insert(b.end(), {0xFF, 0xD9});
    return b;
}
constexpr int kPsotAsWas = -1, kPsotZero = 0, kPsotMended = 1;

using Encoder = std::function<std::vector<uint8_t>(const std::string&)>;

void AddCutRows(const Encoder& encode, std::vector<EndCase>& cases) {
    // Cuts of one tile-part in every progression, with SOP markers and
    // without; the damaged mirrors beside them.
    for (const char* order : {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"}) {
        const std::vector<uint8_t> marked = encode(std::string("opj_compress -n 3 -r 20,10,1 -SOP -c [32,32] -p ") + order);
        const std::vector<uint8_t> plain = WithoutSopMarkers(marked);
        for (const bool sop : {true, false}) {
            const std::vector<uint8_t>& bytes = sop ? marked : plain;
            const std::vector<size_t> starts = PacketStarts(marked, sop);
            ASSERT_EQ(starts.size(), 36u);
            const std::string stream = std::string(order) + (sop ? " SOP" : "");
            // From the first packet that brings a code-block's bytes: data
            // that end before any make no image (refused).
            size_t first = 0;
            while (first + 1 < starts.size() && starts[first + 1] - starts[first] < 10)
                ++first;
            for (size_t k = first + 1; k < starts.size(); ++k) {
                const size_t next = k + 1 < starts.size() ? starts[k + 1] : bytes.size() - 2;
                const size_t inside = (starts[k] + next) / 2;
                const bool sampled = k % 5 == 0, middle = k == (first + starts.size()) / 2;
                {
                    cases.push_back({stream + " cut before packet " + std::to_string(k),
                                     CutAt(bytes, starts[k], kPsotMended, true), true, sampled});
                    cases.push_back({stream + " cut before packet " + std::to_string(k) +
                                         ", length not mended",
                                     CutAt(bytes, starts[k], kPsotAsWas, true), false});
                }
                cases.push_back({stream + " cut inside packet " + std::to_string(k),
                                 CutAt(bytes, inside, kPsotMended, true), true, sampled});
                cases.push_back({stream + " cut inside packet " + std::to_string(k) +
                                     ", length not mended",
                                 CutAt(bytes, inside, kPsotAsWas, true), false});
                if (middle) {
                    cases.push_back({stream + " cut inside packet, to the EOC",
                                     CutAt(bytes, inside, kPsotZero, true), true, true});
                    cases.push_back({stream + " cut inside packet, to no EOC",
                                     CutAt(bytes, inside, kPsotZero, false), false});
                    cases.push_back({stream + " cut inside packet, length mended, no EOC",
                                     CutAt(bytes, inside, kPsotMended, false), false});
                    // A marker segment standing whole before the EOC.
                    std::vector<uint8_t> comment = CutAt(bytes, inside, kPsotMended, true);
                    const uint8_t com[] = {0xFF, 0x64, 0x00, 0x06, 0x00, 0x01, 'V', 'x'};
                    comment.insert(comment.end() - 2, std::begin(com), std::end(com));
                    cases.push_back({stream + " cut inside packet, a comment before the EOC",
                                     comment, true});
                }
            }
            if (std::string(order) == "LRCP") {
                std::vector<uint8_t> padded = bytes;
                const std::vector<TilePart> parts = TileParts(padded);
                padded.insert(padded.end() - 2, 5, 0);
                SetPsot(padded, parts[0].at, parts[0].psot + 5);
                cases.push_back({stream + " padded after its packets", padded, true, false, bytes});
            }
        }
    }
}

void AddBlockModeRows(const Encoder& encode, std::vector<EndCase>& cases) {
    // Code-blocks whose segments end in checked terminations (ERTERM,
    // SEGMARK) or restart (BYPASS and RESTART, as T.803's p1 streams): a
    // block cut short is decoded as far as it goes, unchecked.
    for (const char* modes : {"-M 16", "-M 32", "-M 5"}) {
        const std::vector<uint8_t> bytes = encode(std::string("opj_compress -n 3 -r 20,10,1 -SOP ") + modes);
        const std::vector<size_t> starts = PacketStarts(bytes, true);
        ASSERT_GE(starts.size(), 3u);
        const size_t last = starts.back(), end = bytes.size() - 2;
        for (const size_t cut : {(last + end) / 2, end - 1})
            cases.push_back({std::string(modes) + " cut inside the last packet", CutAt(bytes, cut, kPsotMended, true), true, true});
    }
}

void AddTilePartRows(const Encoder& encode, std::vector<EndCase>& cases) {
    // Tile-parts by layer: the last dropped (its count mended), whole
    // tile-parts after the packets the coding style names, and the damaged
    // side of several tile-parts.
    const std::vector<uint8_t> layers = encode("opj_compress -n 3 -r 20,10,1 -p LRCP -TP L");
    const std::vector<TilePart> lp = TileParts(layers);
    ASSERT_EQ(lp.size(), 3u);
    {
        std::vector<uint8_t> dropped(layers.begin(), layers.begin() + static_cast<long>(lp[2].at));
        dropped.insert(dropped.end(), {0xFF, 0xD9});
        for (const TilePart& part : {lp[0], lp[1]})
            dropped[part.at + 11] = 2;
        cases.push_back({"-TP L, the last layer's tile-part dropped", dropped, true, true});
        dropped[lp[0].at + 11] = dropped[lp[1].at + 11] = 3;
        cases.push_back({"-TP L, the last layer's tile-part lost", dropped, false});
        const uint8_t cod[] = {0xFF, 0x52};
        for (const char* options : {"-TP L", "-TP L -SOP", ""}) {
            std::vector<uint8_t> two = encode(std::string("opj_compress -n 3 -r 20,10,1 -p LRCP ") + options);
            const auto at = std::search(two.begin(), two.end(), cod, cod + 2);
            at[6] = 0, at[7] = 2; // the layer count
            cases.push_back({std::string("two layers named, three written ") + options, two, true, true});
        }
        std::vector<uint8_t> inside = layers;
        inside.erase(inside.begin() + static_cast<long>(lp[1].at - 3), inside.begin() + static_cast<long>(lp[1].at));
        SetPsot(inside, lp[0].at, lp[0].psot - 3);
        cases.push_back({"-TP L, the first tile-part ending inside a packet", inside, false});
        for (const uint8_t fill : {uint8_t{0}, uint8_t{0x3C}}) {
            std::vector<uint8_t> longer = layers;
            longer.insert(longer.end() - 2, 3, fill);
            SetPsot(longer, lp[2].at, lp[2].psot + 3);
            cases.push_back({"-TP L, bytes left in the last tile-part " + std::to_string(fill), longer, false});
        }
    }
}

void AddSopSubsetRows(const Encoder& encode, std::vector<EndCase>& cases) {
    // SOP markers on a random subset of each packet's, in tile-parts.
    std::mt19937 rng(82);
    for (const char* options : {"-u R -n 3", "-u L -n 3 -r 20,10,1", "-u C -n 3", "-u R -n 3 -t 32,32"}) {
        const std::vector<uint8_t> all = encode(std::string("grk_compress -S ") + options);
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<uint8_t> some;
            size_t from = 0;
            for (const TilePart& part : TileParts(all)) {
                const size_t start = some.size() + part.at - from;
                some.insert(some.end(), all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(part.at));
                for (size_t i = part.at; i < part.at + part.psot;) {
                    const bool sop = all[i] == 0xFF && all[i + 1] == 0x91 && all[i + 3] == 4;
                    if (sop && rng() % 2) {
                        i += 6;
                        continue;
                    }
                    some.push_back(all[i++]);
                }
                SetPsot(some, start, static_cast<uint32_t>(some.size() - start));
                from = part.at + part.psot;
            }
            some.insert(some.end(), all.begin() + static_cast<long>(from), all.end());
            cases.push_back({std::string("grk -S ") + options + ", SOP subset " + std::to_string(trial), some, true, false, all});
        }
    }
}

void AddEmptyPacketRow(const Encoder& encode, std::vector<EndCase>& cases) {
    // A tile cut to its first empty packet: whole, the tile grey.
    {
        const std::vector<uint8_t> tiles = encode("opj_compress -t 32,32");
        const std::vector<TilePart> tp = TileParts(tiles);
        ASSERT_EQ(tp.size(), 4u);
        const uint8_t sod[] = {0xFF, 0x93};
        const auto begin = tiles.begin() + static_cast<long>(tp[1].at);
        const auto data = std::search(begin, tiles.end(), sod, sod + 2) + 2;
        std::vector<uint8_t> b(tiles.begin(), data);
        b.push_back(0);
        b.insert(b.end(), begin + tp[1].psot, tiles.end());
        SetPsot(b, tp[1].at, static_cast<uint32_t>(data - begin + 1));
        cases.push_back({"tile 1 cut to its first empty packet", b, true, true});
    }
}

void AddLengthRows(const Encoder& encode, std::vector<EndCase>& cases) {
    // The last tile-part's length past the data's end (taking in the EOC,
    // or running beyond the file) with every packet there: the data were
    // cut. Whole marker segments before the EOC, however many: no damage.
    const uint8_t com[] = {0xFF, 0x64, 0x00, 0x06, 0x00, 0x01, 'V', 'x'};
    for (const char* options : {"", " -TP L"}) {
        const std::vector<uint8_t> bytes = encode(std::string("opj_compress -n 3 -r 20,10,1 -p LRCP") + options);
        const std::vector<TilePart> parts = TileParts(bytes);
        for (const uint32_t n : {2u, 7u, 100u}) {
            std::vector<uint8_t> longer = bytes;
            SetPsot(longer, parts.back().at, parts.back().psot + n);
            cases.push_back({"last Psot " + std::to_string(n) + " too long" + options, longer, false});
        }
        std::vector<uint8_t> comments = bytes;
        for (int k = 0; k < 40; ++k)
            comments.insert(comments.end() - 2, std::begin(com), std::end(com));
        cases.push_back({std::string("forty comments before the EOC") + options, comments, true, false, bytes});
    }
}

TEST_F(Jpeg2000, WhereATilesDataMayEnd) {
    if (!HaveTool("opj_compress") || !HaveTool("grk_compress") || !HaveTool("opj_decompress"))
        GTEST_SKIP() << "no opj_compress, grk_compress or opj_decompress";
    ASSERT_TRUE(WritePgm64(PathOf("in.pgm")));
    const auto encode = [&](const std::string& command) {
        EXPECT_EQ(Shell(command + " -i '" + PathOf("in.pgm") + "' -o '" + PathOf("made.j2k") +
                        "' >/dev/null 2>&1"),
                  0)
            << command;
        return ReadBytes(PathOf("made.j2k"));
    };
    std::vector<EndCase> cases;
    const fs::path p1_02 = Conformance() / "p1_02" / "p1_02.j2k";
    if (fs::exists(p1_02)) cases.push_back({"T.803 p1_02", ReadBytes(p1_02), true});

    AddCutRows(encode, cases);
    AddBlockModeRows(encode, cases);
    AddTilePartRows(encode, cases);
    AddSopSubsetRows(encode, cases);
    AddEmptyPacketRow(encode, cases);
    AddLengthRows(encode, cases);

    h->loadMode = 1;
    int compared = 0;
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), c.bytes));
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        const ILResult result = Load(PathOf("case.j2k"), &image.image);
        if (c.whole) {
            EXPECT_EQ(result, IL_OK) << LastError();
            EXPECT_TRUE(errors.empty() && warnings.empty());
        } else {
            EXPECT_EQ(result, IL_PARTIAL);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(LastError().find("ile 0"), std::string::npos) << LastError();
        }
        // The peer that decodes the data present, as the conformance
        // references do (it refuses some cuts inside a packet; the other
        // peer leaves out more of a resolution cut short).
        if (c.as_peer && Shell("opj_decompress -i '" + PathOf("case.j2k") + "' -o '" +
                               PathOf("peer.pgm") + "' >/dev/null 2>&1") == 0) {
            ++compared;
            EXPECT_TRUE(SamePam(OurPam(image.image, 1), NetpbmPam("cat '" + PathOf("peer.pgm") + "'")));
        }
        if (!c.same_as.empty()) {
            ASSERT_TRUE(WriteBytes(PathOf("other.j2k"), c.same_as));
            ILImageOwner other;
            ASSERT_EQ(Load(PathOf("other.j2k"), &other.image), IL_OK);
            EXPECT_TRUE(SamePam(OurPam(image.image, 1), OurPam(other.image, 1)));
        }
    }
    EXPECT_GE(compared, 30);
}

// Bytes after the final EOC that hold no marker are padding: the stream
// loads whole, silently.
TEST_F(Jpeg2000, PaddingAfterTheEndIsWhole) {
    Bytes padded = Codestream(16, 16, {std::vector<int32_t>(256, 90)});
    padded.push_back(0);
    ASSERT_TRUE(WriteBytes(PathOf("padded.j2k"), padded));
    std::vector<fs::path> files = {PathOf("padded.j2k")};
    if (fs::exists(Corpus("pillow-tests") / "jp2" / "9bit.j2k"))
        files.push_back(Corpus("pillow-tests") / "jp2" / "9bit.j2k");
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(file, &image.image), IL_OK) << LastError();
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
}

// Two faults in one stream, a tile-part length that leads nowhere and a
// marker inside a later tile's packet header: one message, the first cause
// with a count of the rest.
TEST_F(Jpeg2000, SeveralFaultsGiveTheFirstWithACount) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 192, 128));
    ASSERT_EQ(Shell("opj_compress -SOP -t 64,64 -i '" + PathOf("in.ppm") + "' -o '" +
                    PathOf("tiles.j2k") + "' >/dev/null 2>&1"),
              0);
    std::vector<uint8_t> bytes = ReadBytes(PathOf("tiles.j2k"));
    const std::vector<TilePart> parts = TileParts(bytes);
    ASSERT_EQ(parts.size(), 6u);
    SetPsot(bytes, parts[2].at, parts[2].psot + 6);
    const uint8_t sop[] = {0xFF, 0x91, 0, 4};
    const auto first = std::search(bytes.begin() + static_cast<long>(parts[4].at), bytes.end(),
                                   sop, sop + 4);
    ASSERT_NE(first, bytes.end());
    std::copy(sop, sop + 4, first + 6);
    ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), bytes));
    h->loadMode = 1;
    ILImageOwner image;
    EXPECT_EQ(Load(PathOf("damaged.j2k"), &image.image), IL_PARTIAL);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "JPEG2000: The length of a tile-part of tile 2 does not lead to the "
                          "next tile-part: the code-stream is damaged (and 1 more message left out)"});
    EXPECT_TRUE(warnings.empty());
}

// Packets lost (the tile-part's length mended), swapped or written twice
// in a stream with SOP markers and no EPH: none loads whole.
TEST_F(Jpeg2000, LostSwappedOrRepeatedPacketsAreDamage) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 256, 256));
    ASSERT_EQ(Shell("opj_compress -SOP -n 4 -r 40,20,10,1 -p LRCP -i '" + PathOf("in.ppm") +
                    "' -o '" + PathOf("sop.j2k") + "' >/dev/null 2>&1"),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(PathOf("sop.j2k"));
    const std::vector<TilePart> parts = TileParts(bytes);
    ASSERT_EQ(parts.size(), 1u);
    const size_t end = parts[0].at + parts[0].psot;
    std::vector<size_t> packets;
    const uint8_t sop[] = {0xFF, 0x91, 0, 4};
    for (auto at = std::search(bytes.begin(), bytes.end(), sop, sop + 4); at != bytes.end();
         at = std::search(at + 4, bytes.end(), sop, sop + 4))
        packets.push_back(static_cast<size_t>(at - bytes.begin()));
    ASSERT_EQ(packets.size(), 48u);
    packets.push_back(end);
    h->loadMode = 1;
    int loads = 0;
    for (size_t k = 0; k + 2 < packets.size(); ++k) {
        const long a = static_cast<long>(packets[k]), m = static_cast<long>(packets[k + 1]),
                   e = static_cast<long>(packets[k + 2]);
        std::vector<uint8_t> lost = bytes, swapped = bytes, twice = bytes;
        lost.erase(lost.begin() + a, lost.begin() + m);
        SetPsot(lost, parts[0].at, parts[0].psot - static_cast<uint32_t>(m - a));
        std::rotate(swapped.begin() + a, swapped.begin() + m, swapped.begin() + e);
        twice.insert(twice.begin() + m, bytes.begin() + a, bytes.begin() + m);
        SetPsot(twice, parts[0].at, parts[0].psot + static_cast<uint32_t>(m - a));
        for (const auto& [name, b] : {std::pair{"lost", &lost}, {"swapped", &swapped},
                                      {"twice", &twice}}) {
            SCOPED_TRACE(std::string(name) + " packet " + std::to_string(k));
            ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), *b));
            errors.clear();
            ILImageOwner image;
            EXPECT_EQ(Load(PathOf("damaged.j2k"), &image.image), IL_PARTIAL);
            EXPECT_EQ(errors.size(), 1u);
            ++loads;
        }
    }
    EXPECT_EQ(loads, 47 * 3);
}

// The first packet of a tile-part lost (its length mended), in streams of
// several tile-parts a tile with SOP markers and no EPH, numbered throughout
// or anew at each tile-part: every such loss is damage, while the intact
// streams load whole. A tile's last tile-part holding that one packet is the
// stream truncated there: whole.
TEST_F(Jpeg2000, LostFirstPacketOfATilePartIsDamage) {
    if (!HaveTool("opj_compress") || !HaveTool("grk_compress"))
        GTEST_SKIP() << "no opj_compress or grk_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 192, 128));
    const std::string precincts = " -c [32,32],[32,32],[32,32]";
    const std::string commands[] = {
        "opj_compress -SOP -TP R -n 4",
        "opj_compress -SOP -TP L -n 3 -r 20,10,1",
        "opj_compress -SOP -TP C -p RLCP -n 3 -r 20,10,1",
        "opj_compress -SOP -TP R -p RPCL -n 3 -t 128,64" + precincts,
        "grk_compress -S -u R -n 4",
        "grk_compress -S -u R -n 3 -r 10,5,1" + precincts,
        "grk_compress -S -u L -n 3 -r 20,10,1",
        "grk_compress -S -u C -n 3 -r 20,10,1" + precincts,
        "grk_compress -S -u C -p RLCP -n 3 -r 20,10,1" + precincts,
        "grk_compress -S -u R -p RPCL -n 3 -r 20,10,1 -t 128,64" + precincts,
        "grk_compress -S -u P -p RPCL -n 3 -r 20,10,1 -t 128,64" + precincts,
        "grk_compress -S -u P -p RPCL -n 3 -r 20,10,1 -c [32,32],[16,16],[16,16]",
        "grk_compress -S -u P -p PCRL -n 3 -r 20,10,1 -t 128,64" + precincts,
        "grk_compress -S -u P -p PCRL -n 3 -r 20,10,1 -c [16,16],[16,16],[16,16]",
        "grk_compress -S -u P -p CPRL -n 3 -r 20,10,1 -t 128,64" + precincts,
    };
    const uint8_t sop[] = {0xFF, 0x91, 0, 4};
    h->loadMode = 1;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Shell(command + " -i '" + PathOf("in.ppm") + "' -o '" + PathOf("parts.j2k") +
                        "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("parts.j2k"));
        errors.clear();
        warnings.clear();
        ILImageOwner intact;
        ASSERT_EQ(Load(PathOf("parts.j2k"), &intact.image), IL_OK) << LastError();
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        const std::vector<TilePart> parts = TileParts(bytes);
        ASSERT_GE(parts.size(), 3u);
        for (size_t k = 0; k < parts.size(); ++k) {
            const auto begin = bytes.begin() + static_cast<long>(parts[k].at),
                       end = begin + parts[k].psot;
            const auto first = std::search(begin, end, sop, sop + 4);
            if (first == end) continue;
            const auto second = std::search(first + 4, end, sop, sop + 4);
            std::vector<uint8_t> lost = bytes;
            lost.erase(lost.begin() + (first - bytes.begin()), lost.begin() + (second - bytes.begin()));
            SetPsot(lost, parts[k].at, parts[k].psot - static_cast<uint32_t>(second - first));
            SCOPED_TRACE("tile-part " + std::to_string(k));
            ASSERT_TRUE(WriteBytes(PathOf("lost.j2k"), lost));
            errors.clear();
            ILImageOwner image;
            const bool truncated = second == end && IsLastOfItsTile(bytes, parts, k);
            EXPECT_EQ(Load(PathOf("lost.j2k"), &image.image), truncated ? IL_OK : IL_PARTIAL);
            EXPECT_EQ(errors.size(), truncated ? 0u : 1u);
        }
    }
}

// SOP markers numbered anew at each tile-part's start (as one encoder writes
// them, counting the tile's earlier packets again) on packets that read
// soundly: the streams load whole and silently, in every progression and
// tile-part split.
TEST_F(Jpeg2000, SopNumberGapsOnSoundPacketsAreNotDamage) {
    if (!HaveTool("grk_compress")) GTEST_SKIP() << "no grk_compress";
    ASSERT_TRUE(WriteRampPpm(PathOf("in.ppm"), 192, 128));
    const struct {
        const char* options;
        size_t warnings;
    } streams[] = {
        {"-u R -n 4", 0},
        {"-u R -n 3 -r 10,5,1 -c [32,32],[32,32],[32,32]", 0},
        {"-u L -n 3 -r 20,10,1", 0},
        {"-u R -p RPCL -n 3 -r 20,10,1 -c [32,32],[32,32],[32,32] -t 128,64", 0},
        {"-u P -p RPCL -n 3 -r 20,10,1 -c [32,32],[32,32],[32,32] -t 128,64", 0},
        {"-u P -p PCRL -n 3 -r 20,10,1 -c [32,32],[32,32],[32,32]", 0},
        {"-u P -p CPRL -n 3 -r 20,10,1 -c [32,32],[16,16],[16,16] -t 128,64", 0},
        {"-u C -p PCRL -n 3 -r 20,10,1 -c [32,32],[32,32],[32,32]", 0},
        {"-u C -n 3 -r 20,10,1 -c [32,32],[32,32],[32,32]", 0},
        {"-u C -p RLCP -n 3 -r 20,10,1 -c [32,32],[32,32],[32,32]", 0},
    };
    for (const auto& st : streams) {
        SCOPED_TRACE(st.options);
        ASSERT_EQ(Shell(std::string("grk_compress -S -E ") + st.options + " -i '" +
                        PathOf("in.ppm") + "' -o '" + PathOf("gaps.j2k") + "' >/dev/null 2>&1"),
                  0);
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("gaps.j2k"), &image.image), IL_OK) << LastError();
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(warnings.size(), st.warnings);
    }
}

// A tile-part dropped whole from the middle of a tile whose packets all
// have SOP markers, the later tile-parts' indices and every count mended:
// the numbers run ahead over the lost packets at the next tile-part, which
// no encoder numbering tile-parts anew explains in a tile of fewer
// tile-parts than its division makes. Damage, in each progression; the
// intact streams load whole and silently.
TEST_F(Jpeg2000, MiddleTilePartDroppedIsDamage) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WritePgm64(PathOf("in.pgm")));
    h->loadMode = 1;
    for (const char* options : {"-p RLCP -TP R", "-p RPCL -TP R", "-p PCRL -TP R",
                                "-p CPRL -TP R", "-n 4 -p RLCP -TP R"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Shell(std::string("opj_compress -n 3 -r 20,10,1 -SOP ") + options + " -i '" +
                        PathOf("in.pgm") + "' -o '" + PathOf("parts.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("parts.j2k"));
        const std::vector<TilePart> parts = TileParts(bytes);
        ASSERT_GE(parts.size(), 3u);
        std::vector<uint8_t> dropped = bytes;
        dropped.erase(dropped.begin() + static_cast<long>(parts[1].at),
                      dropped.begin() + static_cast<long>(parts[1].at + parts[1].psot));
        for (size_t k = 0; k + 1 < parts.size(); ++k) {
            const size_t at = k == 0 ? parts[0].at : parts[k + 1].at - parts[1].psot;
            dropped[at + 10] = static_cast<uint8_t>(k);
            dropped[at + 11] = static_cast<uint8_t>(parts.size() - 1);
        }
        for (const bool intact : {true, false}) {
            ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), intact ? bytes : dropped));
            errors.clear();
            warnings.clear();
            ILImageOwner image;
            EXPECT_EQ(Load(PathOf("case.j2k"), &image.image), intact ? IL_OK : IL_PARTIAL);
            EXPECT_EQ(errors.size(), intact ? 0u : 1u);
            EXPECT_TRUE(warnings.empty());
        }
    }
}

// Where TLM or PLT marker segments give the tile-parts' or the packets'
// lengths, a stream that disagrees with them lost or changed a tile-part,
// however well its own indices agree: a tile-part dropped from the middle
// of its tile (the later indices and counts mended, the length markers left
// as written) is damage of that tile, one message naming it, where without
// SOP markers nothing else tells. The TLM tells it to the header-only load
// too, and tells the stream's last tile-part dropped. The streams as the
// encoders wrote them load whole and silently.
TEST_F(Jpeg2000, TilePartsDisagreeingWithTheirLengthMarkersAreDamage) {
    ASSERT_TRUE(WritePgm64(PathOf("in.pgm")));
    h->loadMode = 1;
    struct row {
        const char* command;
        bool tlm; // the main header gives the tile-parts (header-only loads tell too)
    };
    int ran = 0;
    // grk_compress fails with PLT segments over several layers.
    for (const row& r : {row{"opj_compress -TLM -TP R -p RLCP -n 3 -r 20,10,1", true},
                         row{"opj_compress -TLM -TP R -p RPCL -t 32,32 -n 3 -r 20,10,1", true},
                         row{"opj_compress -PLT -TP R -p RLCP -n 3 -r 20,10,1", false},
                         row{"opj_compress -PLT -TP R -p CPRL -t 32,32 -n 3 -r 20,10,1", false},
                         row{"opj_compress -PLT -TLM -SOP -EPH -TP R -n 3 -r 20,10,1", true},
                         row{"grk_compress -X -u R -p RLCP -t 32,32 -n 3 -r 20,10,1", true},
                         row{"grk_compress -L -u R -p RLCP -n 3", false},
                         row{"grk_compress -L -u R -p RPCL -t 32,32 -n 3", false}}) {
        SCOPED_TRACE(r.command);
        const std::string command(r.command);
        if (!HaveTool(command.substr(0, command.find(' ')))) continue;
        ++ran;
        ASSERT_EQ(Shell(command + " -i '" + PathOf("in.pgm") + "' -o '" +
                        PathOf("parts.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("parts.j2k"));
        const std::vector<TilePart> parts = TileParts(bytes);
        ASSERT_GE(parts.size(), 3u);
        // Tile-part `drop` of the stream taken out, the indices and counts
        // of tile 0's others mended.
        const auto dropped = [&](size_t drop) {
            std::vector<uint8_t> b = bytes;
            b.erase(b.begin() + static_cast<long>(parts[drop].at),
                    b.begin() + static_cast<long>(parts[drop].at + parts[drop].psot));
            size_t k = 0, count = 0;
            for (const TilePart& p : parts)
                count += (bytes[p.at + 4] << 8 | bytes[p.at + 5]) == 0;
            for (size_t i = 0; i < parts.size(); ++i) {
                if (i == drop || (bytes[parts[i].at + 4] << 8 | bytes[parts[i].at + 5]) != 0)
                    continue;
                const size_t at = parts[i].at - (i > drop ? parts[drop].psot : 0);
                b[at + 10] = static_cast<uint8_t>(k++);
                if (b[at + 11]) b[at + 11] = static_cast<uint8_t>(count - 1);
            }
            return b;
        };
        struct variant {
            std::string name;
            std::vector<uint8_t> bytes;
            bool whole, header_tells;
        };
        std::vector<variant> variants = {{"as written", bytes, true, true},
                                         {"tile 0's tile-part 1 dropped", dropped(1), false, r.tlm}};
        // Tile 0's last tile-part, the stream's last: only the TLM tells.
        if (r.tlm && parts.size() == 3) variants.push_back({"last dropped", dropped(2), false, true});
        for (const variant& v : variants) {
            SCOPED_TRACE(v.name);
            ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), v.bytes));
            errors.clear();
            warnings.clear();
            ILImageOwner image;
            EXPECT_EQ(Load(PathOf("case.j2k"), &image.image), v.whole ? IL_OK : IL_PARTIAL);
            EXPECT_EQ(errors.size(), v.whole ? 0u : 1u);
            if (!v.whole && !errors.empty()) {
                EXPECT_NE(errors[0].find("tile 0"), std::string::npos) << errors[0];
            }
            EXPECT_TRUE(warnings.empty());
            if (!v.header_tells) continue;
            errors.clear();
            ILInfo info;
            EXPECT_EQ(Load(PathOf("case.j2k"), nullptr, &info), v.whole ? IL_OK : IL_PARTIAL);
            EXPECT_EQ(errors.size(), v.whole ? 0u : 1u);
        }
    }
    if (ran == 0) GTEST_SKIP() << "no opj_compress and no grk_compress";
}

// SOP markers of streams with progression changes, as one encoder numbers
// them: by each packet's place in the walks of the changes, counting the
// packets a walk passes without writing them (written by an earlier change,
// or passed by the first run of its loops, which starts below the change's
// first component or resolution). The streams load whole and silently, as
// the source (the peers decode them so); a packet swapped with the next or
// written twice is damage, also where the numbers run on through tile-parts.
TEST_F(Jpeg2000, SopNumbersFollowTheWalksOfProgressionChanges) {
    if (!HaveTool("grk_compress")) GTEST_SKIP() << "no grk_compress";
    // Detail in every component and band.
    ASSERT_TRUE(WriteBytes(PathOf("in.ppm"), vxtest::DetailPpm(97, 83)));
    const Pam source = NetpbmPam("cat '" + PathOf("in.ppm") + "'");
    ASSERT_EQ(source.width, 97u);
    const std::string three = " -n 3 -r 20,10,1", precincts = " -b 16,16 -c [32,32],[32,32],[32,32]",
                      two = " -n 2 -r 1 -b 16,16 -c [32,32],[32,32]";
    const std::string streams[] = {
        three + " -POC T0=0,0,1,2,3,LRCP/T0=0,0,3,3,3,RLCP",
        three + " -POC T0=0,0,1,2,3,LRCP/T0=0,0,2,3,3,RLCP/T0=0,0,3,3,3,CPRL",
        three + precincts + " -POC T0=0,0,2,3,2,PCRL/T0=0,0,3,3,3,RPCL",
        three + precincts + " -E -POC T0=0,0,1,3,3,LRCP/T0=0,0,3,3,3,PCRL",
        three + precincts + " -POC T0=0,0,3,2,3,RLCP/T0=0,0,3,3,3,RPCL",
        three + precincts + " -POC T0=0,0,1,2,3,RPCL/T0=0,0,3,3,3,LRCP",
        two + " -POC T0=0,0,1,2,1,LRCP/T0=0,1,1,2,2,LRCP/T0=0,0,1,2,3,LRCP",
        two + " -POC T0=0,0,1,2,1,LRCP/T0=0,1,1,2,2,RLCP/T0=0,0,1,2,3,LRCP",
        two + " -POC T0=0,0,1,2,1,LRCP/T0=0,1,1,2,2,RPCL/T0=0,0,1,2,3,LRCP",
        two + " -POC T0=0,0,1,2,1,LRCP/T0=0,1,1,2,2,PCRL/T0=0,0,1,2,3,LRCP",
        two + " -POC T0=0,0,1,2,1,LRCP/T0=0,1,1,2,2,CPRL/T0=0,0,1,2,3,LRCP",
        two + " -POC T0=0,0,1,1,2,RPCL/T0=0,0,1,2,2,LRCP/T0=0,0,1,1,3,LRCP/T0=0,0,1,1,1,RLCP/"
              "T0=0,0,1,2,3,RLCP",
    };
    const uint8_t sop[] = {0xFF, 0x91, 0, 4};
    h->loadMode = 1;
    for (const std::string& options : streams) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Shell("grk_compress -S" + options + " -i '" + PathOf("in.ppm") + "' -o '" +
                        PathOf("poc.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = ReadBytes(PathOf("poc.j2k"));
        errors.clear();
        warnings.clear();
        {
            ILImageOwner image;
            ASSERT_EQ(Load(PathOf("poc.j2k"), &image.image), IL_OK) << LastError();
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            EXPECT_TRUE(SamePam(OurPam(image.image, 3), source));
        }
        const std::vector<TilePart> parts = TileParts(bytes);
        for (size_t k = 0; k < parts.size(); ++k) {
            const auto begin = bytes.begin() + static_cast<long>(parts[k].at),
                       end = begin + parts[k].psot;
            std::vector<long> packets;
            for (auto at = std::search(begin, end, sop, sop + 4); at != end;
                 at = std::search(at + 4, end, sop, sop + 4))
                packets.push_back(at - bytes.begin());
            if (packets.size() < 3) continue;
            const long a = packets[1], m = packets[2],
                       e = packets.size() > 3 ? packets[3] : end - bytes.begin();
            std::vector<uint8_t> swapped = bytes, twice = bytes;
            std::rotate(swapped.begin() + a, swapped.begin() + m, swapped.begin() + e);
            twice.insert(twice.begin() + m, bytes.begin() + a, bytes.begin() + m);
            SetPsot(twice, parts[k].at, parts[k].psot + static_cast<uint32_t>(m - a));
            for (const auto& [name, b] :
                 {std::pair{"swapped", &swapped}, std::pair{"twice", &twice}}) {
                SCOPED_TRACE(std::string(name) + " in tile-part " + std::to_string(k));
                ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), *b));
                errors.clear();
                ILImageOwner image;
                EXPECT_EQ(Load(PathOf("damaged.j2k"), &image.image), IL_PARTIAL);
                EXPECT_EQ(errors.size(), 1u);
            }
        }
    }
}

// The stream with the SOP markers of every `every`-th packet of each
// tile-part taken out (from packet `phase`), the tile-part lengths mended;
// where each tile-part starts, and each packet's bytes in the new stream.
struct UnmarkedPart {
    size_t at;
    std::vector<std::pair<size_t, size_t>> packets;
};
std::vector<uint8_t> WithoutSops(const std::vector<uint8_t>& bytes, size_t every, size_t phase,
                                 std::vector<UnmarkedPart>& parts_out) {
    const uint8_t sop[] = {0xFF, 0x91, 0, 4}, sod[] = {0xFF, 0x93};
    std::vector<uint8_t> out;
    size_t from = 0;
    for (const TilePart& part : TileParts(bytes)) {
        const auto begin = bytes.begin() + static_cast<long>(part.at), end = begin + part.psot;
        const auto body = std::search(begin, end, sod, sod + 2) + 2;
        std::vector<size_t> packets;
        for (auto at = std::search(body, end, sop, sop + 4); at != end;
             at = std::search(at + 4, end, sop, sop + 4))
            packets.push_back(static_cast<size_t>(at - bytes.begin()));
        packets.push_back(static_cast<size_t>(end - bytes.begin()));
        UnmarkedPart unmarked{out.size() + part.at - from, {}};
        out.insert(out.end(), bytes.begin() + static_cast<long>(from),
                   bytes.begin() + static_cast<long>(packets[0]));
        for (size_t k = 0; k + 1 < packets.size(); ++k) {
            const size_t skip = k % every == phase ? 6 : 0, start = out.size();
            out.insert(out.end(), bytes.begin() + static_cast<long>(packets[k] + skip),
                       bytes.begin() + static_cast<long>(packets[k + 1]));
            unmarked.packets.emplace_back(start, out.size());
        }
        SetPsot(out, unmarked.at, static_cast<uint32_t>(out.size() - unmarked.at));
        parts_out.push_back(std::move(unmarked));
        from = packets.back();
    }
    out.insert(out.end(), bytes.begin() + static_cast<long>(from), bytes.end());
    return out;
}

// A packet may come without its SOP marker, as the coding style allows:
// streams with every second or third packet's marker taken out load whole,
// silently, as the source. Any packet of those streams, marked or not, lost,
// written twice or swapped with the next is damage: the SOP numbers show it,
// or a run of unmarked packets that ends short of the next marker or of its
// tile-part's end. Packets lost at the end of a tile's last tile-part, those
// after them unmarked, are the stream truncated there as far as the data
// show (the unmarked packets move up unseen): left out.
TEST_F(Jpeg2000, PacketsWithoutTheirSopMarkersAreRead) {
    if (!HaveTool("opj_compress") || !HaveTool("grk_compress"))
        GTEST_SKIP() << "no opj_compress or grk_compress";
    const std::string head = "P6\n97 83\n255\n";
    std::vector<uint8_t> ppm(head.begin(), head.end());
    for (int y = 0; y < 83; ++y)
        for (int x = 0; x < 97; ++x)
            ppm.insert(ppm.end(), {static_cast<uint8_t>(x * 7 + y * 3),
                                   static_cast<uint8_t>((x * y) ^ (x + y)),
                                   static_cast<uint8_t>(x * x + y * 11)});
    ASSERT_TRUE(WriteBytes(PathOf("in.ppm"), ppm));
    const Pam source = NetpbmPam("cat '" + PathOf("in.ppm") + "'");
    h->loadMode = 1;
    for (const char* command : {"opj_compress -SOP -n 3 -r 20,10,1 -p LRCP",
                                "opj_compress -SOP -EPH -n 3 -r 20,10,1 -p RPCL -t 64,64",
                                "grk_compress -S -n 3 -r 20,10,1 -u R"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Shell(std::string(command) + " -i '" + PathOf("in.ppm") + "' -o '" +
                        PathOf("sop.j2k") + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> marked = ReadBytes(PathOf("sop.j2k"));
        for (const auto& [every, phase] : {std::pair<size_t, size_t>{3, 1}, {2, 0}}) {
            SCOPED_TRACE("every " + std::to_string(every) + " from " + std::to_string(phase));
            std::vector<UnmarkedPart> parts;
            const std::vector<uint8_t> bytes = WithoutSops(marked, every, phase, parts);
            ASSERT_TRUE(WriteBytes(PathOf("some.j2k"), bytes));
            errors.clear();
            warnings.clear();
            {
                ILImageOwner image;
                ASSERT_EQ(Load(PathOf("some.j2k"), &image.image), IL_OK) << LastError();
                EXPECT_TRUE(warnings.empty()) << warnings.front();
                EXPECT_TRUE(SamePam(OurPam(image.image, 3), source));
            }
            const std::vector<TilePart> tile_parts = TileParts(bytes);
            for (size_t p = 0; p < parts.size(); ++p) {
                const UnmarkedPart& part = parts[p];
                const uint32_t psot = static_cast<uint32_t>(
                    bytes[part.at + 6] << 24 | bytes[part.at + 7] << 16 | bytes[part.at + 8] << 8 |
                    bytes[part.at + 9]);
                for (size_t k = 0; k < part.packets.size(); ++k) {
                    const long a = static_cast<long>(part.packets[k].first),
                               m = static_cast<long>(part.packets[k].second);
                    const uint32_t n = static_cast<uint32_t>(m - a);
                    std::vector<uint8_t> lost = bytes, twice = bytes, swapped;
                    lost.erase(lost.begin() + a, lost.begin() + m);
                    SetPsot(lost, part.at, psot - n);
                    twice.insert(twice.begin() + m, bytes.begin() + a, bytes.begin() + m);
                    SetPsot(twice, part.at, psot + n);
                    if (k + 1 < part.packets.size()) {
                        swapped = bytes;
                        std::rotate(swapped.begin() + a, swapped.begin() + m,
                                    swapped.begin() + static_cast<long>(part.packets[k + 1].second));
                    }
                    bool tail_unmarked = IsLastOfItsTile(bytes, tile_parts, p);
                    for (size_t j = k + 1; j < part.packets.size(); ++j)
                        tail_unmarked = tail_unmarked && j % every == phase;
                    if (tail_unmarked) lost.clear();
                    for (const auto& [name, b] :
                         {std::pair{"lost", &lost}, {"twice", &twice}, {"swapped", &swapped}}) {
                        if (b->empty()) continue;
                        SCOPED_TRACE(std::string(name) + " packet " + std::to_string(k) + " of the tile-part at " + std::to_string(part.at));
                        ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), *b));
                        ILImageOwner image;
                        EXPECT_EQ(Load(PathOf("damaged.j2k"), &image.image), IL_PARTIAL);
                    }
                }
            }
        }
    }
}

// A CIE Lab JP2 file loads through the Lab identity on its white point (D50
// by default). Without ranges in the file, 8-bit samples are already L*
// scaled to 255 and a*, b* offset by 128: lcms2 turning those same values
// into sRGB gives the expected pixels.
TEST_F(Jpeg2000, LabFilesConvertFromTheirWhitePoint) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    std::vector<uint8_t> lab;
    for (int i = 0; i < 256; ++i) {
        lab.push_back(static_cast<uint8_t>(i * 7));
        lab.push_back(static_cast<uint8_t>(78 + i * 13 % 101));
        lab.push_back(static_cast<uint8_t>(68 + i * 29 % 121));
    }
    const std::string head = "P6\n16 16\n255\n";
    std::vector<uint8_t> ppm(head.begin(), head.end());
    ppm.insert(ppm.end(), lab.begin(), lab.end());
    ASSERT_TRUE(WriteBytes(PathOf("lab.ppm"), ppm));
    ASSERT_EQ(Shell("opj_compress -n 3 -i '" + PathOf("lab.ppm") + "' -o '" + PathOf("lab.jp2") +
                    "' >/dev/null 2>&1"),
              0);
    std::vector<uint8_t> bytes = ReadBytes(PathOf("lab.jp2"));
    const char colr[] = "colr";
    const auto at = std::search(bytes.begin(), bytes.end(), colr, colr + 4) - bytes.begin();
    ASSERT_LT(at + 11, static_cast<long>(bytes.size()));
    ASSERT_EQ(bytes[at + 4], 1); // an enumerated colour space...
    bytes[at + 10] = 14;         // ...now CIE Lab, without ranges
    ASSERT_TRUE(WriteBytes(PathOf("lab14.jp2"), bytes));

    ILInfo header;
    ASSERT_EQ(Load(PathOf("lab14.jp2"), nullptr, &header), IL_OK) << LastError();
    EXPECT_EQ(header.colorType, IL_CT_LAB);
    h->loadMode = 1;
    ILImageOwner image;
    ASSERT_EQ(Load(PathOf("lab14.jp2"), &image.image), IL_OK) << LastError();

    cmsHPROFILE from = cmsCreateLab4Profile(cmsD50_xyY());
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_Lab_8, to, TYPE_BGR_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_HIGHRESPRECALC);
    std::vector<uint8_t> expected(lab.size());
    cmsDoTransform(t, lab.data(), expected.data(), 256);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    int peak = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t i = 0; i < 48; ++i)
            peak = std::max(peak, std::abs(Row(image.image, y)[i] - expected[y * 48 + i]));
    EXPECT_LE(peak, 2);
}

// A JP2 channel mapped to a component the code-stream lacks is refused, not
// shown as a blank image: file9's header claims two components and maps the
// first colour channel to the second.
TEST_F(Jpeg2000, ChannelWithoutItsComponentIsRefused) {
    std::vector<uint8_t> bytes = ReadBytes(Conformance() / "file9" / "file9.jp2");
    if (bytes.empty()) GTEST_SKIP() << "no conformance files";
    auto find = [&](const char* type) {
        return std::search(bytes.begin(), bytes.end(), type, type + 4) - bytes.begin();
    };
    const auto ihdr = find("ihdr"), cmap = find("cmap");
    ASSERT_LT(cmap, static_cast<long>(bytes.size()));
    bytes[ihdr + 13] = 2; // NC
    bytes[cmap + 5] = 1;  // CMP of the first channel
    ASSERT_TRUE(WriteBytes(PathOf("badmap.jp2"), bytes));
    ILImageOwner image;
    EXPECT_EQ(Load(PathOf("badmap.jp2"), &image.image), IL_FAILED);
    EXPECT_NE(LastError().find("Unsupported data format"), std::string::npos) << LastError();
}

// 8-bit palette values widen to 16 bits exactly (v x 257), so white stays
// white through an 8-bit load.
TEST_F(Jpeg2000, PaletteColoursWidenExactly) {
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {10, 200, 128}};
    Bytes pclr = Cat({U16(4), {3, 7, 7, 7}});
    for (const auto& c : colours)
        pclr.insert(pclr.end(), c, c + 3);
    std::vector<int32_t> indices(8 * 4);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<int32_t>(i % 4);
    const Bytes file =
        Jp2(Codestream(8, 4, {indices}), 8, 4, 1, 8,
            Cat({Colr(16), Box("pclr", pclr),
                 Box("cmap", Cat({U16(0), {1, 0}, U16(0), {1, 1}, U16(0), {1, 2}}))}));
    ASSERT_TRUE(WriteBytes(PathOf("pal.jp2"), file));
    ILImageOwner indexed;
    ASSERT_EQ(Load(PathOf("pal.jp2"), &indexed.image), IL_OK) << LastError();
    ASSERT_NE(indexed.image.palette, nullptr);
    ASSERT_GE(indexed.image.palette->count, 4u);
    for (int e = 0; e < 4; ++e) {
        const ILPaletteEntry& got = indexed.image.palette->entries[e];
        EXPECT_EQ(got.red, colours[e][0] * 257) << e;
        EXPECT_EQ(got.green, colours[e][1] * 257) << e;
        EXPECT_EQ(got.blue, colours[e][2] * 257) << e;
    }
    h->loadMode = 1;
    ILImageOwner bgr;
    ASSERT_EQ(Load(PathOf("pal.jp2"), &bgr.image), IL_OK) << LastError();
    for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Row(bgr.image, 0)[x * 3 + k], colours[x][2 - k]) << x << "," << k;
}

// A palette declaring 4-bit entries that holds 8-bit values contradicts
// itself: one warning, and the values are taken at the width of their
// bytes, the colours their writer gave them. A 4-bit palette within its
// depth widens silently (15 is the top).
TEST_F(Jpeg2000, PaletteValuesBeyondTheirDepth) {
    const uint8_t eight[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {10, 200, 12}};
    const uint8_t four[4][3] = {{0, 0, 0}, {15, 15, 15}, {15, 0, 0}, {1, 14, 7}};
    struct row {
        const char* name;
        const uint8_t (*values)[3];
        uint8_t depth_byte;
        uint16_t scale; // to 16 bits
        size_t warnings;
    };
    for (const row& r : {row{"8-bit values, 4 declared", eight, 3, 257, 1},
                         row{"4-bit values, 4 declared", four, 3, 4369, 0},
                         row{"8-bit values, 8 declared", eight, 7, 257, 0}}) {
        SCOPED_TRACE(r.name);
        Bytes pclr = Cat({U16(4), {3, r.depth_byte, r.depth_byte, r.depth_byte}});
        for (int e = 0; e < 4; ++e)
            pclr.insert(pclr.end(), r.values[e], r.values[e] + 3);
        std::vector<int32_t> indices(8 * 4);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<int32_t>(i % 4);
        ASSERT_TRUE(WriteBytes(
            PathOf("pal.jp2"),
            Jp2(Codestream(8, 4, {indices}), 8, 4, 1, 8,
                Cat({Colr(16), Box("pclr", pclr),
                     Box("cmap", Cat({U16(0), {1, 0}, U16(0), {1, 1}, U16(0), {1, 2}}))}))));
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        ASSERT_EQ(Load(PathOf("pal.jp2"), &image.image), IL_OK) << LastError();
        EXPECT_EQ(warnings.size(), r.warnings);
        EXPECT_TRUE(errors.empty());
        ASSERT_NE(image.image.palette, nullptr);
        for (int e = 0; e < 4; ++e) {
            const ILPaletteEntry& got = image.image.palette->entries[e];
            EXPECT_EQ(got.red, r.values[e][0] * r.scale) << e;
            EXPECT_EQ(got.green, r.values[e][1] * r.scale) << e;
            EXPECT_EQ(got.blue, r.values[e][2] * r.scale) << e;
        }
    }
}

// A JP2 header that fails to read closes its file: each broken file of a
// folder left one open (and, on Windows, locked) before.
TEST_F(Jpeg2000, RejectedHeaderClosesItsFile) {
    const Bytes whole = Jp2(Codestream(4, 4, {std::vector<int32_t>(16, 9)}), 4, 4, 1, 8, Colr(17));
    ASSERT_TRUE(WriteBytes(PathOf("cut.jp2"), {whole.begin(), whole.begin() + 50}));
    auto open_files = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open_files();
    for (int i = 0; i < 10; ++i) {
        ILImageOwner image;
        ILInfo header;
        EXPECT_NE(Load(PathOf("cut.jp2"), &image.image), IL_OK);
        EXPECT_NE(Load(PathOf("cut.jp2"), nullptr, &header), IL_OK);
    }
    EXPECT_EQ(open_files(), before);
}

// A JP2 image header whose size differs from its code-stream's marks a
// damaged file: refused at once, in a header-only load too.
TEST_F(Jpeg2000, ImageHeaderContradictingTheCodestreamIsRefused) {
    const Bytes codestream = Codestream(4, 4, {std::vector<int32_t>(16, 9)});
    ASSERT_TRUE(WriteBytes(PathOf("same.jp2"), Jp2(codestream, 4, 4, 1, 8, Colr(17))));
    ILImageOwner same;
    ASSERT_EQ(Load(PathOf("same.jp2"), &same.image), IL_OK) << LastError();
    for (const auto& [width, height] : {std::pair{4u, 5u}, std::pair{3u, 4u}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ASSERT_TRUE(WriteBytes(PathOf("other.jp2"), Jp2(codestream, width, height, 1, 8, Colr(17))));
        errors.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("other.jp2"), &image.image), IL_FAILED);
        EXPECT_EQ(LastError(), "JPEG2000: The JP2 image header gives the image " +
                                   std::to_string(width) + " x " + std::to_string(height) +
                                   " samples, its code-stream 4 x 4: the file is damaged.");
        ILInfo header;
        EXPECT_EQ(Load(PathOf("other.jp2"), nullptr, &header), IL_FAILED);
    }
}

// Flat and nearly flat images code to almost nothing and still load back
// exactly: ours and OpenJPEG's, and a stream of nothing but empty packets.
TEST_F(Jpeg2000, FlatImagesLoadBackExactly) {
    // expected(y, row) writes row y as it must load; whole rows are compared,
    // which keeps the check quick on a billion pixels in an unoptimised build.
    auto check = [&](const std::string& path, uint32_t width, uint32_t height, auto expected) {
        SCOPED_TRACE(path);
        ILImageOwner image;
        ASSERT_EQ(Load(path, &image.image), IL_OK) << LastError();
        ASSERT_EQ(image.image.width, width);
        ASSERT_EQ(image.image.height, height);
        ASSERT_EQ(image.image.type, IL_GREY8);
        std::vector<uint8_t> want(width);
        int64_t wrongRows = 0;
        for (uint32_t y = 0; y < height; ++y) {
            expected(y, std::span<uint8_t>(want));
            wrongRows += std::memcmp(Row(image.image, y), want.data(), width) != 0;
        }
        EXPECT_EQ(wrongRows, 0);
    };
    auto flat = [](uint8_t level) {
        return [level](uint32_t, std::span<uint8_t> row) { std::fill(row.begin(), row.end(), level); };
    };
    {
        ILImageOwner white;
        ASSERT_EQ(ILAllocImage(&white.image, 20000, 20000, IL_GREY8, nullptr), IL_OK);
        for (uint32_t y = 0; y < 20000; ++y)
            std::fill_n(white.image.data + int64_t{y} * white.image.stride, 20000, 0xFF);
        ASSERT_EQ(Save(PathOf("white.jp2"), white.image), IL_OK) << LastError();
    }
    check(PathOf("white.jp2"), 20000, 20000, flat(255));

    const Bytes empty = Stream(Cat({Siz(30000, 30000), Cod(5), Qcd(5)}), Bytes(6, 0));
    ASSERT_TRUE(WriteBytes(PathOf("empty.j2k"), empty));
    check(PathOf("empty.j2k"), 30000, 30000, flat(128));

    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    auto dots = [](uint32_t x, uint32_t y) { return x % 997 == 5 && y % 1009 == 7 ? 0 : 255; };
    const std::string head = "P5\n6000 6000\n255\n";
    Bytes pgm(head.begin(), head.end());
    for (uint32_t y = 0; y < 6000; ++y)
        for (uint32_t x = 0; x < 6000; ++x)
            pgm.push_back(static_cast<uint8_t>(dots(x, y)));
    ASSERT_TRUE(WriteBytes(PathOf("dots.pgm"), pgm));
    ASSERT_EQ(Shell("opj_compress -i '" + PathOf("dots.pgm") + "' -o '" + PathOf("dots.j2k") +
                    "' >/dev/null 2>&1"),
              0);
    check(PathOf("dots.j2k"), 6000, 6000, [&](uint32_t y, std::span<uint8_t> row) {
        for (uint32_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>(dots(x, y));
    });
}

// Streams of empty packets on every path the engine takes without coded
// data: both wavelet filters, with and without the colour transform, signed
// and unsigned samples. All show the middle level the level shift gives.
TEST_F(Jpeg2000, EmptyPacketsShowTheMiddleLevel) {
    const struct {
        int components;
        bool colour_transform, reversible, is_signed;
    } cases[] = {{1, false, true, false}, {1, false, false, true}, {3, true, true, false},
                 {3, true, false, false}, {3, true, false, true},  {4, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components * 8 + c.colour_transform * 4 + c.reversible * 2 + c.is_signed);
        Bytes siz = Siz(97, 53, c.components);
        if (c.is_signed)
            for (int k = 0; k < c.components; ++k)
                siz[siz.size() - 3 * static_cast<size_t>(k + 1)] = 0x87;
        const Bytes cod = Segment(0xFF52, {0, 0, 0, 1, c.colour_transform, 5, 4, 4, 0,
                                           static_cast<uint8_t>(c.reversible)});
        // The 9/7 path's steps: scalar expounded, one per band.
        Bytes steps = {2 << 5 | 2};
        for (int b = 0; b < 16; ++b)
            steps.insert(steps.end(), {0x88, 0x00});
        const Bytes qcd = c.reversible ? Qcd(5) : Segment(0xFF5C, steps);
        const Bytes packets(6 * static_cast<size_t>(c.components), 0);
        ASSERT_TRUE(WriteBytes(PathOf("empty.j2k"), Stream(Cat({siz, cod, qcd}), packets)));
        ILImageOwner image;
        ASSERT_EQ(Load(PathOf("empty.j2k"), &image.image), IL_OK) << LastError();
        ASSERT_EQ(image.image.width, 97u);
        const uint32_t samples = 97 * ILChannelCount(image.image.type);
        int64_t wrong = 0;
        for (uint32_t y = 0; y < image.image.height; ++y)
            for (uint32_t i = 0; i < samples; ++i)
                wrong += Row(image.image, y)[i] != 128;
        EXPECT_EQ(wrong, 0);
    }
}

// Headers whose structures would explode are refused whole, before the
// image is made: no tile data at all, precincts or components by the
// million, code-blocks of a vast image beyond a small budget.
TEST_F(Jpeg2000, HeadersWhoseStructuresExplodeAreRefused) {
    const Bytes zeros(64, 0);
    struct hostile {
        const char* name;
        Bytes stream;
        uint64_t budget;
        ILResult result;
        const char* message;
    };
    // A budget that admits any of these images: the structures decide.
    const uint64_t large = uint64_t{8} << 30;
    const std::vector<hostile> cases = {
        {"no tile data", Stream(Cat({Siz(60000, 60000), Cod(5), Qcd(5)}), {}, false), large,
         IL_FAILED, "SOT"},
        {"empty tile-part", Stream(Cat({Siz(60000, 60000), Cod(5), Qcd(5)}), {}), large, IL_FAILED,
         "no tile data"},
        {"1 x 1 precincts", Stream(Cat({Siz(65535, 65535), Cod(0, 6, 0), Qcd(0)}), zeros), large,
         IL_FAILED, "precincts"},
        {"2 x 2 precincts", Stream(Cat({Siz(8192, 8192), Cod(5, 6, 1), Qcd(5)}), zeros), large,
         IL_FAILED, "precincts"},
        // Data that end in empty packets make no image: refused whole, within
        // a small budget, before the image or its planes are made.
        {"16384 components", Stream(Cat({Siz(64, 64, 16384), Cod(5), Qcd(5)}), zeros), 256 << 20,
         IL_FAILED, "before any coded data"},
        {"4 MB of empty packets, 2 x 2 precincts",
         Stream(Cat({Siz(4096, 4096), Cod(5, 6, 1), Qcd(5)}), Bytes(4 << 20, 0)), 256 << 20,
         IL_FAILED, "before any coded data"},
        {"4 x 4 code-blocks", Stream(Cat({Siz(65535, 65535), Cod(5, 2), Qcd(5)}), zeros), 256 << 20,
         IL_OUT_OF_MEMORY, "Out of memory"},
    };
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ILSetImageMemoryBudget(h, &c.budget));
        ASSERT_TRUE(WriteBytes(PathOf("hostile.j2k"), c.stream));
        errors.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("hostile.j2k"), &image.image), c.result) << LastError();
        EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
    }
}

// Headers the standard forbids are refused from the main header at once,
// with their reason, by the header-only load as by the whole load: a
// 65,536-square tile with 1 x 1 precincts at every level took seconds and
// gigabytes and then answered 2.
TEST_F(Jpeg2000, ForbiddenHeadersAreRefusedAtOnce) {
    const Bytes zeros(64, 0);
    const Bytes mct2 = Segment(0xFF52, {0, 0, 0, 1, 2, 5, 4, 4, 0, 1});
    Bytes deep = Siz(64, 64);
    deep[deep.size() - 3] = 37; // samples of 38 bits
    const struct {
        const char* name;
        Bytes stream;
        const char* message;
    } cases[] = {
        {"1 x 1 precincts above resolution 0",
         Stream(Cat({Siz(65536, 65536), Cod(5, 6, 0), Qcd(5)}), zeros),
         "JPEG2000: Invalid marker segment <COD>: precincts of 2^0 x 2^0 at resolution 1; only "
         "resolution 0 may have a side of 1"},
        {"component transform 2", Stream(Cat({Siz(64, 64, 3), mct2, Qcd(5)}), zeros),
         "JPEG2000: Invalid marker segment <COD>: component transform 2 (0: none, 1: the colour "
         "transform)"},
        {"38-bit samples", Stream(Cat({deep, Cod(5), Qcd(5)}), zeros),
         "JPEG2000: Sample precision above 31 bits is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(PathOf("forbidden.j2k"), c.stream));
        for (const bool whole : {true, false}) {
            errors.clear();
            ILImageOwner image;
            ILInfo header;
            EXPECT_EQ(Load(PathOf("forbidden.j2k"), whole ? &image.image : nullptr, &header),
                      IL_FAILED);
            EXPECT_EQ(errors, std::vector<std::string>{c.message});
        }
    }
}

// What the header shows, a header-only load answers as the full load does:
// a picture of 65,280 x 65,280 pixels (of 16,384 components) beyond the
// budget, and Lab with an opacity channel, which no pixel type holds.
TEST_F(Jpeg2000, HeaderOnlyLoadsAnswerAsFullLoads) {
    ASSERT_TRUE(WriteBytes(PathOf("huge.j2k"),
                           Stream(Cat({Siz(65280, 65280, 16384), Cod(5), Qcd(5)}), Bytes(64, 0))));
    std::vector<std::vector<int32_t>> planes(4, std::vector<int32_t>(16 * 16, 100));
    const Bytes cdef = Box("cdef", Cat({U16(4), U16(0), U16(0), U16(1), U16(1), U16(0), U16(2),
                                        U16(2), U16(0), U16(3), U16(3), U16(1), U16(0)}));
    ASSERT_TRUE(WriteBytes(PathOf("lab-alpha.jp2"),
                           Jp2(Codestream(16, 16, planes), 16, 16, 4, 8, Cat({Colr(14), cdef}))));
    struct refused {
        const char* file;
        ILResult result;
        const char* error;
    };
    for (const refused& r : {refused{"huge.j2k", IL_OUT_OF_MEMORY, "Out of memory"},
                             refused{"lab-alpha.jp2", IL_FAILED, "Unsupported color format"}}) {
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(r.file) + (whole ? " full" : " header"));
            errors.clear();
            ILImageOwner image;
            ILInfo header;
            EXPECT_EQ(Load(PathOf(r.file), whole ? &image.image : nullptr, &header), r.result);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(LastError().find(r.error), std::string::npos) << LastError();
        }
    }
}

// A colour transform on components that cannot take it shows in the main
// header: the header-only load answers 2 with the whole load's message.
TEST_F(Jpeg2000, HeaderOnlyLoadsSeeAnIllegalColourTransform) {
    const Bytes cod = Segment(0xFF52, {0, 0, 0, 1, 1, 5, 4, 4, 0, 1});
    ASSERT_TRUE(WriteBytes(PathOf("two.j2k"),
                           Stream(Cat({Siz(64, 64, 2), cod, Qcd(5)}), Bytes(12, 0))));
    const std::string message =
        "JPEG2000: Illegal colour transform specified when image has insufficient or "
        "incompatible colour components.";
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        errors.clear();
        ILImageOwner image;
        ILInfo header;
        EXPECT_EQ(Load(PathOf("two.j2k"), whole ? &image.image : nullptr, &header), IL_PARTIAL);
        EXPECT_EQ(errors, std::vector<std::string>{message});
    }
    // Three alike components take it: whole.
    ASSERT_TRUE(WriteBytes(PathOf("three.j2k"),
                           Stream(Cat({Siz(64, 64, 3), cod, Qcd(5)}), Bytes(18, 0))));
    ILInfo header;
    EXPECT_EQ(Load(PathOf("three.j2k"), nullptr, &header), IL_OK) << LastError();
}

// A main header whose coding style finds no quantisation for some bands is
// the stream's fault, found before any tile is built, by the header-only
// load as by the whole load: 16,384 components, each with a COC asking 32
// levels under a QCD for 5, took seconds and hundreds of megabytes first.
TEST_F(Jpeg2000, MainHeaderWithoutQuantisationForItsBandsIsRefusedAtOnce) {
    const int n = 16384;
    Bytes main = Cat({Siz(64, 64, n), Cod(5), Qcd(5)});
    for (int c = 0; c < n; ++c) {
        const Bytes coc = Segment(0xFF53, Cat({U16(static_cast<uint32_t>(c)), {0, 32, 4, 4, 0, 1}}));
        main.insert(main.end(), coc.begin(), coc.end());
    }
    ASSERT_TRUE(WriteBytes(PathOf("levels.j2k"), Stream(main, Bytes(64, 0))));
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        errors.clear();
        ILImageOwner image;
        ILInfo header;
        EXPECT_EQ(Load(PathOf("levels.j2k"), whole ? &image.image : nullptr, &header), IL_FAILED);
        EXPECT_EQ(errors, std::vector<std::string>{
                              "JPEG2000: Invalid marker segment <QCD>: no quantisation record for "
                              "every one of the 97 bands of component 0"});
    }
}

// A tile whose data bring no coded byte costs its fill, not the structures
// its header claims: 16 tiles of 16,384 components and 32 levels with one
// empty packet each (the rest truncated, their lengths agreeing) load whole
// as mid-grey within a budget far below those structures (they were refused
// for it), and 65,535
// layers of 16,384 components over 64 empty packets are the empty stream
// they are.
TEST_F(Jpeg2000, TilesWithoutDataCostTheirFill) {
    Bytes tiles = Cat({{0xFF, 0x4F}, Siz(64, 64, 16384), Cod(32), Qcd(32)});
    // Siz gives one tile: 16 x 16 tiles instead.
    for (const size_t at : {size_t{24}, size_t{28}})
        tiles[at] = 0, tiles[at + 1] = 0, tiles[at + 2] = 0, tiles[at + 3] = 16;
    for (uint32_t t = 0; t < 16; ++t)
        tiles = Cat({tiles, Segment(0xFF90, Cat({U16(t), U32(15), {0, 1}})), {0xFF, 0x93, 0}});
    tiles = Cat({tiles, {0xFF, 0xD9}});
    const uint64_t budget = 64 << 20;
    ASSERT_TRUE(ILSetImageMemoryBudget(h, &budget));
    ASSERT_TRUE(WriteBytes(PathOf("tiles.j2k"), tiles));
    ILImageOwner image;
    ASSERT_EQ(Load(PathOf("tiles.j2k"), &image.image), IL_OK) << LastError();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(image.image.width, 64u);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 3 * 64; ++x)
            ASSERT_EQ(Row(image.image, y)[x], 128) << y << ", " << x;

    const Bytes cod = Segment(0xFF52, {0, 0, 0xFF, 0xFF, 0, 5, 4, 4, 0, 1});
    ASSERT_TRUE(WriteBytes(PathOf("layers.j2k"),
                           Stream(Cat({Siz(64, 64, 16384), cod, Qcd(5)}), Bytes(64, 0))));
    errors.clear();
    ILImageOwner empty;
    EXPECT_EQ(Load(PathOf("layers.j2k"), &empty.image), IL_FAILED);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "JPEG2000: The code-stream's data end before any coded data"});
}

// A picture widened to thousands of tiles of which only the first few
// exist: those decode, the missing ones are the fill, and the load answers
// 2 naming the first tile that ended early and how many more did.
TEST_F(Jpeg2000, MissingTilesAreNamedAndFilled) {
    std::vector<std::vector<int32_t>> planes(1, std::vector<int32_t>(64 * 16));
    for (size_t i = 0; i < planes[0].size(); ++i)
        planes[0][i] = static_cast<int32_t>((i * 7 + i / 64 * 13) & 255);
    std::vector<j2k::component_image> images = {{64, 16, 8, false, true, false, planes[0]}};
    auto tree = j2k::make_siz_tree();
    j2k::j2k_params* siz = tree->root();
    siz->put_int("Scomponents", 0, 0, 1);
    siz->put_int("Sdims", 0, 0, 16);
    siz->put_int("Sdims", 0, 1, 64);
    siz->put_int("Stiles", 0, 0, 16);
    siz->put_int("Stiles", 0, 1, 16);
    siz->put_int("Sprecision", 0, 0, 8);
    siz->put_bool("Ssigned", 0, 0, false);
    siz->complete();
    j2k::memory_codestream_sink sink;
    j2k::codestream_ref cs = j2k::codestream_ref::create_output(*siz, &sink);
    cs.access_params("COD", -1, -1).put_bool("Creversible", 0, 0, true);
    cs.access_params("COD", -1, -1).put_int("Clevels", 0, 0, 2);
    cs.root_siz().complete_all();
    j2k::codestream_encoder::encode(cs, images, {});
    cs.dispose();
    Bytes stream = sink.data;
    // Xsiz (after SOC, the SIZ marker, Lsiz and Rsiz): 3,000 tiles across.
    const Bytes wide = U32(16 * 3000);
    std::copy(wide.begin(), wide.end(), stream.begin() + 8);
    ASSERT_TRUE(WriteBytes(PathOf("wide.j2k"), stream));
    ILImageOwner image;
    ASSERT_EQ(Load(PathOf("wide.j2k"), &image.image), IL_PARTIAL) << LastError();
    EXPECT_EQ(errors, std::vector<std::string>{"JPEG2000: Code-stream data of tile 4 and 2995 "
                                               "other tiles end before their last packets"});
    ASSERT_EQ(image.image.width, 48000u);
    for (uint32_t y = 0; y < 16; ++y) {
        const uint8_t* row = Row(image.image, y);
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(row[x], planes[0][y * 64 + x]) << y << ", " << x;
        for (uint32_t x = 64; x < 48000; x += 997)
            ASSERT_EQ(row[x], 128) << y << ", " << x;
    }
}

// Raw streams whose components 1 and 2 are sub-sampled against component 0
// are Y, Cb, Cr: each chroma sample covers the canvas columns and rows from
// its own position to the next sample's (as both peer decoders place it),
// for every factor and on sizes that are not multiples of it. The oracle is
// the source planes converted in double precision.
TEST_F(Jpeg2000, SubSampledChromaLiesWhereItWasSampled) {
    const struct {
        uint32_t width, height;
        int fy, fx;
    } cases[] = {{128, 96, 3, 3}, {128, 96, 1, 3}, {120, 96, 5, 5},
                 {128, 96, 3, 1}, {127, 95, 2, 2}, {128, 96, 4, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.width << " x " << k.height << " by " << k.fx
                                          << " x " << k.fy);
        const uint32_t cw = (k.width + k.fx - 1) / k.fx, ch = (k.height + k.fy - 1) / k.fy;
        std::vector<j2k::component_image> images(3);
        images[0] = {k.width, k.height, 8, false, true, false, {}};
        for (uint32_t y = 0; y < k.height; ++y)
            for (uint32_t x = 0; x < k.width; ++x)
                images[0].samples.push_back(static_cast<int32_t>(96 + (x * 3 + y * 5) % 64));
        for (int c = 1; c < 3; ++c) {
            images[c] = {cw, ch, 8, false, true, false, {}};
            // Each chroma sample differs from its neighbours: a shifted
            // sample shows.
            for (uint32_t y = 0; y < ch; ++y)
                for (uint32_t x = 0; x < cw; ++x)
                    images[c].samples.push_back(
                        static_cast<int32_t>(128 + (c == 1 ? 1 : -1) * (((x * 37 + y * 23) % 61) - 30)));
        }
        const Bytes stream = Encode(images, [&](j2k::j2k_params& siz) {
            siz.put_int("Scomponents", 0, 0, 3);
            siz.put_int("Ssize", 0, 0, static_cast<int>(k.height));
            siz.put_int("Ssize", 0, 1, static_cast<int>(k.width));
            for (int c = 0; c < 3; ++c) {
                siz.put_int("Ssampling", c, 0, c == 0 ? 1 : k.fy);
                siz.put_int("Ssampling", c, 1, c == 0 ? 1 : k.fx);
            }
            siz.put_int("Sprecision", 0, 0, 8);
            siz.put_bool("Ssigned", 0, 0, false);
        });
        ASSERT_TRUE(WriteBytes(PathOf("chroma.j2k"), stream));
        ILImageOwner image;
        ASSERT_EQ(Load(PathOf("chroma.j2k"), &image.image), IL_OK) << LastError();
        ASSERT_EQ(image.image.width, k.width);
        ASSERT_EQ(image.image.height, k.height);
        int worst = 0;
        for (uint32_t y = 0; y < k.height; ++y)
            for (uint32_t x = 0; x < k.width; ++x) {
                const size_t at = size_t{y / k.fy} * cw + x / k.fx;
                const double yy = images[0].samples[size_t{y} * k.width + x];
                const double cb = images[1].samples[at] - 128, cr = images[2].samples[at] - 128;
                const double rgb[3] = {yy + 1.402 * cr, yy - 0.344136 * cb - 0.714136 * cr,
                                       yy + 1.772 * cb};
                const uint8_t* px = Row(image.image, y) + 3 * x; // B, G, R
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(px[2 - c] - static_cast<int>(std::clamp(
                                                                     std::floor(rgb[c] + 0.5),
                                                                     0.0, 255.0))));
            }
        EXPECT_LE(worst, 1);
    }
}

// Sizes beyond the image header box's limit are named in plain figures.
TEST_F(Jpeg2000, ImageHeaderSizeAboveTheLimitIsNamedPlainly) {
    const Bytes stream = Codestream(8, 8, {std::vector<int32_t>(64, 7)});
    ASSERT_TRUE(WriteBytes(PathOf("huge.jp2"), Jp2(stream, 0x80000000u, 8, 1, 8, Colr(17))));
    ILImageOwner image;
    EXPECT_EQ(Load(PathOf("huge.jp2"), &image.image), IL_FAILED);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "JPEG2000: Cannot process files whose image header box contains "
                          "height and width values larger than 2,147,483,647"});
}

// High-throughput streams are not damage: one message from the main header
// and -3, under the extensions such files carry too.
TEST_F(Jpeg2000, HighThroughputStreamsAreUnsupported) {
    const Bytes cap = Segment(0xFF50, {0, 2, 0, 0, 0, 0});
    const Bytes ht_cod = Segment(0xFF52, {0, 0, 0, 1, 0, 5, 4, 4, 0x40, 1});
    const Bytes stream = Cat({{0xFF, 0x4F}, Siz(64, 64), cap, ht_cod, Qcd(5), {0xFF, 0xD9}});
    std::vector<fs::path> files;
    for (const char* name : {"ht.j2c", "ht.jhc", "ht.jph"}) {
        ASSERT_TRUE(WriteBytes(PathOf(name), stream));
        files.emplace_back(PathOf(name));
    }
    // The high-throughput file format: the JP2 boxes under the brand "jph ".
    const Bytes jph = Cat(
        {Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}),
         Box("ftyp", Cat({Bytes{'j', 'p', 'h', ' '}, U32(0), Bytes{'j', 'p', 'h', ' '}})),
         Box("jp2h", Box("ihdr", Cat({U32(64), U32(64), U16(1), {7, 7, 0, 0}}))),
         Box("jp2c", stream)});
    ASSERT_TRUE(WriteBytes(PathOf("boxed.jph"), jph));
    files.emplace_back(PathOf("boxed.jph"));
    const fs::path shared = Corpus("jpeg2000-preservation") / "jp2" / "oht-ht.j2c";
    if (fs::exists(shared)) files.push_back(shared);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        for (const bool whole : {true, false}) {
            errors.clear();
            warnings.clear();
            ILImageOwner image;
            ILInfo header;
            EXPECT_EQ(Load(file, whole ? &image.image : nullptr, &header), IL_UNSUPPORTED_FORMAT);
            EXPECT_EQ(errors, std::vector<std::string>{
                                  "JPEG2000: The file is high-throughput JPEG 2000, which Vx does "
                                  "not decode"});
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        }
    }
}

// One failure, one message: tiles that fail alike say so once, and the
// warnings of a load that fails or is damaged give way to its error.
TEST_F(Jpeg2000, OneFailureGivesEachSentenceOnce) {
    // Six tiles; the second tile-part names tile 16384.
    Bytes siz = Siz(96, 64);
    siz[4 + 2 + 16 + 3] = 16; // XTsiz: 16 wide
    const Bytes sot0 = Segment(0xFF90, Cat({U16(0), U32(14 + 6), {0, 1}}));
    const Bytes stray = Segment(0xFF90, Cat({U16(16384), U32(14 + 6), {0, 1}}));
    const Bytes unknown = Segment(0xFF70, {1, 2});
    const Bytes stream = Cat({{0xFF, 0x4F}, siz, unknown, Cod(5), Qcd(5), sot0, {0xFF, 0x93},
                              Bytes(6, 0), stray, {0xFF, 0x93}, Bytes(6, 0), {0xFF, 0xD9}});
    ASSERT_TRUE(WriteBytes(PathOf("stray.j2k"), stream));
    ILImageOwner image;
    EXPECT_EQ(Load(PathOf("stray.j2k"), &image.image), IL_PARTIAL);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "JPEG2000: Invalid marker segment <SOT>: tile index 16384 not below "
                          "the 6 tiles"});
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // The same warning on a stream that loads whole is given.
    const Bytes whole = Cat({{0xFF, 0x4F}, Siz(16, 16), unknown, Cod(5), Qcd(5),
                             Segment(0xFF90, Cat({U16(0), U32(14 + 6), {0, 1}})), {0xFF, 0x93},
                             Bytes(6, 0), {0xFF, 0xD9}});
    ASSERT_TRUE(WriteBytes(PathOf("whole.j2k"), whole));
    errors.clear();
    EXPECT_EQ(Load(PathOf("whole.j2k"), &image.image), IL_OK) << LastError();
    EXPECT_EQ(warnings.size(), 1u);
}

// A damaged file says the same through the library on one processor (no
// workers) and on all of them (code-blocks and colour components decoded on
// workers): the same result and messages, and the engine's own words, never
// the bare "decoding failed" that a message lost on a worker left.
TEST_F(Jpeg2000, DamagedFilesSayTheSameOnOneProcessorAndOnAll) {
    const fs::path conformance = Conformance();
    if (!fs::is_directory(conformance)) GTEST_SKIP() << "no conformance files";
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor only";
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    struct restore {
        cpu_set_t& set;
        ~restore() { sched_setaffinity(0, sizeof set, &set); }
    } guard{all};
    int failed = 0;
    // The loader takes its workers from the processors the thread may use.
    auto load = [&](const cpu_set_t& cpus) {
        EXPECT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0);
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        const ILResult result = Load(PathOf("damaged.j2k"), &image.image);
        failed += result != IL_OK;
        std::string said = std::to_string(result);
        for (const std::string& e : errors)
            said += "\nerror " + e;
        for (const std::string& w : warnings)
            said += "\nwarning " + w;
        return said;
    };
    for (const char* name : {"p0_09", "p1_01", "p0_10", "p0_14"}) {
        const Bytes bytes = ReadBytes(conformance / name / (std::string(name) + ".j2k"));
        if (bytes.empty()) continue;
        std::vector<Bytes> damaged;
        for (int k = 1; k < 4; ++k)
            damaged.emplace_back(bytes.begin(),
                                 bytes.begin() + static_cast<long>(bytes.size() * k / 4));
        std::mt19937 rng(static_cast<unsigned>(bytes.size()));
        for (int k = 0; k < 3; ++k) {
            Bytes flipped = bytes;
            for (int f = 0; f < 1 + k % 3; ++f)
                flipped[100 + rng() % (flipped.size() - 100)] ^=
                    static_cast<uint8_t>(1u << (rng() % 8));
            damaged.push_back(std::move(flipped));
        }
        for (const Bytes& d : damaged) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(WriteBytes(PathOf("damaged.j2k"), d));
            const std::string alone = load(one);
            EXPECT_EQ(load(all), alone);
            EXPECT_EQ(alone.find("JPEG 2000 decoding failed"), std::string::npos) << alone;
        }
    }
    // The damage reached the decoding: some loads failed or were partial.
    EXPECT_GT(failed, 0);
}

// CMYK with opacity loads with its alpha, each sample where it belongs
// (five components were written into four-channel rows); CMYK without
// channel definitions loads as with them, without a warning.
TEST_F(Jpeg2000, CmykWithAlphaKeepsItsRows) {
    const uint32_t w = 13, hgt = 5;
    std::vector<std::vector<int32_t>> planes(5);
    for (int c = 0; c < 5; ++c)
        for (uint32_t i = 0; i < w * hgt; ++i)
            planes[c].push_back(static_cast<int32_t>((i * 7 + c * 50) % 256));
    Bytes cdef = U16(5);
    for (uint32_t c = 0; c < 5; ++c)
        cdef = Cat({cdef, U16(c), U16(c == 4 ? 1 : 0), U16(c == 4 ? 0 : c + 1)});
    ASSERT_TRUE(WriteBytes(PathOf("cmyka.jp2"), Jp2(Codestream(w, hgt, planes), w, hgt, 5, 8,
                                                    Cat({Colr(12), Box("cdef", cdef)}))));
    // The same colours without opacity, as the reference.
    Bytes cdef4 = U16(4);
    for (uint32_t c = 0; c < 4; ++c)
        cdef4 = Cat({cdef4, U16(c), U16(0), U16(c + 1)});
    ASSERT_TRUE(
        WriteBytes(PathOf("cmyk.jp2"), Jp2(Codestream(w, hgt, {planes.begin(), planes.begin() + 4}),
                                           w, hgt, 4, 8, Cat({Colr(12), Box("cdef", cdef4)}))));
    // Four colours over four components without channel definitions: each
    // colour has its component, and the load is silent.
    ASSERT_TRUE(
        WriteBytes(PathOf("cmyk-plain.jp2"),
                   Jp2(Codestream(w, hgt, {planes.begin(), planes.begin() + 4}), w, hgt, 4, 8,
                       Colr(12))));
    ILImageOwner image, opaque, plain;
    ASSERT_EQ(Load(PathOf("cmyka.jp2"), &image.image), IL_OK) << LastError();
    ASSERT_EQ(Load(PathOf("cmyk.jp2"), &opaque.image), IL_OK) << LastError();
    ASSERT_EQ(Load(PathOf("cmyk-plain.jp2"), &plain.image), IL_OK) << LastError();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(errors.empty()) << LastError();
    ASSERT_EQ(plain.image.type, opaque.image.type);
    for (uint32_t y = 0; y < hgt; ++y)
        EXPECT_TRUE(std::equal(Row(plain.image, y),
                               Row(plain.image, y) + w * ILChannelCount(plain.image.type),
                               Row(opaque.image, y)));
    ASSERT_TRUE(ILHasAlpha(image.image.type));
    ASSERT_EQ(ILChannelCount(image.image.type), ILChannelCount(opaque.image.type) + 1);
    ASSERT_EQ(ILBitsPerSample(image.image.type), 8u);
    const uint32_t n = ILChannelCount(opaque.image.type);
    for (uint32_t y = 0; y < hgt; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t k = 0; k < n; ++k)
                ASSERT_EQ(Row(image.image, y)[x * (n + 1) + k], Row(opaque.image, y)[x * n + k])
                    << x << "," << y << "," << k;
            ASSERT_EQ(Row(image.image, y)[x * (n + 1) + n], planes[4][y * w + x]);
        }
}

// Without a channel definition box the component after the colours is the
// opacity: the fourth of sRGB, the second of grey; CMYK's fourth is its K.
// Each file loads as the same file with that opacity defined (or, for CMYK,
// without any), in both loads, and as the peers show it (the fourth
// component was dropped).
TEST_F(Jpeg2000, OpacityWithoutChannelDefinitions) {
    const uint32_t w = 11, hgt = 7;
    struct family {
        const char* name;
        uint32_t space;
        int colours, components;
        bool alpha;
    };
    const family families[] = {{"rgba", 16, 3, 4, true},
                               {"grey-alpha", 17, 1, 2, true},
                               {"cmyk", 12, 4, 4, false}};
    std::vector<std::string> peers;
    if (HaveTool("opj_decompress")) peers.push_back("opj_decompress");
    if (HaveTool("grk_decompress")) peers.push_back("grk_decompress");
    for (const family& f : families) {
        SCOPED_TRACE(f.name);
        std::vector<std::vector<int32_t>> planes(static_cast<size_t>(f.components));
        for (int c = 0; c < f.components; ++c)
            for (uint32_t i = 0; i < w * hgt; ++i)
                planes[c].push_back(static_cast<int32_t>((i * (c + 3) * 11 + c * 60) % 256));
        const Bytes stream = Codestream(w, hgt, planes);
        Bytes cdef = U16(static_cast<uint32_t>(f.components));
        for (int c = 0; c < f.components; ++c) {
            const bool opacity = f.alpha && c == f.colours;
            cdef = Cat({cdef, U16(static_cast<uint32_t>(c)), U16(opacity ? 1 : 0),
                        U16(opacity ? 0 : static_cast<uint32_t>(c + 1))});
        }
        const std::string plain = std::string(f.name) + ".jp2",
                          defined = std::string(f.name) + "-cdef.jp2";
        ASSERT_TRUE(WriteBytes(PathOf(plain),
                               Jp2(stream, w, hgt, f.components, 8, Colr(f.space))));
        ASSERT_TRUE(WriteBytes(PathOf(defined), Jp2(stream, w, hgt, f.components, 8,
                                                    Cat({Colr(f.space), Box("cdef", cdef)}))));
        ILImageOwner image, reference;
        ILInfo header, full;
        ASSERT_EQ(Load(PathOf(plain), nullptr, &header), IL_OK) << LastError();
        ASSERT_EQ(Load(PathOf(plain), &image.image, &full), IL_OK) << LastError();
        ASSERT_EQ(Load(PathOf(defined), &reference.image), IL_OK) << LastError();
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_EQ(header.alphaKind, f.alpha ? 1u : 0u);
        EXPECT_EQ(header.channels, static_cast<uint32_t>(f.components));
        EXPECT_EQ(full.alphaKind, header.alphaKind);
        EXPECT_EQ(ILHasAlpha(image.image.type), f.alpha);
        ASSERT_EQ(image.image.type, reference.image.type);
        const uint32_t n = ILChannelCount(image.image.type);
        for (uint32_t y = 0; y < hgt; ++y)
            ASSERT_TRUE(std::equal(Row(image.image, y), Row(image.image, y) + w * n,
                                   Row(reference.image, y)));
        if (f.alpha) {
            for (uint32_t i = 0; i < w * hgt; ++i)
                ASSERT_EQ(Row(image.image, i / w)[(i % w) * n + n - 1], planes[f.colours][i]) << i;
        }
        // The peers write a PNG with an alpha channel exactly where the
        // fourth (second) component is opacity, the same pixels as ours.
        for (const std::string& peer : peers) {
            SCOPED_TRACE(peer);
            const std::string png = PathOf("peer.png");
            fs::remove(png);
            const int status =
                Shell(peer + " -i '" + PathOf(plain) + "' -o '" + png + "' >/dev/null 2>&1");
            // grk_decompress writes no PNG of CMYK.
            if (!f.alpha && status != 0) continue;
            ASSERT_EQ(status, 0);
            ILImageOwner theirs;
            ASSERT_EQ(Load(png, &theirs.image), IL_OK) << LastError();
            ASSERT_EQ(ILHasAlpha(theirs.image.type), f.alpha);
            if (!f.alpha) continue;
            ASSERT_EQ(theirs.image.type, image.image.type);
            for (uint32_t y = 0; y < hgt; ++y)
                ASSERT_TRUE(std::equal(Row(image.image, y), Row(image.image, y) + w * n,
                                       Row(theirs.image, y)))
                    << y;
        }
    }
}

// A palette with a fourth table mapped as opacity loads as an indexed image
// whose entries carry that opacity (every channel showed the raw indices).
TEST_F(Jpeg2000, PaletteWithOpacityLoadsIndexed) {
    const uint8_t entries[3][4] = {{255, 0, 0, 255}, {0, 128, 255, 128}, {20, 40, 60, 0}};
    Bytes pclr = Cat({U16(3), {4, 7, 7, 7, 7}});
    for (const auto& e : entries)
        pclr.insert(pclr.end(), e, e + 4);
    Bytes cmap, cdef = U16(4);
    for (uint32_t k = 0; k < 4; ++k) {
        cmap = Cat({cmap, U16(0), {1, static_cast<uint8_t>(k)}});
        cdef = Cat({cdef, U16(k), U16(k == 3 ? 1 : 0), U16(k == 3 ? 0 : k + 1)});
    }
    std::vector<int32_t> indices(6 * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<int32_t>(i % 3);
    ASSERT_TRUE(WriteBytes(PathOf("pala.jp2"), Jp2(Codestream(6, 3, {indices}), 6, 3, 1, 8,
                                                   Cat({Colr(16), Box("pclr", pclr),
                                                        Box("cmap", cmap), Box("cdef", cdef)}))));
    ILInfo header;
    ILImageOwner image;
    ASSERT_EQ(Load(PathOf("pala.jp2"), &image.image, &header), IL_OK) << LastError();
    EXPECT_EQ(header.colorType, IL_CT_INDEXED);
    EXPECT_EQ(header.alphaKind, 1u);
    ASSERT_EQ(ILPixelModel(image.image.type), IL_MODEL_INDEXED);
    ASSERT_NE(image.image.palette, nullptr);
    for (int e = 0; e < 3; ++e) {
        const ILPaletteEntry& got = image.image.palette->entries[e];
        EXPECT_EQ(got.red, entries[e][0] * 257) << e;
        EXPECT_EQ(got.green, entries[e][1] * 257) << e;
        EXPECT_EQ(got.blue, entries[e][2] * 257) << e;
        EXPECT_EQ(got.alpha, entries[e][3] * 257) << e;
    }
    // Index 0, 1, 2 in the first columns (2 bits each, the most significant
    // first).
    EXPECT_EQ(Row(image.image, 0)[0], 0b00011000);
}

} // namespace
