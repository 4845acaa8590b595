// Damaged packets: streams with SOP and EPH markers (ours and opj_compress's)
// damaged in one packet's SOP sequence number, header, EPH or body. Strict
// and without checks, each damage is an error naming it; a decoder that
// skips damage reports it and shows the picture of the stream cut where the
// damage starts; resilient, the packet is skipped and the picture holds the
// layers before it. A body merely ending with 0xFF is read whole, silently.
// Streams coded with ERTERM or SEGMARK and damaged inside a code-block's
// segment report the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <tuple>

#include "jpeg2000/codestream.h"
#include "jpeg2000/decoder.h"
#include "jpeg2000/encoder.h"
#include "jpeg2000/params.h"
#include "jpeg2000/sources.h"
#include "jpeg2000/support.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

constexpr int side = 128, layers = 3;

// A noisy grey picture: every layer of every code-block has passes.
j2k::component_image test_image() {
    std::mt19937 rng(11);
    j2k::component_image im;
    im.width = im.height = side;
    im.precision = 8;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            im.samples.push_back(static_cast<int32_t>((x * 3 + y * 5) % 200 + rng() % 40));
    return im;
}

// One resolution, one precinct, 16 x 16 code-blocks, three layers: packet k
// is layer k, and the packets after it are the precinct's own.
std::vector<uint8_t> our_stream(int modes) {
    auto tree = j2k::make_siz_tree();
    j2k::j2k_params* siz = tree->root();
    siz->put_int("Scomponents", 0, 0, 1);
    siz->put_int("Sdims", 0, 0, side);
    siz->put_int("Sdims", 0, 1, side);
    siz->put_int("Sprecision", 0, 0, 8);
    siz->put_bool("Ssigned", 0, 0, false);
    siz->complete();
    j2k::memory_codestream_sink sink;
    j2k::codestream_ref cs = j2k::codestream_ref::create_output(*siz, &sink);
    j2k::j2k_params& cod = cs.access_params("COD", -1, -1);
    cod.put_bool("Creversible", 0, 0, true);
    cod.put_int("Clevels", 0, 0, 0);
    cod.put_int("Clayers", 0, 0, layers);
    cod.put_int("Cblk", 0, 0, 16);
    cod.put_int("Cblk", 0, 1, 16);
    cod.put_int("Cmodes", 0, 0, modes);
    cod.put_bool("Cuse_sop", 0, 0, true);
    cod.put_bool("Cuse_eph", 0, 0, true);
    cs.root_siz().complete_all();
    j2k::codestream_encoder::encode(cs, {test_image()}, {3000, 7000, 0});
    cs.dispose();
    return sink.data;
}

// The same picture through opj_compress, or nothing without it.
std::vector<uint8_t> opj_stream(const std::string& options) {
    if (!vxtest::HaveTool("opj_compress")) return {};
    const fs::path dir = vxtest::MakeTestFolder("j2kpackets");
    const j2k::component_image im = test_image();
    std::string pgm = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    std::vector<uint8_t> bytes(pgm.begin(), pgm.end());
    for (int32_t v : im.samples)
        bytes.push_back(static_cast<uint8_t>(v));
    vxtest::WriteBytes(dir / "in.pgm", bytes);
    const fs::path out = dir / "t.j2k";
    vxtest::Shell("opj_compress -i '" + (dir / "in.pgm").string() + "' -o '" + out.string() +
                  "' -n 1 -b 16,16 -SOP -EPH -r 12,6,1 " + options + " >/dev/null 2>&1");
    bytes = vxtest::ReadBytes(out);
    fs::remove_all(dir);
    return bytes;
}

// Where packet k lies: its SOP, its header's end (the EPH) and its end.
struct packet_place {
    size_t sop, eph, end;
};

std::vector<packet_place> packets_of(const std::vector<uint8_t>& b) {
    std::vector<packet_place> out;
    for (size_t i = 0; i + 6 <= b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0x91 && b[i + 2] == 0 && b[i + 3] == 4) {
            if (!out.empty()) out.back().end = i;
            size_t eph = i + 6;
            while (eph + 1 < b.size() && !(b[eph] == 0xFF && b[eph + 1] == 0x92))
                ++eph;
            out.push_back({i, eph, b.size() - 2}); // the last ends before EOC
        }
    return out;
}

