// JP2 header boxes, read and written (ISO/IEC 15444-1 I.5):
//   'jP  '  signature 0x0D0A870A
//   'ftyp'  BR (brand), MinV, CLi (compatibility list)
//   'jp2h'  superbox of
//     'ihdr'  HEIGHT, WIDTH, NC, BPC (depth - 1, bit 7 signed; 255: see bpcc),
//             C (7), UnkC, IPR
//     'bpcc'  one depth byte per component
//     'colr'  METH (1 enumerated, 2/3 ICC, 4 vendor), PREC, APPROX, EnumCS
//             or the profile
//     'pclr'  NE, NPC, B per table, then the entries
//     'cmap'  per channel CMP, MTYP, PCOL
//     'cdef'  N, then Cn, Typ, Asoc
//     'res '  superbox of 'resc' / 'resd': VRcN, VRcD, HRcN, HRcD, VRcE, HRcE
//   'jp2c'  the code-stream
#include "jpeg2000/jp2_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jpeg2000/marker_codes.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/params.h"

namespace j2k {

namespace {

// This is the only content the signature box may hold. read_header rejects any other value and any
// further bytes.
constexpr uint32_t signature_value = 0x0D0A870A;

// Depth byte: bit 7 signed, low seven bits depth - 1.
int decode_depth(uint32_t b) {
    // For example, 0x07 decodes to an unsigned depth of 8, and 0x8F to a signed depth of 16,
    // returned as -16.
    return (b & 0x80) ? -int((b & 0x7F) + 1) : int((b & 0x7F) + 1);
}
uint8_t encode_depth(int depth) {
    // This is the inverse of decode_depth. For example, 8 encodes as 0x07 and -16 as 0x8F.
    return static_cast<uint8_t>((std::abs(depth) - 1) | (depth < 0 ? 0x80 : 0));
}

} // namespace

// ---------------------------------------------------------------------------
// Header objects

void image_header_info::init(uint32_t h, uint32_t w, int n) {
    // A components count of 0 marks the header as unset. read_jp2h fills the fields directly and
    // does not go through this check.
    if (components != 0) fail("JP2 dimensions may be initialized only once");
    height = h;
    width = w;
    components = n;
    unkc = true;
    ipr = false;
    // Depths start at 0 (unset). validate() rejects any depth still 0, so set_precision must be
    // called for every component.
    depths.assign(static_cast<size_t>(std::max(n, 0)), 0);
}

void image_header_info::set_precision(int c, int bits, bool is_signed) {
    // The sign of the stored depth records signedness. at() throws for a component number outside
    // init's count.
    depths.at(static_cast<size_t>(c)) = is_signed ? -bits : bits;
}

void image_header_info::from_siz(const j2k_params& siz) {
    int size[2], origin[2], n;
    for (int a = 0; a < 2; ++a)
        if (!siz.read_int("Ssize", 0, a, size[a]) || !siz.read_int("Sorigin", 0, a, origin[a]))
            fail("Incomplete `siz_params' object");
    if (!siz.read_int("Scomponents", 0, 0, n)) fail("Incomplete `siz_params' object");
    // Axis 0 gives the height and axis 1 the width. For example, Ssize {600, 800} with Sorigin
    // {100, 0} gives 500 x 800.
    init(static_cast<uint32_t>(size[0] - origin[0]), static_cast<uint32_t>(size[1] - origin[1]), n);
    for (int c = 0; c < n; ++c) {
        int bits;
        bool s;
        if (!siz.read_int("Sprecision", c, 0, bits) || !siz.read_bool("Ssigned", c, 0, s))
            fail("Incomplete `siz_params' object");
        set_precision(c, bits, s);
    }
}

void image_header_info::check_siz(const j2k_params& siz) const {
    int size[2], origin[2];
    for (int a = 0; a < 2; ++a)
        if (!siz.read_int("Ssize", 0, a, size[a]) || !siz.read_int("Sorigin", 0, a, origin[a]))
            fail("Incomplete `siz_params' object");
    // Computed as size minus origin, just as from_siz stores it, so a header built from the same
    // parameters always passes.
    const int64_t h = int64_t{size[0]} - origin[0], w = int64_t{size[1]} - origin[1];
    if (h == height && w == width) return;
    error_report e;
    e << "The JP2 image header gives the image " << width << " x " << height
      << " samples, its code-stream " << w << " x " << h << ": the file is damaged.";
    e.raise();
}

void image_header_info::validate() const {
    // These limits match those read_jp2h enforces on ihdr and bpcc, where a depth byte's low seven
    // bits of at most 37 give depths of at most 38.
    bool ok = components >= 1 && components <= 16384;
    for (int d : depths)
        ok = ok && d != 0 && std::abs(d) <= 38;
    if (!ok) fail("Invalid dimensional information");
}

void colour_info::set_space(int code) {
    if (channels_ != 0) fail("Color information may be initialized only once");
    space_ = code;
    // Only grey has one channel. Every other code is given three channels here.
    channels_ = code == cs_grey ? 1 : 3;
}

void colour_info::set_icc(std::vector<uint8_t> profile) {
    if (channels_ != 0) fail("Color information may be initialized only once");
    // A profile too short for a whole header is refused when set directly. read_box instead keeps
    // such bytes through adopt_icc.
    if (profile.size() < 132) fail("ICC profile does not have a complete header");
    adopt_icc(std::move(profile));
}

void colour_info::adopt_icc(std::vector<uint8_t> profile) {
    icc_declared_ = true;
    space_ = cs_unknown;
    // These defaults stand when the profile is short or its colour-space signature matches none of
    // the table below.
    channels_ = 1;
    // Bytes without a whole header are kept for the reader to judge.
    if (profile.size() < 132) {
        icc_ = std::move(profile);
        return;
    }
    // The profile's length is the bytes it has; its own length field may lie.
    static const uint8_t scanner[4] = {'s', 'c', 'n', 'r'};
    // The profile's class from bytes 12-15 is kept in icc_class_ before the next line overwrites
    // those bytes with 'scnr'. icc_bytes() therefore returns the altered profile.
    icc_class_ = uint32_t(profile[12]) << 24 | uint32_t(profile[13]) << 16 |
                 uint32_t(profile[14]) << 8 | profile[15];
    std::memcpy(profile.data() + 12, scanner, 4);
    // The profile's colour-space signature sits in bytes 16-19 of the header.
    const uint32_t sig = uint32_t(profile[16]) << 24 | uint32_t(profile[17]) << 16 |
                         uint32_t(profile[18]) << 8 | profile[19];
    struct {
        uint32_t sig;
        int space, channels;
    } static const spaces[] = {
        {box_type("GRAY"), cs_grey, 1}, {box_type("RGB "), cs_srgb, 3},
        {box_type("YCbr"), cs_sycc, 3}, {box_type("CMY "), cs_cmy, 3},
        {box_type("CMYK"), cs_cmyk, 4}, {box_type("Lab "), cs_lab, 3},
        {box_type("Luv "), cs_luv, 3},  {box_type("XYZ "), cs_xyz, 3},
    };
    // A matching signature sets both the space and the channel count. For example, 'CMYK' gives
    // cs_cmyk with 4 channels.
    for (auto& s : spaces)
        if (s.sig == sig) space_ = s.space, channels_ = s.channels;
    icc_ = std::move(profile);
}

void colour_info::fit_icc(int available) {
    if (!icc_declared_) return;
    // Only these four spaces are kept, and only when enough channels exist. For example, a 'CMYK'
    // profile over 3 channels becomes sRGB with 3 channels, and a Lab profile over 1 channel
    // becomes grey.
    const bool shown = space_ == cs_grey || space_ == cs_srgb || space_ == cs_sycc ||
                       space_ == cs_cmyk;
    if (shown && channels_ <= available) return;
    // A profile of colours the channels cannot carry: the channels are taken
    // as they are stored, and the reader's glue says why its profile is not
    // applied.
    channels_ = available >= 3 ? 3 : 1;
    space_ = channels_ == 3 ? cs_srgb : cs_grey;
}

const uint8_t* colour_info::icc_bytes(int& length) const {
    // An empty profile yields a null pointer and a length of 0. write_header uses the null pointer
    // to choose METH 1 over METH 2.
    length = static_cast<int>(icc_.size());
    return icc_.empty() ? nullptr : icc_.data();
}

void colour_info::read_box(box_reader& box, message_sink* messages) {
    uint32_t meth, prec, approx;
    // METH must be 1 to 4. A box too short for its three leading bytes fails here.
    if (!box.read_u8(meth) || !box.read_u8(prec) || !box.read_u8(approx) || meth == 0 || meth > 4)
        fail("Malformed color box");
    if (meth == 4) {
        warn(messages, "Unsupported vendor color box");
        box.close();
        return;
    }
    // The first specification stays, unless it is a profile without a whole
    // header, which any later one replaces.
    const bool whole = !icc_declared_ || icc_.size() >= 132;
    // A METH 3 box is always read. A METH 1 or 2 box is skipped once a space or a whole profile is
    // held.
    if (channels_ != 0 && meth != 3 && whole) {
        box.close();
        return;
    }
    if (meth == 1) {
        uint32_t enum_cs = 0;
        box.read_u32(enum_cs);
        int space;
        // Each listed EnumCS code maps to one space, and any other code fails.
        switch (enum_cs) {
            case 2:
            case 14:
                space = cs_lab;
                break;
            case 7:
            case 12:
                space = cs_cmyk;
                break;
            case 11:
                space = cs_cmy;
                break;
            case 13:
                space = cs_ycck;
                break;
            case 16:
                space = cs_srgb;
                break;
            case 17:
                space = cs_grey;
                break;
            case 18:
            case 22:
            case 23:
                space = cs_sycc;
                break;
            default:
                fail("Illegal colour space");
        }
        space_ = space;
        // cmyk and ycck take 4 channels, grey 1, and every other enumerated space 3.
        channels_ = space == cs_grey ? 1 : (space == cs_cmyk || space == cs_ycck ? 4 : 3);
        icc_.clear();
        icc_declared_ = false;
        // A Lab box is checked only when its length is known. It either carries 28 bytes (seven
        // 32-bit parameters) or none, in which case the defaults are taken. Any other length
        // leaves lab_ unchanged and fails the trailing check below.
        if (space == cs_lab && box.length_known()) {
            if (box.bytes_left() == 28) {
                for (uint32_t& v : lab_)
                    box.read_u32(v);
            } else if (box.bytes_left() == 0) {
                lab_ = {100, 0, 255, 128, 255, 128, 0x00443530};
            }
        }
    } else {
        // The rest of the box (to its container's end when its length is
        // open) is the profile; the box length bounds the allocation.
        std::vector<uint8_t> profile(static_cast<size_t>(box.bytes_left()));
        if (box.read(profile.data(), static_cast<int64_t>(profile.size())) !=
            static_cast<int64_t>(profile.size()))
            fail("File terminated unexpectedly");
        // A short profile arriving after a held specification only warns. It returns before the
        // trailing length check, which cannot fail here since all bytes were read.
        if (profile.size() < 132 && channels_ != 0) {
            // The specification held stays.
            warn(messages, "ICC profile does not have a complete header");
            return;
        }
        adopt_icc(std::move(profile));
    }
    // Every box of known length must be consumed exactly, so trailing bytes are malformed.
    if (box.length_known() && box.bytes_left() != 0) fail("Malformed color box");
}

void palette_info::init(int entries) {
    if (tables_ != 0) fail("Palette information may be initialized only once");
    // Three tables with depth 0. validate() rejects them until each is set through set_table.
    tables_ = 3;
    entries_ = entries;
    depths_.assign(3, 0);
    values_.assign(3, std::vector<int32_t>(static_cast<size_t>(entries), 0));
}

void palette_info::set_table(int table, std::span<const uint16_t> values) {
    depths_.at(static_cast<size_t>(table)) = 16;
    auto& t = values_.at(static_cast<size_t>(table));
    for (size_t e = 0; e < t.size() && e < values.size(); ++e)
        t[e] = static_cast<int32_t>(static_cast<uint32_t>(values[e] - 0x8000) << 16);
}

void palette_info::table_as_floats(int table, float* out) const {
    for (int32_t v : values_.at(static_cast<size_t>(table)))
        *out++ = static_cast<float>(v * (1.0 / 4294967296.0));
}

uint16_t palette_info::entry16(int table, int entry) const {
    const int bits = std::min(std::abs(depths_.at(static_cast<size_t>(table))), 32);
    const int32_t v = values_.at(static_cast<size_t>(table)).at(static_cast<size_t>(entry));
    const uint32_t offset = depths_[static_cast<size_t>(table)] > 0 ? 0x80000000u : 0;
    // The unsigned offset removed when the table was stored is added back, and the value is
    // shifted down to the table's depth. For example, with 8 bits, the stored (200 << 24) -
    // 0x80000000 returns to 200.
    const uint64_t u = (static_cast<uint32_t>(v) + offset) >> (32 - bits);
    const uint64_t top = (uint64_t{1} << bits) - 1;
    // Scaled so that the table's top value is 65535: v x 257 for 8 bits.
    return static_cast<uint16_t>((u * 65535 + top / 2) / top);
}

void palette_info::read_box(box_reader& box, message_sink* messages) {
    if (tables_ != 0) fail("Multiple palette boxes");
    uint32_t ne, npc;
    // NE must be 1 to 1024, and NPC at least 1. Being one byte, NPC is at most 255.
    if (!box.read_u16(ne) || !box.read_u8(npc) || ne == 0 || ne > 1024 || npc == 0)
        fail("Malformed palette box");
    tables_ = static_cast<int>(npc);
    entries_ = static_cast<int>(ne);
    depths_.assign(npc, 0);
    for (int& d : depths_) {
        uint32_t b;
        // The low seven bits at most 37 limit depths to 38 bits.
        if (!box.read_u8(b) || (b & 0x7F) > 37) fail("Malformed palette box");
        d = decode_depth(b);
    }
    // Each entry takes whole bytes; the values as stored, then widened.
    std::vector<std::vector<uint64_t>> stored(npc, std::vector<uint64_t>(ne, 0));
    for (uint32_t e = 0; e < ne; ++e)
        for (uint32_t t = 0; t < npc; ++t) {
            // Each entry takes whole bytes. For example, a 12-bit table takes 2 bytes and a 38-bit
            // table 5, which still fits in the uint64_t.
            const int bytes = (std::abs(depths_[t]) + 7) / 8;
            uint64_t v = 0;
            for (int k = 0; k < bytes; ++k) {
                uint32_t b;
                if (!box.read_u8(b)) fail("Malformed palette box");
                v = v << 8 | b;
            }
            stored[t][e] = v;
        }
    // An unsigned table holding values its depth cannot: the box
    // contradicts itself. Its writer put wider values in the bytes: every
    // unsigned table is taken at the width of its bytes, which keeps the
    // colours the values give (masked or clamped to the depth they are
    // other colours).
    bool wider = false;
    for (uint32_t t = 0; t < npc; ++t) {
        const int bits = depths_[t];
        // Signed tables and depths that fill their bytes exactly cannot hold a value above their
        // depth, so only the others are checked.
        if (bits <= 0 || bits % 8 == 0) continue;
        const uint64_t top = (uint64_t{1} << bits) - 1;
        wider = wider || std::any_of(stored[t].begin(), stored[t].end(),
                                     [&](uint64_t v) { return v > top; });
    }
    if (wider) {
        for (int& d : depths_)
            if (d > 0) d = (d + 7) / 8 * 8;
        warn(messages,
             "The palette box holds values deeper than the depth it declares for them: they are "
             "read as values as deep as the bytes that hold them");
    }
    values_.assign(npc, std::vector<int32_t>(ne, 0));
    for (uint32_t t = 0; t < npc; ++t) {
        const int bits = std::abs(depths_[t]);
        for (uint32_t e = 0; e < ne; ++e) {
            uint64_t v = stored[t][e];
            int keep = bits;
            // Depths over 32 bits keep only their top 32 bits. For example, a 38-bit value is
            // shifted down 6.
            if (bits > 32) {
                v >>= bits - 32; // the top 32 bits
                keep = 32;
            }
            const uint32_t up = static_cast<uint32_t>(v << (32 - keep));
            // Unsigned values are centred by subtracting 2^31 so that all tables share the signed
            // form. For example, 12-bit 4095 becomes (4095 << 20) - 0x80000000 = 0x7FF00000.
            values_[t][e] =
                depths_[t] > 0 ? static_cast<int32_t>(up - 0x80000000u) : static_cast<int32_t>(up);
        }
    }
    if (box.length_known() && box.bytes_left() != 0) fail("Malformed palette box");
}

void palette_info::validate() const {
    if (tables_ == 0) return;
    bool ok = tables_ >= 1 && tables_ <= 255 && entries_ >= 1 && entries_ <= 1024;
    for (int d : depths_)
        ok = ok && d != 0 && std::abs(d) <= 32;
    if (!ok) fail("Invalid palette box");
}

channel_info::channel_info() {
    // By default the first three pairs take components 0-2 directly (table -1), and every other
    // pair is unset (-1).
    for (int k = 0; k < pairs; ++k)
        pairs_[k] = {k < 3 ? k : -1, -1};
}

void channel_info::set_colour_channels_3() {
    colour_channels_ = 3;
    // All pairs past the first three are cleared, so only the colour pairs stay.
    for (int k = 3; k < pairs; ++k)
        pairs_[k] = {-1, -1};
}

void channel_info::set_mapping(int channel, int component, int table) {
    pairs_.at(static_cast<size_t>(channel)) = {component, table};
}

bool channel_info::mapping(int pair, int& component, int& table) const {
    // A pair whose component is negative is unset and reports false.
    if (pair < 0 || pair >= pairs || pairs_[pair].first < 0) return false;
    component = pairs_[pair].first;
    table = pairs_[pair].second;
    return true;
}

void channel_info::read_cdef(box_reader& box) {
    uint32_t n;
    if (!box.read_u16(n) || n == 0) fail("Malformed channel definition box");
    defined_ = true;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t cn, typ, asoc;
        if (!box.read_u16(cn) || !box.read_u16(typ) || !box.read_u16(asoc) ||
            (typ > 2 && typ != 65535))
            fail("Malformed channel definition box");
        // Type 65535 (unspecified) and associations above 3 are accepted but set nothing. Pair
        // index is type x 3 + association - 1, so type 1 with association 2 is pair 4.
        if (typ > 2 || asoc > 3) continue;
        if (asoc == 0) {
            // Association 0 applies the channel to all three colours of that type.
            for (int k = 0; k < 3; ++k)
                pairs_[typ * 3 + k].first = static_cast<int>(cn);
        } else {
            pairs_[typ * 3 + asoc - 1].first = static_cast<int>(cn);
        }
    }
    if (box.length_known() && box.bytes_left() != 0) fail("Malformed channel definition box");
}

