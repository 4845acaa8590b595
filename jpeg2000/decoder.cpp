#include "jpeg2000/decoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "jpeg2000/block_row_workers.h"
#include "jpeg2000/codestream_state.h"
#include "jpeg2000/coding_params.h"
#include "jpeg2000/line_stages.h"
#include "jpeg2000/markers.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/packets.h"
#include "jpeg2000/processor.h"

namespace j2k {

namespace {

// One tile being decoded: its packets, its components' stage trees and the
// rows of the colour-transformed components that wait to be taken.
struct open_tile {
    tile_ref ref;
    std::unique_ptr<tile_packets> packets;
    sample_pool pool;
    std::vector<std::unique_ptr<line_stage>> tops; // per visible component
    std::vector<sample_line> lines;
    std::vector<std::deque<std::vector<int32_t>>> waiting;
    // With workers, the colour-transformed components pull batches of
    // their rows on three threads: batch_rows lines each, rows_pulled so far.
    std::vector<sample_line> batch_lines[3];
    int64_t rows_pulled = 0;
    std::vector<std::vector<int32_t>> spare; // waiting rows taken, for reuse
    // Per visible component: rows given out, and the first of the rows that
    // no coded data reach (for the colour-transformed components, the last
    // of theirs): from there the rows are the level shift of zero, filled
    // without the stages.
    std::vector<int64_t> given, zero_from;
    // Per visible component: the last row the tile gave was its fill, and
    // it still stands where it went (rows sought into one buffer).
    std::vector<uint8_t> filled;

    std::vector<int32_t> spare_row(int64_t width) {
        std::vector<int32_t> row;
        if (!spare.empty()) {
            row = std::move(spare.back());
            spare.pop_back();
        }
        row.resize(static_cast<size_t>(width));
        return row;
    }
    // Per visible component: its region, from the tile grid (known even
    // when the tile's headers fail).
    std::vector<rect> regions;
    int components_left = 0;
    bool ycc = false, failed = false;
    // No packet of the tile brings a coded byte: every row is the level
    // shift of zero, and nothing of the tile is built to decode it.
    bool flat = false;
    // What its structures hold, counted in the decoder's total while open.
    int64_t cost = 0;
    int64_t* held = nullptr;

    void fail_quietly() {
        failed = true;
        tops.clear();
        packets.reset();
        waiting.clear();
    }

