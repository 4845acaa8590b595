/*
 * Reads typed coding records out of the parameter tree, one reader per record kind. Each reader
 * asks the tree for named attributes by record and field, passing a tile and a component index.
 * The tree's lookup supplies any inheritance. Most reads ignore whether the attribute was found,
 * so absent values keep the record's defaults. read_component_params first reads the scalars. It
 * then checks the last quantisation record only when the level count is legal. Last, it fills the
 * per-resolution and per-band arrays over a clamped level count.
 */
#include "jpeg2000/coding_params.h"

#include <algorithm>

#include "jpeg2000/messages.h"
#include "jpeg2000/params.h"

namespace j2k {

// Axis 0 is vertical and 1 horizontal; absent attributes leave the struct's zeros.
image_geometry read_image_geometry(const j2k_params& siz) {
    image_geometry g;
    for (int a = 0; a < 2; ++a) {
        siz.read_int("Ssize", 0, a, g.end[a]);
        siz.read_int("Sorigin", 0, a, g.origin[a]);
        siz.read_int("Stiles", 0, a, g.tile_size[a]);
        siz.read_int("Stile_origin", 0, a, g.tile_origin[a]);
    }
    siz.read_int("Scomponents", 0, 0, g.components);
    return g;
}

// Unlike the other readers, a missing field here is fatal; sub-sampling needs both its y and x
// fields.
component_info read_component_info(const j2k_params& siz, int c) {
    component_info ci;
    int y, x;
    if (!siz.read_int("Sprecision", c, 0, ci.precision))
        fail("No information concerning component sample bit-depths");
    if (!siz.read_bool("Ssigned", c, 0, ci.is_signed))
        fail("No information regarding whether components are signed or unsigned");
    if (!siz.read_int("Ssampling", c, 0, y) || !siz.read_int("Ssampling", c, 1, x))
        fail("No information concerning component sub-sampling factors");
    ci.subsampling = {y, x};
    return ci;
}

// Component -1 asks for the tile-wide values, not one component's.
tile_coding_style read_tile_coding_style(const param_tree& tree, int tile) {
    const param_cluster& cod = *tree.cluster("COD");
    tile_coding_style s;
    cod.read_int(tile, -1, "Clayers", 0, 0, s.layers);
    cod.read_int(tile, -1, "Corder", 0, 0, s.order);
    cod.read_bool(tile, -1, "Cycc", 0, 0, s.ycc);
    cod.read_bool(tile, -1, "Cuse_sop", 0, 0, s.sop);
    cod.read_bool(tile, -1, "Cuse_eph", 0, 0, s.eph);
    cod.read_bool(tile, -1, "Calign_blk_last", 0, 0, s.align[0]);
    cod.read_bool(tile, -1, "Calign_blk_last", 0, 1, s.align[1]);
    return s;
}

// Returned unclamped, and 0 when absent, so the caller can refuse an illegal count.
int read_levels(const param_tree& tree, int tile, int c) {
    int levels = 0;
    tree.cluster("COD")->read_int(tile, c, "Clevels", 0, 0, levels);
    return levels;
}

component_coding_params read_component_params(const param_tree& tree, int tile, int c) {
    const param_cluster& cod = *tree.cluster("COD");
    const param_cluster& qcd = *tree.cluster("QCD");
    const param_cluster& rgn = *tree.cluster("RGN");
    component_coding_params p;
    cod.read_int(tile, c, "Clevels", 0, 0, p.levels);
    cod.read_bool(tile, c, "Creversible", 0, 0, p.reversible);
    cod.read_int(tile, c, "Ckernels", 0, 0, p.kernels);
    cod.read_int(tile, c, "Cblk", 0, 0, p.block[0]);
    cod.read_int(tile, c, "Cblk", 0, 1, p.block[1]);
    cod.read_int(tile, c, "Cmodes", 0, 0, p.modes);
    cod.read_bool(tile, c, "Cuse_precincts", 0, 0, p.use_precincts);
    qcd.read_int(tile, c, "Qguard", 0, 0, p.guard);
    qcd.read_bool(tile, c, "Qderived", 0, 0, p.derived);
    rgn.read_int(tile, c, "Rshift", 0, 0, p.rshift);
    rgn.read_int(tile, c, "Rlevels", 0, 0, p.rlevels);
    p.has_weight = rgn.read_float(tile, c, "Rweight", 0, 0, p.rweight);

    // Levels outside 0..max_levels are refused before their bands are asked
    // for.
    if (p.levels >= 0 && p.levels <= max_levels) {
        // Index of the last band record the levels need: only record 0 when derived, else 3·levels
        // (levels 5 gives record 15 of 16 bands). The value read into i or f is discarded; only
        // its presence counts.
        const int last = p.derived ? 0 : 3 * p.levels;
        int i;
        float f;
        p.every_band_quantised = p.reversible ? qcd.read_int(tile, c, "Qabs_ranges", last, 0, i)
                                              : qcd.read_float(tile, c, "Qabs_steps", last, 0, f);
    }
    // Clamping keeps the loops inside the arrays for negative or oversized counts; 40 levels fills
    // only 32.
    const int levels = std::clamp(p.levels, 0, max_levels);
    for (int r = 0; r <= levels; ++r) {
        // Each axis gets the 2^15 default, replaced only by a Cprecincts record that is present.
        p.precincts[r] = {1 << 15, 1 << 15};
        if (p.use_precincts) {
            cod.read_int(tile, c, "Cprecincts", r, 0, p.precincts[r][0]);
            cod.read_int(tile, c, "Cprecincts", r, 1, p.precincts[r][1]);
        }
    }
    // One weight per level, defaulting to 1.
    for (int r = 0; r < levels; ++r) {
        p.level_weights[r] = 1;
        cod.read_float(tile, c, "Clev_weights", r, 0, p.level_weights[r]);
    }
    // Three band weights per level, each defaulting to 1.
    for (int b = 0; b < 3 * levels; ++b) {
        p.band_weights[b] = 1;
        cod.read_float(tile, c, "Cband_weights", b, 0, p.band_weights[b]);
    }
    const int bands = 3 * levels + 1;
    // Reversible bands fill ranges (default 0). Irreversible ones fill steps for band 0, or for
    // every band when not derived.
    for (int b = 0; b < bands; ++b) {
        if (p.reversible) {
            p.ranges[b] = 0;
            qcd.read_int(tile, c, "Qabs_ranges", b, 0, p.ranges[b]);
        } else if (b == 0 || !p.derived) {
            p.steps[b] = 1;
            qcd.read_float(tile, c, "Qabs_steps", b, 0, p.steps[b]);
        }
    }
    return p;
}

// True when field 0 of record 0 of Porder can be read, under the default inheritance.
bool has_progression_changes(const j2k_params& poc) {
    int order;
    return poc.read_int("Porder", 0, 0, order);
}

// The six fields are read in the struct's order. It stops at the first missing one, so out may be
// left partly written when it returns false.
bool read_progression_change(const j2k_params& poc, int record, bool inherit,
                             progression_change& out) {
    int* fields[6] = {&out.first_resolution, &out.first_component, &out.layer_end,
                      &out.resolution_end,   &out.component_end,   &out.order};
    for (int f = 0; f < 6; ++f)
        if (!poc.read_int("Porder", record, f, *fields[f], inherit, false)) return false;
    return true;
}

int own_progression_changes(const j2k_params& poc) {
    return poc.own_records("Porder");
}

} // namespace j2k