void channel_info::read_cmap(box_reader& box) {
    if (have_cmap_) fail("Multiple instances of component mapping box");
    have_cmap_ = true;
    const int64_t left = box.bytes_left();
    // Each entry is 4 bytes (CMP, MTYP, PCOL), so the box must hold a positive multiple of 4.
    if (left <= 0 || left % 4 != 0) fail("Malformed component mapping box");
    for (int64_t i = 0; i < left / 4; ++i) {
        uint32_t cmp, mtyp, pcol;
        if (!box.read_u16(cmp) || !box.read_u8(mtyp) || !box.read_u8(pcol) || mtyp > 1)
            fail("Malformed component mapping box");
        // MTYP 0 maps the component directly (table -1). MTYP 1 maps it through palette table
        // PCOL.
        cmap_.emplace_back(static_cast<int>(cmp), mtyp == 1 ? static_cast<int>(pcol) : -1);
    }
}

void channel_info::finalize(int c, int m, int t, message_sink* messages) {
    if (finalized_) return;
    finalized_ = true;
    // With one colour channel, the second and third pair of each type are cleared.
    if (c == 1)
        for (int type = 0; type < 3; ++type)
            pairs_[type * 3 + 1].first = pairs_[type * 3 + 2].first = -1;
    // Pairs taken from a file hold channel numbers. With a cmap they become that entry's
    // (component, table). Without one, channel numbers serve as component numbers.
    if (colour_channels_ == 0) {
        colour_channels_ = c;
        if (have_cmap_) {
            for (auto& p : pairs_) {
                if (p.first < 0) continue;
                if (p.first >= static_cast<int>(cmap_.size()))
                    fail("Color definition box references an undefined channel");
                p = cmap_[static_cast<size_t>(p.first)];
            }
            cmap_.clear();
        }
    } else {
        if (colour_channels_ != c) fail("Invalid color channel object");
        // Set pairs are checked against each other. A component may not be used both directly and
        // through a table, and the same (component, table) may not serve two types.
        for (int a = 0; a < pairs; ++a)
            for (int b = 0; b < pairs; ++b) {
                if (pairs_[a].first < 0 || pairs_[a].first != pairs_[b].first) continue;
                if ((pairs_[a].second < 0) != (pairs_[b].second < 0))
                    fail("Illegal component usage");
                if (a / 3 < b / 3 && pairs_[a] == pairs_[b])
                    fail("Illegal specification of component");
            }
    }
    // The pairs name the first three colour channels; a fourth colour (the
    // K of CMYK) and a fifth take the components of their own number.
    for (int k = 0; k < c; ++k)
        if (k < 3 ? pairs_[k].first < 0 : k >= m) {
            warn(messages, "Insufficient channel associations");
            break;
        }
    for (auto& p : pairs_)
        if (p.first >= m || p.second >= t) fail("Invalid color channel");
}