    ~open_tile() {
        tops.clear();
        packets.reset();
        if (ref.exists()) ref.release();
        if (held) *held -= cost;
    }
};

// What a tile's decoding holds from the start besides its coded data: the
// layer count of every precinct of every component (the packets name them
// all), and for the decoded components a row of code-blocks per band and a
// few lines per level. The records of code-blocks and precincts are made as
// packets bring them, counted by the packet reader. Counted in doubles: hostile sizes overflow 64
// bits.
double tile_structure_bytes(const tile_state& ts, int first, int n) {
    double bytes = 0;
    for (const tile_component_state& tc : ts.components) {
        const bool decoded = tc.index >= first && tc.index < first + n;
        for (const resolution_state& rs : tc.resolutions) {
            bytes += static_cast<double>(rs.precinct_count.y) *
                     static_cast<double>(rs.precinct_count.x) * 2 * sizeof(uint16_t);
            for (const subband_state& sb : rs.bands) {
                bytes += sizeof(band_blocks);
                if (!decoded || sb.region.empty()) continue;
                bytes += static_cast<double>(std::min(sb.block_size.y, sb.region.size.y)) *
                             static_cast<double>(sb.region.size.x) * sizeof(float) +
                         static_cast<double>(sb.block_count.x) * sizeof(std::vector<uint8_t>);
            }
            if (decoded) bytes += 8.0 * static_cast<double>(rs.region.size.x) * sizeof(float);
        }
    }
    return bytes;
}

// A row of the top stage to the component's samples: the DC level shift,
// rounding on the irreversible path, and clamping to the precision.
[[gnu::always_inline]] inline void emit_row_on(const sample_line& line, int precision,
                                               bool is_signed, int32_t* dst) {
    const int p = precision;
    const int32_t shift = is_signed ? 0 : int32_t{1} << (p - 1);
    const int32_t lo = is_signed ? -(int32_t{1} << (p - 1)) : 0;
    const int32_t hi =
        is_signed ? (int32_t{1} << (p - 1)) - 1 : static_cast<int32_t>((int64_t{1} << p) - 1);
    const int64_t w = line.width;
    if (line.absolute) {
        // Clamped before the shift, which then cannot overflow: 32-bit
        // lanes throughout (comparisons, not std::clamp: no call per sample
        // in unoptimised builds).
        const int32_t* src = line.samples<int32_t>();
        const int32_t below = lo - shift, above = hi - shift;
        for (int64_t x = 0; x < w; ++x) {
            const int32_t v = src[x] < below ? below : src[x] > above ? above : src[x];
            dst[x] = v + shift;
        }
        return;
    }
    // Round half up in the float domain, clamped first so that damaged data
    // (even NaN: the comparisons pick the bound) converts safely.
    const float flo = static_cast<float>(lo - shift), fhi = static_cast<float>(hi - shift);
    const float* src = line.samples<float>();
    for (int64_t x = 0; x < w; ++x) {
        const float f = std::min(fhi, std::max(flo, src[x] + 0.5f));
        dst[x] = static_cast<int32_t>(std::floor(f)) + shift;
    }
}

#if defined(J2K_AVX2_KERNELS)
[[gnu::target("avx2")]] void emit_row_avx2(const sample_line& line, int precision, bool is_signed,
                                           int32_t* dst) {
    emit_row_on(line, precision, is_signed, dst);
}
#endif

void emit_row(const sample_line& line, int precision, bool is_signed, int32_t* dst) {
#if defined(J2K_AVX2_KERNELS)
    if (processor_has_avx2()) return emit_row_avx2(line, precision, is_signed, dst);
#endif
    emit_row_on(line, precision, is_signed, dst);
}

// Rows of the three colour-transformed components pulled at once when
// workers share the lines: enough work per thread to outweigh the hand-over.
constexpr int64_t batch_rows = 32;

// The inverse colour transform of one row of the first three components:
// RCT on integers, ICT on floats.
void inverse_colour_transform(sample_line* lines) {
    const int64_t w = lines[0].width;
    if (lines[0].absolute) {
        int32_t* p0 = lines[0].samples<int32_t>();
        int32_t* p1 = lines[1].samples<int32_t>();
        int32_t* p2 = lines[2].samples<int32_t>();
        for (int64_t i = 0; i < w; ++i) {
            const int64_t y = p0[i], cb = p1[i], cr = p2[i];
            const int64_t g = y - ((cb + cr) >> 2);
            p0[i] = static_cast<int32_t>(cr + g);
            p1[i] = static_cast<int32_t>(g);
            p2[i] = static_cast<int32_t>(cb + g);
        }
        return;
    }
    float* p0 = lines[0].samples<float>();
    float* p1 = lines[1].samples<float>();
    float* p2 = lines[2].samples<float>();
    for (int64_t i = 0; i < w; ++i) {
        const float y = p0[i], cb = p1[i], cr = p2[i];
        p0[i] = y + 1.402f * cr;
        p1[i] = y - 0.3441362862010222f * cb - 0.7141362862010222f * cr;
        p2[i] = y + 1.772f * cb;
    }
}

} // namespace

struct codestream_decoder::state {
    codestream_ref cs;
    codestream_state& s;
    int n = 0;
    coords first, count; // tiles meeting the region
    block_work work;
    std::unique_ptr<block_row_workers> workers;
    // Bodies of tile-parts met ahead of their tile.
    std::map<int, tile_data> data;
    // Bytes the open tiles' structures may take, and take now; declared
    // before the tiles, which give theirs back as they go.
    int64_t limit = INT64_MAX, held = 0;
    int64_t data_bytes = 0; // of the tiles opened so far
    int tiles_started = 0;
    int64_t rows_through_stages = 0, tiles_built = 0;
    // Open tiles by tile row; per component its tile row and rows left there.
    std::map<int64_t, std::vector<std::unique_ptr<open_tile>>> rows;
    int64_t rows_opened = 0;
    std::vector<int64_t> tile_row, left;
    // Per component: rows pulled by seek_canvas_row, and the last of them
    // (one zero sample for a component without samples).
    std::vector<int64_t> pulled;
    std::vector<std::vector<int32_t>> current;
    // The last seek left every component's row as the one before it held.
    bool rows_unchanged = false;
    bool complete = true, reversible = true, ycc = false;
    bool skip_damaged = false, damaged = false, quiet_cuts = false;
    // Causes of damage met after the first, which alone is reported.
    std::set<std::string> damage_causes;
    int later_damage = 0;
    // Tiles whose data end inside their packets or tile-parts: the first
    // of them and how many.
    int first_cut = -1, cuts = 0;
    // Some tile's tile-parts came between those of another.
    bool interleaved = false;
    // A one-component stream's coding style asked for the colour transform
    // (said once).
    bool colour_transform_ignored = false;

