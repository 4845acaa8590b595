// Row operations of the TIFF readers: subsampled YCbCr units to Y, Cb, Cr
// triplets, separate planes to interleaved samples, extra samples dropped,
// min-is-white samples to
// min-is-black.
#include <cstring>

#include "imglib/formats/tiff.h"

namespace {

// Chroma of pixel c in a row of 2 x 1 units (TIFF 6.0 section 21,
// YCbCrPositioning): co-sited chroma belongs to the even pixel, centred
// chroma lies between the unit's two pixels.
uint8_t Interpolated(const uint8_t* units, uint32_t c, uint32_t unitCount, bool cosited,
                     uint32_t which) {
    // A 2 x 1 unit holds its two Y bytes and then Cb and Cr, so the chroma picked by which (0 for
    // Cb, 1 for Cr) sits at byte 2 + which.
    constexpr uint32_t kUnitBytes = 4;
    const uint32_t u = c / 2;
    const uint32_t cur = units[u * kUnitBytes + 2 + which];
    // The last unit has no neighbour to its right, so its own chroma stands in for it.
    const uint32_t next = u + 1 < unitCount ? units[(u + 1) * kUnitBytes + 2 + which] : cur;
    if (cosited) return static_cast<uint8_t>(c % 2 == 0 ? cur : (cur + next) / 2);
    const uint32_t prev = u > 0 ? units[(u - 1) * kUnitBytes + 2 + which] : cur;
    // Centred chroma weighs the unit's own value 3 to 1 against the neighbour on the pixel's side:
    // with cur 100 and prev 60, the even pixel gets (300 + 60) / 4 = 90.
    return static_cast<uint8_t>(c % 2 == 0 ? (3 * cur + prev) / 4 : (3 * cur + next) / 4);
}

} // namespace

// The horizontal factor is the high nibble and the vertical factor the low one. Each unit holds h
// * v Y bytes plus Cb and Cr: width 5 at 0x22 gives 3 units of 6 bytes, so 18. A zero factor gives
// 0.
uint64_t ILTiffYCbCrUnitRowBytes(uint32_t width, uint16_t subsampling) {
    const uint32_t h = subsampling >> 4, v = subsampling & 15;
    if (h == 0 || v == 0) return 0;
    return (uint64_t{width} + h - 1) / h * (h * v + 2);
}

// k is the image row: its units are in unit row k / v, and its Y bytes are in row k % v of each
// unit.
bool ILTiffUnpackYCbCr(uint32_t k, const uint8_t* data, uint8_t* out, uint32_t width,
                       uint16_t subsampling, uint16_t positioning) {
    if (subsampling != 0x11 && subsampling != 0x12 && subsampling != 0x21 && subsampling != 0x22)
        return false;
    const uint32_t h = subsampling >> 4, v = subsampling & 15;
    const uint32_t unitBytes = h * v + 2;
    const uint32_t unitCount = (width + h - 1) / h;
    const uint8_t* units = data + uint64_t{k / v} * unitCount * unitBytes;
    const uint32_t yRow = k % v;
    // With 1 x 1 units each unit already is a Y, Cb, Cr triplet of 3 bytes, so the row is copied
    // as it stands.
    if (subsampling == 0x11) {
        std::memcpy(out, units, uint64_t{width} * 3);
        return true;
    }
    for (uint32_t c = 0; c < width; ++c) {
        const uint8_t* unit = units + uint64_t{c / h} * unitBytes;
        uint8_t* o = out + uint64_t{c} * 3;
        // A unit's Y bytes run row by row, h to a row.
        o[0] = unit[yRow * h + c % h];
        // Only 2 x 1 units interpolate chroma along the row. With 1 x 2 and 2 x 2 units, every
        // pixel takes its unit's own Cb and Cr.
        if (subsampling == 0x21) {
            o[1] = Interpolated(units, c, unitCount, positioning == 2, 0);
            o[2] = Interpolated(units, c, unitCount, positioning == 2, 1);
        } else {
            o[1] = unit[h * v];
            o[2] = unit[h * v + 1];
        }
    }
    return true;
}

void ILTiffInterleavePlanes(uint8_t* out, const uint8_t* planes, uint64_t offset, uint32_t width,
                            uint32_t count, uint64_t planeBytes, uint32_t bitsPerSample) {
    if (bitsPerSample == 4) {
        // The output is zeroed because the nibbles are ORed into it.
        std::memset(out, 0, (uint64_t{width} * count + 1) / 2);
        for (uint32_t p = 0; p < count; ++p) {
            const uint8_t* plane = planes + p * planeBytes + offset;
            for (uint32_t i = 0; i < width; ++i) {
                const uint32_t v = (plane[i / 2] >> (i % 2 ? 0 : 4)) & 15;
                // Sample p of pixel i lands at interleaved index i * count + p. An even index
                // takes the high nibble.
                const uint64_t j = uint64_t{i} * count + p;
                out[j / 2] |= static_cast<uint8_t>(v << (j % 2 ? 0 : 4));
            }
        }
        return;
    }
    if (bitsPerSample % 8 != 0 || bitsPerSample == 0 || bitsPerSample > 64) return;
    const uint32_t size = bitsPerSample / 8;
    for (uint32_t p = 0; p < count; ++p) {
        const uint8_t* plane = planes + p * planeBytes + offset;
        uint8_t* o = out + uint64_t{p} * size;
        // The bytes between one sample and the same sample of the next pixel.
        const uint64_t step = uint64_t{count} * size;
        if (size == 1) {
            for (uint32_t i = 0; i < width; ++i)
                o[i * step] = plane[i];
        } else {
            for (uint32_t i = 0; i < width; ++i)
                std::memcpy(o + i * step, plane + uint64_t{i} * size, size);
        }
    }
}

void ILTiffKeepSamples(uint8_t* out, const uint8_t* in, uint32_t width, uint32_t samples,
                       uint32_t kept, uint32_t sampleBytes) {
    const uint64_t pixelIn = uint64_t{samples} * sampleBytes,
                   pixelOut = uint64_t{kept} * sampleBytes;
    // Only the first kept samples of each pixel are copied: for 8-bit RGBA with kept 3, 4 bytes in
    // give 3 bytes out.
    for (uint64_t i = 0; i < width; ++i)
        std::memcpy(out + i * pixelOut, in + i * pixelIn, pixelOut);
}

void ILTiffExpandPaletteAlpha(uint8_t* out, const uint8_t* in, uint32_t width, uint32_t bits,
                              const uint8_t* rgb) {
    const uint32_t top = (1u << bits) - 1;
    auto sample = [&](uint64_t j) {
        const uint64_t bit = j * bits;
        // Samples are packed with the most significant bit first: at 4 bits, sample 1 starts at
        // bit 4 and shifts by 8 - 4 - 4 = 0.
        return (in[bit / 8] >> (8 - bits - bit % 8)) & top;
    };
    for (uint32_t i = 0; i < width; ++i, out += 4) {
        const uint8_t* entry = rgb + 3 * sample(2 * uint64_t{i});
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
        // Each pixel is an index followed by an alpha sample, and the alpha is scaled to 0 to 255:
        // at 4 bits, 15 gives 255 and 8 gives 136.
        out[3] = static_cast<uint8_t>(sample(2 * uint64_t{i} + 1) * 255 / top);
    }
}

void ILTiffInvertRow(uint8_t* row, uint64_t bytes) {
    // Flipping every bit reverses the sample range at any packed depth, so 8-bit 0 becomes 255.
    for (uint64_t i = 0; i < bytes; ++i)
        row[i] = static_cast<uint8_t>(~row[i]);
}
