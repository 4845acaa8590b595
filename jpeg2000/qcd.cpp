// QCD and QCC: quantisation (ITU-T T.800 A.6.4, A.6.5).
//   QCD: Lqcd, Sqcd (guard bits << 5 | style: 0 none, 1 scalar derived,
//        2 scalar expounded), SPqcd per band: style 0 one byte (exponent << 3),
//        styles 1 and 2 two bytes (exponent << 11 | mantissa); style 1 only LL
//   QCC: Lqcc, Cqcc (component), Sqcc, SPqcc as in QCD
// Band records: LL, then HL, LH, HH per level from the coarsest to the finest.
#include <algorithm>
#include <cmath>

#include "jpeg2000/byte_buffers.h"
#include "jpeg2000/clusters.h"
#include "jpeg2000/markers.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/util.h"
#include "jpeg2000/wavelet_kernel.h"

namespace j2k {

namespace {

// Built on the first call and shared by every qcd_params object through the constructor at 622.
const attribute_table& qcd_attributes() {
    static const attribute_table table = {
        {"Qguard", "I", 0},     {"Qderived", "B", 0},    {"Qstep", "F", 0},
        {"Qabs_steps", "F", 1}, {"Qabs_ranges", "I", 1},
    };
    return table;
}

// The step used when neither Qstep nor a full set of absolute steps is available.
constexpr float default_step = 0.00390625f; // 1/256

} // namespace

// Writes the step as (1 + m/2048) * 2^-e. Example: 1/256 is doubled eight times to reach 1, giving
// {8, 0}. A NaN fails here too, because the test is written as !(step > 0).
step_code encode_step(float step) {
    if (!(step > 0)) fail("Absolute quantization step sizes must be strictly positive");
    int e = 0;
    double s = step;
    // Brings s into [1, 2), counting each halving as -1 and each doubling as +1 in e. The ±64
    // bounds stop the loops on extreme inputs.
    while (s >= 2 && e > -64) {
        s /= 2;
        --e;
    }
    while (s < 1 && e < 64) {
        s *= 2;
        ++e;
    }
    // Example: 0.3 becomes s = 1.2 with e = 2, and m = floor(409.6 + 0.5) = 410.
    int m = static_cast<int>(std::floor((s - 1) * 2048 + 0.5));
    // Rounding can reach s = 2. That is 1 * 2^-(e-1), so the mantissa wraps to 0 and the exponent
    // drops by one.
    if (m == 2048) {
        m = 0;
        --e;
    }
    // Exponents the 5-bit field cannot hold clamp to the smallest or largest step the field can
    // express. For example, a step of 3 ends with e = -1 and becomes {0, 2047}.
    if (e > 31) return {31, 0};
    if (e < 0) return {0, 2047};
    return {e, m};
}

float decode_step(step_code c) {
    // The inverse of encode_step. {8, 0} gives 1/256 and {2, 410} gives about 0.30005.
    return static_cast<float>((1.0 + c.mantissa / 2048.0) / std::ldexp(1.0, c.exponent));
}

qcd_params::qcd_params() : j2k_params("QCD", qcd_attributes(), true, true, false) {}

// Returns -1 for QCD and -2 for any other code. For QCC it returns the Cqcc index, which is two
// bytes when there are more than 256 components. It reads through a copy of the pointer.
int qcd_params::segment_component(int code, int length, const uint8_t* bytes) const {
    if (code == marker::QCD) return -1;
    if (code != marker::QCC) return -2;
    const uint8_t* p = bytes;
    try {
        return static_cast<int>(
            read_big_endian(p, bytes + length, component_count() > 256 ? 2 : 1));
    } catch (segment_too_small) {
        fail("Malformed QCD/QCC marker segment. Segment too small");
    }
}

namespace {

// The object whose non-derived records of the attribute this object sees.
const j2k_params* visible_holder(const j2k_params& p, const char* name) {
    const int t = p.tile(), c = p.component();
    // The search order is the object itself, then the tile default and the main-header component
    // (only for a tile-component), then the main default. Missing entries stay null and are
    // skipped.
    const j2k_params* chain[4] = {&p, t >= 0 && c >= 0 ? p.find_object(t, -1) : nullptr,
                                  t >= 0 && c >= 0 ? p.find_object(-1, c) : nullptr,
                                  t >= 0 || c >= 0 ? p.find_object(-1, -1) : nullptr};
    for (const j2k_params* q : chain)
        if (q && q->own_records(name, true) > 0) return q;
    return nullptr;
}

// Steps for `levels` levels derived from the base step q; only LL when
// derived_only.
std::vector<float> derive_steps(float q, int levels, int kernel, bool reversible,
                                bool derived_only) {
    // The reversible variant is chosen only for W5X3. An irreversible call always gets the
    // standard kernel.
    const wavelet_kernel_desc& k =
        wavelet_kernel_desc::standard(kernel, reversible && kernel == W5X3);
    std::vector<float> steps;
    // LL uses the gain at the full level count. The loop then appends HL, LH and HH for each level
    // from the coarsest down, matching the record order. levels = 2 gives 7 steps: LL, then three
    // for level 2, then three for level 1.
    steps.push_back(static_cast<float>(q / k.synthesis_energy_gain(2, levels)));
    if (derived_only) return steps;
    for (int d = levels; d >= 1; --d) {
        const double gl = k.synthesis_energy_gain(2, d), gh = k.synthesis_energy_gain(3, d);
        // HL and LH share one step, which uses the geometric mean of the two gains.
        const float mixed = static_cast<float>(q / std::sqrt(gl * gh));
        steps.push_back(mixed);
        steps.push_back(mixed);
        steps.push_back(static_cast<float>(q / gh));
    }
    return steps;
}

// What a tile-component's derived quantisation depends on.
struct derivation_inputs {
    int depth = 0, levels = 0, kernels = 0, guard = 0;
    bool reversible = false, derived = false, main_values = false;
    float step = 0;
    // The defaulted == compares every field. That lets complete() spot components whose settings
    // differ from the tile's.
    bool operator==(const derivation_inputs&) const = default;
};

derivation_inputs read_derivation_inputs(const param_tree& tree, int tile, int c) {
    const param_cluster& cod = *tree.cluster("COD");
    const param_cluster& qcd = *tree.cluster("QCD");
    derivation_inputs in;
    // For c = -1 the depth of component 0 is read, because the tile-level object derives for
    // component 0.
    tree.root()->read_int("Sprecision", std::max(c, 0), 0, in.depth);
    cod.read_int(tile, c, "Clevels", 0, 0, in.levels);
    cod.read_int(tile, c, "Ckernels", 0, 0, in.kernels);
    cod.read_bool(tile, c, "Creversible", 0, 0, in.reversible);
    qcd.read_int(tile, c, "Qguard", 0, 0, in.guard);
    qcd.read_bool(tile, c, "Qderived", 0, 0, in.derived);
    qcd.read_float(tile, c, "Qstep", 0, 0, in.step);
    // Values given for the component in the main header, which a
    // tile-component of its own would see before the tile's derived ones.
    const j2k_params* main = c >= 0 ? qcd.find(-1, c) : nullptr;
    in.main_values =
        main && (main->own_records("Qabs_ranges", true) || main->own_records("Qabs_steps", true));
    return in;
}

} // namespace

// Only tile defaults go past 699. When complete() is called on a created tile-component object, it
// stops at 699 after filling its values, so the recursion goes just one level deep.
void qcd_params::complete() {
    complete_values();
    if (tile() < 0 || component() >= 0) return;
    // This tile's values are derived for component 0 and the tile's coding
    // style; a component of the tile without an object of its own would read
    // them through inheritance. Components whose depth, coding style or
    // quantisation settings differ get an object that derives their own.
    const derivation_inputs shared = read_derivation_inputs(tree(), tile(), -1);
    const param_cluster& qcd = *tree().cluster("QCD");
    for (int c = 0; c < component_count(); ++c) {
        // A component with its own tile object, or with inputs equal to the shared ones, keeps
        // what it has.
        if (qcd.find(tile(), c) || read_derivation_inputs(tree(), tile(), c) == shared) continue;
        tree().ensure(tile(), c);
        qcd.find(tile(), c)->complete();
    }
}

void qcd_params::complete_values() {
    int guard;
    // Qguard defaults to 1 and is stored before anything can return early.
    if (!read_int("Qguard", 0, 0, guard)) {
        guard = 1;
        put_int("Qguard", 0, 0, 1);
    }
    const j2k_params* cod = find_cluster("COD");
    // The tree is made to hold this tile and component before COD is searched for its object.
    tree().ensure(tile(), component());
    cod = cod ? cod->find_object(tile(), component()) : nullptr;
    bool reversible = false;
    int levels = 0, kernel = W9X7;
    if (!cod || !cod->read_bool("Creversible", 0, 0, reversible) ||
        !cod->read_int("Clevels", 0, 0, levels) || !cod->read_int("Ckernels", 0, 0, kernel))
        return; // the coding style is not complete; nothing can be derived
    // One LL band plus three per level. For example, 5 levels give 16 bands.
    const int bands = 3 * levels + 1;
    bool derived;
    if (reversible) {
        if (!read_bool("Qderived", 0, 0, derived)) put_bool("Qderived", 0, 0, false);
        const j2k_params* holder = visible_holder(*this, "Qabs_ranges");
        // Ranges are derived only when no visible holder has a full non-derived set.
        if (!holder || holder->own_records("Qabs_ranges") < bands) {
            int depth = 0;
            const j2k_params* s = siz();
            if (!s || !s->read_int("Sprecision", std::max(component(), 0), 0, depth))
                fail(
                    "Trying to finalize quantization parameter attributes without first "
                    "providing any information about the image component bit-depths (i.e. "
                    "\"Sprecision\").");
            // Depths below 5 are raised by one before deriving.
            if (depth < 5) ++depth;
            // LL gets depth - guard + 3, HL and LH get +4, and HH ((b-1) % 3 == 2) gets +5. Depth
            // 8 with guard 1 gives 10, 11, 11, 12, and so on.
            put_int("Qabs_ranges", 0, 0, depth - guard + 3);
            for (int b = 1; b < bands; ++b)
                put_int("Qabs_ranges", b, 0, depth - guard + ((b - 1) % 3 == 2 ? 5 : 4));
            // Marking the ranges as derived keeps visible_holder from treating them as given
            // values.
            set_derived("Qabs_ranges");
        }
        return;
    }
    const j2k_params* holder = visible_holder(*this, "Qabs_steps");
    const int visible = holder ? holder->own_records("Qabs_steps") : 0;
    float q;
    auto derive_from = [&](float base, bool ll_only) {
        // The object's own steps are cleared first, so records left from a longer earlier set
        // cannot survive.
        clear_own("Qabs_steps");
        std::vector<float> steps = derive_steps(base, levels, kernel, false, ll_only);
        for (size_t b = 0; b < steps.size(); ++b)
            put_float("Qabs_steps", static_cast<int>(b), 0, steps[b]);
        set_derived("Qabs_steps");
    };
    // Four cases follow: Qstep is given; a full set of steps is visible; a single step is visible
    // (derived quantisation unless stated otherwise); or nothing usable is visible, in which case
    // the default step is used.
    if (read_float("Qstep", 0, 0, q)) {
        // An explicit Qstep takes precedence over the object's own absolute steps.
        if (own_records("Qabs_steps", true)) warn(messages(), "Some Qsteps will be ignored");
        if (!read_bool("Qderived", 0, 0, derived)) {
            derived = false;
            put_bool("Qderived", 0, 0, false);
        }
        derive_from(q, derived);
    } else if (visible >= bands) {
        if (!read_bool("Qderived", 0, 0, derived)) put_bool("Qderived", 0, 0, false);
    } else if (visible == 1) {
        if (!read_bool("Qderived", 0, 0, derived)) {
            derived = true;
            put_bool("Qderived", 0, 0, true);
        }
        // A single step cannot drive expounded quantisation, so it is replaced by steps derived
        // from the default.
        if (!derived) {
            if (holder == this) {
                float step = 0;
                read_float("Qabs_steps", 0, 0, step);
                warning_report w(messages());
                w << "A single absolute step size (value = " << step
                  << "), which you have provided will be ignored, since the relevant tile, "
                     "component or tile-component also has `Qderived' equal to \"no\".";
            }
            put_float("Qstep", 0, 0, default_step);
            derive_from(default_step, false);
        }
    } else {
        if (!read_bool("Qderived", 0, 0, derived)) {
            derived = false;
            put_bool("Qderived", 0, 0, false);
        }
        put_float("Qstep", 0, 0, default_step);
        derive_from(default_step, derived);
    }
    // Keep the values the segment can carry.
    read_bool("Qderived", 0, 0, derived);
    const int signalled = derived ? 1 : bands;
    const bool own = own_records("Qabs_steps") > 0;
    for (int b = 0; b < signalled; ++b) {
        float step;
        if (!read_float("Qabs_steps", b, 0, step)) break;
        put_float("Qabs_steps", b, 0, decode_step(encode_step(step)));
    }
    // Steps copied in by put_float from inherited values are marked derived when the object had
    // none of its own before.
    if (!own && own_records("Qabs_steps")) set_derived("Qabs_steps");
}

int qcd_params::emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                                    int tile_part) {
    // The segment goes only in a tile's first tile part. The function returns 0 when nothing is
    // written and the byte length otherwise. A null `out` only measures the segment.
    if (tile_part != 0) return 0;
    struct values {
        bool reversible = false, derived = false;
        int levels = 0, guard = 0;
        std::vector<int> ranges;
        std::vector<step_code> steps;
        bool read(const j2k_params& p) {
            // The coding style of the same tile-component, which need not
            // have objects of its own.
            const param_cluster* cod = p.tree().cluster("COD");
            const int t = p.tile(), c = p.component();
            // COD is read through the cluster, so values the tile-component inherits count.
            if (!cod || !cod->read_int(t, c, "Clevels", 0, 0, levels) ||
                !cod->read_bool(t, c, "Creversible", 0, 0, reversible) ||
                !p.read_int("Qguard", 0, 0, guard))
                return false;
            if (!reversible && !p.read_bool("Qderived", 0, 0, derived)) return false;
            // A derived irreversible segment signals only LL.
            const int bands = reversible || !derived ? 3 * levels + 1 : 1;
            ranges.clear();
            steps.clear();
            for (int b = 0; b < bands; ++b) {
                // The -1 values left in place of missing records are rejected at 864 and 868.
                int r = -1;
                float s = 0;
                if (reversible) {
                    p.read_int("Qabs_ranges", b, 0, r, true, false);
                    ranges.push_back(r);
                } else {
                    steps.push_back(p.read_float("Qabs_steps", b, 0, s, true, false)
                                        ? encode_step(s)
                                        : step_code{-1, -1});
                }
            }
            return true;
        }
        bool operator==(const values& o) const {
            if (reversible != o.reversible || levels != o.levels || guard != o.guard ||
                ranges != o.ranges || steps.size() != o.steps.size())
                return false;
            // Qderived is compared only when irreversible, since read() never fetches it for
            // reversible coding.
            if (!reversible && derived != o.derived) return false;
            for (size_t i = 0; i < steps.size(); ++i)
                if (steps[i].exponent != o.steps[i].exponent ||
                    steps[i].mantissa != o.steps[i].mantissa)
                    return false;
            return true;
        }
    } v;
    if (!v.read(*this)) fail("Cannot write QCD/QCC marker yet");
    if (reference) {
        values r;
        if (!r.read(*reference)) fail("Cannot write QCD/QCC marker yet");
        // Where the values equal the reference's, no segment is needed.
        if (v == r) return 0;
    }
    // Sqcd holds the guard count in 3 bits.
    if (v.guard < 0 || v.guard > 7) {
        error_report r;
        r << "Illegal number of guard bits, " << v.guard;
        r.raise();
    }
    for (int range : v.ranges) {
        if (range < 0 && range != -1) fail("Absolute ranging parameters for subbands invalid");
        if (range == -1) fail("Insufficient ranging parameters for QCD/QCC marker");
        // Each range goes into the top 5 bits of one byte, so it must fit in 0 to 31.
        if (range > 31) fail("Absolute ranging parameters for subbands invalid");
    }
    for (step_code s : v.steps)
        if (s.exponent < 0)
            fail("Insufficient quantization step size parameters for QCD/QCC marker");
    const bool wide = component_count() > 256;
    const int body =
        v.reversible ? static_cast<int>(v.ranges.size()) : 2 * static_cast<int>(v.steps.size());
    // The length covers the marker, Lqcd, Sqcd, the band records and Cqcc. Reversible QCD with 5
    // levels is 5 + 16 = 21, so Lqcd = 19.
    const int length = 5 + body + (component() >= 0 ? (wide ? 2 : 1) : 0);
    if (!out) return length;
    out->put_word(component() < 0 ? marker::QCD : marker::QCC);
    out->put_word(static_cast<uint32_t>(length - 2)); // Lqcd / Lqcc
    if (component() >= 0) {
        if (wide)
            out->put_word(static_cast<uint32_t>(component()));
        else
            out->put_byte(static_cast<uint8_t>(component()));
    }
    const int style = v.reversible ? 0 : (v.derived ? 1 : 2);
    out->put_byte(static_cast<uint8_t>(v.guard << 5 | style)); // Sqcd
    for (int range : v.ranges)
        out->put_byte(static_cast<uint8_t>(range << 3));
    for (step_code s : v.steps)
        out->put_word(static_cast<uint32_t>(s.exponent << 11 | s.mantissa));
    return length;
}