    explicit state(codestream_ref c) : cs(c), s(*c.s_) {
        work.messages = s.messages;
        s.decoder_reads = true;
        s.structures_held = &held;
    }
    bool read_tile_part();
    tile_part_fit fit_by_next_marker();
    tile_data take_tile_data(int index);
    rect tile_component_region(int64_t ty, int64_t tx, int c) const;
    void start_tile(open_tile& t, int64_t ty, int64_t tx);
    tile_state* take_tile(open_tile& t, int index, int64_t ty, int64_t tx, tile_data& d,
                          packets_read& read);
    void refuse_without_data(const tile_state* ts, const tile_data& d);
    void admit_tile(open_tile& t, const tile_state* ts, int index);
    void answer_packets_read(const open_tile& t, int index, packets_read read);
    void settle_colour_transform(open_tile& t, const tile_state& ts);
    void build_tile_lines(open_tile& t, const tile_state& ts);
    bool holds_nothing(int index, tile_data& d, packets_read& read) const;
    packets_read read_tile_packets(open_tile& t, tile_state& ts, tile_data d);
    void open_tile_row(int64_t ty);
    void done_with(int64_t ty);
    // The next row of component c; `kept`: out holds the row before, as
    // given. False when the row is that one unchanged.
    bool pull_row(int c, int32_t* out, bool kept);
    bool tile_row_of(open_tile& t, int c, int32_t* out, bool kept);
    void tile_row_from_stages(open_tile& t, int c, int32_t* dst);
    void pull_colour_rows(open_tile& t);
    void damage(const std::string& text);
};

// Damage the tile survives (its picture is decoded as far as it is sound):
// an error, unless damaged tiles are skipped; then it is reported and the
// decoding goes on.
void codestream_decoder::state::damage(const std::string& text) {
    const failure f(text);
    if (!skip_damaged) throw f;
    // The first cause is the message; other causes are counted, the same
    // cause in several tiles once.
    if (!damage_causes.insert(text).second) return;
    if (damaged) {
        ++later_damage;
        return;
    }
    report(s.messages, f);
    damaged = true;
}

bool codestream_decoder::state::read_tile_part() {
    const int before_tile = s.current_tile;
    const bool more = s.read_tile_part_header();
    if (!s.damage_found.empty()) damage(std::exchange(s.damage_found, {}));
    if (!more) return false;
    tile_state& t = *s.tiles_live[static_cast<size_t>(s.current_tile)];
    if (t.tile_parts_read > 1 && s.current_tile != before_tile) interleaved = true;
    tile_data& d = data[s.current_tile];
    // A source that reads at any position keeps the body: only its place
    // is noted.
    codestream_source* source = s.in->source();
    const int64_t before = d.size();
    if (source->capabilities() & source_random_access) {
        const int64_t at = s.in->consumed();
        d.add_part(source, at, s.in->skip(s.current_left < 0 ? INT64_MAX : s.current_left));
    } else {
        uint8_t chunk[4096];
        int64_t left_bytes = s.current_left;
        while (left_bytes != 0) {
            const int want = left_bytes < 0
                                 ? static_cast<int>(sizeof chunk)
                                 : static_cast<int>(std::min<int64_t>(left_bytes, sizeof chunk));
            const int got = s.in->read(chunk, want);
            if (got <= 0) break;
            d.append(chunk, got);
            if (left_bytes > 0) left_bytes -= got;
        }
    }
    // The body runs to its length, and on to the next tile-part or the
    // stream's closing EOC; one of unknown length runs to that EOC. An EOC
    // ending the data is no part of them. The walk has judged the length
    // against the stream's tile-parts where the source reads at any
    // position (marker segments whole before the EOC included); a source
    // read in sequence shows the next two bytes.
    const int64_t got = d.size() - before;
    uint8_t end[2] = {};
    if (got >= 2) d.read(d.size() - 2, end, 2);
    const bool eoc = (end[0] << 8 | end[1]) == marker::EOC;
    const bool short_body = s.current_left >= 0 && got < s.current_left;
    tile_data_record::part& part = t.data_record.parts.back();
    part.start = before;
    if (short_body)
        part.fit = tile_part_fit::past_data_end;
    else if (s.current_left < 0)
        part.fit = eoc ? tile_part_fit::zero_to_end : tile_part_fit::ends_at_data_end;
    else if (part.fit == tile_part_fit::unknown)
        part.fit = fit_by_next_marker();
    if (eoc && (s.current_left < 0 || short_body)) d.drop_end(2);
    t.data_record.size = d.size();
    if (s.current_left > 0) s.current_left = 0;
    return true;
}

// How the length of the tile-part just read agrees with the marker after
// it, read in sequence; the input stays where it is.
tile_part_fit codestream_decoder::state::fit_by_next_marker() {
    uint8_t b[2];
    const int got = s.in->read(b, 2);
    for (int i = got - 1; i >= 0; --i)
        s.in->put_back(b[i]);
    const int code = b[0] << 8 | b[1];
    if (got == 2 && code == marker::SOT) return tile_part_fit::leads_to_sot;
    if (got == 2 && code == marker::EOC) return tile_part_fit::leads_to_eoc;
    return got == 0 ? tile_part_fit::ends_at_data_end : tile_part_fit::wrong;
}

// The tile's tile-parts are read up to the last it announces (or to the end
// of the data), keeping the bodies of other tiles met on the way. A TNsot
// too small shows itself by a further tile-part of the tile in sequence:
// when the announced last one came last, the tile-part after it is read
// too; when the tiles' tile-parts are interleaved and their bodies are only
// noted (the source reads at any position), every tile-part to the end.
tile_data codestream_decoder::state::take_tile_data(int index) {
    const bool noted = s.in->source()->capabilities() & source_random_access;
    for (;;) {
        const tile_state* t = s.tiles_live[static_cast<size_t>(index)].get();
        const bool announced = t && t->tnsot != 0 && t->tile_parts_read >= t->tnsot;
        if (announced && !(interleaved && noted) && s.current_tile != index) break;
        // After a lost tile-part nothing more of the tile is read.
        if (t && t->tile_parts_lost) break;
        if (!read_tile_part()) break;
    }
    tile_data d;
    auto found = data.find(index);
    if (found != data.end()) {
        d = std::move(found->second);
        data.erase(found);
    }
    return d;
}

rect codestream_decoder::state::tile_component_region(int64_t ty, int64_t tx, int c) const {
    const rect cell = {{s.tile_origin.y + ty * s.tile_size.y, s.tile_origin.x + tx * s.tile_size.x},
                       s.tile_size};
    const rect t = rect_intersect(cell, s.canvas);
    const coords sub = s.components[static_cast<size_t>(c + s.first_component)].subsampling;
    const coords p = {ceil_div(t.pos.y, sub.y), ceil_div(t.pos.x, sub.x)};
    return {p, {ceil_div(t.end().y, sub.y) - p.y, ceil_div(t.end().x, sub.x) - p.x}};
}

void codestream_decoder::state::open_tile_row(int64_t ty) {
    std::vector<std::unique_ptr<open_tile>>& row = rows[ty];
    for (int64_t tx = first.x; tx < first.x + count.x; ++tx) {
        auto t = std::make_unique<open_tile>();
        t->filled.assign(static_cast<size_t>(n), 0);
        for (int c = 0; c < n; ++c) {
            t->regions.push_back(tile_component_region(ty, tx, c));
            // Components without rows in the tile never come for them.
            if (!t->regions.back().empty()) ++t->components_left;
        }
        try {
            start_tile(*t, ty, tx);
        } catch (const refusal&) {
            throw;
        } catch (const failure& f) {
            if (!skip_damaged) throw;
            t->fail_quietly();
            damage(f.what());
        }
        if (t->components_left == 0) t.reset();
        row.push_back(std::move(t));
    }
}

// Whether the tile's data cannot bring a coded byte, and then what reading
// its packets would answer: no data at all, or zero bytes (each an empty
// packet, without packed headers or markers) fewer than the tile has
// packets. A tile claiming thousands of components, levels or layers with
// one byte of data thus costs its fill, not its structures.
bool codestream_decoder::state::holds_nothing(int index, tile_data& d, packets_read& read) const {
    const tile_state* ts = s.tiles_live[static_cast<size_t>(index)].get();
    if (s.had_ppm || (ts && ts->packed_headers)) return false;
    // Order changes may leave packets out: their count is not bounded below.
    int order = 0;
    if (s.tree->cluster("POC")->read_int(index, -1, "Porder", 0, 0, order)) return false;
    const tile_coding_style style = read_tile_coding_style(*s.tree, index);
    const int64_t size = d.size();
    if (size > 0) {
        if (style.sop || style.eph) return false;
        for (int64_t at = 0; at < size;) {
            const uint8_t *b, *e;
            d.view(at, b, e);
            if (b == e || std::any_of(b, e, [](uint8_t v) { return v != 0; })) return false;
            at += e - b;
        }
    }
    // Each component with samples in the tile has a packet per layer at
    // its lowest resolution at least.
    const int64_t layers = std::min(style.layers, s.max_layers);
    int64_t packets = 0;
    for (int c = 0; c < static_cast<int>(s.components.size()); ++c) {
        const coords sub = s.components[static_cast<size_t>(c)].subsampling;
        const int64_t ty = index / s.tiles.x, tx = index % s.tiles.x;
        const rect cell = {
            {s.tile_origin.y + ty * s.tile_size.y, s.tile_origin.x + tx * s.tile_size.x},
            s.tile_size};
        const rect r = rect_intersect(cell, s.canvas);
        if (ceil_div(r.end().y, sub.y) > ceil_div(r.pos.y, sub.y) &&
            ceil_div(r.end().x, sub.x) > ceil_div(r.pos.x, sub.x))
            packets += layers;
        if (packets > size) break;
    }
    if (size > 0 && size >= packets) return false;
    // Fewer bytes than packets: the data end early, judged as any data that
    // end between packets (a tile no tile-part brought is cut).
    static const tile_data_record none;
    const data_end_verdict end = judge_data_end(ts ? ts->data_record : none,
                                                {packets_stop::how::data_end});
    read = packets == 0                            ? packets_read::all
           : end == data_end_verdict::truncated ? packets_read::data_ended
                                                : packets_read::cut;
    return true;
}

namespace {

// Warnings of a reading of a tile's packets that may be dropped.
struct kept_warnings : message_sink {
    explicit kept_warnings(message_sink* to) : to(to) {}
    void error_line(std::string_view) override {}
    void warning(std::string_view text) override { texts.emplace_back(text); }
    int line_width() const override { return to ? to->line_width() : 80; }
    void pass_on() const {
        if (to)
            for (const std::string& text : texts)
                to->warning(text);
    }
    message_sink* to;
    std::vector<std::string> texts;
};

} // namespace

// A tile whose tile-part headers and the main header both hold progression
// changes is read as other decoders read it, the main header's changes
// first and then the tile's. Where its packets do not read whole that way,
// the tile's changes alone are what it follows (as the standard has it),
// unless that reading finds damage where the first only found the data
// cut short: then the first is kept.
packets_read codestream_decoder::state::read_tile_packets(open_tile& t, tile_state& ts,
                                                          tile_data d) {
    // One reading; with `kept`, its warnings are kept there and a failure
    // counts as damage.
    const auto attempt = [&](bool main_first, tile_data data, kept_warnings* kept) {
        t.packets.reset();
        ts.walker.reset();
        ts.main_progression_first = main_first;
        if (!kept) {
            t.packets = std::make_unique<tile_packets>(ts, std::move(data), limit - held - s.sot_index_bytes());
            return t.packets->read_packets();
        }
        message_sink* const messages = s.messages;
        s.messages = kept;
        packets_read read = packets_read::damaged;
        try {
            t.packets = std::make_unique<tile_packets>(ts, std::move(data), limit - held - s.sot_index_bytes());
            read = t.packets->read_packets();
        } catch (const failure&) {}
        s.messages = messages;
        return read;
    };
    param_cluster* poc = s.tree->cluster("POC");
    const j2k_params* own = poc->find(ts.index, -1);
    const bool both = own && own != poc->head() && own_progression_changes(*own) > 0 &&
                      has_progression_changes(*poc->head());
    if (!both) return attempt(false, std::move(d), nullptr);
    const bool warned = s.warned_sop_numbers;
    kept_warnings first(s.messages);
    const packets_read read = attempt(true, d, &first);
    if (read == packets_read::all) {
        first.pass_on();
        return read;
    }
    s.warned_sop_numbers = warned;
    if (read == packets_read::damaged) return attempt(false, std::move(d), nullptr);
    kept_warnings second(s.messages);
    if (attempt(false, d, &second) == packets_read::all) {
        second.pass_on();
        return packets_read::all;
    }
    s.warned_sop_numbers = warned;
    return attempt(true, std::move(d), nullptr);
}

// The tile's data and, unless no tile-part brought any, its parameters
// (null for such an absent tile, which has nothing to build).
tile_state* codestream_decoder::state::take_tile(open_tile& t, int index, int64_t ty, int64_t tx,
                                                  tile_data& d, packets_read& read) {
    d = take_tile_data(index);
    const tile_state* known = s.tiles_live[static_cast<size_t>(index)].get();
    t.flat = holds_nothing(index, d, read);
    // A tile no tile-part brought has no parameters of its own and nothing
    // to decode: nothing of it is built, and it costs its fill.
    if (t.flat && (!known || known->tile_parts_read == 0)) return nullptr;
    t.ref = cs.fetch_tile(static_cast<int>(ty), static_cast<int>(tx), !t.flat);
    ++tiles_built;
    return t.ref.t_;
}

// A stream whose data has ended without a byte of packets is no image,
// however large its header says it is. One whose tile-part claims bytes
// past the data's end was cut: its picture is the fill, answered as a cut,
// as the header-only load, which sees only the lengths, answers it.
void codestream_decoder::state::refuse_without_data(const tile_state* ts, const tile_data& d) {
    data_bytes += d.size();
    if (data_bytes != 0 || (ts && ts->packed_headers)) return;
    // Look ahead for a tile-part with a body (kept for its tile).
    while (read_tile_part())
        if (data[s.current_tile].size() > 0) break;
    // Other tiles' data, met while looking for this tile's (a first tile
    // that is missing): the stream holds an image without it.
    const bool others = std::any_of(data.begin(), data.end(),
                                    [](const auto& kept) { return kept.second.size() > 0; });
    if (s.at_end && !others && !s.length_past_end) refuse(codestream_ref::no_tile_data);
}

// A few bytes can declare structures of any size: they are counted against
// what the decoding may take before they are built.
void codestream_decoder::state::admit_tile(open_tile& t, const tile_state* ts, int index) {
    const double cost = t.flat ? 0 : tile_structure_bytes(*ts, s.first_component, n);
    if (static_cast<double>(held + s.sot_index_bytes()) + cost > static_cast<double>(limit)) {
        error_report e;
        e << "Tile " << index << " needs " << static_cast<int64_t>(cost / 1048576)
          << " MB for its code-blocks, precincts and lines, more than the image may take";
        e.refuse();
    }
    t.cost = static_cast<int64_t>(cost);
    t.held = &held;
    held += t.cost;
    ++tiles_started;
}

// What reading the packets showed: damage, or data that end early.
void codestream_decoder::state::answer_packets_read(const open_tile& t, int index,
                                                    packets_read read) {
    if (read == packets_read::damaged) damage(t.packets->damage());
    if (read != packets_read::data_ended && read != packets_read::cut) return;
    complete = complete && read == packets_read::data_ended;
    if (read == packets_read::cut) {
        if (cuts++ == 0) first_cut = index;
        if (!quiet_cuts) {
            warning_report w(s.messages);
            w << "Code-stream data of tile " << index << " ends before its last packet";
        }
    }
    // Data that end as an encoder's truncation before the first code-block's
    // bytes, in the only tile or with no other tile's data to come, make no
    // image: refused whole rather than decoded as a flat picture of the size
    // the header claims. Cut data are the fill and a cut, as the header-only
    // load answers them from the lengths alone.
    if (read == packets_read::cut) return;
    const bool others = std::any_of(data.begin(), data.end(),
                                    [](const auto& kept) { return kept.second.size() > 0; });
    const bool alone = count.y * count.x == 1 || (s.at_end && !others);
    if (tiles_started == 1 && alone && (t.flat || !t.packets->coded()))
        refuse("The code-stream's data end before any coded data");
}

// A colour transform the components cannot take is left out: they show as
// coded. A stream of one component was coded without it, whatever its
// coding style says: its picture is whole.
void codestream_decoder::state::settle_colour_transform(open_tile& t, const tile_state& ts) {
    t.ycc = t.ref.uses_colour_transform();
    const tile_component_state* tc = ts.components.data() + s.first_component;
    if (ts.ycc_refused ||
        (t.ycc && (n < 3 || tc[1].region != tc[0].region || tc[2].region != tc[0].region ||
                   tc[1].reversible != tc[0].reversible || tc[2].reversible != tc[0].reversible))) {
        t.ycc = false;
        if (ts.components.size() > 1)
            damage(codestream_ref::colour_transform_fault);
        else if (!colour_transform_ignored) {
            colour_transform_ignored = true;
            warning_report w(s.messages);
            w << codestream_ref::colour_transform_ignored_text;
        }
    }
    reversible = tc[0].reversible;
    ycc = t.ycc;
    for (int c = 0; c < n; ++c)
        if (tc[c].region != t.regions[static_cast<size_t>(c)])
            fail("The tile's components do not lie where the tile grid puts them");
}

// The tile's stages, from code-blocks to lines, and the lines they fill.
void codestream_decoder::state::build_tile_lines(open_tile& t, const tile_state& ts) {
    const tile_component_state* tc = ts.components.data() + s.first_component;
    const tile_sources from{*t.packets, work, t.pool, workers.get()};
    t.lines.resize(static_cast<size_t>(n));
    t.waiting.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        t.tops.push_back(create_tile_component_stages(tc[c], from));
        t.pool.pre_create(t.lines[static_cast<size_t>(c)],
                          std::max<int64_t>(tc[c].region.size.x, 0), tc[c].reversible);
    }
    if (t.ycc && workers)
        for (int k = 0; k < 3; ++k) {
            t.batch_lines[k].resize(static_cast<size_t>(batch_rows));
            for (sample_line& line : t.batch_lines[k])
                t.pool.pre_create(line, std::max<int64_t>(tc[k].region.size.x, 0),
                                  tc[k].reversible);
        }
    t.pool.carve();
    t.given.assign(static_cast<size_t>(n), 0);
    for (int c = 0; c < n; ++c)
        t.zero_from.push_back(t.tops[static_cast<size_t>(c)]->zero_from());
    if (t.ycc) {
        const int64_t last = *std::max_element(t.zero_from.begin(), t.zero_from.begin() + 3);
        std::fill_n(t.zero_from.begin(), 3, last);
    }
}

