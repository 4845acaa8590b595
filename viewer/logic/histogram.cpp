/*
 * Reads an image's pixel layout, counts 256-bin red, green and blue histograms, and reads single
 * pixels for the probe. LayoutOf maps the pixel type to sample positions and rejects layouts it
 * cannot read. ComputeHistogramCounts then picks a counter by model and kind: the palette for
 * indexed images, packed sub-byte grey, 8-bit, or the wide 16-bit, half and float kinds. Grey
 * images fill only the green bins. ComputeBarHeights scales one channel's bins to bar heights, and
 * ProbePixel turns one pixel into encoded, linear, Lab and opacity texts.
 */
#include "viewer/logic/histogram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imglib/half_float.h"
#include "imglib/convert/srgb.h"

namespace {

// The layouts the window can read: the model, the sample kind and the
// sample positions of red, green and blue (grey: green only) and alpha.
struct Layout {
    uint32_t model;
    uint32_t kind;
    uint32_t channels;
    int red, green, blue; // sample index per pixel
    int alpha;            // -1 without
    // The sub-byte readers and the probe's byte step are derived from this.
    uint32_t bitsPerSample;
};

// Returns false for every model or kind not listed; the layout may be partly filled then.
bool LayoutOf(const ILImage& image, Layout& layout) {
    const ILPixelType type = image.type;
    layout.model = ILPixelModel(type);
    layout.kind = ILSampleKind(type);
    layout.channels = ILChannelCount(type);
    layout.bitsPerSample = ILBitsPerSample(type);
    const bool hasAlpha = ILHasAlpha(type);
    switch (layout.model) {
        case IL_MODEL_GRAY:
            if (layout.kind != IL_KIND_1 && layout.kind != IL_KIND_2 && layout.kind != IL_KIND_4 &&
                layout.kind != IL_KIND_8 && layout.kind != IL_KIND_16 &&
                layout.kind != IL_KIND_HALF && layout.kind != IL_KIND_FLOAT)
                return false;
            // Sub-byte samples are packed one per pixel, so a second channel such as alpha is
            // refused.
            if (layout.kind < IL_KIND_8 && layout.channels != 1) return false;
            layout.red = layout.green = layout.blue = 0;
            // A grey image's alpha follows its single grey sample.
            layout.alpha = hasAlpha ? 1 : -1;
            return true;
        case IL_MODEL_INDEXED:
            if (layout.kind != IL_KIND_1 && layout.kind != IL_KIND_2 && layout.kind != IL_KIND_4 &&
                layout.kind != IL_KIND_8)
                return false;
            if (layout.kind < IL_KIND_8 && layout.channels != 1) return false;
            layout.red = layout.green = layout.blue = 0;
            // Indexed pixels carry no alpha sample; the probe reads opacity from the palette
            // entry.
            layout.alpha = -1;
            return true;
        case IL_MODEL_RGB: {
            if (layout.kind != IL_KIND_8 && layout.kind != IL_KIND_16 &&
                layout.kind != IL_KIND_HALF && layout.kind != IL_KIND_FLOAT)
                return false;
            // Without the RGB order flag the samples lie in blue, green, red order, so red and
            // blue trade places.
            const bool rgbOrder = (type & IL_ORDER_RGB) != 0;
            layout.red = rgbOrder ? 0 : 2;
            layout.green = 1;
            layout.blue = rgbOrder ? 2 : 0;
            layout.alpha = hasAlpha ? 3 : -1;
            // The layout is filled first, but fewer than three channels still refuses it.
            return layout.channels >= 3;
        }
        default:
            return false;
    }
}

// Packed samples start at the most significant bits. For example, 2-bit samples with x = 5 give 4
// per byte, byte 1 and shift 8 - 2 * 2 = 4, so the result is (row[1] >> 4) & 3.
uint32_t SmallSample(const uint8_t* row, int64_t x, uint32_t bits) {
    const uint32_t perByte = 8 / bits;
    const uint32_t shift = 8 - bits * (static_cast<uint32_t>(x % perByte) + 1);
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// memcpy reads the value without needing the bytes to be aligned, in the machine's byte order.
template <class T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float HalfValue(const uint8_t* p) {
    return ILHalfToFloat(Load<uint16_t>(p));
}

// Rows of 8-bit samples, the common case, without a switch per sample.
void Count8(const ILImage& image, const Layout& layout, HistogramCounts& counts, bool color) {
    const uint32_t step = layout.channels;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = image.data + int64_t{y} * image.stride;
        // Only width times channels bytes of each row are read; any padding up to the stride is
        // skipped.
        const uint8_t* end = p + int64_t{image.width} * step;
        // A grey image counts its first sample into the green bins only, leaving red and blue at
        // zero.
        if (color) {
            uint32_t* red = counts.bins[HIST_RED];
            uint32_t* green = counts.bins[HIST_GREEN];
            uint32_t* blue = counts.bins[HIST_BLUE];
            for (; p < end; p += step) {
                ++red[p[layout.red]];
                ++green[p[layout.green]];
                ++blue[p[layout.blue]];
            }
        } else {
            uint32_t* green = counts.bins[HIST_GREEN];
            for (; p < end; p += step)
                ++green[*p];
        }
    }
}

// Bins of the wide kinds, chosen once per image rather than per sample.
struct Bin16 {
    // Rounds 16 bits to 8: 65535 gives 255, and 32896 gives (32896 + 128) / 257 = 128.
    uint8_t operator()(const uint8_t* p) const {
        return static_cast<uint8_t>((Load<uint16_t>(p) + 128u) / 257u);
    }
};
struct BinHalf {
    uint8_t operator()(const uint8_t* p) const { return ILClampToU8(HalfValue(p)); }
};
struct BinFloat {
    uint8_t operator()(const uint8_t* p) const { return ILClampToU8(Load<float>(p)); }
};

// Bytes is the size of one sample, so the channel offsets and pixel step are computed once in
// bytes, and Bin is fixed per kind at compile time.
template <class Bin, uint32_t Bytes>
void CountWideAs(const ILImage& image, const Layout& layout, HistogramCounts& counts, bool color) {
    const Bin bin;
    const uint32_t pixelBytes = Bytes * layout.channels;
    const uint32_t red = layout.red * Bytes, green = layout.green * Bytes,
                   blue = layout.blue * Bytes;
    uint32_t* redBins = counts.bins[HIST_RED];
    uint32_t* greenBins = counts.bins[HIST_GREEN];
    uint32_t* blueBins = counts.bins[HIST_BLUE];
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = image.data + int64_t{y} * image.stride;
        const uint8_t* end = p + int64_t{image.width} * pixelBytes;
        if (color) {
            for (; p < end; p += pixelBytes) {
                ++redBins[bin(p + red)];
                ++greenBins[bin(p + green)];
                ++blueBins[bin(p + blue)];
            }
        } else {
            for (; p < end; p += pixelBytes)
                ++greenBins[bin(p + green)];
        }
    }
}