enum class checks { strict, resilient, none };

struct outcome {
    std::string error; // the failure's text
    std::vector<std::string> warnings;
    std::vector<int32_t> samples; // every component's, one after another
};

outcome decode(const std::vector<uint8_t>& bytes, checks mode) {
    outcome o;
    j2ktest::kept_messages sink;
    j2k::memory_codestream_source source(bytes);
    j2k::codestream_ref cs;
    try {
        cs = j2k::codestream_ref::create_input(&source, &sink);
        if (mode == checks::resilient) cs.set_recovery_mode();
        if (mode == checks::none) cs.clear_check_modes();
        for (const j2k::component_image& c : j2k::codestream_decoder::decode(cs))
            o.samples.insert(o.samples.end(), c.samples.begin(), c.samples.end());
    } catch (const j2k::failure& f) {
        o.error = f.what();
    }
    if (cs.exists()) cs.dispose();
    o.warnings = sink.warnings;
    return o;
}

// Strict, with damaged tiles reported and decoded as far as they are sound:
// the error reported (its formatted lines joined), or "".
outcome decode_kept(const std::vector<uint8_t>& bytes) {
    outcome o;
    j2ktest::kept_messages sink;
    j2k::memory_codestream_source source(bytes);
    j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source, &sink);
    {
        j2k::codestream_decoder decoder(cs);
        decoder.skip_damaged_tiles();
        o.samples.resize(side * side);
        for (int y = 0; y < side; ++y)
            decoder.next_row(0, o.samples.data() + y * side);
        EXPECT_EQ(decoder.damaged(), !sink.errors.empty());
    }
    cs.dispose();
    for (const std::string& line : sink.errors)
        o.error += line;
    o.warnings = sink.warnings;
    return o;
}

// The stream cut before packet k: the picture of the layers before it.
std::vector<uint8_t> layers_before(const std::vector<uint8_t>& bytes, size_t sop) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(sop));
    for (size_t i = 0; i + 10 <= cut.size(); ++i)
        if (cut[i] == 0xFF && cut[i + 1] == 0x90) {
            std::fill(cut.begin() + static_cast<long>(i) + 6,
                      cut.begin() + static_cast<long>(i) + 10,
                      0); // Psot 0: to the end
            break;
        }
    return cut;
}

struct damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const packet_place&)> apply;
    const char* error;
    // Where a cut stream shows what the damaged one keeps.
    size_t (*cut)(const packet_place&);
};

size_t at_sop(const packet_place& p) {
    return p.sop;
}
size_t mid_body(const packet_place& p) {
    return (p.eph + p.end) / 2;
}