void resolution_info::set_aspect(float ratio) {
    if (set_) fail("Resolution information may be initialized only once");
    set_ = true;
    display_aspect_ = capture_aspect_ = ratio;
    // A display_res_ of 0 marks that no absolute resolution was given, only the ratio.
    display_res_ = 0;
}

void resolution_info::read_sub_box(box_reader& box, bool capture) {
    uint32_t vn, vd, hn, hd, ve, he;
    if (!box.read_u16(vn) || !box.read_u16(vd) || !box.read_u16(hn) || !box.read_u16(hd) ||
        !box.read_u8(ve) || !box.read_u8(he) || !vn || !vd || !hn || !hd ||
        (box.length_known() && box.bytes_left() != 0))
        fail("Malformed resolution sub-box");
    auto value = [](uint32_t n, uint32_t d, uint32_t e) {
        double v = static_cast<double>(n) / d;
        // The exponent byte is signed. For example, 0xFE means 10^-2.
        const int exponent = static_cast<int8_t>(e);
        for (int i = 0; i < exponent; ++i)
            v *= 10;
        for (int i = 0; i > exponent; --i)
            v *= 0.1f;
        return static_cast<float>(v);
    };
    const float vr = value(vn, vd, ve), hr = value(hn, hd, he);
    // Values the arithmetic cannot hold are ignored.
    if (!std::isfinite(vr) || !std::isfinite(hr) || vr <= 0 || hr <= 0 || !std::isfinite(hr / vr)) {
        ignored_ = true;
        return;
    }
    const float aspect = hr / vr;
    if (capture) {
        capture_aspect_ = aspect;
        capture_res_ = vr;
        // Capture sets the display aspect only while no display resolution has been read, so a
        // 'resd' wins in either order.
        if (display_res_ <= 0) display_aspect_ = aspect;
    } else {
        display_aspect_ = aspect;
        display_res_ = vr;
        if (capture_res_ <= 0) capture_aspect_ = aspect;
    }
}

