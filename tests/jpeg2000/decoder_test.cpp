// Decoding against the conformance references, against opj_decompress on
// streams made by the peers' encoders with many options, and on damaged data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "jpeg2000/block_row_workers.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/decoder.h"
#include "jpeg2000/jp2_file.h"
#include "jpeg2000/oracle.h"
#include "jpeg2000/sources.h"
#include "jpeg2000/support.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

// The corpus root comes from the build's VX_CORPUS_DIR macro; every test that reads conformance
// streams skips or stops early when this folder or a stream in it is absent.
const fs::path conformance = fs::path(VX_CORPUS_DIR) / "jpeg2000-conformance" / "jp2";

// Decodes bytes (a raw code-stream), its warnings to `messages`; throws
// j2k::failure.
std::vector<j2k::component_image> decode_bytes(const std::vector<uint8_t>& bytes,
                                               j2k::message_sink* messages = nullptr) {
    // The bytes are read through a memory source, and warnings go to `messages` when one is given.
    j2k::memory_codestream_source source(bytes);
    return j2k::codestream_decoder::decode(source, nullptr, INT64_MAX, messages);
}

// Files ending in .jp2 are read as boxed files; any other extension is read as a bare code-stream.
// A file that cannot be opened gives an empty vector, so callers see zero components and compare
// nothing.
std::vector<j2k::component_image> decode_file(const fs::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    if (path.extension() == ".jp2") {
        j2k::boxed_file_reader jp2(f);
        return j2k::codestream_decoder::decode(jp2);
    }
    j2k::file_codestream_source source(f);
    return j2k::codestream_decoder::decode(source);
}

using j2ktest::compare;
using j2ktest::difference;
using j2ktest::read_pgx;

// One conformance stream with its per-component limits on peak error and mean squared error
// against its reference planes.
struct conformance_case {
    const char* name;
    // Indexed by the decoded component number, so a non-empty list needs an entry for every
    // component the stream decodes to.
    std::vector<difference> tolerance; // per component; empty: exact
    // The reference planes are then written into the test folder by opj_decompress, not read from
    // the corpus.
    bool reference_reduced = false;    // compare with opj_decompress instead
};

// For each case, the stream <name>.j2k is decoded and each component k is compared with
// c1<name>_<k>.pgx, or with opj_<k>.pgx when the reference is made by opj_decompress.
TEST(Decoder, MatchesConformanceReferences) {
    if (!fs::exists(conformance)) GTEST_SKIP() << "no conformance corpus";
    const std::vector<conformance_case> cases = {
        {"p0_01", {}},
        {"p0_02", {}},
        {"p0_04", {{5, 0.776}, {4, 0.626}, {6, 1.070}}},
        {"p0_05", {{2, 0.302}, {2, 0.307}, {2, 0.269}, {0, 0}}},
        {"p0_06", {{635, 11287}, {403, 6124}, {378, 3968}, {0, 0}}},
        {"p0_07", {}},
        {"p0_08", {}, true},
        {"p0_09", {}},
        {"p0_10", {}},
        {"p0_11", {}},
        {"p0_14", {}},
        {"p1_01", {}},
        {"p1_02", {{5, 0.765}, {4, 0.616}, {6, 1.051}}},
        {"p1_04", {{624, 3080}}},
        {"p1_05", {{40, 8.458}, {40, 9.716}, {40, 10.154}}},
        {"p1_06", {{2, 0.6}, {2, 0.6}, {2, 0.6}}},
    };
    const fs::path dir = vxtest::MakeTestFolder("j2kconf");
    for (const conformance_case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stream = conformance / c.name / (std::string(c.name) + ".j2k");
        // A case whose stream is missing is passed over, so a partial corpus still runs the rest.
        if (!fs::exists(stream)) continue;
        const std::vector<j2k::component_image> out = decode_file(stream);
        // The loop runs over the components this decoder returned, so the reference count is not
        // checked on its own.
        for (size_t k = 0; k < out.size(); ++k) {
            SCOPED_TRACE(k);
            fs::path ref = conformance / c.name /
                           ("c1" + std::string(c.name) + "_" + std::to_string(k) + ".pgx");
            if (c.reference_reduced) {
                // Without the tool, a case that needs it compares nothing.
                if (!vxtest::HaveTool("opj_decompress")) continue;
                // The tool runs once, for component 0; given opj.pgx it writes one opj_<k>.pgx per
                // component, which the later components read.
                if (k == 0)
                    vxtest::Shell("opj_decompress -threads 1 -i '" + stream.string() + "' -o '" +
                                  (dir / "opj.pgx").string() + "' >/dev/null 2>&1");
                ref = dir / ("opj_" + std::to_string(k) + ".pgx");
            }
            const difference d = compare(out[k], read_pgx(ref));
            // An empty list means every component uses the default-constructed limit.
            const difference t = c.tolerance.empty() ? difference{} : c.tolerance[k];
            EXPECT_LE(d.peak, t.peak);
            EXPECT_LE(d.mse, t.mse);
        }
    }
    // The folder is removed only when the test reaches its end; a failed ASSERT would leave it
    // behind.
    fs::remove_all(dir);
}