void CountWide(const ILImage& image, const Layout& layout, HistogramCounts& counts, bool color) {
    switch (layout.kind) {
        case IL_KIND_16:
            CountWideAs<Bin16, 2>(image, layout, counts, color);
            break;
        case IL_KIND_HALF:
            CountWideAs<BinHalf, 2>(image, layout, counts, color);
            break;
        // Only the float kind reaches this branch, since 8-bit, sub-byte and indexed images are
        // counted elsewhere and LayoutOf admits no other wide kind.
        default:
            CountWideAs<BinFloat, 4>(image, layout, counts, color);
            break;
    }
}

// An 8-bit index is the first sample of its pixel; smaller indices are unpacked like sub-byte
// grey.
uint32_t IndexAt(const Layout& layout, const uint8_t* row, int64_t x) {
    if (layout.kind == IL_KIND_8) return row[x * layout.channels];
    return SmallSample(row, x, layout.bitsPerSample);
}

void PaletteBytes(const ILPalette& palette, uint32_t index, int out[3]) {
    // Entries beyond the palette read as black.
    if (index >= palette.count) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const ILPaletteEntry& e = palette.entries[index];
    // The palette holds 16-bit components, which dividing by 257 maps onto 0 to 255.
    out[HIST_RED] = e.red / 257;
    out[HIST_GREEN] = e.green / 257;
    out[HIST_BLUE] = e.blue / 257;
}

// Every pixel adds one count to each of the three channels, taken from its palette colour.
void CountIndexed(const ILImage& image, const Layout& layout, HistogramCounts& counts) {
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.data + int64_t{y} * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            int rgb[3];
            PaletteBytes(*image.palette, IndexAt(layout, row, x), rgb);
            for (int c = 0; c < 3; ++c)
                ++counts.bins[c][rgb[c]];
        }
    }
}