void resolution_info::read_box(box_reader& box) {
    if (set_) fail("Multiple instances of resolution box");
    set_ = true;
    box_reader sub;
    while (sub.open_next(&box)) {
        if (sub.type() == box_type("resc") || sub.type() == box_type("resd"))
            read_sub_box(sub, sub.type() == box_type("resc"));
        // A sub-box of unknown length runs to the end of 'res ', so nothing can follow it.
        if (!sub.length_known()) break;
        sub.close();
    }
    // The box fails when it yields neither resolution and no sub-box was skipped for its values.
    if ((capture_res_ <= 0 && display_res_ <= 0 && !ignored_) ||
        (box.length_known() && box.bytes_left() != 0))
        fail("Malformed resolution box");
}

// ---------------------------------------------------------------------------
// Reading

boxed_file_reader::boxed_file_reader(FILE* file, message_sink* messages)
    : file_(file), input_(std::make_unique<file_input>(file)), messages_(messages) {
    // Parsing happens in the constructor. read_header fails on a malformed file, so a constructed
    // reader is positioned at the code-stream's first byte.
    read_header();
}

boxed_file_reader::boxed_file_reader(std::span<const uint8_t> bytes, message_sink* messages)
    : input_(std::make_unique<memory_input>(bytes)), messages_(messages) {
    read_header();
}

