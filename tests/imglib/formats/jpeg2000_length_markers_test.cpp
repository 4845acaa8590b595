// JPEG 2000 packet-length markers in every placement the format allows:
// PLT segments in any tile-part header or none, split over several
// segments, all of a tile's in its first tile-part, beside TLM, PLM and
// packed packet headers. Such streams load whole, as the peer decodes them;
// lengths that disagree with the packets still tell a lost tile-part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "pam_oracle.h"
#include "imglib/memory_owner.h"
#include "support/files.h"
#include "support/tools.h"

using namespace vxtest;

// Its own namespace: the test programs compile several files as one, and
// the JPEG 2000 tests beside it have helpers of the same names.
namespace {
namespace length_markers {

using Bytes = std::vector<uint8_t>;

class Jpeg2000LengthMarkers : public CodecTest {};

uint32_t U16At(const Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
uint32_t U32At(const Bytes& b, size_t at) { return U16At(b, at) << 16 | U16At(b, at + 2); }
void Put(Bytes& out, uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
Bytes Segment(uint32_t code, const Bytes& body) {
    Bytes s;
    Put(s, code, 2);
    Put(s, static_cast<uint32_t>(body.size() + 2), 2);
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// A code-stream taken apart: the main header's segments, each tile-part's
// SOT segment, header segments and body, and what follows the last.
struct TilePart {
    Bytes sot;
    std::vector<Bytes> segments;
    Bytes body;
    uint32_t tile() const { return U16At(sot, 4); }
    std::vector<uint32_t> lengths; // of its packets, from its PLT segments
};
struct Stream {
    std::vector<Bytes> main;
    std::vector<TilePart> parts;
    Bytes tail;
};

std::vector<uint32_t> PacketLengths(const std::vector<Bytes>& segments) {
    std::vector<uint32_t> lengths;
    uint32_t v = 0;
    for (const Bytes& s : segments)
        if (U16At(s, 0) == 0xFF58)
            for (size_t k = 5; k < s.size(); ++k) {
                v = v << 7 | (s[k] & 0x7F);
                if (!(s[k] & 0x80)) {
                    lengths.push_back(v);
                    v = 0;
                }
            }
    return lengths;
}

Stream Parse(const Bytes& cs) {
    Stream st;
    size_t at = 2;
    for (; U16At(cs, at) != 0xFF90; at += 2 + U16At(cs, at + 2))
        st.main.emplace_back(cs.begin() + static_cast<long>(at),
                             cs.begin() + static_cast<long>(at + 2 + U16At(cs, at + 2)));
    while (at + 12 <= cs.size() && U16At(cs, at) == 0xFF90) {
        const uint32_t psot = U32At(cs, at + 6);
        const size_t end = psot ? at + psot : cs.size() - 2;
        TilePart p;
        p.sot.assign(cs.begin() + static_cast<long>(at), cs.begin() + static_cast<long>(at + 12));
        size_t h = at + 12;
        for (; U16At(cs, h) != 0xFF93; h += 2 + U16At(cs, h + 2)) {
            Bytes s(cs.begin() + static_cast<long>(h),
                    cs.begin() + static_cast<long>(h + 2 + U16At(cs, h + 2)));
            if (U16At(s, 0) != 0xFF58) {
                p.segments.push_back(std::move(s));
                continue;
            }
            const std::vector<uint32_t> lengths = PacketLengths({s});
            p.lengths.insert(p.lengths.end(), lengths.begin(), lengths.end());
        }
        p.body.assign(cs.begin() + static_cast<long>(h + 2), cs.begin() + static_cast<long>(end));
        st.parts.push_back(std::move(p));
        at = end;
    }
    st.tail.assign(cs.begin() + static_cast<long>(at), cs.end());
    return st;
}

// The stream with the given PLT segments in each tile-part header, its
// Psots mended and, where `tlm`, a TLM segment giving every tile-part.
Bytes Join(const Stream& st, const std::vector<std::vector<Bytes>>& plt, bool tlm,
           const std::vector<Bytes>& extra_main = {}) {
    std::vector<Bytes> parts;
    for (size_t i = 0; i < st.parts.size(); ++i) {
        const TilePart& p = st.parts[i];
        Bytes header;
        for (const std::vector<Bytes>* list : {&p.segments, &plt[i]})
            for (const Bytes& s : *list) header.insert(header.end(), s.begin(), s.end());
        Bytes out(p.sot.begin(), p.sot.begin() + 6);
        Put(out, U32At(p.sot, 6) ? static_cast<uint32_t>(12 + header.size() + 2 + p.body.size()) : 0,
            4);
        out.insert(out.end(), p.sot.begin() + 10, p.sot.end());
        out.insert(out.end(), header.begin(), header.end());
        Put(out, 0xFF93, 2);
        out.insert(out.end(), p.body.begin(), p.body.end());
        parts.push_back(std::move(out));
    }
    Bytes cs = {0xFF, 0x4F};
    for (const Bytes& s : st.main)
        if (U16At(s, 0) != 0xFF55) cs.insert(cs.end(), s.begin(), s.end());
    for (const Bytes& s : extra_main) cs.insert(cs.end(), s.begin(), s.end());
    if (tlm) {
        Bytes body = {0, 0x60}; // Ttlm of 2 bytes, Ptlm of 4
        for (size_t i = 0; i < parts.size(); ++i) {
            Put(body, st.parts[i].tile(), 2);
            Put(body, static_cast<uint32_t>(parts[i].size()), 4);
        }
        const Bytes s = Segment(0xFF55, body);
        cs.insert(cs.end(), s.begin(), s.end());
    }
    for (const Bytes& p : parts) cs.insert(cs.end(), p.begin(), p.end());
    cs.insert(cs.end(), st.tail.begin(), st.tail.end());
    return cs;
}

Bytes Varints(const std::vector<uint32_t>& lengths, size_t from, size_t to) {
    Bytes out;
    for (size_t k = from; k < to; ++k) {
        Bytes v = {static_cast<uint8_t>(lengths[k] & 0x7F)};
        for (uint32_t rest = lengths[k] >> 7; rest; rest >>= 7)
            v.insert(v.begin(), static_cast<uint8_t>(0x80 | (rest & 0x7F)));
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// PLT segments of the lengths, split into `pieces` at packet boundaries.
std::vector<Bytes> Plts(const std::vector<uint32_t>& lengths, size_t pieces = 1) {
    std::vector<Bytes> out;
    const size_t n = std::max<size_t>(1, (lengths.size() + pieces - 1) / pieces);
    for (size_t k = 0; k < lengths.size(); k += n) {
        Bytes body = {static_cast<uint8_t>(out.size())};
        const Bytes v = Varints(lengths, k, std::min(lengths.size(), k + n));
        body.insert(body.end(), v.begin(), v.end());
        out.push_back(Segment(0xFF58, body));
    }
    return out;
}

// A PLM segment giving every tile-part's packet lengths.
Bytes Plm(const Stream& st) {
    Bytes body = {0};
    for (const TilePart& p : st.parts) {
        const Bytes v = Varints(p.lengths, 0, p.lengths.size());
        body.push_back(static_cast<uint8_t>(v.size()));
        body.insert(body.end(), v.begin(), v.end());
    }
    return Segment(0xFF57, body);
}

struct Placement {
    std::string name;
    Bytes stream;
};

// Every placement of the stream's packet lengths, with and without TLM.
std::vector<Placement> Placements(const Stream& st) {
    const size_t n = st.parts.size();
    const auto last_of_tile = [&](size_t i) {
        for (size_t j = i + 1; j < n; ++j)
            if (st.parts[j].tile() == st.parts[i].tile()) return false;
        return true;
    };
    const auto where = [&](auto keep, size_t pieces = 1) {
        std::vector<std::vector<Bytes>> plt(n);
        for (size_t i = 0; i < n; ++i)
            if (keep(i)) plt[i] = Plts(st.parts[i].lengths, pieces);
        return plt;
    };
    std::vector<std::vector<Bytes>> all_in_first(n);
    for (size_t i = 0; i < n; ++i) {
        if (st.parts[i].sot[10] != 0) continue;
        std::vector<uint32_t> tile;
        for (size_t j = i; j < n; ++j)
            if (st.parts[j].tile() == st.parts[i].tile())
                tile.insert(tile.end(), st.parts[j].lengths.begin(), st.parts[j].lengths.end());
        all_in_first[i] = Plts(tile, 2);
    }
    const auto every = [](size_t) { return true; };
    const auto none = [](size_t) { return false; };
    const std::vector<std::pair<std::string, std::vector<std::vector<Bytes>>>> plts = {
        {"every tile-part", where(every)},
        {"first tile-part of each tile", where([&](size_t i) { return st.parts[i].sot[10] == 0; })},
        {"last tile-part of each tile", where(last_of_tile)},
        {"every other tile-part", where([](size_t i) { return i % 2 == 0; })},
        {"every other from the second", where([](size_t i) { return i % 2 == 1; })},
        {"none", where(none)},
        {"split over three segments", where(every, 3)},
        {"all in each tile's first", all_in_first},
    };
    std::vector<Placement> out;
    for (const auto& [name, plt] : plts)
        for (const bool tlm : {false, true})
            out.push_back({name + (tlm ? ", TLM" : ""), Join(st, plt, tlm)});
    out.push_back({"PLM only", Join(st, where(none), false, {Plm(st)})});
    out.push_back({"PLM and PLT, TLM", Join(st, where(every), true, {Plm(st)})});
    return out;
}

// The stream's packet headers moved into PPT segments (every packet of it
// has an SOP and an EPH marker; the EPH goes with its header), its PLT
// lengths those of what stays in the data.
Stream WithPpt(const Stream& st) {
    Stream out = st;
    for (TilePart& p : out.parts) {
        Bytes headers, body;
        p.lengths.clear();
        const Bytes& b = p.body;
        for (size_t at = 0; at + 6 <= b.size();) {
            size_t eph = at + 6;
            while (!(b[eph] == 0xFF && b[eph + 1] == 0x92)) ++eph;
            size_t next = eph + 2;
            while (next + 1 < b.size() && !(b[next] == 0xFF && b[next + 1] == 0x91)) ++next;
            if (next + 1 >= b.size()) next = b.size();
            headers.insert(headers.end(), b.begin() + static_cast<long>(at + 6),
                           b.begin() + static_cast<long>(eph + 2));
            body.insert(body.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 6));
            body.insert(body.end(), b.begin() + static_cast<long>(eph + 2), b.begin() + static_cast<long>(next));
            p.lengths.push_back(static_cast<uint32_t>(6 + next - eph - 2));
            at = next;
        }
        // Zppt counts on over the tile's tile-parts, as the peers read it.
        Bytes ppt = {p.sot[10]};
        ppt.insert(ppt.end(), headers.begin(), headers.end());
        p.segments.push_back(Segment(0xFF61, ppt));
        p.body = std::move(body);
    }
    return out;
}

// Packet lengths in every valid placement: each stream loads whole and
// silently, equal to opj_decompress of the same stream; where a tile's
// first tile-part lists every packet of the tile, a tile-part dropped from
// the middle (the later indices and counts mended) is still damage.
TEST_F(Jpeg2000LengthMarkers, EveryPlacementLoadsWhole) {
    if (!HaveTool("opj_decompress")) GTEST_SKIP() << "no opj_decompress";
    ASSERT_TRUE(WriteBytes(PathOf("in.ppm"), DetailPpm(100, 76)));
    struct row {
        const char* command;
        // Every packet has SOP and EPH markers: the stream is also tried
        // with its packet headers in PPT segments (the SOP numbers tell a
        // lost tile-part already).
        bool marked;
    };
    int ran = 0;
    h->loadMode = 1;
    // grk_compress fails with PLT segments over several layers.
    for (const row& r : {row{"opj_compress -PLT -TP R -p RLCP -n 3 -r 20,10,1", false},
                         row{"opj_compress -PLT -TP R -p CPRL -t 32,32 -n 3 -r 20,10,1", false},
                         row{"opj_compress -PLT -TP L -n 3 -r 20,10,1 -SOP -EPH", true},
                         row{"opj_compress -PLT -TP C -p RLCP -t 64,48 -n 2", false},
                         row{"grk_compress -L -u R -p RLCP -n 3", false},
                         row{"grk_compress -L -u R -p RPCL -t 32,32 -n 3", false},
                         row{"grk_compress -L -u C -n 3 -S -E", true}}) {
        const std::string command(r.command);
        if (!HaveTool(command.substr(0, command.find(' ')))) continue;
        ++ran;
        SCOPED_TRACE(command);
        ASSERT_EQ(Shell(command + " -i '" + PathOf("in.ppm") + "' -o '" + PathOf("made.j2k") +
                        "' >/dev/null 2>&1"),
                  0);
        const Stream made = Parse(ReadBytes(PathOf("made.j2k")));
        ASSERT_GE(made.parts.size(), 3u);
        std::vector<Placement> cases = Placements(made);
        if (r.marked)
            for (Placement& p : Placements(WithPpt(made))) cases.push_back({"PPT, " + p.name, p.stream});
        for (const Placement& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), c.stream));
            errors.clear();
            warnings.clear();
            ILImageOwner image;
            EXPECT_EQ(Load(PathOf("case.j2k"), &image.image), IL_OK) << LastError();
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(warnings.empty());
            std::remove(PathOf("peer.ppm").c_str());
            Shell("opj_decompress -i '" + PathOf("case.j2k") + "' -o '" + PathOf("peer.ppm") +
                  "' >/dev/null 2>&1");
            const Pam peer = NetpbmPam("cat '" + PathOf("peer.ppm") + "'");
            ASSERT_GT(peer.width, 0u);
            if (image.image.width) {
                EXPECT_TRUE(SamePam(OurPam(image.image, 3), peer));
            }
        }
        // Tile 0's tile-part 1 dropped: the first tile-part's list gives
        // the packets of tile-part 2 where they stood.
        if (r.marked) continue;
        Stream dropped = made;
        std::vector<uint32_t> tile0;
        for (const TilePart& p : made.parts)
            if (p.tile() == 0) tile0.insert(tile0.end(), p.lengths.begin(), p.lengths.end());
        size_t k = 0, count = 0, drop = 1;
        for (const TilePart& p : made.parts) count += p.tile() == 0;
        if (made.parts[drop].tile() != 0 || count < 3) continue;
        dropped.parts.erase(dropped.parts.begin() + static_cast<long>(drop));
        std::vector<std::vector<Bytes>> plt(dropped.parts.size());
        for (size_t i = 0; i < dropped.parts.size(); ++i) {
            TilePart& p = dropped.parts[i];
            if (p.tile() != 0) continue;
            if (k == 0) plt[i] = Plts(tile0);
            p.sot[10] = static_cast<uint8_t>(k++);
            if (p.sot[11]) p.sot[11] = static_cast<uint8_t>(count - 1);
        }
        SCOPED_TRACE("tile-part 1 dropped under its tile's full list");
        ASSERT_TRUE(WriteBytes(PathOf("case.j2k"), Join(dropped, plt, false)));
        errors.clear();
        ILImageOwner image;
        EXPECT_EQ(Load(PathOf("case.j2k"), &image.image), IL_PARTIAL);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("tile 0"), std::string::npos) << errors[0];
    }
    if (ran == 0) GTEST_SKIP() << "no opj_compress and no grk_compress";
}

// The stream in a JP2 file whose code-stream box runs to the file's end
// (length 0), sRGB.
Bytes InJp2(const Bytes& cs) {
    const auto box = [](const char* type, const Bytes& body) {
        Bytes b;
        Put(b, static_cast<uint32_t>(body.size() + 8), 4);
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    size_t siz = 2;
    const uint32_t width = U32At(cs, siz + 6) - U32At(cs, siz + 14),
                   height = U32At(cs, siz + 10) - U32At(cs, siz + 18);
    Bytes ihdr;
    Put(ihdr, height, 4);
    Put(ihdr, width, 4);
    Put(ihdr, U16At(cs, siz + 38), 2);
    ihdr.insert(ihdr.end(), {cs[siz + 40], 7, 0, 0});
    Bytes header = box("ihdr", ihdr);
    const Bytes colr = box("colr", {1, 0, 0, 0, 0, 0, 16});
    header.insert(header.end(), colr.begin(), colr.end());
    Bytes file = box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    for (const Bytes& b : {box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}),
                           box("jp2h", header)})
        file.insert(file.end(), b.begin(), b.end());
    Put(file, 0, 4);
    file.insert(file.end(), {'j', 'p', '2', 'c'});
    file.insert(file.end(), cs.begin(), cs.end());
    return file;
}

// The EOC closes a code-stream, yet one that lacks only it (every
// tile-part whole by its length, every packet there) has lost nothing:
// 1, silently, raw or in a JP2 box running to the file's end, by both
// loads. Where the packets of its last tile also end early, the missing
// EOC tells that the data were cut there rather than truncated by an
// encoder: 2, naming the tile (the header-only load, which reads no
// packets, cannot tell it).
TEST_F(Jpeg2000LengthMarkers, CodestreamWithoutItsEoc) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "no opj_compress";
    ASSERT_TRUE(WriteBytes(PathOf("in.ppm"), DetailPpm(100, 76)));
    h->loadMode = 1;
    for (const char* options : {"-n 3", "-t 32,32 -n 2 -TP R"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Shell(std::string("opj_compress ") + options + " -i '" + PathOf("in.ppm") +
                        "' -o '" + PathOf("made.j2k") + "' >/dev/null 2>&1"),
                  0);
        const Bytes whole = ReadBytes(PathOf("made.j2k"));
        ILImageOwner intact;
        ASSERT_EQ(Load(PathOf("made.j2k"), &intact.image), IL_OK);
        Stream st = Parse(whole);
        TilePart& last = st.parts.back();
        last.body.resize(last.body.size() / 2);
        const Bytes truncated = Join(st, std::vector<std::vector<Bytes>>(st.parts.size()), false);
        const Bytes bare(whole.begin(), whole.end() - 2);
        const struct {
            const char* name;
            Bytes bytes;
            ILResult full;
        } cases[] = {
            {"no EOC", bare, IL_OK},
            {"no EOC, in a JP2 box of length 0", InJp2(bare), IL_OK},
            {"last tile-part truncated", truncated, IL_OK},
            {"last tile-part truncated, no EOC", Bytes(truncated.begin(), truncated.end() - 2),
             IL_PARTIAL},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(WriteBytes(PathOf("case.jp2"), c.bytes));
            errors.clear();
            warnings.clear();
            ILImageOwner image;
            EXPECT_EQ(Load(PathOf("case.jp2"), &image.image), c.full);
            EXPECT_TRUE(warnings.empty());
            if (c.full == IL_OK) {
                EXPECT_TRUE(errors.empty());
                if (c.bytes.size() >= bare.size()) {
                    EXPECT_TRUE(SamePam(OurPam(image.image, 3), OurPam(intact.image, 3)));
                }
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_NE(errors[0].find("tile " + std::to_string(st.parts.back().tile())),
                          std::string::npos)
                    << errors[0];
            }
            // The header-only load reads no packets.
            if (c.full != IL_OK) continue;
            errors.clear();
            ILInfo info;
            EXPECT_EQ(Load(PathOf("case.jp2"), nullptr, &info), IL_OK);
            EXPECT_TRUE(errors.empty());
        }
    }
}

} // namespace length_markers
} // namespace