void codestream_decoder::state::start_tile(open_tile& t, int64_t ty, int64_t tx) {
    const int index = static_cast<int>(ty * s.tiles.x + tx);
    tile_data d;
    packets_read read = packets_read::all;
    tile_state* const ts = take_tile(t, index, ty, tx, d, read);
    refuse_without_data(ts, d);
    admit_tile(t, ts, index);
    if (!t.flat) read = read_tile_packets(t, *ts, std::move(d));
    answer_packets_read(t, index, read);
    if (!ts) return;
    settle_colour_transform(t, *ts);
    if (!t.flat) build_tile_lines(t, *ts);
}

// Component c has taken its last row of tile row ty: tiles no component
// needs any more go.
void codestream_decoder::state::done_with(int64_t ty) {
    auto found = rows.find(ty);
    if (found == rows.end()) return;
    bool any = false;
    for (std::unique_ptr<open_tile>& t : found->second) {
        if (t && --t->components_left == 0) t.reset();
        any = any || t;
    }
    if (!any) rows.erase(found);
}

bool codestream_decoder::state::tile_row_of(open_tile& t, int c, int32_t* out, bool kept) {
    const rect& region = t.regions[static_cast<size_t>(c)];
    if (region.size.x <= 0) return false;
    int32_t* dst = out + (region.pos.x - cs.component_extent(c).pos.x);
    uint8_t& filled = t.filled[static_cast<size_t>(c)];
    if (!t.failed &&
        (t.flat || t.given[static_cast<size_t>(c)]++ >= t.zero_from[static_cast<size_t>(c)])) {
        // A run of fill costs one row of it.
        if (kept && filled) return false;
        std::fill_n(dst, region.size.x,
                    cs.sample_signed(c) ? 0 : int32_t{1} << (cs.sample_precision(c) - 1));
        filled = kept;
        return true;
    }
    filled = false;
    if (!t.failed) {
        try {
            ++rows_through_stages;
            tile_row_from_stages(t, c, dst);
            return true;
        } catch (const refusal&) {
            throw;
        } catch (const failure& f) {
            if (!skip_damaged) throw;
            t.fail_quietly();
            damage(f.what());
        }
    }
    std::fill_n(dst, region.size.x, 0);
    return true;
}