void boxed_file_reader::close() {
    // Only file_ is released. input_ and the code-stream box reader are left as they are.
    file_.reset();
}

int64_t boxed_file_reader::read_at(int64_t position, uint8_t* bytes, int64_t n) {
    if (!input_ || position < 0) return 0;
    // Positions are relative to the code-stream. For example, with a length of 1000, position 990
    // and n 50, only 10 bytes are read.
    if (codestream_length_ >= 0) n = std::min(n, codestream_length_ - position);
    if (n <= 0) return 0;
    return input_->read_at(codestream_start_ + position, bytes, n);
}

int boxed_file_reader::read(uint8_t* bytes, int n) {
    // Sequential reads go through the saved box reader, which stops at the box's end.
    if (!codestream_box_.is_open()) return 0;
    return static_cast<int>(codestream_box_.read(bytes, n));
}

void boxed_file_reader::read_header() {
    box_reader box;
    uint32_t sig = 0;
    // The signature box must be of known length with exactly the 4-byte signature in it.
    if (!box.open_next(input_.get()) || box.type() != box_type("jP  ") || !box.read_u32(sig) ||
        sig != signature_value || !box.length_known() || box.bytes_left() != 0)
        fail("Invalid signature box");
    box.close();
    bool compatible = false, have_jp2h = false;
    while (true) {
        // A code-stream box running past the file's end is a cut
        // code-stream (a file partly received): its bytes are read as such.
        if (!box.open_next(input_.get(), box_type("jp2c")))
            fail("File contains no contiguous code-stream box");
        if (box.type() == box_type("ftyp")) {
            uint32_t brand, minor, entry;
            bool high_throughput = false;
            if (box.read_u32(brand) && box.read_u32(minor)) {
                high_throughput = brand == box_type("jph ");
                // The compatibility list runs to the end of the box, and each 4-byte entry is
                // tested.
                while (box.read_u32(entry)) {
                    compatible = compatible || entry == box_type("jp2 ") ||
                                 entry == box_type("jpx ") || entry == box_type("jpxb");
                    high_throughput = high_throughput || entry == box_type("jph ");
                }
            }
            // A high-throughput file is no damaged JP2 file: named as the
            // raw high-throughput streams are.
            if (!compatible && high_throughput) refuse_high_throughput();
            if (!compatible) fail("File is not compatible with the JP2 or JPX format");
        } else if (box.type() == box_type("jp2h")) {
            // compatible starts false, so a 'jp2h' is accepted only after an 'ftyp' listing a
            // compatible brand.
            if (!compatible) fail("File is not compatible with the JP2 or JPX format");
            read_jp2h(box);
            have_jp2h = true;
        } else if (box.type() == box_type("jp2c")) {
            // Without its header box the code-stream's colours and the
            // image's size are unknown: the file is damaged.
            if (!have_jp2h) fail("File contains no JP2 header box before its code-stream");
            // The copy keeps the open box's remaining length, so later read() calls continue from
            // the first code-stream byte.
            codestream_box_ = box;
            codestream_start_ = input_->position();
            // -1 means the box runs to the end of the file.
            codestream_length_ = box.length_known() ? box.bytes_left() : -1;
            // A box longer than the file lost bytes only where its
            // code-stream ends early: one closed by its EOC is whole, and
            // what is missing can only be boxes after it.
            codestream_cut_ = box.cut() && !ends_with_eoc();
            if (box.cut() && !codestream_cut_)
                warn(messages_, "The code-stream box claims more bytes than the file holds; its "
                                "code-stream ends whole");
            return;
        }
        // A box of unknown length other than 'jp2c' runs to the end, leaving no room for a
        // code-stream box.
        if (!box.length_known()) fail("File contains no contiguous code-stream box");
        box.close();
    }
}