// Sources that read anywhere leave the coded data in the source; one that
// reads only in sequence has it kept in memory. Both decode alike, on tiled
// streams, packed headers and progression changes among them.
TEST(Decoder, SequentialSourcesDecodeAsRandomAccessOnes) {
    if (!fs::exists(conformance)) GTEST_SKIP() << "no conformance corpus";
    // Only read() is overridden, and reads are forwarded to a memory source, so the decoder can
    // take bytes from this source only in order.
    class sequential_source : public j2k::codestream_source {
    public:
        explicit sequential_source(const std::vector<uint8_t>& bytes) : inner_(bytes) {}
        int read(uint8_t* bytes, int n) override { return inner_.read(bytes, n); }

    private:
        j2k::memory_codestream_source inner_;
    };
    // These streams cover tiling, packed headers and progression changes, which force the
    // sequential path to keep coded data in memory.
    for (const char* name : {"p0_04", "p0_07", "p0_10", "p1_04", "p1_06"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes =
            vxtest::ReadBytes(conformance / name / (std::string(name) + ".j2k"));
        if (bytes.empty()) continue;
        sequential_source sequential(bytes);
        // The same bytes are decoded once through the forward-only source and once through a
        // memory source; a and b must hold equal samples component by component.
        const std::vector<j2k::component_image> a = j2k::codestream_decoder::decode(sequential);
        const std::vector<j2k::component_image> b = decode_bytes(bytes);
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_EQ(a[k].samples, b[k].samples);
    }
}

// Code-blocks decoded on worker threads give the samples one thread gives.
TEST(Decoder, WorkersDecodeAsOneThread) {
    if (!fs::exists(conformance)) GTEST_SKIP() << "no conformance corpus";
    for (const char* name : {"p0_04", "p0_10", "p1_02", "p1_05"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes =
            vxtest::ReadBytes(conformance / name / (std::string(name) + ".j2k"));
        if (bytes.empty()) continue;
        j2k::memory_codestream_source source(bytes);
        // The code-stream is opened on the source, and it stays usable until dispose() is called.
        j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source);
        // One growing sample vector per component, filled row by row by the callback.
        std::vector<std::vector<int32_t>> rows(static_cast<size_t>(cs.component_count()));
        {
            j2k::codestream_decoder decoder(cs);
            // Three workers decode code-blocks, and the results are compared against the plain
            // one-thread decode below.
            decoder.set_workers(3);
            // for_each_row calls back with a component and a row; next_row must be called inside
            // the callback and writes one row of component_extent(c).size.x samples. Each row is
            // appended, so rows[c] ends as the whole plane in raster order.
            decoder.for_each_row([&](int c, int64_t) {
                std::vector<int32_t>& r = rows[static_cast<size_t>(c)];
                const size_t at = r.size();
                r.resize(at + static_cast<size_t>(cs.component_extent(c).size.x));
                decoder.next_row(c, r.data() + at);
            });
        }
        // The decoder's scope closes first, so the decoder is gone before the code-stream it reads
        // is disposed.
        cs.dispose();
        const std::vector<j2k::component_image> one = decode_bytes(bytes);
        ASSERT_EQ(one.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(rows[k], one[k].samples);
    }
}

// Samples deeper than 31 bits (the standard allows 38) would overflow the
// rows' 32-bit integers: such streams are refused, not decoded wrongly.
TEST(Decoder, SamplesDeeperThan31BitsAreRefused) {
    // p0_01 is used because its SIZ segment follows SOC directly and can be patched at fixed
    // offsets.
    std::vector<uint8_t> bytes = vxtest::ReadBytes(conformance / "p0_01" / "p0_01.j2k");
    if (bytes.empty()) GTEST_SKIP() << "no conformance corpus";
    // SOC fills bytes 0 and 1, so the SIZ marker 0xFF51 must sit at bytes 2 and 3 for the offset
    // below to hit Ssiz.
    ASSERT_EQ(bytes[2] << 8 | bytes[3], 0xFF51);
    // From the SIZ marker at 2, the layout is: marker 2 bytes, Lsiz 2, Rsiz 2, eight 4-byte size
    // fields (32 bytes) and Csiz 2. That puts component 0's Ssiz at 2+2+2+2+32+2 = 42 = 4+38. Its
    // value plus one is the depth, so 31 asks for 32 bits.
    bytes[4 + 38] = 31; // Ssiz of component 0: unsigned, 32 bits
    // failure_of gives the failure's message; the decode must throw and must name the limit, not
    // return samples.
    EXPECT_NE(j2ktest::failure_of([&] { decode_bytes(bytes); }).find("above 31 bits"),
              std::string::npos);
}

} // namespace

namespace {

// A noisy photo-like RGB image, 8 bits: smooth gradients plus noise.
void write_test_ppm(const fs::path& path, int width, int height) {
    // A fixed seed makes every run write the same image, so encoder outputs and comparisons
    // repeat.
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes;
    const std::string head =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.assign(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Each value is 128 plus 90 times a sine plus an integer in [-10, 10], so it stays
                // in [28, 238] and the clamp leaves it unchanged. The sine's argument differs per
                // channel, so the three planes differ. For example, x=0, y=0 gives sin(0)=0, so
                // every channel is 128 plus its noise.
                const double v = 128 + 90 * std::sin((x * (c + 1) + y * 2) / 23.0) +
                                 static_cast<int>(rng() % 21) - 10;
                bytes.push_back(static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)));
            }
    ASSERT_TRUE(vxtest::WriteBytes(path, bytes));
}

// One encoding to test: the command that makes the stream, its extra options, and whether the
// decode may differ from opj_decompress by rounding.
struct encoder_case {
    const char* tool;
    const char* options;
    bool lossy;
};

// Each case encodes the same 97 x 83 image with a peer encoder. The result is decoded by
// opj_decompress and by this decoder, and the two must agree exactly when lossless or within small
// limits when lossy. The odd size leaves partial code-blocks, precincts and tiles at the edges.
TEST(Decoder, MatchesOpenJpegOnPeerEncoderOptions) {
    if (!vxtest::HaveTool("opj_compress") || !vxtest::HaveTool("opj_decompress"))
        GTEST_SKIP() << "no opj tools";
    const fs::path dir = vxtest::MakeTestFolder("j2kopts");
    write_test_ppm(dir / "in.ppm", 97, 83);
    const std::vector<encoder_case> cases = {
        {"opj_compress", "", false},
        {"opj_compress", "-n 1", false},
        {"opj_compress", "-n 6 -b 4,64", false},
        {"opj_compress", "-b 16,16 -c [32,32],[16,16]", false},
        {"opj_compress", "-p RPCL -c [64,64],[32,32],[16,16] -SOP -EPH", false},
        {"opj_compress", "-p PCRL -r 40,20,10", false},
        {"opj_compress", "-p CPRL -t 32,32 -TP R", false},
        {"opj_compress", "-p RLCP -d 5,3 -T 3,2 -t 40,24 -n 3", false},
        {"opj_compress", "-s 2,2", false},
        {"opj_compress", "-mct 0", false},
        {"opj_compress", "-M 1", false},
        {"opj_compress", "-M 2", false},
        {"opj_compress", "-M 4", false},
        {"opj_compress", "-M 8", false},
        {"opj_compress", "-M 16", false},
        {"opj_compress", "-M 32", false},
        {"opj_compress", "-M 63 -r 30,10,1", false},
        {"opj_compress", "-ROI c=0,U=3", false},
        {"opj_compress", "-POC T0=0,0,1,3,2,CPRL/T0=0,0,6,3,3,LRCP", false},
        {"opj_compress", "-I -r 12", true},
        {"opj_compress", "-I -q 40", true},
        {"opj_compress", "-I -M 63 -r 20,8 -b 32,16", true},
        {"opj_compress", "-I -t 33,45 -n 3 -p RPCL -SOP -EPH", true},
        {"grk_compress", "-M 63 -p RPCL", false},
        {"grk_compress", "-S -E -u R -n 4", false},
        {"grk_compress", "-I -r 12 -c [64,64],[32,32]", true},
    };
    for (const encoder_case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.options);
        // A missing grk_compress skips only its own cases.
        if (!vxtest::HaveTool(c.tool)) continue;
        const fs::path j2k = dir / "t.j2k";
        // The old stream is removed, so an encoder that fails without writing cannot leave a
        // previous case's stream to be decoded.
        fs::remove(j2k);
        const int made =
            vxtest::Shell(std::string(c.tool) + " -i '" + (dir / "in.ppm").string() + "' -o '" +
                          j2k.string() + "' " + c.options + " >/dev/null 2>&1");
        EXPECT_EQ(made, 0);
        if (made != 0) continue;
        // Old planes are removed so this case compares only what opj_decompress writes now.
        for (int k = 0; k < 3; ++k)
            fs::remove(dir / ("opj_" + std::to_string(k) + ".pgx"));
        EXPECT_EQ(vxtest::Shell("opj_decompress -threads 1 -i '" + j2k.string() + "' -o '" +
                                (dir / "opj.pgx").string() + "' >/dev/null 2>&1"),
                  0);
        // The name ends in .j2k, so this reads the stream as a bare code-stream.
        const std::vector<j2k::component_image> out = decode_file(j2k);
        EXPECT_EQ(out.size(), 3u);
        if (out.size() != 3) continue;
        for (int k = 0; k < 3; ++k) {
            const difference d =
                compare(out[k], read_pgx(dir / ("opj_" + std::to_string(k) + ".pgx")));
            // Reversible streams must match to the sample. The irreversible 9/7 cases (-I) may
            // differ by up to 2 at a sample and 0.5 in mean squared error, because the two
            // decoders round floats separately.
            EXPECT_LE(d.peak, c.lossy ? 2 : 0) << "component " << k;
            EXPECT_LE(d.mse, c.lossy ? 0.5 : 0) << "component " << k;
        }
    }
    fs::remove_all(dir);
}

