// The coding parameters the code-stream builds its geometry, tiles and
// progressions from, as typed records. The parameter tree keeps them as named
// attributes (the interface of writers, listings and the segment readers);
// each record here is read from it through the tree's tile and component
// inheritance once the header it comes from is complete: the image's when
// the geometry is built, a tile's and its components' when the tile is
// built, a progression change when the walker reaches it (POC segments may
// still come with later tile-parts). The builders name fields the compiler
// checks; the attribute names sit in the readers of coding_params.cpp alone.
#pragma once

#include <array>

#include "jpeg2000/util.h"

namespace j2k {

class j2k_params;
class param_cluster;
class param_tree;

// Canvas and tile partition (SIZ); per axis, 0 vertical and 1 horizontal.
struct image_geometry {
    int end[2] = {};         // Ssize
    int origin[2] = {};      // Sorigin
    int tile_size[2] = {};   // Stiles
    int tile_origin[2] = {}; // Stile_origin
    int components = 0;      // Scomponents
};
image_geometry read_image_geometry(const j2k_params& siz);

// One component (SIZ).
struct component_info {
    coords subsampling;     // Ssampling
    int precision = 0;      // Sprecision
    bool is_signed = false; // Ssigned
};
// Fails, naming the missing field, when SIZ lacks one of component c's.
component_info read_component_info(const j2k_params& siz, int c);

// A tile's coding style (COD's fields for all components).
struct tile_coding_style {
    int layers = 1;                 // Clayers
    int order = 0;                  // Corder
    bool ycc = false;               // Cycc
    bool sop = false, eph = false;  // Cuse_sop, Cuse_eph
    bool align[2] = {false, false}; // Calign_blk_last
};
tile_coding_style read_tile_coding_style(const param_tree& tree, int tile);

// Decomposition levels of a tile-component (Clevels), as given.
int read_levels(const param_tree& tree, int tile, int c);

// The most levels a tile-component may have, and its bands then.
inline constexpr int max_levels = 32;
inline constexpr int max_bands = 3 * max_levels + 1;

// A tile-component's coding style (COD/COC), quantisation (QCD/QCC) and
// region of interest (RGN). Per-resolution and per-band values are read for
// levels within 0..max_levels (the builder refuses others before it needs
// them); records the tree lacks keep their defaults.
struct component_coding_params {
    int levels = 0;             // Clevels
    bool reversible = false;    // Creversible
    int kernels = 0;            // Ckernels
    int block[2] = {64, 64};    // Cblk
    int modes = 0;              // Cmodes
    bool use_precincts = false; // Cuse_precincts
    // Cprecincts, record levels - r for resolution r (read with
    // Cuse_precincts; 2^15 otherwise).
    std::array<std::array<int, 2>, max_levels + 1> precincts;
    // Clev_weights record levels - r, Cband_weights record
    // 3 (depth - 1) + 3 - band, for the bands of resolutions above 0.
    std::array<float, max_levels> level_weights;
    std::array<float, 3 * max_levels> band_weights;

    int guard = 1;        // Qguard
    bool derived = false; // Qderived
    // Band records: LL, then per level from the coarsest HL, LH, HH.
    // Reversible: Qabs_ranges; irreversible: Qabs_steps (record 0 alone
    // when derived).
    std::array<int, max_bands> ranges;
    std::array<float, max_bands> steps;
    // The record of the last band the levels need is present.
    bool every_band_quantised = false;

    int rshift = 0;  // Rshift
    int rlevels = 4; // Rlevels
    bool has_weight = false;
    float rweight = -1; // Rweight
};
component_coding_params read_component_params(const param_tree& tree, int tile, int c);

// One record of progression order changes (POC); ends exclusive.
struct progression_change {
    int first_resolution = 0, first_component = 0, layer_end = 0, resolution_end = 0,
        component_end = 0, order = 0;
};
// Whether the object (or, for a tile's first instance, the main header)
// has order changes.
bool has_progression_changes(const j2k_params& poc);
// Record n of a POC object, every field set; the first instance inherits
// from the main header, further ones hold their own.
bool read_progression_change(const j2k_params& poc, int record, bool inherit,
                             progression_change& out);
// Records the object holds itself.
int own_progression_changes(const j2k_params& poc);

} // namespace j2k