bool boxed_file_reader::ends_with_eoc() {
    uint8_t b[2];
    const int64_t end = codestream_start_ + codestream_length_;
    // read_at does not move the read position, so the check leaves sequential reading untouched. A
    // length under 2 cannot hold the marker.
    return codestream_length_ >= 2 && input_->read_at(end - 2, b, 2) == 2 &&
           (b[0] << 8 | b[1]) == marker::EOC;
}

void boxed_file_reader::read_jp2h(box_reader& jp2h) {
    box_reader sub;
    bool have_ihdr = false;
    while (sub.open_next(&jp2h)) {
        const uint32_t type = sub.type();
        if (type == box_type("ihdr")) {
            if (have_ihdr) fail("multiple image header boxes");
            have_ihdr = true;
            uint32_t h, w, nc, bpc, c, unkc, ipr;
            // An ihdr must be exactly 14 bytes. A BPC of 255 defers the depths to a 'bpcc' box,
            // and other BPC bytes obey the 37 limit.
            if (!sub.read_u32(h) || !sub.read_u32(w) || !sub.read_u16(nc) || !sub.read_u8(bpc) ||
                !sub.read_u8(c) || !sub.read_u8(unkc) || !sub.read_u8(ipr) ||
                (sub.length_known() && sub.bytes_left() != 0) || nc == 0 || nc > 16384 ||
                unkc > 1 || ipr > 1 || (bpc != 255 && (bpc & 0x7F) > 37))
                fail("Malformed image header box");
            if (c != 7) fail("Unsupported compression");
            if (h >= 0x80000000u || w >= 0x80000000u)
                fail(
                    "Cannot process files whose image header box contains height and width "
                    "values larger than 2,147,483,647");
            header_.height = h;
            header_.width = w;
            header_.components = static_cast<int>(nc);
            header_.unkc = unkc;
            header_.ipr = ipr;
            // A BPC of 255 leaves every depth 0 for 'bpcc' to fill, and validate() rejects any
            // still unset.
            header_.depths.assign(nc, bpc == 255 ? 0 : decode_depth(bpc));
        } else if (type == box_type("bpcc")) {
            for (int& d : header_.depths) {
                uint32_t b;
                // 'bpcc' is allowed only over depths still 0. With no ihdr yet the depths list is
                // empty, so any bytes fail the length check below.
                if (d != 0) fail("Illegal bits per component box");
                if (!sub.read_u8(b) || (b & 0x7F) > 37) fail("Malformed bits per component box");
                d = decode_depth(b);
            }
            if (sub.length_known() && sub.bytes_left() != 0)
                fail("Malformed bits per component box");
        } else if (type == box_type("colr")) {
            colour_.read_box(sub, messages_);
        } else if (type == box_type("pclr")) {
            palette_.read_box(sub, messages_);
        } else if (type == box_type("cdef")) {
            channels_.read_cdef(sub);
        } else if (type == box_type("cmap")) {
            channels_.read_cmap(sub);
        } else if (type == box_type("res ")) {
            resolution_.read_box(sub);
        } else if (type == box_type("xml ")) {
            box_reader x;
            while (x.open_next(&sub)) {
                if (x.type() == box_type("xml ")) {
                    // Only the last inner 'xml ' box's bytes are kept, and each one replaces the
                    // text before it.
                    xml_.assign(static_cast<size_t>(x.bytes_left()), '\0');
                    x.read(reinterpret_cast<uint8_t*>(xml_.data()),
                           static_cast<int64_t>(xml_.size()));
                }
                if (!x.length_known()) break;
                x.close();
            }
            if (sub.length_known() && sub.bytes_left() != 0) fail("Malformed xml box");
        }
        if (!sub.length_known()) break; // it ran to the end of the header box
        sub.close();
    }
    // This order matters. fit_icc needs the palette's table count, and finalize needs the channel
    // count fit_icc settles and the validated component and table counts.
    header_.validate();
    if (!colour_.is_set()) fail("No color information available");
    palette_.validate();
    colour_.fit_icc(palette_.table_count() > 0 ? palette_.table_count() : header_.components);
    // Aspects not given in the file default to 1.
    if (resolution_.display_aspect_ <= 0) resolution_.display_aspect_ = 1;
    if (resolution_.capture_aspect_ <= 0) resolution_.capture_aspect_ = 1;
    channels_.finalize(colour_.channel_count(), header_.components, palette_.table_count(),
                       messages_);
    // Sub-boxes are read to the end of the header box, so leftover bytes there are an error.
    if (jp2h.length_known() && jp2h.bytes_left() != 0) fail("Image header contains unknown data");
}

