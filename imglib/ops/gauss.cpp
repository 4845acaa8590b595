// The Gauss filter. A ring holds the rows within r of the current one, each
// converted to float and blurred across once as it enters; the vertical sum
// over them gives the blurred row, which is then mixed with the unblurred
// row channel by channel. Rows beyond the image repeat its first or last
// row, so the ring keeps each image row once: at most 2r + 1 rows, never
// more than the image has. The source is read at most r rows ahead of the
// row written, so the filter runs in place. Sums run over whole rows, one
// kernel tap at a time, so that they vectorise; each value still adds its
// taps in the kernel's order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imglib/convert/converter_owner.h"
#include "imglib/memory_owner.h"
#include "imglib/ops/gauss.h"
#include "imglib/ops/op_guard.h"
#include "imglib/ops/pixel_rows.h"
#include "imglib/ops/row_split.h"
#include "imglib/ops/simd.h"

namespace {

ILPixelType FloatType(uint32_t channels) {
    switch (channels) {
        case 1:
            return IL_GREY_FLOAT;
        case 2:
            return IL_GREY_A_FLOAT;
        case 3:
            return IL_BGR_FLOAT;
        case 4:
            return IL_BGRA_FLOAT;
        default:
            return 0;
    }
}

// e: the exponent applied before blurring. Stored actions may carry any
// finite gain: e is kept where the normaliser's factor 3.45 - 1.45 e stays above 0
// and e itself above 0, so the kernel never degenerates.
float Exponent(const ILGaussParams& p, float a) {
    if (p.operation == 3) return 1.0f;
    float e = a < 0 ? 1.0f / (p.gain + 1.0f) : p.gain + 1.0f;
    if (!(e > 0.05f)) e = 0.05f;
    return std::min(e, 2.35f);
}

std::vector<float> Kernel(int32_t r, float e) {
    std::vector<float> w(static_cast<size_t>(r) + 1);
    w[0] = 1.0f;
    float n;
    if (r == 1) {
        w[1] = 0.125f;
        n = 1.25f;
    } else {
        const float s = static_cast<float>(r) * static_cast<float>(r) / 6.2831855f;
        n = 1.0f;
        for (int32_t i = 1; i <= r; ++i) {
            w[i] = std::pow(2.7182817f, -static_cast<float>(i) * static_cast<float>(i) / s);
            n += std::pow(w[i], 1.0f / e) * (3.45f - 1.45f * e);
        }
    }
    for (float& v : w)
        v /= n;
    return w;
}

float Power(float v, float e) {
    if (v >= 0) return std::exp(std::log(v) * e);
    if (e > 1) return v / (e * e * e * e * e);
    return -std::exp(std::log(-v) * e);
}

// out[k] = w0 in[k] + sum over i of wi (in[k - i step] + in[k + i step]),
// for k in [0, count).
void SymmetricSum(const float* in, float* out, size_t count, const std::vector<float>& w,
                  size_t step) {
    const float w0 = w[0];
    for (size_t k = 0; k < count; ++k)
        out[k] = w0 * in[k];
    for (size_t i = 1; i < w.size(); ++i)
        ILAddScaledPair(out, in - i * step, in + i * step, w[i], count);
}

// Where a band reads the rows of the image: its own rows from the image
// (each read before it is written, as the ring reads ahead of the rows
// written), and the rows around it, which other bands may be writing, from a
// copy made before any band started: of those rows, or of the whole image
// when the bands' copies would together be larger.
class RowSource {
public:
    RowSource(const ILImage& image, uint32_t first, uint32_t end)
        : image_(image), first_(first), end_(end) {}

    // Reads every row from whole, a copy of the image's rows.
    void ReadFrom(const uint8_t* whole) { whole_ = whole; }

