// The resampler: separable, in linear light, alpha with a non-negative
// kernel when the filter rings.
//
// The two passes stream: each source row is converted to linear float once,
// filtered horizontally into a ring of as many rows as the widest vertical
// tap list spans, and every target row is the weighted sum of its ring rows.
// Memory is the source, the target and that ring, not a float copy of the
// image; the source is read once, top to bottom. Where the ring would be
// large (a strong vertical shrink spans many rows), the target rows instead
// gather their sums as the filtered source rows pass, holding only the rows
// still open; each sum adds the same taps in the same order either way. In
// place, the result is built apart and replaces the source only when it is
// complete, so a cancel or a failed allocation leaves the image as it was.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imglib/caught_exception.h"
#include "imglib/convert/converter_owner.h"
#include "imglib/convert/rows_samples.h"
#include "imglib/convert/srgb.h"
#include "imglib/memory_owner.h"
#include "imglib/ops/destination.h"
#include "imglib/ops/op_guard.h"
#include "imglib/ops/pixel_rows.h"
#include "imglib/ops/row_split.h"
#include "imglib/ops/resample.h"
#include "imglib/ops/resample_taps.h"
#include "imglib/ops/simd.h"
#include "imglib/ops/srgb8_encoder.h"

namespace {

bool IsIndexed(ILPixelType type) {
    return (type & IL_MODEL_MASK) == IL_MODEL_INDEXED;
}

// The float type that holds `channels` samples of the source in linear
// light, keeping its extra-channel flags and, where the converter offers it,
// its channel order.
bool PrepareFloatRows(ILConverterOwner* conv, const ILImage& source, uint32_t channels,
                      bool* rgbOrder) {
    ILPixelType type = channels <= 2 ? IL_GREY_FLOAT : IL_BGR_FLOAT;
    if (channels == 2 || channels == 4) type |= source.type & IL_EXTRA_MASK;
    const ILPixelType orders[] = {type | (source.type & IL_ORDER_RGB), type};
    for (ILPixelType t : orders) {
        ILConverterFree(&conv->c);
        ILConverterInit(&conv->c);
        ILConverterSetPalette(&conv->c, source.palette);
        ILConverterSetModes(&conv->c, source.type, t, source.width);
        if (ILConverterPrepare(&conv->c)) {
            *rgbOrder = channels >= 3 && (t & IL_ORDER_RGB) != 0;
            return true;
        }
    }
    return false;
}

template <int C>
void FilterRow(const float* in, float* out, const ILResampleTaps& t, uint32_t width, int alpha) {
    for (uint32_t j = 0; j < width; ++j) {
        float acc[C] = {};
        float accA = 0;
        for (uint32_t k = t.first[j]; k < t.first[j + 1]; ++k) {
            const ILResampleTap& tap = t.taps[k];
            const float* p = in + static_cast<size_t>(tap.index) * C;
            for (int ch = 0; ch < C; ++ch)
                acc[ch] += tap.weight * p[ch];
            if (alpha >= 0) accA += tap.alphaWeight * p[alpha];
        }
        float* o = out + static_cast<size_t>(j) * C;
        for (int ch = 0; ch < C; ++ch)
            o[ch] = acc[ch] * t.inverseWeight[j];
        if (alpha >= 0) o[alpha] = accA * t.inverseAlpha[j];
    }
}

// Three and four channels, all channels of a tap at once: in holds four
// floats per pixel (three-channel rows are padded first).
template <int C>
void FilterRow4(const float* in, float* out, const ILResampleTaps& t, uint32_t width, int alpha) {
    for (uint32_t j = 0; j < width; ++j) {
        ILFloat4 acc = ILSplat4(0.0f);
        float accA = 0;
        for (uint32_t k = t.first[j]; k < t.first[j + 1]; ++k) {
            const ILResampleTap& tap = t.taps[k];
            const float* p = in + static_cast<size_t>(tap.index) * 4;
            acc += ILSplat4(tap.weight) * ILLoad4(p);
            if (alpha >= 0) accA += tap.alphaWeight * p[alpha];
        }
        acc *= ILSplat4(t.inverseWeight[j]);
        float* o = out + static_cast<size_t>(j) * C;
        for (int ch = 0; ch < C; ++ch)
            o[ch] = acc[ch];
        if (alpha >= 0) o[alpha] = accA * t.inverseAlpha[j];
    }
}

using FilterRowProc = void (*)(const float*, float*, const ILResampleTaps&, uint32_t, int);
constexpr FilterRowProc kFilterRow[4] = {FilterRow<1>, FilterRow<2>, FilterRow4<3>, FilterRow4<4>};

// Writes one target row from its float samples by the target's kind.
struct RowEncoder {
    ILPixelType kind;
    uint32_t width, channels;
    int alpha;   // channel that is encoded without transfer, -1 for none
    bool swapRB; // float rows and target differ in colour order
    const float* dither;
    const ILSrgb8Encoder* srgb8;

