// Thumbnails of JPEG files at an eighth of their size without libjpeg's
// pipeline. At that scale libjpeg turns each block into one sample (its DC
// over 8), or into 2 x 2 samples for chroma it would otherwise have to
// up-sample (4:2:0, 4:1:0), and still clears every block, runs its
// transforms and converts the rows through several buffers. Here the
// entropy data is parsed once: the AC codes of one-sample blocks are
// stepped over several at a time, only 2 x 2 blocks keep their
// coefficients, and the samples are libjpeg's own, bit for bit.
// Anything a well-formed file does not hold (a bad code, data that ends
// early, stray bytes or markers inside or after the scan) gives up, and the
// caller decodes the file through libjpeg, which reports what is wrong. The
// data is read with pread, so libjpeg's stream is left where it stood.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "imglib/formats/jpeg.h"
#include "imglib/io/file_scanner.h"

namespace {

constexpr int kLookBits = 11;
constexpr int kMarkerRst0 = 0xD0;
constexpr int kMarkerEoi = 0xD9;

// A Huffman table: codes of up to kLookBits bits by lookup, longer ones by
// the largest code of each length.
struct Huffman {
    // length << 8 | symbol; 0 for longer codes
    uint16_t fast[1 << kLookBits];
    // AC: the whole codes with their extra bits that the next kLookBits bits
    // hold (at most four, up to an end of block): bits taken, coefficients
    // covered << 8, kEndOfBlock when the last is one; 0 when none fits.
    uint32_t steps[1 << kLookBits];
    // AC: one whole code with its extra bits: its value << 16 | how far it
    // moves through the block << 8 | bits taken; 0 when it does not fit.
    int32_t decoded[1 << kLookBits];
    int32_t maxCode[17]; // -1 for a length without codes
    int32_t offset[17];  // values index of a length's codes minus the first code
    uint8_t values[256];
};

constexpr uint32_t kEndOfBlock = 1u << 16;

// How far an AC symbol moves through the block: run + 1 coefficients, 16
// for a run of sixteen zeros, 0 at the end of the block (as libjpeg takes
// every other zero-size symbol).
int Advance(int rs) {
    if (rs & 15) return (rs >> 4) + 1;
    return rs == 0xF0 ? 16 : 0;
}

// A code longer than the lookup's at the top of window: its length << 8 |
// its symbol, or -1 for a code the table lacks.
int DecodeLong(uint64_t window, const Huffman& t) {
    for (int length = kLookBits + 1; length <= 16; ++length) {
        const auto code = static_cast<int32_t>(window >> (64 - length));
        if (code <= t.maxCode[length])
            return length << 8 | t.values[(t.offset[length] + code) & 0xFF];
    }
    return -1;
}

void BuildSteps(Huffman& t) {
    for (uint32_t index = 0; index < (1u << kLookBits); ++index) {
        uint32_t used = 0, covered = 0, end = 0;
        for (int symbols = 0; symbols < 4; ++symbols) {
            const uint32_t rest = (index << used) & ((1u << kLookBits) - 1);
            const uint16_t e = t.fast[rest];
            const uint32_t length = e >> 8, rs = e & 0xFF;
            if (!e || used + length + (rs & 15) > kLookBits) break;
            used += length + (rs & 15);
            const int advance = Advance(static_cast<int>(rs));
            if (!advance) {
                end = kEndOfBlock;
                break;
            }
            covered += static_cast<uint32_t>(advance);
        }
        t.steps[index] = used ? used | covered << 8 | end : 0;
    }
}

void BuildDecoded(Huffman& t) {
    for (uint32_t index = 0; index < (1u << kLookBits); ++index) {
        const uint16_t e = t.fast[index];
        const int length = e >> 8, rs = e & 0xFF, size = rs & 15;
        if (!e || length + size > kLookBits) {
            t.decoded[index] = 0;
            continue;
        }
        int value = 0;
        if (size) {
            value = static_cast<int>(index >> (kLookBits - length - size)) & ((1 << size) - 1);
            if (value < (1 << (size - 1))) value += (-1 << size) + 1;
        }
        t.decoded[index] = value * 65536 + Advance(rs) * 256 + length + size;
    }
}

// The table as libjpeg checks it: at most 256 codes, none of all one bits
// or longer than its length allows, DC symbols below 16.
bool BuildHuffman(const JHUFF_TBL* table, bool dc, Huffman& out) {
    if (!table) return false;
    int count = 0;
    for (int length = 1; length <= 16; ++length)
        count += table->bits[length];
    if (count > 256) return false;
    for (int i = 0; i < count; ++i)
        if (dc && table->huffval[i] > 15) return false;
    std::memcpy(out.values, table->huffval, sizeof out.values);
    std::fill(std::begin(out.fast), std::end(out.fast), 0);
    int32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = table->bits[length];
        // Checked before the codes are laid out: they must fit the length.
        if ((index + n < count || n) && code + n >= (int32_t{1} << length)) return false;
        out.offset[length] = index - code;
        out.maxCode[length] = n ? code + n - 1 : -1;
        for (int i = 0; i < n; ++i, ++code, ++index) {
            if (length > kLookBits) continue;
            const int spare = kLookBits - length;
            for (int low = 0; low < (1 << spare); ++low)
                out.fast[(code << spare) | low] =
                    static_cast<uint16_t>(length << 8 | table->huffval[index]);
        }
        code <<= 1;
    }
    if (!dc) {
        BuildSteps(out);
        BuildDecoded(out);
    }
    return true;
}