    // Copies the rows within reach r of [first, end) that lie outside it.
    void KeepNeighbours(int32_t r) {
        const uint64_t rowBytes = image_.stride;
        const uint32_t above = first_ - std::min<uint32_t>(first_, static_cast<uint32_t>(r));
        const uint32_t below =
            static_cast<uint32_t>(std::min<uint64_t>(image_.height, uint64_t{end_} + r + 1));
        keptFirst_ = above;
        kept_.assign((first_ - above + below - end_) * rowBytes, 0);
        uint8_t* to = kept_.data();
        for (uint32_t y = above; y < first_; ++y, to += rowBytes)
            std::memcpy(to, ILRowOf(&image_, y), rowBytes);
        for (uint32_t y = end_; y < below; ++y, to += rowBytes)
            std::memcpy(to, ILRowOf(&image_, y), rowBytes);
        keeps_ = true;
    }

    const uint8_t* Row(uint32_t y) const {
        if (whole_) return whole_ + uint64_t{y} * image_.stride;
        if (!keeps_ || (y >= first_ && y < end_)) return ILRowOf(&image_, y);
        const uint64_t at = y < first_ ? y - keptFirst_ : (first_ - keptFirst_) + (y - end_);
        return kept_.data() + at * image_.stride;
    }

private:
    const ILImage& image_;
    uint32_t first_, end_, keptFirst_ = 0;
    bool keeps_ = false;
    std::vector<uint8_t> kept_;
    const uint8_t* whole_ = nullptr;
};

class Ring {
public:
    Ring(const ILImage& image, int32_t r, float e, uint32_t channels)
        : image_(image),
          r_(r),
          e_(e),
          c_(channels),
          width_(size_t{image.width} * channels),
          slots_(RingRows(r, image.height)),
          weights_(Kernel(r, e)),
          raise_(std::fabs(1.0f - e) >= 0.001f) {}

    // Image rows a ring of radius r holds at once.
    static uint32_t RingRows(int32_t r, uint32_t height) {
        return static_cast<uint32_t>(std::min<uint64_t>(2 * uint64_t(r) + 1, height));
    }

    // False when the converter refuses the type.
    bool Init() {
        storage_.resize(slots_ * width_);
        work_.resize(width_ + 2 * static_cast<size_t>(r_) * c_);
        output_.resize(width_);
        ILConverterSetPalette(&conv_.c, image_.palette);
        ILConverterSetModes(&conv_.c, image_.type, FloatType(c_), image_.width);
        return ILConverterPrepare(&conv_.c);
    }

    // Starts the blurred rows from first on, reading rows from source.
    void Start(uint32_t first, const RowSource* source) {
        source_ = source;
        produced_ = first;
        loaded_ = std::max<int64_t>(0, int64_t{first} - r_);
    }

    // The blurred row of the next image row: rows above the image are its
    // first, rows below its last.
    const float* Advance() {
        const int64_t last = static_cast<int64_t>(image_.height) - 1;
        for (; loaded_ <= std::min(last, produced_ + r_); ++loaded_)
            Load(Row(loaded_), static_cast<uint32_t>(loaded_));
        auto at = [&](int64_t y) { return Row(std::clamp<int64_t>(y, 0, last)); };
        // Gather per tap over whole rows: the same sum as per value.
        const float* centre = at(produced_);
        std::copy(centre, centre + width_, output_.begin());
        const float w0 = weights_[0];
        for (size_t k = 0; k < width_; ++k)
            output_[k] *= w0;
        for (int32_t i = 1; i <= r_; ++i)
            ILAddScaledPair(output_.data(), at(produced_ - i), at(produced_ + i), weights_[i],
                            width_);
        ++produced_;
        return output_.data();
    }

private:
    // The ring's place of image row y: rows within r of the current one fall
    // on different places.
    float* Row(int64_t y) { return storage_.data() + static_cast<uint64_t>(y) % slots_ * width_; }