void CountSmallGray(const ILImage& image, const Layout& layout, HistogramCounts& counts) {
    const uint32_t bits = layout.bitsPerSample;
    // The factor spreads the sample range over 0 to 255: 1-bit gives 0 or 255, 2-bit gives steps
    // of 85, and 4-bit steps of 17 (15 * 17 = 255).
    const uint32_t factor = bits == 1 ? 255 : bits == 2 ? 85 : 17;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.data + int64_t{y} * image.stride;
        for (uint32_t x = 0; x < image.width; ++x)
            ++counts.bins[HIST_GREEN][SmallSample(row, x, bits) * factor];
    }
}

// Output longer than 95 characters is cut short by snprintf.
template <class... Args>
std::string Printf(const char* format, Args... args) {
    char text[96];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Encoded and linear value of one grey or colour sample.
void ReadSample(const uint8_t* p, uint32_t kind, int* encoded, float* linear) {
    switch (kind) {
        case IL_KIND_8:
            *encoded = *p;
            *linear = ILSrgbTable8[*encoded];
            break;
        case IL_KIND_16: {
            const uint16_t v = Load<uint16_t>(p);
            *linear = ILSrgbTable16[v];
            *encoded = v / 257;
            break;
        }
        case IL_KIND_HALF:
            *linear = HalfValue(p);
            *encoded = ILLinearToSrgb8(*linear);
            break;
        default:
            *linear = Load<float>(p);
            *encoded = ILLinearToSrgb8(*linear);
            break;
    }
}

// Integer alphas are scaled to 0 to 1; half and float alphas are returned as stored.
float ReadAlpha(const uint8_t* p, uint32_t kind) {
    switch (kind) {
        case IL_KIND_8:
            return *p / 255.0f;
        case IL_KIND_16:
            return Load<uint16_t>(p) / 65535.0f;
        case IL_KIND_HALF:
            return HalfValue(p);
        default:
            return Load<float>(p);
    }
}

} // namespace

bool ComputeHistogramCounts(const ILImage& image, HistogramCounts& counts) {
    // Cleared first, so every false return leaves the bins empty.
    counts = HistogramCounts{};
    Layout layout;
    if (!image.data || !LayoutOf(image, layout)) return false;
    counts.color = layout.model > IL_MODEL_GRAY;
    // True for the half and float kinds, which lie above 16-bit.
    counts.wideRange = layout.kind > IL_KIND_16;
    if (layout.model == IL_MODEL_INDEXED) {
        // An indexed image without a palette returns false with its flags set but no bins counted.
        if (!image.palette) return false;
        CountIndexed(image, layout, counts);
    } else if (layout.kind < IL_KIND_8) {
        CountSmallGray(image, layout, counts);
    } else if (layout.kind == IL_KIND_8) {
        Count8(image, layout, counts, counts.color);
    } else {
        CountWide(image, layout, counts, counts.color);
    }
    return true;
}

// Each height is bin * scale / pixels, capped at kBarCap; for example 500 of 10000 pixels at scale
// 2000 gives 100. first and last mark the outermost non-empty bins, and first keeps its default
// when every bin is empty. With zero pixels the bars stay flat, but first and last are still set.
void ComputeBarHeights(const uint32_t (&bins)[kHistogramBins], double scale, uint64_t pixels,
                       BarHeights& out) {
    out = BarHeights{};
    for (int i = 0; i < kHistogramBins; ++i) {
        if (bins[i] == 0) continue;
        if (out.first < 0) out.first = i;
        out.last = i;
        const double height = pixels ? bins[i] * scale / static_cast<double>(pixels) : 0;
        out.heights[i] = static_cast<uint32_t>(std::min(height, static_cast<double>(kBarCap)));
    }
}

