// The decoding side of the packet layer: the packets of one tile read in
// their progression order (headers with their tag trees, SOP and EPH markers,
// packed headers from PPM or PPT), each code-block left with its passes,
// codeword segments and the places of its bytes in the tile's data.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "jpeg2000/block_decoder.h"
#include "jpeg2000/codestream_state.h"
#include "jpeg2000/data_end.h"
#include "jpeg2000/packet_lengths.h"
#include "jpeg2000/progression.h"
#include "jpeg2000/sop_numbering.h"
#include "jpeg2000/sources.h"
#include "jpeg2000/tag_tree.h"

namespace j2k {

// A tile's coded data: the bodies of its tile-parts one after another, held
// in memory, or (from a random-access source) left in the source and read
// when wanted, so that a tile never holds its whole coded data.
class tile_data {
public:
    // Bytes kept in memory.
    void append(const uint8_t* bytes, int64_t n);
    // A body left at `position` of the source.
    void add_part(codestream_source* source, int64_t position, int64_t length);
    int64_t size() const { return size_; }
    // Drops the last n bytes of the last body (the EOC closing a body of
    // unknown length).
    void drop_end(int64_t n);
    // Copies [offset, offset + n) out; bytes the source no longer gives
    // read as 0xFF.
    void read(int64_t offset, uint8_t* out, int64_t n) const;
    // A contiguous run of the data from `offset` to `end` (at least one byte
    // when offset is below size()), valid until the next call.
    void view(int64_t offset, const uint8_t*& begin, const uint8_t*& end);

private:
    struct part {
        int64_t offset, position, length;
    };
    std::vector<uint8_t> bytes_;
    std::vector<part> parts_;
    codestream_source* source_ = nullptr;
    std::vector<uint8_t> window_;
    int64_t window_at_ = 0; // where the window starts in the data
    int64_t size_ = 0;
};

// How a tile's packets were read: all of them; the data ended early as an
// encoder truncates them (data_end.h); the data were cut; or a packet was
// damaged (the packets before it are kept, as though the data were cut
// there).
enum class packets_read { all, data_ended, cut, damaged };

// A run of a code-block's bytes within the tile's data.
struct block_chunk {
    int64_t offset = 0, length = 0;
};

struct code_block {
    std::vector<block_chunk> chunks;
    std::vector<block_segment> segments;
    int passes = 0, missing = 0, lblock = 3;
    bool included = false;
};

struct band_blocks {
    const subband_state* band = nullptr;
    // Rows of the band's code-blocks, made with the first packet that brings
    // one of them: a band of empty packets holds none.
    std::vector<code_block> blocks;
    // Some block has coding passes: without any, the band is all zeros.
    bool coded = false;
    // Block i (raster order), empty when none came.
    const code_block& at(int64_t i) const {
        static const code_block none;
        return blocks.empty() ? none : blocks[static_cast<size_t>(i)];
    }
};

// Packet-header bits, as the packet reader takes them.
class bit_reader;

class tile_packets {
public:
    // The precinct records made as packets arrive may take `room` bytes;
    // beyond that the code-stream is refused.
    tile_packets(tile_state& tile, tile_data data, int64_t room = INT64_MAX);
    // Reads every packet: all of them; data_ended when the tile's data end
    // early in tile-parts whose lengths agree with the stream; cut when they
    // end otherwise; damaged when a packet cannot be read, or the packets
    // read show they were read from the wrong places (damage() tells why).
    packets_read read_packets();
    const std::string& damage() const { return damage_; }
    const band_blocks& blocks(int c, int resolution, int band) const {
        return component(c)[static_cast<size_t>(resolution)].bands[static_cast<size_t>(band)];
    }
    const tile_data& data() const { return data_; }
    // Some packet brought bytes of a code-block.
    bool coded() const { return coded_; }

private:
    struct precinct_band {
        coords first, count; // code-blocks, as indices within the band
        tag_tree inclusion, zero_planes;
    };
    struct precinct {
        std::vector<precinct_band> bands;
        bool skip = false; // a packet was damaged: its later ones are skipped
    };
    struct resolution_blocks {
        const resolution_state* resolution = nullptr;
        std::vector<band_blocks> bands;
        std::unordered_map<int64_t, precinct> precincts;
    };

    std::vector<resolution_blocks>& component(int c) const;
    precinct& precinct_at(int c, int r, int64_t p);
    // What a packet's header gives each included block, applied once the
    // packet has been read whole; where the header ends (EPH included) and
    // the bytes of the bodies.
    struct header_piece {
        code_block* block;
        int passes;
        int64_t length;
        bool new_segment;
        // Its passes are raw (bypass) passes, not arithmetic-coded.
        bool raw;
    };
    struct packet_header {
        std::vector<header_piece> pieces;
        int64_t end = 0, body = 0;
        bool coded = false; // not an empty packet
    };

    // Reads the packet at pos (or skips it, when damaged and resilient);
    // false when the tile's data have no more packets. Its steps follow.
    bool read_packet(const packet_position& pos);
    bool read_packet_after_sop(const packet_position& pos);
    bool read_sop();
    int marker_before_header(bool search);
    bool take_packet_sop();
    bool read_header(const packet_position& pos, packet_header& h);
    void read_block_headers(const packet_position& pos, bit_reader& br, packet_header& h);
    void make_blocks(band_blocks& bb);
    static bool read_inclusion(bit_reader& br, precinct_band& pb, int64_t leaf, int layer,
                               code_block& cb);
    static void read_lengths(bit_reader& br, int n, int modes, code_block& cb, packet_header& h);
    bool read_eph(packet_header& h);
    bool check_body(const packet_header& h);
    bool take_bodies(const packet_header& h, int64_t end);
    bool skip_packet(const packet_position& pos);
    bool skipping(const packet_position& pos) const;
    uint8_t byte_at(int64_t at);
    int next_marker();
    void take_sop();
    int64_t marker_in(int64_t at, int64_t n, bool strict);
    [[noreturn]] void lengths_disagree() const;

    tile_state& tile_;
    tile_data data_;
    int64_t room_;
    // Where the packets end by the tile-parts' PLT segments.
    packet_ends ends_;
    int64_t at_ = 0;
    bool coded_ = false;
    std::string damage_;
    // The sequence number of the next packet, and an SOP read ahead of the
    // packet it belongs to (where it and the SOP before it start).
    int64_t expected_ = 0;
    bool sop_pending_ = false;
    int sop_number_ = 0;
    int64_t sop_at_ = -1, previous_sop_at_ = -1;
    // What the SOP numbers run ahead of the packets' count, as an encoder's
    // numbering accounts for.
    int64_t sop_shift_ = 0;
    int due() const { return static_cast<int>((expected_ + sop_shift_) & 0xFFFF); }
    // Where the packet being read starts in the data (its SOP, or its
    // header), and where its header starts.
    int64_t packet_at_ = 0, header_at_ = 0;
    packets_read stopped(const packets_stop& stop);
    // The last packet read came without its SOP marker in a tile whose
    // packets may have one.
    bool unmarked_ = false;
    bool unmarked_end();
    // The packet being read came after an SOP numbered out of sequence.
    bool sop_off_ = false;
    // The packet being read came after its SOP; some packet of the tile did.
    bool sop_here_ = false, sop_met_ = false;
    // How encoders number the SOP markers, for numbers that run ahead.
    sop_numbering numbering_;
    bool skipping_ = false; // some precinct skips its packets
    std::vector<uint8_t> packed_;
    size_t packed_at_ = 0;
    // Per component, made on first use.
    mutable std::vector<std::vector<resolution_blocks>> comps_;
};

} // namespace j2k
