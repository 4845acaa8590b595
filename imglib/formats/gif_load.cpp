// GIF reading: GIF87a and GIF89a files. The records are read into a list of
// frames; only the leading frames of an animation, up to the first one with
// a delay, are kept and LZW-decoded (none for an info-only load, the rest are
// skipped), then drawn over each other into one still image: indexed or grey of 1, 2, 4 or 8 bits,
// or B, G, R (with alpha for a transparent first frame) when several colour tables meet or the
// handle's load mode asks for true colour. Plain-text extensions become frames of their own with
// the text drawn in. Not handled: disposal methods (frames are drawn over each other), comments and
// application data other than the loop count.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "imglib/byte_order.h"
#include "imglib/formats/claimed_size.h"
#include "imglib/formats/codec_guard.h"
#include "imglib/formats/codecs.h"
#include "imglib/formats/gif_plain_text.h"
#include "imglib/image_admission.h"
#include "imglib/io/stream.h"
#include "imglib/memory_budget.h"
#include "imglib/memory_owner.h"
#include "imglib/metadata/info.h"

namespace {

constexpr char kModule[] = "GIF";
constexpr uint32_t kMaxCodes = 4096;

struct ColorMap {
    uint32_t count = 0; // 2 to 256
    uint32_t bits = 0;  // 1 to 8
    uint8_t rgb[256 * 3] = {};
};

struct Frame {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    bool hasLocal = false;
    ColorMap local;
    ILBuffer<uint8_t> pixels;
    uint32_t delay = 0, disposal = 0;
    int32_t transparent = -1;
};

struct Decoder {
    ILHandle* h = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0, pos = 0;
    uint32_t version = 0;
    uint32_t screenWidth = 0, screenHeight = 0;
    uint32_t colorResolution = 0;
    uint32_t background = 0;
    int32_t loopCount = -1;
    bool hasGlobal = false;
    ColorMap global;
    std::vector<Frame> frames;
    bool wantPixels = true;    // false for an info-only load
    bool composedRead = false; // a frame with a delay ends the composed ones
    // The frame (from 1) whose codes are damaged in a file that goes on
    // after them; 0 when the damage is the file's end.
    uint32_t damagedFrame = 0;
    // The first frame (from 1) whose codes go on past its last pixel; 0 for none.
    uint32_t pastLastPixelFrame = 0;
    uint64_t pixelBytes = 0;   // of every frame kept so far, against the budget
    ILResult refusal = IL_OK;  // why a frame could not be made

