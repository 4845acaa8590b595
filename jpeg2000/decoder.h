// Decoding a code-stream row by row: each tile's packets are read when its
// first row is wanted, then its components' rows are pulled through the line
// stages (code-blocks decoded a row of code-blocks at a time, the inverse
// wavelet transform, the inverse colour transform and the DC level shift).
// Only the tiles of the rows being pulled are held, with their coded data
// and a working set that grows with the tile width.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jpeg2000/codestream.h"

namespace j2k {

struct component_image {
    int64_t width = 0, height = 0;
    int precision = 0;
    bool is_signed = false;
    // As coded in the last tile: reversibly, and through the colour transform.
    bool reversible = true, colour_transform = false;
    std::vector<int32_t> samples; // rows one after another
};

class codestream_decoder {
public:
    // Decodes the tiles of an input code-stream at full resolution. Errors
    // throw j2k::failure; data that ends early leaves the missing passes out
    // and clears complete() (with a warning for each tile it cuts).
    explicit codestream_decoder(codestream_ref cs);
    ~codestream_decoder();
    codestream_decoder(const codestream_decoder&) = delete;
    codestream_decoder& operator=(const codestream_decoder&) = delete;

    // Fills the next row of component c: component_extent(c).size.x samples,
    // DC level shifted and clamped to the component's precision. Each
    // component's rows come top to bottom; rows of the first three
    // components of a tile coded through the colour transform are best
    // pulled together (the others wait in the tile until taken).
    void next_row(int c, int32_t* out);
    // Calls due(c, k) for every component row in canvas order (each
    // component's row k when the canvas reaches its first line), so that
    // all components move through the tile rows together; due pulls it with
    // next_row.
    void for_each_row(const std::function<void(int c, int64_t k)>& due);
    // Brings every component to the row that canvas row y shows (the
    // nearest, clamped to the component's rows); row(c) then holds it.
    void seek_canvas_row(int64_t y);
    const int32_t* row(int c) const;
    // The last seek_canvas_row left every row(c) as the one before it: rows
    // that no coded data reach (a tile without data, the parts of a tile
    // below its data's reach) cost one row of their fill, and a caller may
    // repeat what it made of the rows before.
    bool rows_unchanged() const;
    bool complete() const;
    // Which tiles' data ended early (the first, and how many), in a
    // sentence; empty while none has.
    std::string cut_message() const;
    // That sentence for `tiles` tiles, the first of them `first_tile`.
    static std::string cut_text(int first_tile, int tiles);
    // Code-blocks decode on this many worker threads besides the caller's
    // (none by default); the samples are the same.
    void set_workers(int workers);
    // The structures of the tiles being decoded (code-block and precinct
    // records, the stages' lines) may take this many bytes together; a
    // stream that needs more is refused with j2k::refusal, which no skipping
    // of damaged tiles catches. No limit unless set.
    void set_memory_limit(int64_t bytes);
    // From now on a tile whose data fail to decode is reported (the first
    // such error goes to the message sink; later_damage() counts the other
    // causes, one the same in several tiles once) and
    // the other tiles go on; damaged() then answers true. A tile with a
    // damaged packet shows the packets before it (as data cut there would),
    // one whose colour transform its components cannot take shows them
    // without it; other damage shows as zero samples.
    void skip_damaged_tiles();
    bool damaged() const;
    int later_damage() const;
    // From now on a tile whose data are cut gives no warning of its own:
    // complete() alone tells of it, for the caller to report the cut once
    // however many tiles it takes.
    void quiet_cuts();
    // Component rows pulled through the tiles' stages (block decoding and
    // the inverse wavelet transform) so far. Rows that no coded data reach
    // are filled as the level shift of zero without them and not counted:
    // a stream's cost follows its data, not the size it claims.
    int64_t rows_through_stages() const;
    // Tiles whose structures were built so far. A tile that no tile-part
    // brought is filled without any: a stream claiming tens of thousands of
    // tiles costs what its data hold and its fill.
    int64_t tiles_built() const;
    // As coded in the last tile opened.
    bool reversible() const;
    bool colour_transform() const;

    // Every component decoded whole; the planes and the structures together
    // may take memory_limit bytes.
    static std::vector<component_image> decode(codestream_ref cs, bool* complete = nullptr,
                                               int64_t memory_limit = INT64_MAX);
    // The same over a code-stream of its own, opened on the source, its
    // warnings to `messages`.
    static std::vector<component_image> decode(codestream_source& source, bool* complete = nullptr,
                                               int64_t memory_limit = INT64_MAX,
                                               message_sink* messages = nullptr);

private:
    struct state;
    std::unique_ptr<state> s_;
};

} // namespace j2k