TEST(Packets, DamageIsAnErrorOrSkipsThePacket) {
    const damage damages[] = {
        // A number out of sequence is damage only on a packet that does not
        // read soundly (here its EPH is lost too).
        {"SOP sequence number",
         [](std::vector<uint8_t>& b, const packet_place& p) {
             b[p.sop + 5] -= 1;
             b[p.eph] = 0x12;
         },
         "Out-of-sequence SOP marker found while attempting to read a packet from the "
         "code-stream!\n\tFound sequence number 0, but expected 1.",
         at_sop},
        {"marker in the header",
         [](std::vector<uint8_t>& b, const packet_place& p) {
             ASSERT_GE(p.eph - p.sop, 14u);
             const uint8_t sop[] = {0xFF, 0x91, 0, 4, 0, 0};
             std::copy(sop, sop + 6, b.begin() + static_cast<long>(p.sop) + 7);
         },
         "Illegal marker code, <SOP>, found while reading packet header.", at_sop},
        {"EPH", [](std::vector<uint8_t>& b, const packet_place& p) { b[p.eph] = 0x12; },
         "EPH marker expected, found 0x1292 instead.", at_sop},
        {"marker in the body",
         [](std::vector<uint8_t>& b, const packet_place& p) {
             const uint8_t sop[] = {0xFF, 0x91, 0, 4, 0, 0};
             std::copy(sop, sop + 6, b.begin() + static_cast<long>(mid_body(p)));
         },
         "Illegal marker code, <SOP>, found while reading packet body.", mid_body},
    };
    const std::pair<const char*, std::vector<uint8_t>> streams[] = {
        {"ours", our_stream(0)},
        {"opj_compress", opj_stream("")},
    };
    for (const auto& [stream, bytes] : streams) {
        SCOPED_TRACE(stream);
        if (bytes.empty()) continue;
        const std::vector<packet_place> places = packets_of(bytes);
        ASSERT_EQ(places.size(), static_cast<size_t>(layers));
        const outcome whole = decode(bytes, checks::strict);
        ASSERT_EQ(whole.error, "");
        EXPECT_EQ(decode(bytes, checks::resilient).samples, whole.samples);
        const outcome before = decode(layers_before(bytes, places[1].sop), checks::strict);
        ASSERT_EQ(before.error, "");
        ASSERT_NE(before.samples, whole.samples);
        for (const damage& d : damages) {
            SCOPED_TRACE(d.name);
            std::vector<uint8_t> damaged = bytes;
            d.apply(damaged, places[1]);
            EXPECT_EQ(decode(damaged, checks::strict).error, d.error);
            EXPECT_EQ(decode(damaged, checks::none).error, d.error);
            const outcome kept = decode(damaged, checks::resilient);
            EXPECT_EQ(kept.error, "");
            EXPECT_TRUE(kept.samples == before.samples) << "not the layers before the damage";
            const outcome sound = decode_kept(damaged);
            const std::string first_line(d.error, 0, std::string_view(d.error).find('\n'));
            EXPECT_NE(sound.error.find(first_line), std::string::npos) << sound.error;
            const outcome cut = decode(layers_before(bytes, d.cut(places[1])), checks::strict);
            EXPECT_TRUE(sound.samples == cut.samples) << "not the stream cut at the damage";
        }
        // A body whose last byte is 0xFF has lost nothing: it is read as it
        // stands, silently.
        std::vector<uint8_t> ff = bytes;
        ff[places[1].end - 1] = 0xFF;
        std::vector<uint8_t> plain = bytes;
        plain[places[1].end - 1] = 0x7F; // the same block, its last byte no 0xFF
        const outcome read = decode(plain, checks::strict);
        for (const checks mode : {checks::strict, checks::none}) {
            const outcome o = decode(ff, mode);
            EXPECT_EQ(o.error, "");
            EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
            EXPECT_NE(o.samples, before.samples);
            EXPECT_EQ(o.samples.size(), read.samples.size());
        }
        EXPECT_TRUE(decode(ff, checks::resilient).samples == before.samples);
    }
}

// A byte of a code-block's segment changed in the middle layer's packet:
// strict, an error; resilient, the block's warning; without checks, nothing.
TEST(Packets, DamagedCodeBlockSegmentsAreReported) {
    const std::pair<const char*, std::vector<uint8_t>> streams[] = {
        {"ours, ERTERM and RESTART", our_stream(16 | 4)},
        {"ours, SEGMARK", our_stream(32)},
        {"opj_compress -M 16", opj_stream("-M 16")},
        {"opj_compress -M 36", opj_stream("-M 36")},
    };
    for (const auto& [stream, bytes] : streams) {
        SCOPED_TRACE(stream);
        if (bytes.empty()) continue;
        const std::vector<packet_place> places = packets_of(bytes);
        ASSERT_EQ(places.size(), static_cast<size_t>(layers));
        ASSERT_EQ(decode(bytes, checks::strict).error, "");
        // A byte that cannot make or end a marker.
        size_t at = (places[1].eph + places[1].end) / 2;
        while (bytes[at] > 0x7F || bytes[at - 1] == 0xFF)
            ++at;
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= 0x10;
        EXPECT_EQ(decode(damaged, checks::strict).error,
                  "Encountered incorrectly terminated codeword");
        const outcome kept = decode(damaged, checks::resilient);
        EXPECT_EQ(kept.error, "");
        EXPECT_EQ(kept.warnings,
                  std::vector<std::string>{" Corrupted block bit-stream detected.\n"});
        const outcome unchecked = decode(damaged, checks::none);
        EXPECT_EQ(unchecked.error, "");
        EXPECT_TRUE(unchecked.warnings.empty());
    }
}

} // namespace