// The bit stream's state, kept in registers by the block loop: count bits
// taken from the top of acc.
struct Bits {
    uint64_t acc = 0;
    int count = 0;
};

// The entropy-coded bytes: stuffed zero bytes removed, zeros supplied once
// a marker (or the file's end) is reached, and those counted so that
// reading into them shows. Nothing past a marker is taken until the marker
// has been dealt with: the zeros must stay below the data in the bits.
struct ByteSource {
    ILFileScanner in;
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;      // of the bytes Fill may take as they are: p at a marker
    const uint8_t* chunkEnd = nullptr; // of the bytes buffered
    int phantom = 0;                   // zero bits supplied past the data
    int marker = 0;                    // the marker reached; -1 at the file's end

    ByteSource(FILE* file, uint64_t offset) : in(file, offset) {}

    int Next() {
        if (p == chunkEnd) {
            size_t length = 0;
            p = in.Chunk(&length);
            if (!p) {
                end = chunkEnd = nullptr;
                return -1;
            }
            end = chunkEnd = p + length;
        }
        return *p++;
    }

    // One byte of data (or eight zeros past it) appended. Apart and by
    // value, so that the block loop's bits stay in registers.
    [[gnu::noinline]] Bits Append(Bits b) {
        uint64_t byte = 0;
        if (marker == 0) {
            const int first = Next();
            if (first == 0xFF) {
                int next = Next();
                while (next == 0xFF)
                    next = Next();
                if (next == 0) {
                    byte = 0xFF;
                } else {
                    marker = next;
                    end = p;
                }
            } else if (first < 0) {
                marker = -1;
            } else {
                byte = static_cast<uint64_t>(first);
            }
        }
        if (marker != 0) phantom += 8;
        b.acc |= byte << (56 - b.count);
        b.count += 8;
        return b;
    }

    // At least 57 bits in acc: whole bytes at once while the next eight
    // hold no 0xFF, else byte by byte.
    void Fill(Bits& b) {
        if (b.count > 56) return;
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const uint64_t inverted = ~word;
            if (!((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull)) {
                const int take = (64 - b.count) >> 3; // 1 to 8 bytes
                b.acc |= (__builtin_bswap64(word) & (~uint64_t{0} << (64 - 8 * take))) >> b.count;
                p += take;
                b.count += 8 * take;
                return;
            }
        }
        while (b.count <= 56) {
            if (p != end && *p != 0xFF) {
                b.acc |= uint64_t{*p++} << (56 - b.count);
                b.count += 8;
            } else {
                b = Append(b);
            }
        }
    }

    // After a scan's or interval's last block: only the last byte's padding
    // may be left, then the marker must follow (fill bytes aside).
    bool EndAt(Bits& b, int wanted) {
        if (b.count < phantom || b.count - phantom >= 8) return false;
        int found = marker;
        if (found == 0) {
            if (Next() != 0xFF) return false;
            found = Next();
            while (found == 0xFF)
                found = Next();
        }
        phantom = marker = 0;
        end = chunkEnd;
        b = Bits{};
        return found == wanted;
    }
};

