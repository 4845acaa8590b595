// Invert in place: the palette when there is one, else the whole buffer as
// one array (row padding included), so that no row arithmetic is needed.
#include <cstring>

#include "imglib/half_float.h"
#include "imglib/ops/color_ops.h"

namespace {

// Complements the first `colours` of every group of `channels` samples.
template <typename T, typename F>
void InvertSamples(uint8_t* data, uint64_t bytes, uint32_t channels, uint32_t colours, F flip) {
    // Only whole groups of `channels` samples are visited, so a tail shorter than one group at the
    // buffer's end is left as it is. For example, 10 bytes of uint16_t with 3 channels give count
    // 5: samples 0 to 2 flip, samples 3 and 4 do not.
    const uint64_t count = bytes / sizeof(T);
    for (uint64_t i = 0; i + channels <= count; i += channels) {
        for (uint32_t c = 0; c < colours; ++c) {
            T v;
            // memcpy reads and writes the sample without needing the buffer to be aligned for T.
            std::memcpy(&v, data + (i + c) * sizeof(T), sizeof(T));
            v = flip(v);
            std::memcpy(data + (i + c) * sizeof(T), &v, sizeof(T));
        }
    }
}

void InvertPalette(ILImage* image) {
    ILPalette& palette = *image->palette;
    // Only entries below ILPaletteEntriesReached are touched. Each colour component is
    // complemented against 65535, and the entry's other fields keep the values read.
    const uint32_t n = ILPaletteEntriesReached(*image);
    for (uint32_t i = 0; i < n; ++i) {
        ILPaletteEntry e = palette.GetEntry(i);
        e.blue = static_cast<uint16_t>(65535 - e.blue);
        e.green = static_cast<uint16_t>(65535 - e.green);
        e.red = static_cast<uint16_t>(65535 - e.red);
        palette.SetEntry(i, e);
    }
}

} // namespace

ILResult ILInvertImage(ILImage* image) {
    // A missing image or buffer is not an error: the answer is 1 and nothing changes.
    if (!image || !image->data) return 1;
    if (image->palette) {
        InvertPalette(image);
        return 1;
    }
    // The row count times the stride spans every row with its padding; for example, 100 rows of
    // stride 304 give 30400 bytes.
    const uint64_t bytes = uint64_t{image->height} * static_cast<uint64_t>(image->stride);
    const uint32_t channels = image->channels;
    // Grey + alpha and four-channel pixels keep their last sample.
    const uint32_t colours = channels == 2 || channels == 4 ? channels - 1 : channels;
    // Channel counts outside 1 to 4 leave the data as it is and still answer 1.
    if (channels < 1 || channels > 4) return 1;
    uint8_t* data = image->data;
    switch (image->type & IL_KIND_MASK) {
        case IL_KIND_1:
        case IL_KIND_2:
        case IL_KIND_4:
            // Low-bit kinds are complemented only when there is one channel, byte by byte, so
            // every sample packed in a byte flips at once.
            if (channels == 1)
                for (uint64_t i = 0; i < bytes; ++i)
                    data[i] = static_cast<uint8_t>(~data[i]);
            break;
        case IL_KIND_8:
            // When no sample is kept, ~ equals 255 - v on each byte, so the whole buffer flips
            // without grouping.
            if (colours == channels) {
                for (uint64_t i = 0; i < bytes; ++i)
                    data[i] = static_cast<uint8_t>(~data[i]);
            } else {
                InvertSamples<uint8_t>(data, bytes, channels, colours,
                                       [](uint8_t v) { return static_cast<uint8_t>(255 - v); });
            }
            break;
        case IL_KIND_16:
            InvertSamples<uint16_t>(data, bytes, channels, colours,
                                    [](uint16_t v) { return static_cast<uint16_t>(65535 - v); });
            break;
        case IL_KIND_HALF:
            // Half samples go through float: 0.25 becomes 0.75, and values above 1 come out
            // negative.
            InvertSamples<uint16_t>(data, bytes, channels, colours, [](uint16_t v) {
                return ILFloatToHalf(1.0f - ILHalfToFloat(v));
            });
            break;
        case IL_KIND_FLOAT:
            // Float samples are not clamped either: 1.5 becomes -0.5.
            InvertSamples<float>(data, bytes, channels, colours, [](float v) { return 1.0f - v; });
            break;
        default:
            break;
    }
    return 1;
}