void codestream_decoder::state::tile_row_from_stages(open_tile& t, int c, int32_t* dst) {
    const int64_t width = t.regions[static_cast<size_t>(c)].size.x;
    const int precision = cs.sample_precision(c);
    const bool is_signed = cs.sample_signed(c);
    if (!t.ycc || c >= 3) {
        t.tops[static_cast<size_t>(c)]->produce_line(t.lines[static_cast<size_t>(c)]);
        emit_row(t.lines[static_cast<size_t>(c)], precision, is_signed, dst);
        return;
    }
    std::deque<std::vector<int32_t>>& waiting = t.waiting[static_cast<size_t>(c)];
    if (waiting.empty() && workers) pull_colour_rows(t);
    if (!waiting.empty()) {
        std::copy(waiting.front().begin(), waiting.front().end(), dst);
        t.spare.push_back(std::move(waiting.front()));
        waiting.pop_front();
        return;
    }
    for (int k = 0; k < 3; ++k)
        t.tops[static_cast<size_t>(k)]->produce_line(t.lines[static_cast<size_t>(k)]);
    inverse_colour_transform(t.lines.data());
    for (int k = 0; k < 3; ++k) {
        if (k == c) {
            emit_row(t.lines[static_cast<size_t>(k)], precision, is_signed, dst);
            continue;
        }
        std::vector<int32_t> row = t.spare_row(width);
        emit_row(t.lines[static_cast<size_t>(k)], cs.sample_precision(k), cs.sample_signed(k),
                 row.data());
        t.waiting[static_cast<size_t>(k)].push_back(std::move(row));
    }
}

