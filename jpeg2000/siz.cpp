// SIZ: image and tile size (ITU-T T.800 A.5.1).
//   Lsiz         38 + 3 Csiz
//   Rsiz         capabilities: written 0, ignored when read
//   Xsiz, Ysiz   canvas end                      Ssize
//   XOsiz, YOsiz canvas origin                   Sorigin
//   XTsiz, YTsiz tile size                       Stiles
//   XTOsiz,YTOsiz tile partition origin          Stile_origin
//   Csiz         components                      Scomponents
//   per component Ssiz (depth - 1, bit 7 signed), XRsiz, YRsiz (sub-sampling)
#include <algorithm>
#include <cmath>
#include <limits>

#include "jpeg2000/byte_buffers.h"
#include "jpeg2000/clusters.h"
#include "jpeg2000/markers.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/util.h"

namespace j2k {

namespace {

// Pair attributes ("II") keep the vertical value at index 0 and the horizontal one at index 1:
// absorb stores Ysiz in Ssize 0, 0 and Xsiz in Ssize 0, 1. Ssigned, Sprecision, Ssampling and
// Sdims are indexed by component.
const attribute_table& siz_attributes() {
    static const attribute_table table = {
        {"Ssize", "II", 0},        {"Sorigin", "II", 0},    {"Stiles", "II", 0},
        {"Stile_origin", "II", 0}, {"Scomponents", "I", 0}, {"Ssigned", "B", 3},
        {"Sprecision", "I", 3},    {"Ssampling", "II", 3},  {"Sdims", "II", 3},
    };
    return table;
}

// Every failure to derive or check a missing SIZ value ends here, with the same message.
[[noreturn]] void cannot_finalize() {
    fail("Cannot finalize SIZ information");
}

// Dimension of a component with factor t along an axis from origin o to end e.
int64_t dim(int64_t e, int64_t o, int64_t t) {
    // A component samples the canvas positions that are multiples of t within [o, e), so it has
    // ceil(e/t) - ceil(o/t) of them. For example, e = 10, o = 1, t = 3 gives 4 - 1 = 3 samples, at
    // 3, 6 and 9.
    return ceil_div(e, t) - ceil_div(o, t);
}

// Component count: given, or the records of sub-sampling or dimensions.
int complete_components(j2k_params& p) {
    int comps = 0;
    if (!p.read_int("Scomponents", 0, 0, comps)) {
        // With no count given, it is the number of per-component Ssampling records, or failing
        // that of Sdims records.
        comps = p.own_records("Ssampling");
        if (!comps) comps = p.own_records("Sdims");
        if (!comps) cannot_finalize();
        p.put_int("Scomponents", 0, 0, comps);
    }
    return comps;
}

// Canvas origin: both given, or both 0.
void complete_origin(j2k_params& p, int origin[2]) {
    // When either axis lacks an origin, both are set to 0, even an axis whose origin was given.
    for (int a = 0; a < 2; ++a)
        if (!p.read_int("Sorigin", 0, a, origin[a])) {
            origin[0] = origin[1] = 0;
            p.put_int("Sorigin", 0, 0, 0);
            p.put_int("Sorigin", 0, 1, 0);
            break;
        }
}

// What was given per component and axis: dimensions and sub-sampling
// factors (at least one of the two).
struct component_sizes {
    bool have_dims = false;
    bool have_sampling = false;
    std::vector<int> dims[2], factors[2];
};

// Collects the given values into vectors indexed by axis and then by component. If either
// attribute lacks a component's record, finalizing fails, and a factor below 1 fails at once.
component_sizes read_component_sizes(const j2k_params& p, int comps) {
    component_sizes s;
    s.have_dims = p.own_records("Sdims") > 0;
    s.have_sampling = p.own_records("Ssampling") > 0;
    if (!s.have_dims && !s.have_sampling) cannot_finalize();
    for (int c = 0; c < comps; ++c)
        for (int a = 0; a < 2; ++a) {
            int v;
            if (s.have_dims) {
                if (!p.read_int("Sdims", c, a, v)) cannot_finalize();
                s.dims[a].push_back(v);
            }
            if (s.have_sampling) {
                if (!p.read_int("Ssampling", c, a, v)) cannot_finalize();
                if (v < 1) fail("Sub-sampling factors must be positive");
                s.factors[a].push_back(v);
            }
        }
    return s;
}

// The lowest canvas end along an axis for which factors exist that give
// every component's dimension (only dimensions given).
int search_canvas_end(const std::vector<int>& dims, int64_t o) {
    // b is the largest dimension. For each trial factor i, the window starts as the ends that give
    // b samples with factor i. Each component then narrows it to the span of ends that some factor
    // t up to 255 gives with its dimension d. The first i leaving a non-empty window returns its
    // lowest end. For example, o = 0 and dims {4, 2}: i = 1 gives window 4..4; d = 4 fits with t =
    // 1; d = 2 fits with t = 2; the end is 4.
    int64_t b = *std::max_element(dims.begin(), dims.end());
    for (int64_t i = 1; i <= 255; ++i) {
        int64_t lo = i * (b + ceil_div(o, i)) - i + 1, hi = i * (b + ceil_div(o, i));
        for (int64_t d : dims) {
            int64_t best_lo = std::numeric_limits<int64_t>::max(), best_hi = -1;
            for (int64_t t = 1; t <= 255; ++t) {
                int64_t l = std::max(lo, t * (ceil_div(o, t) + d) - t + 1);
                int64_t h = std::min(hi, t * (ceil_div(o, t) + d));
                if (l <= h) {
                    best_lo = std::min(best_lo, l);
                    best_hi = std::max(best_hi, h);
                }
            }
            lo = best_lo;
            hi = best_hi;
            if (lo > hi) break;
        }
        if (lo <= hi) return static_cast<int>(lo);
    }
    // No factor up to 255, the one-byte limit of XRsiz and YRsiz, gave a window.
    cannot_finalize();
}

// The lowest canvas end along an axis that the given factors and
// dimensions agree on.
int canvas_end_from_factors(const component_sizes& s, int a, int comps, int64_t o) {
    // Each component with factor t and dimension d allows ends from t(ceil(o/t) + d) - t + 1 to
    // t(ceil(o/t) + d). The intersection over all components holds the ends consistent with all of
    // them, and its lowest is taken. For example, o = 0, t = 2, d = 3 allows ends 5..6.
    int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    for (int c = 0; c < comps; ++c) {
        int64_t t = s.factors[a][c], d = s.dims[a][c];
        lo = std::max(lo, t * (ceil_div(o, t) + d) - t + 1);
        hi = std::min(hi, t * (ceil_div(o, t) + d));
    }
    if (lo > hi || hi > std::numeric_limits<int>::max()) cannot_finalize();
    return static_cast<int>(lo);
}

// Canvas end: given, or found from the components' dimensions.
void complete_canvas_end(j2k_params& p, const component_sizes& s, int comps, const int origin[2],
                         int size[2]) {
    // Ssize counts as given only when both axes are present. A given size is kept here and checked
    // against given dimensions later, in complete_dims.
    bool have_size = p.read_int("Ssize", 0, 0, size[0]) && p.read_int("Ssize", 0, 1, size[1]);
    for (int a = 0; a < 2; ++a) {
        if (!s.have_dims) {
            if (!have_size) cannot_finalize();
            continue;
        }
        // With only dimensions, factors are searched for. With both dimensions and factors, the
        // factors' ranges are intersected. Without dimensions, only a given size can define the
        // canvas, as checked above.
        if (!have_size && !s.have_sampling)
            size[a] = search_canvas_end(s.dims[a], origin[a]);
        else if (!have_size)
            size[a] = canvas_end_from_factors(s, a, comps, origin[a]);
    }
    if (!have_size) {
        p.put_int("Ssize", 0, 0, size[0]);
        p.put_int("Ssize", 0, 1, size[1]);
    }
}

// Sub-sampling factors, when only dimensions were given: the factor that
// gives each dimension on the canvas.
void derive_sampling(j2k_params& p, const component_sizes& s, int comps, const int origin[2],
                     const int size[2]) {
    // Starts from the estimate (end - origin) / d, steps down while that gives too few samples and
    // up while it gives too many, and fails when no factor gives exactly d. For example, o = 0,
    // end 10, d = 3: t = 3 gives 4 samples, so t becomes 4, which gives 3.
    for (int c = 0; c < comps; ++c)
        for (int a = 0; a < 2; ++a) {
            int64_t d = s.dims[a][c];
            // A dimension of 0 or less would divide by zero in the estimate.
            if (d <= 0) cannot_finalize();
            int64_t t = std::max<int64_t>(1, (size[a] - origin[a]) / d);
            while (t > 1 && dim(size[a], origin[a], t) < d)
                --t;
            while (t < 0x7FFFFFFF && dim(size[a], origin[a], t) > d)
                ++t;
            if (dim(size[a], origin[a], t) != d) cannot_finalize();
            p.put_int("Ssampling", c, a, static_cast<int>(t));
        }
}

// Dimensions follow from canvas and factors: checked when given, else set.
void complete_dims(j2k_params& p, bool have_dims, int comps, const int origin[2],
                   const int size[2]) {
    // Factors are now known for every component, so each dimension follows from them. Given
    // dimensions must match, which also checks a given canvas against given factors.
    for (int c = 0; c < comps; ++c)
        for (int a = 0; a < 2; ++a) {
            int t, d;
            p.read_int("Ssampling", c, a, t);
            int64_t want = dim(size[a], origin[a], t);
            if (have_dims) {
                p.read_int("Sdims", c, a, d);
                if (want != d) cannot_finalize();
            } else {
                p.put_int("Sdims", c, a, static_cast<int>(want));
            }
        }
}

// Tile partition: one tile over the canvas unless given; the first tile
// must hold the canvas origin.
void complete_tiles(j2k_params& p, const int origin[2], const int size[2]) {
    int tile_origin[2], tiles[2];
    for (int a = 0; a < 2; ++a) {
        // A missing tile origin becomes the canvas origin. A missing tile size spans from the tile
        // origin to the canvas end, making one tile along that axis.
        if (!p.read_int("Stile_origin", 0, a, tile_origin[a])) {
            tile_origin[a] = origin[a];
            p.put_int("Stile_origin", 0, a, origin[a]);
        }
    }
    for (int a = 0; a < 2; ++a)
        if (!p.read_int("Stiles", 0, a, tiles[a])) {
            tiles[a] = size[a] - tile_origin[a];
            p.put_int("Stiles", 0, a, tiles[a]);
        }
    // Requires tile origin <= canvas origin < tile origin + tile size, so that the first tile
    // covers the canvas origin. For example, canvas origin 5 with tile origin 0 and size 4 fails,
    // since 0 + 4 <= 5.
    for (int a = 0; a < 2; ++a)
        if (tile_origin[a] > origin[a] ||
            static_cast<int64_t>(tile_origin[a]) + tiles[a] <= origin[a])
            cannot_finalize();
}

} // namespace

siz_params::siz_params() : j2k_params("SIZ", siz_attributes(), false, false, false) {}

// SIZ is a single segment for the whole image: -1 means no component, and -2 any other marker.
int siz_params::segment_component(int code, int, const uint8_t*) const {
    return code == marker::SIZ ? -1 : -2;
}

// Fills what follows from what was given: the component count, the canvas,
// the factors or dimensions, and the tile partition.
void siz_params::complete() {
    // The order is needed: the count sizes the per-component reads, the origin feeds the
    // canvas-end search, the end must be known before factors are derived, and tiles default from
    // origin and end.
    const int comps = complete_components(*this);
    int origin[2];
    complete_origin(*this, origin);
    const component_sizes sizes = read_component_sizes(*this, comps);
    int size[2];
    complete_canvas_end(*this, sizes, comps, origin, size);
    if (!sizes.have_sampling) derive_sampling(*this, sizes, comps, origin, size);
    complete_dims(*this, sizes.have_dims, comps, origin, size);
    complete_tiles(*this, origin, size);
}

int siz_params::emit_marker_segment(codestream_output_buffer* out, const j2k_params*,
                                    int tile_part) {
    // Only the main-header object (tile() < 0) writes SIZ, in tile-part 0.
    if (tile() >= 0 || tile_part != 0) return 0;
    int64_t size[2], origin[2], tiles[2], tile_origin[2];
    int comps;
    for (int a = 0; a < 2; ++a) {
        int s, o, t, to;
        if (!read_int("Ssize", 0, a, s) || !read_int("Sorigin", 0, a, o) ||
            !read_int("Stiles", 0, a, t) || !read_int("Stile_origin", 0, a, to))
            fail("Unable to write SIZ marker segment yet");
        size[a] = s;
        origin[a] = o;
        tiles[a] = t;
        tile_origin[a] = to;
    }
    if (!read_int("Scomponents", 0, 0, comps)) fail("Unable to write SIZ marker segment yet");
    if (comps < 1 || comps > 16384) fail("Illegal number of image components");
    // The length is marker 2 + Lsiz 2 + Rsiz 2 + eight 4-byte coordinates (32) + Csiz 2 = 40, plus
    // 3 bytes per component.
    const int length = 40 + 3 * comps;
    if (!out) return length;
    for (int a = 0; a < 2; ++a) {
        // Only an axis with a negative tile origin is moved. The shift changes the written values,
        // not the stored attributes.
        if (tile_origin[a] >= 0 || tiles[a] <= 0) continue;
        // Move the canvas to non-negative coordinates by a whole period of
        // every partition, so that tiles and precincts keep their alignment.
        int64_t period = tiles[a];
        // The period is the lcm of the tile size and, for every COD object and each component it
        // covers, each resolution's precinct extent on the canvas: factor × precinct << (levels -
        // r), with 1 << 15 when precincts are not used. For example, tiles 64, factor 2, precinct
        // 32, 1 level: extents 128 and 64 give period 128.
        const param_cluster* cod = tree().cluster("COD");
        if (!cod) fail("Cannot write SIZ marker");
        for (int t : cod->tiles())
            for (j2k_params* p : cod->tile_objects(t))
                for (int c = std::max(0, p->component());
                     c < (p->component() < 0 ? comps : p->component() + 1); ++c) {
                    int levels, factor;
                    bool use_precincts;
                    if (!p->read_int("Clevels", 0, 0, levels) ||
                        !p->read_bool("Cuse_precincts", 0, 0, use_precincts) ||
                        !read_int("Ssampling", c, a, factor))
                        fail("Cannot write SIZ marker");
                    for (int r = 0; r <= levels; ++r) {
                        int precinct = 1 << 15;
                        if (use_precincts && !p->read_int("Cprecincts", levels - r, a, precinct))
                            fail("Cannot write SIZ marker");
                        int64_t extent = static_cast<int64_t>(factor) * precinct
                                         << std::min(levels - r, 32);
                        period = lcm(period, extent);
                        // Bounding the period at 2^40 keeps the lcm and the shift far from int64
                        // overflow.
                        if (period <= 0 || period > (int64_t{1} << 40))
                            fail("Error converting canvas to marker range");
                    }
                }
        // This is the smallest multiple of the period that makes the tile origin non-negative. For
        // example, tile origin -10 with period 128 gives shift 128, moving the tile origin to 118.
        int64_t shift = period * ceil_div(-tile_origin[a], period);
        size[a] += shift;
        origin[a] += shift;
        tile_origin[a] += shift;
    }
    // The written values must fit the unsigned 32-bit fields, keep the canvas non-empty, and keep
    // the first tile covering the origin.
    for (int a = 0; a < 2; ++a)
        if (tile_origin[a] > origin[a] || tile_origin[a] + tiles[a] <= origin[a] ||
            origin[a] >= size[a] || size[a] > 0xFFFFFFFFll)
            fail("Cannot write SIZ marker with illegal canvas coordinates");
    out->put_word(marker::SIZ);
    out->put_word(static_cast<uint32_t>(length - 2)); // Lsiz
    out->put_word(0);                                 // Rsiz
    // Each pair is written x first (index 1), then y (index 0).
    out->put_dword(static_cast<uint32_t>(size[1]));   // Xsiz
    out->put_dword(static_cast<uint32_t>(size[0]));   // Ysiz
    out->put_dword(static_cast<uint32_t>(origin[1]));
    out->put_dword(static_cast<uint32_t>(origin[0]));
    out->put_dword(static_cast<uint32_t>(tiles[1]));
    out->put_dword(static_cast<uint32_t>(tiles[0]));
    out->put_dword(static_cast<uint32_t>(tile_origin[1]));
    out->put_dword(static_cast<uint32_t>(tile_origin[0]));
    out->put_word(static_cast<uint32_t>(comps)); // Csiz
    for (int c = 0; c < comps; ++c) {
        bool is_signed;
        int depth, sy, sx;
        if (!read_bool("Ssigned", c, 0, is_signed) || !read_int("Sprecision", c, 0, depth) ||
            !read_int("Ssampling", c, 0, sy) || !read_int("Ssampling", c, 1, sx))
            fail("Unable to write SIZ marker segment");
        // Ssiz holds depth - 1 in its low 7 bits and the sign in bit 7. For example, a signed
        // 12-bit component is written 11 | 0x80.
        if (depth < 1 || depth > 38) {
            error_report r;
            r << "Illegal image sample bit-depth " << depth;
            r.raise();
        }
        if (sy < 1 || sy > 255 || sx < 1 || sx > 255) {
            error_report r;
            r << "Illegal component sub-sampling factors, " << sy << "," << sx;
            r.raise();
        }
        out->put_byte(static_cast<uint8_t>((depth - 1) | (is_signed ? 0x80 : 0))); // Ssiz
        out->put_byte(static_cast<uint8_t>(sx));                                   // XRsiz
        out->put_byte(static_cast<uint8_t>(sy));                                   // YRsiz
    }
    return length;
}

// bytes start after Lsiz, so length + 2 must equal Lsiz = 38 + 3 Csiz.
bool siz_params::absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) {
    if (code != marker::SIZ || tile_part != 0) return false;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    try {
        read_big_endian(p, end, 2); // Rsiz
        // v holds Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz and YTOsiz in stream order.
        // Values of 2^31 or more are refused because the attributes are stored as int.
        uint32_t v[8];
        for (uint32_t& x : v)
            x = read_big_endian(p, end, 4);
        for (uint32_t x : v)
            if (x > 0x7FFFFFFF) invalid_segment(code, "coordinates of 2^31 or more");
        const int csiz = static_cast<int>(read_big_endian(p, end, 2));
        if (csiz < 1 || csiz > 16384)
            invalid_segment(code, "Csiz " + std::to_string(csiz) + " outside 1..16384");
        if (length + 2 != 38 + 3 * csiz)
            invalid_segment(code, "Lsiz " + std::to_string(length + 2) + " is not 38 + 3 x Csiz");
        if (v[4] == 0 || v[5] == 0) invalid_segment(code, "tile size 0");
        put_int("Ssize", 0, 1, static_cast<int>(v[0]));
        put_int("Ssize", 0, 0, static_cast<int>(v[1]));
        put_int("Sorigin", 0, 1, static_cast<int>(v[2]));
        put_int("Sorigin", 0, 0, static_cast<int>(v[3]));
        put_int("Stiles", 0, 1, static_cast<int>(v[4]));
        put_int("Stiles", 0, 0, static_cast<int>(v[5]));
        put_int("Stile_origin", 0, 1, static_cast<int>(v[6]));
        put_int("Stile_origin", 0, 0, static_cast<int>(v[7]));
        put_int("Scomponents", 0, 0, csiz);
        // Each component gives depth = low 7 bits + 1 and its sign from bit 7. Factors are stored
        // y at index 0 and x at index 1, the reverse of their stream order.
        for (int c = 0; c < csiz; ++c) {
            const uint32_t ssiz = read_big_endian(p, end, 1);
            const int xr = static_cast<int>(read_big_endian(p, end, 1));
            const int yr = static_cast<int>(read_big_endian(p, end, 1));
            const int depth = static_cast<int>(ssiz & 0x7F) + 1;
            if (depth > 38)
                invalid_segment(code, "component depth " + std::to_string(depth) + " above 38");
            if (xr < 1 || yr < 1) invalid_segment(code, "sub-sampling factor 0");
            put_bool("Ssigned", c, 0, (ssiz & 0x80) != 0);
            put_int("Sprecision", c, 0, depth);
            put_int("Ssampling", c, 0, yr);
            put_int("Ssampling", c, 1, xr);
        }
    } catch (segment_too_small) {
        fail("Malformed SIZ marker segment. Marker segment too small");
    }
    // Bytes left over after the last component make the segment malformed.
    if (p != end) {
        error_report r;
        r << "Malformed SIZ marker segment. Final " << (end - p) << " bytes not consumed";
        r.raise();
    }
    return true;
}