    // Converts image row y, raises it, repeats its edge pixels r times on
    // each side and blurs it across into out.
    void Load(float* out, uint32_t y) {
        float* interior = work_.data() + static_cast<size_t>(r_) * c_;
        conv_.c.rowKernel(&conv_.c, source_->Row(y), interior);
        if (raise_) {
            const uint32_t raised = c_ == 2 ? 1 : std::min<uint32_t>(c_, 3);
            for (size_t x = 0; x < image_.width; ++x)
                for (uint32_t ch = 0; ch < raised; ++ch)
                    interior[x * c_ + ch] = Power(interior[x * c_ + ch], e_);
        }
        for (int32_t i = 0; i < r_; ++i) {
            std::memcpy(work_.data() + static_cast<size_t>(i) * c_, interior, c_ * sizeof(float));
            std::memcpy(interior + width_ + static_cast<size_t>(i) * c_, interior + width_ - c_,
                        c_ * sizeof(float));
        }
        SymmetricSum(interior, out, width_, weights_, c_);
    }

    const ILImage& image_;
    int32_t r_;
    float e_;
    uint32_t c_;
    size_t width_;
    uint32_t slots_;
    std::vector<float> weights_;
    bool raise_;
    ILConverterOwner conv_;
    std::vector<float> storage_, work_, output_;
    const RowSource* source_ = nullptr;
    int64_t produced_ = 0;
    int64_t loaded_ = 0; // the next image row to enter the ring
};

// Which float channels are mixed.
void ChannelMask(const ILGaussParams& p, uint32_t c, bool mask[4]) {
    const bool bloom = p.operation == 3;
    switch (c) {
        case 1:
            mask[0] = true;
            break;
        case 2:
            mask[0] = bloom || p.green;
            mask[1] = !bloom && p.alpha;
            break;
        default:
            mask[0] = bloom || p.blue;
            mask[1] = bloom || p.green;
            mask[2] = bloom || p.red;
            if (c == 4) mask[3] = !bloom && p.alpha;
    }
}

} // namespace

ILGaussParams* ILGaussParamsInit(ILGaussParams* p, int32_t operation, float amount, int32_t radius,
                                 float gain) {
    p->operation = operation;
    p->amount = amount;
    p->radius = radius;
    p->gain = gain;
    ILGaussParamsSetChannels(p, 1, 1, 1, 0);
    return p;
}

void ILGaussParamsSetChannels(ILGaussParams* p, uint8_t red, uint8_t green, uint8_t blue,
                              uint8_t alpha) {
    p->red = red;
    p->green = green;
    p->blue = blue;
    p->alpha = alpha;
}

namespace {

// The blend of a row with its blur: towards it (blur, bloom), away from it
// (sharpen), or only where the blur is above the threshold (operation 3).
struct Blend {
    const ILGaussParams& p;
    float a;         // the blur's share, negative to sharpen
    float threshold; // operation 3
    bool mask[4] = {};
    uint32_t c;