// A band whose bit-planes the quantisation header lowers by three: every
// code-block now brings more passes than the band's planes allow. The passes
// are decoded all the same, each sample's magnitude three planes lower.
TEST(Packets, PassesBeyondTheBandsBitPlanesAreDecoded) {
    std::vector<uint8_t> bytes = our_stream(0);
    const outcome whole = decode(bytes, checks::strict);
    ASSERT_EQ(whole.error, "");
    const uint8_t qcd[] = {0xFF, 0x5C};
    const auto at = std::search(bytes.begin(), bytes.end(), qcd, qcd + 2);
    ASSERT_NE(at, bytes.end());
    // Lqcd, Sqcd (no quantisation), then the LL band's exponent in bits 3-7.
    ASSERT_EQ(at[4] & 0x1F, 0);
    at[5] = static_cast<uint8_t>(at[5] - (3 << 3));
    const outcome lowered = decode(bytes, checks::strict);
    ASSERT_EQ(lowered.error, "");
    ASSERT_EQ(lowered.samples.size(), whole.samples.size());
    for (size_t i = 0; i < whole.samples.size(); ++i) {
        const int v = whole.samples[i] - 128;
        ASSERT_EQ(lowered.samples[i], 128 + (v < 0 ? -(-v >> 3) : v >> 3)) << "sample " << i;
    }
}

namespace {

// Packet-header bits, most significant first (the headers below make no
// 0xFF byte, so no bit stuffing).
struct header_bits {
    std::vector<uint8_t> bytes;
    int used = 8;
    void put(uint32_t value, int n) {
        while (n--) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>((value >> n & 1) << (7 - used++));
        }
    }
};

// A two-component 8 x 8 stream (no wavelet levels, one 64 x 64 code-block,
// one layer, Mb 8) whose first packet is `first` and whose second packet
// brings the block one cleanup pass of three bytes, three bit-planes down.
std::vector<uint8_t> two_packet_stream(const std::vector<uint8_t>& first) {
    header_bits second;
    second.put(1, 1);      // not empty
    second.put(1, 1);      // included
    second.put(0b1, 6);    // 5 missing bit-planes: 00000 1
    second.put(0, 1);      // one pass
    second.put(0, 1);      // Lblock stays 3
    second.put(3, 3);      // 3 bytes
    std::vector<uint8_t> packets = first;
    packets.insert(packets.end(), second.bytes.begin(), second.bytes.end());
    packets.insert(packets.end(), {0x5A, 0xC3, 0x96});
    std::vector<uint8_t> s = {
        0xFF, 0x4F,                                     // SOC
        0xFF, 0x51, 0, 44, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, // SIZ: 8 x 8
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8,  // one tile
        0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 7, 1, 1, 7, 1, 1,  // two 8-bit components
        0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1, // COD: LRCP, 1 layer, 64 x 64, 5/3
        0xFF, 0x5C, 0, 4, 0x20, 8 << 3,                  // QCD: 1 guard bit, exponent 8
    };
    const uint32_t psot = static_cast<uint32_t>(14 + packets.size());
    s.insert(s.end(), {0xFF, 0x90, 0, 10, 0, 0, static_cast<uint8_t>(psot >> 24),
                       static_cast<uint8_t>(psot >> 16), static_cast<uint8_t>(psot >> 8),
                       static_cast<uint8_t>(psot), 0, 1, 0xFF, 0x93});
    s.insert(s.end(), packets.begin(), packets.end());
    s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

} // namespace

// A code-block can have no more than 109 passes (37 bit-planes): a header
// that brings more, as some encoders write, goes on with a second codeword
// segment and its own length. Read as one segment, the first packet ends
// early and the second component's packet is read from inside its body.
TEST(Packets, PassesBeyondAnyBlocksStartASecondSegment) {
    header_bits first;
    first.put(1, 1);                 // not empty
    first.put(1, 1);                 // included
    first.put(0b01, 2);              // one missing bit-plane
    first.put(0b111111111, 9);       // 37 passes or more:
    first.put(120 - 37, 7);          // 120
    first.put(0, 1);                 // Lblock stays 3
    first.put(4, 3 + 6);             // 109 passes in 4 bytes
    first.put(6, 3 + 3);             // the other 11 in 6 bytes
    first.bytes.insert(first.bytes.end(), {0x3C, 0x55, 0x21, 0x07, 0, 0, 0, 0, 0, 0});
    const outcome got = decode(two_packet_stream(first.bytes), checks::none);
    // The same second packet after an empty first one.
    const outcome alone = decode(two_packet_stream({0}), checks::none);
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(alone.error, "");
    ASSERT_EQ(got.samples.size(), 128u);
    const std::vector<int32_t> second(alone.samples.begin() + 64, alone.samples.end());
    ASSERT_NE(std::count(second.begin(), second.end(), 128), 64) << "the block decodes to something";
    EXPECT_EQ(std::vector<int32_t>(got.samples.begin() + 64, got.samples.end()), second);
}