bool qcd_params::absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) {
    // Only tile part 0, and only a marker of this object's kind, is absorbed. false leaves the
    // segment to others.
    if (tile_part != 0) return false;
    if (!((code == marker::QCD && component() < 0) || (code == marker::QCC && component() >= 0)))
        return false;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    try {
        // Cqcc is skipped, since this object already knows its component.
        if (code == marker::QCC) read_big_endian(p, end, component_count() > 256 ? 2 : 1);
        const uint32_t sqcd = read_big_endian(p, end, 1);
        put_int("Qguard", 0, 0, static_cast<int>(sqcd >> 5));
        const uint32_t style = sqcd & 31;
        if (style > 2) fail("Undefined style byte found in QCD/QCC marker");
        // A segment that ends after Sqcd carries no bands.
        if (p >= end) throw segment_too_small{};
        int band = 0;
        if (style == 0) {
            put_bool("Qderived", 0, 0, false);
            // Each byte holds a 5-bit range above 3 bits that are dropped.
            while (p < end)
                put_int("Qabs_ranges", band++, 0, static_cast<int>(*p++ >> 3));
        } else {
            put_bool("Qderived", 0, 0, style == 1);
            while (end - p >= 2) {
                const uint32_t v = read_big_endian(p, end, 2);
                put_float("Qabs_steps", band++, 0,
                          decode_step({static_cast<int>(v >> 11), static_cast<int>(v & 2047)}));
            }
            // An odd byte left after the 16-bit step pairs makes the segment malformed.
            if (p != end) fail("Malformed QCD/QCC marker segment");
        }
        // 97 bands is LL plus three for each of 32 levels.
        if (band > 3 * 32 + 1) invalid_segment(code, "more bands than 32 levels have");
    } catch (segment_too_small) {
        fail("Malformed QCD/QCC marker segment. Segment too small");
    }
    return true;
}

