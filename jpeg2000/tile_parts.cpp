// Headers of the code-stream: the main header up to the first SOT, the
// tile-part headers (SOT ... SOD), COM segments and the packed packet headers
// of PPM and PPT, read and written (ITU-T T.800 A.4, A.7, A.9).
//   SOT: Lsot 10, Isot (tile index), Psot (tile-part length from the SOT
//        marker; 0: to the end of the data), TPsot (tile-part index),
//        TNsot (tile-parts of the tile, 0 when not given)
//   COM: Lcom, Rcom (1: text), the text
//   PPM: Lppm, Zppm (index), then per tile-part Nppm and its packet headers
//   PPT: Lppt, Zppt (index), packet headers
#include <algorithm>
#include <cstring>

#include "jpeg2000/clusters.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/codestream_state.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/packet_lengths.h"

namespace j2k {

namespace {

// Keeps a PPM or PPT segment in index order.
void store_pp_marker(std::vector<pp_segment>& store, int code, int length, const uint8_t* bytes) {
    if (length < 1) fail("PPM/PPT marker segments must be at least 3 bytes long");
    pp_segment s;
    s.index = bytes[0];
    s.bytes.assign(bytes + 1, bytes + length);
    auto at = std::find_if(store.begin(), store.end(),
                           [&](const pp_segment& k) { return k.index >= s.index; });
    if (at != store.end() && at->index == s.index)
        fail("Multiple PPM/PPT markers with identical indices");
    (void)code;
    store.insert(at, std::move(s));
}

// Takes n bytes across the kept segments, dropping used ones.
template <typename Sink>
void take_ppm(std::vector<pp_segment>& store, int64_t n, Sink sink) {
    while (n > 0) {
        while (!store.empty() && store.front().pos == store.front().bytes.size())
            store.erase(store.begin());
        if (store.empty()) fail("Insufficient packet header data in PPM marker segments");
        pp_segment& s = store.front();
        const int64_t k = std::min<int64_t>(n, static_cast<int64_t>(s.bytes.size() - s.pos));
        sink(s.bytes.data() + s.pos, static_cast<int>(k));
        s.pos += static_cast<size_t>(k);
        n -= k;
    }
}

// The Nppm of the next tile-part, read across segments.
int64_t read_nppm(std::vector<pp_segment>& store) {
    uint32_t v = 0;
    int got = 0;
    take_ppm(store, 4, [&](const uint8_t* b, int k) {
        for (int i = 0; i < k; ++i, ++got)
            v = v << 8 | b[i];
    });
    return v;
}

} // namespace

void codestream_state::handle_header_segment(unsigned place, int tile, int tile_part,
                                             std::vector<pp_segment>* ppt) {
    const int code = markers->code();
    const int length = markers->length();
    const uint8_t* bytes = markers->bytes();
    const marker_info* info = find_marker(code);
    if (!info) return; // unknown: reported by the reader, its segment skipped
    if (!(info->places & place)) {
        warning_report w(messages);
        w << "Ignoring marker segment " << marker_name(code) << " found where it may not appear";
        return;
    }
    switch (info->reader) {
        case marker_reader_kind::parameters:
            tree->root()->dispatch_marker_segment(code, length, bytes, tile, tile_part);
            break;
        case marker_reader_kind::packed_main:
            had_ppm = true;
            store_pp_marker(ppm, code, length, bytes);
            break;
        case marker_reader_kind::packed_tile:
            if (had_ppm) fail("Use of both PPM and PPT marker segments is illegal");
            store_pp_marker(*ppt, code, length, bytes);
            break;
        case marker_reader_kind::tile_parts:
            // A TLM that does not read, or would take more than the image's
            // structures may, is no guide: the stream is read without it.
            if (!tlm.add_segment(bytes, length) ||
                static_cast<double>(tlm.bytes()) > static_cast<double>(structure_limit)) {
                tlm.disregard();
                warn(messages, "Ignoring TLM marker segments whose entries cannot be read");
            }
            break;
        case marker_reader_kind::packets: {
            if (length < 1) {
                plt_readable = false;
                break;
            }
            const auto at = std::find_if(plt.begin(), plt.end(),
                                         [&](const pp_segment& k) { return k.index >= bytes[0]; });
            if (at != plt.end() && at->index == bytes[0]) plt_readable = false;
            plt.insert(at, pp_segment{bytes[0], {bytes + 1, bytes + length}});
            break;
        }
        case marker_reader_kind::comment:
            if (tile < 0 && length >= 2)
                comments.emplace_back(reinterpret_cast<const char*>(bytes) + 2,
                                      static_cast<size_t>(length - 2));
            break;
        default:
            break;
    }
}

namespace {

[[noreturn]] void expected_sot(int code) {
    error_report r;
    r << "Invalid marker code found in code-stream!\n\tExpected SOT marker and got "
      << marker_name(code) << ".";
    r.raise();
}

} // namespace

void codestream_state::read_main_header() {
    // Without its COD segment the stream's coding style is unknown: the
    // defaults that would stand in for it decode its data into noise or a
    // flat picture.
    bool had_cod = false;
    while (true) {
        if (!markers->next(false, false)) fail("Missing SOT marker");
        if (markers->code() == marker::SOT) {
            if (!had_cod) fail("The main header has no COD marker segment");
            return;
        }
        // Its capabilities segment comes right after SIZ: refused there,
        // before its coding style reads as damage.
        if (markers->code() == marker::CAP) refuse_high_throughput();
        had_cod = had_cod || markers->code() == marker::COD;
        if (markers->code() == marker::SOC || markers->code() == marker::SOD ||
            markers->code() == marker::EOC || markers->code() == marker::SIZ) {
            expected_sot(markers->code());
        }
        handle_header_segment(in_main_header, -1, 0, nullptr);
    }
}

// Whether the next two bytes are an SOT or EOC marker (or the data end);
// they are left in the input.
bool codestream_state::next_is_sot_or_eoc() {
    uint8_t b[2];
    const int got = static_cast<int>(in->read(b, 2));
    for (int i = got - 1; i >= 0; --i)
        in->put_back(b[i]);
    if (got < 2) return true;
    const int code = b[0] << 8 | b[1];
    return code == marker::SOT || code == marker::EOC;
}

// Damage met between tile-parts: the first is kept for the decoder, which
// reports it as the stream's damage and reads on.
void codestream_state::note_damage(const std::string& text) {
    if (!decoder_reads) {
        error_report r;
        r << text;
        r.raise();
    }
    if (damage_noted) return;
    damage_noted = true;
    damage_found = text;
}

namespace {

// The fields of an SOT segment, and where its marker began.
struct sot_segment {
    int64_t start = 0;
    int isot = 0;
    int64_t psot = 0;
    int tpsot = 0, tnsot = 0;
    // Its place among the tile's tile-parts: a tile of more than 255 has
    // TPsot wrap to 0 at every 256th, and TNsot gives its count mod 256.
    int part = 0;
};

std::string length_fault(int tile) {
    return "The length of a tile-part of tile " + std::to_string(tile) +
           " does not lead to the next tile-part: the code-stream is damaged";
}

sot_index& sots_of(codestream_state& s) {
    if (!s.sots)
        s.sots = std::make_unique<sot_index>(
            *s.in->source(), s.tile_count(),
            s.structure_limit - (s.structures_held ? *s.structures_held : 0));
    return *s.sots;
}

// Whole marker segments standing between the end of the last tile-part and
// the EOC (comments some encoders write there), however many: the EOC's
// position, or -1. Every walk follows the same chain once it meets it, so
// what each walk found is kept at every few segments of its path: a later
// length landing on a walked chain reaches a kept segment within that many
// steps, and a run of millions of segments costs a read of them in memory
// a small part of theirs.
int64_t eoc_after_segments(codestream_state& s, int64_t at) {
    constexpr int kept_every = 64;
    codestream_source& source = *s.in->source();
    std::vector<int64_t> walked;
    int64_t eoc = -1;
    for (int64_t steps = 0;; ++steps) {
        if (const auto known = s.segment_walks.find(at); known != s.segment_walks.end()) {
            eoc = known->second;
            break;
        }
        uint8_t b[4];
        const int64_t got = source.read_at(at, b, 4);
        if (got < 2 || b[0] != 0xFF) break;
        const int code = b[0] << 8 | b[1];
        if (code == marker::EOC) {
            eoc = at;
            break;
        }
        // Delimiters and the markers without a segment cannot stand there.
        if (got < 4 || code < 0xFF40 || code == marker::SOC || code == marker::SOT ||
            code == marker::SOP || code == marker::EPH || code == marker::SOD)
            break;
        const int length = b[2] << 8 | b[3];
        if (length < 2) break;
        if (steps % kept_every == 0) walked.push_back(at);
        at += 2 + length;
    }
    // A node of the table and its bucket.
    constexpr int64_t entry_bytes = 64;
    const int64_t room = s.structure_limit - (s.structures_held ? *s.structures_held : 0);
    if (static_cast<double>(s.segment_walks.size() + walked.size()) * entry_bytes >
        static_cast<double>(room))
        refuse("The code-stream holds more marker segments than the image may take");
    for (const int64_t w : walked)
        s.segment_walks.emplace(w, eoc);
    return eoc;
}

// Where a tile-part read from a source that reads at any position ends, and
// where the next one (or the EOC) begins (-1: none comes; an end of -1: to
// the data's end).
struct tile_part_end {
    int64_t end, next;
    tile_part_fit fit;
};

// The tile-part's length judged by what it leads to: another tile-part's
// SOT, the EOC (after a few whole marker segments) or the data's end; the
// tile-part is then whole, whatever its data hold (no coded byte is 0xFF
// before 0x90 or 0xD9: SOT-like bytes there are damage of the tile's data,
// no tile-part). A length past the data's end, a length that leads nowhere,
// or a Psot of 0, with tile-parts after it, is wrong: the next tile-part is the first after this
// one's header that reads as a header and whose own length leads on, else
// the first that reads as a header. The search starts past the header,
// whose marker segments were read by their lengths: SOT-like bytes inside
// them are no tile-part.
tile_part_end judge_length(codestream_state& s, const sot_segment& sot, int64_t header_end) {
    codestream_source& source = *s.in->source();
    const int64_t claimed = sot.psot == 0 ? -1 : sot.start + sot.psot;
    if (claimed >= 0) {
        switch (landing_at(source, claimed)) {
            case sot_landing::sot:
                return {claimed, claimed, tile_part_fit::leads_to_sot};
            case sot_landing::eoc:
                return {claimed, claimed, tile_part_fit::leads_to_eoc};
            case sot_landing::data_end:
                return {claimed, -1, tile_part_fit::ends_at_data_end};
            case sot_landing::past_end:
                // The last tile-part's, unless tile-parts lie in its span.
                if (const int64_t inner = sots_of(s).first_leading(header_end); inner >= 0)
                    return {inner, inner, tile_part_fit::wrong};
                return {claimed, -1, tile_part_fit::past_data_end};
            case sot_landing::other:
                break;
        }
        if (const int64_t eoc = eoc_after_segments(s, claimed); eoc >= 0)
            return {claimed, eoc, tile_part_fit::leads_to_eoc};
    }
    sot_index& index = sots_of(s);
    int64_t next = index.first_leading(header_end);
    if (next < 0) next = index.first_candidate(header_end);
    if (claimed < 0) {
        // A Psot of 0 runs to the EOC: what follows it is no tile-part.
        const int64_t eoc = index.first_eoc(header_end);
        return next < 0 || (eoc >= 0 && eoc < next)
                   ? tile_part_end{-1, -1, tile_part_fit::zero_to_end}
                   : tile_part_end{next, next, tile_part_fit::wrong};
    }
    return {next >= 0 ? std::min(claimed, next) : claimed, next, tile_part_fit::wrong};
}

// The bytes of the tile-part's data after its header, and where the reading
// goes on after them. A wrong length is damage: the tile keeps what it has
// read, its later tile-parts are skipped.
// `read`: the tile-part is the tile's (not one skipped).
void settle_tile_part(codestream_state& s, const sot_segment& sot, int64_t header_end, bool read) {
    s.current_tile = sot.isot;
    s.next_settled = false;
    if (!(s.in->source()->capabilities() & source_random_access)) {
        s.current_left = sot.psot == 0 ? -1 : sot.psot - (header_end - sot.start);
        return;
    }
    const tile_part_end e = judge_length(s, sot, header_end);
    s.next_settled = true;
    s.next_part_at = e.next;
    s.current_left = e.end < 0 ? -1 : e.end - header_end;
    tile_state* t = s.tiles_live[sot.isot].get();
    if (t && read) {
        // A length that takes in the closing EOC runs past the stream's end.
        tile_part_fit fit = e.fit;
        uint8_t b[2] = {};
        if (fit == tile_part_fit::ends_at_data_end && e.end >= 2 &&
            s.in->source()->read_at(e.end - 2, b, 2) == 2 && (b[0] << 8 | b[1]) == marker::EOC)
            fit = tile_part_fit::past_data_end;
        t->data_record.parts.back().fit = fit;
        s.length_past_end = s.length_past_end || fit == tile_part_fit::past_data_end;
    }
    if (e.fit != tile_part_fit::wrong) return;
    if (t) t->tile_parts_lost = true;
    if (!s.damage_noted) s.note_damage(length_fault(sot.isot));
}

// A tile-part's header passed over by the lengths of its marker segments:
// where its data begin (the header as far as the data go when it has no SOD;
// a delimiter ends it too: a run of SOT-like segments is no header).
int64_t header_end_by_lengths(codestream_source& source, int64_t at) {
    for (;;) {
        uint8_t b[4];
        const int64_t got = source.read_at(at, b, 4);
        const int code = got >= 2 ? b[0] << 8 | b[1] : 0;
        if (code == marker::SOD) return at + 2;
        if (got < 4 || b[0] != 0xFF || (b[2] << 8 | b[3]) < 2 || code == marker::SOT ||
            code == marker::SOC || code == marker::EOC)
            return at;
        at += 2 + (b[2] << 8 | b[3]);
    }
}

// From a source read only in sequence, a tile-part's length that does not
// lead to the next SOT: the next tile-part is the first SOT segment that
// reads as a tile-part header, among the last bytes read (a length a little
// too long) but after the SOT of the tile-part whose length failed, or
// further on. The input is left on it; false when none comes.
bool find_next_sot(codestream_state& s) {
    codestream_input_buffer& in = *s.in;
    constexpr int sot_bytes = 12, behind = codestream_input_buffer::history_room - sot_bytes;
    uint8_t w[behind + sot_bytes];
    int back = behind;
    while (back > 0 && !in.unread(back))
        --back;
    const int got = in.read(w, back + sot_bytes);
    const int64_t first = in.consumed() - got;
    for (int i = back - 1; i >= 0 && first + i > s.last_sot_start; --i)
        if (i + sot_bytes <= got && sot_index::reads_as_sot(w + i, s.tile_count()))
            return in.unread(got - i);
    in.unread(got - back);
    // Byte by byte from where the length led.
    uint8_t b;
    int held = 0;
    while (in.get_byte(b)) {
        if (held == sot_bytes) std::memmove(w, w + 1, --held);
        w[held++] = b;
        if (held == sot_bytes && sot_index::reads_as_sot(w, s.tile_count()))
            return in.unread(sot_bytes);
    }
    return false;
}

// Goes on where the judging of the last tile-part's length found the next
// tile-part (or the EOC); false at the end.
bool go_to_settled_next(codestream_state& s) {
    s.next_settled = false;
    const int64_t gap = s.next_part_at - s.in->consumed();
    if (s.next_part_at < 0 || gap < 0 || s.in->skip(gap) < gap || !s.markers->next(true, true)) {
        s.at_end = true;
        return false;
    }
    return true;
}

// Skips the rest of the tile-part whose data came last (the packet reader
// consumes it when it runs) and finds the next marker; false at the end.
bool skip_to_next_marker(codestream_state& s) {
    if (s.current_left < 0) {
        s.at_end = true;
        return false;
    }
    const bool ran_out = s.in->skip(s.current_left) < s.current_left;
    const int ended = s.current_tile;
    s.current_left = 0;
    s.current_tile = -1;
    if (s.next_settled) return go_to_settled_next(s);
    // Read only in sequence: the length is judged by what follows it.
    uint8_t b;
    if (ran_out || !s.in->read(&b, 1)) {
        s.at_end = true;
        return false;
    }
    s.in->put_back(b);
    // The next tile-part starts where the data of this one end: with
    // neither SOT nor EOC there, the length was wrong and the data around
    // are damaged. The search for the SOT skips what does not count as a
    // marker. The tile keeps what it read; its later tile-parts are
    // skipped, as after a lost one.
    if (!s.next_is_sot_or_eoc()) {
        if (tile_state* t = ended >= 0 ? s.tiles_live[ended].get() : nullptr) {
            t->tile_parts_lost = true;
            if (!t->data_record.parts.empty())
                t->data_record.parts.back().fit = tile_part_fit::wrong;
        }
        s.note_damage(length_fault(ended));
        if (!find_next_sot(s)) {
            s.at_end = true;
            return false;
        }
    }
    if (!s.markers->next(true, true)) {
        s.at_end = true;
        return false;
    }
    return true;
}

// A tile-part the TLM does not give where it stands: the tile that lost or
// changed one keeps what came before, as after a lost tile-part.
void take_tlm_fault(codestream_state& s, const tile_part_fault& f) {
    if (f.text.empty()) return;
    if (f.tile < s.tile_count())
        if (tile_state* t = s.tiles_live[static_cast<size_t>(f.tile)].get())
            t->tile_parts_lost = true;
    s.note_damage(f.text);
}

// The end of the tile-parts: at the closing EOC, every tile-part the TLM
// gives has come.
bool end_of_tile_parts(codestream_state& s) {
    if (s.markers->final_eoc()) take_tlm_fault(s, s.tlm.check_end());
    return false;
}

// The SOT segment the reader stands on, checked and counted.
sot_segment read_sot(codestream_state& s) {
    if (s.markers->code() != marker::SOT) {
        s.at_end = true;
        expected_sot(s.markers->code());
    }
    sot_segment sot;
    sot.start = s.in->consumed() - 12;
    s.last_sot_start = sot.start;
    const uint8_t* b = s.markers->bytes();
    sot.isot = b[0] << 8 | b[1];
    sot.psot = static_cast<int64_t>(b[2]) << 24 | b[3] << 16 | b[4] << 8 | b[5];
    sot.tpsot = b[6];
    sot.tnsot = b[7];
    if (sot.isot >= s.tile_count())
        invalid_segment(marker::SOT, "tile index " + std::to_string(sot.isot) + " not below the " +
                                         std::to_string(s.tile_count()) + " tiles");
    if (sot.psot != 0 && sot.psot < 14)
        invalid_segment(marker::SOT, "Psot " + std::to_string(sot.psot) + " below 14");
    uint16_t& seen = s.tile_parts_seen[sot.isot];
    seen = static_cast<uint16_t>(std::min(seen + 1, 65535));
    take_tlm_fault(s, s.tlm.check(sot.isot, sot.psot));
    return sot;
}

// Beyond the announced last tile-part and out of sequence: no part of the
// tile, skipped as those of a tile already read.
bool is_stray(const codestream_state& s, const sot_segment& sot) {
    const tile_state* live = s.tiles_live[sot.isot].get();
    return live && ((live->tnsot != 0 && live->tile_parts_read >= live->tnsot &&
                     sot.tpsot != (live->tile_parts_read & 0xFF)) ||
                    live->tile_parts_lost);
}

// Passes over a tile-part that is not read: its data, and its packed
// headers.
void skip_tile_part(codestream_state& s, const sot_segment& sot) {
    if (s.had_ppm) take_ppm(s.ppm, read_nppm(s.ppm), [](const uint8_t*, int) {});
    codestream_source& source = *s.in->source();
    int64_t header_end = source.capabilities() & source_random_access
                             ? header_end_by_lengths(source, sot.start + 12)
                             : sot.start + 12;
    if (sot.psot != 0) header_end = std::min(header_end, sot.start + sot.psot);
    s.in->skip(header_end - s.in->consumed());
    settle_tile_part(s, sot, header_end, false);
}

// The tile's count of tile-parts (TNsot): kept, and held to one value mod
// 256. Past 255 tile-parts TPsot wraps and TNsot is the count mod 256: once
// TPsot has wrapped the count is the next that agrees with it. A tile-part
// in sequence after the announced last one before any wrap shows either a
// TNsot too small or a tile of more than 255 tile-parts: it is read like the
// others, and the end of the tile-parts tells which.
void count_tile_parts(codestream_state& s, tile_state& t, const sot_segment& sot) {
    if (sot.tnsot != 0) {
        if (t.tnsot != 0 && (t.tnsot & 0xFF) != sot.tnsot) {
            error_report r;
            r << "The number of tile-parts for tile number " << sot.isot
              << " is identified by different non-zero values in different SOT markers for the "
                 "tile!";
            r.raise();
        }
        if (t.tnsot == 0) t.tnsot = t.data_record.announced = sot.tnsot;
    }
    if (t.tnsot == 0) return;
    const bool wrapped = sot.part >= 256;
    if (wrapped) {
        while (t.tnsot <= sot.part)
            t.tnsot += 256;
        t.data_record.announced = t.tnsot;
        s.beyond_tnsot.erase(sot.isot);
    } else if (sot.part >= t.tnsot) {
        s.beyond_tnsot.insert(sot.isot);
    }
}

// At the end of the tile-parts: a tile that went on past its TNsot and never
// wrapped had a TNsot too small (reported once).
void report_beyond_tnsot(codestream_state& s) {
    if (s.beyond_tnsot.empty()) return;
    const int tile = *s.beyond_tnsot.begin();
    s.beyond_tnsot.clear();
    if (s.more_tile_parts_than_announced) return;
    s.more_tile_parts_than_announced = true;
    const tile_state* t = s.tiles_live[static_cast<size_t>(tile)].get();
    warning_report w(s.messages);
    w << "Tile " << tile << " has more tile-parts than its TNsot of "
      << (t ? t->data_record.announced : 0) << "; all are read";
}

// The marker segments up to SOD; answers the tile-part's PPT segments.
std::vector<pp_segment> read_header_segments(codestream_state& s, const sot_segment& sot) {
    std::vector<pp_segment> ppt;
    s.plt.clear();
    s.plt_readable = true;
    const unsigned place = sot.part == 0 ? in_first_tile_part : in_later_tile_part;
    while (true) {
        const bool read = s.markers->next(false, false);
        if (!read && s.in->exhausted()) {
            s.at_end = true;
            break;
        }
        if (read && s.markers->code() == marker::SOD) break;
        if (!read || s.markers->code() == marker::SOT || s.markers->code() == marker::SOC ||
            s.markers->code() == marker::EOC)
            fail(
                "Found non-marker code while looking for SOD marker to terminate a tile-part "
                "header.  Chances are that a marker segment length field is incorrect!");
        s.handle_header_segment(place, sot.isot, sot.part, &ppt);
    }
    return ppt;
}

// Packed packet headers of this tile-part go to the tile's source.
void take_packed_headers(codestream_state& s, tile_state& t, std::vector<pp_segment>& ppt) {
    if (!s.had_ppm && ppt.empty()) return;
    if (!t.packed_headers) t.packed_headers = std::make_unique<packed_header_input>(&s.pool);
    packed_header_input* dst = t.packed_headers.get();
    auto append = [dst](const uint8_t* bytes, int k) { dst->append(bytes, k); };
    if (s.had_ppm) {
        take_ppm(s.ppm, read_nppm(s.ppm), append);
    } else {
        for (pp_segment& p : ppt)
            append(p.bytes.data(), static_cast<int>(p.bytes.size()));
    }
}

// The bytes of the tile-part's data after its header (-1: to the end),
// and its entry in the tile's record.
void start_tile_part_data(codestream_state& s, tile_state& t, const sot_segment& sot) {
    const int64_t header_end = s.in->consumed();
    if (sot.psot != 0 && sot.psot < header_end - sot.start)
        invalid_segment(marker::SOT,
                        "Psot " + std::to_string(sot.psot) + " shorter than the tile-part header");
    tile_data_record::part& part = t.data_record.parts.emplace_back();
    if (!s.plt.empty() && s.plt_readable) {
        std::vector<std::vector<uint8_t>> segments;
        for (pp_segment& p : s.plt)
            segments.push_back(std::move(p.bytes));
        part.lengths_given = read_packet_lengths(segments, part.packet_lengths);
    }
    s.plt.clear();
    if (s.at_end) {
        // The header ran out: its length, whatever it says, runs past the
        // data's end.
        t.data_record.parts.back().fit = tile_part_fit::past_data_end;
        s.length_past_end = true;
        s.current_tile = sot.isot;
        s.current_left = 0;
        return;
    }
    settle_tile_part(s, sot, header_end, true);
}

} // namespace

bool codestream_state::read_tile_part_header() {
    for (;;) {
        if (at_end) {
            report_beyond_tnsot(*this);
            return false;
        }
        if ((current_tile >= 0 || current_left != 0) && !skip_to_next_marker(*this)) {
            report_beyond_tnsot(*this);
            return end_of_tile_parts(*this);
        }
        sot_segment sot = read_sot(*this);
        if (released[sot.isot] || is_stray(*this, sot)) {
            skip_tile_part(*this, sot); // a discarded tile
            continue;
        }
        tile_state* t = tiles_live[sot.isot].get();
        if (!t) t = &make_tile(sot.isot);
        if (sot.tpsot != (t->tile_parts_read & 0xFF)) {
            // The tile keeps what came before the gap; this tile-part and
            // the tile's later ones are skipped, the other tiles read on.
            t->tile_parts_lost = true;
            note_damage("Missing or out-of-sequence tile-parts for tile number " +
                        std::to_string(sot.isot) + " in code-stream!");
            skip_tile_part(*this, sot);
            continue;
        }
        sot.part = t->tile_parts_read;
        count_tile_parts(*this, *t, sot);
        std::vector<pp_segment> ppt = read_header_segments(*this, sot);
        ++t->tile_parts_read;
        take_packed_headers(*this, *t, ppt);
        start_tile_part_data(*this, *t, sot);
        return true;
    }
}

std::vector<int> codestream_ref::scan_tile_parts() {
    if (s_->in)
        while (s_->read_tile_part_header()) {}
    return std::vector<int>(s_->tile_parts_seen.begin(), s_->tile_parts_seen.end());
}

codestream_ref::tile_part_survey codestream_ref::survey_tile_parts() {
    tile_part_survey survey;
    if (!s_->in) return survey;
    // Damage is noted and the walk goes on, as in a decoding; a fault that
    // ends it is the first damage unless one came before.
    s_->decoder_reads = true;
    try {
        while (s_->read_tile_part_header()) {
            const tile_state* t = s_->tiles_live[static_cast<size_t>(s_->current_tile)].get();
            survey.tile_data = survey.tile_data || s_->current_left != 0 || s_->had_ppm ||
                               (t && t->packed_headers);
        }
        survey.walked = true;
    } catch (const refusal&) {
        throw;
    } catch (const failure& f) {
        survey.damage = f.what();
    }
    if (s_->damage_noted) survey.damage = s_->damage_found;
    // Tiles no tile-part brings, and tiles whose tile-parts show their data
    // cut, as the decoding judges them.
    for (int i = 0; i < s_->tile_count(); ++i) {
        const tile_state* t = s_->tiles_live[static_cast<size_t>(i)].get();
        if (!s_->tile_has_samples(i)) continue;
        if (t && t->tile_parts_read > 0 && !tile_parts_cut(t->data_record)) continue;
        if (survey.cut_tiles++ == 0) survey.first_cut = i;
    }
    return survey;
}

void codestream_ref::write_main_header() {
    codestream_output_buffer& out = *s_->out;
    out.put_word(marker::SOC);
    s_->tree->root()->count_marker_bytes(&out, -1, 0);
    for (const std::string& text : s_->comments) {
        if (text.size() > 65531) fail("Invalid argument");
        out.put_word(marker::COM);
        out.put_word(static_cast<uint32_t>(text.size() + 4)); // Lcom
        out.put_word(1);                                      // Rcom: text
        out.put_block(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    }
}

void codestream_ref::write_tile_part_header(int tile, int tile_part, int64_t body_length,
                                            int tnsot) {
    if (tile < 0 || tile >= s_->tile_count()) fail("Invalid argument");
    if (tile_part > 254) {
        error_report r;
        r << "Too many tile-parts for tile " << tile;
        r.raise();
    }
    j2k_params& root = *s_->tree->root();
    // The segments are counted first: counting marks nothing differently
    // from writing, so the count equals what is written.
    const int header = root.count_marker_bytes(nullptr, tile, tile_part) + 14;
    codestream_output_buffer& out = *s_->out;
    out.put_word(marker::SOT);
    out.put_word(marker::sot_length);                           // Lsot
    out.put_word(static_cast<uint32_t>(tile));                  // Isot
    out.put_dword(static_cast<uint32_t>(header + body_length)); // Psot
    out.put_byte(static_cast<uint8_t>(tile_part));              // TPsot
    out.put_byte(static_cast<uint8_t>(tnsot));                  // TNsot
    root.count_marker_bytes(&out, tile, tile_part);
    out.put_word(marker::SOD);
}

void codestream_ref::write_body(const uint8_t* bytes, int64_t count) {
    codestream_output_buffer& out = *s_->out;
    while (count > 0) {
        const int n = static_cast<int>(std::min<int64_t>(count, 1 << 20));
        out.put_block(bytes, n);
        bytes += n;
        count -= n;
    }
}

void codestream_ref::write_eoc() {
    s_->out->put_word(marker::EOC);
    s_->out->flush();
}

int64_t codestream_ref::bytes_written() const {
    if (!s_->out) return 0;
    s_->out->flush();
    return s_->out->total();
}

} // namespace j2k