// libjpeg's 1 x 1 IDCT output: the dequantised DC over 8, rounded, through
// its range table, which clamps near the sample range and wraps beyond.
inline uint8_t RangeLimit(int64_t value) {
    const int m = static_cast<int>(value & 1023);
    if (m < 128) return static_cast<uint8_t>(m + 128);
    if (m < 512) return 255;
    if (m < 896) return 0;
    return static_cast<uint8_t>(m - 896);
}

inline uint8_t DcSample(int16_t dc, int16_t quant) {
    return RangeLimit((dc * quant + 4) >> 3);
}

// The zig-zag order, with room for a run that passes the block's end
// (libjpeg stores such a coefficient in the last place).
constexpr uint8_t kNaturalOrder[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// libjpeg's 2 x 2 IDCT (13-bit constants, two fractional bits between the
// passes): each pass takes the DC and the odd frequencies 1, 3, 5, 7 of its
// direction, the even ones cancel at this size.
inline int64_t Descale(int64_t x, int n) {
    return (x + (int64_t{1} << (n - 1))) >> n;
}

inline int64_t OddPart(int64_t f1, int64_t f3, int64_t f5, int64_t f7) {
    return f7 * -5906 + f5 * 6967 + f3 * -10426 + f1 * 29692;
}

// What a coefficient's place means to the 2 x 2 IDCT, which reads rows and
// columns 0, 1, 3, 5 and 7: its column's bit when it is read, and that bit
// again above when its row is odd.
constexpr auto kColumnBits = [] {
    std::array<uint16_t, 64> bits{};
    for (int n = 0; n < 64; ++n) {
        const int row = n >> 3, column = n & 7;
        if ((row == 0 || row & 1) && (column == 0 || column & 1))
            bits[n] = static_cast<uint16_t>((1 << column) | (row & 1) << (8 + column));
    }
    return bits;
}();

// Whether v lies in [-half, half).
inline bool Within(int64_t v, int64_t half) {
    return static_cast<uint64_t>(v + half) < static_cast<uint64_t>(2 * half);
}

// libjpeg runs this transform in vector code, which gives other samples
// once values outgrow its lanes and saturates where the range table wraps.
// This arithmetic is taken as its equal only within these bounds: the
// dequantised coefficients and the values between the passes in 16 bits,
// the sums in 32, outputs where saturation and the range table agree. No
// encoder's data comes near them; a block past them is answered false, so
// that libjpeg decodes the file and one file gives one thumbnail.
constexpr int64_t kHalf16 = int64_t{1} << 15;
constexpr int64_t kHalf32 = int64_t{1} << 31;
constexpr int64_t kHalfSame = 512; // outputs the range table and saturation agree on
// A block whose dequantised coefficients that the transform reads add up to
// at most this in magnitude stays within the bounds everywhere (the
// constants are below 2^15: a pass value is at most 4 x its column's sum,
// an output (4 x the block's sum + 5) / 32), so it needs no checks.
constexpr uint64_t kSafeMagnitude = 4000;

// Quantisers are taken as libjpeg's vector code takes them, 16-bit signed.
// columns: the kColumnBits of the coefficients present; a column of none
// gives zeros, one of DC alone its DC over the passes. True when the
// samples are known to be libjpeg's: unchecked, when the coefficients read
// are small enough for that; checked, when every value stays within the
// bounds above.
template <bool kChecked>
bool Idct2x2(const int16_t* coefficient, const uint16_t* quant, unsigned columns, uint8_t* out,
             size_t stride) {
    constexpr int kColumns[5] = {0, 1, 3, 5, 7};
    int64_t work[2][8];
    bool fits = true;
    uint64_t magnitude = 0;
    for (const int x : kColumns) {
        const auto q = [&](int y) {
            const int64_t value =
                int64_t{coefficient[8 * y + x]} * static_cast<int16_t>(quant[8 * y + x]);
            if constexpr (kChecked)
                fits &= Within(value, kHalf16);
            else
                magnitude += static_cast<uint64_t>(value < 0 ? -value : value);
            return value;
        };
        if (!(columns >> 8 & 1u << x)) {
            work[0][x] = work[1][x] = columns & 1u << x ? q(0) * 4 : 0; // the sums below
            if constexpr (kChecked) fits &= Within(work[0][x], kHalf16);
            continue;
        }
        const int64_t even = q(0) << 15;
        const int64_t odd = OddPart(q(1), q(3), q(5), q(7));
        work[0][x] = Descale(even + odd, 13);
        work[1][x] = Descale(even - odd, 13);
        if constexpr (kChecked)
            fits &= Within(even + odd, kHalf32) & Within(even - odd, kHalf32) &
                    Within(work[0][x], kHalf16) & Within(work[1][x], kHalf16);
    }
    for (int y = 0; y < 2; ++y) {
        const int64_t* w = work[y];
        const int64_t even = w[0] << 15;
        const int64_t odd = OddPart(w[1], w[3], w[5], w[7]);
        const int64_t left = Descale(even + odd, 20), right = Descale(even - odd, 20);
        if constexpr (kChecked)
            fits &= Within(even + odd, kHalf32) & Within(even - odd, kHalf32) &
                    Within(left, kHalfSame) & Within(right, kHalfSame);
        out[y * stride] = RangeLimit(left);
        out[y * stride + 1] = RangeLimit(right);
    }
    return kChecked ? fits : magnitude <= kSafeMagnitude;
}

// Apart, as only blocks of large coefficients take it.
[[gnu::noinline]] bool CheckedIdct2x2(const int16_t* coefficient, const uint16_t* quant,
                                      unsigned columns, uint8_t* out, size_t stride) {
    return Idct2x2<true>(coefficient, quant, columns, out, stride);
}

inline uint8_t Clamp(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

struct Component {
    const Huffman* dc;
    const Huffman* ac;
    const uint16_t* quant; // natural order
    int h, v;              // blocks of the component in an MCU
    int scaled;            // samples across a block: 1, or 2 for a 2 x 2 IDCT
    uint32_t width;        // of its plane, in samples
    uint32_t pred = 0;     // the DC prediction (wrapping, as libjpeg's)
    uint8_t* plane;
    int16_t block[64] = {}; // a 2 x 2 block's coefficients; zero between blocks
};

inline void Take(Bits& b, int n) {
    b.acc <<= n;
    b.count -= n;
}

// The DC difference's code and extra bits, added to the prediction. False
// on a code the table lacks.
inline bool DecodeDc(ByteSource& source, Bits& b, Component& k) {
    source.Fill(b);
    int size;
    if (const uint16_t e = k.dc->fast[b.acc >> (64 - kLookBits)]) {
        Take(b, e >> 8);
        size = e & 0xFF;
    } else {
        const int code = DecodeLong(b.acc, *k.dc);
        if (code < 0) return false;
        Take(b, code >> 8);
        size = code & 0xFF;
    }
    if (size) {
        auto diff = static_cast<int32_t>(b.acc >> (64 - size));
        Take(b, size);
        if (diff < (1 << (size - 1))) diff += (-1 << size) + 1;
        k.pred += static_cast<uint32_t>(diff);
    }
    return true;
}

// A block of 2 x 2 samples: its coefficients decoded, then transformed into
// the plane at block (x, y). A block of DC alone (or of coefficients the
// transform does not read) gives four equal samples.
bool BlockOf4(ByteSource& source, Bits& bits, Component& k, uint32_t x, uint32_t y) {
    if (!DecodeDc(source, bits, k)) return false;
    Bits b = bits; // in registers across the loop
    int16_t* coefficient = k.block;
    uint8_t stored[64];
    int count = 0;
    unsigned columns = 1; // the DC's
    const Huffman& ac = *k.ac;
    for (int i = 1; i < 64;) {
        if (b.count < 32) source.Fill(b);
        // Stored whether read or not: no branch on the place. A run of
        // sixteen zeros stores a zero.
        if (const int32_t e = ac.decoded[b.acc >> (64 - kLookBits)]) {
            Take(b, e & 0xFF);
            const int advance = (e >> 8) & 0xFF;
            if (!advance) break;
            i += advance;
            const int at = kNaturalOrder[i - 1];
            coefficient[at] = static_cast<int16_t>(e >> 16);
            stored[count++] = static_cast<uint8_t>(at);
            columns |= kColumnBits[at];
            continue;
        }
        int code = ac.fast[b.acc >> (64 - kLookBits)];
        if (!code) {
            code = DecodeLong(b.acc, ac);
            if (code < 0) return false;
        }
        Take(b, code >> 8);
        const int run = (code >> 4) & 15, size = code & 15;
        if (size) {
            i += run;
            const int at = kNaturalOrder[i];
            auto value = static_cast<int32_t>(b.acc >> (64 - size));
            if (value < (1 << (size - 1))) value += (-1 << size) + 1;
            coefficient[at] = static_cast<int16_t>(value);
            stored[count++] = static_cast<uint8_t>(at);
            columns |= kColumnBits[at];
            Take(b, size);
            ++i;
        } else if (run == 15) {
            i += 16;
        } else {
            break;
        }
    }
    bits = b;
    uint8_t* out = k.plane + size_t{2 * y} * k.width + 2 * x;
    if (columns != 1) {
        coefficient[0] = static_cast<int16_t>(k.pred);
        if (!Idct2x2<false>(coefficient, k.quant, columns, out, k.width) &&
            !CheckedIdct2x2(coefficient, k.quant, columns, out, k.width))
            return false;
        coefficient[0] = 0;
    } else {
        // The transform's DC over 8, with its limits: the output's range
        // holds the rest.
        const int dc = static_cast<int16_t>(k.pred) * static_cast<int16_t>(k.quant[0]);
        if (!Within(dc, 8 * kHalfSame)) return false;
        out[0] = out[1] = out[k.width] = out[k.width + 1] = RangeLimit((dc + 4) >> 3);
    }
    for (int n = 0; n < count; ++n)
        coefficient[stored[n]] = 0;
    return true;
}

// A block at (x, y) of its component's plane: of 2 x 2 samples as above, or
// of one sample, its DC, while its AC codes are stepped over.
inline bool Block(ByteSource& source, Bits& b, Component& k, uint32_t x, uint32_t y) {
    if (k.scaled == 2) return BlockOf4(source, b, k, x, y);
    if (!DecodeDc(source, b, k)) return false;
    k.plane[size_t{y} * k.width + x] =
        DcSample(static_cast<int16_t>(k.pred), static_cast<int16_t>(k.quant[0]));
    const Huffman& ac = *k.ac;
    for (uint32_t i = 1;;) {
        if (b.count < 32) source.Fill(b);
        // Several codes at once while the block cannot end among them.
        const uint32_t s = ac.steps[b.acc >> (64 - kLookBits)];
        if (s && i + ((s >> 8) & 0xFF) < 64) {
            Take(b, static_cast<int>(s & 0xFF));
            i += (s >> 8) & 0xFF;
            if (s & kEndOfBlock) return true;
            continue;
        }
        int code = ac.fast[b.acc >> (64 - kLookBits)];
        if (!code) {
            code = DecodeLong(b.acc, ac);
            if (code < 0) return false;
        }
        const int rs = code & 0xFF;
        Take(b, (code >> 8) + (rs & 15));
        const int advance = Advance(rs);
        i += static_cast<uint32_t>(advance);
        if (!advance || i >= 64) return true;
    }
}

// The output rows from one row of MCUs: grey, or B, G, R from YCbCr with
// libjpeg's integer tables (or from RGB as it stands); each output pixel
// takes the sample of each component that covers it.
class RowWriter {
public:
    RowWriter(const jpeg_decompress_struct& c, const Component* parts,
              const std::function<void(uint32_t y, const uint8_t* row)>& emit)
        : c_(c), emit_(emit), row_(size_t{c.output_width} * 3) {
        const int n = c.num_components;
        for (int i = 0; i < n; ++i) {
            const jpeg_component_info& info = *c.cur_comp_info[i];
            const int at = info.component_index;
            plane_[at] = parts[i].plane;
            width_[at] = parts[i].width;
            const int scaled = info.DCT_scaled_size;
            across_[at] =
                n == 1 ? 1u
                       : static_cast<uint32_t>(c.max_h_samp_factor / (info.h_samp_factor * scaled));
            down_[at] =
                n == 1 ? 1u
                       : static_cast<uint32_t>(c.max_v_samp_factor / (info.v_samp_factor * scaled));
            column_[at].resize(c.output_width);
            for (uint32_t x = 0; x < c.output_width; ++x)
                column_[at][x] = x / across_[at];
        }
        const auto fix = [](double x) { return static_cast<int32_t>(x * 65536 + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            crR_[i] = (fix(1.40200) * x + 32768) >> 16;
            cbB_[i] = (fix(1.77200) * x + 32768) >> 16;
            crG_[i] = -fix(0.71414) * x;
            cbG_[i] = -fix(0.34414) * x + 32768;
        }
    }

    // Output rows first to last (exclusive) from the planes' rows, which
    // hold the MCU row that starts at output row first.
    void Write(uint32_t first, uint32_t last) {
        const uint32_t width = c_.output_width;
        for (uint32_t y = first; y < last; ++y) {
            const uint8_t* r0 = plane_[0] + size_t{(y - first) / down_[0]} * width_[0];
            if (c_.num_components == 1) {
                emit_(y, r0);
                continue;
            }
            const uint8_t* r1 = plane_[1] + size_t{(y - first) / down_[1]} * width_[1];
            const uint8_t* r2 = plane_[2] + size_t{(y - first) / down_[2]} * width_[2];
            const uint32_t* x0 = column_[0].data();
            const uint32_t* x1 = column_[1].data();
            const uint32_t* x2 = column_[2].data();
            uint8_t* out = row_.data();
            if (c_.jpeg_color_space != JCS_YCbCr) {
                for (uint32_t x = 0; x < width; ++x, out += 3) {
                    out[0] = r2[x2[x]];
                    out[1] = r1[x1[x]];
                    out[2] = r0[x0[x]];
                }
            } else {
                for (uint32_t x = 0; x < width; ++x, out += 3) {
                    const int luma = r0[x0[x]], cb = r1[x1[x]], cr = r2[x2[x]];
                    out[0] = Clamp(luma + cbB_[cb]);
                    out[1] = Clamp(luma + ((cbG_[cb] + crG_[cr]) >> 16));
                    out[2] = Clamp(luma + crR_[cr]);
                }
            }
            emit_(y, row_.data());
        }
    }

private:
    const jpeg_decompress_struct& c_;
    const std::function<void(uint32_t y, const uint8_t* row)>& emit_;
    std::vector<uint8_t> row_;
    const uint8_t* plane_[3] = {};
    uint32_t width_[3] = {}, across_[3] = {}, down_[3] = {};
    std::vector<uint32_t> column_[3]; // output column -> plane column
    int crR_[256], cbB_[256], crG_[256], cbG_[256];
};

} // namespace

bool ILJpegDcFits(const jpeg_decompress_struct& c) {
    if (c.progressive_mode || c.arith_code || c.data_precision != 8 || c.scale_denom != 8 ||
        c.scale_num != 1 || c.comps_in_scan != c.num_components || c.Ss != 0 || c.Se != 63 ||
        c.Ah != 0 || c.Al != 0)
        return false;
    const bool grey = c.num_components == 1 && c.jpeg_color_space == JCS_GRAYSCALE &&
                      c.out_color_space == JCS_GRAYSCALE;
    const bool colour = c.num_components == 3 &&
                        (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB) &&
                        c.out_color_space == JCS_EXT_BGR;
    if (!grey && !colour) return false;
    if (c.min_DCT_scaled_size != 1) return false;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& k = c.comp_info[i];
        const int scaled = k.DCT_scaled_size;
        if (k.h_samp_factor < 1 || k.v_samp_factor < 1 || (scaled != 1 && scaled != 2) ||
            c.max_h_samp_factor % (k.h_samp_factor * scaled) ||
            c.max_v_samp_factor % (k.v_samp_factor * scaled))
            return false;
    }
    // What libjpeg checks as the scan starts, so that a file it refuses
    // reaches it: the tables exist, and an interleaved MCU holds at most
    // ten blocks.
    int blocks = 0;
    for (int i = 0; i < c.comps_in_scan; ++i) {
        const jpeg_component_info& k = *c.cur_comp_info[i];
        if (k.quant_tbl_no < 0 || k.quant_tbl_no >= NUM_QUANT_TBLS ||
            !c.quant_tbl_ptrs[k.quant_tbl_no] || k.dc_tbl_no < 0 || k.dc_tbl_no >= NUM_HUFF_TBLS ||
            !c.dc_huff_tbl_ptrs[k.dc_tbl_no] || k.ac_tbl_no < 0 || k.ac_tbl_no >= NUM_HUFF_TBLS ||
            !c.ac_huff_tbl_ptrs[k.ac_tbl_no])
            return false;
        blocks += k.h_samp_factor * k.v_samp_factor;
    }
    return c.comps_in_scan == 1 || blocks <= D_MAX_BLOCKS_IN_MCU;
}

uint64_t ILJpegDcBytes(const jpeg_decompress_struct& c) {
    // The output row, the column maps, one row of MCUs per component.
    uint64_t bytes = uint64_t{c.output_width} * (3 + 3 * sizeof(uint32_t));
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& k = c.comp_info[i];
        const auto scaled = static_cast<uint64_t>(k.DCT_scaled_size);
        bytes += uint64_t{k.width_in_blocks + 8} * static_cast<uint64_t>(k.v_samp_factor) * scaled *
                 scaled;
    }
    return bytes;
}

