// How encoders number SOP markers: a table of layouts (progression order,
// precincts, tile-parts divided by resolution, layer, component or
// position, progression changes) written by grk_compress, which numbers each
// tile-part anew or each packet by its place in the changes' walks, and the
// numbers it writes at given places of tile 0. The numbering unit takes
// every number of those streams as the encoder's count; at the places of the
// table, neither the next number nor a repeated one. Whole streams of every
// tile-part layout, and any subset of their SOP markers, decode silently as
// opj_decompress decodes them; a number off by one is damage.
#include "jpeg2000/sop_numbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "jpeg2000/codestream.h"
#include "jpeg2000/decoder.h"
#include "jpeg2000/sources.h"
#include "oracle.h"
#include "support.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using j2k::sop_numbering;

namespace {

// The SOP numbers of tile 0's packets, in the order written, with the
// tile-part each is in.
struct written_sop {
    int number, part;
};
std::vector<written_sop> tile0_sops(const std::vector<uint8_t>& b) {
    std::vector<written_sop> out;
    const auto word = [&](size_t at) { return b[at] << 8 | b[at + 1]; };
    size_t at = 2;
    while (at + 4 <= b.size() && word(at) != 0xFF90)
        at += 2 + static_cast<size_t>(word(at + 2));
    for (int part = 0; at + 12 <= b.size() && word(at) == 0xFF90; ++part) {
        const size_t psot = static_cast<size_t>(word(at + 6)) << 16 | word(at + 8);
        const size_t end = psot ? at + psot : b.size();
        if (word(at + 4) == 0)
            for (size_t p = at + 12; p + 6 <= end; ++p)
                if (word(p) == 0xFF91 && word(p + 2) == 4) out.push_back({word(p + 4), part});
        at = end;
    }
    return out;
}

// The main header's progression changes written over tile 0's own in its
// first tile-part header. The encoder writes the tile's copy with every
// order LRCP, and a decoder reads the main header's first: the tile then
// walks those.
void main_changes_for_tile0(std::vector<uint8_t>& b) {
    const auto word = [&](size_t at) { return b[at] << 8 | b[at + 1]; };
    size_t main = 0;
    for (size_t at = 2; at + 4 <= b.size() && word(at) != 0xFF90;
         at += 2 + static_cast<size_t>(word(at + 2)))
        if (word(at) == 0xFF5F) main = at;
    if (!main) return;
    size_t at = main;
    while (word(at) != 0xFF90)
        at += 2 + static_cast<size_t>(word(at + 2));
    for (at += 12; word(at) != 0xFF93; at += 2 + static_cast<size_t>(word(at + 2)))
        if (word(at) == 0xFF5F && word(at + 2) == word(main + 2))
            std::copy(b.begin() + static_cast<long>(main),
                      b.begin() + static_cast<long>(main) + 2 + word(main + 2),
                      b.begin() + static_cast<long>(at));
}

struct layout {
    std::string options;
    // The packet's index in tile 0's walk, and the number written on it.
    std::vector<std::pair<int, int>> numbers;
};

const std::string precincts = " -c [32,32],[32,32],[32,32]";

} // namespace