// A raw code-stream cut into its main header's segments and its tile-parts,
// so that progression changes can be moved between the headers.
struct split_stream {
    // One tile-part: its SOT segment kept as bytes, the marker segments of its header, and the
    // coded data after SOD.
    struct part {
        // All 12 bytes of SOT, marker included: marker, Lsot, Isot, Psot at bytes 6 to 9, TPsot at
        // 10 and TNsot at 11.
        std::vector<uint8_t> sot; // the SOT segment, Psot mended on joining
        std::vector<j2ktest::segment> header;
        std::vector<uint8_t> body;
    };
    // Each segment keeps its marker code and only the bytes after its length field; the length is
    // rebuilt on joining.
    std::vector<j2ktest::segment> main; // SIZ to the last segment before SOT
    std::vector<part> parts;
};

// Reads a big-endian 16-bit word from b[at] and b[at+1]; the caller keeps at+1 inside b.
int word_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] << 8 | b[at + 1];
}

// Walks the main header from just after SOC to the first SOT, then each tile-part in turn.
// Tile-parts are found by Psot, not by searching for markers, so Psot must be right.
split_stream split_codestream(const std::vector<uint8_t>& b) {
    split_stream out;
    size_t at = 2;
    while (word_at(b, at) != 0xFF90) {
        // A length field counts itself and the body but not the marker, so the segment ends at at
        // + 2 + length. For example, SIZ at 2 with length 41 ends at 45, and its stored body is
        // bytes 6 to 44, 39 bytes.
        const size_t end = at + 2 + static_cast<size_t>(word_at(b, at + 2));
        out.main.push_back({word_at(b, at), {b.begin() + at + 4, b.begin() + end}});
        at = end;
    }
    // Twelve bytes are needed for a whole SOT, so the two-byte EOC left at the end stops the loop.
    while (at + 12 <= b.size() && word_at(b, at) == 0xFF90) {
        // Psot is the 32-bit length of the tile-part from its SOT marker. Zero means the tile-part
        // runs to the end of the data, taken here as everything but the final two EOC bytes.
        const size_t psot = static_cast<size_t>(word_at(b, at + 6)) << 16 | word_at(b, at + 8);
        const size_t end = psot ? at + psot : b.size() - 2;
        split_stream::part p;
        p.sot.assign(b.begin() + at, b.begin() + at + 12);
        size_t h = at + 12;
        // Header segments run up to SOD (0xFF93), each stepped over by its length.
        for (; word_at(b, h) != 0xFF93; h += 2 + word_at(b, h + 2))
            p.header.push_back(
                {word_at(b, h), {b.begin() + h + 4, b.begin() + h + 2 + word_at(b, h + 2)}});
        // The body starts after the two SOD bytes and runs to the tile-part's end.
        p.body.assign(b.begin() + h + 2, b.begin() + end);
        out.parts.push_back(std::move(p));
        at = end;
    }
    return out;
}

