// Quarter turns by moving raw pixels. Whole-byte pixels go through 32 x 32
// tiles so that both images are read and written along cache lines; packed
// pixels below a byte go by strips of source rows.
//
//   90:  (x, y) -> (H-1-y, x)     180: (x, y) -> (W-1-x, H-1-y)
//   270: (x, y) -> (y, W-1-x)     (W, H: the source's size)
#include <algorithm>
#include <cstring>

#include "imglib/ops/pixel_rows.h"
#include "imglib/ops/rotate_exact.h"

namespace {

constexpr uint32_t kTile = 32;

template <unsigned Bytes>
struct Pixel {
    uint8_t b[Bytes];
};

template <unsigned Bytes>
void Turn(ILHandle* h, const ILImage* source, ILImage* destination, int quarterTurns) {
    using P = Pixel<Bytes>;
    const uint32_t w = source->width, hgt = source->height;
    if (quarterTurns == 2) {
        for (uint32_t y = 0; y < hgt; ++y) {
            ILProgress(h, y, hgt);
            const P* from = reinterpret_cast<const P*>(ILRowOf(source, y));
            P* to = reinterpret_cast<P*>(ILRowOf(destination, hgt - 1 - y));
            std::reverse_copy(from, from + w, to);
        }
        return;
    }
    for (uint32_t y0 = 0; y0 < hgt; y0 += kTile) {
        const uint32_t y1 = std::min(hgt, y0 + kTile);
        for (uint32_t y = y0; y < y1; ++y)
            ILProgress(h, y, hgt);
        for (uint32_t x0 = 0; x0 < w; x0 += kTile) {
            const uint32_t x1 = std::min(w, x0 + kTile);
            for (uint32_t x = x0; x < x1; ++x) {
                // Destination row x (90) or W-1-x (270) takes source column x.
                P* to =
                    reinterpret_cast<P*>(ILRowOf(destination, quarterTurns == 1 ? x : w - 1 - x));
                for (uint32_t y = y0; y < y1; ++y) {
                    const P* from = reinterpret_cast<const P*>(ILRowOf(source, y)) + x;
                    to[quarterTurns == 1 ? hgt - 1 - y : y] = *from;
                }
            }
        }
    }
}

// Pixels of 1, 2 or 4 bits, packed from the most significant end of each
// byte. A quarter turn reads a strip of source rows column by column,
// so that each destination byte is gathered in a register and stored once.
template <unsigned Bits>
void TurnPacked(ILHandle* h, const ILImage* source, ILImage* destination, int quarterTurns) {
    constexpr uint32_t perByte = 8 / Bits, mask = (1u << Bits) - 1;
    const auto get = [](const uint8_t* row, uint32_t x) {
        return (row[x / perByte] >> (8 - Bits * (x % perByte + 1))) & mask;
    };
    const auto put = [](uint8_t* row, uint32_t x, uint32_t v) {
        const uint32_t shift = 8 - Bits * (x % perByte + 1);
        uint8_t& byte = row[x / perByte];
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | v << shift);
    };
    const uint32_t w = source->width, hgt = source->height;
    if (quarterTurns == 2) {
        for (uint32_t y = 0; y < hgt; ++y) {
            ILProgress(h, y, hgt);
            const uint8_t* from = ILRowOf(source, y);
            uint8_t* to = ILRowOf(destination, hgt - 1 - y);
            for (uint32_t x = 0; x < w; ++x)
                put(to, w - 1 - x, get(from, x));
        }
        return;
    }
    // A strip fills a cache line of each destination row it writes.
    constexpr uint32_t strip = 512;
    for (uint32_t d0 = 0; d0 < hgt; d0 += strip) {
        const uint32_t d1 = std::min(hgt, d0 + strip);
        for (uint32_t d = d0; d < d1; ++d)
            ILProgress(h, d, hgt);
        const uint8_t* rows[strip];
        for (uint32_t d = d0; d < d1; ++d)
            rows[d - d0] = ILRowOf(source, quarterTurns == 1 ? hgt - 1 - d : d);
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* to = ILRowOf(destination, quarterTurns == 1 ? x : w - 1 - x);
            uint32_t d = d0;
            for (; d + perByte <= d1; d += perByte) {
                uint32_t byte = 0;
                for (uint32_t k = 0; k < perByte; ++k)
                    byte = byte << Bits | get(rows[d + k - d0], x);
                to[d / perByte] = static_cast<uint8_t>(byte);
            }
            for (; d < d1; ++d)
                put(to, d, get(rows[d - d0], x));
        }
    }
}

} // namespace

void ILRotateQuarterTurns(ILHandle* h, const ILImage* source, ILImage* destination,
                          int quarterTurns) {
    const uint32_t bitsPerPixel = source->bits * source->channels;
    switch (bitsPerPixel % 8 == 0 ? bitsPerPixel / 8 : 0) {
        case 1:
            return Turn<1>(h, source, destination, quarterTurns);
        case 2:
            return Turn<2>(h, source, destination, quarterTurns);
        case 3:
            return Turn<3>(h, source, destination, quarterTurns);
        case 4:
            return Turn<4>(h, source, destination, quarterTurns);
        case 6:
            return Turn<6>(h, source, destination, quarterTurns);
        case 8:
            return Turn<8>(h, source, destination, quarterTurns);
        case 12:
            return Turn<12>(h, source, destination, quarterTurns);
        case 16:
            return Turn<16>(h, source, destination, quarterTurns);
        default:
            break;
    }
    // Below a byte: 1, 2 or 4 bits (the callers take only pixel sizes that
    // have raw accessors).
    switch (bitsPerPixel) {
        case 1:
            return TurnPacked<1>(h, source, destination, quarterTurns);
        case 2:
            return TurnPacked<2>(h, source, destination, quarterTurns);
        default:
            return TurnPacked<4>(h, source, destination, quarterTurns);
    }
}
