// RGN: region of interest (ITU-T T.800 A.6.3).
//   Lrgn, Crgn (component, 1 or 2 bytes), Srgn (0: implicit, the only style),
//   SPrgn (up-shift)
#include "jpeg2000/byte_buffers.h"
#include "jpeg2000/clusters.h"
#include "jpeg2000/markers.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/util.h"

namespace j2k {

namespace {
// Attribute table for RGN: the up-shift Rshift and Rlevels hold integers and Rweight a
// floating-point value, each recorded once with indices 0, 0 as the methods below read them.
const attribute_table& rgn_attributes() {
    static const attribute_table table = {
        {"Rshift", "I", 0}, {"Rlevels", "I", 0}, {"Rweight", "F", 0}};
    return table;
}
} // namespace

rgn_params::rgn_params() : j2k_params("RGN", rgn_attributes(), true, true, false) {}

// Returns the Crgn field, the component the segment belongs to, read as one byte, or as two when
// the code-stream has more than 256 components. Any other marker code gives -2. A segment too
// short to hold Crgn ends in fail.
int rgn_params::segment_component(int code, int length, const uint8_t* bytes) const {
    if (code != marker::RGN) return -2;
    const uint8_t* p = bytes;
    try {
        return static_cast<int>(
            read_big_endian(p, bytes + length, component_count() > 256 ? 2 : 1));
    } catch (segment_too_small) {
        fail("Malformed RGN marker segment. Segment too small.");
    }
}

void rgn_params::complete() {
    int v;
    // When no Rlevels was given, it becomes 4.
    if (!read_int("Rlevels", 0, 0, v)) put_int("Rlevels", 0, 0, 4);
    // An up-shift above 37 only draws a warning; the value is kept.
    if (read_int("Rshift", 0, 0, v) && v > 37) {
        warning_report w(messages());
        w << "Up-shift values in the RGN marker segment should not need to exceed 37 under any "
             "circumstances.  The use of a larger value, "
          << v << " in this case, may cause problems.";
    }
}

int rgn_params::emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                                    int tile_part) {
    // Only component-specific objects write RGN, and only in tile-part 0. With no reference, a
    // zero shift writes nothing; with one, a shift equal to the reference's writes nothing.
    if (component() < 0 || tile_part != 0) return 0;
    int shift = 0, ref_shift = 0;
    read_int("Rshift", 0, 0, shift);
    if (reference) {
        reference->read_int("Rshift", 0, 0, ref_shift);
        if (shift == ref_shift) return 0;
    } else if (shift == 0) {
        return 0;
    }
    // SPrgn is a single byte, so shifts outside 0..255 cannot be written.
    if (shift < 0 || shift > 255) {
        error_report r;
        r << "Illegal ROI up-shift " << shift;
        r.raise();
    }
    const bool wide = component_count() > 256;
    // The length counts marker 2 + Lrgn 2 + Crgn 1 or 2 + Srgn 1 + SPrgn 1, giving 7 or 8. With
    // out null, only this length is returned, so headers can be sized before writing.
    const int length = wide ? 8 : 7;
    if (!out) return length;
    out->put_word(marker::RGN);
    out->put_word(static_cast<uint32_t>(length - 2)); // Lrgn
    if (wide)
        out->put_word(static_cast<uint32_t>(component())); // Crgn
    else
        out->put_byte(static_cast<uint8_t>(component()));
    out->put_byte(0);                           // Srgn
    out->put_byte(static_cast<uint8_t>(shift)); // SPrgn
    return length;
}

bool rgn_params::absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) {
    if (code != marker::RGN || tile_part != 0 || component() < 0) return false;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    try {
        // Crgn is read only to step past it, since the object already knows its component. A
        // non-zero Srgn is refused.
        read_big_endian(p, end, component_count() > 256 ? 2 : 1);
        if (read_big_endian(p, end, 1) != 0) fail("Encountered non-Part1 RGN marker segment");
        const int shift = static_cast<int>(read_big_endian(p, end, 1));
        if (shift >= 32) invalid_segment(code, "up-shift " + std::to_string(shift) + " above 31");
        put_int("Rshift", 0, 0, shift);
    } catch (segment_too_small) {
        fail("Malformed RGN marker segment. Segment too small.");
    }
    // Every byte up to Lrgn's end must have been read.
    if (p != end) {
        error_report r;
        r << "Malformed RGN marker segment encountered. The final " << (end - p)
          << " bytes were not consumed!";
        r.raise();
    }
    return true;
}

// Only an Rshift held by the source object itself is copied. The component, level and flip
// arguments leave the up-shift unchanged.
void rgn_params::copy_transformed(const j2k_params& source, int, int, bool, bool, bool) {
    int v;
    if (source.own_records("Rshift") && source.read_int("Rshift", 0, 0, v, false))
        put_int("Rshift", 0, 0, v);
}

} // namespace j2k