    template <class T, class Colour, class Extra>
    void Whole(const float* in, uint8_t* out, Colour colour, Extra extra) const {
        T* o = reinterpret_cast<T*>(out);
        for (uint32_t x = 0; x < width; ++x) {
            const float* p = in + static_cast<size_t>(x) * channels;
            T* q = o + static_cast<size_t>(x) * channels;
            for (uint32_t ch = 0; ch < channels; ++ch) {
                const uint32_t from = swapRB && ch != 1 && ch < 3 ? 2 - ch : ch;
                q[ch] = static_cast<int>(ch) == alpha ? extra(p[from]) : colour(p[from]);
            }
        }
    }

    // 1, 2 and 4-bit grey, packed from the most significant bit.
    template <unsigned Bits, class Code>
    void Packed(const float* in, uint8_t* out, Code code) const {
        constexpr unsigned perByte = 8 / Bits;
        std::memset(out, 0, (width + perByte - 1) / perByte);
        for (uint32_t x = 0; x < width; ++x)
            out[x / perByte] |=
                static_cast<uint8_t>(code(x, in[x]) << (8 - Bits * (x % perByte + 1)));
    }

    void operator()(const float* in, uint8_t* out, uint32_t y) const {
        switch (kind) {
            case IL_KIND_1:
                return Packed<1>(in, out, [&](uint32_t x, float v) {
                    return v + dither[(x % 4) * 4 + y % 4] >= 1.0f ? 1u : 0u;
                });
            case IL_KIND_2:
                return Packed<2>(in, out,
                                 [&](uint32_t, float v) { return ((*srgb8)(v) + 42u) / 85u; });
            case IL_KIND_4:
                return Packed<4>(in, out,
                                 [&](uint32_t, float v) { return ((*srgb8)(v) + 8u) / 17u; });
            case IL_KIND_8:
                return Whole<uint8_t>(in, out, *srgb8, ILClampToU8);
            case IL_KIND_16:
                return Whole<uint16_t>(in, out, ILLinearToSrgb16, ILClampToU16);
            case IL_KIND_HALF:
                return Whole<uint16_t>(in, out, ilrows::FloatToHalf, ilrows::FloatToHalf);
            default: {
                auto same = [](float v) { return v; };
                return Whole<float>(in, out, same, same);
            }
        }
    }
};

bool EncodableKind(ILPixelType type, uint32_t channels) {
    switch (type & IL_KIND_MASK) {
        case IL_KIND_1:
        case IL_KIND_2:
        case IL_KIND_4:
            return channels == 1 && (type & IL_MODEL_MASK) == IL_MODEL_GRAY;
        case IL_KIND_8:
        case IL_KIND_16:
        case IL_KIND_HALF:
        case IL_KIND_FLOAT:
            return true;
        default:
            return false;
    }
}

// Equal sizes: a plain conversion.
ILResult ConvertWhole(ILHandle* h, const ILImage& source, ILImage* out) {
    ILConverterOwner conv;
    if (h) ILConverterSetBackground(&conv.c, h->background);
    ILConverterSetPalette(&conv.c, source.palette);
    ILConverterSetModes(&conv.c, source.type, out->type, source.width);
    if (!ILConverterPrepare(&conv.c)) return IL_FAILED;
    for (uint32_t y = 0; y < source.height; ++y)
        conv.c.rowKernel(&conv.c, ILRowOf(&source, y), ILRowOf(out, y));
    return IL_OK;
}

// Palettes: nearest neighbour, never a new colour.
ILResult Nearest(ILHandle* h, const ILImage& source, ILImage* out) {
    ILSetPixelProc set;
    ILGetPixelProc get;
    if (!ILGetPixelAccessors(&source, &set, &get)) return IL_BAD_ARGUMENT;
    const float sx = static_cast<float>(out->width) / static_cast<float>(source.width);
    const float sy = static_cast<float>(out->height) / static_cast<float>(source.height);
    std::vector<int32_t> columns(out->width);
    for (uint32_t x = 0; x < out->width; ++x)
        columns[x] = std::min(static_cast<int32_t>(static_cast<float>(x) / sx),
                              static_cast<int32_t>(source.width) - 1);
    uint8_t value[16];
    for (uint32_t y = 0; y < out->height; ++y) {
        if (!ILProgress(h, y, out->height)) return IL_CANCELLED;
        const int32_t row = std::min(static_cast<int32_t>(static_cast<float>(y) / sy),
                                     static_cast<int32_t>(source.height) - 1);
        for (uint32_t x = 0; x < out->width; ++x) {
            get(&source, columns[x], row, value);
            set(out, static_cast<int32_t>(x), static_cast<int32_t>(y), value);
        }
    }
    return IL_OK;
}

// The most target rows whose sums are open at once when source rows pass in
// order: a row opens at its first tap's row and closes, in order, after its
// last. 0 when a list has no tap, or when the lists' first or last rows go
// back (taps of weight 0 are dropped): then rows could not open in order.
uint32_t MostOpenRows(const ILResampleTaps& down, uint32_t targetHeight) {
    auto low = [&](uint32_t i) { return down.taps[down.first[i]].index; };
    auto high = [&](uint32_t i) { return down.taps[down.first[i + 1] - 1].index; };
    for (uint32_t i = 0; i < targetHeight; ++i) {
        if (down.first[i] == down.first[i + 1]) return 0;
        if (i > 0 && (low(i) < low(i - 1) || high(i) < high(i - 1))) return 0;
    }
    uint32_t opened = 0, closed = 0, most = 0;
    while (closed < targetHeight) {
        const int32_t s = opened < targetHeight ? low(opened) : high(closed);
        while (opened < targetHeight && low(opened) <= s)
            ++opened;
        most = std::max(most, opened - closed);
        while (closed < opened && high(closed) <= s)
            ++closed;
    }
    return most;
}

// One thread's converter and rows: a ring of source rows filtered across,
// and the sum of a target row; or the open sums and one filtered row. The
// ring holds source rows [heldFirst, loadedEnd) of the last band the thread
// did, which the next band takes over where they reach.
struct FilterSlot {
    ILConverterOwner conv;
    std::vector<float> converted, ring, sum;
    std::vector<float> padded; // three-channel rows spread to four floats a pixel
    std::vector<float> alphaSums;
    std::vector<uint32_t> cursors; // of the open sums: their next tap
    int64_t heldFirst = 0, loadedEnd = 0;
};

// The two passes of one filtered resample, which every band shares.
struct FilterPass {
    const ILImage& source;
    ILImage* out;
    uint32_t channels;
    int separateAlpha; // alpha's channel when it takes its own kernel, else -1
    ILResampleTaps across, down;
    size_t sourceRow, targetRow;
    uint32_t ringRows;
    uint32_t open;        // the most sums open at once, 0 when they cannot open in order
    bool gather;          // the ring; else the open sums, each with its alpha apart
    size_t alphaFloats;   // of an open sum's alpha
    RowEncoder encode;
    FilterRowProc filterRow;