void qcd_params::copy_transformed(const j2k_params& source, int, int, bool transpose, bool, bool) {
    int i;
    bool b;
    float f;
    // Only records the source holds itself are copied. Inherited values are left to inheritance.
    if (source.own_records("Qguard") && source.read_int("Qguard", 0, 0, i, false))
        put_int("Qguard", 0, 0, i);
    if (source.own_records("Qderived") && source.read_bool("Qderived", 0, 0, b, false))
        put_bool("Qderived", 0, 0, b);
    // With transposition each HL record and the LH record after it swap.
    auto mapped = [transpose](int r) {
        // Transposition swaps each HL with the LH after it and leaves LL and HH alone. For
        // example, 1→2, 2→1 and 3→3.
        if (!transpose || r == 0) return r;
        const int k = (r - 1) % 3;
        return k == 0 ? r + 1 : (k == 1 ? r - 1 : r);
    };
    for (int r = 0; r < source.own_records("Qabs_steps"); ++r)
        if (source.read_float("Qabs_steps", r, 0, f, false, false))
            put_float("Qabs_steps", mapped(r), 0, f);
    for (int r = 0; r < source.own_records("Qabs_ranges"); ++r)
        if (source.read_int("Qabs_ranges", r, 0, i, false, false))
            put_int("Qabs_ranges", mapped(r), 0, i);
}

} // namespace j2k
