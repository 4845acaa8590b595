#include "jpeg2000/packets.h"

#include <algorithm>
#include <cstring>

#include "jpeg2000/cod.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/markers.h"
#include "jpeg2000/messages.h"

namespace j2k {

namespace {

// Packet data ran out: between two packets, or inside one; or a tile-part
// header or the EOC stood inside them.
struct truncated {
    bool between = false, header_inside = false;
};

// A packet header that cannot be right: a marker met inside it (its code),
// or a value the header syntax cannot hold (code_too_large, code_inclusion,
// or no code and the text to report). `at`: where the marker starts.
struct header_fault {
    int code = 0;
    int64_t at = -1;
    const char* text = nullptr;
};
constexpr int code_too_large = 13, code_inclusion = 21;

} // namespace

// Packet-header bits: most significant first, 7 bits in a byte after 0xFF;
// from packed headers in memory, or from the tile's data a run at a time.
// A byte above 0x8F after a 0xFF is a marker: in strict mode any, otherwise
// only an SOP or SOT with its proper length (header_fault).
class bit_reader {
public:
    bit_reader(const uint8_t* begin, size_t at, const uint8_t* end, bool strict)
        : p_(begin + at), end_(end), base_(begin), strict_(strict) {}
    bit_reader(tile_data& data, int64_t at, bool strict) : data_(&data), strict_(strict) {
        if (at < data.size()) data.view(at, p_, end_);
        base_ = p_;
        base_position_ = at;
    }
    int bit() {
        if (n_ == 0) {
            if (p_ == end_ && !more()) throw truncated{};
            n_ = last_ == 0xFF ? 7 : 8;
            last_ = *p_++;
            if (n_ == 7 && last_ > 0x8F) check_marker();
        }
        --n_;
        return last_ >> n_ & 1;
    }
    uint64_t bits(int n) {
        uint64_t v = 0;
        while (n--)
            v = v << 1 | static_cast<uint64_t>(bit());
        return v;
    }
    // The end of the header (a final 0xFF is followed by a stuffed byte):
    // its position.
    int64_t finish() {
        if (last_ == 0xFF) {
            if (p_ == end_ && !more()) throw truncated{};
            // The stuffed byte: above 0x8F it makes a marker code.
            last_ = *p_++;
            if (last_ > 0x8F) check_marker();
        }
        return position();
    }

private:
    int64_t position() const { return base_position_ + (p_ - base_); }
    bool more() {
        if (!data_ || position() >= data_->size()) return false;
        base_position_ = position();
        data_->view(base_position_, p_, end_);
        base_ = p_;
        return p_ != end_;
    }
    void check_marker() {
        const int code = 0xFF00 | last_;
        const int64_t at = position() - 2;
        if (!strict_) {
            if (!marker::framing_length(code)) return;
            // The length field after the code: Lsot or Lsop.
            uint8_t l[2] = {0, 0};
            if (data_) {
                if (position() + 2 > data_->size()) return;
                data_->read(position(), l, 2);
            } else {
                if (end_ - p_ < 2) return;
                l[0] = p_[0];
                l[1] = p_[1];
            }
            if ((l[0] << 8 | l[1]) != marker::framing_length(code)) return;
        }
        throw header_fault{code, at};
    }

    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* base_ = nullptr;
    int64_t base_position_ = 0;
    tile_data* data_ = nullptr;
    uint8_t last_ = 0;
    int n_ = 0;
    bool strict_;
};

namespace {

void cells(const rect& r, coords origin, coords exponent, coords& first, coords& count) {
    if (r.empty()) {
        first = count = {0, 0};
        return;
    }
    const int64_t ny = int64_t{1} << exponent.y, nx = int64_t{1} << exponent.x;
    first = {floor_div(r.pos.y - origin.y, ny), floor_div(r.pos.x - origin.x, nx)};
    count = {ceil_div(r.end().y - origin.y, ny) - first.y,
             ceil_div(r.end().x - origin.x, nx) - first.x};
}

int pass_count(bit_reader& br) {
    if (!br.bit()) return 1;
    if (!br.bit()) return 2;
    uint64_t v = br.bits(2);
    if (v != 3) return 3 + static_cast<int>(v);
    v = br.bits(5);
    if (v != 31) return 6 + static_cast<int>(v);
    return 37 + static_cast<int>(br.bits(7));
}

int floor_log2(int v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

} // namespace

void tile_data::append(const uint8_t* bytes, int64_t n) {
    bytes_.insert(bytes_.end(), bytes, bytes + n);
    size_ += n;
}

void tile_data::drop_end(int64_t n) {
    size_ -= n;
    if (source_)
        parts_.back().length -= n;
    else
        bytes_.resize(bytes_.size() - static_cast<size_t>(n));
    window_.clear();
}

void tile_data::add_part(codestream_source* source, int64_t position, int64_t length) {
    source_ = source;
    parts_.push_back({size_, position, length});
    size_ += length;
}

void tile_data::read(int64_t offset, uint8_t* out, int64_t n) const {
    if (!source_) {
        std::memcpy(out, bytes_.data() + offset, static_cast<size_t>(n));
        return;
    }
    auto p = std::upper_bound(parts_.begin(), parts_.end(), offset,
                              [](int64_t at, const part& q) { return at < q.offset; });
    for (--p; n > 0; ++p) {
        const int64_t skip = offset - p->offset;
        const int64_t want = std::min(n, p->length - skip);
        const int64_t got = std::max<int64_t>(source_->read_at(p->position + skip, out, want), 0);
        std::fill(out + got, out + want, 0xFF);
        out += want;
        offset += want;
        n -= want;
    }
}

void tile_data::view(int64_t offset, const uint8_t*& begin, const uint8_t*& end) {
    if (!source_) {
        begin = bytes_.data() + offset;
        end = bytes_.data() + size_;
        return;
    }
    // Packets follow one another: the run read last usually holds the next.
    const int64_t held = static_cast<int64_t>(window_.size());
    if (offset < window_at_ || offset >= window_at_ + held) {
        constexpr int64_t run = 1 << 16;
        window_.resize(static_cast<size_t>(std::min(run, size_ - offset)));
        read(offset, window_.data(), static_cast<int64_t>(window_.size()));
        window_at_ = offset;
    }
    begin = window_.data() + (offset - window_at_);
    end = window_.data() + window_.size();
}

tile_packets::tile_packets(tile_state& tile, tile_data data, int64_t room)
    : tile_(tile), data_(std::move(data)), room_(room), ends_(tile.data_record),
      numbering_(tile_ref(&tile)) {}

tile_packets::precinct& tile_packets::precinct_at(int c, int r, int64_t p) {
    resolution_blocks& rb = component(c)[static_cast<size_t>(r)];
    auto found = rb.precincts.find(p);
    if (found != rb.precincts.end()) return found->second;
    precinct& pr = rb.precincts[p];
    const resolution_state& rs = *rb.resolution;
    const coords cell = {rs.first_precinct.y + p / rs.precinct_count.x,
                         rs.first_precinct.x + p % rs.precinct_count.x};
    const int shrink = r == 0 ? 0 : 1;
    const coords e = {rs.precinct_exponent.y - shrink, rs.precinct_exponent.x - shrink};
    for (band_blocks& bb : rb.bands) {
        const subband_state& sb = *bb.band;
        precinct_band pb;
        const rect area = {{cell.y << e.y, cell.x << e.x}, {int64_t{1} << e.y, int64_t{1} << e.x}};
        const rect clip = rect_intersect(area, sb.region);
        cells(clip, sb.block_origin, {log2_exact(sb.block_size.y), log2_exact(sb.block_size.x)},
              pb.first, pb.count);
        pb.first = {pb.first.y - sb.first_block.y, pb.first.x - sb.first_block.x};
        if (pb.count.y > 0 && pb.count.x > 0) {
            pb.inclusion.init(pb.count.y, pb.count.x);
            pb.zero_planes.init(pb.count.y, pb.count.x);
        }
        room_ -= static_cast<int64_t>(sizeof(precinct_band)) + pb.inclusion.bytes() +
                 pb.zero_planes.bytes();
        pr.bands.push_back(std::move(pb));
    }
    // A precinct's record, with the hash table's share.
    room_ -= static_cast<int64_t>(sizeof(precinct)) + 64;
    if (room_ < 0) refuse("The code-stream's precincts need more memory than the image may take");
    return pr;
}

// A component's records are made when a packet or the decoding first
// reaches it: a tile of thousands of components whose data ends early makes
// only those of the few its packets name.
std::vector<tile_packets::resolution_blocks>& tile_packets::component(int c) const {
    std::vector<resolution_blocks>& rbs = comps_[static_cast<size_t>(c)];
    if (!rbs.empty()) return rbs;
    const tile_component_state& tc = tile_.components[static_cast<size_t>(c)];
    rbs.resize(tc.resolutions.size());
    for (size_t r = 0; r < rbs.size(); ++r) {
        const resolution_state& rs = tc.resolutions[r];
        rbs[r].resolution = &rs;
        rbs[r].bands.resize(rs.bands.size());
        for (size_t b = 0; b < rs.bands.size(); ++b)
            rbs[r].bands[b].band = &rs.bands[b];
    }
    return rbs;
}

packets_read tile_packets::read_packets() {
    comps_.resize(tile_.components.size());
    if (tile_.packed_headers) {
        uint8_t b;
        while (tile_.packed_headers->get_byte(b))
            packed_.push_back(b);
    }
    packet_position pos;
    // The PLT lengths are checked where every packet is read from the
    // tile-parts' data: packed headers lie elsewhere, and a layer limit
    // leaves packets unread.
    if (tile_.packed_headers || tile_.layers >= tile_.codestream->max_layers) ends_.stop();
    // Without packed headers and markers, a zero byte is an empty packet
    // whole: flat images are mostly such packets, and so is a flood of them.
    const bool plain = !tile_.packed_headers && !tile_.sop && !tile_.eph;
    const int64_t size = data_.size();
    try {
        progression_walker& walker = tile_ref(&tile_).walker();
        // The bytes from at_ to the end of their run, kept while the walk
        // reads empty packets (read_packet moves at_ and the runs).
        const uint8_t *run = nullptr, *run_end = nullptr;
        while (walker.next(pos)) {
            if (plain && at_ < size && !skipping_) {
                if (run == run_end) data_.view(at_, run, run_end);
                if (*run == 0) {
                    ++at_;
                    ++run;
                    if (!ends_.agrees(at_)) lengths_disagree();
                    ++expected_;
                    continue;
                }
            }
            run = run_end = nullptr;
            if (!read_packet(pos)) break;
        }
    } catch (const truncated& t) {
        packets_stop stop;
        stop.stop = t.header_inside ? packets_stop::how::header_inside : packets_stop::how::data_end;
        stop.packet = t.between ? -1 : packet_at_;
        return stopped(stop);
    } catch (const refusal&) {
        throw;
    } catch (const failure& f) {
        // The packets read so far stay; the damaged one brought nothing.
        damage_ = f.what();
        return packets_read::damaged;
    }
    if (unmarked_end()) {
        damage_ = "Packet " + std::to_string(due() - 1) + " of tile " +
                  std::to_string(tile_.index) +
                  " ends neither at the next packet's SOP marker nor at its tile-part's end";
        return packets_read::damaged;
    }
    // What lies after the last packet tells only when every packet was read
    // and every layer the data hold was wanted.
    if (expected_ != tile_.packets || tile_.layers >= tile_.codestream->max_layers)
        return packets_read::all;
    packets_stop stop;
    stop.packet = at_;
    stop.sop_follows = at_ + 6 <= size && byte_at(at_) == 0xFF && byte_at(at_ + 1) == 0x91 &&
                       (byte_at(at_ + 2) << 8 | byte_at(at_ + 3)) == marker::sop_length;
    return stopped(stop);
}

// The answer for where the packets stopped (data_end.h).
packets_read tile_packets::stopped(const packets_stop& stop) {
    switch (judge_data_end(tile_.data_record, stop)) {
        case data_end_verdict::whole:
            return packets_read::all;
        case data_end_verdict::truncated:
            // As an encoder truncates, unless the PLT segments show packets
            // of the tile lost.
            if (ends_.show_packets_lost()) {
                damage_ = "The data of tile " + std::to_string(tile_.index) +
                          " end before its last packet, though its PLT marker segments give "
                          "every packet of its tile-parts";
                return packets_read::damaged;
            }
            return packets_read::data_ended;
        case data_end_verdict::cut:
            return packets_read::cut;
        case data_end_verdict::runs_past:
            damage_ = "Packet " + std::to_string(due()) + " of tile " +
                      std::to_string(tile_.index) + " runs past the end of its tile-part";
            return packets_read::damaged;
        case data_end_verdict::left_over:
            damage_ = "Tile " + std::to_string(tile_.index) +
                      " holds more data than its packets: they were read from the wrong places";
            return packets_read::damaged;
    }
    return packets_read::cut;
}

// A packet may come without its SOP marker, and so may the packets after
// it: such a run ends where a marker or the tile-part's end lies. The tile's
// last packet ending short of that, where packets come with markers, was
// read from where it does not start (one written twice, or lost).
bool tile_packets::unmarked_end() {
    if (!unmarked_ || !sop_met_ || tile_.codestream->resilient) return false;
    const int64_t size = data_.size();
    if (at_ >= size || at_ == tile_.data_record.part_start(at_)) return false;
    return !(byte_at(at_) == 0xFF && at_ + 1 < size && byte_at(at_ + 1) > 0x8F);
}

uint8_t tile_packets::byte_at(int64_t at) {
    const uint8_t *b, *e;
    data_.view(at, b, e);
    return *b;
}

// The next marker from `at_` (a 0xFF and a code above 0x8F; SOP and SOT only
// with their proper lengths), at_ left on it; 0 at the end of the data.
int tile_packets::next_marker() {
    const int64_t size = data_.size();
    for (; at_ + 1 < size; ++at_) {
        const uint8_t *b, *e;
        data_.view(at_, b, e);
        const uint8_t* ff = static_cast<const uint8_t*>(std::memchr(b, 0xFF, e - b));
        if (!ff) {
            at_ += (e - b) - 1;
            continue;
        }
        at_ += ff - b;
        if (at_ + 1 >= size) break;
        const int code = 0xFF00 | byte_at(at_ + 1);
        if (code <= 0xFF8F) continue;
        if (marker::framing_length(code)) {
            if (at_ + 4 > size) continue;
            const int length = byte_at(at_ + 2) << 8 | byte_at(at_ + 3);
            if (length != marker::framing_length(code)) continue;
        }
        return code;
    }
    at_ = size;
    return 0;
}

// Takes the SOP at at_: its sequence number is pending.
void tile_packets::take_sop() {
    sop_number_ = byte_at(at_ + 4) << 8 | byte_at(at_ + 5);
    sop_pending_ = true;
    previous_sop_at_ = sop_at_;
    sop_at_ = at_;
    at_ += 6;
}

bool tile_packets::skipping(const packet_position& pos) const {
    if (!skipping_) return false;
    const resolution_blocks& rb = component(pos.component)[static_cast<size_t>(pos.resolution)];
    auto found = rb.precincts.find(pos.precinct);
    return found != rb.precincts.end() && found->second.skip;
}

// A damaged packet: its precinct reads no more packets, and reading goes on
// at the next SOP marker whose sequence number is that of a packet still to
// come (the packets between count as empty). False when no such marker
// comes before the tile's data end.
bool tile_packets::skip_packet(const packet_position& pos) {
    ends_.stop();
    precinct& pr = precinct_at(pos.component, pos.resolution, pos.precinct);
    if (!pr.skip) {
        pr.skip = true;
        skipping_ = true;
    }
    const codestream_state& cs = *tile_.codestream;
    bool dropped_far = false;
    for (;;) {
        if (!sop_pending_) {
            const int code = next_marker();
            if (code == 0 || code == marker::SOT) return false;
            if (code != marker::SOP) {
                ++at_; // its code byte may start the next marker
                continue;
            }
            take_sop();
        }
        int d = (sop_number_ - due()) & 0xFFFF;
        if (d > 32768) d -= 65536;
        // The marker of the packet being skipped; one far ahead where every
        // packet should have one may be damaged itself; one beyond the tile's
        // packets or behind the expected one cannot be right.
        const bool far = d > 3 && cs.expect_sop && !dropped_far;
        if (d == 0 || far || sop_number_ >= tile_.packets || d < 0) {
            dropped_far = dropped_far || far;
            sop_pending_ = false;
            continue;
        }
        ++expected_;
        return true;
    }
}

bool tile_packets::read_packet(const packet_position& pos) {
    packet_at_ = sop_pending_ ? sop_at_ : at_;
    numbering_.note_packet(pos, tile_.data_record.part_start(at_));
    sop_here_ = false;
    if (skipping(pos) || !read_sop()) return skip_packet(pos);
    if (!sop_off_) return read_packet_after_sop(pos);
    sop_off_ = false;
    const int found = sop_number_, due = this->due();
    const auto out_of_sequence = [&] {
        error_report e;
        e << "Out-of-sequence SOP marker found while attempting to read a packet from "
             "the code-stream!\n\tFound sequence number "
          << found << ", but expected " << due << ".";
        e.raise();
    };
    // An SOP may run ahead by what an encoder's numbering accounts for, when
    // its packet reads soundly; the numbers go on from it. Anything else
    // stands for packets swapped, written twice or lost.
    const bool first_of_part = tile_.data_record.part_start(sop_at_) > previous_sop_at_;
    const sop_numbering::restart how = numbering_.judge(pos, found, due, expected_, first_of_part);
    if (how == sop_numbering::restart::unsound) out_of_sequence();
    bool more = false;
    try {
        more = read_packet_after_sop(pos);
    } catch (const refusal&) {
        throw;
    } catch (const failure&) {
        out_of_sequence();
    }
    sop_shift_ += sop_numbering::ahead(found, due);
    // Numbers an encoder's count accounts for are the stream as written;
    // the loose bound cannot tell them from lost packets.
    codestream_state& cs = *tile_.codestream;
    if (how == sop_numbering::restart::bounded && !cs.warned_sop_numbers) {
        cs.warned_sop_numbers = true;
        warning_report w(cs.messages);
        w << "SOP markers of tile " << tile_.index
          << " are numbered anew at the start of a tile-part (" << found << " where " << due
          << " was due)";
    }
    return more;
}

bool tile_packets::read_packet_after_sop(const packet_position& pos) {
    packet_header h;
    if (!read_header(pos, h)) return skip_packet(pos);
    if (tile_.eph && !read_eph(h)) return skip_packet(pos);
    if (!check_body(h)) return skip_packet(pos);
    const int64_t start = tile_.packed_headers ? at_ : header_at_;
    if (take_bodies(h, data_.size())) throw truncated{};
    // A packet lies within one tile-part: one that runs on into the next
    // was read from where it does not start.
    if (!within_tile_part(tile_.data_record, start, at_)) {
        error_report e;
        e << "Packet " << due() << " of tile " << tile_.index
          << " runs past the end of its tile-part";
        e.raise();
    }
    if (!ends_.agrees(at_)) lengths_disagree();
    unmarked_ = tile_.sop && !sop_here_ && !tile_.packed_headers;
    ++expected_;
    return true;
}

void tile_packets::lengths_disagree() const {
    error_report e;
    e << "Packet " << expected_ << " of tile " << tile_.index
      << " does not end where its tile-part's PLT marker segment says: the tile's data were read "
         "from the wrong places";
    e.raise();
}

// The packet's start: its SOP marker (read ahead, or here), or its header
// straight away. False when the packet is to be skipped.
bool tile_packets::read_sop() {
    if (sop_pending_) {
        if (sop_number_ != due()) return false;
        sop_pending_ = false;
        sop_here_ = true;
        return true;
    }
    // A packet starts with its header, or with a marker: the packet's SOP,
    // or (searching ahead where every packet has one) the next SOP.
    const codestream_state& cs = *tile_.codestream;
    const bool search = tile_.sop && cs.resilient && cs.expect_sop;
    for (;;) {
        const int code = marker_before_header(search);
        if (code == 0) return true;
        const int64_t size = data_.size();
        // The data may end inside the packet's SOP marker segment.
        if (code == marker::SOP && tile_.sop && at_ + 6 > size) throw truncated{};
        const bool sop = code == marker::SOP && at_ + 6 <= size &&
                         (byte_at(at_ + 2) << 8 | byte_at(at_ + 3)) == marker::sop_length;
        if (sop && tile_.sop) return take_packet_sop();
        if (search) {
            ++at_;
            continue;
        }
        if (cs.resilient) return false;
        fail("Illegal marker code: " + marker_name(code) + ".");
    }
}

// The marker at at_ (with `search`, the next one from there), or 0 when the
// header starts at at_. The end of the tile's data throws.
int tile_packets::marker_before_header(bool search) {
    const int64_t size = data_.size();
    if (at_ >= size) throw truncated{true};
    int code = 0;
    if (byte_at(at_) == 0xFF && at_ + 1 < size && byte_at(at_ + 1) > 0x8F)
        code = 0xFF00 | byte_at(at_ + 1);
    if (search && code == 0) {
        code = next_marker();
        if (code == 0) throw truncated{};
    }
    // The tile's data are its tile-parts' bodies joined: a tile-part header
    // or the stream's end inside them ends what is usable.
    if (code == marker::SOT || code == marker::EOC) throw truncated{false, true};
    return code;
}

// The SOP at at_, which must carry the expected sequence number; false when
// it does not and the packet is to be skipped.
bool tile_packets::take_packet_sop() {
    take_sop();
    numbering_.note_sop();
    sop_here_ = sop_met_ = true;
    if (sop_number_ == due()) {
        if (tile_.data_record.part_start(sop_at_) > previous_sop_at_) numbering_.note_in_sequence(sop_number_);
        sop_pending_ = false;
        return true;
    }
    if (tile_.codestream->resilient) return false;
    // Read on: the packet itself tells whether the marker is damaged.
    sop_pending_ = false;
    sop_off_ = true;
    return true;
}

// The header, from the packed headers or the tile's data, into h; false
// when it is damaged and the packet is to be skipped.
bool tile_packets::read_header(const packet_position& pos, packet_header& h) {
    const codestream_state& cs = *tile_.codestream;
    const bool packed = tile_.packed_headers != nullptr;
    header_at_ = at_;
    bit_reader br =
        packed ? bit_reader(packed_.data(), packed_at_, packed_.data() + packed_.size(), cs.strict)
               : bit_reader(data_, at_, cs.strict);
    try {
        // An empty packet leaves its precinct as it was: the record is only
        // made for a packet that brings something.
        h.coded = br.bit();
        if (h.coded) read_block_headers(pos, br, h);
        h.end = br.finish();
    } catch (const truncated&) {
        if (packed) fail("Exhausted PPM/PPT marker segment data.");
        throw;
    } catch (const header_fault& f) {
        if (cs.resilient && !packed) {
            if (f.at >= 0) at_ = f.at;
            return false;
        }
        if (f.text) fail(f.text);
        if (f.code == code_too_large) fail("Packet header unreasonably large.");
        if (f.code == code_inclusion) fail("Illegal inclusion tag tree encountered.");
        fail("Illegal marker code, " + marker_name(f.code) +
             ", found while reading packet header.");
    }
    return true;
}

// Every code-block's part of a non-empty packet's header, band by band.
void tile_packets::read_block_headers(const packet_position& pos, bit_reader& br,
                                      packet_header& h) {
    resolution_blocks& rb = component(pos.component)[static_cast<size_t>(pos.resolution)];
    const int modes = tile_.components[pos.component].modes;
    precinct& pr = precinct_at(pos.component, pos.resolution, pos.precinct);
    for (size_t b = 0; b < rb.bands.size(); ++b) {
        band_blocks& bb = rb.bands[b];
        precinct_band& pb = pr.bands[b];
        if (bb.blocks.empty() && pb.count.y > 0 && pb.count.x > 0) make_blocks(bb);
        for (int64_t y = 0; y < pb.count.y; ++y)
            for (int64_t x = 0; x < pb.count.x; ++x) {
                code_block& cb =
                    bb.blocks[(pb.first.y + y) * bb.band->block_count.x + pb.first.x + x];
                if (!read_inclusion(br, pb, y * pb.count.x + x, pos.layer, cb)) continue;
                const int n = pass_count(br);
                bb.coded = true;
                read_lengths(br, n, modes, cb, h);
            }
    }
}

// The band's code-block records, made when a packet first brings one.
void tile_packets::make_blocks(band_blocks& bb) {
    const int64_t n = bb.band->block_count.y * bb.band->block_count.x;
    room_ -= n * static_cast<int64_t>(sizeof(code_block));
    if (room_ < 0) refuse("The code-stream's code-blocks need more memory than the image may take");
    bb.blocks.resize(static_cast<size_t>(n));
}

// Whether the packet brings the block passes: a bit once it is included,
// else its inclusion tag tree, and at its first inclusion its missing
// bit-planes from the zero bit-plane tag tree.
bool tile_packets::read_inclusion(bit_reader& br, precinct_band& pb, int64_t leaf, int layer,
                                  code_block& cb) {
    if (cb.included) return br.bit() != 0;
    if (!pb.inclusion.decode(br, leaf, layer + 1)) return false;
    // Included now, or it should have been before.
    if (pb.inclusion.value(leaf) != layer) throw header_fault{code_inclusion};
    int threshold = 1;
    while (!pb.zero_planes.decode(br, leaf, threshold))
        if (++threshold > 64)
            throw header_fault{0, -1, "Corrupt packet header: too many missing bit-planes"};
    cb.missing = pb.zero_planes.value(leaf);
    cb.included = true;
    return true;
}

// The lengths of the block's n new passes: the Lblock increments, then one
// length per codeword segment the passes reach into.
void tile_packets::read_lengths(bit_reader& br, int n, int modes, code_block& cb,
                                packet_header& h) {
    while (br.bit())
        if (++cb.lblock > 32)
            throw header_fault{0, -1, "Corrupt packet header: code-block length bits beyond 32"};
    // Split the new passes at the codeword segment boundaries.
    int done = cb.passes;
    int seg_start = -1, seg_passes = 0;
    if (!cb.segments.empty()) {
        seg_passes = cb.segments.back().passes;
        seg_start = cb.passes - seg_passes;
    }
    int64_t block_bytes = 0;
    for (int left = n; left > 0;) {
        int room = seg_start < 0 ? 0 : segment_pass_limit(modes, seg_start) - seg_passes;
        const bool fresh = room <= 0;
        if (fresh) {
            seg_start = done;
            seg_passes = 0;
            room = segment_pass_limit(modes, done);
        }
        const int k = std::min(room, left);
        const int64_t length = static_cast<int64_t>(br.bits(cb.lblock + floor_log2(k)));
        // No code-block's segment comes near these sizes.
        block_bytes += length;
        if (length > 0x7FFF || block_bytes >= 0x10000) throw header_fault{code_too_large};
        const bool raw = (modes & mode_bypass) && done >= 10 && done % 3 != 0;
        h.pieces.push_back({&cb, k, length, fresh, raw});
        h.body += length;
        seg_passes += k;
        done += k;
        left -= k;
    }
}

// The EPH marker after the header, h.end moved past it; false when another
// code stands there and the packet is to be skipped.
bool tile_packets::read_eph(packet_header& h) {
    const bool packed = tile_.packed_headers != nullptr;
    const int64_t have = packed ? static_cast<int64_t>(packed_.size()) : data_.size();
    if (h.end + 2 > have) {
        if (packed) fail("Exhausted PPM/PPT marker segment data.");
        throw truncated{};
    }
    const size_t at = static_cast<size_t>(h.end);
    const int code =
        packed ? packed_[at] << 8 | packed_[at + 1] : byte_at(h.end) << 8 | byte_at(h.end + 1);
    if (code != marker::EPH) {
        if (tile_.codestream->resilient && !packed) return false;
        fail("EPH marker expected, found " + marker_name(code) + " instead.");
    }
    h.end += 2;
    return true;
}

// The bodies: all of them one run of the data, checked before any block
// takes its share for markers inside and for a last byte 0xFF. False when
// one is found and the packet is to be skipped (at_ left on it). Unless
// resilient, a marker inside is an error after the blocks have taken the
// bytes before it, as from data cut there.
bool tile_packets::check_body(const packet_header& h) {
    const codestream_state& cs = *tile_.codestream;
    // After the header, or where it would have stood when the headers are
    // packed.
    const int64_t start = tile_.packed_headers ? at_ : h.end;
    const int64_t present = std::min(h.body, data_.size() - start);
    if (present <= 0) return true;
    int64_t marker = -1;
    if (cs.resilient || !cs.strict) {
        marker = marker_in(start, present, cs.strict);
    } else {
        // A marker code lies within one code-block segment's bytes, or
        // across the end of one that the same block's next segment follows
        // (neither coder ends a segment on 0xFF there), or across the end of
        // a raw one. Some encoders end a block's last arithmetic-coded
        // segment with 0xFF: the next block's first byte makes no marker
        // with it.
        int64_t at = start;
        for (size_t i = 0; i < h.pieces.size(); ++i) {
            const header_piece& p = h.pieces[i];
            const int64_t n = std::min(p.length, start + present - at);
            if (at == start + present) break;
            if (n == 0) continue; // a segment without bytes
            size_t next = i + 1;
            while (next < h.pieces.size() && h.pieces[next].block == p.block &&
                   h.pieces[next].length == 0)
                ++next;
            const bool joined =
                p.raw || (next < h.pieces.size() && h.pieces[next].block == p.block);
            marker = marker_in(at, joined && n < start + present - at ? n + 1 : n, true);
            if (marker >= 0) break;
            at += n;
        }
    }
    if (marker >= 0) {
        if (cs.resilient) {
            at_ = marker;
            return false;
        }
        take_bodies(h, marker);
        fail("Illegal marker code, " + marker_name(0xFF00 | byte_at(marker + 1)) +
             ", found while reading packet body.");
    }
    // Some encoders end a code-block's bytes with 0xFF: nothing is lost, and
    // the next packet follows as usual.
    if (present == h.body && byte_at(start + h.body - 1) == 0xFF && cs.resilient) {
        at_ = start + h.body - 1;
        return false;
    }
    return true;
}

// Each block's share of the bodies, as far as the tile's data reach (up to
// `size`); true when they end inside them.
bool tile_packets::take_bodies(const packet_header& h, int64_t size) {
    if (tile_.packed_headers)
        packed_at_ = static_cast<size_t>(h.end);
    else
        at_ = h.end;
    bool short_data = false;
    for (const header_piece& p : h.pieces) {
        code_block& cb = *p.block;
        const int64_t take = std::min<int64_t>(p.length, size - at_);
        if (p.new_segment) cb.segments.push_back({});
        cb.segments.back().passes += p.passes;
        cb.segments.back().length += take;
        cb.passes += p.passes;
        if (take > 0) {
            cb.chunks.push_back({at_, take});
            coded_ = true;
        }
        at_ += take;
        if (take < p.length) {
            cb.segments.back().cut = true;
            short_data = true;
        }
    }
    // Passes beyond the block's bit-planes are kept (the block decoder
    // leaves out what it cannot use), so their records count as well.
    room_ -= static_cast<int64_t>(h.pieces.size() * (sizeof(block_segment) + sizeof(block_chunk)));
    if (room_ < 0) refuse("The code-stream's code-blocks need more memory than the image may take");
    return short_data;
}

// The first marker inside n bytes of packet body from `at` (a 0xFF and a
// code above 0x8F both inside; unless strict, only an SOP or SOT with its
// proper length), or -1.
int64_t tile_packets::marker_in(int64_t at, int64_t n, bool strict) {
    const int64_t end = at + n, size = data_.size();
    while (at + 1 < end) {
        const uint8_t *b, *e;
        data_.view(at, b, e);
        const int64_t run = std::min<int64_t>(e - b, end - at);
        const uint8_t* ff = static_cast<const uint8_t*>(std::memchr(b, 0xFF, run));
        if (!ff) {
            at += run;
            continue;
        }
        at += ff - b;
        if (at + 1 >= end) break;
        const int code = 0xFF00 | byte_at(at + 1);
        if (code > 0xFF8F) {
            if (strict) return at;
            if (marker::framing_length(code) && at + 4 <= size &&
                (byte_at(at + 2) << 8 | byte_at(at + 3)) == marker::framing_length(code))
                return at;
        }
        ++at;
    }
    return -1;
}

} // namespace j2k