// ---------------------------------------------------------------------------
// Writing

void boxed_file_writer::close() {
    if (file_) {
        // The code-stream box is opened only by write_header. It is write-through, so closing
        // leaves its LBox at 0.
        if (header_written_) codestream_box_.close();
        std::fclose(file_);
    }
    file_ = nullptr;
}

bool boxed_file_writer::write(const uint8_t* bytes, int n) {
    if (!header_written_) {
        header_written_ = true;
        // The header goes out before the first code-stream bytes, so every header object must be
        // complete by the first write.
        write_header();
    }
    return codestream_box_.write(bytes, static_cast<size_t>(n));
}

void boxed_file_writer::write_header() {
    header_.validate();
    if (!colour_.is_set()) fail("No color information available");
    palette_.validate();
    // finalize runs with no message sink, so the writer gets no warnings, only failures.
    channels_.finalize(colour_.channel_count(), header_.components, palette_.table_count(),
                       nullptr);
    box_writer box;
    // Top-level boxes have no parent and go to file_ with their length when closed.
    box.open(box_type("jP  "), nullptr, file_);
    box.write_u32(signature_value);
    box.close();
    box.open(box_type("ftyp"), nullptr, file_);
    box.write_u32(box_type("jp2 "));
    box.write_u32(0);
    box.write_u32(box_type("jp2 "));
    box.close();
    box_writer jp2h;
    jp2h.open(box_type("jp2h"), nullptr, file_);
    box_writer sub;
    // Each sub-box is appended to jp2h's buffer when closed, so jp2h's own length covers them all.
    sub.open(box_type("ihdr"), &jp2h, nullptr);
    sub.write_u32(header_.height);
    sub.write_u32(header_.width);
    sub.write_u16(static_cast<uint32_t>(header_.components));
    const bool same = std::all_of(header_.depths.begin(), header_.depths.end(),
                                  [&](int d) { return d == header_.depths[0]; });
    // When depths differ, BPC is 255 and a 'bpcc' box follows. validate() has ensured at least one
    // component.
    sub.write_u8(same ? encode_depth(header_.depths[0]) : 255);
    sub.write_u8(7);
    sub.write_u8(header_.unkc ? 1 : 0);
    sub.write_u8(header_.ipr ? 1 : 0);
    sub.close();
    if (!same) {
        sub.open(box_type("bpcc"), &jp2h, nullptr);
        for (int d : header_.depths)
            sub.write_u8(encode_depth(d));
        sub.close();
    }
    sub.open(box_type("colr"), &jp2h, nullptr);
    int icc_length = 0;
    const uint8_t* icc = colour_.icc_bytes(icc_length);
    // METH 2 carries the profile. Otherwise METH 1 carries EnumCS 17 for grey, 18 for sYCC and 16
    // for any other space.
    sub.write_u8(icc ? 2 : 1);
    sub.write_u8(0);
    sub.write_u8(0);
    if (icc) {
        sub.write(icc, static_cast<size_t>(icc_length));
    } else {
        sub.write_u32(colour_.space() == cs_grey ? 17 : (colour_.space() == cs_sycc ? 18 : 16));
    }
    sub.close();
    if (palette_.tables_) {
        sub.open(box_type("pclr"), &jp2h, nullptr);
        sub.write_u16(static_cast<uint32_t>(palette_.entries_));
        sub.write_u8(static_cast<uint32_t>(palette_.tables_));
        // Tables set through set_table hold 16-bit values.
        for (int t = 0; t < palette_.tables_; ++t)
            sub.write_u8(encode_depth(16));
        for (int e = 0; e < palette_.entries_; ++e)
            for (int t = 0; t < palette_.tables_; ++t)
                sub.write_u16((static_cast<uint32_t>(palette_.values_[t][e]) >> 16) ^ 0x8000);
        sub.close();
    }
    write_channel_boxes(jp2h);
    write_resolution_box(jp2h);
    jp2h.close();
    codestream_box_.open(box_type("jp2c"), nullptr, file_, true);
}