    // Source row y filtered across into to.
    void Load(FilterSlot& slot, int64_t y, float* to) const {
        slot.conv.c.rowKernel(&slot.conv.c, ILRowOf(&source, static_cast<uint64_t>(y)),
                              slot.converted.data());
        const float* in = slot.converted.data();
        if (channels == 3) {
            for (size_t x = 0; x < source.width; ++x)
                std::memcpy(&slot.padded[x * 4], &slot.converted[x * 3], 3 * sizeof(float));
            in = slot.padded.data();
        }
        filterRow(in, to, across, out->width, separateAlpha);
    }

    // Target rows [y0, y1) from the sums open as the source rows they reach
    // pass: each row adds its taps in their order, as from the ring.
    void Scatter(FilterSlot& slot, uint32_t y0, uint32_t y1) const {
        float* const passing = slot.ring.data() + size_t{open} * targetRow;
        auto sumOf = [&](uint32_t i) { return slot.ring.data() + size_t{i % open} * targetRow; };
        auto alphaOf = [&](uint32_t i) {
            return slot.alphaSums.data() + size_t{i % open} * alphaFloats;
        };
        std::vector<uint32_t>& cursor = slot.cursors;
        uint32_t opened = y0, closed = y0;
        const int32_t lastRow = down.taps[down.first[y1] - 1].index;
        for (int32_t s = down.taps[down.first[y0]].index; s <= lastRow; ++s) {
            if (!workpool::KeepGoing()) return;
            Load(slot, s, passing);
            for (; opened < y1 && down.taps[down.first[opened]].index <= s; ++opened) {
                std::fill_n(sumOf(opened), targetRow, 0.0f);
                std::fill_n(alphaOf(opened), alphaFloats, 0.0f);
                cursor[opened % open] = down.first[opened];
            }
            for (uint32_t i = closed; i < opened; ++i) {
                uint32_t& k = cursor[i % open];
                for (; k < down.first[i + 1] && down.taps[k].index == s; ++k) {
                    ILAddScaled(sumOf(i), passing, down.taps[k].weight, targetRow);
                    float* const a = alphaOf(i);
                    for (size_t n = separateAlpha, m = 0; m < alphaFloats; n += channels, ++m)
                        a[m] += down.taps[k].alphaWeight * passing[n];
                }
            }
            for (; closed < opened && cursor[closed % open] == down.first[closed + 1]; ++closed) {
                float* const sum = sumOf(closed);
                ILScale(sum, down.inverseWeight[closed], targetRow);
                const float* const a = alphaOf(closed);
                for (size_t n = separateAlpha, m = 0; m < alphaFloats; n += channels, ++m)
                    sum[n] = a[m] * down.inverseAlpha[closed];
                encode(sum, ILRowOf(out, closed), closed);
            }
        }
    }