TEST(SopNumbering, NumbersOfEncoderStreamsAreItsCount) {
    if (!vxtest::HaveTool("grk_compress")) GTEST_SKIP() << "no grk_compress";
    const fs::path dir = vxtest::MakeTestFolder("sopnumbering");
    // Detail in every component and band: no packet is empty.
    vxtest::WriteBytes(dir / "in.ppm", vxtest::DetailPpm(192, 128));
    const layout layouts[] = {
        {"-u R -n 4", {{3, 6}, {6, 15}, {9, 27}}},
        {"-u R -n 3 -r 10,5,1" + precincts, {{6, 12}, {24, 54}, {96, 132}}},
        {"-u L -n 3 -r 20,10,1", {{9, 18}, {18, 45}}},
        {"-u C -n 3 -r 20,10,1" + precincts, {{2, 4}, {4, 10}, {6, 14}}},
        {"-u C -p RLCP -n 3 -r 20,10,1" + precincts, {{2, 4}, {4, 10}, {6, 14}}},
        {"-u R -p RPCL -n 3 -r 20,10,1 -t 128,64" + precincts, {{9, 18}, {27, 63}}},
        {"-u P -p RPCL -n 3 -r 20,10,1 -t 128,64" + precincts, {{9, 81}, {18, 108}, {27, 180}}},
        {"-u P -p RPCL -n 3 -r 20,10,1 -c [32,32],[16,16],[16,16]", {{9, 27}, {18, 72}, {27, 225}}},
        {"-u P -p PCRL -n 3 -r 20,10,1 -c [16,16],[16,16],[16,16]",
         {{27, 54}, {36, 99}, {54, 171}}},
        {"-u P -p CPRL -n 3 -r 20,10,1 -t 128,64 -c [32,32],[16,16],[16,16]",
         {{9, 18}, {15, 39}, {24, 72}}},
        {"-u C -p PCRL -n 3 -r 20,10,1" + precincts, {{9, 18}, {18, 45}, {27, 63}}},
        {"-n 3 -r 20,10,1 -POC T0=0,0,1,2,3,LRCP/T0=0,0,2,3,3,RLCP/T0=0,0,3,3,3,CPRL",
         {{6, 9}, {9, 15}, {18, 26}}},
        {"-n 3 -r 20,10,1 -b 16,16" + precincts + " -POC T0=0,0,2,3,2,PCRL/T0=0,0,3,3,3,RPCL",
         {{128, 130}, {129, 133}, {133, 139}}},
        {"-n 2 -r 1 -b 16,16 -c [32,32],[32,32] "
         "-POC T0=0,0,1,2,1,LRCP/T0=0,1,1,2,2,CPRL/T0=0,0,1,2,3,LRCP",
         {{30, 60}, {60, 102}, {66, 156}}},
    };
    for (const layout& row : layouts) {
        SCOPED_TRACE(row.options);
        const fs::path out = dir / "t.j2k";
        ASSERT_EQ(
            vxtest::Shell("grk_compress -S " + row.options + " -i '" + (dir / "in.ppm").string() +
                          "' -o '" + out.string() + "' >/dev/null 2>&1"),
            0);
        std::vector<uint8_t> bytes = vxtest::ReadBytes(out);
        main_changes_for_tile0(bytes);
        const std::vector<written_sop> sops = tile0_sops(bytes);
        for (const auto& [index, number] : row.numbers) {
            ASSERT_LT(static_cast<size_t>(index), sops.size());
            EXPECT_EQ(sops[static_cast<size_t>(index)].number, number) << "packet " << index;
        }
        j2k::memory_codestream_source source(bytes);
        j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source);
        const std::string error = j2ktest::failure_of([&] {
            j2k::tile_ref t = cs.fetch_tile(0, 0);
            t.read_remaining_tile_parts();
            ASSERT_EQ(sops.size(), static_cast<size_t>(t.packet_count()));
            sop_numbering numbering(t);
            j2k::packet_position pos;
            int due = 0, jumps = 0;
            for (size_t k = 0; k < sops.size() && t.walker().next(pos); ++k) {
                numbering.note_packet(pos, sops[k].part);
                numbering.note_sop();
                const int found = sops[k].number;
                const bool first = k == 0 || sops[k - 1].part != sops[k].part;
                if (found != due) {
                    ++jumps;
                    EXPECT_EQ(numbering.judge(pos, found, due, static_cast<int64_t>(k), first),
                              sop_numbering::restart::counted)
                        << "packet " << k << ": " << found << " where " << due << " was due";
                }
                const bool in_table = std::any_of(
                    row.numbers.begin(), row.numbers.end(),
                    [&](const auto& place) { return place.first == static_cast<int>(k); });
                if (in_table) {
                    // The next number, or one that repeats, is no count.
                    EXPECT_NE(numbering.judge(pos, found + 1, due, static_cast<int64_t>(k), first),
                              sop_numbering::restart::counted)
                        << "packet " << k;
                    EXPECT_EQ(numbering.judge(pos, due - 1, due, static_cast<int64_t>(k), first),
                              sop_numbering::restart::unsound)
                        << "packet " << k;
                }
                due = (found + 1) & 0xFFFF;
            }
            EXPECT_GT(jumps, 0);
            t.release();
        });
        cs.dispose();
        EXPECT_EQ(error, "");
    }
}