bool ILJpegDecodeDc(const jpeg_decompress_struct& c, FILE* file, uint64_t dataStart,
                    const std::function<void(uint32_t y, const uint8_t* row)>& emit) {
    try {
        Huffman tables[2][NUM_HUFF_TBLS];
        bool built[2][NUM_HUFF_TBLS] = {};
        Component parts[MAX_COMPONENTS];
        // One row of MCUs per component, in the scan's order.
        std::vector<uint8_t> planes[MAX_COMPONENTS];
        const bool interleaved = c.comps_in_scan > 1;
        const uint32_t mcuWidth = static_cast<uint32_t>(c.max_h_samp_factor) * 8;
        const uint32_t mcuHeight = static_cast<uint32_t>(c.max_v_samp_factor) * 8;
        const uint32_t mcusAcross = interleaved ? (c.image_width + mcuWidth - 1) / mcuWidth
                                                : c.comp_info[0].width_in_blocks;
        const uint32_t mcusDown = interleaved ? (c.image_height + mcuHeight - 1) / mcuHeight
                                              : c.comp_info[0].height_in_blocks;
        const uint32_t rowsPerMcu = interleaved ? static_cast<uint32_t>(c.max_v_samp_factor) : 1;
        for (int i = 0; i < c.comps_in_scan; ++i) {
            const jpeg_component_info& info = *c.cur_comp_info[i];
            const int dcSlot = info.dc_tbl_no, acSlot = info.ac_tbl_no;
            const JQUANT_TBL* quant = c.quant_tbl_ptrs[info.quant_tbl_no];
            if (!built[0][dcSlot] &&
                !BuildHuffman(c.dc_huff_tbl_ptrs[dcSlot], true, tables[0][dcSlot]))
                return false;
            if (!built[1][acSlot] &&
                !BuildHuffman(c.ac_huff_tbl_ptrs[acSlot], false, tables[1][acSlot]))
                return false;
            built[0][dcSlot] = built[1][acSlot] = true;
            Component& k = parts[i];
            k.dc = &tables[0][dcSlot];
            k.ac = &tables[1][acSlot];
            k.quant = quant->quantval;
            k.h = interleaved ? info.h_samp_factor : 1;
            k.v = interleaved ? info.v_samp_factor : 1;
            k.scaled = info.DCT_scaled_size;
            k.width = mcusAcross * static_cast<uint32_t>(k.h * k.scaled);
            planes[i].assign(size_t{k.width} * static_cast<uint32_t>(k.v * k.scaled), 0);
            k.plane = planes[i].data();
        }
        RowWriter writer(c, parts, emit);

        ByteSource source(file, dataStart);
        Bits b;
        const uint32_t interval = c.restart_interval;
        uint32_t untilRestart = interval;
        int nextRestart = 0;
        for (uint32_t my = 0; my < mcusDown; ++my) {
            for (uint32_t mx = 0; mx < mcusAcross; ++mx) {
                if (interval) {
                    if (untilRestart == 0) {
                        if (!source.EndAt(b, kMarkerRst0 + nextRestart)) return false;
                        nextRestart = (nextRestart + 1) & 7;
                        for (int i = 0; i < c.comps_in_scan; ++i)
                            parts[i].pred = 0;
                        untilRestart = interval;
                    }
                    --untilRestart;
                }
                for (int i = 0; i < c.comps_in_scan; ++i) {
                    Component& k = parts[i];
                    for (int by = 0; by < k.v; ++by)
                        for (int bx = 0; bx < k.h; ++bx)
                            if (!Block(source, b, k, mx * static_cast<uint32_t>(k.h) + bx,
                                       static_cast<uint32_t>(by)))
                                return false;
                }
                if (b.count < source.phantom) return false;
            }
            const uint32_t first = my * rowsPerMcu;
            writer.Write(first, std::min(first + rowsPerMcu, c.output_height));
        }
        return source.EndAt(b, kMarkerEoi);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