// The next rows of the three components, each pulled through its stages on
// a thread of its own, then joined by the inverse colour transform and left
// waiting to be taken.
void codestream_decoder::state::pull_colour_rows(open_tile& t) {
    const int64_t n = std::min(batch_rows, t.zero_from[0] - t.rows_pulled);
    if (n <= 0) return;
    block_row_workers::batch lines;
    workers->submit(lines, 3, [&](int k, block_work&) {
        for (int64_t i = 0; i < n; ++i)
            t.tops[static_cast<size_t>(k)]->produce_line(t.batch_lines[k][static_cast<size_t>(i)]);
    });
    workers->wait(lines, work);
    t.rows_pulled += n;
    for (int64_t i = 0; i < n; ++i) {
        sample_line row[3] = {t.batch_lines[0][static_cast<size_t>(i)],
                              t.batch_lines[1][static_cast<size_t>(i)],
                              t.batch_lines[2][static_cast<size_t>(i)]};
        inverse_colour_transform(row);
        for (int k = 0; k < 3; ++k) {
            std::vector<int32_t> out = t.spare_row(row[k].width);
            emit_row(row[k], cs.sample_precision(k), cs.sample_signed(k), out.data());
            t.waiting[static_cast<size_t>(k)].push_back(std::move(out));
        }
    }
}