    // Target rows [y0, y1), each the weighted sum of its rows in the ring.
    void Gather(FilterSlot& slot, uint32_t y0, uint32_t y1) const {
        std::vector<float>& ring = slot.ring;
        std::vector<float>& sum = slot.sum;
        // The next source row to filter into the ring: the ring then holds
        // what it holds when every row before is loaded (a row on a source
        // row takes that row alone, the next one reaches back before it).
        const uint32_t firstEnd = down.first[y0 + 1];
        const int64_t firstNeeded = down.first[y0] < firstEnd ? down.taps[firstEnd - 1].index : 0;
        const int64_t start = std::max<int64_t>(0, firstNeeded - ringRows + 1);
        // Rows the ring still holds from the thread's last band are kept:
        // row by row, a band is one target row.
        if (slot.loadedEnd == 0 || start < slot.heldFirst || start > slot.loadedEnd)
            slot.heldFirst = slot.loadedEnd = start;
        int64_t& loaded = slot.loadedEnd;
        for (uint32_t i = y0; i < y1 && workpool::KeepGoing(); ++i) {
            const uint32_t begin = down.first[i], end = down.first[i + 1];
            const int32_t needed = begin < end ? down.taps[end - 1].index : -1;
            for (; loaded <= needed; ++loaded)
                Load(slot, loaded, ring.data() + (loaded % ringRows) * targetRow);
            slot.heldFirst = std::max(slot.heldFirst, loaded - ringRows);
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (uint32_t k = begin; k < end; ++k)
                ILAddScaled(sum.data(), ring.data() + (down.taps[k].index % ringRows) * targetRow,
                            down.taps[k].weight, targetRow);
            ILScale(sum.data(), down.inverseWeight[i], targetRow);
            if (separateAlpha >= 0) {
                for (size_t n = separateAlpha; n < targetRow; n += channels) {
                    float a = 0;
                    for (uint32_t k = begin; k < end; ++k)
                        a += down.taps[k].alphaWeight *
                             ring[(down.taps[k].index % ringRows) * targetRow + n];
                    sum[n] = a * down.inverseAlpha[i];
                }
            }
            encode(sum.data(), ILRowOf(out, i), i);
        }
    }
};

// Chooses the ring while it takes at most an eighth of the budget, or holds
// no more rows than the open sums would; else the open sums. Fewer threads
// where the budget holds fewer slots; the slots' memory asked of the budget.
ILResult PlanFilterMemory(ILHandle* h, FilterPass& pass, ILRowPlan& plan) {
    const uint64_t budget = h ? h->imageBudget : ILDefaultImageBudget();
    pass.alphaFloats = pass.separateAlpha >= 0 ? pass.out->width : 0;
    pass.open = MostOpenRows(pass.down, pass.out->height);
    pass.gather = pass.open == 0 || pass.open >= pass.ringRows ||
                  uint64_t{plan.slots} * pass.ringRows * pass.targetRow * sizeof(float) <=
                      budget / 8;
    const uint64_t held = pass.gather ? uint64_t{pass.ringRows} * pass.targetRow
                                      : uint64_t{pass.open} * (pass.targetRow + pass.alphaFloats) +
                                            pass.targetRow;
    const uint64_t slotBytes =
        (held + pass.sourceRow + pass.targetRow + size_t{pass.source.width} * 4) * sizeof(float);
    plan.slots = static_cast<unsigned>(std::clamp<uint64_t>(budget / slotBytes, 1, plan.slots));
    return ILCheckOperationBudget(h, plan.slots * slotBytes);
}

// One slot a thread, each with its converter and the rows the pass holds.
bool MakeFilterSlots(const FilterPass& pass, std::vector<FilterSlot>& slots) {
    for (FilterSlot& slot : slots) {
        bool rgbOrder;
        if (!PrepareFloatRows(&slot.conv, pass.source, pass.channels, &rgbOrder)) return false;
        slot.converted.resize(pass.sourceRow);
        slot.ring.resize(pass.gather ? pass.targetRow * pass.ringRows
                                     : pass.targetRow * (pass.open + 1));
        slot.sum.resize(pass.targetRow);
        slot.padded.resize(pass.channels == 3 ? size_t{pass.source.width} * 4 : 0);
        if (!pass.gather) {
            slot.alphaSums.resize(pass.alphaFloats * pass.open);
            slot.cursors.resize(pass.open);
        }
    }
    return true;
}

ILResult Filtered(ILHandle* h, const ILImage& source, ILImage* out, const ILResampleFilter& filter,
                  uint8_t index) {
    const uint32_t channels = out->channels;
    if (channels < 1 || channels > 4) return IL_FAILED;
    if (!EncodableKind(out->type, channels)) return IL_UNSUPPORTED_PIXEL_TYPE;
    ILConverterOwner conv;
    bool floatRGBOrder = false;
    if (!PrepareFloatRows(&conv, source, channels, &floatRGBOrder))
        return IL_UNSUPPORTED_PIXEL_TYPE;

    // Filters with negative lobes would make alpha ring: alpha takes Gauss.
    float (*alphaKernel)(float) = index <= 1 ? filter.kernel : ILGetResampleFilter(2)->kernel;
    const int alpha = channels == 2 ? 1 : channels == 4 ? 3 : -1;
    FilterPass pass{source,
                    out,
                    channels,
                    alphaKernel != filter.kernel ? alpha : -1,
                    {},
                    {},
                    static_cast<size_t>(source.width) * channels,
                    static_cast<size_t>(out->width) * channels,
                    1,
                    0,
                    true,
                    0,
                    RowEncoder{out->type & IL_KIND_MASK, out->width, channels, alpha,
                               channels >= 3 &&
                                   floatRGBOrder != ((out->type & IL_ORDER_RGB) != 0),
                               ILOrderedDitherF, &ILGetSrgb8Encoder()},
                    kFilterRow[channels - 1]};
    ILBuildResampleTaps(&pass.across, out->width, source.width, filter, alphaKernel);
    ILBuildResampleTaps(&pass.down, out->height, source.height, filter, alphaKernel);
    pass.ringRows = std::max(pass.down.widestSpan, 1u);

    ILRowPlan plan = ILPlanRows(out->width, out->height);
    if (const ILResult r = PlanFilterMemory(h, pass, plan); r != IL_OK) return r;
    // Bands of target rows on the work pool, each filling its ring with the
    // rows the ring holds at its first target row; every ring row is the same
    // filtered source row whichever band loads it.
    std::vector<FilterSlot> slots(plan.slots);
    if (!MakeFilterSlots(pass, slots)) return IL_UNSUPPORTED_PIXEL_TYPE;
    auto rows = [&](unsigned slotIndex, uint32_t y0, uint32_t y1) {
        if (pass.gather)
            pass.Gather(slots[slotIndex], y0, y1);
        else
            pass.Scatter(slots[slotIndex], y0, y1);
    };
    return ILSplitRows(h, out->height, plan, ILProgressAt::kRowStart, rows);
}

} // namespace

