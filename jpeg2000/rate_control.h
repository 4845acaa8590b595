// Rate control: which coding passes of each code-block go into each quality
// layer. The encoder codes, allocates and writes one tile at a time, so the
// code-stream's layer targets are shared among the tiles by area: each tile
// takes its share less its tile-part headers (rate_control::write_out), and
// its layers take, one after another, the lowest slope threshold whose
// packets fit (rate_control::allocate_layers).
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg2000/block_encoder.h"
#include "jpeg2000/codestream.h"

namespace j2k {

class codestream_output_buffer;

// A coded tile as rate control sees it.
class layered_tile {
public:
    // Layer `layer` takes the passes that passes_at_threshold admits, and
    // at least those of the layer before it.
    virtual void choose_passes(int layer, int threshold) = 0;
    // Layer `layer` takes every pass of the blocks of each component's
    // lowest resolution, and at least those of the layer before it.
    virtual void choose_lowest_resolution(int layer) = 0;
    // The bytes of the tile's packets of layers 0 to `layer`, as chosen.
    virtual int64_t size_through(int layer) = 0;
    // Writes the tile's tile-parts with the layers as chosen.
    virtual void write(codestream_ref cs, codestream_output_buffer& out) = 0;

protected:
    ~layered_tile() = default;
};

// The passes of a block a threshold admits: up to the last one whose slope
// is non-zero and at least the threshold; 0: all of them, 0x10000: none.
int passes_at_threshold(const encoded_block& block, int threshold);

class rate_control {
public:
    // targets: the code-stream's cumulative size after each layer, 0 for
    // none. Made once the main header is written.
    rate_control(codestream_ref cs, codestream_state& s, const std::vector<int64_t>& targets);
    // A coded tile: its share of the targets, its layers within it, and its
    // tile-parts written.
    void write_out(tile_state& tile, layered_tile& passes);
    // After the last tile: the warning for each layer whose target some
    // tile could not meet.
    void finish();

private:
    std::vector<int64_t> tile_budgets(const tile_state& tile) const;
    // Chooses each layer's passes within the tile's byte budgets
    // (cumulative, 0: none of its own), marking the layers whose own budget
    // even their fewest passes exceed. The top layer's budget is at least
    // what carries the lowest resolution whole.
    void allocate_layers(layered_tile& passes, const std::vector<int64_t>& budgets, int layers);

    codestream_ref cs_;
    codestream_state& s_;
    const std::vector<int64_t>& targets_;
    int64_t main_header_;
    std::vector<bool> missed_;
};

} // namespace j2k