namespace {

// The SOP marker segments of a code-stream: where each starts.
std::vector<size_t> sop_places(const std::vector<uint8_t>& b) {
    std::vector<size_t> out;
    const auto word = [&](size_t at) { return b[at] << 8 | b[at + 1]; };
    size_t at = 2;
    while (at + 4 <= b.size() && word(at) != 0xFF90)
        at += 2 + static_cast<size_t>(word(at + 2));
    while (at + 12 <= b.size() && word(at) == 0xFF90) {
        const size_t psot = static_cast<size_t>(word(at + 6)) << 16 | word(at + 8);
        const size_t end = psot ? at + psot : b.size() - 2;
        for (size_t p = at + 12; p + 6 <= end; ++p)
            if (word(p) == 0xFF91 && word(p + 2) == 4) out.push_back(p);
        at = end;
    }
    return out;
}

// The stream with the SOP marker segments at `drop` taken out, each
// tile-part's length mended.
std::vector<uint8_t> without_sops(const std::vector<uint8_t>& b, const std::vector<size_t>& drop) {
    std::vector<uint8_t> out;
    const auto word = [&](size_t at) { return b[at] << 8 | b[at + 1]; };
    size_t at = 2, next = 0;
    while (at + 4 <= b.size() && word(at) != 0xFF90)
        at += 2 + static_cast<size_t>(word(at + 2));
    out.assign(b.begin(), b.begin() + static_cast<long>(at));
    while (at + 12 <= b.size() && word(at) == 0xFF90) {
        const size_t psot = static_cast<size_t>(word(at + 6)) << 16 | word(at + 8);
        const size_t end = psot ? at + psot : b.size() - 2;
        const size_t start = out.size();
        for (size_t p = at; p < end; ++p) {
            if (next < drop.size() && drop[next] == p) {
                p += 5;
                ++next;
                continue;
            }
            out.push_back(b[p]);
        }
        if (psot) {
            const size_t length = out.size() - start;
            for (int k = 0; k < 4; ++k)
                out[start + 6 + static_cast<size_t>(k)] =
                    static_cast<uint8_t>(length >> (24 - 8 * k));
        }
        at = end;
    }
    out.insert(out.end(), b.begin() + static_cast<long>(at), b.end());
    return out;
}

} // namespace