// A header whose last byte is 0xFF is followed by a stuffed byte below 0x90:
// one above makes a marker code, damage where the stream is checked.
TEST(Packets, MarkerCodeAfterAHeadersFinalFFIsDamage) {
    header_bits first;
    first.put(1, 1);      // not empty
    first.put(1, 1);      // included
    first.put(1, 1);      // no missing bit-plane
    first.put(0, 1);      // one pass
    first.put(0b10, 2);   // Lblock 4
    first.put(15, 4);     // 15 bytes
    first.put(0x3F, 6);   // padding of ones: the header ends on 0xFF
    ASSERT_EQ(first.bytes, (std::vector<uint8_t>{0xEB, 0xFF}));
    first.bytes.push_back(0); // the stuffed byte
    for (uint8_t b = 0x11; b < 0x20; ++b)
        first.bytes.push_back(b);
    std::vector<uint8_t> bytes = two_packet_stream(first.bytes);
    ASSERT_EQ(decode(bytes, checks::strict).error, "");
    const auto stuffed = std::search(bytes.begin(), bytes.end(), first.bytes.begin(),
                                     first.bytes.end()) + 2;
    *stuffed = 0x96;
    EXPECT_EQ(decode(bytes, checks::strict).error,
              "Illegal marker code, 0xff96, found while reading packet header.");
}

// Each SOT of a tile split into two tile-parts says it has one: the second
// tile-part, next in sequence, is read all the same, with a warning.
TEST(Packets, TilePartsBeyondTheAnnouncedCountAreRead) {
    const std::vector<uint8_t> bytes = our_stream(0);
    const std::vector<packet_place> places = packets_of(bytes);
    ASSERT_EQ(places.size(), static_cast<size_t>(layers));
    const uint8_t sot[] = {0xFF, 0x90};
    const size_t at = static_cast<size_t>(std::search(bytes.begin(), bytes.end(), sot, sot + 2) -
                                          bytes.begin());
    ASSERT_LT(at, places[0].sop);
    // The main header, then a tile-part of the first packet and one of the
    // others, each with its SOT (TNsot 1) and SOD.
    auto tile_part = [](int index, size_t body) {
        const uint32_t psot = static_cast<uint32_t>(14 + body);
        return std::vector<uint8_t>{0xFF, 0x90, 0, 10, 0, 0,
                                    static_cast<uint8_t>(psot >> 24),
                                    static_cast<uint8_t>(psot >> 16),
                                    static_cast<uint8_t>(psot >> 8),
                                    static_cast<uint8_t>(psot), static_cast<uint8_t>(index),
                                    1, 0xFF, 0x93};
    };
    std::vector<uint8_t> split(bytes.begin(), bytes.begin() + static_cast<long>(at));
    const size_t first = places[1].sop - places[0].sop, rest = places.back().end - places[1].sop;
    for (const auto& [index, from, n] :
         {std::tuple{0, places[0].sop, first}, std::tuple{1, places[1].sop, rest}}) {
        const std::vector<uint8_t> head = tile_part(index, n);
        split.insert(split.end(), head.begin(), head.end());
        split.insert(split.end(), bytes.begin() + static_cast<long>(from),
                     bytes.begin() + static_cast<long>(from + n));
    }
    split.insert(split.end(), {0xFF, 0xD9});
    const outcome whole = decode(bytes, checks::strict);
    ASSERT_EQ(whole.error, "");
    for (checks mode : {checks::strict, checks::none}) {
        const outcome got = decode(split, mode);
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(got.samples, whole.samples);
        EXPECT_EQ(got.warnings, std::vector<std::string>{
                                    " Tile 0 has more tile-parts than its TNsot of 1; all are read\n"});
    }
}