// The copy swaps axes under transpose, mirrors flipped axes, drops the components before
// first_component, and multiplies factors by 2^discard_levels.
void siz_params::copy_transformed(const j2k_params& source, int first_component, int discard_levels,
                                  bool transpose, bool vflip, bool hflip) {
    int size[2], origin[2], tiles[2], tile_origin[2];
    for (int a = 0; a < 2; ++a)
        if (!source.read_int("Ssize", 0, a, size[a]) ||
            !source.read_int("Sorigin", 0, a, origin[a]) ||
            !source.read_int("Stiles", 0, a, tiles[a]) ||
            !source.read_int("Stile_origin", 0, a, tile_origin[a]))
            fail("Unable to copy SIZ parameters");
    if (transpose) {
        std::swap(size[0], size[1]);
        std::swap(origin[0], origin[1]);
        std::swap(tiles[0], tiles[1]);
        std::swap(tile_origin[0], tile_origin[1]);
    }
    const bool flip[2] = {vflip, hflip};
    for (int a = 0; a < 2; ++a) {
        if (!flip[a]) continue;
        // Mirror the axis: the canvas from 1 - end to 1 - origin, the tile
        // origin mirrored and moved back by whole tiles to before the origin.
        if (static_cast<int64_t>(tile_origin[a]) + tiles[a] >= size[a]) {
            int64_t t = 1;
            while (t < tiles[a])
                t <<= 1;
            tiles[a] = static_cast<int>(std::min<int64_t>(t, 0x7FFFFFFF));
        }
        // The canvas [origin, end) becomes [1 - end, 1 - origin), so sample x moves to -x. For
        // example, canvas 0..10 becomes -9..1.
        int new_origin = 1 - size[a], new_end = 1 - origin[a];
        int64_t new_tile_origin = 1 - static_cast<int64_t>(tile_origin[a]);
        // The mirrored tile origin is stepped back by whole tiles until it is at or before the new
        // origin. For example, tile origin 0, size 4, canvas 0..10: 1 steps to -3, -7 and -11.
        // Tile [4, 8) maps to [-7, -3).
        while (new_tile_origin > new_origin)
            new_tile_origin -= tiles[a];
        origin[a] = new_origin;
        size[a] = new_end;
        tile_origin[a] = static_cast<int>(new_tile_origin);
    }
    for (int a = 0; a < 2; ++a) {
        put_int("Ssize", 0, a, size[a]);
        put_int("Sorigin", 0, a, origin[a]);
        put_int("Stiles", 0, a, tiles[a]);
        put_int("Stile_origin", 0, a, tile_origin[a]);
    }
    int comps = 0;
    // With Scomponents given, it drops by first_component. Without it, the count comes from the
    // source's own precision or sampling records.
    if (source.read_int("Scomponents", 0, 0, comps)) {
        comps -= first_component;
        if (comps <= 0) fail("Attempt to discard all components from code-stream");
        put_int("Scomponents", 0, 0, comps);
    } else {
        comps = std::max(source.own_records("Sprecision"), source.own_records("Ssampling"));
        comps -= first_component;
    }
    for (int c = 0; c < comps; ++c) {
        const int s = c + first_component;
        int depth;
        bool is_signed;
        if (source.read_int("Sprecision", s, 0, depth)) put_int("Sprecision", c, 0, depth);
        if (source.read_bool("Ssigned", s, 0, is_signed)) put_bool("Ssigned", c, 0, is_signed);
        int f[2];
        if (source.read_int("Ssampling", s, 0, f[0]) && source.read_int("Ssampling", s, 1, f[1])) {
            if (transpose) std::swap(f[0], f[1]);
            for (int a = 0; a < 2; ++a) {
                // Each discarded level halves resolution, so factors double per level and must
                // stay below 256 for their one-byte field. For example, factor 2 with 3 levels
                // discarded becomes 16.
                int64_t v = static_cast<int64_t>(f[a]) << std::min(discard_levels, 32);
                if (v >= 256) fail("Invalid SIZ marker");
                put_int("Ssampling", c, a, static_cast<int>(v));
            }
        }
    }
}

} // namespace j2k