TEST(SopNumbering, EveryTilePartLayoutAndItsSopSubsetsLoadSilently) {
    if (!vxtest::HaveTool("grk_compress") || !vxtest::HaveTool("opj_decompress"))
        GTEST_SKIP() << "no grk_compress or opj_decompress";
    const fs::path dir = vxtest::MakeTestFolder("sopsubsets");
    vxtest::WriteBytes(dir / "in.ppm", vxtest::DetailPpm(192, 128));
    std::mt19937 rng(93);
    // Every order divided by each dim, with tiles and without; and the
    // position-driven orders divided past the position, with precincts.
    std::vector<std::string> layouts;
    for (const char* tiles : {"", " -t 96,64"}) {
        for (const char* order : {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"})
            for (const char* by : {"R", "L", "C"})
                layouts.push_back(std::string("-p ") + order + " -u " + by + tiles);
        for (const char* order : {"RPCL -u C", "PCRL -u R", "PCRL -u C", "CPRL -u R"})
            layouts.push_back(std::string("-p ") + order + tiles + " -c [64,64],[32,32],[16,16]");
    }
    for (const std::string& layout : layouts) {
        const std::string options = "-S -n 3 -r 20,10,1 " + layout;
        SCOPED_TRACE(options);
        const fs::path j2k = dir / "t.j2k";
        ASSERT_EQ(vxtest::Shell("grk_compress " + options + " -i '" + (dir / "in.ppm").string() +
                                "' -o '" + j2k.string() + "' >/dev/null 2>&1"),
                  0);
        const std::vector<uint8_t> bytes = vxtest::ReadBytes(j2k);
        for (int k = 0; k < 3; ++k)
            fs::remove(dir / ("opj_" + std::to_string(k) + ".pgx"));
        ASSERT_EQ(vxtest::Shell("opj_decompress -threads 1 -i '" + j2k.string() + "' -o '" +
                                (dir / "opj.pgx").string() + "' >/dev/null 2>&1"),
                  0);
        std::vector<j2k::component_image> peer;
        for (int k = 0; k < 3; ++k)
            peer.push_back(j2ktest::read_pgx(dir / ("opj_" + std::to_string(k) + ".pgx")));
        const std::vector<size_t> sops = sop_places(bytes);
        ASSERT_GE(sops.size(), 27u);
        // The stream whole, every other marker, every third, the
        // first alone, and random halves.
        std::vector<std::pair<std::string, std::vector<size_t>>> subsets = {
            {"whole", {}}, {"odd out", {}}, {"two of three out", {}}, {"first kept", {}}};
        for (size_t k = 0; k < sops.size(); ++k) {
            if (k % 2) subsets[1].second.push_back(sops[k]);
            if (k % 3) subsets[2].second.push_back(sops[k]);
            if (k) subsets[3].second.push_back(sops[k]);
        }
        for (int r = 0; r < 3; ++r) {
            subsets.push_back({"random " + std::to_string(r), {}});
            for (size_t at : sops)
                if (rng() % 2) subsets.back().second.push_back(at);
        }
        for (const auto& [what, drop] : subsets) {
            SCOPED_TRACE(what);
            j2ktest::kept_messages sink;
            std::vector<j2k::component_image> out;
            const std::vector<uint8_t> thinned = without_sops(bytes, drop);
            j2k::memory_codestream_source source(thinned);
            EXPECT_EQ(j2ktest::failure_of([&] {
                          out = j2k::codestream_decoder::decode(source, nullptr, INT64_MAX, &sink);
                      }),
                      "");
            EXPECT_EQ(sink.errors, std::vector<std::string>{});
            EXPECT_EQ(sink.warnings, std::vector<std::string>{});
            EXPECT_EQ(out.size(), 3u);
            for (size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ(j2ktest::compare(out[k], peer[k]).peak, 0) << "component " << k;
        }
        // Any number an encoder's count does not give is damage: the
        // first marker of tile 0's last tile-part (the stream's
        // first tile-parts), one ahead.
        std::vector<uint8_t> damaged = bytes;
        const std::vector<written_sop> written = tile0_sops(bytes);
        size_t k = written.size() - 1;
        while (k > 0 && written[k - 1].part == written.back().part)
            --k;
        ASSERT_GT(k, 0u);
        const size_t last = sops[k];
        damaged[last + 5] = static_cast<uint8_t>(damaged[last + 5] + 1);
        if (damaged[last + 5] == 0) ++damaged[last + 4];
        j2ktest::kept_messages sink;
        j2k::memory_codestream_source source(damaged);
        const std::string failed = j2ktest::failure_of(
            [&] { j2k::codestream_decoder::decode(source, nullptr, INT64_MAX, &sink); });
        EXPECT_TRUE(!failed.empty() || !sink.errors.empty());
    }
    fs::remove_all(dir);
}