// Rebuilds a code-stream from split_codestream's parts: SOC, the main header, each tile-part with
// its Psot recomputed, then EOC. Segments may be added or removed between the two calls.
std::vector<uint8_t> join_codestream(const split_stream& s) {
    std::vector<uint8_t> out = {0xFF, 0x4F};
    auto put_segment = [&](const j2ktest::segment& seg) {
        // The length field counts its own two bytes, so a 5-byte body is written with length 7.
        const size_t length = seg.body.size() + 2;
        out.insert(out.end(), {static_cast<uint8_t>(seg.code >> 8), static_cast<uint8_t>(seg.code),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        out.insert(out.end(), seg.body.begin(), seg.body.end());
    };
    for (const j2ktest::segment& seg : s.main)
        put_segment(seg);
    for (const split_stream::part& p : s.parts) {
        // The tile-part's start is kept, so its length can be measured once its body is written.
        const size_t start = out.size();
        out.insert(out.end(), p.sot.begin(), p.sot.end());
        for (const j2ktest::segment& seg : p.header)
            put_segment(seg);
        out.insert(out.end(), {0xFF, 0x93});
        out.insert(out.end(), p.body.begin(), p.body.end());
        // Psot covers SOT through the end of the body. A tile-part with Psot 0 in the input gets
        // its actual length here.
        const size_t psot = out.size() - start;
        // Written big-endian into bytes 6 to 9 of the copied SOT. For example, 0x00012345 becomes
        // 00 01 23 45.
        for (int k = 0; k < 4; ++k)
            out[start + 6 + static_cast<size_t>(k)] = static_cast<uint8_t>(psot >> (24 - 8 * k));
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// One progression change: first resolution, first component, layer end,
// resolution end, component end, order.
using poc_record = std::array<int, 6>;

// Builds a POC segment (marker 0xFF5F) holding each record as 7 bytes: first resolution, first
// component, layer end as two bytes, resolution end, component end and order. For example,
// {0,0,1,2,3,0} gives 00 00 00 01 02 03 00. Components take one byte each, so indices above 255 do
// not fit.
j2ktest::segment poc_segment(const std::vector<poc_record>& records) {
    j2ktest::segment seg{0xFF5F, {}};
    for (const poc_record& r : records)
        seg.body.insert(seg.body.end(), {static_cast<uint8_t>(r[0]), static_cast<uint8_t>(r[1]),
                                         static_cast<uint8_t>(r[2] >> 8),
                                         static_cast<uint8_t>(r[2]), static_cast<uint8_t>(r[3]),
                                         static_cast<uint8_t>(r[4]), static_cast<uint8_t>(r[5])});
    return seg;
}

// Removes every POC segment, whatever header it came from.
void drop_poc(std::vector<j2ktest::segment>& segments) {
    std::erase_if(segments, [](const j2ktest::segment& s) { return s.code == 0xFF5F; });
}

// Progression changes in the main header and in tile-part headers. Where
// both hold them, the tile walks the main header's first and then its own,
// as other decoders read such streams (an encoder repeats the main header's
// records in the first tile-part with every order byte 0). Where the packets
// do not read whole that way, the tile-part's records alone hold.
// Where a stream's progression changes stand: records by name, P the two,
// P0 and P1 each, W the two with the second's order changed, W1 that one
// alone.
struct PocLayout {
    // A label for the trace, naming the layout under test.
    const char* what;
    // Keys into the test's table of named records. An empty string puts no POC segment in that
    // header.
    const char *main, *part0, *part1;
    bool one_part;   // the tile's tile-parts joined into one
    bool peers_read; // both peers decode it whole (else they fail alike)
};

// Built once and shared by every progression pair the test tries. In all but the last three
// layouts, both peers read the stream.
const std::vector<PocLayout>& PocLayouts() {
    static const std::vector<PocLayout> layouts = {
        {"main header only", "P", "", "", false, true},
        {"tile-part header only", "", "P", "", false, true},
        {"both alike", "P", "P", "", false, true},
        {"the tile-part's order bytes wrong", "P", "W", "", false, true},
        {"the same in one tile-part", "P", "W", "", true, true},
        {"first change in the main header, second in tile-part 0", "P0", "P1", "", false, true},
        {"first change in the main header, second in tile-part 1", "P0", "", "P1", false, true},
        {"tile-part 0 repeats the second change", "P", "P1", "", false, true},
        {"tile-part 1 holds a wrong change", "P", "", "W1", false, true},
        {"the main header's order bytes wrong", "W", "P", "", false, false},
        {"the main header's second change alone", "P1", "P", "", false, false},
        {"the main header's wrong, each tile-part its change", "W", "P0", "P1", false, false},
    };
    return layouts;
}

// The stream with its progression changes where the layout puts them.
std::vector<uint8_t> WithPocLayout(const split_stream& stream, const PocLayout& l,
                                   const std::map<std::string, std::vector<poc_record>>& named) {
    // The caller's split stream is left untouched; every layout starts from the same encoder
    // output.
    split_stream edited = stream;
    // Every POC the encoder wrote is dropped first, so only the layout's records remain.
    drop_poc(edited.main);
    for (split_stream::part& p : edited.parts)
        drop_poc(p.header);
    // A non-empty name puts a POC segment in the main header.
    if (*l.main) {
        // Before the comment, where the encoder puts it.
        auto at = std::find_if(edited.main.begin(), edited.main.end(),
                               [](const j2ktest::segment& s) { return s.code == 0xFF64; });
        // at() throws for a name missing from the table rather than inserting an empty one.
        edited.main.insert(at, poc_segment(named.at(l.main)));
    }
    // The tile-part POCs go after that part's other header segments. The layouts assume the stream
    // has at least two tile-parts.
    if (*l.part0) edited.parts[0].header.push_back(poc_segment(named.at(l.part0)));
    if (*l.part1) edited.parts[1].header.push_back(poc_segment(named.at(l.part1)));
    // Joining appends tile-part 1's coded data to tile-part 0 and drops tile-part 1, header
    // segments included. Psot is recomputed by join_codestream.
    if (l.one_part) {
        edited.parts[0].body.insert(edited.parts[0].body.end(), edited.parts[1].body.begin(),
                                    edited.parts[1].body.end());
        // Byte 11 of SOT is TNsot; with one tile-part left, the tile must declare one.
        edited.parts[0].sot[11] = 1; // TNsot
        edited.parts.pop_back();
    }
    return join_codestream(edited);
}

// Cut short, the encoder's stream reads as far as the same stream with the
// main header's changes alone.
void ExpectCutReadsAsMainHeaderChanges(const split_stream& stream) {
    // The same stream with only the main header's POC left in place.
    split_stream main_only = stream;
    for (split_stream::part& p : main_only.parts)
        drop_poc(p.header);
    // The cut counts bytes off the end. For a last body of 1000 bytes, the two cuts are 500 and
    // 750. Each removes EOC and then body bytes only, so both streams lose the same coded data
    // even though their tile-part headers differ in length.
    const size_t tail = stream.parts.back().body.size() / 2;
    for (const size_t cut : {tail, tail + stream.parts.back().body.size() / 4}) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        std::vector<uint8_t> written = join_codestream(stream);
        std::vector<uint8_t> plain = join_codestream(main_only);
        written.resize(written.size() - cut);
        plain.resize(plain.size() - cut);
        j2ktest::kept_messages written_sink, plain_sink;
        std::vector<j2k::component_image> a, b;
        // Both decodes must fail alike, with the same message or both with none.
        EXPECT_EQ(j2ktest::failure_of([&] { a = decode_bytes(written, &written_sink); }),
                  j2ktest::failure_of([&] { b = decode_bytes(plain, &plain_sink); }));
        // Errors and warnings must match in number and order, not only as sets.
        EXPECT_EQ(written_sink.errors, plain_sink.errors);
        EXPECT_EQ(written_sink.warnings, plain_sink.warnings);
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_EQ(compare(a[k], b[k]).peak, 0) << "component " << k;
    }
}

// For each pair of progression changes, grk_compress writes a stream with one tile-part per
// change. Each layout then moves the POC records between headers. This decoder must read every
// variant silently and give the picture opj_decompress gives for the encoder's own stream.
TEST(Decoder, ProgressionChangesInMainAndTilePartHeaders) {
    if (!vxtest::HaveTool("grk_compress") || !vxtest::HaveTool("opj_decompress"))
        GTEST_SKIP() << "no grk_compress or opj_decompress";
    const fs::path dir = vxtest::MakeTestFolder("j2kpoc");
    write_test_ppm(dir / "in.ppm", 97, 83);
    // Numbered 0 to 4 as the POC order byte numbers them, and in the same order as the names used
    // to build the command.
    enum { LRCP, RLCP, RPCL, PCRL, CPRL };
    // Two changes the packets follow, one tile-part each.
    const std::vector<std::pair<poc_record, poc_record>> progressions = {
        {{0, 0, 1, 2, 3, LRCP}, {0, 0, 3, 3, 3, RLCP}},
        {{0, 0, 1, 3, 3, CPRL}, {0, 0, 3, 3, 3, LRCP}},
        {{0, 0, 3, 2, 3, PCRL}, {0, 0, 3, 3, 3, CPRL}},
    };
    for (const auto& [first, second] : progressions) {
        // Formats one record as grk_compress's tile-0 option: T0=first resolution,first
        // component,layer end,resolution end,component end,order name.
        const auto arg = [](const poc_record& r) {
            static const char* const orders[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};
            return "T0=" + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                   std::to_string(r[2]) + "," + std::to_string(r[3]) + "," + std::to_string(r[4]) +
                   "," + orders[r[5]];
        };
        SCOPED_TRACE(arg(first) + "/" + arg(second));
        const fs::path base = dir / "base.j2k";
        // Three resolutions and three layers (-r 20,10,1) give every record's ends a range to
        // cover.
        ASSERT_EQ(vxtest::Shell("grk_compress -i '" + (dir / "in.ppm").string() + "' -o '" +
                                base.string() + "' -n 3 -r 20,10,1 -POC " + arg(first) + "/" +
                                arg(second) + " >/dev/null 2>&1"),
                  0);
        const split_stream stream = split_codestream(vxtest::ReadBytes(base));
        // The test needs both tile-parts, since layouts address tile-part 0 and tile-part 1 by
        // index.
        ASSERT_EQ(stream.parts.size(), 2u);
        // The picture as the encoder meant it (lossless: the source's).
        const auto peer = [&](const fs::path& j2k) {
            std::vector<j2k::component_image> planes;
            for (int k = 0; k < 3; ++k)
                fs::remove(dir / ("opj_" + std::to_string(k) + ".pgx"));
            if (vxtest::Shell("opj_decompress -threads 1 -i '" + j2k.string() + "' -o '" +
                              (dir / "opj.pgx").string() + "' >/dev/null 2>&1") != 0)
                return planes;
            for (int k = 0; k < 3; ++k)
                planes.push_back(read_pgx(dir / ("opj_" + std::to_string(k) + ".pgx")));
            return planes;
        };
        const std::vector<j2k::component_image> meant = peer(base);
        ASSERT_EQ(meant.size(), 3u);
        poc_record wrong = second;
        // The second change with its order swapped: LRCP becomes RLCP, and any other order becomes
        // LRCP. The packets no longer follow it, since the encoder used the true order.
        wrong[5] = second[5] == LRCP ? RLCP : LRCP;
        // Names used by the layouts: P both records, P0 the first, P1 the second, W the first with
        // the altered second, and W1 the altered second alone.
        const std::map<std::string, std::vector<poc_record>> named = {
            {"P", {first, second}}, {"P0", {first}}, {"P1", {second}},
            {"W", {first, wrong}},  {"W1", {wrong}},
        };
        for (const PocLayout& l : PocLayouts()) {
            SCOPED_TRACE(l.what);
            const std::vector<uint8_t> bytes = WithPocLayout(stream, l, named);
            const fs::path j2k = dir / "t.j2k";
            vxtest::WriteBytes(j2k, bytes);
            // Where the peers read the stream, ours equals theirs; where they
            // fail, ours reads the tile-part's changes, which the packets follow.
            const std::vector<j2k::component_image> expected = l.peers_read ? peer(j2k) : meant;
            ASSERT_EQ(expected.size(), 3u);
            j2ktest::kept_messages sink;
            std::vector<j2k::component_image> out;
            const std::string failed =
                j2ktest::failure_of([&] { out = decode_bytes(bytes, &sink); });
            // Every layout must decode without a failure, an error or a warning. The warning's
            // text is printed only when one exists.
            EXPECT_EQ(failed, "");
            EXPECT_EQ(sink.errors, std::vector<std::string>{});
            EXPECT_TRUE(sink.warnings.empty()) << sink.warnings.front();
            EXPECT_EQ(out.size(), 3u);
            if (out.size() != 3) continue;
            for (int k = 0; k < 3; ++k) {
                const difference d =
                    compare(out[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]);
                EXPECT_EQ(d.peak, 0) << "component " << k;
                const difference m =
                    compare(out[static_cast<size_t>(k)], meant[static_cast<size_t>(k)]);
                // Every layout, including those the peers read, must also give the encoder's
                // picture.
                EXPECT_EQ(m.peak, 0) << "component " << k;
            }
        }
        // The cut check uses the encoder's own layout of each progression pair.
        ExpectCutReadsAsMainHeaderChanges(stream);
    }
    fs::remove_all(dir);
}

} // namespace

namespace {

// The outcome of decoding damaged bytes: "" or the first error line.
std::string damaged_outcome(const std::vector<uint8_t>& bytes, j2ktest::kept_messages& sink) {
    // A failure is turned into a message through report, so the sink's first error is what the
    // caller sees.
    try {
        decode_bytes(bytes, &sink);
    } catch (const j2k::failure& f) {
        j2k::report(&sink, f);
        // The sentinel is a string no error line is expected to equal, so DamagedStreamsEndCleanly
        // can find failures that report nothing.
        return sink.errors.empty() ? "failure without a message" : sink.errors.front();
    }
    return "";
}

std::vector<std::vector<uint8_t>> damaged_streams() {
    std::vector<std::vector<uint8_t>> out;
    // Each stream present gives 16 cut copies and 16 copies with flipped bits, 32 variants in all.
    for (const char* name : {"p0_01", "p0_09", "p0_11", "p1_01", "p1_05", "p1_06"}) {
        const std::vector<uint8_t> bytes =
            vxtest::ReadBytes(conformance / name / (std::string(name) + ".j2k"));
        if (bytes.empty()) continue;
        // The k-th prefix keeps k/17 of the bytes. A 1700-byte stream gives prefixes of 100, 200,
        // …, 1600 bytes, so the cuts land in headers and in coded data alike.
        for (int k = 1; k <= 16; ++k)
            out.emplace_back(bytes.begin(),
                             bytes.begin() + static_cast<long>(bytes.size() * k / 17));
        // Seeded by the stream's size, so every call gives the same damaged list and the tests
        // that compare runs see identical bytes.
        std::mt19937 rng(static_cast<unsigned>(bytes.size()));
        for (int k = 0; k < 16; ++k) {
            std::vector<uint8_t> flipped = bytes;
            // Copy k gets 1 + k % 4 flips (1, 2, 3, 4, 1, …), each toggling one random bit of a
            // random byte. Two flips may pick the same bit and cancel.
            for (int f = 0; f < 1 + k % 4; ++f)
                flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            out.push_back(std::move(flipped));
        }
    }
    return out;
}

// Every damaged stream must either decode or throw j2k::failure carrying a message; any other
// exception escapes and fails the test.
TEST(Decoder, DamagedStreamsEndCleanly) {
    if (!fs::exists(conformance)) GTEST_SKIP() << "no conformance corpus";
    for (const std::vector<uint8_t>& bytes : damaged_streams()) {
        j2ktest::kept_messages sink;
        const std::string outcome = damaged_outcome(bytes, sink);
        EXPECT_NE(outcome, "failure without a message");
    }
}

// Damaged streams decoded on workers (blocks decoding ahead, components
// pulled on threads of their own) end as on one thread: the same samples, or
// a failure where one thread fails, and never a hang or a crash.
TEST(Decoder, DamagedStreamsOnWorkersEndAsOnOneThread) {
    if (!fs::exists(conformance)) GTEST_SKIP() << "no conformance corpus";
    // Gives each component's rows from a decode with the given number of workers, or the single
    // row {-1} when a failure is thrown anywhere.
    auto decode = [](const std::vector<uint8_t>& bytes, int workers) {
        j2ktest::kept_messages sink;
        std::vector<std::vector<int32_t>> rows;
        j2k::memory_codestream_source source(bytes);
        j2k::codestream_ref cs;
        try {
            // Opening is inside the try, so a header that fails to parse is caught like a failure
            // during decoding.
            cs = j2k::codestream_ref::create_input(&source, &sink);
            rows.resize(static_cast<size_t>(cs.component_count()));
            j2k::codestream_decoder decoder(cs);
            decoder.set_workers(workers);
            decoder.for_each_row([&](int c, int64_t) {
                std::vector<int32_t>& r = rows[static_cast<size_t>(c)];
                const size_t at = r.size();
                r.resize(at + static_cast<size_t>(cs.component_extent(c).size.x));
                decoder.next_row(c, r.data() + at);
            });
        } catch (const j2k::failure&) {
            // The partial rows are dropped, so two runs that fail compare equal wherever each
            // stopped.
            rows = {{-1}};
        }
        // cs stays empty when create_input throws, so only a code-stream that was opened is
        // disposed.
        if (cs.exists()) cs.dispose();
        return rows;
    };
    // Three workers against none: the same samples, or a failure in both.
    for (const std::vector<uint8_t>& bytes : damaged_streams())
        EXPECT_EQ(decode(bytes, 3), decode(bytes, 0));
}

// Several damaged streams decode at once on separate threads; each thread's sink must receive
// exactly what that stream gave when decoded alone, with nothing from the other threads.
TEST(Decoder, ThreadsKeepTheirOwnMessages) {
    if (!fs::exists(conformance)) GTEST_SKIP() << "no conformance corpus";
    std::vector<std::vector<uint8_t>> streams = damaged_streams();
    // Alone first: what each stream says.
    std::vector<j2ktest::kept_messages> alone(8);
    std::vector<size_t> picked;
    // Every fifth stream, up to eight: indices 0, 5, …, 35.
    for (size_t i = 0; i < streams.size() && picked.size() < 8; i += 5) {
        const size_t k = picked.size();
        damaged_outcome(streams[i], alone[k]);
        picked.push_back(i);
    }
    std::vector<j2ktest::kept_messages> together(picked.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < picked.size(); ++k)
        threads.emplace_back([&, k] { damaged_outcome(streams[picked[k]], together[k]); });
    for (std::thread& t : threads)
        t.join();
    // Only the picked entries are compared; unused entries of `alone` stay empty.
    for (size_t k = 0; k < picked.size(); ++k) {
        EXPECT_EQ(together[k].errors, alone[k].errors);
        EXPECT_EQ(together[k].warnings, alone[k].warnings);
    }
}

// What blocks report on workers reaches the operation's sink through the
// work they are handed, whichever thread runs them (no thread binds
// anything): every warning, and the error one thread meets, the first
// failing block's in block order, which the operation reports as it catches.
TEST(Decoder, WorkerMessagesAreTheOperationsOnAnyWorkerCount) {
    // Runs 20 rows of 64 fake code-blocks on a pool with the given worker count. It returns the
    // errors the sink got, the failures' texts and the sorted warnings.
    auto run = [](int workers) {
        j2ktest::kept_messages sink;
        j2k::block_row_workers pool(workers, &sink);
        // The calling thread's own block_work, given the pool's message channel and passed to
        // wait.
        j2k::block_work own;
        own.messages = pool.messages();
        std::string thrown;
        for (int row = 0; row < 20; ++row) {
            try {
                j2k::block_row_workers::batch batch;
                pool.submit(batch, 64, [row](int i, j2k::block_work& work) {
                    // Blocks 0, 5, …, 60 warn: 13 per row, 260 in 20 rows.
                    if (i % 5 == 0) {
                        j2k::warning_report w(work.messages);
                        w << "Code-block " << i << " of row " << row << " is suspect";
                    }
                    // The failing residue is 3, 4 or 5 as row % 3 is 0, 1 or 2, so every row has
                    // failing blocks. In row 0 they are 3, 10, 17, …, and the first in block order
                    // is 3.
                    if (i % 7 == 3 + row % 3) {
                        j2k::error_report e;
                        e << "Code-block " << i << " of row " << row << " is damaged";
                        e.raise();
                    }
                });
                // wait rethrows one failure per batch, caught below, so each row adds one error
                // and one line of text.
                pool.wait(batch, own);
            } catch (const j2k::failure& f) {
                j2k::report(&sink, f);
                thrown += f.what();
                thrown += '\n';
            }
        }
        // Warnings arrive in whatever order threads run blocks, so they are sorted before
        // comparing. Errors are not sorted, since there is one per row, in row order.
        std::sort(sink.warnings.begin(), sink.warnings.end());
        return std::make_tuple(sink.errors, thrown, sink.warnings);
    };
    const auto one = run(0);
    ASSERT_EQ(std::get<0>(one).size(), 20u);
    // The expected line starts with a space, as report writes it into the sink.
    EXPECT_EQ(std::get<0>(one)[0], " Code-block 3 of row 0 is damaged");
    EXPECT_EQ(std::get<2>(one).size(), 20u * 13);
    // The results with seven workers must equal the one-thread run in errors, thrown text and
    // warnings.
    const auto eight = run(7);
    EXPECT_EQ(eight, one);
}

// A damaged stream says the same on one thread and on eight.
TEST(Decoder, DamagedStreamsSayTheSameOnAnyWorkerCount) {
    if (!fs::exists(conformance)) GTEST_SKIP() << "no conformance corpus";
    for (const std::vector<uint8_t>& bytes : damaged_streams()) {
        // Messages from no workers and from seven.
        std::vector<std::string> said[2];
        for (int k = 0; k < 2; ++k) {
            j2ktest::kept_messages sink;
            try {
                j2k::memory_codestream_source source(bytes);
                j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source, &sink);
                // Destroyed after the decoder, which is declared later, so the code-stream is
                // disposed on success and on a throw. A create_input that throws never makes the
                // guard.
                struct disposer {
                    j2k::codestream_ref& cs;
                    ~disposer() { cs.dispose(); }
                } guard{cs};
                j2k::codestream_decoder decoder(cs);
                decoder.set_workers(k == 0 ? 0 : 7);
                std::vector<std::vector<int32_t>> rows(static_cast<size_t>(cs.component_count()));
                decoder.for_each_row([&](int c, int64_t) {
                    // Each component reuses one row buffer; only the messages are compared here.
                    rows[static_cast<size_t>(c)].resize(
                        static_cast<size_t>(cs.component_extent(c).size.x));
                    decoder.next_row(c, rows[static_cast<size_t>(c)].data());
                });
            } catch (const j2k::failure& f) {
                j2k::report(&sink, f);
            }
            // Errors come first, then warnings, each in the order given, so the order must match
            // as well as the content.
            said[k] = sink.errors;
            said[k].insert(said[k].end(), sink.warnings.begin(), sink.warnings.end());
        }
        EXPECT_EQ(said[1], said[0]);
    }
}

} // namespace

namespace {

// A picture whose rows below the first `busy` are the level shift of zero:
// every code-block under them codes nothing. Those rows are filled without
// the block decoders and the inverse wavelet transform (a cut stream costs
// what its data hold), and equal what opj_decompress makes of them.
// The search for the next tile-part costs no more than the file: 256
// tile-parts of 16 x 16 pixels, every length one byte too long, are read
// in a few passes over the bytes (each search once scanned to the end).
TEST(Decoder, WrongTilePartLengthsCostAFewPassesOverTheStream) {
    // The stream is made by opj_compress, whose Psot values are correct until changed below.
    if (!vxtest::HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    const fs::path dir = vxtest::MakeTestFolder("j2kpsot");
    // A 256 x 256 image with 16 x 16 tiles gives 16 x 16 = 256 tiles.
    write_test_ppm(dir / "in.ppm", 256, 256);
    ASSERT_EQ(vxtest::Shell("opj_compress -t 16,16 -n 2 -i '" + (dir / "in.ppm").string() +
                            "' -o '" + (dir / "t.j2k").string() + "' >/dev/null 2>&1"),
              0);
    std::vector<uint8_t> bytes = vxtest::ReadBytes(dir / "t.j2k");
    fs::remove_all(dir);
    // Each tile-part found by its length before any is changed.
    size_t at = 2, parts = 0;
    // The main header is skipped by segment lengths to the first SOT.
    while (word_at(bytes, at) != 0xFF90)
        at += 2 + static_cast<size_t>(word_at(bytes, at + 2));
    // Each Psot is written one larger, but the walk advances by the old value, which still marks
    // the next SOT. For a tile-part of 300 bytes, 301 is written, so the stated end falls on the
    // second byte of the next SOT marker.
    while (at + 12 <= bytes.size() && word_at(bytes, at) == 0xFF90) {
        const uint32_t psot = static_cast<uint32_t>(word_at(bytes, at + 6)) << 16 |
                              static_cast<uint32_t>(word_at(bytes, at + 8));
        for (int k = 0; k < 4; ++k)
            bytes[at + 6 + static_cast<size_t>(k)] =
                static_cast<uint8_t>((psot + 1) >> (24 - 8 * k));
        at += psot;
        ++parts;
    }
    // One tile-part per tile, so every tile's length is wrong.
    ASSERT_EQ(parts, 256u);
    // Counts every byte handed out, in sequence or at a position.
    struct counting_source : j2k::memory_codestream_source {
        using memory_codestream_source::memory_codestream_source;
        int read(uint8_t* b, int n) override {
            const int got = memory_codestream_source::read(b, n);
            handed += got;
            return got;
        }
        int64_t read_at(int64_t at, uint8_t* b, int64_t n) override {
            const int64_t got = memory_codestream_source::read_at(at, b, n);
            handed += got;
            return got;
        }
        int64_t handed = 0;
    } source(bytes);
    j2ktest::kept_messages sink;
    j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source, &sink);
    {
        j2k::codestream_decoder decoder(cs);
        // Tiles found damaged are skipped rather than failing the whole decode.
        decoder.skip_damaged_tiles();
        decoder.for_each_row([&](int c, int64_t) {
            // One 256-sample buffer per row is enough, since the width is 256 and every component
            // is as wide.
            std::vector<int32_t> row(256);
            decoder.next_row(c, row.data());
        });
        // The wrong lengths must be noticed as damage, not passed over silently.
        EXPECT_TRUE(decoder.damaged());
    }
    cs.dispose();
    // Fewer than four times the file's size in bytes read means the searches for each next
    // tile-part do not each scan to the end of the stream.
    EXPECT_LT(source.handed, 4 * static_cast<int64_t>(bytes.size()));
}

// A stream whose header claims 4,096 tiles of which the first alone brings
// a tile-part: the others are the level shift, filled without building
// anything of them (a 479-byte stream of 61,994 such tiles took seconds
// and hundreds of megabytes under the sanitizers).
TEST(Decoder, TilesWithoutDataBuildNothing) {
    if (!vxtest::HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    const fs::path dir = vxtest::MakeTestFolder("j2kabsent");
    // The 16 x 16 image fits a single tile of opj_compress's default tiling.
    write_test_ppm(dir / "in.ppm", 16, 16);
    ASSERT_EQ(vxtest::Shell("opj_compress -n 2 -i '" + (dir / "in.ppm").string() + "' -o '" +
                            (dir / "t.j2k").string() + "' >/dev/null 2>&1"),
              0);
    std::vector<uint8_t> bytes = vxtest::ReadBytes(dir / "t.j2k");
    fs::remove_all(dir);
    // SIZ: Xsiz and Ysiz 1024, XTsiz and YTsiz 16 stay.
    const size_t siz = 2;
    ASSERT_EQ(word_at(bytes, siz), 0xFF51);
    // Xsiz at byte 8 and Ysiz at byte 12 are 32-bit, and their high halves are zero for a 16-pixel
    // image. Writing 4, 0 into the low two bytes sets each to 0x0400 = 1024.
    for (const size_t field : {siz + 6, siz + 10})
        bytes[field + 2] = 4, bytes[field + 3] = 0;
    // The low half of XTsiz, at byte 26, must still be 16. That gives 1024 / 16 = 64 tiles a side,
    // 4096 in all, of which only tile 0 has data.
    ASSERT_EQ(word_at(bytes, siz + 24), 16);
    j2k::memory_codestream_source source(bytes);
    j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source);
    // One buffer serves every row of every component, since all are 1024 wide.
    std::vector<int32_t> row(1024);
    int64_t flat = 0;
    {
        j2k::codestream_decoder decoder(cs);
        decoder.quiet_cuts();
        decoder.for_each_row([&](int c, int64_t y) {
            decoder.next_row(c, row.data());
            // Rows from 16 down lie below tile 0, so every sample there comes from tiles without
            // data and must be 128, the level shift of an 8-bit zero.
            if (y >= 16) flat += std::count(row.begin(), row.end(), 128);
        });
        // The stream lacks the other tiles' data, so the decode cannot be complete.
        EXPECT_FALSE(decoder.complete());
        // Only the tile that brought a tile-part may be built.
        EXPECT_EQ(decoder.tiles_built(), 1);
    }
    cs.dispose();
    // Three components of rows 16 to 1023, 1008 rows of 1024 samples each, all at 128.
    EXPECT_EQ(flat, 3 * 1008 * 1024);
}

TEST(Decoder, RowsNoCodedDataReachCostNoWavelet) {
    if (!vxtest::HaveTool("opj_compress") || !vxtest::HaveTool("opj_decompress"))
        GTEST_SKIP() << "no opj tools";
    const fs::path dir = vxtest::MakeTestFolder("j2kzeros");
    // The 4096 rows are mostly empty, so any work done per row beyond the first 100 would show in
    // the count below.
    constexpr int width = 80, height = 4096, busy = 100;
    // Grey, and RGB through the colour transform (whose three components
    // are pulled together, in batches on the workers).
    for (const int n : {1, 3}) {
        // The same seed for each component count makes the busy rows repeat from run to run.
        std::mt19937 rng(11);
        const std::string head = (n == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                                 std::to_string(height) + "\n255\n";
        std::vector<uint8_t> pnm(head.begin(), head.end());
        // Samples are interleaved by component, so the first busy * width * n bytes are exactly
        // the first 100 rows of every component. The rest are 128, which is zero after the level
        // shift.
        for (int i = 0; i < width * height * n; ++i)
            pnm.push_back(i < busy * width * n ? static_cast<uint8_t>(rng() % 256) : uint8_t{128});
        const fs::path in = dir / (n == 1 ? "in.pgm" : "in.ppm");
        ASSERT_TRUE(vxtest::WriteBytes(in, pnm));
        // Two-level reversible, two-level irreversible, and three-level RPCL with 32 x 32
        // precincts.
        for (const char* options : {"-n 2", "-n 2 -I", "-n 3 -p RPCL -c [32,32]"}) {
            SCOPED_TRACE(std::to_string(n) + " components " + options);
            const fs::path j2k = dir / "t.j2k";
            ASSERT_EQ(vxtest::Shell("opj_compress -i '" + in.string() + "' -o '" + j2k.string() +
                                    "' " + options + " >/dev/null 2>&1"),
                      0);
            ASSERT_EQ(vxtest::Shell("opj_decompress -threads 1 -i '" + j2k.string() + "' -o '" +
                                    (dir / "opj.pgx").string() + "' >/dev/null 2>&1"),
                      0);
            const std::vector<uint8_t> bytes = vxtest::ReadBytes(j2k);
            for (int workers : {0, 3}) {
                j2k::memory_codestream_source source(bytes);
                j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source);
                // The planes are sized and described up front, because the callback writes each
                // row straight into its place at y * width.
                std::vector<j2k::component_image> out(static_cast<size_t>(n));
                for (j2k::component_image& im : out) {
                    im.width = width;
                    im.height = height;
                    im.precision = 8;
                    im.samples.resize(static_cast<size_t>(width) * height);
                }
                int64_t through = 0;
                {
                    j2k::codestream_decoder decoder(cs);
                    decoder.set_workers(workers);
                    decoder.for_each_row([&](int c, int64_t y) {
                        decoder.next_row(c, out[static_cast<size_t>(c)].samples.data() +
                                                static_cast<size_t>(y) * width);
                    });
                    EXPECT_TRUE(decoder.complete());
                    // Counts the rows that went through block decoding and the inverse wavelet
                    // transform; must be read before the decoder is destroyed.
                    through = decoder.rows_through_stages();
                }
                cs.dispose();
                // The busy rows, the code-blocks' rows that reach into them
                // and the wavelet's reach below, of each component.
                EXPECT_LE(through, 3 * busy * n) << workers << " workers";
                // The 9/7 path rounds its own floats.
                const bool lossy = std::string(options).find("-I") != std::string::npos;
                for (int c = 0; c < n; ++c) {
                    const difference d =
                        compare(out[static_cast<size_t>(c)],
                                read_pgx(dir / ("opj_" + std::to_string(c) + ".pgx")));
                    // Reversible decodes must match opj_decompress exactly; irreversible ones may
                    // differ by one at a sample.
                    EXPECT_LE(d.peak, lossy ? 1 : 0) << workers << " workers, component " << c;
                }
            }
        }
    }
    // The folder is removed only after every case has passed its ASSERTs.
    fs::remove_all(dir);
}

} // namespace