void boxed_file_writer::write_channel_boxes(box_writer& jp2h) {
    const int m = header_.components;
    const bool palette = palette_.tables_ > 0;
    std::vector<bool> used(static_cast<size_t>(m), false);
    // The layout is plain when there is no palette, pairs 0-2 are exactly components 0-2 and no
    // other pair is set.
    bool plain = !palette;
    for (int k = 0; k < channel_info::pairs; ++k) {
        const auto& p = channels_.pairs_[k];
        if (p.first < 0) continue;
        used[static_cast<size_t>(p.first)] = true;
        if (k >= 3 || p.first != k) plain = false;
    }
    const int free = static_cast<int>(std::count(used.begin(), used.end(), false));
    // A plain layout that uses every component matches the default mapping, so neither 'cdef' nor
    // 'cmap' is written.
    if (plain && free == 0) return;
    // Channel numbers: with a palette, pairs sharing (component, table) share one.
    std::vector<std::pair<int, int>> channels;
    std::vector<int> pair_channel(channel_info::pairs, -1);
    for (int k = 0; k < channel_info::pairs; ++k) {
        const auto& p = channels_.pairs_[k];
        if (p.first < 0) continue;
        if (!palette) {
            pair_channel[k] = p.first;
            continue;
        }
        // With a palette, each distinct (component, table) gets a channel number in order of first
        // use. That list becomes the cmap below.
        auto at = std::find(channels.begin(), channels.end(), p);
        if (at == channels.end()) at = channels.insert(channels.end(), p);
        pair_channel[k] = static_cast<int>(at - channels.begin());
    }
    // An opacity channel shared by every colour channel is the whole
    // image's (association 0), as other readers expect of an alpha channel.
    const int colours = channels_.colour_channels_;
    bool whole[3] = {false, false, false};
    // A type (1 or 2) counts as whole when its first pair is set and every colour channel's pair
    // shares that channel.
    for (int type = 1; type < 3 && colours > 0; ++type) {
        whole[type] = pair_channel[type * 3] >= 0;
        for (int k = 1; k < colours; ++k)
            whole[type] = whole[type] && pair_channel[type * 3 + k] == pair_channel[type * 3];
    }
    box_writer cdef;
    cdef.open(box_type("cdef"), &jp2h, nullptr);
    int entries = free;
    for (int k = 0; k < channel_info::pairs; ++k)
        entries += pair_channel[k] >= 0 && !(whole[k / 3] && k % 3 > 0);
    cdef.write_u16(static_cast<uint32_t>(entries));
    for (int k = 0; k < channel_info::pairs; ++k) {
        if (pair_channel[k] < 0 || (whole[k / 3] && k % 3 > 0)) continue;
        cdef.write_u16(static_cast<uint32_t>(pair_channel[k]));
        cdef.write_u16(static_cast<uint32_t>(k / 3));
        // The type is k / 3. The association is 0 for a whole type, or colour k % 3 + 1.
        cdef.write_u16(static_cast<uint32_t>(whole[k / 3] ? 0 : k % 3 + 1));
    }
    int next = static_cast<int>(channels.size());
    for (int c = 0; c < m; ++c)
        if (!used[static_cast<size_t>(c)]) {
            // Unused components are marked with type and association 65535. With a palette they
            // take numbers after the mapped channels, in the same order as the cmap entries below.
            cdef.write_u16(static_cast<uint32_t>(palette ? next++ : c));
            cdef.write_u16(65535);
            cdef.write_u16(65535);
        }
    cdef.close();
    if (!palette) return;
    box_writer cmap;
    cmap.open(box_type("cmap"), &jp2h, nullptr);
    for (auto& ch : channels) {
        cmap.write_u16(static_cast<uint32_t>(ch.first));
        // MTYP 1 names a palette table. MTYP 0 maps directly with PCOL 0.
        cmap.write_u8(ch.second >= 0 ? 1 : 0);
        cmap.write_u8(static_cast<uint32_t>(std::max(ch.second, 0)));
    }
    for (int c = 0; c < m; ++c)
        if (!used[static_cast<size_t>(c)]) {
            cmap.write_u16(static_cast<uint32_t>(c));
            cmap.write_u8(0);
            cmap.write_u8(0);
        }
    cmap.close();
}

void boxed_file_writer::write_resolution_box(box_writer& jp2h) {
    const float a = resolution_.display_aspect_, b = resolution_.capture_aspect_;
    const float d = resolution_.display_res_, e = resolution_.capture_res_;
    // A resolution box is written only when an aspect differs from 1 by more than 1% or an
    // absolute resolution is set.
    const bool display = std::fabs(a - 1) > 0.01f || d > 0;
    bool capture = std::fabs(b - 1) > 0.01f || e > 0;
    // A capture box that would only repeat the display aspect is dropped.
    if (display && !(e > 0) && std::fabs(b / a - 1) < 0.01f) capture = false;
    if (!display && !capture) return;
    // r as N / 32768 x 10^E with the mantissa in (0.1, 1].
    auto fraction = [](double r, uint32_t& n, int& exponent) {
        exponent = 0;
        while (r > 1 && exponent < 127)
            r /= 10, ++exponent;
        // For example, 72 becomes 0.72 with exponent 1, and N = 23593. A value of exactly 1 stays
        // as is, giving N = 32768.
        while (r <= 0.1 && exponent > -127)
            r *= 10, --exponent;
        const double v = r * 32768 + 0.5;
        if (!(v >= 1) || v > 65535) fail("Unable to save resolution information");
        n = static_cast<uint32_t>(v);
    };
    box_writer res;
    res.open(box_type("res "), &jp2h, nullptr);
    auto sub = [&](const char(&type)[5], float vertical, float aspect) {
        // With no absolute resolution the vertical value is 1, so only the aspect carries
        // information.
        const float vr = vertical > 0 ? vertical : 1;
        uint32_t vn, hn;
        int ve, he;
        fraction(vr, vn, ve);
        // The horizontal resolution is vertical x aspect, matching the hr / vr the reader divides
        // out.
        fraction(static_cast<double>(vr) * aspect, hn, he);
        box_writer s;
        s.open(box_type(type), &res, nullptr);
        s.write_u16(vn);
        s.write_u16(32768);
        s.write_u16(hn);
        s.write_u16(32768);
        s.write_u8(static_cast<uint8_t>(ve));
        s.write_u8(static_cast<uint8_t>(he));
        s.close();
    };
    if (display) sub("resd", d, a);
    if (capture) sub("resc", e, b);
    res.close();
}

} // namespace j2k