ILResult ILResample(ILHandle* h, ILImage* source, ILImage* target, uint8_t filter,
                    bool releaseSource) {
    if (!source || !target || !source->data || source->width == 0 || source->height == 0 ||
        target->width == 0 || target->height == 0)
        return IL_BAD_ARGUMENT;
    const ILResampleFilter* f = ILGetResampleFilter(filter);
    if (!f) return IL_BAD_ARGUMENT;
    const uint32_t width = target->width, height = target->height;
    const bool equal = width == source->width && height == source->height;
    try {
        // With releaseSource the result is built apart and handed over whole.
        ILImageOwner built;
        ILImage* out = target;
        if (releaseSource) {
            out = &built.image;
            const uint64_t bytes = ILImageBufferSize(width, height, source->type);
            if (const ILResult r = ILCheckOperationBudget(h, bytes); r != IL_OK) return r;
            if (ILAllocImage(out, width, height, source->type, nullptr) != IL_OK)
                return ILReportOutOfMemory(h, bytes);
        } else {
            if (!target->data) return IL_BAD_ARGUMENT;
            // Pixels are copied raw into a palette target: only from its own type.
            if (!equal && IsIndexed(target->type) && target->type != source->type)
                return IL_BAD_ARGUMENT;
            if (equal || IsIndexed(target->type)) {
                if (ILCopyImagePalette(target, source->palette) != IL_OK)
                    return ILReportOutOfMemory(h, 0);
                target->background = source->background;
            }
        }
        ILResult r;
        if (equal)
            r = ConvertWhole(h, *source, out);
        else if (IsIndexed(out->type))
            r = Nearest(h, *source, out);
        else
            r = Filtered(h, *source, out, *f, filter);
        if (releaseSource && r == IL_OK) {
            built.image.background = source->background;
            ILSetImagePalette(&built.image, source->palette, false);
            ILHandOverImage(source, &built.image);
            built.HandOverTo(target);
        }
        return r;
    } catch (...) {
        return ILReportCaughtException(h);
    }
}

ILResult ILResampleImage(ILHandle* h, ILImage* image, int32_t width, int32_t height,
                         uint8_t filter) {
    if (!ILIsValidImage(image) || width <= 0 || height <= 0) return IL_BAD_ARGUMENT;
    ILImageOwner result;
    result.image.width = static_cast<uint32_t>(width);
    result.image.height = static_cast<uint32_t>(height);
    // On success the image is released and the result takes its place; on
    // failure the image is untouched.
    const ILResult r = ILResample(h, image, &result.image, filter, true);
    if (r == IL_OK) result.HandOverTo(image);
    return r;
}

ILResult ILResampleInto(ILHandle* h, ILImage* source, ILImage* target, uint8_t filter) {
    if (!ILIsValidImage(source)) return IL_BAD_ARGUMENT;
    return ILResample(h, source, target, filter, false);
}