    bool Take(size_t n, const uint8_t** out) {
        if (size - pos < n) return false;
        *out = data + pos;
        pos += n;
        return true;
    }
    int Byte() { return pos < size ? data[pos++] : -1; }
    // Skips sub-blocks up to and including the zero-size terminator.
    bool SkipBlocks() {
        for (;;) {
            const int n = Byte();
            if (n < 0) return false;
            if (n == 0) return true;
            const uint8_t* skipped;
            if (!Take(static_cast<size_t>(n), &skipped)) return false;
        }
    }
};

enum Records { kFailed = 0, kOk = 1, kDamaged = 2, kUnknownRecord = 3, kNoTrailer = 4 };

bool ReadColorMap(Decoder* d, uint32_t flags, ColorMap* map) {
    map->bits = (flags & 7) + 1;
    map->count = 1u << map->bits;
    const uint8_t* p;
    if (!d->Take(size_t{map->count} * 3, &p)) return false;
    std::memcpy(map->rgb, p, size_t{map->count} * 3);
    return true;
}

// The codes of an image's joined sub-blocks, least significant bit first.
class CodeReader {
public:
    explicit CodeReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // The next code of width bits; false when the data end first.
    bool Next(uint32_t width, uint32_t* code) {
        while (bits_ < width) {
            if (at_ == bytes_.size()) return false;
            buffer_ |= uint64_t{bytes_[at_++]} << bits_;
            bits_ += 8;
        }
        *code = static_cast<uint32_t>(buffer_ & ((1u << width) - 1));
        buffer_ >>= width;
        bits_ -= width;
        return true;
    }
    // Whether all that is left is the zero bits that pad the last byte.
    bool OnlyPadding() const { return at_ == bytes_.size() && buffer_ == 0; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
    uint64_t buffer_ = 0;
    uint32_t bits_ = 0;
};

// How the LZW data of an image ended.
enum class LzwEnd {
    kWhole,
    // Codes for more pixels than the image has: the image is whole, the
    // rest is dropped (as browsers do).
    kPastLastPixel,
    // The data ends before the last pixel (the end code included), or a
    // code names no string; the pixels decoded so far stay.
    kDamaged,
};

// Writes the first `fit` pixels of the string of `length` pixels that ends
// with code `c`, walking it from its end.
void WriteString(const uint16_t* prefix, const uint8_t* suffix, uint32_t c, uint32_t length,
                 uint32_t fit, uint8_t* out) {
    for (uint32_t k = length; k > fit; --k) // the pixels with no room
        c = prefix[c];
    for (uint32_t k = fit; k-- > 0;) {
        out[k] = suffix[c];
        c = prefix[c];
    }
}

// LZW data of one image into width x height indices. *cut tells that the
// file ended inside the data, which after the last pixel leaves the image
// whole.
LzwEnd DecodeLzw(Decoder* d, uint8_t* out, uint64_t count, bool* cut) {
    const int minSize = d->Byte();
    if (minSize < 1 || minSize > 11) return LzwEnd::kDamaged;
    // The sub-blocks joined into one run of bytes.
    std::vector<uint8_t> bytes;
    *cut = true;
    for (;;) {
        const int n = d->Byte();
        if (n <= 0) {
            *cut = n < 0;
            break;
        }
        const uint8_t* p;
        if (!d->Take(static_cast<size_t>(n), &p)) break;
        bytes.insert(bytes.end(), p, p + n);
    }
    const uint32_t clear = 1u << minSize, end = clear + 1;
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint16_t length[kMaxCodes];
    for (uint32_t i = 0; i < clear; ++i) {
        suffix[i] = static_cast<uint8_t>(i);
        length[i] = 1;
    }
    uint32_t width = minSize + 1, next = clear + 2;
    int32_t previous = -1;
    CodeReader codes(bytes);
    uint32_t code = 0;
    uint64_t done = 0;
    while (done < count) {
        if (!codes.Next(width, &code)) return LzwEnd::kDamaged;
        if (code == clear) {
            width = minSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return LzwEnd::kDamaged;
        uint32_t n;
        if (code < next && (code < clear || code > end)) {
            // A known string.
            n = length[code];
            WriteString(prefix, suffix, code, n,
                        static_cast<uint32_t>(std::min<uint64_t>(n, count - done)), out + done);
        } else if (code == next && previous >= 0) {
            // The code being defined: the previous string and its first pixel.
            n = length[previous] + 1u;
            WriteString(prefix, suffix, static_cast<uint32_t>(previous), n - 1,
                        static_cast<uint32_t>(std::min<uint64_t>(n - 1, count - done)), out + done);
            if (n <= count - done) out[done + n - 1] = out[done];
        } else {
            return LzwEnd::kDamaged;
        }
        // A string that runs past the last pixel is cut there.
        if (n > count - done) return LzwEnd::kPastLastPixel;
        const uint32_t first = out[done];
        done += n;
        if (previous >= 0 && next < kMaxCodes) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = static_cast<uint8_t>(first);
            length[next] = static_cast<uint16_t>(length[previous] + 1);
            ++next;
            if (next == (1u << width) && width < 12) ++width;
        }
        previous = static_cast<int32_t>(code);
    }
    // After the last pixel the end code (or a clear code before it) ends
    // the data; what the last byte holds past the codes is its padding. Any
    // other code stands for pixels the image has no room for.
    for (;;) {
        if (codes.OnlyPadding() || !codes.Next(width, &code)) return LzwEnd::kWhole;
        if (code == end) return LzwEnd::kWhole;
        if (code != clear) return LzwEnd::kPastLastPixel;
        width = minSize + 1;
    }
}

// A new frame, with its pixels allocated (zero) against the budget when the
// load wants them. Its size must be one the file could carry: a few bytes
// may not claim gigabytes.
Frame* NewFrame(Decoder* d, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    if (!ILClaimIsBacked(width, height, d->size)) {
        d->refusal = ILReportUnbackedClaim(d->h, width, height, d->size);
        return nullptr;
    }
    // Placed far off the screen, it stretches the canvas, which is held to
    // the same rule before the frame is decoded.
    const uint32_t right = std::max(d->screenWidth, left + width);
    const uint32_t bottom = std::max(d->screenHeight, top + height);
    if (!ILClaimIsBacked(right, bottom, d->size)) {
        d->refusal = ILReportUnbackedClaim(d->h, right, bottom, d->size);
        return nullptr;
    }
    d->refusal = IL_OUT_OF_MEMORY;
    const uint64_t bytes = uint64_t{width} * height;
    if (d->wantPixels) {
        d->pixelBytes += bytes;
        if (ILCheckImageBudget(d->h, d->pixelBytes) != IL_OK) return nullptr;
    }
    Frame& f = d->frames.emplace_back();
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    if (d->wantPixels) {
        f.pixels.reset(static_cast<uint8_t*>(ILAlloc(d->h, std::max<uint64_t>(bytes, 1))));
        if (!f.pixels) {
            d->frames.pop_back();
            return nullptr;
        }
        std::memset(f.pixels.get(), 0, bytes);
    }
    d->refusal = IL_OK;
    return &f;
}

// The LZW data of an image that is not decoded: its code size and sub-blocks.
bool SkipLzw(Decoder* d) {
    return d->Byte() >= 0 && d->SkipBlocks();
}

// Damaged LZW data: the frame is named when the file goes on after it.
Records Damaged(Decoder* d, bool cut) {
    if (!cut) d->damagedFrame = static_cast<uint32_t>(d->frames.size());
    return kDamaged;
}

// What the records read so far leave for the next: the graphic control
// extension's values for the frame it announces, and whether any frame came.
struct RecordState {
    uint32_t delay = 0, disposal = 0;
    int32_t transparent = -1;
    bool image = false;
    // A graphic control extension announces a frame: the file cut after it
    // has lost that frame.
    bool announced = false;