codestream_decoder::codestream_decoder(codestream_ref cs) : s_(std::make_unique<state>(cs)) {
    s_->n = cs.component_count();
    // Rows carry 32-bit integers: deeper samples would overflow the level
    // shift.
    for (int c = 0; c < s_->n; ++c)
        if (cs.sample_precision(c) > 31) fail("Sample precision above 31 bits is not supported");
    cs.tile_index_range(s_->first, s_->count);
    s_->tile_row.assign(static_cast<size_t>(s_->n), s_->first.y - 1);
    s_->left.assign(static_cast<size_t>(s_->n), 0);
}

codestream_decoder::~codestream_decoder() = default;

bool codestream_decoder::state::pull_row(int c, int32_t* out, bool kept) {
    if (c < 0 || c >= n) fail("Invalid argument");
    int64_t& ty = tile_row[static_cast<size_t>(c)];
    int64_t& rows_left = left[static_cast<size_t>(c)];
    while (rows_left == 0) {
        if (++ty >= first.y + count.y) fail("Invalid argument");
        while (first.y + rows_opened <= ty)
            open_tile_row(first.y + rows_opened++);
        std::vector<std::unique_ptr<open_tile>>& row = rows[ty];
        rows_left = 0;
        for (const std::unique_ptr<open_tile>& t : row)
            if (t) {
                rows_left = std::max<int64_t>(t->regions[static_cast<size_t>(c)].size.y, 0);
                break;
            }
    }
    bool changed = false;
    for (std::unique_ptr<open_tile>& t : rows[ty])
        if (t) changed = tile_row_of(*t, c, out, kept) || changed;
    if (--rows_left == 0) done_with(ty);
    return changed;
}

void codestream_decoder::next_row(int c, int32_t* out) {
    s_->pull_row(c, out, false);
}

void codestream_decoder::for_each_row(const std::function<void(int c, int64_t k)>& due) {
    const codestream_ref cs = s_->cs;
    const int n = s_->n;
    const rect region = cs.component_extent(-1);
    std::vector<int64_t> done(static_cast<size_t>(n), 0);
    for (int64_t y = region.pos.y; y < region.end().y; ++y)
        for (int c = 0; c < n; ++c) {
            const rect e = cs.component_extent(c);
            int64_t& k = done[static_cast<size_t>(c)];
            if (y % cs.component_subsampling(c).y != 0 || k >= e.size.y) continue;
            due(c, k++);
        }
}