// Coordinates outside the image, an unreadable layout, or an indexed image without a palette
// return the default probe, which is not valid.
PixelProbe ProbePixel(const ILImage& image, int32_t x, int32_t y) {
    PixelProbe probe;
    Layout layout;
    if (!image.data || x < 0 || y < 0 || static_cast<uint32_t>(x) >= image.width ||
        static_cast<uint32_t>(y) >= image.height || !LayoutOf(image, layout))
        return probe;
    if (layout.model == IL_MODEL_INDEXED && !image.palette) return probe;
    probe.valid = true;
    // Columns count from 1 and rows from the bottom: with a height of 100, y = 0 shows as 100 and
    // y = 99 as 1.
    probe.position = Printf("%d / %d", x + 1, static_cast<int>(image.height) - y);
    const uint8_t* row = image.data + int64_t{y} * image.stride;
    probe.gray = layout.model == IL_MODEL_GRAY;
    probe.indexed = layout.model == IL_MODEL_INDEXED;
    const bool wide = layout.kind > IL_KIND_16;

    if (probe.indexed) {
        const uint32_t index = IndexAt(layout, row, x);
        PaletteBytes(*image.palette, index, probe.encoded);
        for (int c = 0; c < 3; ++c)
            probe.linear[c] = ILSrgbTable8[probe.encoded[c]];
        probe.index = static_cast<int>(index);
        probe.indexText = Printf("index: %d", probe.index);
        // An index past the palette reads as black and shows no opacity.
        if (ILHasAlpha(image.type) && index < image.palette->count) {
            probe.alphaShown = true;
            // The 16-bit alpha is first cut to 0 to 255 by integer division, then scaled to 0 to
            // 1.
            probe.opacity = image.palette->entries[index].alpha / 257 / 255.0f;
        }
    } else if (probe.gray && layout.kind < IL_KIND_8) {
        const uint32_t bits = layout.bitsPerSample;
        const uint32_t v = SmallSample(row, x, bits);
        const int e = static_cast<int>(v * (bits == 1 ? 255 : bits == 2 ? 85 : 17));
        probe.encoded[HIST_GREEN] = e;
        // A 1-bit value is taken as linear 0 or 1 directly; 2- and 4-bit values go through the
        // 8-bit sRGB table.
        probe.linear[HIST_GREEN] = bits == 1 ? static_cast<float>(v) : ILSrgbTable8[e];
    } else {
        // One sample takes 1, 2, 2 or 4 bytes for the 8-bit, 16-bit, half and float kinds.
        const uint32_t bytes = layout.bitsPerSample / 8;
        const uint8_t* p = row + int64_t{x} * bytes * layout.channels;
        const int channels[3] = {layout.red, layout.green, layout.blue};
        // Grey reads only its one sample (green's index 0); red and blue are copied from it below.
        for (int c = 0; c < 3; ++c)
            if (!probe.gray || c == HIST_GREEN)
                ReadSample(p + channels[c] * bytes, layout.kind, &probe.encoded[c],
                           &probe.linear[c]);
        if (layout.alpha >= 0) {
            probe.alphaShown = true;
            probe.opacity = ReadAlpha(p + layout.alpha * bytes, layout.kind);
        }
    }
    if (probe.gray) {
        for (int c : {HIST_RED, HIST_BLUE}) {
            probe.encoded[c] = probe.encoded[HIST_GREEN];
            probe.linear[c] = probe.linear[HIST_GREEN];
        }
    }
    // For half and float images the marker comes from the linear value; otherwise it is the
    // encoded byte.
    for (int c = 0; c < 3; ++c)
        probe.marker[c] = wide && !probe.indexed ? ILClampToU8(probe.linear[c]) : probe.encoded[c];

    // Lab is computed from the linear values; grey shows only L.
    float L = 0, A = 0, B = 0;
    ILRgbToLab(probe.linear[HIST_RED], probe.linear[HIST_GREEN], probe.linear[HIST_BLUE], &L, &A,
               &B);
    if (probe.gray) {
        probe.encodedText = Printf("%d", probe.encoded[HIST_GREEN]);
        probe.linearText = Printf("%.4f", static_cast<double>(probe.linear[HIST_GREEN]));
        probe.labText = Printf("%.4f", static_cast<double>(L));
    } else {
        probe.encodedText = Printf("%d, %d, %d", probe.encoded[HIST_RED], probe.encoded[HIST_GREEN],
                                   probe.encoded[HIST_BLUE]);
        probe.linearText = Printf("%.4f, %.4f, %.4f", static_cast<double>(probe.linear[HIST_RED]),
                                  static_cast<double>(probe.linear[HIST_GREEN]),
                                  static_cast<double>(probe.linear[HIST_BLUE]));
        probe.labText = Printf("%.2f, %.2f, %.2f", static_cast<double>(L), static_cast<double>(A),
                               static_cast<double>(B));
    }
    if (probe.alphaShown)
        probe.opacityText = Printf("opaque: %.4f", static_cast<double>(probe.opacity));
    return probe;
}

// Trims trailing spaces and wraps the text in angle brackets. Text of 2 to 7 characters, such as a
// grey linear value "0.5000", is repeated three times as "<0.5000, 0.5000, 0.5000>". Longer colour
// text, or text of a single character, is wrapped once.
std::string ProbeClipboardText(const std::string& linearText) {
    std::string text = linearText;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty()) return text;
    if (text.size() >= 2 && text.size() <= 7) return "<" + text + ", " + text + ", " + text + ">";
    return "<" + text + ">";
}