    // A file that ends inside a record has lost a frame of the picture,
    // unless the frames it shows are all read: then it only lacks its end.
    Records CutFrame(const Decoder& d) const {
        return !image ? kFailed : d.composedRead ? kNoTrailer : kDamaged;
    }

    // A new frame takes the announced values; the next frame is announced anew.
    void Announce(Frame* f) {
        f->delay = delay;
        f->disposal = disposal;
        f->transparent = std::exchange(transparent, -1);
        announced = false;
    }
};

// The LZW data of a frame that is kept. Nothing when the records go on.
std::optional<Records> DecodeFrame(Decoder* d, Frame* f) {
    const size_t data = d->pos;
    if (!f->pixels) {
        if (SkipLzw(d)) return std::nullopt;
        // Cut inside the frame's data: decoded, as a full load does, to
        // tell whether its pixels are whole.
        d->pos = data;
        std::vector<uint8_t> scratch(uint64_t{f->width} * f->height);
        bool cut = false;
        if (DecodeLzw(d, scratch.data(), scratch.size(), &cut) == LzwEnd::kDamaged)
            return Damaged(d, cut);
        return d->composedRead ? kNoTrailer : kDamaged;
    }
    bool cut = false;
    const LzwEnd lzw = DecodeLzw(d, f->pixels.get(), uint64_t{f->width} * f->height, &cut);
    if (lzw == LzwEnd::kDamaged) return Damaged(d, cut);
    if (lzw == LzwEnd::kPastLastPixel && !d->pastLastPixelFrame)
        d->pastLastPixelFrame = static_cast<uint32_t>(d->frames.size());
    // A cut after the last pixel of a frame that does not end the
    // composition has lost the frames the picture shows after it.
    if (cut) return d->composedRead ? kNoTrailer : kDamaged;
    return std::nullopt;
}

// An image descriptor with its colour table and data (after the
// introducer). Nothing when the records go on.
std::optional<Records> ReadImage(Decoder* d, RecordState* s) {
    const uint8_t* b;
    if (!d->Take(9, &b)) return s->CutFrame(*d);
    ColorMap local;
    const bool hasLocal = (b[8] & 0x80) != 0;
    if (hasLocal && !ReadColorMap(d, b[8], &local)) return s->CutFrame(*d);
    if (d->composedRead) {
        // Drawn after the first delay: never shown.
        s->transparent = -1;
        if (!SkipLzw(d)) return kNoTrailer;
        return std::nullopt;
    }
    Frame* f = NewFrame(d, ILGetLe16(b), ILGetLe16(b + 2), ILGetLe16(b + 4), ILGetLe16(b + 6));
    if (!f) return kFailed;
    f->interlaced = (b[8] & 0x40) != 0;
    f->hasLocal = hasLocal;
    if (hasLocal) f->local = local;
    s->Announce(f);
    s->image = true;
    d->composedRead = f->delay > 0;
    return DecodeFrame(d, f);
}

// A plain-text extension's frame, from its 12-byte header b: the text
// sub-blocks drawn one after the other over its background.
std::optional<Records> ReadPlainText(Decoder* d, RecordState* s, const uint8_t* b) {
    Frame* f = NewFrame(d, ILGetLe16(b), ILGetLe16(b + 2), ILGetLe16(b + 4), ILGetLe16(b + 6));
    if (!f) return kFailed;
    s->Announce(f);
    // Text lost is a frame of the picture damaged.
    const Records cut = s->image ? kDamaged : kFailed;
    if (!f->pixels) {
        if (!d->SkipBlocks()) return cut;
        d->composedRead = f->delay > 0;
        return std::nullopt;
    }
    std::memset(f->pixels.get(), b[11], uint64_t{f->width} * f->height);
    const ILGifTextFrame text{f->pixels.get(), f->width, f->height, b[8], b[9], b[10]};
    ILGifTextCursor cursor;
    for (;;) {
        const int n = d->Byte();
        const uint8_t* chars;
        if (n < 0 || !d->Take(static_cast<size_t>(n), &chars)) return cut;
        if (n == 0) break;
        ILGifDrawPlainText(text, &cursor, chars, static_cast<size_t>(n));
    }
    d->composedRead = f->delay > 0;
    return std::nullopt;
}

// An extension (after the introducer): graphic control, plain text and the
// loop count are read, the rest skipped. Nothing when the records go on.
std::optional<Records> ReadExtension(Decoder* d, RecordState* s) {
    const int label = d->Byte();
    if (label < 0) return s->CutFrame(*d);
    if (label == 0xF9 || label == 0x01 || label == 0xFF) {
        const size_t want = label == 0xF9 ? 4 : label == 0x01 ? 12 : 11;
        const int given = d->Byte();
        const uint8_t* b;
        if (given >= 0 && given != static_cast<int>(want)) return kFailed;
        if (given < 0 || !d->Take(want, &b)) return s->CutFrame(*d);
        if (label == 0xF9) {
            s->announced = true;
            s->transparent = (b[0] & 1) ? b[3] : -1;
            s->disposal = (b[0] >> 2) & 7;
            s->delay = ILGetLe16(b + 1);
        } else if (label == 0x01 && !d->composedRead) {
            return ReadPlainText(d, s, b);
        } else if (std::memcmp(b, "NETSCAPE2.0", 11) == 0 && d->pos + 4 <= d->size &&
                   d->data[d->pos] == 3) {
            d->loopCount = ILGetLe16(d->data + d->pos + 2);
        }
    }
    if (!d->SkipBlocks()) return s->CutFrame(*d);
    return std::nullopt;
}

int ReadRecords(Decoder* d) {
    RecordState s;
    for (;;) {
        const int introducer = d->Byte();
        if (introducer < 0) return !s.image ? kFailed : s.announced ? s.CutFrame(*d) : kNoTrailer;
        if (introducer == 0x3B) return s.image ? kOk : kFailed;
        std::optional<Records> ended;
        if (introducer == 0x2C)
            ended = ReadImage(d, &s);
        else if (introducer == 0x21)
            ended = ReadExtension(d, &s);
        else
            return s.image ? kUnknownRecord : kFailed;
        if (ended) return *ended;
    }
}

// Entries B, G, R, A of a colour map; A 0 for the transparent index.
void BuildTable(const ColorMap& map, uint8_t table[256 * 4], int32_t transparent) {
    for (uint32_t i = 0; i < map.count; ++i) {
        table[4 * i] = map.rgb[3 * i + 2];
        table[4 * i + 1] = map.rgb[3 * i + 1];
        table[4 * i + 2] = map.rgb[3 * i];
        table[4 * i + 3] = static_cast<int32_t>(i) == transparent ? 0 : 255;
    }
}

bool IsGreyRampTable(const uint8_t* table, uint32_t count) {
    const uint32_t step = count == 2     ? 255
                          : count == 4   ? 85
                          : count == 16  ? 17
                          : count == 256 ? 1
                                         : 0;
    if (!step) return false;
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            if (table[4 * i + k] != i * step) return false;
    return true;
}

// One frame row into the canvas row from pixel x; pixels whose index is
// the key (when it is not negative) are left as they are.
void WriteRow(const uint8_t* indices, uint8_t* row, uint32_t x, uint32_t width, uint32_t bits,
              bool grey8, const uint8_t* table, int32_t key) {
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t v = indices[i];
        if (static_cast<int32_t>(v) == key) continue;
        const uint32_t p = x + i;
        const uint8_t* e = table + 4 * v;
        switch (bits) {
            case 1:
            case 2:
            case 4: {
                const uint32_t perByte = 8 / bits;
                const uint32_t shift = 8 - bits * (p % perByte + 1);
                const uint32_t mask = ((1u << bits) - 1) << shift;
                const uint32_t value = bits == 1 ? (v != 0) : v;
                row[p / perByte] =
                    static_cast<uint8_t>((row[p / perByte] & ~mask) | ((value << shift) & mask));
                break;
            }
            case 8:
                row[p] = grey8 ? e[0] : static_cast<uint8_t>(v);
                break;
            case 24:
                std::memcpy(row + 3 * size_t{p}, e, 3);
                break;
            default:
                std::memcpy(row + 4 * size_t{p}, e, 3);
                row[4 * size_t{p} + 3] = 255;
        }
    }
}

// The logical screen descriptor and the global colour table.
bool ReadScreen(Decoder* d) {
    const uint8_t* head;
    if (!d->Take(13, &head) || std::memcmp(head, "GIF", 3) != 0 ||
        (std::memcmp(head + 3, "87a", 3) != 0 && std::memcmp(head + 3, "89a", 3) != 0))
        return false;
    d->version = head[4] == '7' ? 87 : 89;
    d->screenWidth = ILGetLe16(head + 6);
    d->screenHeight = ILGetLe16(head + 8);
    d->colorResolution = ((head[10] >> 4) & 7) + 1;
    d->background = head[11];
    d->hasGlobal = (head[10] & 0x80) != 0;
    return !d->hasGlobal || ReadColorMap(d, head[10], &d->global);
}

// What the frames shown together make: the first frame and those after it up
// to the first with a delay, drawn over each other.
struct Canvas {
    size_t composed = 0;
    uint64_t width = 0, height = 0; // 64-bit: a frame may reach beyond the screen
    uint32_t depth = 0;             // bits of the colour tables
    bool fill = false;              // the first frame leaves some of the screen
    bool interlaced = false, manyTables = false, grey = false;
    uint8_t table[256 * 4] = {};
    uint32_t tableCount = 0;
};

void PlanCanvas(const Decoder& d, Canvas* c) {
    const Frame& first = d.frames.front();
    c->depth = std::max(d.colorResolution, d.hasGlobal ? d.global.bits : 0u);
    if (first.hasLocal) c->depth = std::max(c->depth, first.local.bits);
    c->fill = first.transparent >= 0 || first.left > 0 || first.top > 0 ||
              first.width < d.screenWidth || first.height < d.screenHeight;
    c->composed = d.frames.size();
    for (size_t i = 0; i < d.frames.size(); ++i)
        if (d.frames[i].delay > 0) {
            c->composed = i + 1;
            break;
        }
    c->width = d.screenWidth;
    c->height = d.screenHeight;
    for (size_t i = 0; i < c->composed; ++i) {
        const Frame& f = d.frames[i];
        c->width = std::max<uint64_t>(c->width, uint64_t{f.left} + f.width);
        c->height = std::max<uint64_t>(c->height, uint64_t{f.top} + f.height);
        c->interlaced = c->interlaced || f.interlaced;
        if (f.hasLocal) c->manyTables = c->composed > 1;
    }
    const Frame& last = d.frames[c->composed - 1];
    if (last.hasLocal)
        BuildTable(last.local, c->table, first.transparent);
    else if (d.hasGlobal)
        BuildTable(d.global, c->table, first.transparent);
    c->tableCount = last.hasLocal ? last.local.count : d.hasGlobal ? d.global.count : 0;
    c->grey = first.transparent < 0 &&
              (c->tableCount == 2 || c->tableCount == 16 || c->tableCount == 256) &&
              IsGreyRampTable(c->table, c->tableCount);
}

uint32_t CanvasSide(uint64_t side) {
    return static_cast<uint32_t>(std::min<uint64_t>(side, UINT32_MAX));
}

void FillInfo(ILInfo* info, const Decoder& d, const Canvas& c) {
    info->formatId = d.version == 89 ? IL_FORMAT_GIF89 : IL_FORMAT_GIF87;
    info->width = CanvasSide(c.width);
    info->height = CanvasSide(c.height);
    info->bitsPerPixel = c.depth;
    info->channels = 1;
    info->colorType = IL_CT_INDEXED;
    info->compression = c.interlaced ? IL_COMP_LZW_INTERLACED : IL_COMP_LZW;
    info->gamma = 2.2;
    info->gammaKind = IL_GAMMA_ASSUMED;
    info->alphaKind = d.frames.front().transparent >= 0 ? IL_ALPHA_STRAIGHT : IL_ALPHA_NONE;
    info->pages = 1;
}

// Bits of the canvas's indexed or grey form: 1, 2, 4 or 8.
uint32_t CanvasBits(const Canvas& c) {
    return c.depth == 1 ? 1 : c.depth == 2 ? 2 : c.depth <= 4 ? 4 : 8;
}

ILPixelType CanvasType(const ILHandle* h, const Decoder& d, const Canvas& c) {
    static constexpr ILPixelType kGrey[] = {0, IL_GREY1, IL_GREY2, 0, IL_GREY4, 0, 0, 0, IL_GREY8};
    static constexpr ILPixelType kIndex[] = {0, IL_INDEX1, IL_INDEX2, 0,        IL_INDEX4,
                                             0, 0,         0,         IL_INDEX8};
    const bool transparent = d.frames.front().transparent >= 0;
    if (h->loadMode == 1) return IL_BGR8;
    if (h->loadMode == 2) return transparent ? IL_BGRA8 : IL_BGRX8;
    if (c.manyTables) return transparent ? IL_BGRA8 : IL_BGR8;
    return c.grey ? kGrey[CanvasBits(c)] : kIndex[CanvasBits(c)];
}

// The canvas, zeroed, with the palette of an indexed one; before anything is
// allocated, its size against the file and the budget.
ILResult AllocateCanvas(ILHandle* h, const Decoder& d, const Canvas& c, ILPixelType type,
                        ILImage* image) {
    // Frames placed far off the screen stretch the canvas: a few bytes may
    // not claim gigabytes that way either.
    const uint32_t claimWidth = CanvasSide(c.width);
    const uint32_t claimHeight = CanvasSide(c.height);
    if (!ILClaimIsBacked(claimWidth, claimHeight, d.size))
        return ILReportUnbackedClaim(h, claimWidth, claimHeight, d.size);
    // The frames' pixels are held beside the canvas.
    const ILImageClaim claim{
        .width = claimWidth, .height = claimHeight, .type = type, .alsoHeld = d.pixelBytes};
    if (const ILResult r = ILAdmitImage(h, claim, image); r != IL_OK) return r;
    std::memset(image->data, 0, static_cast<size_t>(image->stride) * image->height);
    if (ILPixelModel(type) != IL_MODEL_INDEXED) return IL_OK;
    // Entries beyond the table are black and opaque.
    const uint32_t g = CanvasBits(c);
    uint8_t bgra[256 * 4];
    for (uint32_t i = 0; i < 256; ++i) {
        const bool known = i < c.tableCount;
        for (int k = 0; k < 3; ++k)
            bgra[4 * i + k] = known ? c.table[4 * i + k] : 0;
        bgra[4 * i + 3] = known ? c.table[4 * i + 3] : 255;
    }
    image->palette = new (std::nothrow) ILPalette(1u << g, bgra);
    if (!image->palette || image->palette->count != (1u << g)) {
        ILClearImage(image);
        return ILReportOutOfMemory(h, sizeof(ILPaletteEntry) << g);
    }
    return IL_OK;
}

// Where the first frame leaves the screen: the background colour of the
// global table, or its transparent index.
void FillBackground(const Decoder& d, ILImage* image) {
    const Frame& first = d.frames.front();
    uint32_t index = 0;
    uint8_t colour[4] = {0, 0, 0, 0};
    if (d.background >= 1 && d.hasGlobal && d.background < d.global.count) {
        index = d.background;
        colour[0] = d.global.rgb[3 * index + 2];
        colour[1] = d.global.rgb[3 * index + 1];
        colour[2] = d.global.rgb[3 * index];
        image->SetBackgroundBGR8(colour[0], colour[1], colour[2], static_cast<int32_t>(index));
    }
    if (first.transparent >= 0 && d.hasGlobal &&
        static_cast<uint32_t>(first.transparent) < d.global.count)
        index = static_cast<uint32_t>(first.transparent);
    if (ILChannelCount(image->type) * ILBitsPerSample(image->type) <= 8) {
        const uint8_t value = static_cast<uint8_t>(index);
        ILFillImagePixel(image, &value);
    } else {
        ILFillImagePixel(image, colour);
    }
}

// Each composed frame over the canvas, with its own table and key.
void DrawFrames(const Decoder& d, const Canvas& c, ILImage* image) {
    const uint32_t bits = ILChannelCount(image->type) * ILBitsPerSample(image->type);
    const bool grey8 = image->type == IL_GREY8;
    uint8_t table[256 * 4];
    std::memcpy(table, c.table, sizeof table);
    for (size_t i = 0; i < c.composed; ++i) {
        const Frame& f = d.frames[i];
        if (f.hasLocal)
            BuildTable(f.local, table, f.transparent);
        else if (d.hasGlobal)
            BuildTable(d.global, table, f.transparent);
        if (f.transparent >= 0 && i == 0 && image->type != IL_BGR8)
            image->SetExtraChannelBits(IL_EXTRA_ALPHA);
        // Interlaced rows are stored in four passes: every 8th row from
        // row 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        std::vector<uint32_t> order;
        order.reserve(f.height);
        static constexpr uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (uint32_t pass = 0; pass < (f.interlaced ? 4u : 1u); ++pass)
            for (uint32_t y = f.interlaced ? kStart[pass] : 0; y < f.height;
                 y += f.interlaced ? kStep[pass] : 1)
                order.push_back(y);
        for (uint32_t r = 0; r < f.height; ++r) {
            uint8_t* row = image->data + int64_t{f.top + order[r]} * image->stride;
            WriteRow(f.pixels.get() + uint64_t{r} * f.width, row, f.left, f.width, bits, grey8,
                     table, f.transparent);
        }
    }
}

// The first composed frame (from 1) whose pixels use an index its colour
// table does not hold, with that table's size; 0 when none does. Its
// transparent index draws nothing and may lie anywhere; a frame without any
// table has no colours to miss.
uint32_t FrameBeyondTable(const Decoder& d, const Canvas& c, uint32_t* tableCount) {
    for (size_t i = 0; i < c.composed; ++i) {
        const Frame& f = d.frames[i];
        const uint32_t count = f.hasLocal ? f.local.count : d.hasGlobal ? d.global.count : 0;
        if (!count || count == 256 || !f.pixels) continue;
        const uint8_t* p = f.pixels.get();
        const bool beyond = std::any_of(p, p + uint64_t{f.width} * f.height, [&](uint8_t v) {
            return v >= count && static_cast<int32_t>(v) != f.transparent;
        });
        if (beyond) {
            *tableCount = count;
            return static_cast<uint32_t>(i + 1);
        }
    }
    return 0;
}

ILResult Load(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    ILFileReader file;
    if (const ILResult opened = file.Open(h, path, info); opened != IL_OK) return opened;
    std::vector<uint8_t> bytes(file.size);
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return ILReportReadFailed(h);
    Decoder d;
    d.h = h;
    d.data = bytes.data();
    d.size = bytes.size();
    d.wantPixels = image != nullptr;
    if (!ReadScreen(&d)) return ILReportInvalidHeader(h);
    // The screen's size is admitted before any frame is decoded for it.
    if (!ILClaimIsBacked(d.screenWidth, d.screenHeight, d.size))
        return ILReportUnbackedClaim(h, d.screenWidth, d.screenHeight, d.size);
    const int records = ReadRecords(&d);
    if (records == kFailed) return d.refusal != IL_OK ? d.refusal : ILReportInvalidHeader(h);

    // The canvas is admitted before what the records showed is told, so that
    // a refused one is the load's one message, in a header-only load too.
    Canvas canvas;
    PlanCanvas(d, &canvas);
    const ILPixelType type = CanvasType(h, d, canvas);
    if (image) {
        ILClearImage(image);
        if (const ILResult r = AllocateCanvas(h, d, canvas, type, image); r != IL_OK) return r;
    } else {
        const ILImageClaim claim{.width = CanvasSide(canvas.width),
                                 .height = CanvasSide(canvas.height),
                                 .type = type};
        if (!ILClaimIsBacked(claim.width, claim.height, d.size))
            return ILReportUnbackedClaim(h, claim.width, claim.height, d.size);
        if (const ILResult r = ILCheckClaimedSize(h, claim); r != IL_OK) return r;
    }
    ILResult result = IL_OK;
    if (records == kDamaged) {
        if (d.damagedFrame)
            ILErrorF(h, "Damaged LZW data in frame %u", d.damagedFrame);
        else
            ILReportUnexpectedEnd(h);
        result = IL_PARTIAL;
    } else if (records == kUnknownRecord) {
        ILWarning(h, "Undefined record in GIF file");
    } else if (records == kNoTrailer) {
        ILWarningF(h, "Missing EOI record (';')");
    }
    if (d.pastLastPixelFrame)
        ILWarningF(h, "LZW data past the last pixel of frame %u ignored", d.pastLastPixelFrame);

    if (info) FillInfo(info, d, canvas);
    if (!image) return result;
    if (canvas.fill) FillBackground(d, image);
    DrawFrames(d, canvas, image);
    uint32_t tableCount = 0;
    if (const uint32_t frame = FrameBeyondTable(d, canvas, &tableCount))
        ILWarningF(h, "Pixel indices beyond the %u colours of the colour table in frame %u",
                   tableCount, frame);
    return result;
}

} // namespace

ILResult ILLoadGIF(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    return ILGuardLoad(h, kModule, image, [&] { return Load(h, path, image, info); });
}