    void operator()(std::vector<float>& row, const float* blurred) const {
        for (size_t k = 0; k < row.size(); ++k) {
            if (!mask[k % c]) continue;
            const float x = row[k], b = blurred[k];
            if (p.operation == 3) {
                if (b <= threshold) continue;
                const float u = (b - threshold) * a;
                row[k] = u >= 1.0f ? b : (1.0f - u) * x + u * b;
            } else {
                row[k] = a * b + (1.0f - a) * x;
            }
        }
    }
};

// One thread's converters, ring and row.
struct Slot {
    Slot(const ILImage& image, int32_t r, float e, uint32_t c) : ring(image, r, e, c) {}
    Ring ring;
    ILConverterOwner toFloat, fromFloat;
    std::vector<float> row;
};

// The bands of rows and what they hold beside their rings.
struct BandPlan {
    ILRowPlan rows;
    uint32_t bands;
    uint64_t ringBytes;
    uint64_t imageBytes;
    uint64_t neighbourBytes; // rows kept for in-place bands, or one copy of the image
};

// Bands of rows on the work pool, each with a ring of its own that starts 2r
// rows early: bands of at least 64 rows, two a thread, and no more threads
// than a gigabyte of rings, or the budget, allows. One band is the whole
// image. A ring's rows, its work row with r pixels each side, and the rows in
// and out, in floats, are asked of the budget before anything is taken.
ILResult PlanBands(ILHandle* h, const ILImage& source, bool inPlace, int32_t r, uint32_t c,
                   BandPlan* plan) {
    const uint64_t rowFloats = uint64_t{source.width} * c;
    plan->ringBytes = (Ring::RingRows(r, source.height) * rowFloats + rowFloats +
                       2 * uint64_t(r) * c + 2 * rowFloats) *
                      sizeof(float);
    const uint64_t ringLimit =
        std::min(uint64_t{1} << 30, h ? h->imageBudget : ILDefaultImageBudget());
    ILRowPlan& rows = plan->rows;
    rows = ILPlanRows(source.width, source.height);
    rows.slots =
        static_cast<unsigned>(std::clamp<uint64_t>(ringLimit / plan->ringBytes, 1, rows.slots));
    if (rows.slots > 1)
        rows.band = std::max(std::min(source.height, 64u), source.height / (2 * rows.slots));
    else
        rows.band = source.height;
    plan->bands = (source.height + rows.band - 1) / rows.band;
    // In place, each band keeps the rows within r around it that other bands
    // write, or all share one copy of the image where that is less.
    plan->imageBytes = static_cast<uint64_t>(source.stride) * source.height;
    plan->neighbourBytes =
        plan->bands > 1 && inPlace
            ? std::min(plan->imageBytes,
                       plan->bands * 2 * uint64_t(r) * static_cast<uint64_t>(source.stride))
            : 0;
    return ILCheckOperationBudget(h, rows.slots * plan->ringBytes + plan->neighbourBytes);
}

// One slot a thread; false when the image's type has no float rows.
bool MakeSlots(const ILImage& source, const ILImage& out, int32_t r, float e, uint32_t c,
               unsigned count, std::vector<std::unique_ptr<Slot>>& slots) {
    for (unsigned i = 0; i < count; ++i) {
        auto slot = std::make_unique<Slot>(source, r, e, c);
        if (!slot->ring.Init()) return false;
        ILConverterSetPalette(&slot->toFloat.c, source.palette);
        ILConverterSetModes(&slot->toFloat.c, source.type, FloatType(c), source.width);
        ILConverterSetDither(&slot->fromFloat.c, false);
        ILConverterSetModes(&slot->fromFloat.c, FloatType(c), out.type, source.width);
        if (!ILConverterPrepare(&slot->toFloat.c) || !ILConverterPrepare(&slot->fromFloat.c))
            return false;
        slot->row.resize(size_t{source.width} * c);
        slots.push_back(std::move(slot));
    }
    return true;
}

// Each band's rows as read. In place, a band's neighbours' rows are kept
// before any is written (copy holds the image where that is less).
std::vector<RowSource> BandSources(const ILImage& source, const BandPlan& plan, int32_t r,
                                   std::vector<uint8_t>& copy) {
    const bool whole = plan.neighbourBytes == plan.imageBytes && plan.neighbourBytes > 0;
    if (whole) copy.assign(source.data, source.data + plan.imageBytes);
    std::vector<RowSource> rowSources;
    rowSources.reserve(plan.bands);
    for (uint32_t i = 0; i < plan.bands; ++i) {
        const uint32_t first = i * plan.rows.band;
        rowSources.emplace_back(source, first, std::min(source.height, first + plan.rows.band));
        if (whole)
            rowSources.back().ReadFrom(copy.data());
        else if (plan.neighbourBytes)
            rowSources.back().KeepNeighbours(r);
    }
    return rowSources;
}

// The arguments' faults, IL_OK when the filter may run; target becomes null
// when it is the source.
ILResult CheckArguments(const ILGaussParams* params, ILHandle* h, const ILImage* source,
                        ILImage*& target) {
    if (!params || !ILIsValidImage(source)) return IL_BAD_ARGUMENT;
    if (target == source) target = nullptr;
    if (target && (target->type != source->type || target->width != source->width ||
                   target->height != source->height || !target->data))
        return IL_BAD_ARGUMENT;
    if ((source->type & IL_MODEL_MASK) == IL_MODEL_INDEXED)
        return ILRefuseOperation(h, "The Gauss filter does not work on indexed images");
    if (!ILAllFinite(params->amount, params->gain))
        return ILRefuseOperation(h, "The Gauss filter's amount and gain must be finite numbers");
    if (params->radius < 1) {
        ILError(h, "The Gauss filter's radius must be at least 1");
        return IL_FAILED;
    }
    return IL_OK;
}

ILResult Filter(const ILGaussParams* params, ILHandle* h, ILImage* source, ILImage* target) {
    if (const ILResult checked = CheckArguments(params, h, source, target); checked != IL_OK)
        return checked;
    const ILGaussParams& p = *params;
    ILImage* out = target ? target : source;
    const uint32_t c = source->channels;
    if (c < 1 || c > 4) return IL_OK;

    // Beyond the image's larger side a radius reaches only repeated edge
    // rows and columns: it is taken as that side, so that time and memory
    // follow the image rather than a radius from a stored action. The radii
    // the viewer's dialog offers blur as they are on any image.
    constexpr uint32_t kDialogRadii = 100;
    const int32_t r = static_cast<int32_t>(std::min<uint64_t>(
        uint64_t(p.radius), std::max({source->width, source->height, kDialogRadii})));
    const float a = p.operation == 1 ? -p.amount : p.amount;
    const float e = Exponent(p, a);
    Blend blend{p, a, p.gain, {}, c};
    ChannelMask(p, c, blend.mask);

    BandPlan plan;
    if (const ILResult budget = PlanBands(h, *source, out == source, r, c, &plan);
        budget != IL_OK)
        return budget;
    try {
        std::vector<std::unique_ptr<Slot>> slots;
        if (!MakeSlots(*source, *out, r, e, c, plan.rows.slots, slots))
            return IL_UNSUPPORTED_PIXEL_TYPE;
        std::vector<uint8_t> copy;
        const std::vector<RowSource> rowSources = BandSources(*source, plan, r, copy);
        // Rows [y0, y1) of a band whose ring has been started.
        auto next = [&](Slot& slot, const RowSource& from, uint32_t y0, uint32_t y1) {
            // Bands are long: a cancel stops them between rows.
            for (uint32_t y = y0; y < y1 && workpool::KeepGoing(); ++y) {
                slot.toFloat.c.rowKernel(&slot.toFloat.c, from.Row(y), slot.row.data());
                blend(slot.row, slot.ring.Advance());
                slot.fromFloat.c.rowKernel(&slot.fromFloat.c, slot.row.data(), ILRowOf(out, y));
            }
        };
        if (plan.bands == 1) {
            // Row by row, with progress at each.
            Slot& slot = *slots[0];
            slot.ring.Start(0, &rowSources[0]);
            for (uint32_t y = 0; y < source->height; ++y) {
                if (!ILProgress(h, y, source->height)) return IL_CANCELLED;
                next(slot, rowSources[0], y, y + 1);
            }
            return IL_OK;
        }
        return ILSplitRows(h, source->height, plan.rows, ILProgressAt::kRowStart,
                           [&](unsigned slotIndex, uint32_t y0, uint32_t y1) {
                               Slot& slot = *slots[slotIndex];
                               const RowSource& from = rowSources[y0 / plan.rows.band];
                               slot.ring.Start(y0, &from);
                               next(slot, from, y0, y1);
                           });
    } catch (const std::bad_alloc&) {
        return ILReportOutOfMemory(h, plan.rows.slots * plan.ringBytes + plan.neighbourBytes);
    }
}

} // namespace

ILResult ILGaussFilter(const ILGaussParams* p, ILHandle* h, ILImage* source, ILImage* target) {
    return ILGuardOperation(h, [&] { return Filter(p, h, source, target); });
}

ILResult ILGaussFilterInPlace(const ILGaussParams* p, ILHandle* h, ILImage* image) {
    return ILGaussFilter(p, h, image, nullptr);
}