void codestream_decoder::seek_canvas_row(int64_t y) {
    state& st = *s_;
    st.rows_unchanged = !st.current.empty();
    if (st.current.empty()) {
        st.current.resize(static_cast<size_t>(st.n));
        st.pulled.assign(static_cast<size_t>(st.n), 0);
        for (int c = 0; c < st.n; ++c)
            st.current[static_cast<size_t>(c)].resize(
                static_cast<size_t>(std::max<int64_t>(st.cs.component_extent(c).size.x, 1)));
    }
    for (int c = 0; c < st.n; ++c) {
        const rect e = st.cs.component_extent(c);
        if (e.size.y <= 0) continue;
        const int64_t want = std::clamp<int64_t>(
            floor_div(y, st.cs.component_subsampling(c).y) - e.pos.y, 0, e.size.y - 1);
        int64_t& pulled = st.pulled[static_cast<size_t>(c)];
        for (; pulled <= want; ++pulled)
            if (st.pull_row(c, st.current[static_cast<size_t>(c)].data(), true))
                st.rows_unchanged = false;
    }
}

bool codestream_decoder::rows_unchanged() const {
    return s_->rows_unchanged;
}

const int32_t* codestream_decoder::row(int c) const {
    return s_->current[static_cast<size_t>(c)].data();
}

void codestream_decoder::set_workers(int workers) {
    s_->workers =
        workers > 0 ? std::make_unique<block_row_workers>(workers, s_->s.messages) : nullptr;
    // The caller's own work runs jobs beside the workers': it reports as
    // they do.
    s_->work.messages = s_->workers ? s_->workers->messages() : s_->s.messages;
}

void codestream_decoder::set_memory_limit(int64_t bytes) {
    s_->limit = bytes;
    s_->s.structure_limit = bytes;
}

void codestream_decoder::skip_damaged_tiles() {
    s_->skip_damaged = true;
}

bool codestream_decoder::damaged() const {
    return s_->damaged;
}

int codestream_decoder::later_damage() const {
    return s_->later_damage;
}

void codestream_decoder::quiet_cuts() {
    s_->quiet_cuts = true;
}

bool codestream_decoder::complete() const {
    return s_->complete;
}

std::string codestream_decoder::cut_message() const {
    return s_->cuts == 0 ? std::string() : cut_text(s_->first_cut, s_->cuts);
}

std::string codestream_decoder::cut_text(int first_tile, int tiles) {
    std::string text = "Code-stream data of tile " + std::to_string(first_tile);
    if (tiles == 1) return text + " ends before its last packet";
    return text + " and " + std::to_string(tiles - 1) +
           (tiles == 2 ? " other tile" : " other tiles") + " end before their last packets";
}

int64_t codestream_decoder::rows_through_stages() const {
    return s_->rows_through_stages;
}

int64_t codestream_decoder::tiles_built() const {
    return s_->tiles_built;
}

bool codestream_decoder::reversible() const {
    return s_->reversible;
}

bool codestream_decoder::colour_transform() const {
    return s_->ycc;
}

std::vector<component_image> codestream_decoder::decode(codestream_ref cs, bool* complete,
                                                        int64_t memory_limit) {
    const int n = cs.component_count();
    std::vector<component_image> images(static_cast<size_t>(n));
    double planes = 0;
    for (int c = 0; c < n; ++c) {
        const rect e = cs.component_extent(c);
        planes += static_cast<double>(e.size.y) * static_cast<double>(e.size.x) * sizeof(int32_t);
    }
    if (planes > static_cast<double>(memory_limit))
        refuse("The image is larger than the memory allowed for it");
    for (int c = 0; c < n; ++c) {
        const rect e = cs.component_extent(c);
        component_image& im = images[static_cast<size_t>(c)];
        im.width = e.size.x;
        im.height = e.size.y;
        im.precision = cs.sample_precision(c);
        im.is_signed = cs.sample_signed(c);
    }
    codestream_decoder d(cs);
    d.set_memory_limit(memory_limit - static_cast<int64_t>(planes));
    // The planes grow as rows arrive.
    d.for_each_row([&](int c, int64_t k) {
        component_image& im = images[static_cast<size_t>(c)];
        im.samples.resize(static_cast<size_t>((k + 1) * im.width));
        d.next_row(c, im.samples.data() + k * im.width);
    });
    for (component_image& im : images) {
        im.samples.resize(static_cast<size_t>(im.width * im.height));
        im.reversible = d.reversible();
    }
    for (int c = 0; c < n && c < 3; ++c)
        images[static_cast<size_t>(c)].colour_transform = d.colour_transform();
    if (complete) *complete = d.complete();
    return images;
}

std::vector<component_image> codestream_decoder::decode(codestream_source& source, bool* complete,
                                                        int64_t memory_limit,
                                                        message_sink* messages) {
    codestream_ref cs = codestream_ref::create_input(&source, messages);
    codestream_guard guard(cs);
    return decode(cs, complete, memory_limit);
}

} // namespace j2k
