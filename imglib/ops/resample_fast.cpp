// The thumbnail resampler: cubic (a = -0.75) on 8-bit B, G, R codes, no
// linearisation, no progress. Streams like the full resampler: each source
// row is converted to 8-bit B, G, R once and filtered across into a ring of
// byte rows, and each target row sums its ring rows.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "imglib/convert/converter_owner.h"
#include "imglib/ops/pixel_rows.h"
#include "imglib/ops/resample.h"
#include "imglib/ops/resample_taps.h"
#include "imglib/ops/simd.h"

namespace {

// Truncated toward zero and clamped to a byte.
inline uint8_t Clamp8(float v) {
    const int32_t i = static_cast<int32_t>(v);
    return static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

// Adds target j's taps from tap `from` on to sum, lanes B, G, R (and a
// fourth that is not used) of the pixel each tap reads.
inline ILFloat4 AddTaps(ILFloat4 sum, const float* in, const ILResampleTaps& t, uint32_t j,
                        uint32_t from) {
    for (uint32_t k = t.first[j] + from; k < t.first[j + 1]; ++k)
        sum += ILSplat4(t.taps[k].weight) * ILLoad4(in + static_cast<size_t>(t.taps[k].index) * 3);
    return sum;
}

inline void StoreBGR(float* acc, uint32_t j, ILFloat4 sum) {
    acc[j * 3] = sum[0];
    acc[j * 3 + 1] = sum[1];
    acc[j * 3 + 2] = sum[2];
}

// in: the row's codes as floats and one more (the fourth lane of the last
// pixel's load); sums: each target sample's weight sum; acc: scratch of the
// target row's samples (the divisions then go in one vector loop). Four
// targets go at once over the taps they all have, so that their sums do
// not wait on each other; each still adds its own taps in order, as one
// target at a time would.
void Across(const float* in, uint8_t* out, const ILResampleTaps& t, const float* sums, float* acc,
            uint32_t width) {
    uint32_t j = 0;
    for (; j + 4 <= width; j += 4) {
        const uint32_t* first = &t.first[j];
        const uint32_t common = std::min(
            {first[1] - first[0], first[2] - first[1], first[3] - first[2], first[4] - first[3]});
        ILFloat4 s0{}, s1{}, s2{}, s3{};
        for (uint32_t k = 0; k < common; ++k) {
            const ILResampleTap& a = t.taps[first[0] + k];
            const ILResampleTap& b = t.taps[first[1] + k];
            const ILResampleTap& c = t.taps[first[2] + k];
            const ILResampleTap& d = t.taps[first[3] + k];
            s0 += ILSplat4(a.weight) * ILLoad4(in + static_cast<size_t>(a.index) * 3);
            s1 += ILSplat4(b.weight) * ILLoad4(in + static_cast<size_t>(b.index) * 3);
            s2 += ILSplat4(c.weight) * ILLoad4(in + static_cast<size_t>(c.index) * 3);
            s3 += ILSplat4(d.weight) * ILLoad4(in + static_cast<size_t>(d.index) * 3);
        }
        StoreBGR(acc, j, AddTaps(s0, in, t, j, common));
        StoreBGR(acc, j + 1, AddTaps(s1, in, t, j + 1, common));
        StoreBGR(acc, j + 2, AddTaps(s2, in, t, j + 2, common));
        StoreBGR(acc, j + 3, AddTaps(s3, in, t, j + 3, common));
    }
    for (; j < width; ++j)
        StoreBGR(acc, j, AddTaps(ILFloat4{}, in, t, j, 0));
    // Divided, not multiplied by the inverse: a code times weights that sum
    // to S, divided by S, gives the code back.
    for (size_t n = 0; n < size_t{width} * 3; ++n)
        out[n] = Clamp8(acc[n] / sums[n]);
}

} // namespace

ILResult ILResampleFast(const ILImage* source, ILImage* target) {
    if (!source || !target || !source->data || !target->data || target->type != IL_BGR8 ||
        source->width == 0 || source->height == 0 || target->width == 0 || target->height == 0)
        return IL_FAILED;
    ILConverterOwner conv;
    ILConverterSetAlphaMode(&conv.c, 0);
    ILConverterSetPalette(&conv.c, source->palette);
    ILConverterSetModes(&conv.c, source->type, IL_BGR8, source->width);
    if (!ILConverterPrepare(&conv.c)) return IL_FAILED;
    if (source->width == target->width && source->height == target->height) {
        for (uint32_t y = 0; y < source->height; ++y)
            conv.c.rowKernel(&conv.c, ILRowOf(source, y), ILRowOf(target, y));
        return IL_OK;
    }
    try {
        const ILResampleFilter& cubic = *ILGetResampleFilter(4);
        ILResampleTaps across, down;
        ILBuildResampleTaps(&across, target->width, source->width, cubic, cubic.kernel);
        ILBuildResampleTaps(&down, target->height, source->height, cubic, cubic.kernel);
        const size_t rowBytes = size_t{target->width} * 3;
        const uint32_t slots = std::max(down.widestSpan, 1u);
        std::vector<uint8_t> converted(size_t{source->width} * 3), ring(rowBytes * slots);
        std::vector<float> codes(converted.size() + 1), acc(rowBytes), sums(rowBytes),
            sum(rowBytes);
        for (size_t n = 0; n < rowBytes; ++n)
            sums[n] = across.sum[n / 3];
        int64_t loaded = 0;
        for (uint32_t i = 0; i < target->height; ++i) {
            const uint32_t begin = down.first[i], end = down.first[i + 1];
            const int32_t needed = begin < end ? down.taps[end - 1].index : -1;
            for (; loaded <= needed; ++loaded) {
                conv.c.rowKernel(&conv.c, ILRowOf(source, static_cast<uint64_t>(loaded)),
                                 converted.data());
                std::copy(converted.begin(), converted.end(), codes.begin());
                Across(codes.data(), ring.data() + (loaded % slots) * rowBytes, across, sums.data(),
                       acc.data(), target->width);
            }
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (uint32_t k = begin; k < end; ++k) {
                const float w = down.taps[k].weight;
                const uint8_t* r = ring.data() + (down.taps[k].index % slots) * rowBytes;
                for (size_t n = 0; n < rowBytes; ++n)
                    sum[n] += w * r[n];
            }
            uint8_t* out = ILRowOf(target, i);
            const float total = down.sum[i];
            for (size_t n = 0; n < rowBytes; ++n)
                out[n] = Clamp8(sum[n] / total);
        }
        return IL_OK;
    } catch (const std::bad_alloc&) {
        return IL_FAILED;
    }
}
